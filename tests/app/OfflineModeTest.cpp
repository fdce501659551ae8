// Working offline, through the window's own commands: the Work Offline button, the status bar's
// connection panel, the periodic connection check, the scheduler's report, the question before a
// refresh, and the refresh threads that fetch nothing while the reader is offline.
#include "AppTestSupport.h"
#include "app/ConnectionPanel.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/MainReaderForm.h"
#include "app/OfflineState.h"
#include "app/ReaderCommands.h"
#include "retrieval/BRUpdater.h"
#include "settings/BROptions.h"
#include "store/BRTree.h"
#include "support/LocalHttpServer.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brontle {
namespace {

using test::TReaderFixture;
using test::TRecordingServices;

// The recorded form is "caption: text", so this expected string is the caption "Offline" followed
// by the message; the state table and the refresh cases compare the last recorded error to it
// exactly.
const QString kCannotConnectError =
    "Offline: Brontle Reader cannot connect to the Internet. Please check your Internet Options.";
// Each refresh case expects exactly this one question, once per fresh window.
const QString kGoOnline =
    "You are currently working offline. Would you like Brontle Reader to go online?";

// Records errors instead of showing a box, so a test can count them and read the latest; the
// recording base supplies questions, answers and the queued feed ids.
class TOfflineServices : public TRecordingServices {
public:
    QStringList errors; // "caption: text"
    void showError(const QString& text, const QString& caption) override {
        errors << caption + ": " + text;
    }
};

class OfflineModeTest : public ::testing::Test {
protected:
    // The options are set before any window is built; the one feed's address points at port 1, and
    // the refresh tests expect its id as the only queued id.
    OfflineModeTest() {
        Options().SetDefaultOpmlImported(true);
        Options().SetUserLand(false);
        feed = db.addFeed("http://127.0.0.1:1/a.xml", db.nodeOfType(ntFeeds), "A");
    }
    // The window takes ownership of the services, so a raw pointer is kept. The connection test
    // reads `connected` on every call, so a test changes the system's state just by assigning to
    // it before an event.
    std::unique_ptr<TMainReaderForm> makeWindow() {
        auto owned = std::make_unique<TOfflineServices>();
        services = owned.get();
        auto window = std::make_unique<TMainReaderForm>(std::move(owned));
        services->offlineState().setConnectionTest([this] { return connected.load(); });
        window->show();
        return window;
    }
    TOfflineState& state() { return services->offlineState(); }
    // The Work Offline command is a checkable action: its checked state is the button being down.
    QAction* button(TMainReaderForm& w) { return w.commands()["blbWorkOffline"]; }

    TReaderFixture db;
    int feed = -1;
    // Read through the connection test each time a check, click or startup asks, so the value at
    // the moment of the event is what counts.
    std::atomic<bool> connected{true};
    TOfflineServices* services = nullptr;
};

// The state after each event, in order, as the user and the system produce them.
TEST_F(OfflineModeTest, ButtonPanelAndConnectionCheckFollowTheStateTable) {
    // CheckPass runs one periodic connection check; the two Scheduler events report a result as
    // the scheduler does, through setOfflineState.
    enum class Event { Click, PanelDoubleClick, CheckPass, SchedulerOffline, SchedulerOnline };
    // `connected` is the system's state set before the event; the rest is what must hold after it,
    // with `errors` counted from the start of the run.
    struct Step {
        const char* what;
        Event event;
        bool connected;
        bool offline;
        bool chosen;
        const char* panel;
        bool buttonDown;
        int errors;
    };
    // Rows to note: a check leaves a chosen offline state alone; the scheduler's reports move the
    // button but not the panel, which follows the check; going online without a connection stays
    // offline, unchosen, and adds one error (0 to 1 in the seventh row, 1 to 2 in the last).
    const Step steps[] = {
        {"work offline", Event::Click, true, true, true, "Working Offline", true, 0},
        {"the check leaves a chosen state alone", Event::CheckPass, true, true, true,
         "Working Offline", true, 0},
        {"back online", Event::Click, true, false, false, "Working Online", false, 0},
        {"the system loses the connection", Event::CheckPass, false, true, false, "Working Offline",
         false, 0},
        {"and finds it again", Event::CheckPass, true, false, false, "Working Online", false, 0},
        {"double click on the panel", Event::PanelDoubleClick, true, true, true, "Working Offline",
         true, 0},
        {"double click back, no connection", Event::PanelDoubleClick, false, true, false,
         "Working Offline", false, 1},
        {"the check follows the system again", Event::CheckPass, true, false, false,
         "Working Online", false, 1},
        {"the scheduler's test finds none", Event::SchedulerOffline, false, true, false,
         "Working Online", true, 1},
        {"the scheduler's test finds one", Event::SchedulerOnline, true, false, false,
         "Working Online", false, 1},
        {"work offline again", Event::Click, true, true, true, "Working Offline", true, 1},
        {"back online without a connection", Event::Click, false, true, false, "Working Offline",
         false, 2},
    };
    // Before any event the window starts online with the button up.
    auto w = makeWindow();
    TConnectionPanel* panel = w->connectionPanel();
    EXPECT_EQ(panel->text(), "Working Online");
    EXPECT_FALSE(button(*w)->isChecked());
    EXPECT_FALSE(state().offline());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        connected = s.connected;
        switch (s.event) {
        case Event::Click:
            button(*w)->trigger();
            break;
        case Event::PanelDoubleClick:
            QTest::mouseDClick(panel, Qt::LeftButton);
            break;
        case Event::CheckPass:
            state().connectionCheckPass();
            break;
        case Event::SchedulerOffline:
        case Event::SchedulerOnline:
            // SchedulerOffline passes true and SchedulerOnline false.
            state().setOfflineState(s.event == Event::SchedulerOffline);
            break;
        }
        EXPECT_EQ(state().offline(), s.offline);
        EXPECT_EQ(state().offlineChosen(), s.chosen);
        EXPECT_EQ(panel->text(), s.panel);
        EXPECT_EQ(panel->showsOffline(), QString(s.panel) == "Working Offline");
        EXPECT_EQ(button(*w)->isChecked(), s.buttonDown);
        // ASSERT rather than EXPECT, because errors.last() below needs a non-empty list.
        ASSERT_EQ(services->errors.size(), s.errors);
        if (s.errors > 0) {
            EXPECT_EQ(services->errors.last(), kCannotConnectError);
        }
    }
    // None of these events asks the user anything; only a refresh while offline does.
    EXPECT_TRUE(services->questions.isEmpty());
}

