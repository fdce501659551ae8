// Addresses from feeds leave the program only as web or mail addresses, through one hand-over:
// a stand-in `xdg-open` first on PATH records every call it gets, so the tests see exactly what
// the desktop would have been asked to open.
#include "dialogs/OpenOutside.h"
#include "ItemListTestSupport.h"
#include "StandInXdgOpen.h"
#include "app/FeedTreePane.h"
#include "app/ItemListPane.h"
#include "app/PageScheme.h"
#include "app/ReadingPane.h"
#include "store/BRDatabase.h"
#include "store/BRFeeds.h"
#include "store/BRTree.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace brontle {
namespace {

using test::TItemSpec;

// Addresses a feed may have stored (before its addresses were checked, or by a writer of the
// database): none of them may reach the desktop or the reading pane.
const char* const kRefused[] = {
    "file:///etc/passwd",
    "ssh://x@h/?-oProxyCommand=touch%20/tmp/brontle-pwned",
    "javascript:alert(document.cookie)",
    "data:text/html,<script>alert(1)</script>",
    "smb://server/share",
    "/etc/passwd",
    "http:///etc/passwd",
};

class OpenOutsideTest : public ::testing::Test, protected test::TReaderWindowFixture {
protected:
    OpenOutsideTest() : desktop(db().folders().root()) { feeds = db().nodeOfType(ntFeeds); }

    std::vector<std::string> waitForCalls(std::size_t count) const {
        return desktop.waitForCalls(count);
    }
    void setHomePage(int feedId, const std::string& homePage) {
        Statement s = SharedConnection().Prepare("UPDATE Feed SET HomePage = :H WHERE Id = :Id");
        s.Bind("H", homePage).Bind("Id", feedId);
        s.Execute();
    }
    int positionOf(int itemId) {
        auto position = list().list().PositionOf(itemId);
        return position ? int(*position) : -1;
    }

    test::TStandInXdgOpen desktop;
    int feeds = -1;
};

TEST(OpenOutsideCheck, OnlyValidWebAndMailUrlsAreOpenable) {
    for (const char* address : kRefused) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(IsOpenable(QUrl(address)));
        EXPECT_TRUE(OpenableUrl(address).isEmpty());
        EXPECT_FALSE(OpenOutside(QUrl(address)));
    }
    EXPECT_FALSE(IsOpenable(QUrl()));
    EXPECT_FALSE(IsOpenable(QUrl("http://exa mple.com/")));
    EXPECT_EQ(OpenableUrl(" https://example.com/a b ").toString(QUrl::FullyEncoded),
              "https://example.com/a%20b");
    EXPECT_TRUE(IsOpenable(QUrl("mailto:joe@example.com")));
}

TEST_F(OpenOutsideTest, TreeCommandsOpenOnlyWebHomePages) {
    std::vector<int> refused;
    for (const char* address : kRefused) {
        const int feed =
            db().addFeed("http://feed.example/" + std::to_string(refused.size()), feeds, address);
        setHomePage(feed, address);
        refused.push_back(feed);
    }
    const int web = db().addFeed("http://feed.example/web", feeds, "Web");
    setHomePage(web, "https://home.example/?q=a;b&c=$(id)");
    openWindow();
    TFeedTreePane& tree = *window().feedTree();
    QSignalSpy requested(&tree, &TFeedTreePane::homePageRequested);

    for (int feed : refused) {
        selectNodes({feed});
        tree.openHomePageInNewWindow();
        tree.openFeedHome();
    }
    EXPECT_EQ(requested.count(), 0);

    selectNodes({web});
    tree.openFeedHome();
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.at(0).at(0).toUrl(), QUrl("https://home.example/?q=a;b&c=$(id)"));

    // Refused addresses start nothing at all, so the one call the stand-in sees is the web one,
    // given as one argument that no shell has read.
    tree.openHomePageInNewWindow();
    EXPECT_EQ(waitForCalls(1), std::vector<std::string>{"1|https://home.example/?q=a;b&c=$(id)|"});
}

TEST_F(OpenOutsideTest, ListOpensOnlyWebAndMailPermalinks) {
    const int feed = db().addFeed("http://fruit.example/rss", feeds, "Fruit");
    std::vector<int> refused;
    for (const char* address : kRefused)
        refused.push_back(addItem(feed, TItemSpec(address, 0, 0, {}, 0, false, {}, address)));
    const int web = addItem(
        feed, TItemSpec("Web", 0, 0, {}, 0, false, {}, "https://fruit.example/1?a=1&b=`id`"));
    const int mail =
        addItem(feed, TItemSpec("Mail", 0, 0, {}, 0, false, {}, "mailto:joe@fruit.example"));
    openWindow();
    selectNodes({feed});
    QCoreApplication::processEvents();
    ASSERT_EQ(list().itemCount(), int(refused.size()) + 2);
    QSignalSpy shown(window().readingPane(), &TReadingPane::navigated);

    for (int item : refused) {
        const int position = positionOf(item);
        ASSERT_GE(position, 0);
        list().cellDoubleClicked(list().rows().rowOfPosition(position));
        list().selectPosition(position, false);
        list().openInNewWindow();
    }
    for (const QList<QVariant>& navigation : shown)
        EXPECT_EQ(navigation.at(0).toUrl().scheme(), kPageScheme)
            << navigation.at(0).toUrl().toString().toStdString();

    // A double click shows a web permalink in the pane.
    shown.clear();
    list().cellDoubleClicked(list().rows().rowOfPosition(positionOf(web)));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toUrl(), QUrl("https://fruit.example/1?a=1&b=`id`"));

    list().selectPosition(positionOf(web), false);
    list().openInNewWindow();
    ASSERT_EQ(waitForCalls(1).size(), 1u);
    list().selectPosition(positionOf(mail), false);
    list().openInNewWindow();
    EXPECT_EQ(waitForCalls(2),
              (std::vector<std::string>{"1|https://fruit.example/1?a=1&b=%60id%60|",
                                        "1|mailto:joe@fruit.example|"}));
}

// The Subscribe button adds at once, without the New Feed dialog: the same rule holds there.
TEST_F(OpenOutsideTest, SubscribeRefusesAddressesThatAreNoWebFeeds) {
    openWindow();
    TFeedTreePane& tree = *window().feedTree();
    const long long before = db().scalar("SELECT COUNT(*) FROM Feed");
    EXPECT_EQ(tree.addFeed("javascript:alert(1)"), -1);
    EXPECT_EQ(tree.addFeed("file:///etc/passwd"), -1);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM Feed"), before);
    ASSERT_EQ(services().messages.size(), 2);
    EXPECT_TRUE(services().messages[0].contains("\"javascript:\""));
    EXPECT_TRUE(services().messages[1].contains("\"file:\""));

    const int added = tree.addFeed("feed://example.com/rss");
    ASSERT_GT(added, 0);
    TBRFeed feed;
    feed.id = added;
    ASSERT_TRUE(feed.Load());
    EXPECT_EQ(feed.uri, "http://example.com/rss");
}

} // namespace
} // namespace brontle
