// Read and flag changes of synced items go to the server within seconds while the reader is
// online, from the window's own background job: nothing is sent while offline, going online sends
// at once, and a server that fails keeps the changes queued with the reason in the account's
// status.
#include "AppTestSupport.h"
#include "SyncStandInServer.h"
#include "app/MainReaderForm.h"
#include "app/OfflineState.h"
#include "app/ReaderCommands.h"
#include "settings/BROptions.h"
#include "store/BRItemOps.h"
#include "sync/BRSyncAccounts.h"
#include "sync/BRSyncRun.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace brontle {
namespace {

using namespace std::chrono_literals;
using test::TReaderFixture;
using test::TRecordingServices;
using test::TStandInServer;

class TPushServices : public TRecordingServices {
public:
    TSyncPushTiming timing;
    TSyncPushTiming syncPushTiming() const override { return timing; }
};

class SyncPushTest : public ::testing::Test {
protected:
    SyncPushTest() {
        Options().SetDefaultOpmlImported(true);
        Options().SetUserLand(false);
        Options().SetDisplayTutorial(false);
        account = AddSyncAccount("Home server", server.Url(), "admin", "s3cret");
        RunSync(account, TSyncOptions{THttpClientSettings{}, {}});
        firstItem = static_cast<int>(db.scalar("SELECT MIN(ItemId) FROM SyncItem"));
    }
    // A window through its whole start-up, with the push job looking at the queue every `poll`.
    void openWindow(std::chrono::milliseconds poll) {
        auto owned = std::make_unique<TPushServices>();
        owned->timing = {poll, 1h};
        services = owned.get();
        window = std::make_unique<TMainReaderForm>(std::move(owned));
        services->offlineState().setConnectionTest([this] { return connected.load(); });
        window->show();
        window->runDeferredStartup();
    }
    bool serverReceives(const std::string& update, std::chrono::milliseconds within) {
        return QTest::qWaitFor(
            [&] {
                const auto got = server.updates();
                return std::find(got.begin(), got.end(), update) != got.end();
            },
            static_cast<int>(within.count()));
    }
    long long queued() const { return db.scalar("SELECT COUNT(*) FROM SyncQueue"); }
    TSyncAccount reloaded() const { return *FindSyncAccount("Home server"); }

    TReaderFixture db;
    TStandInServer server;
    TSyncAccount account;
    int firstItem = -1;
    std::atomic<bool> connected{true};
    TPushServices* services = nullptr;
    std::unique_ptr<TMainReaderForm> window;
};

TEST_F(SyncPushTest, MarkingAndFlaggingGoOutWithinSecondsWhileOnline) {
    openWindow(300ms);
    MarkItemsRead({firstItem}, true);
    SetItemsFlag({firstItem}, 1);
    // Article 1, field 2 (unread) to 0; field 0 (starred) to 1.
    EXPECT_TRUE(serverReceives("1 2 0", 5s));
    EXPECT_TRUE(serverReceives("1 0 1", 5s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return queued() == 0; }, 5000));
    EXPECT_TRUE(reloaded().lastError.empty());
    // Sent once: later rounds find nothing left to send.
    QTest::qWait(1000);
    EXPECT_EQ(server.updates().size(), 2u);
}

TEST_F(SyncPushTest, OfflineSendsNothingAndGoingOnlineSendsAtOnce) {
    // A poll far away: only going online can send within the test.
    openWindow(1h);
    window->commands()["blbWorkOffline"]->trigger();
    ASSERT_TRUE(services->offlineState().offline());
    MarkItemsRead({firstItem}, true);
    services->syncPush()->sendSoon(); // even asked to, it does not send while offline
    QTest::qWait(800);
    EXPECT_TRUE(server.updates().empty());
    EXPECT_EQ(queued(), 1);

    window->commands()["blbWorkOffline"]->trigger();
    ASSERT_FALSE(services->offlineState().offline());
    EXPECT_TRUE(serverReceives("1 2 0", 5s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return queued() == 0; }, 5000));
}

TEST_F(SyncPushTest, AFailedSendKeepsTheQueueAndRecordsTheReasonUntilItGoesOut) {
    server.failUpdates = true;
    openWindow(1h);
    MarkItemsRead({firstItem}, true);
    services->syncPush()->sendSoon();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reloaded().lastError.empty(); }, 5000));
    EXPECT_EQ(queued(), 1);
    const double lastSync = reloaded().lastSync;

    server.failUpdates = false;
    services->syncPush()->sendSoon(); // as going online would, without waiting for the retry
    EXPECT_TRUE(serverReceives("1 2 0", 5s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued() == 0; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reloaded().lastError.empty(); }, 5000));
    // Sending alone is no complete sync: its time stays that of the last one.
    EXPECT_EQ(reloaded().lastSync, lastSync);
}

} // namespace
} // namespace brontle
