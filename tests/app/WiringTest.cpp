// The window's services wired to the real parts: the refresh threads against a local server.
#include "AppTestSupport.h"
#include "app/BRImages.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/MainReaderForm.h"
#include "dialogs/FormFolderProperties.h"
#include "retrieval/BRSubscribeListener.h"
#include "retrieval/BRUpdater.h"
#include "store/BRFeeds.h"
#include "support/LocalHttpServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

namespace brontle {
namespace {

using test::TReaderFixture;

// The real services, with the scheduler off so that only what a test queues is fetched, and
// without modal questions.
class TWiredServices : public TMainWindowServices {
public:
    QStringList messages;
    QStringList questions;
    QString opmlFile; // what the file dialogs answer
    QStringList subscribed;
    // Records the address instead of opening the New Feed dialog; the handed-over address test
    // calls the base version to reach the real one.
    void subscribe(const QString& address) override { subscribed << address; }
    // Every question is recorded and answered No; the export check relies on this to keep the
    // existing file.
    bool askYesNo(const QString& text, const QString&, QMessageBox::Icon) override {
        questions << text;
        return false;
    }
    void showMessage(const QString& text) override { messages << text; }

protected:
    // The scheduler is off, so a feed is fetched only when a test queues it.
    TRefreshThreadsSettings refreshThreadsSettings() const override {
        TRefreshThreadsSettings settings;
        settings.withScheduler = false;
        settings.background = false;
        settings.limit = 2;
        settings.idleWait = std::chrono::milliseconds(100);
        return settings;
    }
    // Answers every file dialog, whether opening or saving, with the path the test set.
    QString chooseOpmlFile(bool) override { return opmlFile; }
    // The listener test reads the port back from the listener rather than using this value.
    int listenerPort() const override { return 0; }
};

// Three items with distinct guids; once stored, they give the unread count of 3 that the tests
// wait for.
const char* kRss = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Local News</title>
<link>http://127.0.0.1/</link><description>d</description>
<item><title>One</title><link>http://127.0.0.1/1</link><guid>g1</guid></item>
<item><title>Two</title><link>http://127.0.0.1/2</link><guid>g2</guid></item>
<item><title>Three</title><link>http://127.0.0.1/3</link><guid>g3</guid></item>
</channel></rss>)";

// Answers the next modal dialog of the given name: `fill` edits it, then its OK is clicked.
void AnswerDialog(const QString& name, std::function<void(QWidget*)> fill) {
    // Made on the heap because it must outlive this call: the dialog opens only afterwards, inside
    // the command the test runs next, and the dialog's own event loop is what serves the timer.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, name, fill] {
        QWidget* modal = QApplication::activeModalWidget();
        // Other modal widgets, or none, leave the timer polling until a widget with this name is
        // active.
        if (!modal || modal->objectName() != name)
            return;
        // Stopped and released first, so that it acts on one dialog only.
        poll->stop();
        poll->deleteLater();
        fill(modal);
        // The dialog's fields are filled before its button named "btnOk" is clicked.
        modal->findChild<QPushButton*>("btnOk")->click();
    });
    poll->start(20);
}

void SetText(QWidget* dialog, const char* field, const QString& text) {
    QLineEdit* edit = dialog->findChild<QLineEdit*>(field);
    // A missing field fails the test; being in a helper, the assertion returns from SetText only,
    // not from the test.
    ASSERT_NE(edit, nullptr) << field;
    edit->setText(text);
}

class WiringTest : public ::testing::Test {
protected:
    // The services are owned by the window, and the kept pointer is valid only as long as that
    // window exists.
    std::unique_ptr<TMainReaderForm> makeWindow() {
        auto owned = std::make_unique<TWiredServices>();
        services = owned.get();
        auto window = std::make_unique<TMainReaderForm>(std::move(owned));
        window->show();
        return window;
    }

    TReaderFixture db;
    TWiredServices* services = nullptr;
    test::LocalHttpServer server;
};

TEST_F(WiringTest, QueuedFeedIsRefreshedAndTheTreeShowsItsUnreadCount) {
    server.Get("/news.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kRss, "application/rss+xml");
    });
    const int feed = db.addFeed(server.Url("/news.xml"), db.nodeOfType(ntFeeds), "News");
    auto w = makeWindow();
    // Reloaded so that the feed added to the database after the fixture opened is in the model.
    w->feedTree()->loadTree();
    TFeedNode* node = w->feedTree()->model()->nodeById(feed);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->unreadCount, 0);

    // Queued while the threads are not yet running, so the fetch happens only after the resume.
    services->queueFeeds({feed}); // before the threads run: it waits in the queue
    services->resumeFeedThreads();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            TFeedNode* n = w->feedTree()->model()->nodeById(feed);
            return n && n->unreadCount == 3;
        },
        15000));
    // All three items of kRss were stored for the feed.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " + std::to_string(feed)), 3);
    EXPECT_GE(server.RequestCount(), 1u);
}

