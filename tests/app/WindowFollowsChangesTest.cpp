// The window shows what the store holds without waiting for a click: the tree's counts from the
// first paint, the list and the reading pane right after a command changed posts on a weblog
// server, and a right-clicked row as the one the menu acts on.
#include "ItemListTestSupport.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/ItemListColumns.h"
#include "app/ItemListPane.h"
#include "app/ItemListView.h"
#include "app/ReaderCommands.h"
#include "app/ReadingPane.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "support/LocalHttpServer.h"
#include "weblog/BRWeblogAccounts.h"
#include "weblog/BRWeblogPost.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

namespace brontle {
namespace {

TEST(WindowStartCounts, TheTreeShowsUnreadCountsBeforeAnyRefreshOrStartUpStep) {
    test::TReaderFixture db;
    // Two of the first feed's five items are added with 2, the status the mark-as-read command
    // leaves in the right-click test, so only three count as unread; the Feeds folder's expected 4
    // is that 3 plus the second feed's 1.
    Options().SetDisplayTutorial(false);
    Options().SetHomeAddress("");
    const int feeds = db.nodeOfType(ntFeeds);
    const int first = db.addFeed("http://one.example/rss", feeds, "One");
    const int second = db.addFeed("http://two.example/rss", feeds, "Two");
    db.addItems(first, 3, 0);
    db.addItems(first, 2, 2);
    db.addItems(second, 1, 0);

    // Made and shown as the program makes it; nothing else runs before the counts are looked at.
    auto window = std::make_unique<TMainReaderForm>(std::make_unique<test::TRecordingServices>());
    // Showing the window is the only step between construction and the checks, and
    // runDeferredStartup is never called, so the counts must already be in the model that
    // construction loaded.
    window->show();
    TFeedTreeModel* model = window->feedTree()->model();
    // Asserted first because both nodes are dereferenced below; a missing node ends the test here.
    ASSERT_TRUE(model->nodeById(first) && model->nodeById(second));
    EXPECT_EQ(model->nodeById(first)->unreadCount, 3);
    EXPECT_EQ(model->nodeById(second)->unreadCount, 1);
    // The folder's count is the sum of its two feeds, 3 + 1.
    EXPECT_EQ(model->nodeById(feeds)->unreadCount, 4);
    window.reset();
}

// Answers XML-RPC calls by method name with prepared value markup.
class XmlRpcServer {
public:
    XmlRpcServer() {
        http.Post("/xmlrpc", [this](const httplib::Request& request, httplib::Response& response) {
            // Compiled once and shared by every request; the capture stops at the next '<', and a
            // body without a methodName yields an empty name, which has no answer and so gets the
            // fault below.
            static const QRegularExpression name("<methodName>([^<]*)</methodName>");
            const std::string method =
                name.match(QString::fromStdString(request.body)).captured(1).toStdString();
            std::string value;
            {
                // The handler runs on the server's thread while answer() is called from the test's
                // thread, so both take the same lock on the map.
                std::lock_guard lock(mutex_);
                auto found = answers_.find(method);
                if (found != answers_.end())
                    value = found->second;
            }
            std::string body = "<?xml version=\"1.0\"?><methodResponse>";
            // A method with no answer, or with an empty one, gets an XML-RPC fault with code 4
            // that names the method, so an unexpected call shows as an error on the client side.
            if (value.empty())
                body += "<fault><value><struct><member><name>faultCode</name><value><int>4</int>"
                        "</value></member><member><name>faultString</name><value><string>"
                        "unknown method " +
                        method + "</string></value></member></struct></value></fault>";
            else
                body += "<params><param><value>" + value + "</value></param></params>";
            response.set_content(body + "</methodResponse>", "text/xml");
        });
    }
    // A later answer for the same method replaces the earlier one. The value is placed inside
    // <value>, so it must be value markup such as "<string>12</string>".
    void answer(const std::string& method, const std::string& value) {
        std::lock_guard lock(mutex_);
        answers_[method] = value;
    }

