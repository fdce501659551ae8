// The health record's rules without a network: failures in a row, the newest item, and which
// permanent moves are taken.
#include "store/BRFeedHealth.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

// PermanentMoveAllowed takes the old address, the new address and whether the new one served a
// feed, and says whether the move may be taken.
TEST(FeedHealthRules, WhichPermanentMovesMayBeTaken) {
    struct Case {
        const char* from;
        const char* to;
        bool servedFeed;
        bool allowed;
    };
    // Scheme and host are compared without regard to case. The third case changes only their case
    // and the path, so it passes without a feed.
    const Case cases[] = {
        {"http://a.example/f", "http://a.example/g", false, true},
        {"http://a.example/f", "https://a.example/f", false, true},
        {"HTTP://A.example/f", "http://a.EXAMPLE/g", false, true},
        {"https://a.example/f", "https://a.example/g", false, true},
        // Never from https to http, feed or not.
        {"https://a.example/f", "http://a.example/f", true, false},
        {"HTTPS://a.example/f", "http://b.example/f", true, false},
        // Another host only with a feed there.
        {"http://a.example/f", "http://b.example/f", false, false},
        {"http://a.example/f", "http://b.example/f", true, true},
        {"http://a.example/f", "https://b.example/f", true, true},
        // Never to an address that is no web address.
        {"http://a.example/f", "file:///etc/passwd", true, false},
        {"http://a.example/f", "", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PermanentMoveAllowed(c.from, c.to, c.servedFeed), c.allowed)
            << c.from << " -> " << c.to << (c.servedFeed ? " (feed)" : "");
}

TEST(FeedHealthRules, ARefreshMovesTheRecordOn) {
    // RecordRefresh updates the record from one refresh's outcome. It returns an address only when
    // a permanent move is to be taken.
    TBRFeedHealth health;
    TBRRefreshHealthInput input;
    input.currentAddress = "https://a.example/f";
    input.now = 100;
    input.failed = true;
    input.httpStatus = 500;
    input.error = "HTTP 500 - Server error";
    EXPECT_FALSE(RecordRefresh(health, input));
    input.now = 101;
    input.httpStatus = 0;
    input.error = "timeout";
    EXPECT_FALSE(RecordRefresh(health, input));
    // After two failures in a row, failingSince keeps the time of the first one (100), while
    // lastStatus and lastError come from the latest.
    EXPECT_EQ(health.failures, 2);
    EXPECT_EQ(health.failingSince, 100);
    EXPECT_EQ(health.lastStatus, 0);
    EXPECT_EQ(health.lastError, "timeout");
    EXPECT_EQ(health.lastSuccess, 0);

    // Resetting input sets failed back to false; health keeps all its state.
    input = {};
    input.currentAddress = "https://a.example/f";
    input.now = 102;
    input.httpStatus = 200;
    input.servedFeed = true;
    input.newItems = 2;
    input.permanentRedirect = "https://a.example/g";
    EXPECT_FALSE(RecordRefresh(health, input));
    // A success clears the failure run and sets lastSuccess. Because newItems is above 0,
    // newestItem becomes now (102); a later refresh with no new items leaves it unchanged.
    EXPECT_EQ(health.failures, 0);
    EXPECT_EQ(health.failingSince, 0);
    EXPECT_EQ(health.lastSuccess, 102);
    EXPECT_EQ(health.newestItem, 102);
    input.newItems = 0;
    input.now = 103;
    EXPECT_FALSE(RecordRefresh(health, input));
    EXPECT_EQ(health.newestItem, 102);
    // A failed refresh completes no move, but the redirect still counts.
    input.failed = true;
    EXPECT_FALSE(RecordRefresh(health, input));
    // The redirect was reported at 102, at 103 and by the failed refresh, so the count is 3.
    EXPECT_EQ(health.redirectCount, 3);
    input.failed = false;
    // The next successful refresh with the same target returns it, records the address moved from,
    // and clears both the counter and the target.
    EXPECT_EQ(RecordRefresh(health, input), std::optional<std::string>("https://a.example/g"));
    EXPECT_EQ(health.movedFrom, "https://a.example/f");
    EXPECT_EQ(health.redirectCount, 0);
    EXPECT_EQ(health.redirectTarget, "");
}

TEST(FeedHealthRules, DaysSinceCountsWholeDays) {
    // A start of 0 counts as no known time, so there is no value.
    EXPECT_EQ(DaysSince(0, 50), std::nullopt);
    // Only whole elapsed days count: 12.5 − 10.9 = 1.6 gives 1. A start later than the end gives
    // 0, never a negative count.
    EXPECT_EQ(DaysSince(10.9, 12.5), 1);
    EXPECT_EQ(DaysSince(10, 10), 0);
    EXPECT_EQ(DaysSince(11, 10), 0);
}

} // namespace
} // namespace brontle