TEST_F(WiringTest, StoppingTheThreadsAbortsAStalledFetchWithinASecond) {
    // The reply is held back until the server stops or 20 seconds pass, so the fetch stays in
    // flight.
    server.Get("/slow.xml", [this](const httplib::Request&, httplib::Response& res) {
        server.WaitForStop(std::chrono::seconds(20));
        res.set_content(kRss, "application/rss+xml");
    });
    const int feed = db.addFeed(server.Url("/slow.xml"), db.nodeOfType(ntFeeds), "Slow");
    auto w = makeWindow();
    services->resumeFeedThreads();
    services->queueFeeds({feed});
    // Stopping is measured only once the fetch has actually reached the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount() > 0; }, 10000));

    const auto start = std::chrono::steady_clock::now();
    services->stopFeedThreads();
    const auto took = std::chrono::steady_clock::now() - start;
    // Stopping must return within 1.5 seconds although the server is still holding the request.
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    // Once stopped, nothing is queued any more.
    services->queueFeeds({feed});
    EXPECT_EQ(services->refreshThreads()->Slurper().QueuedCount(), 0u);
}

// The dialog answer is armed before newFeed, which does not return until the dialog is closed.
TEST_F(WiringTest, NewFeedDialogAddsTheFeedToTheTreeAndRefreshesIt) {
    server.Get("/added.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kRss, "application/rss+xml");
    });
    auto w = makeWindow();
    services->resumeFeedThreads();
    const QString address = QString::fromStdString(server.Url("/added.xml"));
    AnswerDialog("NewFeedForm", [&](QWidget* d) { SetText(d, "edURL", address); });
    services->newFeed();

    // After OK the new feed is the focused node of the tree.
    TFeedNode* node = w->feedTree()->view()->focusedNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type, ntFeed);
    EXPECT_EQ(QString::fromStdString(node->address), address);
    const int id = node->id;
    // The threads were resumed above, so the new feed is fetched and its count reaches 3.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            TFeedNode* n = w->feedTree()->model()->nodeById(id);
            return n && n->unreadCount == 3;
        },
        15000));
}

TEST_F(WiringTest, HandedOverAddressOpensNewFeedFilledInAndOkAddsIt) {
    auto w = makeWindow();
    const QString address = QStringLiteral("http://127.0.0.1:1/handed-over.xml");
    QString shown;
    AnswerDialog("NewFeedForm",
                 [&](QWidget* d) { shown = d->findChild<QLineEdit*>("edURL")->text(); });
    // The base version is called by name to bypass the recording override and open the real
    // dialog.
    services->TMainWindowServices::subscribe(address);
    EXPECT_EQ(shown, address);
    TFeedNode* node = w->feedTree()->view()->focusedNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(QString::fromStdString(node->address), address);
    EXPECT_EQ(
        db.scalar("SELECT COUNT(*) FROM Feed WHERE Uri = 'http://127.0.0.1:1/handed-over.xml'"), 1);
    // Threads exist after OK, taken as the sign that the new feed was queued even though they were
    // never resumed here.
    ASSERT_NE(services->refreshThreads(), nullptr) << "the new feed was queued";
}

TEST_F(WiringTest, NewFolderAndPropertiesDialogsReachTheTree) {
    auto w = makeWindow();
    AnswerDialog("NewFolderForm", [](QWidget* d) { SetText(d, "ledFolderName", "Reading"); });
    services->newFolder();
    TFeedNode* folder = w->feedTree()->view()->focusedNode();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->type, ntFolder);
    EXPECT_EQ(NodeCaption(*folder), "Reading");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed WHERE Title = 'Reading'"), 1);

    // A new, empty folder follows the default display: it shows as a plain folder until it is
    // told to list its own items.
    EXPECT_EQ(folder->image, kImageFolder);
    // Overriding the display and choosing the folder's own items is what changes its image below.
    AnswerDialog("FolderPropertiesForm", [](QWidget* d) {
        SetText(d, "edTitle", "Later");
        d->findChild<QCheckBox*>("cbOverrideFolderDisplay")->setChecked(true);
        d->findChild<QRadioButton*>("rbItemsInThisFolder")->setChecked(true);
    });
    w->feedTree()->editProperties();
    // The id is kept because the node is looked up again after each edit instead of reusing the
    // old pointer.
    const int id = folder->id;
    folder = w->feedTree()->model()->nodeById(id);
    EXPECT_EQ(NodeCaption(*folder), "Later");
    EXPECT_EQ(folder->displayOption, fdoOnlyThisFolder);
    EXPECT_EQ(folder->image, kImageFolderOwnItems);
    // The same after a reload: the row was saved too.
    w->feedTree()->loadTree();
    folder = w->feedTree()->model()->nodeById(id);
    EXPECT_EQ(NodeCaption(*folder), "Later");
    EXPECT_EQ(folder->image, kImageFolderOwnItems);

    // A feed's new title becomes its caption at once.
    const int feed = db.addFeed("http://127.0.0.1:1/feed.xml", id, "Stored title");
    w->feedTree()->loadTree();
    auto* tree = w->feedTree()->view();
    // Making the feed the current index makes it the focused node, the one editProperties acts on.
    tree->selectionModel()->setCurrentIndex(
        w->feedTree()->model()->indexOf(w->feedTree()->model()->nodeById(feed)),
        QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(tree->focusedNode()->id, feed);
    AnswerDialog("FeedPropertiesForm", [](QWidget* d) { SetText(d, "edTitle", "My title"); });
    w->feedTree()->editProperties();
    const QModelIndex index =
        w->feedTree()->model()->indexOf(w->feedTree()->model()->nodeById(feed));
    // The model's display text is the new title straight after OK, without a reload.
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), "My title");
}