    // Public so that the fixture can read the port it builds the account's addresses from.
    test::LocalHttpServer http;

private:
    std::mutex mutex_;
    std::map<std::string, std::string> answers_;
};

// A window with the display job running over a weblog account of a local server.
class WindowFollowsPostsTest : public ::testing::Test, protected test::TReaderWindowFixture {
protected:
    WindowFollowsPostsTest() {
        Options().SetDisplayTutorial(false);
        // With this off, clicking a row in display() leaves the post's status as it was, so only
        // the command under test changes it.
        Options().SetMarkAsReadOnSelection(false);
        // Empty arrays, so that these calls succeed with no posts and no categories instead of
        // ending in a fault.
        server.answer("metaWeblog.getRecentPosts", "<array><data></data></array>");
        server.answer("metaWeblog.getCategories", "<array><data></data></array>");
        TWeblogAccountSetup setup;
        // The path is "/xmlrpc", the one route XmlRpcServer answers.
        setup.server = {"127.0.0.1", server.http.port(), "/xmlrpc", "ann", "secret"};
        setup.blog = {"http://127.0.0.1:" + std::to_string(server.http.port()) + "/", "1",
                      "Ann's weblog"};
        setup.weblogTypeId = "Custom";
        setup.customPostApi = setup.customGetPostsApi = setup.customGetCategoriesApi =
            "MetaWeblogApi";
        setup.postsToFetch = 0;
        account = SaveWeblogAccount(setup);
    }

    // The post is saved straight to the database with the given status; the returned id is what
    // the list, display() and LoadWeblogPost look it up by.
    int addPost(const std::string& title, TBRFeedItemStatus status, const std::string& serverId) {
        TPostDetail detail;
        detail.Title = title;
        detail.Description = "<p>" + title + " body</p>";
        detail.PostId = serverId;
        auto post = TBRWeblogPost::Create(account, detail);
        post->status = status;
        post->Save();
        return post->id;
    }

    // The order matters: the window opens, the deferred start-up runs the display job, and only
    // then is the account node selected so that its posts fill the list.
    void start() {
        openWindow();
        window().runDeferredStartup(); // the display job
        selectNodes({account});
    }
    TReadingPane& pane() { return *window().readingPane(); }
    // A redraw counts only once the pane names a page file other than before and reports it shown;
    // gives up after 20 seconds.
    bool pageShownAfter(const QString& before) {
        return QTest::qWaitFor(
            [&] { return pane().lastPageFile() != before && pane().lastPageShown(); }, 20000);
    }
    // Clicks the item's row and waits for its page.
    bool display(int itemId) {
        // An item the list does not hold has no position, and display() then returns false without
        // clicking.
        auto p = list().list().PositionOf(itemId);
        if (!p)
            return false;
        const QString before = pane().lastPageFile();
        // The list position is turned into its visible row, and the click lands in the centre of
        // that row's title cell.
        const QRect cell = list().view()->cellRect(list().rows().rowOfPosition(int(*p)), kColTitle);
        QTest::mouseClick(list().view()->viewport(), Qt::LeftButton, {}, cell.center());
        return pageShownAfter(before);
    }

    // The window's messages are boxes of their own: each is noted and closed as it opens.
    void closeBoxesWhileRunning(const std::function<void()>& command) {
        // The timer is served only while the command runs an event loop, as a modal box does;
        // being local, it stops when this method returns.
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            // Only message boxes are noted and closed; other modal widgets are left as they are.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        closer.start();
        command();
    }

