// The rules in the database and in the rules file: order, changes, the revision a refresh
// watches, the schema upgrade and the repair, and a file taken whole or not at all.
#include "RulesFixture.h"
#include "rules/BRRuleJson.h"
#include "rules/BRRuleStore.h"
#include "store/BRDatabaseFile.h"
#include "store/BRSchema.h"

#include <filesystem>

namespace brontle::test {
namespace {

using F = TRuleField;
using O = TRuleOperator;
using A = TRuleAction;

class RuleStoreTest : public RulesTest {};

// Every revision seen so far is kept, so a change counts only if it gives a revision never seen
// before, not merely one that differs from the last.
TEST_F(RuleStoreTest, RulesKeepTheirOrderAndEveryChangeMovesTheRevision) {
    std::vector<std::string> revisions{ReadRuleSetRevision()};
    // Reads the current revision, records it even when it is not new, and returns true only when
    // it matches none of the earlier ones; a return to any earlier revision therefore counts as no
    // change.
    auto changed = [&] {
        const std::string now = ReadRuleSetRevision();
        const bool isNew = std::find(revisions.begin(), revisions.end(), now) == revisions.end();
        revisions.push_back(now);
        return isNew;
    };
    // matchAll is false and the scope is set, so storing and loading is checked on fields the Rule
    // helper leaves at their defaults.
    TRule mute = Rule("Mute", F::Title, O::Contains, "sponsored", {A::MarkRead});
    mute.matchAll = false;
    mute.scope = {3, 9};
    const int first = AddRule(mute);
    EXPECT_TRUE(changed());
    const int second = AddRule(Rule("Flag", F::Author, O::Equals, "alice", {A::Flag}));
    EXPECT_TRUE(changed());
    const int third = AddRule(Rule("Old", F::AgeDays, O::GreaterThan, "30", {A::Delete}));
    EXPECT_TRUE(changed());

    std::vector<TRule> rules = LoadRules();
    ASSERT_EQ(rules.size(), 3u);
    // The loaded rule carries the id that AddRule returned, so setting it on mute lets the whole
    // rule be compared with operator==.
    mute.id = first;
    EXPECT_EQ(rules[0], mute);
    EXPECT_EQ(rules[1].id, second);

    // Only two of the three ids are given; the result puts the listed rules first in the given
    // order and the unlisted rule after them.
    SetRuleOrder({third, first});
    EXPECT_TRUE(changed());
    rules = LoadRules();
    EXPECT_EQ((std::vector<int>{rules[0].id, rules[1].id, rules[2].id}),
              (std::vector<int>{third, first, second}));

    EXPECT_TRUE(SetRuleEnabled(second, false));
    EXPECT_TRUE(changed());
    // After the reorder rules[0] is the third rule, which is why the new name is read back through
    // LoadRule(third).
    rules[0].name = "Very old";
    EXPECT_TRUE(UpdateRule(rules[0]));
    EXPECT_TRUE(changed());
    EXPECT_EQ(LoadRule(third)->name, "Very old");

    // A removal and an addition right after it are two changes, never back to an earlier set.
    EXPECT_TRUE(RemoveRule(third));
    EXPECT_TRUE(changed());
    AddRule(Rule("Again", F::Title, O::Contains, "x", {A::Flag}));
    EXPECT_TRUE(changed());
    // The third rule is already gone, so RemoveRule returns false, and the revision equals the one
    // recorded just before, which changed() reports as no change.
    EXPECT_FALSE(RemoveRule(third));
    EXPECT_FALSE(changed());
}

// These rows are written with raw SQL and skip the store's checks: one names an unknown field
// "mood", the other has no conditions; LoadRules drops both without throwing and still returns the
// good rule.
TEST_F(RuleStoreTest, ARuleRowThatCannotBeReadIsLeftOut) {
    AddRule(Rule("Good", F::Title, O::Contains, "x", {A::Flag}));
    Db().Execute("INSERT INTO Rule (Position, Name, Enabled, Definition) VALUES (9, 'Later', 1, "
                 "'{\"conditions\": [{\"field\": \"mood\", \"op\": \"contains\", \"value\": "
                 "\"x\"}], \"actions\": [{\"do\": \"flag\"}]}')");
    Db().Execute("INSERT INTO Rule (Position, Name, Enabled, Definition) VALUES (10, 'Empty', 1, "
                 "'{\"conditions\": [], \"actions\": [{\"do\": \"delete\"}]}')");
    const std::vector<TRule> rules = LoadRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].name, "Good");
}

