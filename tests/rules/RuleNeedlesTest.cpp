// The search for many description phrases at once gives what one search per phrase gives over
// the folded, collapsed text.
#include "rules/BRRuleNeedles.h"
#include "rules/BRRuleText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace brontle {
namespace {

// The plain answer: fold and collapse the text, then look for each phrase on its own.
std::vector<char> OneByOne(const std::vector<std::string>& needles, std::string text) {
    FoldAndCollapseInPlace(text);
    std::vector<char> found;
    for (const auto& needle : needles)
        found.push_back(memmem(text.data(), text.size(), needle.data(), needle.size()) != nullptr);
    return found;
}

std::string Shown(const std::vector<char>& found) {
    std::string shown;
    for (char f : found)
        shown += f ? '1' : '0';
    return shown;
}

struct NeedlesCase {
    std::vector<std::string> needles; // folded, as the rules give them
    std::string text;
    std::string expected; // one digit a phrase
};

void PrintTo(const NeedlesCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class RuleNeedlesTest : public ::testing::TestWithParam<NeedlesCase> {};

TEST_P(RuleNeedlesTest, FindsWhatASearchPerPhraseFinds) {
    const NeedlesCase& c = GetParam();
    const TRuleNeedles needles(c.needles);
    EXPECT_EQ(Shown(needles.FindInFolded(c.text)), c.expected) << c.text;
    EXPECT_EQ(Shown(OneByOne(c.needles, c.text)), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Phrases, RuleNeedlesTest,
    ::testing::Values(
        // Overlapping phrases and one inside another, found in the same pass.
        NeedlesCase{
            {"sponsored offer", "offer", "red off", "spam"}, "A SPONSORED   Offer today", "1110"},
        NeedlesCase{{"he", "she", "his", "hers"}, "ushers", "1101"},
        NeedlesCase{{"abcd", "bcde", "cdx"}, "abcdx", "101"},
        // Every run of four letters of the phrase is there, but not the phrase.
        NeedlesCase{{"offer now"}, "Now, OFFER", "0"},
        // Blanks of any kind and number count as one; none at either end of the text.
        NeedlesCase{{"kernel release", " kernel", "release "}, "\t kernel\n\r\nrelease \n", "100"},
        // A phrase that only a run of blanks would complete is not there.
        NeedlesCase{{"a  b", "a b"}, "a \t b", "01"},
        // Letters of other scripts in any case; a phrase of short words without four plain
        // bytes in a row.
        NeedlesCase{{"straße", "łódź", "αθηνα", "москва", "ü é"},
                    "STRAßE in ŁÓDŹ, ΑΘΗΝΑ or Москва: Ü É",
                    "11111"},
        NeedlesCase{{"łódź", "ü é"}, "LODZ, UE", "00"},
        // Broken UTF-8 stays as it is and is not mistaken for a letter.
        NeedlesCase{
            {std::string("a\xC3") + "b", "\xC3\xA4"}, std::string("A\xC3") + "B and \xC3", "10"},
        // The same phrase twice, and the empty phrase, which every text holds.
        NeedlesCase{{"webinar", "webinar", ""}, "Free WEBINAR!", "111"},
        NeedlesCase{{"webinar", ""}, "", "01"}));

TEST(RuleNeedlesTest, AgreesWithASearchPerPhraseOverMixedTexts) {
    // Phrases and texts built from the same few pieces, so that phrases often begin, overlap
    // and end inside one another, across blanks, case and two-byte letters.
    const std::vector<std::string> pieces{"of", "fer", "Off", "er", " ", "  ",   "\t", "É",
                                          "é",  "e",   "Ω",   "ω",  "x", "\xC3", "ffe"};
    std::mt19937 random(7);
    auto build = [&](std::size_t parts) {
        std::string text;
        for (std::size_t i = 0; i < parts; ++i)
            text += pieces[random() % pieces.size()];
        return text;
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> needles;
        for (int n = 0; n < 6; ++n) {
            std::string needle = build(1 + random() % 4);
            FoldAndCollapseInPlace(needle);
            if (needle.empty())
                needle = "x";
            needles.push_back(needle);
        }
        const TRuleNeedles search(needles);
        for (int t = 0; t < 20; ++t) {
            const std::string text = build(random() % 30);
            ASSERT_EQ(Shown(search.FindInFolded(text)), Shown(OneByOne(needles, text)))
                << "text \"" << text << "\", first phrase \"" << needles[0] << "\"";
        }
    }
}

} // namespace
} // namespace brontle