    XmlRpcServer server;
    int account = -1;
    QStringList boxes;
};

TEST_F(WindowFollowsPostsTest, SynchroniseDrawsTheShownPostAgainAndKeepsItSelected) {
    // Stored as published locally with no server id, so synchronising has to send it with newPost.
    const int post = addPost("Waiting", fisLocalPublished, "");
    // newPost returns the id 12, and getPost then describes the same post with a permalink.
    server.answer("metaWeblog.newPost", "<string>12</string>");
    server.answer("metaWeblog.getPost",
                  "<struct><member><name>postid</name><value><string>12</string></value></member>"
                  "<member><name>title</name><value><string>Waiting</string></value></member>"
                  "<member><name>permaLink</name><value><string>http://blog.test/p/12</string>"
                  "</value></member></struct>");
    start();
    ASSERT_TRUE(display(post));
    // The page file of the shown post, so that the redraw after synchronising can be told apart
    // from it.
    const QString before = pane().lastPageFile();

    closeBoxesWhileRunning([&] { window().services().synchronisePosts(5); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    // Reloaded from the database: the local status has become published.
    EXPECT_EQ(LoadWeblogPost(post)->status, fisPublished);
    EXPECT_EQ(list().selectedItemIds(), std::vector<int>{post});
    EXPECT_TRUE(pageShownAfter(before));
}

TEST_F(WindowFollowsPostsTest, DeleteFromServerTakesThePostOffTheListAndThePane) {
    const int kept = addPost("Kept", fisPublished, "6");
    const int gone = addPost("Gone", fisPublished, "7");
    server.answer("blogger.deletePost", "<boolean>1</boolean>");
    start();
    ASSERT_TRUE(display(gone));

    // Queued as the recording services' next answer, so the confirmation the delete asks for is
    // answered yes.
    services().answers.push_back(true);
    closeBoxesWhileRunning([&] { window().services().deleteFromServer(gone); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    // Only the deleted post leaves the list; the other one stays.
    EXPECT_FALSE(list().list().PositionOf(gone));
    EXPECT_TRUE(list().list().PositionOf(kept));
    // With the shown post gone, the pane is expected to fall back to the blank page within 20
    // seconds.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return pane().browser()->url() == QUrl("about:blank"); }, 20000))
        << pane().browser()->url().toString().toStdString();
}

class RightClickTest : public ::testing::Test, protected test::TReaderWindowFixture {};

TEST_F(RightClickTest, ARowOutsideTheSelectionBecomesTheSelectionTheMenuActsOn) {
    // Off, so that selecting rows changes no status and only the menu command does.
    Options().SetMarkAsReadOnSelection(false);
    const int feed = db().addFeed("http://feed.example/rss", db().nodeOfType(ntFeeds), "Feed");
    const int first = addItem(feed, {"First", DatabaseNow() - 0.1});
    addItem(feed, {"Second", DatabaseNow() - 0.2});
    const int third = addItem(feed, {"Third", DatabaseNow() - 0.3});
    openWindow();
    selectNodes({feed});
    // With false the first row becomes the whole selection; with true, further down, it is added
    // to the current one.
    list().selectPosition(int(*list().list().PositionOf(first)), false);

    auto rowOf = [&](int id) {
        return list().rows().rowOfPosition(int(*list().list().PositionOf(id)));
    };
    // The third row lies outside the selection, so preparing the menu for it replaces the
    // selection with that row alone.
    list().prepareContextMenu(rowOf(third));
    EXPECT_EQ(list().selectedItemIds(), std::vector<int>{third});
    window().commands()["blbFeedItemContextMarkAsRead"]->trigger();
    // Only the right-clicked row is marked, and the earlier selection keeps its status 0.
    EXPECT_EQ(statusOf(third), 2);
    EXPECT_EQ(statusOf(first), 0);

    // A row inside a selection keeps the whole selection for the menu.
    list().selectPosition(int(*list().list().PositionOf(first)), true);
    // The first row is inside the two-row selection, so both rows stay selected.
    list().prepareContextMenu(rowOf(first));
    std::vector<int> selected = list().selectedItemIds();
    // Sorted so that the check does not depend on the order selectedItemIds returns.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int>{first, third}));
}

} // namespace
} // namespace brontle