// The deferred startup records a missing connection as offline but not chosen, and reports no
// error.
TEST_F(OfflineModeTest, StartUpRecordsTheSystemsStateAndTheCheckShowsIt) {
    connected = false;
    auto w = makeWindow();
    w->runDeferredStartup();
    EXPECT_TRUE(state().offline());
    EXPECT_EQ(w->connectionPanel()->text(), "Working Offline");
    EXPECT_FALSE(button(*w)->isChecked()); // the system's state is not the user's choice
    EXPECT_TRUE(services->errors.isEmpty());
}

TEST_F(OfflineModeTest, TheSchedulersReportReachesTheWindowFromItsOwnThread) {
    auto w = makeWindow();
    // The report comes from a thread of its own, joined before the checks; qWaitFor spins the
    // event loop so that whatever the window receives as events can arrive within the 5 s.
    std::thread scheduler([this] { state().setOfflineState(true); });
    scheduler.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().offline(); }, 5000));
    EXPECT_TRUE(button(*w)->isChecked());
    EXPECT_EQ(w->connectionPanel()->text(), "Working Online"); // the panel is the check's
}

TEST_F(OfflineModeTest, RefreshWhileOfflineAsksAndDoesNothingUnlessOnlineAfter) {
    // A "no" queues nothing and stays offline; "yes" with a connection queues the feed and goes
    // online; "yes" without one stays offline and adds one error.
    struct Case {
        const char* command;
        bool answer;
        bool connected;
        bool queued;
        bool offlineAfter;
        int errors;
    };
    const Case cases[] = {
        {"blbRefreshAll", false, true, false, true, 0},
        {"blbRefreshAll", true, true, true, false, 0},
        {"blbRefreshAll", true, false, false, true, 1},
        {"blbRefresh", false, true, false, true, 0},
        {"blbRefresh", true, true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.answer ? " yes" : " no") +
                     (c.connected ? " connected" : " not connected"));
        // Each case starts from a fresh window that goes offline by the user's choice while
        // connected; only then is the case's connection set.
        connected = true;
        auto w = makeWindow();
        w->feedTree()->loadTree();
        button(*w)->trigger(); // work offline
        ASSERT_TRUE(state().offline());
        connected = c.connected;
        // The one reply the recording services give to the next question.
        services->answers = {c.answer};
        if (QString(c.command) == "blbRefresh") {
            TFeedTreePane* tree = w->feedTree();
            // A single refresh acts on the selected node, so the feed is made current first.
            tree->view()->setCurrentIndex(tree->model()->indexOf(tree->model()->nodeById(feed)));
        }
        w->commands()[c.command]->trigger();
        EXPECT_EQ(services->questions, QStringList{kGoOnline});
        EXPECT_EQ(services->queued, c.queued ? std::vector<int>{feed} : std::vector<int>{});
        EXPECT_EQ(state().offline(), c.offlineAfter);
        EXPECT_EQ(button(*w)->isChecked(), c.offlineAfter);
        EXPECT_EQ(w->connectionPanel()->text(),
                  c.offlineAfter ? "Working Offline" : "Working Online");
        EXPECT_EQ(services->errors.size(), c.errors);
    }
}