// The table is dropped and UpgradeSchema must create it again, first with the stored version left
// as it is.
TEST_F(RuleStoreTest, AStoreWithoutTheRuleTableGainsItAtTheUpgrade) {
    Db().Execute("DROP TABLE Rule");
    UpgradeSchema();
    EXPECT_TRUE(Db().TableExists("Rule"));
    AddRule(Rule("Works", F::Title, O::Contains, "x", {A::Flag}));
    EXPECT_EQ(LoadRules().size(), 1u);

    // An earlier version's file too.
    Db().Execute("DROP TABLE Rule");
    // With the stored version set back, UpgradeSchema still returns true and the table exists
    // afterwards.
    Db().Execute("UPDATE Control SET Version = '2.0f1'");
    EXPECT_TRUE(UpgradeSchema());
    EXPECT_TRUE(Db().TableExists("Rule"));
}

TEST_F(RuleStoreTest, ARepairKeepsTheRules) {
    TRule rule = Rule("Keep me", F::Host, O::Equals, "ads.example.com", {A::Delete, A::Stop});
    rule.id = AddRule(rule);
    // The database is shut down before RepairDatabase works on its file and is opened again
    // afterwards, so the rule read back comes from the repaired file.
    ShutdownDatabase();
    RepairDatabase(DatabaseFile());
    OpenDatabase();
    const std::vector<TRule> rules = LoadRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0], rule);
}

// The second rule's pattern "(" is not a valid regular expression, so AddRules throws
// ERuleFileError, and the count of zero shows that the valid first rule was not kept either.
TEST_F(RuleStoreTest, AddingRulesIsAllOrNothing) {
    std::vector<TRule> rules{Rule("Fine", F::Title, O::Contains, "x", {A::Flag}),
                             Rule("Broken", F::Title, O::Matches, "(", {A::Flag})};
    EXPECT_THROW(AddRules(rules), ERuleFileError);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Rule"), 0);
}

// Every field is set away from its default, with quotes and a non-ASCII character in the name; the
// second rule has a Feed Equals condition with an empty value, which still reads back, unlike the
// empty title value refused in the fault cases.
TEST(RuleFileTest, WritesAndReadsBackEveryPartOfARule) {
    TRule rule;
    rule.name = "Podcasts \"weekly\" ☕";
    rule.enabled = false;
    rule.matchAll = false;
    rule.scope = {12, 40};
    rule.conditions = {{F::EnclosureType, O::StartsWith, "audio/", false},
                       {F::Title, O::Matches, "^Episode \\d+", true},
                       {F::AgeDays, O::LessThan, "2", false}};
    rule.actions = {A::Flag, A::Alert, A::Stop};
    TRule plain = Rule("Plain", F::Feed, O::Equals, "", {A::MarkRead});
    const std::vector<TRule> rules{rule, plain};
    // Written to JSON and read back, the list must equal the original exactly, field by field and
    // in order.
    EXPECT_EQ(RulesFromJson(RulesToJson(rules)), rules);
}

// The first rule omits enabled, match and scope, which default to enabled, all conditions and no
// scope; the age given as the number 30 reads back as the string "30".
TEST(RuleFileTest, TheDocumentedFormReadsWithItsDefaults) {
    const auto rules = RulesFromJson(R"([
        {"name": "Mute", "conditions": [{"field": "host", "op": "equals", "value": "ads.test"}],
         "actions": [{"do": "delete"}]},
        {"name": "Old", "enabled": false, "match": "any", "scope": [],
         "conditions": [{"field": "ageDays", "op": "greaterThan", "value": 30}],
         "actions": [{"do": "markRead"}, {"do": "stop"}]}])");
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_TRUE(rules[0].enabled);
    EXPECT_TRUE(rules[0].matchAll);
    EXPECT_TRUE(rules[0].scope.empty());
    EXPECT_FALSE(rules[1].enabled);
    EXPECT_FALSE(rules[1].matchAll);
    EXPECT_EQ(rules[1].conditions[0].value, "30");
    EXPECT_EQ(rules[1].actions, (std::vector<TRuleAction>{A::MarkRead, A::Stop}));
}

