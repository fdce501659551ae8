#pragma once
// The rules in the database (table Rule): read in their order, added, changed, removed and
// reordered, each change in a transaction of its own. Every change raises the rule set's
// revision, which is how a refresh knows that what it compiled is out of date.
#include "rules/BRRule.h"
#include "store/BRDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brontle {

// Every rule, in order. A row whose definition cannot be read is left out (a later version's
// rule, say), never taken as a rule that matches everything.
std::vector<TRule> LoadRules(Connection& connection = SharedConnection());
std::optional<TRule> LoadRule(int id, Connection& connection = SharedConnection());

// Appends the rules after the existing ones in one transaction, all or none; sets their ids.
// Raises ERuleFileError (BRRuleJson.h) naming the first faulty rule.
void AddRules(std::vector<TRule>& rules, Connection& connection = SharedConnection());
// Appends one rule; returns its id.
int AddRule(TRule rule, Connection& connection = SharedConnection());
// Writes a stored rule's name, enabled state and definition. False when there is no such rule.
bool UpdateRule(const TRule& rule, Connection& connection = SharedConnection());
bool SetRuleEnabled(int id, bool enabled, Connection& connection = SharedConnection());
bool RemoveRule(int id, Connection& connection = SharedConnection());
// The rules in this order; rules not listed keep their place after the listed ones.
void SetRuleOrder(const std::vector<int>& ids, Connection& connection = SharedConnection());

// Changes whenever any rule is added, changed, removed or moved: the number of rules, the
// highest id and the highest revision. Two equal texts mean the same rules: ids are never used
// again, so a rule added and kept raises the highest id for good, and with no rule added the
// count tells whether one was removed; among the same rules, each change gives the changed rule
// a revision above all others, and no revision ever falls.
std::string ReadRuleSetRevision(Connection& connection = SharedConnection());

} // namespace brontle
