/*
 * Checks that TSingleInstance lets one holder at a time take the lock kept in a folder, and that
 * the lock frees when its owner is destroyed. A later instance passes a THandOff to the first
 * through the first's socket path with sendToFirst. The sender blocks until the first
 * acknowledges, and the first reports each hand-off through the handOffReceived signal. The
 * receiving side only answers while its event loop runs, so the tests spin it with WaitUntil. The
 * last test starts the real program twice, with its runtime folder set to the one the first
 * instance was given.
 */
#include "app/SingleInstance.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

namespace brontle {
namespace {

using test::TempDir;

// Runs the event loop until `done` or the time is up.
template <class Pred> bool WaitUntil(Pred done, int ms = 20000) {
    // Each pass hands the event loop up to 50 ms of work, so one wait runs many event rounds
    // before the time limit.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asks `done` once more, so a condition met in the last round still counts even when the time
    // ran out.
    return done();
}

TEST(SingleInstance, OnlyOneHolderAndTheLockFreesWithItsOwner) {
    TempDir dir;
    auto first = std::make_unique<TSingleInstance>(QString::fromStdString(dir.str()));
    ASSERT_TRUE(first->tryBecomeFirst());
    TSingleInstance second(QString::fromStdString(dir.str()));
    // While the first object holds the lock, tryLock on the same folder must fail.
    EXPECT_FALSE(second.tryLock());
    first.reset(); // the owner ends
    // Destroying the owner is all it takes to free the lock; no explicit unlock is called.
    EXPECT_TRUE(second.tryBecomeFirst());
}

TEST(SingleInstance, HandOffInsideOneProcess) {
    TempDir dir;
    TSingleInstance first(QString::fromStdString(dir.str()));
    ASSERT_TRUE(first.tryBecomeFirst());
    std::vector<THandOff> got;
    QObject::connect(&first, &TSingleInstance::handOffReceived,
                     [&](const THandOff& h) { got.push_back(h); });
    // The sender blocks until acknowledged, so it needs the receiver on another thread... here
    // the receiver is this thread: send from a helper thread.
    std::atomic<bool> delivered{false};
    // `delivered` is atomic because the helper thread writes it while this thread may still be
    // running events; it is read only after join.
    std::thread sender([&] {
        delivered = TSingleInstance::sendToFirst(first.socketPath(),
                                                 {TCommandCode::Subscribe, "http://x/rss"});
    });
    // This thread's event loop is what lets the first instance accept and acknowledge the
    // connection, so waiting here unblocks the sender.
    EXPECT_TRUE(WaitUntil([&] { return !got.empty(); }));
    sender.join();
    EXPECT_TRUE(delivered);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (THandOff{TCommandCode::Subscribe, "http://x/rss"}));
}

TEST(SingleInstance, SendingWithoutARunningInstanceFails) {
    TempDir dir;
    // No instance ever listened on this socket path, so the send has nowhere to go and must report
    // failure.
    EXPECT_FALSE(TSingleInstance::sendToFirst(QString::fromStdString(dir.str()) + "/none.sock",
                                              {TCommandCode::BringToFront, ""}, 300));
}

#ifdef BRONTLE_READER_PATH
// Real second instances: the program started twice in quick succession hands both arguments to
// the running instance (this test process), each with its own text.
TEST(SingleInstance, TwoProgramsHandTheirArgumentsOver) {
    TempDir dir;
    // BRONTLE_DATA_DIR below points at this folder, so it has to exist before the programs start.
    std::filesystem::create_directories(dir.path() / "data");
    TSingleInstance first(QString::fromStdString(dir.str()));
    ASSERT_TRUE(first.tryBecomeFirst());
    std::vector<THandOff> got;
    QObject::connect(&first, &TSingleInstance::handOffReceived,
                     [&](const THandOff& h) { got.push_back(h); });

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pointing the children's runtime folder at the folder the first instance uses is how they
    // find its socket.
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.str()));
    env.insert("BRONTLE_DATA_DIR", QString::fromStdString((dir.path() / "data").string()));
    // HOME is the temp folder as well, which keeps the children away from the user's own home.
    env.insert("HOME", QString::fromStdString(dir.str()));
    QProcess a, b;
    for (QProcess* p : {&a, &b})
        p->setProcessEnvironment(env);
    a.start(BRONTLE_READER_PATH, {"/s", "feed://example.org/a.xml"});
    b.start(BRONTLE_READER_PATH, {"/w", "aGVsbG8gd29ybGQ="});
    // On a timeout, the first program's standard error is printed to explain why.
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 2; })) << a.readAllStandardError().data();
    for (QProcess* p : {&a, &b})
        ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(10000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    // The two programs can arrive in either order. Sorting by code puts Subscribe before
    // WeblogThis, which gives the fixed order the checks below expect.
    std::sort(got.begin(), got.end(),
              [](const THandOff& x, const THandOff& y) { return int(x.code) < int(y.code); });
    EXPECT_EQ(got[0], (THandOff{TCommandCode::Subscribe, "feed://example.org/a.xml"}));
    EXPECT_EQ(got[1], (THandOff{TCommandCode::WeblogThis, "aGVsbG8gd29ybGQ="}));
}
#endif

} // namespace
} // namespace brontle
