// Single matches: offsets, options, groups (including −1/−2 and named ones), pattern facts and
// the error texts.
#include "common/PCRE.h"
#include "common/PCREInternal.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace brontle {
namespace {

using O = TRegexOption;
using MO = TRegexMatchOption;

// start is a byte offset into subject. On failure, index is only a placeholder: the test expects
// -1 no matter what is written, and value must then be "".
struct MatchCase {
    const char* name;
    std::string pattern;
    TRegexOptions options;
    std::string subject;
    TRegexOffset start;
    TRegexMatchOptions matchOptions;
    bool success;
    TRegexOffset index;
    std::string value;
};

// A parameterised fixture, so each MatchCase runs as its own named test.
class RegexMatchTable : public ::testing::TestWithParam<MatchCase> {};

// Checks that Match and IsMatch agree, and that the reported offsets really select the reported
// text from the subject.
TEST_P(RegexMatchTable, MatchReportsOffsetsAndText) {
    const MatchCase& c = GetParam();
    IRegexPtr re = RegexCreate(c.pattern, c.options);
    IMatchPtr m = re->Match(c.subject, c.start, c.matchOptions);
    EXPECT_EQ(m->Success(), c.success);
    // A failed match reports index -1 whatever the row holds, and its Length must equal the size
    // of the empty value.
    EXPECT_EQ(m->Index(), c.success ? c.index : -1);
    EXPECT_EQ(m->Length(), static_cast<TRegexOffset>(c.value.size()));
    EXPECT_EQ(m->Value(), c.value);
    EXPECT_EQ(re->IsMatch(c.subject, c.start, c.matchOptions), c.success);
    if (c.success) {
        // Offsets and lengths are in bytes, so substr on the std::string gives back exactly the
        // match.
        EXPECT_EQ(c.subject.substr(m->Index(), m->Length()), c.value);
    }
}

// Start offsets from 0 up to the subject length run the matcher, while a negative start or one
// past the end just fails, without throwing. In OffsetsAreBytes the "b" follows two 2-byte
// characters, so its index is 4 and not 2.
INSTANTIATE_TEST_SUITE_P(
    Regex, RegexMatchTable,
    ::testing::Values(
        MatchCase{"Plain", "b+", {}, "abbc", 0, {}, true, 1, "bb"},
        MatchCase{"FromOffset", "b", {}, "abcb", 2, {}, true, 3, "b"},
        MatchCase{"NothingAfterOffset", "b", {}, "abc", 2, {}, false, -1, ""},
        // Starting exactly at the end still runs the matcher: an empty match succeeds there.
        MatchCase{"StartAtEndMatchesEmpty", "x*", {}, "abc", 3, {}, true, 3, ""},
        MatchCase{"StartPastEnd", "x*", {}, "abc", 4, {}, false, -1, ""},
        MatchCase{"NegativeStart", "x*", {}, "abc", -1, {}, false, -1, ""},
        MatchCase{"EmptySubject", "^$", {}, "", 0, {}, true, 0, ""},
        MatchCase{"OffsetsAreBytes",
                  "b",
                  {O::Utf8},
                  "\xc3\xa9\xc3\xa9"
                  "b",
                  0,
                  {},
                  true,
                  4,
                  "b"},
        MatchCase{"Caseless", "HREF", {O::Caseless}, "<a href=x>", 0, {}, true, 3, "href"},
        MatchCase{"CaseSensitive", "HREF", {}, "<a href=x>", 0, {}, false, -1, ""},
        MatchCase{"DotStopsAtNewline", "a.c", {}, "a\nc", 0, {}, false, -1, ""},
        MatchCase{"DotAll", "a.c", {O::DotAll}, "a\nc", 0, {}, true, 0, "a\nc"},
        MatchCase{"MultiLine", "^b", {O::MultiLine}, "a\nb", 0, {}, true, 2, "b"},
        MatchCase{"SingleLine", "^b", {}, "a\nb", 0, {}, false, -1, ""},
        MatchCase{"Extended", "a b # note", {O::Extended}, "xab", 0, {}, true, 1, "ab"},
        MatchCase{"Ungreedy", "a+", {O::Ungreedy}, "aaa", 0, {}, true, 0, "a"},
        MatchCase{"DollarBeforeFinalNewline", "a$", {}, "a\n", 0, {}, true, 0, "a"},
        MatchCase{"DollarEndOnly", "a$", {O::DollarEndOnly}, "a\n", 0, {}, false, -1, ""},
        MatchCase{"AnchoredPattern", "b", {O::Anchored}, "ab", 0, {}, false, -1, ""},
        MatchCase{"AnchoredPatternAtOffset", "b", {O::Anchored}, "ab", 1, {}, true, 1, "b"},
        MatchCase{"Utf8Dot", "^.$", {O::Utf8}, "\xc3\xa9", 0, {}, true, 0, "\xc3\xa9"},
        MatchCase{"ByteDot", "^.$", {}, "\xc3\xa9", 0, {}, false, -1, ""},
        MatchCase{"Utf8CaselessBeyondAscii",
                  "\xc3\xa9",
                  {O::Utf8, O::Caseless},
                  "x\xc3\x89",
                  0,
                  {},
                  true,
                  1,
                  "\xc3\x89"},
        MatchCase{"AnchoredMatch", "b", {}, "ab", 0, {MO::Anchored}, false, -1, ""},
        MatchCase{"AnchoredMatchAtOffset", "b", {}, "ab", 1, {MO::Anchored}, true, 1, "b"},
        MatchCase{"NotBol", "^a", {}, "ab", 0, {MO::NotBol}, false, -1, ""},
        MatchCase{"NotEol", "b$", {}, "ab", 0, {MO::NotEol}, false, -1, ""},
        MatchCase{"NotEmptyFails", "x*", {}, "abc", 0, {MO::NotEmpty}, false, -1, ""},
        MatchCase{"NotEmptySkipsEmpty", "a*", {}, "baa", 0, {MO::NotEmpty}, true, 1, "aa"}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed match has a group count of 0. Items still answers any index, including -1 and -2, with
// a group that did not take part, instead of throwing.
TEST(RegexMatch, FailedMatchHasNoGroups) {
    IMatchPtr m = RegexCreate("(x)(y)")->Match("abc");
    EXPECT_FALSE(m->Success());
    EXPECT_EQ(m->Index(), -1);
    EXPECT_EQ(m->Length(), 0);
    EXPECT_EQ(m->Value(), "");
    ASSERT_EQ(m->Groups()->Count(), 0);
    for (int index : {0, 1, -1, -2}) {
        ICaptureGroupPtr g = m->Groups()->Items(index);
        EXPECT_FALSE(g->Success()) << index;
        EXPECT_EQ(g->Index(), -1) << index;
        EXPECT_EQ(g->Length(), 0) << index;
        EXPECT_EQ(g->Value(), "") << index;
    }
}

// "(a)(x)?(c)" over "zacq": Count is 4, for groups 0 to 3. Group -1 is the text before the match,
// "z" at 0, and group -2 is the text after it, "q" at 3. Indices 4, -3 and 1000 return a group
// that did not take part, unlike the match collection, which throws.
TEST(RegexMatch, GroupsIncludingBeforeAfterAndUnset) {
    IMatchPtr m = RegexCreate("(a)(x)?(c)")->Match("zacq");
    ASSERT_TRUE(m->Success());
    ICaptureGroupCollectionPtr groups = m->Groups();
    ASSERT_EQ(groups->Count(), 4);

    struct Expected {
        int index;
        bool success;
        TRegexOffset offset;
        TRegexOffset length;
        std::string value;
    };
    const std::vector<Expected> table = {
        {0, true, 1, 2, "ac"}, {1, true, 1, 1, "a"},   {2, false, -1, 0, ""},
        {3, true, 2, 1, "c"},  {-1, true, 0, 1, "z"},  {-2, true, 3, 1, "q"},
        {4, false, -1, 0, ""}, {-3, false, -1, 0, ""}, {1000, false, -1, 0, ""},
    };
    for (const Expected& e : table) {
        ICaptureGroupPtr g = groups->Items(e.index);
        EXPECT_EQ(g->Success(), e.success) << e.index;
        EXPECT_EQ(g->Index(), e.offset) << e.index;
        EXPECT_EQ(g->Length(), e.length) << e.index;
        EXPECT_EQ(g->Value(), e.value) << e.index;
    }
}

// When the match covers the whole subject, before is an empty success at 0, and after is an empty
// success at 3, the subject length.
TEST(RegexMatch, BeforeAndAfterAreEmptyAtTheEdges) {
    IMatchPtr m = RegexCreate("abc")->Match("abc");
    ICaptureGroupPtr before = m->Groups()->Items(-1);
    ICaptureGroupPtr after = m->Groups()->Items(-2);
    EXPECT_TRUE(before->Success());
    EXPECT_EQ(before->Index(), 0);
    EXPECT_EQ(before->Value(), "");
    EXPECT_TRUE(after->Success());
    EXPECT_EQ(after->Index(), 3);
    EXPECT_EQ(after->Value(), "");
}

// Names must match exactly, including case. "month" starts at 8, after "on 2004-". The optional
// "day" did not take part, so it reports failure instead of throwing.
TEST(RegexMatch, NamedGroupsResolveSortedAndCaseSensitive) {
    IRegexPtr re = RegexCreate(R"((?<year>\d{4})-(?<month>\d\d)(?<day>-\d\d)?)");
    IMatchPtr m = re->Match("on 2004-07.");
    ASSERT_TRUE(m->Success());
    EXPECT_EQ(m->Groups()->ItemsByName("year")->Value(), "2004");
    EXPECT_EQ(m->Groups()->ItemsByName("month")->Index(), 8);
    EXPECT_FALSE(m->Groups()->ItemsByName("day")->Success());
    try {
        m->Groups()->ItemsByName("Month");
        FAIL() << "a name differing in case must not resolve";
    } catch (const ERegexBadGroupName& e) {
        EXPECT_STREQ(e.what(), "Invalid group name 'Month'");
    }

    // RegexInfo lists the names sorted by name, each with its group number, so the order is day 3,
    // month 2, year 1; Names(3) is past the end.
    IRegexInfoPtr info = RegexInfo(re);
    ASSERT_EQ(info->NameCount(), 3);
    const std::vector<std::pair<std::string, int>> expected = {
        {"day", 3}, {"month", 2}, {"year", 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(info->Names(i).Name, expected[i].first);
        EXPECT_EQ(info->Names(i).Number, expected[i].second);
    }
    EXPECT_THROW(info->Names(3), std::out_of_range);
}

// Names are checked against the pattern, not the match: on a failed match a known name gives a
// group that did not take part, while an unknown name still throws.
TEST(RegexMatch, NamedGroupOnFailedMatchDoesNotTakePart) {
    IMatchPtr m = RegexCreate("(?<word>z+)")->Match("abc");
    EXPECT_FALSE(m->Groups()->ItemsByName("word")->Success());
    EXPECT_THROW(m->Groups()->ItemsByName("other"), ERegexBadGroupName);
}

// With NoAutoCapture the plain "(a)" does not capture, so the named group becomes group 1 and
// Count is 2.
TEST(RegexMatch, NoAutoCaptureKeepsOnlyNamedGroups) {
    IMatchPtr m = RegexCreate("(a)(?<b>b)", {O::NoAutoCapture})->Match("ab");
    ASSERT_EQ(m->Groups()->Count(), 2);
    EXPECT_EQ(m->Groups()->Items(1)->Value(), "b");
}

// The subject is overwritten and the regex dropped before the results are read; group and match
// must still return the original text.
TEST(RegexMatch, ResultsOutliveSubjectAndPattern) {
    ICaptureGroupPtr group;
    IMatchPtr match;
    {
        std::string subject = "key=value";
        IRegexPtr re = RegexCreate("(?<k>\\w+)=(\\w+)");
        match = re->Match(subject);
        group = match->Groups()->Items(2);
        subject.assign(subject.size(), '#');
    }
    EXPECT_EQ(group->Value(), "value");
    EXPECT_EQ(match->Groups()->ItemsByName("k")->Value(), "key");
    // After the last IMatchPtr is released, the kept group still reads correctly on its own.
    match.reset();
    EXPECT_EQ(group->Value(), "value"); // the group keeps its match alive
}

// The shared_ptr subject overload. Each new search starts at the end of the previous match, and
// the loop stops at the first failure.
TEST(RegexMatch, SharedSubjectWalk) {
    auto text = std::make_shared<const std::string>("<b>1</b><b>22</b><b>333</b>");
    IRegexPtr re = RegexCreate("<b>(\\d+)</b>");
    std::vector<std::string> found;
    for (IMatchPtr m = re->Match(text); m->Success(); m = re->Match(text, m->Index() + m->Length()))
        found.push_back(m->Groups()->Items(1)->Value());
    EXPECT_EQ(found, (std::vector<std::string>{"1", "22", "333"}));
}

// ---- Pattern facts ------------------------------------------------------------------------------

TEST(RegexInfoTest, ReportsPcreFacts) {
    // "(a)(b)\2c" has 2 captures, its highest back-reference is 2, it must start with 'a', and 'c'
    // is its last literal. A regex created without a locale reports "C".
    IRegexInfoPtr info = RegexInfo(RegexCreate(R"((a)(b)\2c)"));
    EXPECT_EQ(info->CaptureCount(), 2);
    EXPECT_EQ(info->BackRefMax(), 2);
    EXPECT_EQ(info->FirstChar(), 'a');
    EXPECT_EQ(info->LastLiteral(), 'c');
    EXPECT_GT(info->Size(), 0u);
    EXPECT_EQ(info->Locale(), "C");
    EXPECT_EQ(info->Pattern(), R"((a)(b)\2c)");
    EXPECT_EQ(info->NameCount(), 0);

    // FirstChar is -1 when no single first byte is known, and LastLiteral is -1 when there is no
    // required last literal.
    EXPECT_EQ(RegexInfo(RegexCreate("(?m)^x"))->FirstChar(), -1);
    EXPECT_EQ(RegexInfo(RegexCreate("a*"))->LastLiteral(), -1);

    IRegexInfoPtr classFirst = RegexInfo(RegexCreate("[ab]c"));
    // -2 means a set of possible first bytes is known. FirstTable is a 256-bit map in which byte c
    // / 8 holds bit c % 8 for byte value c.
    EXPECT_EQ(classFirst->FirstChar(), -2);
    const unsigned char* table = classFirst->FirstTable();
    ASSERT_NE(table, nullptr);
    // For 'a' (97) this reads bit 1 of byte 12.
    auto hasBit = [table](unsigned char c) { return (table[c / 8] >> (c % 8)) & 1; };
    EXPECT_TRUE(hasBit('a'));
    EXPECT_TRUE(hasBit('b'));
    EXPECT_FALSE(hasBit('c'));
}

// Each compile option set on its own comes back unchanged from both the regex and its info.
TEST(RegexInfoTest, EveryOptionComesBack) {
    const std::vector<TRegexOption> all = {
        O::Anchored,    O::Caseless,    O::DollarEndOnly, O::DotAll,        O::Extended,
        O::Extra,       O::MultiLine,   O::Ungreedy,      O::NoAutoCapture, O::Utf8,
        O::NoUtf8Check, O::AutoCallout, O::Partial};
    for (TRegexOption option : all) {
        IRegexPtr re = RegexCreate("abc", option);
        EXPECT_EQ(re->Options(), TRegexOptions(option)) << static_cast<int>(option);
        EXPECT_EQ(RegexInfo(re)->Options(), re->Options());
    }
    const TRegexOptions html = {O::Utf8, O::DotAll, O::Caseless};
    EXPECT_EQ(RegexCreate("a.b", html)->Options(), html);
    // Automatic anchoring is reported the way PCRE reports it.
    EXPECT_TRUE(RegexCreate("^abc")->Options().Contains(O::Anchored));
    EXPECT_FALSE(RegexCreate("^abc", {O::MultiLine})->Options().Contains(O::Anchored));
    EXPECT_TRUE(RegexCreate("(*UTF)abc")->Options().Contains(O::Utf8));
}

// ---- Errors -------------------------------------------------------------------------------------

TEST(RegexErrors, InvalidPatternCarriesPcrePositionAndText) {
    // The expected text comes from compiling the same pattern with pcre2_compile directly, so the
    // error position and message follow PCRE2's own values.
    for (const std::string pattern : {"a(b", "[z-a]", "x{2,1}", "(?<n>a)(?<n>b)", "\\"}) {
        int code = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* probe = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                          pattern.size(), 0, &code, &offset, nullptr);
        ASSERT_EQ(probe, nullptr) << pattern;
        // pcre2_get_error_message writes the message into this fixed buffer, cut to its size.
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(code, text, sizeof text);
        const std::string expected = "Invalid Pattern '" + pattern + "': error at position " +
                                     std::to_string(offset) + ": " +
                                     reinterpret_cast<const char*>(text);
        try {
            RegexCreate(pattern);
            FAIL() << pattern;
        } catch (const ERegexException& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}

// Invalid UTF-8 in the pattern is rejected even with NoUtf8Check, so that option does not skip the
// check on the pattern itself.
TEST(RegexErrors, InvalidUtf8PatternIsACompileError) {
    EXPECT_THROW(RegexCreate("a\xff", {O::Utf8}), ERegexException);
    EXPECT_THROW(RegexCreate("a\xff", {O::Utf8, O::NoUtf8Check}), ERegexException);
    EXPECT_NO_THROW(RegexCreate("a\xff")); // bytes are fine without Utf8
}

// MatchErrorText maps PCRE2 match codes to names in the PCRE_ERROR_ style. Several codes share one
// name, such as the heap limit with NOMEMORY and each UTF-8 code with BADUTF8. Codes without a
// name become "Unknown PCRE error code" followed by the number.
TEST(RegexErrors, MatchFailuresMapToClassicNames) {
    struct Row {
        int pcre2;
        const char* text;
    };
    const std::vector<Row> table = {
        {PCRE2_ERROR_NULL, "PCRE_ERROR_NULL"},
        {PCRE2_ERROR_BADOPTION, "PCRE_ERROR_BADOPTION"},
        {PCRE2_ERROR_BADMAGIC, "PCRE_ERROR_BADMAGIC"},
        {PCRE2_ERROR_NOMEMORY, "PCRE_ERROR_NOMEMORY"},
        {PCRE2_ERROR_HEAPLIMIT, "PCRE_ERROR_NOMEMORY"},
        {PCRE2_ERROR_NOSUBSTRING, "PCRE_ERROR_NOSUBSTRING"},
        {PCRE2_ERROR_UTF8_ERR1, "PCRE_ERROR_BADUTF8"},
        {PCRE2_ERROR_UTF8_ERR21, "PCRE_ERROR_BADUTF8"},
        {PCRE2_ERROR_BADUTFOFFSET, "PCRE_ERROR_BADUTF8_OFFSET"},
        {PCRE2_ERROR_PARTIAL, "PCRE_ERROR_PARTIAL"},
        {PCRE2_ERROR_INTERNAL, "PCRE_ERROR_INTERNAL"},
        {PCRE2_ERROR_MATCHLIMIT, "Unknown PCRE error code -8"},
        {PCRE2_ERROR_CALLOUT, "Unknown PCRE error code -9"},
        {PCRE2_ERROR_DEPTHLIMIT, "Unknown PCRE error code -21"},
        {PCRE2_ERROR_JIT_STACKLIMIT, "Unknown PCRE error code -27"},
        {PCRE2_ERROR_BADREPLACEMENT, "Unknown PCRE error code -35"},
    };
    for (const Row& row : table)
        EXPECT_EQ(pcre_detail::MatchErrorText(row.pcre2), row.text) << row.pcre2;
}

TEST(RegexErrors, CatastrophicBacktrackingEndsWithAnError) {
    // The trailing "!" means "$" can never match, so the nested "(a+)+" tries split after split
    // until the match limit stops it with code -8.
    const std::string hostile = std::string(40, 'a') + "!";
    IRegexPtr re = RegexCreate("(a+)+$");
    // Through JIT, and through the interpreter (PCRE2 does not JIT a match-time Anchored).
    for (TRegexMatchOptions options : {TRegexMatchOptions{}, TRegexMatchOptions{MO::Anchored}}) {
        try {
            re->IsMatch(hostile, options);
            FAIL() << "expected the match limit to stop the attempt";
        } catch (const ERegexException& e) {
            EXPECT_STREQ(e.what(), "Unknown PCRE error code -8");
        }
    }
    // The same pattern still works on ordinary input afterwards.
    EXPECT_TRUE(re->IsMatch("aaaa"));
}

// With Partial set, a full match is an ordinary success, but "xab", which ends partway through
// "abc", makes Match throw PCRE_ERROR_PARTIAL.
TEST(RegexErrors, PartialMatchRaises) {
    IRegexPtr re = RegexCreate("abc", {O::Partial});
    EXPECT_TRUE(re->IsMatch("xabcx"));
    try {
        re->Match("xab");
        FAIL();
    } catch (const ERegexException& e) {
        EXPECT_STREQ(e.what(), "PCRE_ERROR_PARTIAL");
    }
}

TEST(RegexLocale, BuildsTablesOrRejects) {
    // Character tables are built from the named locale, and RegexInfo reports that name back.
    IRegexPtr re = RegexCreate("\\w+", {O::Caseless}, "C.UTF-8", LC_CTYPE);
    EXPECT_EQ(RegexInfo(re)->Locale(), "C.UTF-8");
    EXPECT_EQ(re->Match("-- Word --")->Value(), "Word");
    EXPECT_EQ(RegexInfo(RegexCreate("x", {}, "C", 0))->Locale(), "C");

    // The process LC_CTYPE is saved so the check at the end can show that RegexCreate restores it,
    // even when it throws.
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    const std::string processLocale = before ? before : "";
    try {
        RegexCreate("x", {}, "xx_NOWHERE", LC_CTYPE);
        FAIL();
    } catch (const EBadRegexLocale& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid locale string xx_NOWHERE or invalid locale "
                                         "category " +
                                             std::to_string(LC_CTYPE));
    }
    // A category number that is not valid is rejected with the same exception as an unknown locale
    // name.
    EXPECT_THROW(RegexCreate("x", {}, "C", 12345), EBadRegexLocale);
    const char* after = std::setlocale(LC_CTYPE, nullptr);
    EXPECT_EQ(processLocale, after ? after : ""); // the process locale is left alone
}

} // namespace
} // namespace brontle
