// The dialogs' rules without windows: plausible addresses, the New Feed enabling and clipboard
// rules, the Feed Properties derivations and the Folder Properties display option.
#include "dialogs/DialogSupport.h"
#include "dialogs/FormFeedProperties.h"
#include "dialogs/FormFolderProperties.h"
#include "dialogs/FormNewFeed.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brontle {
namespace {

TEST(IsPlausibleUrl, Table) {
    struct Case {
        const char* text;
        bool plausible;
    };
    const Case cases[] = {
        {"", false},
        {"www.", false}, // 4 characters
        {"www.x", true}, // 5 characters, no scheme needed after "www."
        {"WWW.Example.COM", true},
        {"www.example.com.", false}, // trailing dot
        {"http://example..com/rss", false},
        {"http://exa mple.com/rss", false},   // a blank anywhere
        {"http://example.com/\trss", false},  // control character
        {"http://ex\xc3\xa4mple.com", false}, // outside printable ASCII
        {"http://example.com/rss", true},
        {"HTTP://EXAMPLE.COM", true},
        {"feed:http://example.com/rss", true}, // "http://" anywhere
        {"https://example.com/rss", true},     // secure addresses too
        {"example.com/rss", false},            // a host without scheme or "www."
        {"news:ab", true},                     // 7 characters
        {"news:a", false},
        {"ftp://a.example.org/f", true}, // first "." at position 8
        {"ftp://abc.de", true},          // 12 characters, first "." at 10
        {"ftp://ab.c", false},           // 10 characters
        {"a.ftp://bbbbbbbb", false},     // first "." at position 2
        {"ftp://abcdefghij", false},     // no "." at all
        {"~~~~~", false},
    };
    // The text is printed in quotes so the empty and blank cases can be told apart in a failure.
    for (const Case& c : cases)
        EXPECT_EQ(IsPlausibleUrl(c.text), c.plausible) << '"' << c.text << '"';
}

// OK after a radio click tests the address as it stands; after a change of the address it tests
// it with "http://" in front.
TEST(NewFeedPresenter, OkFollowsTheEventsRule) {
    struct Case {
        const char* address;
        bool okOnRadio;
        bool okOnChange;
    };
    const Case cases[] = {
        {"", false, true}, // the rule in full: the prefix alone is a plausible address
        {"www.example.com", true, true},
        {"http://example.com/rss", true, true},
        {"example.com/rss", false, true},
        {"localhost", false, true},
        {"ftp://a.b", false, true}, // too short for the ftp rule, but typed it passes
        {"example.com.", false, false},
        {"example..com", false, false},
        {"example.com/my feed", false, false},
    };
    for (const Case& c : cases) {
        // A new presenter for each case, so no mode carries over.
        TNewFeedPresenter p;
        EXPECT_EQ(p.selectMode(TNewFeedMode::Address, c.address).ok, c.okOnRadio) << c.address;
        EXPECT_EQ(p.addressChanged(c.address).ok, c.okOnChange) << c.address;
    }
}

TEST(NewFeedPresenter, ModesEnableTheirOwnControls) {
    TNewFeedPresenter p;
    // With an empty address in Address mode the last flag is false; the plausible address below
    // turns it true while the other three stay the same.
    EXPECT_EQ(p.selectMode(TNewFeedMode::Address, ""),
              (TNewFeedEnabling{true, true, false, false}));
    // Search mode: OK is always enabled, whatever the address holds.
    EXPECT_EQ(p.selectMode(TNewFeedMode::Search, "no good"),
              (TNewFeedEnabling{false, false, true, true}));
    // The presenter keeps the Search mode it was given, so a change of address gives Search's
    // enabling.
    EXPECT_EQ(p.addressChanged("no good"), (TNewFeedEnabling{false, false, true, true}));
    EXPECT_EQ(p.selectMode(TNewFeedMode::Address, "www.example.com"),
              (TNewFeedEnabling{true, true, false, true}));
}

TEST(NewFeedPresenter, ClipboardFillsOnlyAnEmptyAddressWithAPlausibleOne) {
    struct Case {
        const char* address;
        TNewFeedMode mode;
        std::optional<std::string> clipboard;
        std::optional<std::string> taken;
    };
    const std::string good = "http://example.com/rss";
    const Case cases[] = {
        {"", TNewFeedMode::Address, good, good},
        {"", TNewFeedMode::Address, "http://example.com/my feed", std::nullopt},
        {"", TNewFeedMode::Address, "example.com/rss", std::nullopt},
        {"", TNewFeedMode::Address, std::string(), std::nullopt},
        {"", TNewFeedMode::Address, std::nullopt, std::nullopt},
        {"x", TNewFeedMode::Address, good, std::nullopt}, // a hand-off filled it already
        {"", TNewFeedMode::Search, good, std::nullopt},
    };
    for (const Case& c : cases) {
        TNewFeedPresenter p;
        // The mode is selected first, since the clipboard is taken only in Address mode.
        p.selectMode(c.mode, c.address);
        // Nothing is taken when the address already holds text, the clipboard is empty, absent or
        // implausible, or Search is selected.
        EXPECT_EQ(p.addressFromClipboard(c.address, c.clipboard), c.taken)
            << '"' << c.address << "\" / " << c.clipboard.value_or("<none>");
    }
}

TEST(FeedProperties, RefreshEntriesNameTheDefault) {
    // The argument is the default refresh setting; 3 names "1 Hour" in entry 0, and 12 entries run
    // from 15 Minutes to Never.
    const auto entries = RefreshFrequencyEntries(3);
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[0], "Default (1 Hour)");
    EXPECT_EQ(entries[1], "15 Minutes");
    EXPECT_EQ(entries[11], "Never");
    EXPECT_EQ(RefreshFrequencyEntries(10)[0], "Default (Never)");
    // A setting outside the list does not invent an entry.
    EXPECT_EQ(RefreshFrequencyEntries(42)[0], "Default");
    // With default 3, entry 0 gives code 4 and entry 5 gives code 5.
    EXPECT_EQ(RefreshCodeOfEntry(0, 3), 4);
    EXPECT_EQ(RefreshCodeOfEntry(5, 3), 5);
}

