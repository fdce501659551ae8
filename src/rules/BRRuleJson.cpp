/*
 * Converts rules to and from JSON text with nlohmann::json. Reading goes from RulesFromJson, or
 * ReadRuleDefinition, through ReadDefinition to ReadCondition, with RejectUnknownKeys and
 * TextField checking shapes along the way. Each helper throws a TReadFault naming where the fault
 * is, and the public functions catch it and rethrow it as an ERuleFileError carrying that
 * location. Writing goes the other way: DefinitionObject builds the match, scope, conditions and
 * actions, and RulesToJson adds the name and enabled state to it.
 */
#include "rules/BRRuleJson.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <set>

namespace brontle {

namespace {

using json = nlohmann::json;

// A fault found while reading one rule: where (empty: the rule as a whole) and what.
struct TReadFault {
    std::string where;
    std::string message;
};

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Throws at the first key not in `known`, so a misspelt field is refused rather than ignored; with
// prefix "condition 2, " the location reads like condition 2, "Field".
void RejectUnknownKeys(const json& object, const std::set<std::string>& known,
                       const std::string& prefix) {
    for (const auto& [key, value] : object.items())
        if (!known.count(key))
            throw TReadFault{prefix + Quoted(key), "unknown field"};
}

// The value of a required text field: it throws "missing" when the key is absent, and "must be
// text" for a number, list, null or other non-string.
std::string TextField(const json& object, const char* key, const std::string& prefix) {
    auto it = object.find(key);
    if (it == object.end())
        throw TReadFault{prefix + Quoted(key), "missing"};
    if (!it->is_string())
        throw TReadFault{prefix + Quoted(key), "must be text"};
    return it->get<std::string>();
}

TRuleCondition ReadCondition(const json& object, const std::string& prefix) {
    // Strips the trailing ", " from the prefix, so "condition 3, " becomes "condition 3" and the
    // fault names the condition itself.
    if (!object.is_object())
        throw TReadFault{prefix.substr(0, prefix.size() - 2), "must be an object"};
    RejectUnknownKeys(object, {"field", "op", "value", "caseSensitive"}, prefix);
    TRuleCondition condition;
    const std::string field = TextField(object, "field", prefix);
    auto parsedField = RuleFieldFromName(field);
    if (!parsedField)
        throw TReadFault{prefix + "\"field\"", "unknown field " + Quoted(field)};
    condition.field = *parsedField;
    const std::string op = TextField(object, "op", prefix);
    auto parsedOp = RuleOperatorFromName(op);
    if (!parsedOp)
        throw TReadFault{prefix + "\"op\"", "unknown operator " + Quoted(op)};
    condition.op = *parsedOp;
    auto value = object.find("value");
    if (value == object.end())
        throw TReadFault{prefix + "\"value\"", "missing"};
    // A JSON integer is taken only for AgeDays and stored as decimal text, so 30 becomes "30"; a
    // number for any other field, or a fraction such as 1.5, gets "must be text".
    if (value->is_number_integer() && condition.field == TRuleField::AgeDays)
        condition.value = std::to_string(value->get<long long>());
    else if (value->is_string())
        condition.value = value->get<std::string>();
    else
        throw TReadFault{prefix + "\"value\"", "must be text"};
    // Optional: when absent, the condition keeps its default.
    if (auto flag = object.find("caseSensitive"); flag != object.end()) {
        if (!flag->is_boolean())
            throw TReadFault{prefix + "\"caseSensitive\"", "must be true or false"};
        condition.caseSensitive = flag->get<bool>();
    }
    return condition;
}

// The definition part of a rule (match, scope, conditions, actions) from `object`.
void ReadDefinition(const json& object, TRule& rule) {
    // When "match" is absent, rule.matchAll keeps whatever value it held before the call.
    if (auto match = object.find("match"); match != object.end()) {
        if (!match->is_string() || (*match != "all" && *match != "any"))
            throw TReadFault{"\"match\"", "must be \"all\" or \"any\""};
        rule.matchAll = *match == "all";
    }
    if (auto scope = object.find("scope"); scope != object.end()) {
        if (!scope->is_array())
            throw TReadFault{"\"scope\"", "must be a list of node ids"};
        for (const auto& id : *scope) {
            // Ids must be whole numbers from 0 to INT32_MAX, so get<int> cannot overflow; repeated
            // ids are kept as given.
            if (!id.is_number_integer() || id.get<long long>() < 0 ||
                id.get<long long>() > INT32_MAX)
                throw TReadFault{"\"scope\"", "must be a list of node ids"};
            rule.scope.push_back(id.get<int>());
        }
    }
    auto conditions = object.find("conditions");
    if (conditions == object.end() || !conditions->is_array())
        throw TReadFault{"\"conditions\"", "must be a list of conditions"};
    // Conditions are numbered from 1 in faults, so the first bad one reads "condition 1, ...".
    for (std::size_t i = 0; i < conditions->size(); ++i)
        rule.conditions.push_back(
            ReadCondition((*conditions)[i], "condition " + std::to_string(i + 1) + ", "));
    auto actions = object.find("actions");
    if (actions == object.end() || !actions->is_array())
        throw TReadFault{"\"actions\"", "must be a list of actions"};
    for (std::size_t i = 0; i < actions->size(); ++i) {
        const json& action = (*actions)[i];
        const std::string prefix = "action " + std::to_string(i + 1) + ", ";
        // A non-object action is named without the trailing comma, as in "action 2: must be an
        // object".
        if (!action.is_object())
            throw TReadFault{"action " + std::to_string(i + 1), "must be an object"};
        RejectUnknownKeys(action, {"do"}, prefix);
        const std::string name = TextField(action, "do", prefix);
        auto parsed = RuleActionFromName(name);
        if (!parsed)
            throw TReadFault{prefix + "\"do\"", "unknown action " + Quoted(name)};
        rule.actions.push_back(*parsed);
    }
}

// Match and scope are always written, even at their defaults; caseSensitive is written only when
// true, so a reader that leaves it out gets back the same condition.
json DefinitionObject(const TRule& rule) {
    json object = json::object();
    object["match"] = rule.matchAll ? "all" : "any";
    object["scope"] = rule.scope;
    json conditions = json::array();
    for (const auto& condition : rule.conditions) {
        json c = {{"field", RuleFieldName(condition.field)},
                  {"op", RuleOperatorName(condition.op)},
                  {"value", condition.value}};
        if (condition.caseSensitive)
            c["caseSensitive"] = true;
        conditions.push_back(std::move(c));
    }
    object["conditions"] = std::move(conditions);
    json actions = json::array();
    for (TRuleAction action : rule.actions)
        actions.push_back({{"do", RuleActionName(action)}});
    object["actions"] = std::move(actions);
    return object;
}

} // namespace

std::string RulesToJson(const std::vector<TRule>& rules) {
    json list = json::array();
    for (const auto& rule : rules) {
        // The name and enabled state go first, and update merges in the definition keys, which
        // never clash with these two.
        json object = {{"name", rule.name}, {"enabled", rule.enabled}};
        object.update(DefinitionObject(rule));
        list.push_back(std::move(object));
    }
    // Names and values from feeds may hold any bytes: invalid UTF-8 is replaced, never a throw.
    return list.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::vector<TRule> RulesFromJson(std::string_view text) {
    json list;
    try {
        // Only a parse error is caught here; it becomes an ERuleFileError that includes the
        // parser's message.
        list = json::parse(text);
    } catch (const json::parse_error& error) {
        throw ERuleFileError(std::string("The rules file is not valid JSON: ") + error.what());
    }
    if (!list.is_array())
        throw ERuleFileError("The rules file must hold a list of rules.");
    std::vector<TRule> rules;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& object = list[i];
        TRule rule;
        // The name is added to the label before any other check, so even an unknown-key fault
        // names the rule, e.g. rule 2 ("Mute"), "match": must be "all" or "any".
        std::string label = "rule " + std::to_string(i + 1);
        try {
            if (!object.is_object())
                throw TReadFault{"", "must be an object"};
            if (auto name = object.find("name"); name != object.end() && name->is_string()) {
                rule.name = name->get<std::string>();
                label += " (" + Quoted(rule.name) + ")";
            }
            RejectUnknownKeys(object,
                              {"name", "enabled", "match", "scope", "conditions", "actions"}, "");
            // Read again through TextField so that a missing or non-text name raises the usual
            // fault, now that the label is built.
            rule.name = TextField(object, "name", "");
            if (auto enabled = object.find("enabled"); enabled != object.end()) {
                if (!enabled->is_boolean())
                    throw TReadFault{"\"enabled\"", "must be true or false"};
                rule.enabled = enabled->get<bool>();
            }
            ReadDefinition(object, rule);
            // Last, the same check RuleFault makes elsewhere; its field becomes the fault
            // location.
            if (auto fault = RuleFault(rule))
                throw TReadFault{fault->field, fault->message};
        } catch (const TReadFault& fault) {
            // An empty location, as with a non-object rule, gives "rule 4: must be an object".
            throw ERuleFileError(label + (fault.where.empty() ? "" : ", " + fault.where) + ": " +
                                 fault.message);
        }
        // A rule is kept only after every check has passed; any fault leaves the function by the
        // throw, so no partial list is ever returned.
        rules.push_back(std::move(rule));
    }
    return rules;
}

std::string RuleDefinitionJson(const TRule& rule) {
    // Compact, on one line, with invalid UTF-8 replaced as in RulesToJson.
    return DefinitionObject(rule).dump(-1, ' ', false, json::error_handler_t::replace);
}

void ReadRuleDefinition(std::string_view text, TRule& rule) {
    try {
        json object = json::parse(text);
        if (!object.is_object())
            throw ERuleFileError("The rule's definition is not an object.");
        // Cleared so that ReadDefinition's appends replace the old lists; the name and enabled
        // state are untouched. A fault found later leaves these lists empty or partly filled.
        rule.scope.clear();
        rule.conditions.clear();
        rule.actions.clear();
        ReadDefinition(object, rule);
    } catch (const json::parse_error& error) {
        throw ERuleFileError(std::string("The rule's definition is not valid JSON: ") +
                             error.what());
    } catch (const TReadFault& fault) {
        throw ERuleFileError("The rule's definition is faulty: " + fault.where + ": " +
                             fault.message);
    }
}

} // namespace brontle
