// The tree's Synchronise command on a Tiny Tiny RSS account: it shows on the account and what the
// server gave it, runs the sync behind a progress dialog, shows a failure with the server's
// reason, sends nothing while offline, and can be cancelled. On "Feeds" it adds an account
// through a dialog that checks the login before it stores anything. Subscribing inside the
// account and deleting its feeds go to the server.
#include "AppTestSupport.h"
#include "SyncStandInServer.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/MainReaderForm.h"
#include "app/OfflineState.h"
#include "app/ReaderCommands.h"
#include "dialogs/FormNewFeed.h"
#include "dialogs/FormSyncAccount.h"
#include "settings/BROptions.h"
#include "sync/BRSyncAccounts.h"
#include "sync/BRSyncRun.h"
#include "weblog/BRWeblogSync.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace brontle {
namespace {

using test::TReaderFixture;
using test::TRecordingServices;
using test::TStandInServer;

class TSyncServices : public TRecordingServices {
public:
    QStringList errors; // "caption: text"
    void showError(const QString& text, const QString& caption) override {
        errors << caption + ": " + text;
    }
};

class SyncWindowTest : public ::testing::Test {
protected:
    SyncWindowTest() {
        Options().SetDefaultOpmlImported(true);
        Options().SetUserLand(false);
        plainFolder = db.addFolder("Local", db.nodeOfType(ntFeeds));
        account = AddSyncAccount("Home server", server.Url(), "admin", "s3cret").folderId;
        auto owned = std::make_unique<TSyncServices>();
        services = owned.get();
        window = std::make_unique<TMainReaderForm>(std::move(owned));
        window->show();
    }

    TFeedTreePane& tree() const { return *window->feedTree(); }
    TFeedNode* nodeTitled(const QString& title) const {
        for (TFeedNode* n : tree().model()->preorder())
            if (n->title == title)
                return n;
        return nullptr;
    }
    void focus(int nodeId) {
        auto* model = tree().model();
        tree().view()->selectionModel()->setCurrentIndex(model->indexOf(model->nodeById(nodeId)),
                                                         QItemSelectionModel::ClearAndSelect);
    }
    // Focuses the node and runs the tree's Synchronise command on it.
    void synchronise(int nodeId) {
        focus(nodeId);
        window->commands()["blbFeedContextMenuSynchronise"]->trigger();
    }
    void deleteFocused(int nodeId) {
        focus(nodeId);
        window->commands()["blbFeedContextMenuDelete"]->trigger();
    }
    // The New Feed dialog on the focused node, with this address and OK; what the dialog reports
    // is collected, and a dialog still open after OK is cancelled.
    std::vector<std::string> subscribeInDialog(const std::string& address) {
        std::vector<std::string> reported;
        QTimer fill;
        QObject::connect(&fill, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TNewFeedForm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            fill.stop();
            form->setErrorReporter(
                [&](QWidget*, const std::string& text) { reported.push_back(text); });
            form->setAddress(address);
            form->findChild<QPushButton*>("btnOk")->click();
            if (form->isVisible())
                form->findChild<QPushButton*>("btnCancel")->click();
        });
        fill.start(20);
        services->newFeed();
        return reported;
    }
    int deletedItems() const { return db.nodeOfType(ntDeletedItems); }
    long long nodes() const { return db.scalar("SELECT COUNT(*) FROM Feed"); }
    bool synchroniseShownOn(int nodeId) {
        tree().prepareContextMenu(tree().model()->nodeById(nodeId));
        return window->commands()["blbFeedContextMenuSynchronise"]->isVisible();
    }
    long long items() const { return db.scalar("SELECT COUNT(*) FROM FeedItem"); }

    TReaderFixture db;
    TStandInServer server;
    int plainFolder = -1;
    int account = -1;
    TSyncServices* services = nullptr;
    std::unique_ptr<TMainReaderForm> window;
};

