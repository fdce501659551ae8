// The tree's Synchronise command on a Tiny Tiny RSS account: it shows on the account and what the
// server gave it, runs the sync behind a progress dialog, shows a failure with the server's
// reason, sends nothing while offline, and can be cancelled.
#include "AppTestSupport.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/MainReaderForm.h"
#include "app/OfflineState.h"
#include "app/ReaderCommands.h"
#include "settings/BROptions.h"
#include "support/LocalHttpServer.h"
#include "sync/BRSyncAccounts.h"
#include "weblog/BRWeblogSync.h"

#include <QAction>
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>

namespace brontle {
namespace {

using Json = nlohmann::json;
using test::LocalHttpServer;
using test::TReaderFixture;
using test::TRecordingServices;

// The few API calls a first sync makes, from a server with one category, one feed and two
// unread headlines. It can refuse the password, or hold every answer until the test ends.
class TStandInServer {
public:
    std::atomic<bool> refusePassword{false};
    std::atomic<bool> stall{false};
    std::atomic<int> held{0}; // calls being held back while stalled

    TStandInServer() {
        http_.Post("/api/", [this](const httplib::Request& request, httplib::Response& response) {
            if (stall) {
                ++held;
                http_.WaitForStop(std::chrono::seconds(30));
                return;
            }
            const Json call = Json::parse(request.body, nullptr, false);
            const std::string op = call.is_object() ? call.value("op", "") : "";
            auto reply = [&](const Json& content, int status = 0) {
                response.set_content(
                    Json{{"seq", 0}, {"status", status}, {"content", content}}.dump(), "text/json");
            };
            if (op == "login")
                return refusePassword ? reply({{"error", "LOGIN_ERROR"}}, 1)
                                      : reply({{"session_id", "s1"}, {"api_level", 15}});
            if (op == "getCategories")
                return reply(Json::array({{{"id", 1}, {"title", "Birds"}}}));
            if (op == "getFeeds")
                return reply(Json::array({{{"id", 1},
                                           {"cat_id", 1},
                                           {"title", "Harbour Gulls"},
                                           {"feed_url", "http://127.0.0.1:9/gulls.xml"}}}));
            if (op == "getHeadlines") {
                Json page = Json::array();
                const bool firstPage = call.value("skip", 0) == 0 &&
                                       call.value("since_id", 0) == 0 &&
                                       call.value("feed_id", 0) != -1; // nothing starred
                for (int id = 1; firstPage && id <= 2; ++id)
                    page.push_back({{"id", id},
                                    {"feed_id", 1},
                                    {"title", "Gull " + std::to_string(id)},
                                    {"link", "http://127.0.0.1:9/" + std::to_string(id)},
                                    {"unread", true},
                                    {"marked", false},
                                    {"published", false},
                                    {"updated", 1715105100},
                                    {"content", "<p>gull</p>"}});
                return reply(page);
            }
            reply({{"error", "UNKNOWN_METHOD"}}, 1);
        });
    }
    std::string Url() const { return http_.Url("/"); }
    std::size_t RequestCount() const { return http_.RequestCount(); }

private:
    LocalHttpServer http_;
};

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
    // Focuses the node and runs the tree's Synchronise command on it.
    void synchronise(int nodeId) {
        auto* model = tree().model();
        tree().view()->selectionModel()->setCurrentIndex(model->indexOf(model->nodeById(nodeId)),
                                                         QItemSelectionModel::ClearAndSelect);
        window->commands()["blbFeedContextMenuSynchronise"]->trigger();
    }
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
}

} // namespace
} // namespace brontle
