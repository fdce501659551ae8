// The conditions, actions, order and stop of compiled rules over one item, without a store.
#include "rules/BRRuleEngine.h"
#include "rules/BRRuleText.h"

#include <gtest/gtest.h>

#include <string>

namespace brontle {
namespace {

constexpr double kNow = 45000.5; // a day count; the item below is 10 days old

// An item whose description carries markup and entities, whose link has a mixed-case host, with
// two enclosure types, published 10.2 days before kNow.
TRuleItemFields Sample() {
    TRuleItemFields fields;
    fields.title = "Kernel 6.9 Released With New Scheduler";
    fields.description = "<p>The <b>release</b> brings a &quot;faster&quot; scheduler.</p>";
    fields.author = "Linus T.";
    fields.category = "Linux";
    fields.link = "https://News.Example.COM/kernel/6.9";
    fields.feedTitle = "Kernel News";
    // The newline separates the two types; a value spanning it matches neither.
    fields.enclosureTypes = "image/png\naudio/mpeg";
    fields.publishedDate = kNow - 10.2;
    return fields;
}

// A rule with id 1, one condition and a Flag action; its condition ignores case unless
// caseSensitive is given.
TRule OneCondition(TRuleField field, TRuleOperator op, std::string value,
                   bool caseSensitive = false) {
    TRule rule;
    rule.id = 1;
    rule.name = "r";
    rule.conditions.push_back({field, op, std::move(value), caseSensitive});
    rule.actions = {TRuleAction::Flag};
    return rule;
}

struct ConditionCase {
    TRuleField field;
    TRuleOperator op;
    std::string value;
    bool caseSensitive;
    bool expected;
};

class ConditionTest : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionTest, HoldsAsTheOperatorSays) {
    const ConditionCase& c = GetParam();
    // The set compiles the rule; Size 1 shows it was kept and not left out as faulty.
    TRuleSet rules({OneCondition(c.field, c.op, c.value, c.caseSensitive)});
    ASSERT_EQ(rules.Size(), 1u);
    TRuleItemFields fields = Sample();
    TRuleSubject subject(fields, kNow);
    // Index 0 is the only rule; the empty node list suits a rule without scope.
    EXPECT_EQ(rules.Matches(0, subject, {}), c.expected)
        << RuleFieldName(c.field) << " " << RuleOperatorName(c.op) << " \"" << c.value << "\"";
}

using F = TRuleField;
using O = TRuleOperator;
// Worked cases: the title starts "Kernel", so a case-sensitive "released" or lower-case pattern
// fails; Host is the link's host folded to lower case, without the path; the item is 10.2 days old
// and the age compares as 10 whole days, so > 9, < 11 and = 10 hold but > 10 does not.
INSTANTIATE_TEST_SUITE_P(
    EveryFieldAndOperator, ConditionTest,
    ::testing::Values(
        ConditionCase{F::Title, O::Contains, "released", false, true},
        ConditionCase{F::Title, O::Contains, "released", true, false},
        ConditionCase{F::Title, O::Contains, "Released", true, true},
        ConditionCase{F::Title, O::NotContains, "windows", false, true},
        ConditionCase{F::Title, O::NotContains, "KERNEL", false, false},
        ConditionCase{F::Title, O::Equals, "kernel 6.9 released with new scheduler", false, true},
        ConditionCase{F::Title, O::Equals, "kernel 6.9", false, false},
        ConditionCase{F::Title, O::StartsWith, "KERNEL 6", false, true},
        ConditionCase{F::Title, O::StartsWith, "6.9", false, false},
        ConditionCase{F::Title, O::Matches, "^kernel [0-9]+\\.[0-9]+ ", false, true},
        ConditionCase{F::Title, O::Matches, "^kernel [0-9]+\\.[0-9]+ ", true, false},
        // The description is read as text: markup and entities do not stand in the way.
        ConditionCase{F::Description, O::Contains, "release brings", false, true},
        ConditionCase{F::Description, O::Contains, "\"faster\" scheduler", false, true},
        ConditionCase{F::Description, O::Contains, "<b>", false, false},
        ConditionCase{F::Author, O::Equals, "linus t.", false, true},
        ConditionCase{F::Author, O::StartsWith, "Greg", false, false},
        ConditionCase{F::Category, O::Equals, "LINUX", false, true},
        ConditionCase{F::Link, O::StartsWith, "https://news.example.com/kernel", false, true},
        ConditionCase{F::Link, O::Contains, "/6.9", false, true},
        ConditionCase{F::Host, O::Equals, "news.example.com", false, true},
        ConditionCase{F::Host, O::Contains, "/kernel", false, false},
        ConditionCase{F::Feed, O::Equals, "kernel news", false, true},
        ConditionCase{F::Feed, O::NotContains, "news", false, false},
        // Each enclosure's type on its own.
        ConditionCase{F::EnclosureType, O::StartsWith, "audio/", false, true},
        ConditionCase{F::EnclosureType, O::Equals, "audio/mpeg", false, true},
        ConditionCase{F::EnclosureType, O::Equals, "png\naudio", false, false},
        ConditionCase{F::EnclosureType, O::NotContains, "video/", false, true},
        ConditionCase{F::EnclosureType, O::NotContains, "image/", false, false},
        ConditionCase{F::AgeDays, O::GreaterThan, "9", false, true},
        ConditionCase{F::AgeDays, O::GreaterThan, "10", false, false},
        ConditionCase{F::AgeDays, O::LessThan, "11", false, true},
        ConditionCase{F::AgeDays, O::Equals, "10", false, true}));

TEST(RuleFoldTest, FoldsTheCommonScriptsAndLeavesBrokenBytes) {
    // Capitals fold to lower case across Latin, Polish, Greek and Cyrillic, while ß stays as it
    // is.
    EXPECT_EQ(RuleFold("ÄÖÜ Straße ŁÓDŹ"), "äöü straße łódź");
    EXPECT_EQ(RuleFold("ΑΘΗΝΑ Москва"), "αθηνα москва");
    // The broken bytes are kept as they are while the letters around them still fold.
    EXPECT_EQ(RuleFold(std::string("A\xC3") + "B\xFF"), std::string("a\xC3") + "b\xFF");
    // The one-pass form that long descriptions take gives the same as folding and collapsing.
    std::string text = "  \tÄÖÜ  Straße\n\n ŁÓDŹ \r\n";
    // Leading and trailing blanks go, and each inner run of spaces, tabs and line breaks becomes
    // one space.
    FoldAndCollapseInPlace(text);
    EXPECT_EQ(text, RuleFold(CollapseBlanks("  \tÄÖÜ  Straße\n\n ŁÓDŹ \r\n")));
    EXPECT_EQ(text, "äöü straße łódź");
}

TEST(RuleSetTest, AllNeedsEveryConditionAndAnyNeedsOne) {
    // The default rule needs all conditions; the title holds "kernel" but the author is not
    // "somebody else".
    TRule rule = OneCondition(F::Title, O::Contains, "kernel");
    rule.conditions.push_back({F::Author, O::Equals, "somebody else", false});
    TRule any = rule;
    any.matchAll = false;
    TRuleSet rules({rule, any});
    TRuleItemFields fields = Sample();
    TRuleSubject subject(fields, kNow);
    EXPECT_FALSE(rules.Matches(0, subject, {}));
    EXPECT_TRUE(rules.Matches(1, subject, {}));
}

struct ActionCase {
    TRuleAction action;
    TRuleItemState expected;
    bool alert;
};

class ActionTest : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionTest, ChangesTheStateItNames) {
    // Every case shares this condition, which the sample title meets.
    TRule rule = OneCondition(F::Title, O::Contains, "kernel");
    rule.actions = {GetParam().action};
    TRuleSet rules({rule});
    TRuleItemFields fields = Sample();
    TRuleSubject subject(fields, kNow);
    // Judge returns the merged state, whether to alert, and for each rule whether it changed the
    // state.
    const TRuleJudgement judgement = rules.Judge(subject, {}, {});
    EXPECT_EQ(judgement.state, GetParam().expected);
    EXPECT_EQ(judgement.alert, GetParam().alert);
    // Alert and Stop leave the state at its default, so they count as no change.
    EXPECT_EQ(judgement.changedBy[0], GetParam().expected != TRuleItemState{});
}