TEST_F(SyncWindowTest, SyncFillsTheTreeWithCountsAndTheCommandShowsOnTheAccountsNodes) {
    EXPECT_TRUE(synchroniseShownOn(account));
    EXPECT_FALSE(synchroniseShownOn(plainFolder));

    synchronise(account);

    EXPECT_TRUE(services->errors.isEmpty()) << services->errors.join("\n").toStdString();
    EXPECT_TRUE(services->messages.isEmpty()) << services->messages.join("\n").toStdString();
    TFeedNode* category = nodeTitled("Birds");
    TFeedNode* feed = nodeTitled("Harbour Gulls");
    ASSERT_NE(category, nullptr);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(category->parent->id, account);
    EXPECT_EQ(feed->parent, category);
    EXPECT_EQ(feed->unreadCount, 2);
    EXPECT_EQ(items(), 2);
    // What the server gave the account syncs it too; the progress dialog is gone.
    EXPECT_TRUE(synchroniseShownOn(category->id));
    EXPECT_TRUE(synchroniseShownOn(feed->id));
    EXPECT_EQ(window->findChild<QProgressDialog*>(), nullptr);
}

TEST_F(SyncWindowTest, RefusedPasswordIsShownAndStoresNothing) {
    server.refusePassword = true;
    synchronise(account);
    ASSERT_EQ(services->errors.size(), 1);
    EXPECT_TRUE(services->errors.front().startsWith("Synchronise: "));
    EXPECT_EQ(services->errors.front().toStdString(),
              "Synchronise: " + FindSyncAccount("Home server")->lastError);
    EXPECT_EQ(nodeTitled("Harbour Gulls"), nullptr);
    EXPECT_EQ(items(), 0);
}

TEST_F(SyncWindowTest, OfflineSendsNothingAndSaysWhy) {
    window->commands()["blbWorkOffline"]->trigger();
    ASSERT_TRUE(services->offlineState().offline());
    synchronise(account);
    EXPECT_EQ(services->messages, QStringList{QString::fromLatin1(kSynchroniseOffline)});
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(items(), 0);
}

TEST_F(SyncWindowTest, CancelStopsTheSyncWithoutAMessage) {
    server.stall = true;
    // Cancel as soon as the progress dialog is up and the server is holding the login.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto* progress = window->findChild<QProgressDialog*>(); progress && server.held > 0)
            if (auto* button = progress->findChild<QPushButton*>())
                button->click();
    });
    cancel.start(50);
    const auto started = std::chrono::steady_clock::now();
    synchronise(account);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(services->errors.isEmpty()) << services->errors.join("\n").toStdString();
    EXPECT_EQ(nodeTitled("Harbour Gulls"), nullptr);
    EXPECT_EQ(items(), 0);
    // The user's own stop is no failure of the account.
    EXPECT_EQ(FindSyncAccount("Home server")->lastError, "");
}

TEST_F(SyncWindowTest, SynchroniseOnFeedsAddsAnAccountSelectsItAndSyncsIt) {
    const int feeds = db.nodeOfType(ntFeeds);
    EXPECT_TRUE(synchroniseShownOn(feeds));
    // Fill in the dialog as soon as it is up.
    QTimer fill;
    QObject::connect(&fill, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TSyncAccountForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        fill.stop();
        form->setFields("Laptop", server.Url(), "admin", "s3cret");
        form->findChild<QPushButton*>("btnOk")->click();
    });
    fill.start(20);
    synchronise(feeds);

    EXPECT_TRUE(services->errors.isEmpty()) << services->errors.join("\n").toStdString();
    auto added = FindSyncAccount("Laptop");
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->password, "s3cret");
    EXPECT_GT(added->lastSync, 0); // the first sync ran
    TFeedNode* folder = tree().model()->nodeById(added->folderId);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->parent->id, feeds);
    EXPECT_EQ(tree().view()->focusedNode(), folder);
    TFeedNode* feed = nodeTitled("Harbour Gulls");
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->parent->parent, folder);
    EXPECT_EQ(items(), 2);
}

