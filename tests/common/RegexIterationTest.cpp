// Global iteration: Matches, Split and Substitute, the "$" replacement syntax and its errors.
#include "common/PCRE.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace brontle {
namespace {

using O = TRegexOption;
using Spans = std::vector<std::pair<TRegexOffset, TRegexOffset>>; // (index, length)

// Flattens a match collection into (index, length) pairs so a whole result can be compared with
// one EXPECT_EQ against a table row.
Spans MatchSpans(const IMatchCollectionPtr& matches) {
    Spans spans;
    for (int i = 0; i < matches->Count(); ++i)
        spans.emplace_back(matches->Items(i)->Index(), matches->Items(i)->Length());
    return spans;
}

// Copies a Split result into a plain vector so that pieces, their order and any empty strings are
// all compared at once.
std::vector<std::string> Pieces(const IRegexStringListPtr& list) {
    std::vector<std::string> pieces;
    for (int i = 0; i < list->Count(); ++i)
        pieces.push_back(list->Items(i));
    return pieces;
}

// After an empty match the next attempt starts one step further, but an empty match right after a
// non-empty one is still reported. For "a*" over "baac" that gives empty at 0, then "aa" at 1,
// then empty at 3, then empty at 4, the end of the subject.
TEST(RegexMatches, EmptyMatchesAlwaysProgressAndNeverRepeat) {
    struct Row {
        std::string pattern;
        TRegexOptions options;
        std::string subject;
        Spans expected;
    };
    // Each row gives a pattern, its compile options, a subject and every (index, length) span
    // expected, in order; the final empty match at the subject's end counts too.
    const std::vector<Row> table = {
        {"x*", {}, "abc", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"a*", {}, "baac", {{0, 0}, {1, 2}, {3, 0}, {4, 0}}},
        {"", {}, "", {{0, 0}}},
        {"b", {}, "abcb", {{1, 1}, {3, 1}}},
        // An empty match found ahead of the search start is reported once, not twice.
        {"(?=b)", {}, "aab", {{2, 0}}},
        {"\\b", {}, "ab cd", {{0, 0}, {2, 0}, {3, 0}, {5, 0}}},
        // In UTF mode the step after an empty match is a whole character: no match inside one.
        {"x*",
         {O::Utf8},
         "\xc3\xa9"
         "a",
         {{0, 0}, {2, 0}, {3, 0}}},
        {"x*", {}, "\xc3\xa9", {{0, 0}, {1, 0}, {2, 0}}},
    };
    // A fresh regex for each row, so no state carries over from one row to the next.
    for (const Row& row : table) {
        IRegexPtr re = RegexCreate(row.pattern, row.options);
        // Pattern and subject are streamed into the failure message, so a failing row can be found
        // in the table.
        EXPECT_EQ(MatchSpans(re->Matches(row.subject)), row.expected)
            << row.pattern << " / " << row.subject;
    }
}

// The collection form and the callback form of Matches must report the same matches in the same
// order, here the three tag names "a", "b" and "c".
TEST(RegexMatches, CollectionAndCallbackAgree) {
    IRegexPtr re = RegexCreate("<(\\w+)>");
    const std::string subject = "<a> text <b> more <c>";
    IMatchCollectionPtr all = re->Matches(subject);
    ASSERT_EQ(all->Count(), 3);
    // Items checks its index against Count: index 3 of a three-match collection throws
    // std::out_of_range instead of returning an empty match.
    EXPECT_THROW(all->Items(3), std::out_of_range);
    std::vector<std::string> names;
    re->Matches(subject,
                [&](const IMatchPtr& m) { names.push_back(m->Groups()->Items(1)->Value()); });
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    for (int i = 0; i < all->Count(); ++i)
        EXPECT_EQ(all->Items(i)->Groups()->Items(1)->Value(), names[i]);

    // A default-constructed callback is accepted and the subject is simply not walked; it does not
    // throw.
    re->Matches(subject, TRegexMatchCallback()); // no callback: nothing happens
    // With no match the collection is still returned, holding zero items.
    EXPECT_EQ(re->Matches("no tags")->Count(), 0);
}

// The rule seen % 3 keeps whole matches 0 and 3 ("a1", "d4") and only group 2 of matches 1 and 4
// ("2", "5"). The kept objects must not be overwritten by later matches.
TEST(RegexMatches, MatchesKeptByTheCallbackStayIntact) {
    // The callback keeps some matches, some groups only, and drops the rest; what it kept must
    // still describe its own match after the iteration went on.
    IRegexPtr re = RegexCreate("(\\w)(\\d)");
    std::vector<IMatchPtr> keptMatches;
    std::vector<ICaptureGroupPtr> keptGroups;
    int seen = 0;
    re->Matches("a1 b2 c3 d4 e5 f6", [&](const IMatchPtr& m) {
        if (seen % 3 == 0)
            keptMatches.push_back(m);
        else if (seen % 3 == 1)
            keptGroups.push_back(m->Groups()->Items(2));
        ++seen;
    });
    ASSERT_EQ(seen, 6);
    ASSERT_EQ(keptMatches.size(), 2u);
    EXPECT_EQ(keptMatches[0]->Value(), "a1");
    // Group -2 is the text after the match, so the kept "a1" still sees the rest of the whole
    // subject.
    EXPECT_EQ(keptMatches[0]->Groups()->Items(-2)->Value(), " b2 c3 d4 e5 f6");
    EXPECT_EQ(keptMatches[1]->Value(), "d4");
    // "a1 b2 c3 " is 9 bytes long, so "d4" starts at 9. In the same way, "5" sits at 13, just
    // after "a1 b2 c3 d4 e".
    EXPECT_EQ(keptMatches[1]->Index(), 9);
    ASSERT_EQ(keptGroups.size(), 2u);
    EXPECT_EQ(keptGroups[0]->Value(), "2");
    EXPECT_EQ(keptGroups[1]->Value(), "5");
    EXPECT_EQ(keptGroups[1]->Index(), 13);

    // Matches handed to a Substitute callback may also be kept. Each of "a1" and "b2" becomes "-",
    // which gives "--".
    std::vector<IMatchPtr> substituted;
    EXPECT_EQ(re->Substitute("a1b2",
                             [&](const IMatchPtr& m) {
                                 substituted.push_back(m);
                                 return std::string("-");
                             }),
              "--");
    ASSERT_EQ(substituted.size(), 2u);
    EXPECT_EQ(substituted[0]->Value(), "a1");
    EXPECT_EQ(substituted[1]->Value(), "b2");
}

// NotEmpty holds for every attempt of the walk, not just the first. "x*" over "axxbx" then skips
// all the empty matches and leaves only "xx" at 1 and "x" at 4.
TEST(RegexMatches, MatchOptionsApplyToEveryAttempt) {
    IRegexPtr re = RegexCreate("x*");
    EXPECT_EQ(MatchSpans(re->Matches("axxbx", {TRegexMatchOption::NotEmpty})),
              (Spans{{1, 2}, {4, 1}}));
}

TEST(RegexMatches, CallbackMayRunOtherPatterns) {
    // The callback matches on the same thread while the outer iteration is under way.
    IRegexPtr outer = RegexCreate("\\[(.*?)\\]");
    IRegexPtr inner = RegexCreate("\\d+");
    std::vector<int> sums;
    // The inner regex runs inside the outer callback. "[1 2]" sums to 3 and "[30 4 5]" to 39,
    // while "[]" gives an empty group 1, where the inner walk finds nothing, so its sum is 0.
    outer->Matches("[1 2] [30 4 5] []", [&](const IMatchPtr& m) {
        int sum = 0;
        inner->Matches(m->Groups()->Items(1)->Value(),
                       [&](const IMatchPtr& n) { sum += std::stoi(n->Value()); });
        sums.push_back(sum);
    });
    EXPECT_EQ(sums, (std::vector<int>{3, 39, 0}));
}

// ---- Split --------------------------------------------------------------------------------------

TEST(RegexSplit, Table) {
    // With includeDelimiters true, the whole matched delimiter is added between the pieces it
    // separates.
    struct Row {
        std::string pattern;
        std::string subject;
        bool includeDelimiters;
        std::vector<std::string> expected;
    };
    // A delimiter at the very start or end yields an empty piece there. Capturing groups that took
    // part are added as well, after the whole delimiter when delimiters are included. "x*" over
    // "ab" matches empty at 0, 1 and 2, which gives "", "a", "b", "".
    const std::vector<Row> table = {
        {";", "a;b;", false, {"a", "b", ""}},
        {";", "a;b;", true, {"a", ";", "b", ";", ""}},
        {";", "abc", false, {"abc"}},
        {";", "", false, {""}},
        {";", ";", false, {"", ""}},
        {"\\s*,\\s*", "a , b,c", false, {"a", "b", "c"}},
        // Groups that took part are added; groups that did not add nothing.
        {"(;)|(,)", "a;b,c", false, {"a", ";", "b", ",", "c"}},
        {"(;)|(,)", "a;b,c", true, {"a", ";", ";", "b", ",", ",", "c"}},
        {"x*", "ab", false, {"", "a", "b", ""}},
    };
    for (const Row& row : table) {
        EXPECT_EQ(Pieces(RegexCreate(row.pattern)->Split(row.subject, row.includeDelimiters)),
                  row.expected)
            << row.pattern << " / " << row.subject << " / " << row.includeDelimiters;
    }
    // The one-argument Split behaves like includeDelimiters false.
    EXPECT_EQ(Pieces(RegexCreate(";")->Split("a;b")), (std::vector<std::string>{"a", "b"}));
    // "a" holds no ";", so Split returns a single piece, and index 1 is out of range.
    EXPECT_THROW(RegexCreate(";")->Split("a")->Items(1), std::out_of_range);
}

// ---- Substitute ---------------------------------------------------------------------------------

TEST(RegexSubstitute, DollarTokens) {
    // "b(c)(x)?" over "abcd": group 1 "c", group 2 unset, before "a", after "d".
    IRegexPtr re = RegexCreate("b(c)(x)?");
    // The subject splits into "a" + match "bc" + "d", and each row's result is "a" + expansion +
    // "d". $01 reads as $1, and the unset $2 expands to nothing. $` and $'' give the text before
    // and after the match, and $_ gives the whole subject. $+ gives the last group, here the unset
    // group 2. A lone "$", "$'", "${" and "$x" stay literal, and a backslash escapes nothing.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"[$0]", "a[bc]d"}, {"$1", "acd"},
        {"$01", "acd"},     {"$2", "ad"},
        {"$$", "a$d"},      {"$$1", "a$1d"},
        {"$&", "abcd"},     {"$`", "aad"},
        {"$''", "add"},     {"$'", "a$'d"},
        {"$+", "ad"},       {"$_", "aabcdd"},
        {"$", "a$d"},       {"cost: $", "acost: $d"},
        {"$x$", "a$x$d"},   {"\\$1", "a\\cd"},
        {"${", "a${d"},     {"<$1$1>", "a<cc>d"},
        {"", "ad"},
    };
    for (const auto& [replacement, expected] : table)
        EXPECT_EQ(re->Substitute("abcd", replacement), expected) << replacement;

