#pragma once
// A rule to start from, made from an item ("Create Rule from Item..."): limited to the item's
// feed, looking for the words of its title and its author, flagging what it finds. The user
// edits it before anything is stored.
#include "rules/BRRule.h"
#include "store/BRDatabase.h"

#include <optional>

namespace brontle {

// Nothing for an unknown item.
std::optional<TRule> RuleFromItem(int itemId, Connection& connection = SharedConnection());

} // namespace brontle
