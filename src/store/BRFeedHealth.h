#pragma once
// The health of each feed: what its refreshes have said lately (the last success, the last HTTP
// status and error, failures in a row, when its newest item came), the user's switch that keeps
// it out of automatic refreshes, and the permanent moves it has made.
//
// A feed's address follows a permanent redirect (301 or 308) only after kRefreshesBeforeMove
// refreshes in a row were sent to the same new address: one misconfigured answer must not cost a
// subscription its address. A move to another host is taken only when the new address served a
// feed, and a move from https to http never.
//
// Kept in table FeedHealth, one row per feed that has been refreshed or switched off; a feed
// without a row is healthy and enabled.
#include "store/BRDatabase.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

inline constexpr int kRefreshesBeforeMove = 3;

struct TBRFeedHealth {
    int feedId = -1;
    double lastSuccess = 0;  // the last refresh that did not fail; 0: never
    double lastAttempt = 0;  // the last refresh
    long lastStatus = 0;     // the final HTTP status of the last refresh; 0: none came
    std::string lastError;   // the last refresh's error; empty when it did not fail
    int failures = 0;        // failed refreshes in a row
    double failingSince = 0; // the first of those failures; 0 when not failing
    double newestItem = 0;   // when the feed's newest item arrived; 0: none known
    bool refreshDisabled = false;
    std::string redirectTarget; // where the last refreshes were permanently redirected
    int redirectCount = 0;      // refreshes in a row redirected there
    std::string movedFrom;      // the address before the last move taken; empty: none
    double movedAt = 0;
};

// What one refresh said, as far as health goes.
struct TBRRefreshHealthInput {
    double now = 0;
    bool failed = false;
    long httpStatus = 0;
    std::string error;
    int newItems = 0;
    // Where the first answer permanently redirected the request; empty when it did not.
    std::string permanentRedirect;
    // The refresh parsed a feed from the answer (after the redirect).
    bool servedFeed = false;
    std::string currentAddress; // the feed's stored address
};

// The statements that make table FeedHealth (idempotent).
void EnsureFeedHealthTable(Connection& connection);
// True when the table exists.
bool HasFeedHealthTable(Connection& connection);

// The feed's record; a default one (healthy, enabled) when it has none.
TBRFeedHealth LoadFeedHealth(int feedId, Connection& connection = SharedConnection());
void SaveFeedHealth(const TBRFeedHealth& health, Connection& connection = SharedConnection());

// The per-feed switch. Disabled feeds are left out of the scheduler's and Refresh All's lists;
// refreshing the feed itself still works.
void SetRefreshDisabled(int feedId, bool disabled, Connection& connection = SharedConnection());
std::set<int> RefreshDisabledFeeds(Connection& connection = SharedConnection());
// ids without the disabled feeds, in their order.
std::vector<int> WithoutRefreshDisabled(std::vector<int> ids,
                                        Connection& connection = SharedConnection());

// True when a permanent move from one address to the other may be taken: never from https to
// http, and to another host only when the new address served a feed.
bool PermanentMoveAllowed(std::string_view from, std::string_view to, bool servedFeed);

// Moves the record on by one refresh. Returns the address the feed must be stored under from
// now on, when this refresh completes a permanent move (the record then says where it came
// from); nothing otherwise.
std::optional<std::string> RecordRefresh(TBRFeedHealth& health, const TBRRefreshHealthInput& input);

// "ok", "failing" or "disabled".
std::string_view HealthState(const TBRFeedHealth& health);

// One feed as the health views list it.
struct TBRFeedHealthRow {
    TBRFeedHealth health;
    std::string title;  // the title shown in the tree
    std::string folder; // the title of the folder it is in
    std::string address;
    std::string homePage;
};

// Every subscribed feed (not deleted) in tree order, with its record.
std::vector<TBRFeedHealthRow> ListFeedHealth(Connection& connection = SharedConnection());

// Whole days from `then` to `now` (day counts of the store), rounded down; nothing when then is 0.
std::optional<int> DaysSince(double then, double now);

} // namespace brontle