// Each case follows a valid rule with a faulty one, so every message must name rule 2 and, for
// faults inside a list, the condition or action counted from 1.
TEST(RuleFileTest, AFaultyFileNamesItsFirstFault) {
    const std::string good =
        R"({"name": "Good", "conditions": [{"field": "title", "op": "contains", "value": "a"}], "actions": [{"do": "flag"}]})";
    struct Case {
        std::string secondRule;
        std::string message;
    };
    // Scope and Mode also have empty conditions and actions, yet their messages name the scope or
    // the match, so those are checked before the lists; likewise "nmae" is reported before the
    // missing name.
    const Case cases[] = {
        {R"({"name": "Typo", "conditions": [{"field": "titel", "op": "contains", "value": "a"}], "actions": [{"do": "flag"}]})",
         "rule 2 (\"Typo\"), condition 1, \"field\": unknown field \"titel\""},
        {R"({"name": "Op", "conditions": [{"field": "title", "op": "like", "value": "a"}], "actions": [{"do": "flag"}]})",
         "rule 2 (\"Op\"), condition 1, \"op\": unknown operator \"like\""},
        {R"({"name": "Pattern", "conditions": [{"field": "title", "op": "matches", "value": "(a"}], "actions": [{"do": "flag"}]})",
         "rule 2 (\"Pattern\"), condition 1, \"value\": not a valid regular expression"},
        {R"({"name": "Age", "conditions": [{"field": "ageDays", "op": "contains", "value": "3"}], "actions": [{"do": "flag"}]})",
         "rule 2 (\"Age\"), condition 1, \"op\": \"contains\" does not apply to \"ageDays\""},
        {R"({"name": "Days", "conditions": [{"field": "ageDays", "op": "lessThan", "value": "soon"}], "actions": [{"do": "flag"}]})",
         "rule 2 (\"Days\"), condition 1, \"value\": the age must be a whole number of days"},
        {R"({"name": "Empty", "conditions": [{"field": "title", "op": "contains", "value": ""}], "actions": [{"do": "delete"}]})",
         "rule 2 (\"Empty\"), condition 1, \"value\": the value is empty"},
        {R"({"name": "Missing", "conditions": [{"field": "title", "op": "contains"}], "actions": [{"do": "flag"}]})",
         "rule 2 (\"Missing\"), condition 1, \"value\": missing"},
        {R"({"name": "Act", "conditions": [{"field": "title", "op": "contains", "value": "a"}], "actions": [{"do": "archive"}]})",
         "rule 2 (\"Act\"), action 1, \"do\": unknown action \"archive\""},
        {R"({"name": "None", "conditions": [{"field": "title", "op": "contains", "value": "a"}], "actions": []})",
         "rule 2 (\"None\"), \"actions\": a rule needs at least one action"},
        {R"({"name": "Scope", "scope": ["Feeds"], "conditions": [], "actions": []})",
         "rule 2 (\"Scope\"), \"scope\": must be a list of node ids"},
        {R"({"name": "Mode", "match": "most", "conditions": [], "actions": []})",
         "rule 2 (\"Mode\"), \"match\": must be \"all\" or \"any\""},
        {R"({"nmae": "x"})", "rule 2, \"nmae\": unknown field"},
        {R"({"conditions": [], "actions": []})", "rule 2, \"name\": missing"},
        {R"("just text")", "rule 2: must be an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondRule);
        try {
            RulesFromJson("[" + good + ", " + c.secondRule + "]");
            ADD_FAILURE() << "no fault found";
        } catch (const ERuleFileError& error) {
            // Only the start of the message is compared, so text after the location and reason
            // does not matter.
            EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message);
        }
    }
    // A top-level object instead of a list, and text cut off part-way, are both refused with the
    // same error type.
    EXPECT_THROW(RulesFromJson("{\"name\": \"not a list\"}"), ERuleFileError);
    EXPECT_THROW(RulesFromJson("[{\"name\": "), ERuleFileError);
}

} // namespace
} // namespace brontle::test
