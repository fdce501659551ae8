// Reading feed date texts: the fixed-position ISO 8601 reading, the two RFC 822 readings and the
// published-date fallbacks, in a fixed time zone with summer time.
#include "retrieval/BRFeedParser.h"
#include "retrieval/RFC8601.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

namespace brontle {
namespace {

// US Eastern rules: UTC-5 in winter, UTC-4 in summer.
class DateParse : public ::testing::Test {
protected:
    // In the POSIX TZ string, standard time is 5 hours behind UTC and summer time runs from the
    // second Sunday of March to the first Sunday of November. tzset makes the C library reread TZ.
    void SetUp() override {
        zone_ = std::make_unique<test::ScopedEnv>("TZ", "EST5EDT,M3.2.0,M11.1.0");
        tzset();
    }
    // The variable is restored first and tzset is called after, so later tests see the restored
    // zone and not EST5EDT.
    void TearDown() override {
        zone_.reset();
        tzset();
    }

private:
    std::unique_ptr<test::ScopedEnv> zone_;
};

struct TDateCase {
    const char* text;
    const char* expected; // local "YYYY-MM-DDTHH:MM:SS", or nullptr for a failure
};

// In the first case, 10:20:30 at +11:00 is 23:20:30 UTC on 3 March, which is 18:20:30 local at
// UTC-5. For -00:30, the UTC time is 10:50:30, giving 05:50:30 local. Fractions are dropped by the
// formatting. The rejects are month 13, 30 February, hour 24, missing seconds, the basic format,
// RFC 822 text and the empty text.
TEST_F(DateParse, Iso8601ReadsFixedPositionsAndConvertsToLocalTime) {
    const TDateCase cases[] = {
        {"2005-03-04T10:20:30+11:00", "2005-03-03T18:20:30"},
        {"2005-03-04T10:20:30Z", "2005-03-04T05:20:30"},
        {"2005-03-04T10:20:30-05:00", "2005-03-04T10:20:30"},
        {"2005-03-04T10:20:30-00:30", "2005-03-04T05:50:30"},
        {"2005-03-04T10:20:30.250+01:00", "2005-03-04T04:20:30"},
        {"2005-03-04T10:20:30.25Z", "2005-03-04T05:20:30"},
        {"2005-03-04 10:20:30Z", "2005-03-04T05:20:30"},
        // A summer date keeps the summer offset, whatever the season now.
        {"2005-07-04T12:00:00Z", "2005-07-04T08:00:00"},
        // A date alone is the start of that day in UTC.
        {"2005-03-04", "2005-03-03T19:00:00"},
        {"2005-13-04T10:20:30Z", nullptr},
        {"2005-02-30T10:20:30Z", nullptr},
        {"2005-03-04T24:00:00Z", nullptr},
        {"2005-03-04T10:20", nullptr},
        {"20050304T102030Z", nullptr},
        {"Fri, 04 Mar 2005 10:20:30 GMT", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // Each rejected text must throw EDateConvertError specifically, not just any exception.
        if (c.expected == nullptr) {
            EXPECT_THROW(ISO8601ToDateTime(c.text), EDateConvertError) << c.text;
            continue;
        }
        // An unexpected throw is reported with its text, and the loop goes on to the remaining
        // cases.
        try {
            EXPECT_EQ(FormatIsoDateTime(ISO8601ToDateTime(c.text)), c.expected) << c.text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.text << ": " << e.what();
        }
    }
    // The fraction is kept as milliseconds.
    const double whole = ISO8601ToDateTime("2005-03-04T10:20:30Z");
    EXPECT_NEAR((ISO8601ToDateTime("2005-03-04T10:20:30.250Z") - whole) * 86400.0, 0.25, 1e-4);
    EXPECT_NEAR((ISO8601ToDateTime("2005-03-04T10:20:30.5+00:00") - whole) * 86400.0, 0.5, 1e-4);
}

// The raw reading ignores the zone, so +0100 and -0800 keep their wall-clock times. Two-digit
// years pivot: 79 becomes 2079, and 80 and 99 become the 1900s. A 12 AM hour reads as 0 and a 12
// PM hour as 12.
TEST_F(DateParse, Rfc822RawReadingTakesTheTimeAsItStands) {
    const TDateCase cases[] = {
        {"Fri, 04 Mar 2005 10:20:30 GMT", "2005-03-04T10:20:30"},
        {"Fri, 04 Mar 2005 10:20:30 +0100", "2005-03-04T10:20:30"},
        {"4 Mar 2005 10:20 -0800", "2005-03-04T10:20:00"},
        {"Mar 04 2005 10:20:30", "2005-03-04T10:20:30"},
        {"Fri Mar  4 10:20:30 2005", "2005-03-04T10:20:30"},
        {"Friday, 04-Mar-05 10:20:30 GMT", "2005-03-04T10:20:30"},
        {"Fri, 04 March 2005", "2005-03-04T00:00:00"},
        {"04 Mar 79 00:00:00", "2079-03-04T00:00:00"},
        {"04 Mar 80 00:00:00", "1980-03-04T00:00:00"},
        {"04 Mar 99 00:00:00", "1999-03-04T00:00:00"},
        {"04 Mar 2005 10:20:30 PM", "2005-03-04T22:20:30"},
        {"04 Mar 2005 12:05:00 AM", "2005-03-04T00:05:00"},
        {"04 Mar 2005 12:05:00 pm", "2005-03-04T12:05:00"},
        {"", nullptr},
        {"yesterday", nullptr},
        {"32 Mar 2005", nullptr},
        {"04 Foo 2005", nullptr},
        {"2005-03-04T10:20:30Z", nullptr},
        {"04 Mar 2005 25:00:00", nullptr},
    };
    for (const auto& c : cases) {
        // A text that cannot be read gives 0, not an exception.
        const double value = RFC822ToDateTime(c.text);
        if (c.expected == nullptr)
            EXPECT_EQ(value, 0) << c.text;
        else
            EXPECT_EQ(FormatIsoDateTime(value), c.expected) << c.text;
    }
}

// For +05:30, 10:20:30 is 04:50:30 UTC, which is 23:50:30 on the previous day at UTC-5. The July
// case takes the summer offset: 12:00 UTC is 08:00 local.
TEST_F(DateParse, Rfc822WithZoneGivesLocalTime) {
    const TDateCase cases[] = {
        {"Fri, 04 Mar 2005 10:20:30 GMT", "2005-03-04T05:20:30"},
        {"Fri, 04 Mar 2005 10:20:30 +0100", "2005-03-04T04:20:30"},
        {"Fri, 04 Mar 2005 10:20:30 -0500", "2005-03-04T10:20:30"},
        {"Fri, 04 Mar 2005 10:20:30 +05:30", "2005-03-03T23:50:30"},
        // Zone names count as UTC.
        {"Fri, 04 Mar 2005 10:20:30 EST", "2005-03-04T05:20:30"},
        {"Mon, 04 Jul 2005 12:00:00 +0000", "2005-07-04T08:00:00"},
        {"not a date", nullptr},
    };
    for (const auto& c : cases) {
        const double value = RFC822ToLocalDateTime(c.text);
        if (c.expected == nullptr)
            EXPECT_EQ(value, 0) << c.text;
        else
            EXPECT_EQ(FormatIsoDateTime(value), c.expected) << c.text;
    }
}

TEST_F(DateParse, PublishedDateFallsBackToNow) {
    // The fallback value is returned unchanged, so exact equality with now holds.
    const double now = 40000.25;
    EXPECT_EQ(PublishedDateFromRaw("", now), now);
    EXPECT_EQ(PublishedDateFromRaw("sometime last week", now), now);
    // Before 9 April 1900 counts as no result for the RFC 822 readings.
    EXPECT_EQ(PublishedDateFromRaw("Sun, 01 Jan 1899 00:00:00 GMT", now), now);
    // An RFC 822 text goes through the zone-aware reading: 10:20:30 GMT becomes 05:20:30 local.
    EXPECT_EQ(FormatIsoDateTime(PublishedDateFromRaw("Fri, 04 Mar 2005 10:20:30 GMT", now)),
              "2005-03-04T05:20:30");
    EXPECT_EQ(FormatIsoDateTime(PublishedDateFromRaw("2005-03-04T10:20:30+11:00", now)),
              "2005-03-03T18:20:30");
    // An ISO result is used whatever its value.
    EXPECT_EQ(FormatIsoDateTime(PublishedDateFromRaw("1899-01-01T05:00:00Z", now)),
              "1899-01-01T00:00:00");

    // The offset -0500 equals local winter time, so the stored time is unchanged.
    TBRFeedItem item;
    item.rawPublishedDate = "Fri, 04 Mar 2005 10:20:30 -0500";
    ComputePublishedDate(item);
    EXPECT_EQ(FormatIsoDateTime(item.publishedDate), "2005-03-04T10:20:30");
    // Without a date the item is dated when it was read.
    item.rawPublishedDate.clear();
    // The current time is read inside the call, so the result is bracketed by readings taken
    // before and after it.
    const double before = LocalDateTimeNow();
    ComputePublishedDate(item);
    EXPECT_GE(item.publishedDate, before);
    EXPECT_LE(item.publishedDate, LocalDateTimeNow());
}

// Day 0 is 30 December 1899. 1900 is not a leap year and year 0 is rejected. A value far out of
// range formats as the empty string.
TEST_F(DateParse, EncodingAndFormattingAgree) {
    double value = 0;
    ASSERT_TRUE(TryEncodeDateTime(1899, 12, 30, 0, 0, 0, 0, value));
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(TryEncodeDateTime(2000, 2, 29, 23, 59, 59, 0, value));
    EXPECT_EQ(FormatIsoDateTime(value), "2000-02-29T23:59:59");
    EXPECT_FALSE(TryEncodeDateTime(1900, 2, 29, 0, 0, 0, 0, value));
    EXPECT_FALSE(TryEncodeDateTime(0, 1, 1, 0, 0, 0, 0, value));
    EXPECT_EQ(FormatIsoDateTime(1e12), "");
}

} // namespace
} // namespace brontle
