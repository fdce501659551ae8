#pragma once
// A rule of the user's: which arriving items it looks at (its scope), what it looks for in them
// (conditions, all or any of them) and what it then does (actions). Rules run in their order; a
// "stop" action ends the run for that item.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

// What a condition looks at in an item.
enum class TRuleField {
    Title,
    Description, // the description's text, markup stripped
    Author,
    Category,      // the item's subject
    Link,          // the item's permalink
    Host,          // the host of the permalink
    Feed,          // the title the feed shows in the tree
    EnclosureType, // the media type of any of the item's enclosures
    AgeDays,       // whole days since the item was published
};

enum class TRuleOperator {
    Contains,
    NotContains,
    Equals,
    StartsWith,
    Matches, // a regular expression
    GreaterThan,
    LessThan,
};

enum class TRuleAction { MarkRead, Flag, Delete, Alert, Stop };

struct TRuleCondition {
    TRuleField field = TRuleField::Title;
    TRuleOperator op = TRuleOperator::Contains;
    std::string value;
    bool caseSensitive = false;

    friend bool operator==(const TRuleCondition&, const TRuleCondition&) = default;
};

struct TRule {
    int id = -1; // Rule.Id; -1 until stored
    std::string name;
    bool enabled = true;
    bool matchAll = true; // all conditions must hold; false: any of them
    // Tree nodes (feeds or folders) whose items the rule looks at; empty: every feed. A folder
    // covers whatever lies inside it when the rule runs, feeds added later included.
    std::vector<int> scope;
    std::vector<TRuleCondition> conditions;
    std::vector<TRuleAction> actions;

    friend bool operator==(const TRule&, const TRule&) = default;
};

// The names the rule file uses ("title", "notContains", "markRead", ...).
std::string_view RuleFieldName(TRuleField field);
std::string_view RuleOperatorName(TRuleOperator op);
std::string_view RuleActionName(TRuleAction action);
std::optional<TRuleField> RuleFieldFromName(std::string_view name);
std::optional<TRuleOperator> RuleOperatorFromName(std::string_view name);
std::optional<TRuleAction> RuleActionFromName(std::string_view name);

// Every field, operator and action, in the order the editor offers them.
const std::vector<TRuleField>& AllRuleFields();
const std::vector<TRuleOperator>& AllRuleOperators();
const std::vector<TRuleAction>& AllRuleActions();

// Whether a field takes this operator: the age compares numbers (equals, greater, less); the
// texts take the text operators.
bool RuleFieldTakesOperator(TRuleField field, TRuleOperator op);

// What is wrong with one condition, in the words the editor and the import show; nothing when it
// is sound. A regular expression is compiled to find out.
std::optional<std::string> RuleConditionFault(const TRuleCondition& condition);

// The first fault of a rule, or nothing. Where the fault is comes separately, so that an import
// can name it; conditions count from 1.
struct TRuleFault {
    std::string field;   // "\"name\"", "\"actions\"", "condition 2, \"value\"", ...
    std::string message; // what is wrong
};
std::optional<TRuleFault> RuleFault(const TRule& rule);

} // namespace brontle
