#pragma once
// The rules on demand over items already stored: "Apply Rules Now" on a feed or folder,
// `brontle rules run`, and the editor's preview of what a rule would match.
#include "rules/BRRule.h"
#include "store/BRDatabase.h"

#include <functional>
#include <string>
#include <vector>

namespace brontle {

// How many items one rule changed in a run (read, flagged or moved to "Deleted Items").
struct TRuleRunCount {
    int ruleId = -1;
    std::string name;
    int changed = 0;
};

// Runs the enabled rules in order over the listed items (not archived, not in "Deleted Items",
// no weblog posts) of the node `underNodeId` and every node inside it, or of the whole tree for
// -1, and applies what they do in one transaction. Keyword alerts belong to arrivals and are not
// raised here. One count per enabled rule, in order.
std::vector<TRuleRunCount> RunRules(int underNodeId = -1,
                                    Connection& connection = SharedConnection());

// An item the preview found.
struct TRulePreviewMatch {
    int id = -1;
    std::string title;
};

// The items among the `newest` most recently arrived that `rule` would match (scope and
// conditions; enabled or not), newest first. `cancelled` is asked between items: when it says
// yes, what was found so far is returned. Raises std::invalid_argument for a rule that does not
// pass RuleFault.
std::vector<TRulePreviewMatch> PreviewRule(const TRule& rule, std::size_t newest,
                                           const std::function<bool()>& cancelled = {},
                                           Connection& connection = SharedConnection());

} // namespace brontle