// The three state values are set by MarkRead, Flag and Delete, in that order.
INSTANTIATE_TEST_SUITE_P(
    EveryAction, ActionTest,
    ::testing::Values(ActionCase{TRuleAction::MarkRead, {true, false, false}, false},
                      ActionCase{TRuleAction::Flag, {false, true, false}, false},
                      ActionCase{TRuleAction::Delete, {false, false, true}, false},
                      ActionCase{TRuleAction::Alert, {}, true},
                      ActionCase{TRuleAction::Stop, {}, false}));

TEST(RuleSetTest, RulesRunInOrderAndStopEndsTheRun) {
    TRule first = OneCondition(F::Title, O::Contains, "kernel");
    first.actions = {TRuleAction::MarkRead};
    TRule stopper = OneCondition(F::Feed, O::Equals, "kernel news");
    stopper.actions = {TRuleAction::Alert, TRuleAction::Stop};
    TRule after = OneCondition(F::Title, O::Contains, "scheduler");
    after.actions = {TRuleAction::Delete};
    TRuleItemFields fields = Sample();

    TRuleSubject subject(fields, kNow);
    // "first" marks read; "stopper" alerts and stops, so "after", which would delete on
    // "scheduler", never runs.
    TRuleJudgement judgement = TRuleSet({first, stopper, after}).Judge(subject, {}, {});
    EXPECT_EQ(judgement.state, (TRuleItemState{true, false, false}));
    EXPECT_TRUE(judgement.alert);
    // The stopper's alert is no state change, so it counts 0.
    EXPECT_EQ(judgement.changedBy, (std::vector<char>{1, 0, 0}));

    // Without the stop, the later rule acts; a rule that changes nothing counts no change.
    stopper.actions = {TRuleAction::MarkRead};
    TRuleSubject again(fields, kNow);
    // The stopper now marks read an item already read, so it counts 0, and "after" deletes and
    // counts 1.
    judgement = TRuleSet({first, stopper, after}).Judge(again, {}, {});
    EXPECT_EQ(judgement.state, (TRuleItemState{true, false, true}));
    EXPECT_EQ(judgement.changedBy, (std::vector<char>{1, 0, 1}));
}