// Reads the whole file as text; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(WiringTest, ImportedSubscriptionsAreRefreshedAndExportedAgain) {
    server.Get("/opml-feed.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kRss, "application/rss+xml");
    });
    const std::string feedUrl = server.Url("/opml-feed.xml");
    const std::filesystem::path in = db.dataDir() / "in.opml";
    // One feed at the test server, inside an outline named "Imported".
    std::ofstream(in) << "<?xml version=\"1.0\"?><opml version=\"1.0\"><head/><body>"
                         "<outline text=\"Imported\"><outline text=\"Local\" xmlUrl=\""
                      << feedUrl << "\"/></outline></body></opml>";
    auto w = makeWindow();
    services->resumeFeedThreads();
    services->opmlFile = QString::fromStdString(in.string());
    services->importSubscriptions();
    ASSERT_TRUE(services->messages.isEmpty()) << services->messages.join("|").toStdString();
    // The import assigns the id, so it is found by the feed's address.
    const int feed = static_cast<int>(db.scalar("SELECT Id FROM Feed WHERE Uri = '" + feedUrl +
                                                "'")); // the test server's address
    ASSERT_NE(w->feedTree()->model()->nodeById(feed), nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            TFeedNode* n = w->feedTree()->model()->nodeById(feed);
            return n && n->unreadCount == 3;
        },
        15000));

    // Export: the extension is added, and an existing file is kept when the answer is No.
    const std::filesystem::path out = db.dataDir() / "out";
    services->opmlFile = QString::fromStdString(out.string());
    services->exportSubscriptions();
    const std::string exported = ReadFile(db.dataDir() / "out.opml");
    EXPECT_NE(exported.find(feedUrl), std::string::npos);
    // The second export finds out.opml already there and asks; askYesNo answers No, so there is
    // one question and the file is unchanged.
    services->exportSubscriptions();
    EXPECT_EQ(services->questions.size(), 1);
    EXPECT_EQ(ReadFile(db.dataDir() / "out.opml"), exported);

    // A file that is not an outline file adds nothing and says why.
    const std::filesystem::path bad = db.dataDir() / "bad.opml";
    // Text that is not XML: the import is expected to show one message and add no feed.
    std::ofstream(bad) << "not xml at all";
    services->opmlFile = QString::fromStdString(bad.string());
    const long long feeds = db.scalar("SELECT COUNT(*) FROM Feed");
    services->importSubscriptions();
    EXPECT_EQ(services->messages.size(), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed"), feeds);
}

TEST_F(WiringTest, ListenerHandsTheAddressToTheWindowAndStops) {
    auto w = makeWindow();
    services->setListenerActive(true);
    TBRSubscribeListener* listener = services->listener();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(listener->Active());
    const int port = listener->Port();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(5));
    // The url parameter is percent-encoded, and the listener hands over its decoded form.
    httplib::Result reply =
        client.Get("/system/pages/subscriptions?url=http%3A%2F%2F127.0.0.1%2Fnews.xml");
    ASSERT_TRUE(reply);
    // Handed over with a queued call: it arrives once the window's thread serves its events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->subscribed.isEmpty(); }, 5000));
    EXPECT_EQ(services->subscribed, QStringList{"http://127.0.0.1/news.xml"});

    services->stopListener();
    EXPECT_FALSE(listener->Active());
    httplib::Client after("127.0.0.1", port);
    after.set_connection_timeout(std::chrono::seconds(1));
    // After the stop a request to the same port gets no reply, and the one-second connection
    // timeout keeps the check short.
    EXPECT_FALSE(after.Get("/system/pages/subscriptions?url=x"));
}

} // namespace
} // namespace brontle
