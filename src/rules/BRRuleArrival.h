#pragma once
// The rules on arrival: the refresh's merge hands each document's new items to JudgeNewItems
// before it stores them (see SetNewItemJudge in store/BRFeedRefresh.h), in the window and on the
// command line alike. An item is judged once, when it first arrives.
//
// The stored rules are compiled once and shared by every refreshing thread; each document only
// checks the rule set's revision (one small query) and compiles again after a change.
#include "store/BRFeedRefresh.h"

#include <memory>

namespace brontle {

class TRuleSet;

// Installs JudgeNewItems as the merge's judge. Only the first call does anything.
void InstallRulesOnArrival();

// Sets the read and flag states of the new items of `feed` as the enabled rules say, and returns
// which go to "Deleted Items" and which are named in a keyword alert. A rule set that cannot be
// read judges nothing: the refresh goes on as without rules.
TArrivalVerdicts JudgeNewItems(const TBRFeed& feed, const std::vector<TBRFeedItem*>& items);

// The compiled enabled rules of this thread's database, as the refreshes use them.
std::shared_ptr<const TRuleSet> CurrentRuleSet();

} // namespace brontle
