// The search for many description phrases at once gives what one search per phrase gives over
// the folded, collapsed text.
#include "rules/BRRuleEngine.h"
#include "rules/BRRuleNeedles.h"
#include "rules/BRRuleText.h"
#include "store/BRFullText.h"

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

struct MarkupCase {
    std::string html;
    std::string needle; // folded
    bool inText;        // whether the description's folded text holds it
};

void PrintTo(const MarkupCase& c, std::ostream* out) {
    *out << '"' << c.html << '"';
}

class RuleNeedlesMarkupTest : public ::testing::TestWithParam<MarkupCase> {};

// The quick look at the markup may let a description through that lacks the phrase (the full
// search then says no), never hold one back that has it.
TEST_P(RuleNeedlesMarkupTest, TheMarkupNeverHidesAPhraseOfItsText) {
    const MarkupCase& c = GetParam();
    ASSERT_EQ(OneByOne({c.needle}, SearchText(c.html))[0] != 0, c.inText);
    const TRuleNeedles needles({c.needle});
    const bool mayOccur =
        needles.MayOccurInMarkup(c.html, [](std::string_view reference) -> std::string_view {
            thread_local std::string meant;
            meant = SearchText(reference);
            return meant;
        });
    if (c.inText) {
        EXPECT_TRUE(mayOccur);
    }
    // And a rule over the description answers as the text says.
    TRule rule;
    rule.name = "r";
    rule.conditions.push_back({TRuleField::Description, TRuleOperator::Contains, c.needle, false});
    rule.actions = {TRuleAction::Flag};
    TRuleSet rules({rule});
    TRuleItemFields fields;
    fields.description = c.html;
    TRuleSubject subject(fields, 0);
    EXPECT_EQ(rules.Matches(0, subject, {}), c.inText);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, RuleNeedlesMarkupTest,
    ::testing::Values(MarkupCase{"<p>Sponsored&nbsp;<b>OFFER</b></p>", "sponsored offer", true},
                      MarkupCase{"<p>spon<b>sored</b> offer</p>", "sponsored offer", false},
                      // Character references stand for what they mean, by name or by number.
                      MarkupCase{"AT&amp;T deals", "at&t deals", true},
                      MarkupCase{"&#83;ponsored &#x4f;ffer", "sponsored offer", true},
                      MarkupCase{"Caf&eacute; offer", "café offer", true},
                      // One the text does not know stays as it is written.
                      MarkupCase{"&uuml;ber offer", "&uuml;ber offer", true},
                      MarkupCase{"&ampx;ffer", "&ampx;ffer", true},
                      // Markup inside what looks like a reference, and a reference inside a tag.
                      MarkupCase{"&a<b>;offer</b>", "&a ;offer", true},
                      MarkupCase{"<a title=\"&amp;\">x</a>offer &amp;x", "offer &x", true},
                      MarkupCase{"<script>sponsored offer</script>plain text", "sponsored offer",
                                 false},
                      // Tags, comments and a "<" that opens no tag.
                      MarkupCase{"<b>Sponsored</b>\n<i>offer</i>", "sponsored offer", true},
                      MarkupCase{"<!-- a > b -->sponsored offer", "sponsored offer", true},
                      MarkupCase{"<!-- a > sponsored offer -->plain", "sponsored offer", false},
                      MarkupCase{"x<3 sponsored offer <b", "x<3 sponsored offer", true},
                      MarkupCase{"<p title='a>b'>sponsored offer</p>", "b'>sponsored offer", true},
                      MarkupCase{"<p>nothing of the kind</p>", "sponsored offer", false}));

TEST(RuleNeedlesTest, TheMarkupOfATextWithoutThePhraseIsEnoughToSaySo) {
    const TRuleNeedles needles({"sponsored offer", "giveaway offer"});
    const auto meaning = [](std::string_view reference) -> std::string_view {
        thread_local std::string meant;
        meant = SearchText(reference);
        return meant;
    };
    EXPECT_FALSE(needles.MayOccurInMarkup(
        "<p>A <b>sponsored</b> post about a giveaway &amp; a prize.</p>", meaning));
}

} // namespace
} // namespace brontle