// The dialog on its own: what it checks before the server is asked, a refused login kept open
// with the server's reason and nothing stored, then the same dialog stores the accepted one.
TEST_F(SyncWindowTest, AccountDialogChecksTheLoginBeforeItStoresAnything) {
    TSyncAccountForm form(window.get(), THttpClientSettings{});
    std::vector<std::string> reported;
    form.setErrorReporter([&](QWidget*, const std::string& text) { reported.push_back(text); });
    form.show();
    auto ok = [&] { form.findChild<QPushButton*>("btnOk")->click(); };
    const long long accountsBefore = db.scalar("SELECT COUNT(*) FROM SyncAccount");
    const long long nodesBefore = db.scalar("SELECT COUNT(*) FROM Feed");

    struct Case {
        const char *title, *url, *user;
        const char* error;
    };
    const Case refusedBeforeAsking[] = {
        {" ", "https://127.0.0.1:9/", "admin", "The account needs a name."},
        {"Laptop", "https://127.0.0.1:9/", "", "The account needs a user name."},
    };
    for (const Case& c : refusedBeforeAsking) {
        SCOPED_TRACE(c.error);
        reported.clear();
        form.setFields(c.title, c.url, c.user, "pw");
        ok();
        EXPECT_EQ(reported, std::vector<std::string>{c.error});
    }
    form.setFields("Laptop", "ftp://127.0.0.1/", "admin", "pw");
    reported.clear();
    ok();
    EXPECT_EQ(reported.size(), 1u); // not a web address
    EXPECT_EQ(server.RequestCount(), 0u);

    server.refusePassword = true;
    form.setFields("Laptop", server.Url(), "admin", "wrong");
    reported.clear();
    ok();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported.front().find("password"), std::string::npos) << reported.front();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.addedAccount().has_value());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SyncAccount"), accountsBefore);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed"), nodesBefore);
    // Everything typed is still there, and can be sent again.
    EXPECT_EQ(form.findChild<QLineEdit*>("edPassword")->text(), "wrong");
    EXPECT_EQ(form.findChild<QLineEdit*>("edPassword")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form.findChild<QPushButton*>("btnOk")->isEnabled());

    server.refusePassword = false;
    reported.clear();
    ok();
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_TRUE(form.addedAccount().has_value());
    EXPECT_EQ(form.addedAccount()->title, "Laptop");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SyncAccount"), accountsBefore + 1);
}

TEST_F(SyncWindowTest, AccountDialogWarnsOfAPasswordSentOverPlainHttp) {
    TSyncAccountForm form(window.get(), THttpClientSettings{});
    form.show();
    auto* warning = form.findChild<QLabel*>("lblPlainHttp");
    ASSERT_NE(warning, nullptr);
    for (const auto& [url, warned] :
         {std::pair{"http://rss.example.org/", true}, std::pair{"HTTP://rss.example.org/", true},
          std::pair{"https://rss.example.org/", false}}) {
        form.setFields("Laptop", url, "admin", "pw");
        EXPECT_EQ(warning->isVisible(), warned) << url;
        EXPECT_EQ(warning->text().toStdString(), kSyncPlainHttpWarning);
    }
}

// A new feed placed inside the account is the server's subscription, in the category of its place
// (none on the account's own folder), and comes back from the server's list, not from a refresh
// of ours.
TEST_F(SyncWindowTest, SubscribingInsideTheAccountGoesToTheServer) {
    synchronise(account);
    TFeedNode* birds = nodeTitled("Birds");
    ASSERT_NE(birds, nullptr);

    focus(birds->id);
    services->addSubscription("http://127.0.0.1:9/terns.xml");
    focus(account);
    EXPECT_TRUE(subscribeInDialog("feed://127.0.0.1:9/owls.xml").empty());

    EXPECT_TRUE(services->errors.isEmpty()) << services->errors.join("\n").toStdString();
    EXPECT_EQ(server.subscriptions(), (std::vector<std::string>{"http://127.0.0.1:9/terns.xml 1",
                                                                "http://127.0.0.1:9/owls.xml 0"}));
    TFeedNode* terns = nodeTitled("Subscribed 2");
    TFeedNode* owls = nodeTitled("Subscribed 3");
    ASSERT_NE(terns, nullptr);
    ASSERT_NE(owls, nullptr);
    EXPECT_EQ(terns->parent->id, nodeTitled("Birds")->id);
    EXPECT_EQ(owls->parent->id, account);
    EXPECT_EQ(tree().view()->focusedNode(), owls);
    EXPECT_TRUE(IsSyncedFeed(terns->id));
    EXPECT_TRUE(services->queued.empty()); // the server fetches them, our threads do not
}

