// Which lines two versions of a text do not share: what the conflict dialog marks.
#include "common/BRLineDiff.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

using Lines = std::vector<std::string>;
using Marks = std::vector<bool>;

TEST(LineDiffTest, MarksOnlyWhatTheOtherTextLacks) {
    struct Case {
        const char* what;
        Lines before, after;
        Marks changedBefore, changedAfter;
    };
    const Case cases[] = {
        {"same", {"a", "b"}, {"a", "b"}, {false, false}, {false, false}},
        {"one line changed in the middle",
         {"a", "b", "c"},
         {"a", "x", "c"},
         {false, true, false},
         {false, true, false}},
        {"a line added", {"a", "c"}, {"a", "b", "c"}, {false, false}, {false, true, false}},
        {"a line removed at the end", {"a", "b"}, {"a"}, {false, true}, {false}},
        {"moved line: one side keeps it",
         {"a", "b", "c"},
         {"b", "c", "a"},
         {true, false, false},
         {false, false, true}},
        {"everything new", {"a"}, {"b", "c"}, {true}, {true, true}},
        {"empty first", {}, {"a"}, {}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TLineDifferences got = DifferingLines(c.before, c.after);
        EXPECT_EQ(got.before, c.changedBefore);
        EXPECT_EQ(got.after, c.changedAfter);
    }
}

// Very long texts are not compared line by line in the middle: it is marked as a whole, and the
// common start and end still are not.
TEST(LineDiffTest, AHugeMiddleIsMarkedWholeAndTheCommonEndsAreNot) {
    Lines before{"head"}, after{"head"};
    for (std::size_t i = 0; i <= kMaxComparedLines; ++i) {
        before.push_back("old " + std::to_string(i));
        after.push_back("new " + std::to_string(i));
    }
    before.push_back("tail");
    after.push_back("tail");
    const TLineDifferences got = DifferingLines(before, after);
    EXPECT_FALSE(got.before.front());
    EXPECT_FALSE(got.before.back());
    EXPECT_TRUE(got.before[1]);
    EXPECT_TRUE(got.after[after.size() - 2]);
}

} // namespace
} // namespace brontle
