#pragma once
// The rules file: a JSON list of rules, as `brontle rules export` writes it and the window's
// Export and Import use it.
//
//     [{"name": "Mute sponsored", "enabled": true, "match": "any", "scope": [12, 40],
//       "conditions": [{"field": "title", "op": "contains", "value": "sponsored"}],
//       "actions": [{"do": "markRead"}, {"do": "stop"}]}]
//
// "enabled" (default true), "match" (default "all") and "scope" (default [] = every feed) may be
// left out; a condition may say "caseSensitive": true. Ids are not part of the file.
#include "rules/BRRule.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

// A rules file that cannot be taken: the message names the first fault, with the rule (its place
// in the list, from 1, and its name) and the field.
struct ERuleFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string RulesToJson(const std::vector<TRule>& rules);
// Every rule of the file, checked as RuleFault checks them; raises ERuleFileError at the first
// fault, so that a file is taken whole or not at all.
std::vector<TRule> RulesFromJson(std::string_view text);

// What the database keeps of a rule besides its id, name, order and enabled state: its match
// mode, scope, conditions and actions as one JSON object.
std::string RuleDefinitionJson(const TRule& rule);
// Reads a definition back into `rule`; raises ERuleFileError when it is not one.
void ReadRuleDefinition(std::string_view json, TRule& rule);

} // namespace brontle