TEST(RuleSetTest, DisabledAndFaultyRulesAreLeftOut) {
    TRule disabled = OneCondition(F::Title, O::Contains, "kernel");
    disabled.enabled = false;
    TRule badPattern = OneCondition(F::Title, O::Matches, "(unclosed");
    TRule emptyValue = OneCondition(F::Title, O::Contains, "");
    // A disabled rule, a pattern that does not compile and an empty value are each dropped,
    // leaving the set empty.
    EXPECT_TRUE(TRuleSet({disabled, badPattern, emptyValue}).Empty());
}

TEST(RuleSetTest, AScopedRuleLooksOnlyAtItemsUnderItsNodes) {
    TRule rule = OneCondition(F::Title, O::Contains, "kernel");
    rule.scope = {40};
    TRuleSet rules({rule});
    ASSERT_TRUE(rules.HasScopes());
    TRuleItemFields fields = Sample();
    TRuleSubject subject(fields, kNow);
    // The rule matches when the node list holds 40, as the first list does and the second does
    // not.
    const std::vector<int> insideFolder40{7, 40, 2, 1};
    const std::vector<int> elsewhere{8, 41, 2, 1};
    EXPECT_TRUE(rules.Matches(0, subject, insideFolder40));
    EXPECT_FALSE(rules.Matches(0, subject, elsewhere));
}

TEST(RuleSetTest, AHostilePatternOnALongTextEndsAsNoMatch) {
    // Nested quantifiers against a long run that cannot match: catastrophic backtracking that
    // the match limit cuts short.
    TRule rule = OneCondition(F::Description, O::Matches, "^(a+)+$");
    TRuleSet rules({rule});
    std::string description(1 << 20, 'a');
    description += '!';
    TRuleItemFields fields = Sample();
    fields.description = description;
    TRuleSubject subject(fields, kNow);
    // The result is a plain false, the same as for a pattern that simply fails.
    EXPECT_FALSE(rules.Matches(0, subject, {}));
}

} // namespace
} // namespace brontle