// Online, a refresh queues the feed at once without asking.
TEST_F(OfflineModeTest, RefreshWhileOnlineAsksNothing) {
    auto w = makeWindow();
    w->feedTree()->loadTree();
    w->commands()["blbRefreshAll"]->trigger();
    EXPECT_TRUE(services->questions.isEmpty());
    EXPECT_EQ(services->queued, std::vector<int>{feed});
}

// The real refresh threads with the scheduler on a short cycle against a local server.
class TSchedulingServices : public TMainWindowServices {
public:
    QStringList questions;
    QStringList errors;
    // Always answers no, so nothing here goes online by a question.
    bool askYesNo(const QString& text, const QString&, QMessageBox::Icon) override {
        questions << text;
        return false;
    }
    void showMessage(const QString&) override {}
    void showError(const QString& text, const QString&) override { errors << text; }

protected:
    // In the foreground with a 20 ms cycle, the five cycles awaited below pass well within the 10
    // s limit.
    TRefreshThreadsSettings refreshThreadsSettings() const override {
        TRefreshThreadsSettings settings;
        settings.background = false;
        settings.schedulerCycle = std::chrono::milliseconds(20);
        settings.idleWait = std::chrono::milliseconds(50);
        return settings;
    }
    int listenerPort() const override { return 0; }
};

// A one-item feed served at /due.xml.
const char* kRss = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Due</title>
<link>http://127.0.0.1/</link><description>d</description>
<item><title>One</title><link>http://127.0.0.1/1</link><guid>g1</guid></item>
</channel></rss>)";

// Offline either by the user's choice (with the system connected) or by the system reporting no
// connection.
TEST(OfflineRefreshThreads, FetchNothingWhileOffline) {
    struct Case {
        const char* name;
        bool chosen;
        bool connected;
    };
    for (const Case& c :
         {Case{"chosen by the user", true, true}, Case{"no connection reported", false, false}}) {
        SCOPED_TRACE(c.name);
        TReaderFixture db;
        test::LocalHttpServer server;
        server.Get("/due.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kRss, "application/rss+xml");
        });
        Options().SetDefaultOpmlImported(true);
        Options().SetUserLand(false);
        Options().SetPacingMilliseconds(0);
        const int due = db.addFeed(server.Url("/due.xml"), db.nodeOfType(ntFeeds), "Due");

        auto owned = std::make_unique<TSchedulingServices>();
        TSchedulingServices* services = owned.get();
        // Declared before the window, so it outlives the window whose connection test reads it by
        // reference.
        std::atomic<bool> systemConnected{c.connected};
        services->offlineState().setConnectionTest([&] { return systemConnected.load(); });
        auto w = std::make_unique<TMainReaderForm>(std::move(owned));
        w->show();
        if (c.chosen)
            w->commands()["blbWorkOffline"]->trigger();

        services->resumeFeedThreads();
        TBRSchedulerThread* scheduler = services->refreshThreads()->Scheduler();
        ASSERT_NE(scheduler, nullptr);
        // Five cycles give the scheduler time to fetch the due feed if it would; a request count
        // of zero then shows it did not.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler->Cycles() >= 5; }, 10000));
        // A subscription or an import queues its feeds directly: not while working offline.
        if (c.chosen) {
            // A direct queue call while the user chose offline leaves the fetch queue empty.
            services->queueFeeds({due});
            EXPECT_EQ(services->refreshThreads()->Slurper().QueuedCount(), 0u);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(server.RequestCount(), 0u);
        EXPECT_TRUE(services->offlineState().offline());
        EXPECT_TRUE(w->commands()["blbWorkOffline"]->isChecked()); // the scheduler said so

        // Online again: the scheduler's next cycle finds the feed due and fetches it.
        systemConnected = true;
        // The chosen case also needs the button pressed again; the other needs only the connection
        // back.
        if (c.chosen)
            w->commands()["blbWorkOffline"]->trigger();
        // The first request to the server shows that fetching resumed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount() > 0; }, 10000));
        EXPECT_FALSE(services->offlineState().offline());
        EXPECT_TRUE(services->errors.isEmpty());
        // Stops the threads while the server and database they use still exist; both are destroyed
        // at the end of this iteration.
        services->stopFeedThreads();
    }
}

} // namespace
} // namespace brontle
