// Hostile input and shared use: invalid UTF-8 subjects, and one compiled pattern used by
// several threads at once.
#include "common/PCRE.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace brontle {
namespace {

using O = TRegexOption;

// Broken UTF-8 as it turns up in feeds: stray continuation bytes, truncated sequences,
// overlong forms, encoded surrogates, bytes that never occur in UTF-8, Latin-1 text.
const std::vector<std::string> kBrokenSubjects = {
    "a\x80z",
    "caf\xe9 au lait",
    "end\xe2\x82",
    "\xc0\xaf slash",
    "\xed\xa0\x80 surrogate",
    "\xff\xfe<p>x</p>",
    "\xf4\x90\x80\x80 beyond",
    "ok \xc3\xa9 then \xc3",
    "\xc3",
    "\x80\x80\x80",
};

// Every entry point, at every start offset up to and including the subject length, must handle
// each broken subject without throwing.
TEST(RegexInvalidUtf8, NeverThrowsOnTheSubject) {
    // NoUtf8Check and "(*UTF)" are included, so validation must hold on those paths too.
    const std::vector<IRegexPtr> patterns = {
        RegexCreate(".", {O::Utf8}),
        RegexCreate("x*", {O::Utf8}),
        RegexCreate("<p>(.*?)</p>", {O::Utf8, O::DotAll, O::Caseless}),
        RegexCreate("\\w+", {O::Utf8, O::NoUtf8Check}),
        RegexCreate("(*UTF)[^a]"),
    };
    for (const IRegexPtr& re : patterns) {
        for (const std::string& subject : kBrokenSubjects) {
            SCOPED_TRACE(re->Pattern() + " / " + subject);
            EXPECT_NO_THROW({
                for (TRegexOffset start = 0; start <= static_cast<TRegexOffset>(subject.size());
                     ++start)
                    re->Match(subject, start);
                re->Matches(subject);
                re->Split(subject, true);
                const std::string replaced = re->Substitute(subject, "[$0]");
                // Invalid bytes are left where they were.
                for (unsigned char c : subject) {
                    // Each byte of 0x80 or above in the subject must still be found in the
                    // replaced text.
                    if (c >= 0x80) {
                        EXPECT_NE(replaced.find(static_cast<char>(c)), std::string::npos);
                    }
                }
            });
        }
    }
}

// "." only matches whole valid characters. "a", the two-byte character at 2 and "z" match, while
// "\xff" and the stray "\x80" are skipped, which gives 3 matches.
TEST(RegexInvalidUtf8, InvalidBytesMatchNothingButValidTextStillMatches) {
    IRegexPtr any = RegexCreate(".", {O::Utf8});
    IMatchCollectionPtr matches = any->Matches("a\xff\xc3\xa9\x80z");
    ASSERT_EQ(matches->Count(), 3);
    EXPECT_EQ(matches->Items(0)->Value(), "a");
    EXPECT_EQ(matches->Items(1)->Value(), "\xc3\xa9");
    EXPECT_EQ(matches->Items(1)->Index(), 2);
    EXPECT_EQ(matches->Items(2)->Value(), "z");

    // Not even a negated class crosses an invalid byte.
    EXPECT_EQ(RegexCreate("[^<]+", {O::Utf8})
                  ->Match("ab\xff"
                          "cd<")
                  ->Value(),
              "ab");
    // Without Utf8 the same bytes are ordinary bytes.
    EXPECT_EQ(RegexCreate("[^<]+")
                  ->Match("ab\xff"
                          "cd<")
                  ->Value(),
              "ab\xff"
              "cd");
}

// Empty matches fall only on character boundaries, so "|" is inserted 3 times around the 2-byte
// and 3-byte characters.
TEST(RegexInvalidUtf8, EmptyMatchesNeverSplitACharacter) {
    const std::string subject = "\xc3\xa9\xe2\x82\xac";
    EXPECT_EQ(RegexCreate("", {O::Utf8})->Substitute(subject, "|"), "|\xc3\xa9|\xe2\x82\xac|");
}

// Four threads share one compiled regex. Subject i holds i + 1 links, each followed by a stray
// "\xff".
TEST(RegexThreads, OnePatternSharedByManyThreads) {
    IRegexPtr link =
        RegexCreate("<a\\s+href=\"([^\"]*)\"[^>]*>(.*?)</a>", {O::Utf8, O::Caseless, O::DotAll});
    std::vector<std::string> subjects;
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        std::string s;
        std::string e;
        for (int j = 0; j <= i; ++j) {
            const std::string href = "http://h/" + std::to_string(i) + "/" + std::to_string(j);
            s += "<p>t\xc3\xa9xt</p><A HREF=\"" + href + "\" class=x>L" + std::to_string(j) +
                 "</a>\xff";
            e += "<p>t\xc3\xa9xt</p>[" + href + "|L" + std::to_string(j) + "]\xff";
        }
        subjects.push_back(s);
        expected.push_back(e);
    }
    // Atomic, because all four threads count their failures in it.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                // (t + round) % 8 makes the threads walk the subjects out of step, so different
                // threads work on different subjects at the same time.
                const std::size_t k = static_cast<std::size_t>(t + round) % subjects.size();
                if (link->Substitute(subjects[k], "[$1|$2]") != expected[k])
                    ++failures;
                if (link->Matches(subjects[k])->Count() != static_cast<int>(k) + 1)
                    ++failures;
            }
        });
    }
    // All threads are joined before failures is read, so every count has been made.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace brontle
