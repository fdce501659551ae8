/*
 * Maps rule fields, operators and actions to and from the names the rule file uses, lists each of
 * them, and checks a rule before it is stored or compiled. Three fixed tables drive both
 * directions of the name lookup and the All* lists, so the order of a table is the order the
 * editor offers. RuleFault walks a rule from its name to its actions and stops at the first
 * problem it finds. It hands each condition to RuleConditionFault, which relies on
 * RuleFieldTakesOperator and, for regular expressions, on a trial compilation.
 */
#include "rules/BRRule.h"

#include "common/PCRE.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace brontle {

namespace {

// Linear scan for the first row whose text equals the name exactly, so "Title" or " title" gives
// nullopt. The tables are small enough that a map would gain nothing.
template <class E, std::size_t N>
std::optional<E> FromName(const std::array<std::pair<E, std::string_view>, N>& names,
                          std::string_view name) {
    for (const auto& [value, text] : names)
        if (text == name)
            return value;
    return std::nullopt;
}

// Gives an empty view for a value that has no row in the table.
template <class E, std::size_t N>
std::string_view NameOf(const std::array<std::pair<E, std::string_view>, N>& names, E value) {
    for (const auto& [member, text] : names)
        if (member == value)
            return text;
    return {};
}

// The row order here is the order AllRuleFields returns. A member missing from this table has no
// name, and FromName can never produce it.
constexpr std::array<std::pair<TRuleField, std::string_view>, 9> kFieldNames = {{
    {TRuleField::Title, "title"},
    {TRuleField::Description, "description"},
    {TRuleField::Author, "author"},
    {TRuleField::Category, "category"},
    {TRuleField::Link, "link"},
    {TRuleField::Host, "host"},
    {TRuleField::Feed, "feed"},
    {TRuleField::EnclosureType, "enclosureType"},
    {TRuleField::AgeDays, "ageDays"},
}};

constexpr std::array<std::pair<TRuleOperator, std::string_view>, 7> kOperatorNames = {{
    {TRuleOperator::Contains, "contains"},
    {TRuleOperator::NotContains, "notContains"},
    {TRuleOperator::Equals, "equals"},
    {TRuleOperator::StartsWith, "startsWith"},
    {TRuleOperator::Matches, "matches"},
    {TRuleOperator::GreaterThan, "greaterThan"},
    {TRuleOperator::LessThan, "lessThan"},
}};

constexpr std::array<std::pair<TRuleAction, std::string_view>, 5> kActionNames = {{
    {TRuleAction::MarkRead, "markRead"},
    {TRuleAction::Flag, "flag"},
    {TRuleAction::Delete, "delete"},
    {TRuleAction::Alert, "alert"},
    {TRuleAction::Stop, "stop"},
}};

// Whole only if from_chars consumes every character: "12" passes, while "12d", "1.5", " 3" and ""
// fail. A leading '-' is accepted by from_chars for signed types, so "-2" passes.
bool IsWholeNumber(std::string_view text) {
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

std::string_view RuleFieldName(TRuleField field) {
    return NameOf(kFieldNames, field);
}
std::string_view RuleOperatorName(TRuleOperator op) {
    return NameOf(kOperatorNames, op);
}
std::string_view RuleActionName(TRuleAction action) {
    return NameOf(kActionNames, action);
}
std::optional<TRuleField> RuleFieldFromName(std::string_view name) {
    return FromName(kFieldNames, name);
}
std::optional<TRuleOperator> RuleOperatorFromName(std::string_view name) {
    return FromName(kOperatorNames, name);
}
std::optional<TRuleAction> RuleActionFromName(std::string_view name) {
    return FromName(kActionNames, name);
}

const std::vector<TRuleField>& AllRuleFields() {
    // Built on the first call and kept for the life of the process. Static initialisation makes
    // the first call safe from several threads.
    static const std::vector<TRuleField> fields = [] {
        std::vector<TRuleField> all;
        for (const auto& entry : kFieldNames)
            all.push_back(entry.first);
        return all;
    }();
    return fields;
}

const std::vector<TRuleOperator>& AllRuleOperators() {
    static const std::vector<TRuleOperator> operators = [] {
        std::vector<TRuleOperator> all;
        for (const auto& entry : kOperatorNames)
            all.push_back(entry.first);
        return all;
    }();
    return operators;
}

const std::vector<TRuleAction>& AllRuleActions() {
    static const std::vector<TRuleAction> actions = [] {
        std::vector<TRuleAction> all;
        for (const auto& entry : kActionNames)
            all.push_back(entry.first);
        return all;
    }();
    return actions;
}

// For example, AgeDays with greaterThan or equals is accepted, while AgeDays with contains is not.
// Title with lessThan is refused, and Title with equals is accepted.
bool RuleFieldTakesOperator(TRuleField field, TRuleOperator op) {
    const bool numeric = op == TRuleOperator::GreaterThan || op == TRuleOperator::LessThan;
    if (field == TRuleField::AgeDays)
        return numeric || op == TRuleOperator::Equals;
    return !numeric;
}

std::optional<std::string> RuleConditionFault(const TRuleCondition& condition) {
    if (!RuleFieldTakesOperator(condition.field, condition.op))
        return "\"" + std::string(RuleOperatorName(condition.op)) + "\" does not apply to \"" +
               std::string(RuleFieldName(condition.field)) + "\"";
    // The age skips the empty-value check below, because IsWholeNumber already rejects an empty
    // text.
    if (condition.field == TRuleField::AgeDays) {
        if (!IsWholeNumber(condition.value))
            return "the age must be a whole number of days";
        return std::nullopt;
    }
    // An empty text is in every text: such a rule would act on everything that arrives.
    if (condition.value.empty() && condition.op != TRuleOperator::Equals)
        return std::string("the value is empty");
    // The pattern is compiled as written, with Utf8 only. Ignoring case does not change whether it
    // compiles, and the compiled result is thrown away.
    if (condition.op == TRuleOperator::Matches) {
        try {
            RegexCreate(condition.value, {TRegexOption::Utf8});
        } catch (const ERegexException& error) {
            return std::string("not a valid regular expression: ") + error.what();
        }
    }
    return std::nullopt;
}

// Checks run in a fixed order: name, presence of conditions, each condition in turn, then actions.
// A rule with no actions and a bad condition therefore reports the condition.
std::optional<TRuleFault> RuleFault(const TRule& rule) {
    if (rule.name.empty())
        return TRuleFault{"\"name\"", "a rule needs a name"};
    if (rule.conditions.empty())
        return TRuleFault{"\"conditions\"", "a rule needs at least one condition"};
    for (std::size_t i = 0; i < rule.conditions.size(); ++i)
        if (auto fault = RuleConditionFault(rule.conditions[i])) {
            // When the operator suits the field, the fault lies in the value; otherwise it lies in
            // the operator. For example, a second condition "greaterThan" on "title" yields the
            // place "condition 2, \"op\"".
            const bool aboutValue =
                RuleFieldTakesOperator(rule.conditions[i].field, rule.conditions[i].op);
            return TRuleFault{"condition " + std::to_string(i + 1) +
                                  (aboutValue ? ", \"value\"" : ", \"op\""),
                              *fault};
        }
    if (rule.actions.empty())
        return TRuleFault{"\"actions\"", "a rule needs at least one action"};
    return std::nullopt;
}

} // namespace brontle