TEST(FeedProperties, NextRefreshTextIsNeverOnlyWithoutAnInterval) {
    TBRFeed feed;
    // The expected text comes from DialogDateTimeText itself, so the test does not depend on the
    // date format.
    feed.nextUpdate = 38000.5;
    const std::string dated = DialogDateTimeText(feed.nextUpdate);
    ASSERT_FALSE(dated.empty());
    struct Case {
        int override_;
        int defaultRefresh;
        bool never;
    };
    // Never with override 11, or override 0 with default 10; override 10, and every other pairing
    // here, shows the date.
    const Case cases[] = {
        {11, 3, true}, {0, 10, true}, {0, 3, false}, {10, 10, false}, {4, 5, false}};
    for (const Case& c : cases) {
        feed.refreshOverride = c.override_;
        EXPECT_EQ(NextRefreshText(feed, c.defaultRefresh), c.never ? "Never" : dated)
            << c.override_ << "/" << c.defaultRefresh;
    }
}

TEST(FeedProperties, CommentThresholdShownInTheLargestUnitThatDividesIt) {
    struct Case {
        int days;
        TimeSpanAmount shown;
    };
    // 210 is shown as 7 months, since months divide it, and 10 stays in days because neither weeks
    // nor months divide it.
    const Case cases[] = {{0, {0, kTimeSpanDays}},     {7, {1, kTimeSpanWeeks}},
                          {14, {2, kTimeSpanWeeks}},   {30, {1, kTimeSpanMonths}},
                          {210, {7, kTimeSpanMonths}}, {10, {10, kTimeSpanDays}},
                          {1, {1, kTimeSpanDays}}};
    for (const Case& c : cases)
        EXPECT_EQ(CommentThresholdControls(c.days), c.shown) << c.days;
}

TEST(FeedProperties, CommentControlsFollowTheChosenOption) {
    // Do not refresh disables all four controls; use default enables only the fourth.
    EXPECT_EQ(CommentControlsEnabling(croUseDefault),
              (TCommentControlsEnabling{false, false, false, true}));
    EXPECT_EQ(CommentControlsEnabling(croDoNotRefresh),
              (TCommentControlsEnabling{false, false, false, false}));
    EXPECT_EQ(CommentControlsEnabling(croRefreshWithin),
              (TCommentControlsEnabling{true, true, true, false}));
}

TEST(FeedProperties, HelpTopicByPage) {
    EXPECT_EQ(FeedPropertiesHelpTopic(fppGeneral), "feed properties");
    EXPECT_EQ(FeedPropertiesHelpTopic(fppStatistics), "feed properties");
    EXPECT_EQ(FeedPropertiesHelpTopic(fppRefresh), "feed refresh frequency");
    EXPECT_EQ(FeedPropertiesHelpTopic(fppAuthentication), "authentication");
    EXPECT_EQ(FeedPropertiesHelpTopic(fppComments), "comments");
    // The comma and the space become one hyphen and .html is appended.
    EXPECT_EQ(HelpTopicFileName("folder, properties"), "folder-properties.html");
    EXPECT_EQ(HelpTopicFileName("new feed dialog"), "new-feed-dialog.html");
}

TEST(FeedValidator, AddressIsFormEncoded) {
    // Blanks become '+', these punctuation marks pass as they are, and escapes are lowercase hex,
    // one per UTF-8 byte, with '~' escaped too.
    EXPECT_EQ(FormEncode("!$'()*-.@_ azAZ09"), "!$'()*-.@_+azAZ09");
    EXPECT_EQ(FormEncode("http://example.com/a b?x=1&y=\xc3\xa9~"),
              "http%3a%2f%2fexample.com%2fa+b%3fx%3d1%26y%3d%c3%a9%7e");
    EXPECT_EQ(FeedValidatorAddress("http://example.com/rss"),
              std::string(kFeedValidatorCheckPage) + "?url=http%3a%2f%2fexample.com%2frss");
}

TEST(FolderProperties, DisplayOptionAndControls) {
    struct Case {
        int stored;
        bool overrideDisplay;
        bool subfolders;
        int written; // what the controls give back
    };
    // 0 is off, 1 overrides the display, 2 also shows the items in subfolders, and an out-of-range
    // 7 is read as 2 and written back as 2.
    const Case cases[] = {
        {0, false, false, 0}, {1, true, false, 1}, {2, true, true, 2}, {7, true, true, 2}};
    for (const Case& c : cases) {
        TFolderPropertiesValues v;
        SetFolderDisplayControls(c.stored, v);
        EXPECT_EQ(v.overrideDisplay, c.overrideDisplay) << c.stored;
        EXPECT_EQ(v.itemsInSubfolders, c.subfolders) << c.stored;
        EXPECT_EQ(FolderDisplayOptionOf(v), c.written) << c.stored;
    }
    // Off wins over the radio buttons.
    TFolderPropertiesValues off;
    // overrideDisplay is left false, so 0 is written though itemsInSubfolders is set.
    off.itemsInSubfolders = true;
    EXPECT_EQ(FolderDisplayOptionOf(off), 0);
}

} // namespace
} // namespace brontle