    // With no capturing groups, $+ falls back to the whole match.
    EXPECT_EQ(RegexCreate("b")->Substitute("abc", "<$+>"), "a<b>c"); // no groups: whole match
}

TEST(RegexSubstitute, NamedTokens) {
    IRegexPtr re = RegexCreate("(?<key>\\w+)=(?<value>\\w*)");
    // ${name} takes the named group. In "b=" the value group matched empty, so "b=" becomes ":b".
    EXPECT_EQ(re->Substitute("a=1;b=", "${value}:${key}"), "1:a;:b");
    try {
        // An unknown name throws ERegexBadGroupName, with the name in the message; an empty "${}"
        // throws too, while an unclosed "${" stays literal.
        re->Substitute("a=1", "${nope}");
        FAIL();
    } catch (const ERegexBadGroupName& e) {
        EXPECT_STREQ(e.what(), "Invalid group name 'nope'");
    }
    EXPECT_THROW(re->Substitute("a=1", "${}"), ERegexBadGroupName);
}

TEST(RegexSubstitute, GroupNumberOutOfRange) {
    // The group count includes group 0, so only $0 to $2 are valid here.
    IRegexPtr re = RegexCreate("(a)(b)"); // group count 3
    // The message shows the number without its leading zeros ("$0003" is reported as "$3"), and an
    // overlong number appears digit for digit as written.
    for (const auto& [replacement, message] : std::vector<std::pair<std::string, std::string>>{
             {"$5", "Invalid substitution variable $5"},
             {"$3", "Invalid substitution variable $3"},
             {"x$0003", "Invalid substitution variable $3"},
             {"$99999999999999999999", "Invalid substitution variable $99999999999999999999"}}) {
        try {
            re->Substitute("xab", replacement);
            FAIL() << replacement;
        } catch (const ERegexInvalidSubstitutionGroup& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    // $2 is "b" and $1 is "a", so the match "ab" in "xab" is swapped to "ba".
    EXPECT_EQ(re->Substitute("xab", "$2$1"), "xba");
    // Nothing to replace: the replacement is never expanded, so a bad token does not matter.
    EXPECT_EQ(re->Substitute("xyz", "$9"), "xyz");
}

TEST(RegexSubstitute, GlobalReplacement) {
    struct Row {
        std::string pattern;
        std::string subject;
        std::string replacement;
        std::string expected;
    };
    // A lookahead for "b" inserts "-" only once, before the b. "^" and "$" insert at the two
    // edges, and an empty pattern over an empty subject matches once, which yields "e".
    const std::vector<Row> table = {
        {"o", "foo boo", "0", "f00 b00"},
        {"x*", "abc", "-", "-a-b-c-"},
        {"(?=b)", "aab", "-", "aa-b"},
        {"z", "abc", "[$0]", "abc"},
        {"\\w+", "one two", "[$0]", "[one] [two]"},
        {"^", "abc", ">", ">abc"},
        {"$", "abc", "<", "abc<"},
        {"", "", "e", "e"},
    };
    for (const Row& row : table)
        EXPECT_EQ(RegexCreate(row.pattern)->Substitute(row.subject, row.replacement), row.expected)
            << row.pattern << " / " << row.subject;
    // NotBol applies to every attempt. The first "a" is not at a line start, but with MultiLine
    // the "^" after "\n" still matches, so only the second line changes.
    EXPECT_EQ(RegexCreate("^a", {O::MultiLine})
                  ->Substitute("ab\nab", "-", TRegexMatchOptions{TRegexMatchOption::NotBol}),
              "ab\n-b");
}

TEST(RegexSubstitute, Callback) {
    IRegexPtr re = RegexCreate("<(\\w+)>");
    const std::string out = re->Substitute("x<ab>y<c>", [](const IMatchPtr& m) {
        std::string name = m->Groups()->Items(1)->Value();
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Index is the byte offset of the match in the subject: "<ab>" starts at 1 and "<c>" at 6,
        // after "x<ab>y".
        return "{" + name + "@" + std::to_string(m->Index()) + "}";
    });
    EXPECT_EQ(out, "x{AB@1}y{C@6}");
    // A default-constructed callback leaves the subject as it was.
    EXPECT_EQ(re->Substitute("x<ab>", TRegexSubstituteCallback()), "x<ab>");
    // An exception thrown by the callback passes out of Substitute unchanged.
    EXPECT_THROW(
        re->Substitute("x<ab>",
                       [](const IMatchPtr&) -> std::string { throw std::runtime_error("stop"); }),
        std::runtime_error);
    // The callback's matches see the whole subject, so they can look around the match.
    EXPECT_EQ(RegexCreate("b")->Substitute("abc",
                                           [](const IMatchPtr& m) {
                                               // For "b" in "abc", the after group (-2) is "c" and
                                               // the before group (-1) is "a", so the match becomes
                                               // "ca" and the result is "a" + "ca" + "c", that is
                                               // "acac".
                                               return m->Groups()->Items(-2)->Value() +
                                                      m->Groups()->Items(-1)->Value();
                                           },
                                           {}),
              "acac");
}

} // namespace
} // namespace brontle
