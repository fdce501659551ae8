// A store that refuses every write under a running window: each command that fails shows its
// message in a box, the failure is logged, and the window goes on working.
#include "AppTestSupport.h"
#include "app/CommandErrorBoundary.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/MainReaderForm.h"
#include "app/ReaderCommands.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace brontle {
namespace {

using test::TRecordingServices;

// Closes every error box as it opens and keeps its text.
class TErrorBoxCatcher {
public:
    // The box runs a nested event loop, so a timer that polls every 20 ms still fires while the
    // box is open, and it can read and close the box from inside that loop.
    TErrorBoxCatcher() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Any other modal widget is left alone, so the only boxes counted are those carrying
            // the command-error name.
            if (!box || box->objectName() != QLatin1String(kCommandErrorBoxName))
                return;
            texts << box->text();
            // Accepting the box ends its nested loop, which lets the failed command return to the
            // event loop.
            box->accept();
        });
        poll_.start(20);
    }
    QStringList texts;

private:
    QTimer poll_;
};

// Keeps what the error category logs while it lives.
class TLogCatcher {
public:
    // The kept list is static and outlives each catcher, so it is emptied here; otherwise lines
    // from an earlier test would be counted.
    TLogCatcher() {
        lines().clear();
        // The handler is a lambda with no captures, so it converts to a plain function pointer;
        // that is why the lines go to a static list and not to a member.
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (QLatin1String(context.category) == QLatin1String("brontle.command"))
                    lines() << text;
            });
    }
    // The handler that was installed before this one is put back, so logging after the test works
    // as it did.
    ~TLogCatcher() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList kept;
        return kept;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

class CommandErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(qobject_cast<TReaderApplication*>(qApp), nullptr)
            << "the tests run under the reader's own application object";
        // The three items added below are unread, so each case can check the unread count stays at
        // 3.
        feed = db.addFeed("http://127.0.0.1:1/tide.xml", db.nodeOfType(ntFeeds), "Tide");
        db.addItems(feed, 3, 0);
        // The raw pointer is taken before ownership moves into the window, and it stays valid only
        // as long as the window lives.
        auto owned = std::make_unique<TRecordingServices>();
        services = owned.get();
        window = std::make_unique<TMainReaderForm>(std::move(owned));
        window->show();
        window->runDeferredStartup();
        select(feed);
    }
    void TearDown() override {
        // Writes are allowed again even when a test stops early, before the window that may still
        // write is destroyed.
        SharedConnection().Execute("PRAGMA query_only = OFF");
        window.reset();
    }

    void select(int id) {
        TFeedTreeModel* model = window->feedTree()->model();
        window->feedTree()->view()->selectionModel()->setCurrentIndex(
            model->indexOf(model->nodeById(id)), QItemSelectionModel::ClearAndSelect);
    }
    // Runs a command the way the event loop does: as a posted event.
    void post(std::function<void()> command) {
        // Because the call is queued, the command runs from the event loop and not from inside
        // this test's call stack, which is where the error boundary catches failures.
        QMetaObject::invokeMethod(window.get(), std::move(command), Qt::QueuedConnection);
    }
    void postCommand(const char* id) {
        // The id is a string literal with static lifetime, so capturing the pointer is enough.
        post([this, id] { window->commands()[QString::fromLatin1(id)]->trigger(); });
    }

    test::TReaderFixture db;
    int feed = -1;
    TRecordingServices* services = nullptr;
    std::unique_ptr<TMainReaderForm> window;
};

TEST_F(CommandErrorTest, WriteFailuresInWindowCommandsAreShownAndTheWindowGoesOn) {
    TErrorBoxCatcher boxes;
    TLogCatcher log;
    SharedConnection().Execute("PRAGMA query_only = ON"); // every write now fails
    const std::string unread =
        "SELECT COUNT(*) FROM FeedItem WHERE FeedItemStatus = 0 AND FeedId = " +
        std::to_string(feed);

    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"mark all as read", [this] { postCommand("blbFeedContextMarkAllAsRead"); }},
        {"delete", [this] { postCommand("blbFeedContextMenuDelete"); }},
        {"rename",
         [this] {
             post([this] {
                 TFeedTreeModel* model = window->feedTree()->model();
                 model->setData(model->indexOf(model->nodeById(feed)), "Renamed", Qt::EditRole);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects exactly one new box on top of the boxes already shown.
        const int shown = boxes.texts.size();
        c.run();
        // Waiting spins the event loop, which runs the posted command and the polling timer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() == shown + 1; }, 10000));
        EXPECT_TRUE(boxes.texts.last().contains("readonly")) << boxes.texts.last().toStdString();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isEnabled());
        // The feed is selected again so that every case starts from the same selection.
        select(feed);
    }
    // There is one log line for each of the three failed commands.
    EXPECT_EQ(TLogCatcher::lines().size(), 3) << TLogCatcher::lines().join("|").toStdString();
    // Nothing was written.
    EXPECT_EQ(db.scalar(unread), 3);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed WHERE UserEditedTitle = 'Renamed'"), 0);
    EXPECT_NE(window->feedTree()->model()->nodeById(feed)->userTitle, QStringLiteral("Renamed"));
    // The failed delete left the feed under Feeds rather than moving it.
    EXPECT_EQ(ParentOf(feed)->id, db.nodeOfType(ntFeeds));

    // Once the store takes writes again, the same window carries the command out.
    SharedConnection().Execute("PRAGMA query_only = OFF");
    bool ran = false;
    // The flag is set only after trigger returns, so the wait below also covers the write.
    post([&] {
        window->commands()["blbFeedContextMarkAllAsRead"]->trigger();
        ran = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
    EXPECT_EQ(db.scalar(unread), 0);
    // The successful command added no box.
    EXPECT_EQ(boxes.texts.size(), 3);
}

TEST_F(CommandErrorTest, ErrorsThatComeWhileABoxIsOpenDoNotStackBoxes) {
    TLogCatcher log;
    SharedConnection().Execute("PRAGMA query_only = ON");
    int boxesSeen = 0;
    int openAtOnce = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            open += w->objectName() == QLatin1String(kCommandErrorBoxName) && w->isVisible();
        openAtOnce = std::max(openAtOnce, open);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String(kCommandErrorBoxName))
            return;
        // Only the first box posts two more failures and runs them while it is still open.
        if (++boxesSeen == 1) {
            // Two more failures while the first box waits for the user.
            postCommand("blbFeedContextMarkAllAsRead");
            postCommand("blbFeedContextMarkAllAsRead");
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        box->accept();
    });
    poll.start(20);
    postCommand("blbFeedContextMarkAllAsRead");
    // All three failures are logged even though only one box may show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return TLogCatcher::lines().size() == 3; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(openAtOnce, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace brontle
