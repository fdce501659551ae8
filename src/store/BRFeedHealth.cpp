/*
 * Stores and updates each feed's refresh health in table FeedHealth, which is created only on
 * demand, so every reader first checks that the table exists and otherwise falls back to a default
 * record. Load, save and the listing query all use the column order of kHealthColumns, so their
 * offsets agree. RecordRefresh touches no database: the caller loads a record, passes it with one
 * refresh's outcome, saves it, and stores the returned address when a permanent move completes.
 * Zero dates mean "never" in memory, are written as NULL, and NULL reads back as zero.
 */
#include "store/BRFeedHealth.h"

#include "common/BRStringUtils.h"
#include "common/BRUri.h"

#include <cmath>

namespace brontle {

namespace {

// One row per feed, tied to its Feed row by the foreign key. The column defaults make a fresh row
// healthy, enabled and free of redirects.
constexpr std::string_view kFeedHealthTable =
    "CREATE TABLE IF NOT EXISTS FeedHealth (FeedId INTEGER PRIMARY KEY, LastSuccess REAL, "
    "LastAttempt REAL, LastStatus INTEGER NOT NULL DEFAULT 0, LastError TEXT, "
    "Failures INTEGER NOT NULL DEFAULT 0, FailingSince REAL, NewestItem REAL, "
    "RefreshDisabled INTEGER NOT NULL DEFAULT 0, RedirectTarget TEXT, "
    "RedirectCount INTEGER NOT NULL DEFAULT 0, MovedFrom TEXT, MovedAt REAL, "
    "CONSTRAINT FFeedHealthFeed FOREIGN KEY (FeedId) REFERENCES Feed (Id) ON DELETE CASCADE)";

// Order matters: ReadHealth reads these by offset from the first, and ListFeedHealth prefixes each
// name with its alias, so a new column goes here, into the table, into ReadHealth and into the
// save's parameters.
constexpr std::string_view kHealthColumns =
    "LastSuccess, LastAttempt, LastStatus, LastError, Failures, FailingSince, NewestItem, "
    "RefreshDisabled, RedirectTarget, RedirectCount, MovedFrom, MovedAt";

// NULL date columns come back as 0, the in-memory "never"; ZeroAsNull does the reverse on save, so
// a record survives the round trip.
double RealOrZero(const Statement& row, int column) {
    return row.IsNull(column) ? 0 : row.Real(column);
}

// A day count of exactly 0 is therefore saved as NULL too.
std::optional<double> ZeroAsNull(double value) {
    return value == 0 ? std::nullopt : std::optional<double>(value);
}

// The columns of kHealthColumns from `first` on.
void ReadHealth(const Statement& row, int first, TBRFeedHealth& health) {
    health.lastSuccess = RealOrZero(row, first);
    health.lastAttempt = RealOrZero(row, first + 1);
    health.lastStatus = static_cast<long>(row.Int(first + 2));
    health.lastError = row.Text(first + 3);
    health.failures = static_cast<int>(row.Int(first + 4));
    health.failingSince = RealOrZero(row, first + 5);
    health.newestItem = RealOrZero(row, first + 6);
    health.refreshDisabled = row.Bool(first + 7);
    health.redirectTarget = row.Text(first + 8);
    health.redirectCount = static_cast<int>(row.Int(first + 9));
    health.movedFrom = row.Text(first + 10);
    health.movedAt = RealOrZero(row, first + 11);
}

// An address the URI parser rejects gives an empty host, which PermanentMoveAllowed never counts
// as a match.
std::string HostOf(std::string_view address) {
    try {
        return AsciiLowerCase(TBRUri(address).Host());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void EnsureFeedHealthTable(Connection& connection) {
    connection.Execute(kFeedHealthTable);
}

bool HasFeedHealthTable(Connection& connection) {
    return connection.TableExists("FeedHealth");
}

// Without the table or without a row, the result is the default record carrying only the feed id.
TBRFeedHealth LoadFeedHealth(int feedId, Connection& connection) {
    TBRFeedHealth health;
    health.feedId = feedId;
    if (!HasFeedHealthTable(connection))
        return health;
    Statement q = connection.Cached("SELECT " + std::string(kHealthColumns) +
                                    " FROM FeedHealth WHERE FeedId = :Id");
    q.Bind("Id", feedId);
    if (q.Step())
        ReadHealth(q, 0, health);
    return health;
}

// The WHERE EXISTS writes nothing when the feed is gone, so no record is made for a missing feed.
// REPLACE overwrites every column, so pass a complete record, normally one from LoadFeedHealth.
// The table must already exist.
void SaveFeedHealth(const TBRFeedHealth& health, Connection& connection) {
    Statement q = connection.Cached(
        "INSERT OR REPLACE INTO FeedHealth (FeedId, " + std::string(kHealthColumns) +
        ") SELECT :Id, :LastSuccess, :LastAttempt, :LastStatus, :LastError, :Failures, "
        ":FailingSince, :NewestItem, :RefreshDisabled, :RedirectTarget, :RedirectCount, "
        ":MovedFrom, :MovedAt WHERE EXISTS (SELECT 1 FROM Feed WHERE Id = :Id)");
    q.Bind("Id", health.feedId)
        .Bind("LastSuccess", ZeroAsNull(health.lastSuccess))
        .Bind("LastAttempt", ZeroAsNull(health.lastAttempt))
        .Bind("LastStatus", static_cast<std::int64_t>(health.lastStatus))
        .Bind("LastError", health.lastError)
        .Bind("Failures", health.failures)
        .Bind("FailingSince", ZeroAsNull(health.failingSince))
        .Bind("NewestItem", ZeroAsNull(health.newestItem))
        .Bind("RefreshDisabled", health.refreshDisabled)
        .Bind("RedirectTarget", health.redirectTarget)
        .Bind("RedirectCount", health.redirectCount)
        .Bind("MovedFrom", health.movedFrom)
        .Bind("MovedAt", ZeroAsNull(health.movedAt))
        .Execute();
}

// Ensuring the table first lets the switch work on a store that never recorded a refresh; load and
// save keep the feed's other fields.
void SetRefreshDisabled(int feedId, bool disabled, Connection& connection) {
    EnsureFeedHealthTable(connection);
    TBRFeedHealth health = LoadFeedHealth(feedId, connection);
    health.refreshDisabled = disabled;
    SaveFeedHealth(health, connection);
}

std::set<int> RefreshDisabledFeeds(Connection& connection) {
    std::set<int> ids;
    if (!HasFeedHealthTable(connection))
        return ids;
    Statement q = connection.Cached("SELECT FeedId FROM FeedHealth WHERE RefreshDisabled <> 0");
    while (q.Step())
        ids.insert(static_cast<int>(q.Int(0)));
    return ids;
}

// Filters in place with erase_if, keeping the order; an empty list skips the query.
std::vector<int> WithoutRefreshDisabled(std::vector<int> ids, Connection& connection) {
    if (ids.empty())
        return ids;
    const std::set<int> disabled = RefreshDisabledFeeds(connection);
    std::erase_if(ids, [&](int id) { return disabled.count(id) > 0; });
    return ids;
}

bool PermanentMoveAllowed(std::string_view from, std::string_view to, bool servedFeed) {
    if (!IsWebAddress(to))
        return false;
    if (StartsWithTextIgnoreCase(from, "https:") && !StartsWithTextIgnoreCase(to, "https:"))
        return false;
    const std::string fromHost = HostOf(from);
    return servedFeed || (!fromHost.empty() && fromHost == HostOf(to));
}

std::optional<std::string> RecordRefresh(TBRFeedHealth& health,
                                         const TBRRefreshHealthInput& input) {
    health.lastAttempt = input.now;
    health.lastStatus = input.httpStatus;
    // failingSince is set only on the first failure of a run, so it keeps the run's start. A
    // success ends the run and clears the error.
    if (input.failed) {
        if (health.failures == 0)
            health.failingSince = input.now;
        ++health.failures;
        health.lastError = input.error;
    } else {
        health.failures = 0;
        health.failingSince = 0;
        health.lastError.clear();
        health.lastSuccess = input.now;
    }
    // Set whenever items arrived, even on a failed refresh.
    if (input.newItems > 0)
        health.newestItem = input.now;

    // Only refreshes in a row that were all sent to the same place make a move.
    if (input.permanentRedirect.empty() || input.permanentRedirect == input.currentAddress) {
        health.redirectTarget.clear();
        health.redirectCount = 0;
        return std::nullopt;
    }
    // Trace with kRefreshesBeforeMove 3: redirects to X, X, X give counts 1, 2, 3, and the third
    // returns X. X, Y, X restarts at 1 at each change of target.
    if (health.redirectTarget == input.permanentRedirect) {
        ++health.redirectCount;
    } else {
        health.redirectTarget = input.permanentRedirect;
        health.redirectCount = 1;
    }
    // A failed refresh or a refused move returns nothing but keeps the count. The next refresh to
    // the same target that passes then moves at once.
    if (health.redirectCount < kRefreshesBeforeMove || input.failed ||
        !PermanentMoveAllowed(input.currentAddress, input.permanentRedirect, input.servedFeed))
        return std::nullopt;
    health.movedFrom = input.currentAddress;
    health.movedAt = input.now;
    // The target goes out as the result and the redirect state is cleared, so counting starts
    // afresh against the new address.
    std::string moved = std::move(health.redirectTarget);
    health.redirectTarget.clear();
    health.redirectCount = 0;
    return moved;
}

// Disabled outranks failing: a switched-off feed whose last refresh failed still reports
// "disabled".
std::string_view HealthState(const TBRFeedHealth& health) {
    if (health.refreshDisabled)
        return "disabled";
    return health.failures > 0 ? "failing" : "ok";
}

std::vector<TBRFeedHealthRow> ListFeedHealth(Connection& connection) {
    const bool hasTable = HasFeedHealthTable(connection);
    // The folder is the nearest enclosing row in the LI/RI nesting: among rows with a smaller LI
    // and a larger RI, the one with the largest LI.
    std::string sql =
        "SELECT f.Id, CASE WHEN COALESCE(f.UserEditedTitle, '') <> '' THEN f.UserEditedTitle "
        "ELSE COALESCE(f.Title, '') END, (SELECT p.Title FROM Feed p WHERE p.LI < f.LI AND "
        "p.RI > f.RI ORDER BY p.LI DESC LIMIT 1), COALESCE(f.Uri, ''), COALESCE(f.HomePage, '')";
    if (hasTable) {
        std::string columns(kHealthColumns);
        // Prefixes every name after the first; the first gets its "h." from the literal below.
        ReplaceAll(columns, ", ", ", h.");
        // Column 5 tells a joined record from a feed without a row, whose health columns are all
        // NULL; ReadHealth then starts at column 6. Without the table, every row keeps the default
        // record.
        sql += ", h.FeedId IS NOT NULL, h." + columns +
               " FROM Feed f LEFT JOIN FeedHealth h ON h.FeedId = f.Id";
    } else {
        sql += " FROM Feed f";
    }
    sql += " WHERE f.Type = 0 AND f.IsDeleted = False ORDER BY f.LI";
    Statement q = connection.Prepare(sql);
    std::vector<TBRFeedHealthRow> rows;
    while (q.Step()) {
        TBRFeedHealthRow row;
        row.health.feedId = static_cast<int>(q.Int(0));
        row.title = q.Text(1);
        row.folder = q.Text(2);
        row.address = q.Text(3);
        row.homePage = q.Text(4);
        if (hasTable && q.Bool(5))
            ReadHealth(q, 6, row.health);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Example: then 100.0 and now 103.75 give 3. A now earlier than then gives 0 rather than a
// negative count.
std::optional<int> DaysSince(double then, double now) {
    if (then == 0)
        return std::nullopt;
    return static_cast<int>(std::floor(std::max(0.0, now - then)));
}

} // namespace brontle