TEST_F(SyncWindowTest, RefusedOrOfflineSubscriptionAddsNothing) {
    synchronise(account);
    const long long before = nodes();
    focus(nodeTitled("Birds")->id);

    server.refuseSubscribe = true;
    services->addSubscription("http://127.0.0.1:9/missing.xml");
    ASSERT_EQ(services->errors.size(), 1);
    EXPECT_TRUE(services->errors.front().contains("could not download"))
        << services->errors.front().toStdString();
    const std::vector<std::string> reported = subscribeInDialog("http://127.0.0.1:9/missing.xml");
    ASSERT_EQ(reported.size(), 1u); // the dialog stays open with the reason
    EXPECT_NE(reported.front().find("could not download"), std::string::npos);
    EXPECT_EQ(nodes(), before);

    server.refuseSubscribe = false;
    window->commands()["blbWorkOffline"]->trigger();
    const std::size_t requests = server.RequestCount();
    services->errors.clear();
    services->addSubscription("http://127.0.0.1:9/terns.xml");
    EXPECT_EQ(services->errors,
              QStringList{"Subscribe: " + QString::fromLatin1(kSynchroniseOffline)});
    EXPECT_EQ(subscribeInDialog("http://127.0.0.1:9/terns.xml"),
              std::vector<std::string>{kSynchroniseOffline});
    EXPECT_EQ(server.RequestCount(), requests);
    EXPECT_EQ(nodes(), before);
    EXPECT_TRUE(services->queued.empty());

    // Outside the account a subscription stays a local feed, fetched by our threads.
    window->commands()["blbWorkOffline"]->trigger();
    focus(plainFolder);
    services->addSubscription("http://127.0.0.1:9/local.xml");
    EXPECT_EQ(server.RequestCount(), requests);
    EXPECT_EQ(nodes(), before + 1);
}

// Deleting a synced feed asks, then unsubscribes it on the server, which moves it to "Deleted
// Items"; a No, a failure or working offline leaves it where it was.
TEST_F(SyncWindowTest, DeletingASyncedFeedUnsubscribesItOnTheServer) {
    synchronise(account);
    const int gulls = nodeTitled("Harbour Gulls")->id;
    const int birds = nodeTitled("Birds")->id;
    auto parentOfGulls = [&] { return tree().model()->nodeById(gulls)->parent->id; };

    deleteFocused(gulls); // answered No
    ASSERT_EQ(services->questions.size(), 1);
    EXPECT_TRUE(services->questions.front().contains("Harbour Gulls"));

    window->commands()["blbWorkOffline"]->trigger();
    services->answers = {true};
    deleteFocused(gulls);
    EXPECT_EQ(services->messages, QStringList{QString::fromLatin1(kSynchroniseOffline)});
    window->commands()["blbWorkOffline"]->trigger();

    server.refusePassword = true;
    services->answers = {true};
    deleteFocused(gulls);
    EXPECT_EQ(services->errors.size(), 1);
    EXPECT_TRUE(server.unsubscribed().empty());
    EXPECT_EQ(parentOfGulls(), birds);
    EXPECT_TRUE(IsSyncedFeed(gulls));

    server.refusePassword = false;
    services->errors.clear();
    services->answers = {true};
    deleteFocused(gulls);
    EXPECT_TRUE(services->errors.isEmpty()) << services->errors.join("\n").toStdString();
    EXPECT_EQ(server.unsubscribed(), std::vector<int>{1});
    EXPECT_EQ(parentOfGulls(), deletedItems());
    EXPECT_FALSE(IsSyncedFeed(gulls));
}

// The account's folder goes to "Deleted Items" like any folder and stays an account there;
// deleting it for good takes the account and its rows with it.
TEST_F(SyncWindowTest, DeletingTheAccountFolderForGoodLeavesNoSyncRows) {
    synchronise(account);
    ASSERT_GT(db.scalar("SELECT COUNT(*) FROM SyncNode"), 0);
    deleteFocused(account);
    EXPECT_EQ(tree().model()->nodeById(account)->parent->id, deletedItems());
    EXPECT_TRUE(server.unsubscribed().empty());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SyncAccount"), 1);

    services->answers = {true};
    deleteFocused(account);
    EXPECT_EQ(tree().model()->nodeById(account), nullptr);
    for (const char* table : {"SyncAccount", "SyncNode", "SyncItem", "SyncQueue"})
        EXPECT_EQ(db.scalar(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    EXPECT_TRUE(server.unsubscribed().empty());
}

} // namespace
} // namespace brontle
