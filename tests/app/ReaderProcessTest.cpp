// The program as a user starts it: real processes over a real data folder.
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <thread>

namespace brontle {
namespace {

#ifdef BRONTLE_READER_PATH

class ReaderProcessTest : public ::testing::Test {
protected:
    ReaderProcessTest() {
        std::filesystem::create_directories(data());
        std::filesystem::create_directories(runtime());
        std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
        // No start page (no browser engine needed), no questions at start.
        test::WriteFile(data() / "brontle.ini", "[Default]\nHomeAddress=\nDisplayTutorial=FALSE\n"
                                                "CheckDefault=FALSE\n");
        env = QProcessEnvironment::systemEnvironment();
        env.insert("BRONTLE_DATA_DIR", QString::fromStdString(data().string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime().string()));
        env.insert("HOME", QString::fromStdString(dir.str()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "brontle.handoff.debug=true");
    }
    std::filesystem::path data() const { return dir.path() / "data"; }
    std::filesystem::path runtime() const { return dir.path() / "runtime"; }

    test::TempDir dir;
    QProcessEnvironment env;
};

TEST_F(ReaderProcessTest, SecondInstanceHandsTheAddressToTheRunningOne) {
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(BRONTLE_READER_PATH, {});
    ASSERT_TRUE(first.waitForStarted());
    const QString socket = QString::fromStdString((runtime() / "brontle-reader.sock").string());
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(socket) && timer.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(QFileInfo::exists(socket)) << first.readAllStandardError().data();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(BRONTLE_READER_PATH, {"/s", "feed:https://example.org/news.xml"});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);

    // The running reader receives code 2 and the whole argument (33 bytes), and opens the New
    // Feed dialog with it; no feed is added until the user confirms.
    QByteArray log;
    timer.restart();
    while (!log.contains("hand-off 2 with 33 bytes") && timer.elapsed() < 20000) {
        first.waitForReadyRead(100);
        log += first.readAllStandardError();
    }
    first.terminate();
    first.waitForFinished(10000);
    EXPECT_TRUE(log.contains("hand-off 2 with 33 bytes")) << log.data();
    Connection connection((data() / "brontle.db").string(), Connection::Mode::Existing);
    EXPECT_EQ(connection.QueryInt("SELECT COUNT(*) FROM Feed WHERE Uri LIKE '%example.org%'")
                  .value_or(-1),
              0);
}

// The instance that asked for the restart may still hold the database: the new one waits for it
// to let go (here another process holds the database's lock for a moment), then optimises.
TEST_F(ReaderProcessTest, OptimisationRestartWaitsOptimisesAndClearsTheFlag) {
    auto run = [&] {
        QProcess reader;
        reader.setProcessEnvironment(env);
        reader.start(BRONTLE_READER_PATH, {"--quit-after-start"});
        EXPECT_TRUE(reader.waitForFinished(60000));
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().data();
    };
    auto lastOptimised = [&] {
        return TBROptions((data() / "brontle.ini").string()).GetTimeSinceLastDatabaseOptimisation();
    };
    run(); // makes the database
    const double before = lastOptimised();
    ASSERT_GT(before, 0.0);

    test::WriteFile(data() / "registry.ini", "[RequestOptimiseDb]\nOptimise=1\n");
    // A closing instance: holds the database's lock shared for two seconds. Record locks of a
    // plain process and the program's own locks exclude each other.
    QProcess closing;
    closing.start("python3", {"-c",
                              "import fcntl, sys, time\n"
                              "f = open(sys.argv[1], 'a+')\n"
                              "fcntl.lockf(f, fcntl.LOCK_SH)\n"
                              "print('held', flush=True)\n"
                              "time.sleep(2)\n",
                              QString::fromStdString((data() / "brontle.db.lock").string())});
    ASSERT_TRUE(closing.waitForReadyRead(10000)) << closing.readAllStandardError().data();
    ASSERT_EQ(closing.readAllStandardOutput().trimmed(), "held");
    run();
    closing.waitForFinished(10000);
    const std::string registry = test::ReadFile(data() / "registry.ini");
    EXPECT_NE(registry.find("Optimise=0"), std::string::npos) << registry;
    EXPECT_GT(lastOptimised(), before);
}

#endif

} // namespace
} // namespace brontle
