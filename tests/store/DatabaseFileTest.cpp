// Opening, repairing and compacting the database file: nothing is lost on any path.
#include "StoreFixture.h"
#include "store/BRDatabaseLock.h"
#include "store/BRSchema.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <future>
#include <thread>

using namespace brontle;
using namespace brontle::test;

namespace fs = std::filesystem;

namespace {

// SetUp gives every test fresh options. TearDown removes any step hook and shuts the database
// down, so a test that stops partway leaves neither to the next test.
class DatabaseFileTest : public ::testing::Test {
protected:
    void SetUp() override { RecreateOptions(); }
    void TearDown() override {
        detail::SetFileStepHook(nullptr);
        ShutdownDatabase();
    }

    // The main database file in the isolated data folder; SideFiles and RemoveDatabaseFiles find
    // related files by this name as a prefix.
    std::string Path() const { return (folders_.dataDir() / "brontle.db").string(); }

    // A database with a folder, feeds and items, closed again.
    void MakeDatabaseWithContent(int items = 20) {
        OpenDatabase();
        TAddNodeOptions options;
        // The folder goes under the ntFeeds node and the feed under the folder, giving the nested
        // rows that the repair tests later look for by title and Uri.
        options.targetNodeId = FindNodeOfType(ntFeeds)->id;
        int folder = AddNode("Kept folder", ntFolder, "", "", "", options)->id;
        options.targetNodeId = folder;
        int feed = AddNode("http://example.org/kept.xml", ntFeed, "", "", "", options)->id;
        Connection& c = SharedConnection();
        Transaction transaction(c);
        // All inserts share one transaction that is committed once; each 400-byte Description
        // makes the items fill many pages, so there is space to compact and a table spread over
        // pages to damage.
        for (int i = 0; i < items; ++i)
            c.Prepare("INSERT INTO FeedItem (FeedId, Title, Description, PermalinkTitleHash) "
                      "VALUES (:F, :T, :D, :H)")
                .Bind("F", feed)
                .Bind("T", "item " + std::to_string(i))
                .Bind("D", std::string(400, 'x'))
                .Bind("H", "hash" + std::to_string(i))
                .Execute();
        transaction.Commit();
        // After the shutdown the file on disk is what later code copies, reads or damages byte by
        // byte.
        ShutdownDatabase();
    }

    // Overwrites the page where a table or index starts with garbage.
    void DamageRootPageOf(const std::string& name) {
        int page = 0, pageSize = 0;
        {
            // A separate Connection on the existing file, not the shared one; the TRUNCATE
            // checkpoint moves every page out of the -wal file into the main file, so the page
            // overwritten below is the one later reads use. The connection closes at the end of
            // the block, before the file is written.
            Connection c(Path(), Connection::Mode::Existing);
            c.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
            Statement q = c.Prepare("SELECT rootpage FROM sqlite_master WHERE name = :N");
            q.Bind("N", name);
            ASSERT_TRUE(q.Step());
            page = static_cast<int>(q.Int(0));
            pageSize = static_cast<int>(*c.QueryInt("PRAGMA page_size"));
        }
        std::fstream file(Path(), std::ios::in | std::ios::out | std::ios::binary);
        // rootpage counts from 1, hence page - 1: root page 3 with 4096-byte pages starts at byte
        // 8192.
        file.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
        std::string garbage(static_cast<size_t>(pageSize), '\xA5');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }

    // Returns, sorted, the files named with the brontle.db prefix other than the database, its
    // -wal and -shm journals and the lock file, for example brontle.db.damaged or brontle.db.bak.
    std::vector<std::string> SideFiles() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folders_.dataDir())) {
            std::string name = entry.path().filename().string();
            if (name.rfind("brontle.db", 0) == 0 && name != "brontle.db" &&
                name != "brontle.db-wal" && name != "brontle.db-shm" && name != "brontle.db.lock")
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::int64_t Count(const std::string& sql) {
        // -1 stands for a query that gives no value, so such a result never equals a real count.
        return SharedConnection().QueryInt(sql).value_or(-1);
    }

    // Every row of the tree and of the items, as text, through the open database.
    std::string Rows() {
        std::string rows;
        // Both queries order by Id, so equal strings before and after an operation mean no row was
        // lost, changed or added; each column ends with '|' and each row with a newline.
        for (const char* sql : {"SELECT Id, Title, Uri, LI, RI, Type FROM Feed ORDER BY Id",
                                "SELECT Id, FeedId, Title, Description, PermalinkTitleHash FROM "
                                "FeedItem ORDER BY Id"}) {
            Statement q = SharedConnection().Prepare(sql);
            while (q.Step()) {
                for (int i = 0; i < q.ColumnCount(); ++i)
                    rows += q.Text(i) + "|";
                rows += "\n";
            }
        }
        return rows;
    }

    void RemoveDatabaseFiles() {
        // Removes every file with the brontle.db prefix, journals, lock and side files included,
        // so a case starts with no database at all.
        for (const auto& entry : fs::directory_iterator(folders_.dataDir()))
            if (entry.path().filename().string().rfind("brontle.db", 0) == 0)
                fs::remove(entry.path());
    }

    // Runs `operation` in a child process that ends abruptly, as in a crash, when the step
    // comes; true when it ended there.
    static bool CrashesAt(const std::string& step, const std::function<void()>& operation) {
        // The child installs the hook and runs the operation; at the named step it calls
        // _exit(42), which skips destructors and buffered writes as a crash would. An exception
        // exits with 1 and completion with 0, so only 42 shows the step was reached, and the
        // parent's hook and state stay untouched.
        pid_t child = fork();
        if (child == 0) {
            detail::SetFileStepHook([&](std::string_view name) {
                if (name == step)
                    _exit(42);
            });
            try {
                operation();
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child)
            return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 42;
    }

    // Makes `operation` fail with an error at the step; true when it did.
    static bool FailsAt(const std::string& step, const std::function<void()>& operation) {
        // A local exception type means only the injected failure counts; any other exception
        // leaves FailsAt and fails the test, and TearDown then removes the hook.
        struct Injected : std::runtime_error {
            using std::runtime_error::runtime_error;
        };
        detail::SetFileStepHook([&](std::string_view name) {
            if (name == step)
                throw Injected("injected failure at " + step);
        });
        bool failed = false;
        try {
            operation();
        } catch (const Injected&) {
            failed = true;
        }
        detail::SetFileStepHook(nullptr);
        return failed;
    }

    // Runs the operation once without interruption and returns the step names the hook reports, in
    // order, so each can later be interrupted in turn.
    static std::vector<std::string> StepsOf(const std::function<void()>& operation) {
        std::vector<std::string> steps;
        detail::SetFileStepHook([&](std::string_view name) { steps.emplace_back(name); });
        operation();
        detail::SetFileStepHook(nullptr);
        return steps;
    }

    IsolatedUserFolders folders_;
};

TEST_F(DatabaseFileTest, MissingOrEmptyFilesBecomeNewDatabases) {
    // A missing file and a zero-length file are both opened as a new database with the current
    // schema version and six Feed rows.
    for (bool emptyFile : {false, true}) {
        ShutdownDatabase();
        fs::remove(Path());
        if (emptyFile)
            WriteFile(Path(), "");
        // Setting the optimisation time to 0 lets the check below show that creating the database
        // records a time within 1/1440 of DatabaseNow().
        Options().SetTimeSinceLastDatabaseOptimisation(0);
        OpenDatabase();
        EXPECT_EQ(ReadSchemaVersion(SharedConnection()), "2.0f5");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed"), 6);
        EXPECT_LT(std::fabs(Options().GetTimeSinceLastDatabaseOptimisation() - DatabaseNow()),
                  1.0 / 1440);
    }
}

TEST_F(DatabaseFileTest, DamagedOrForeignFilesAreReportedAndLeftAsTheyWere) {
    std::string foreign;
    {
        fs::path other = folders_.root() / "other.sqlite";
        Connection c(other.string());
        c.Execute("CREATE TABLE Notes (Id INTEGER PRIMARY KEY, Body TEXT);"
                  "INSERT INTO Notes (Body) VALUES ('somebody else''s data')");
        // DELETE journal mode leaves no -wal file, so the other program's database is wholly in
        // the one file read below.
        c.Execute("PRAGMA journal_mode=DELETE");
    }
    foreign = ReadFile(folders_.root() / "other.sqlite");
    MakeDatabaseWithContent();
    std::string healthy = ReadFile(Path());

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text instead of a database", "This is not a database at all, just some notes.\n"},
        {"random bytes", std::string(8192, '\x5A')},
        {"the first half of a database", healthy.substr(0, 4096)},
        {"another program's database", foreign},
    };
    // Each case removes the journals before writing, so no -wal left from the healthy database is
    // applied to the new bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShutdownDatabase();
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(Path() + suffix);
        WriteFile(Path(), c.bytes);

        // Without askRepair the opening throws; with askRepair the question gets message, caption
        // and a non-empty reason, and answering false throws an error that names the file.
        EXPECT_THROW(OpenDatabase(), EDatabaseCorrupt);
        std::string message, caption, reason;
        OpenDatabaseOptions options;
        options.askRepair = [&](const std::string& m, const std::string& t, const std::string& r) {
            message = m;
            caption = t;
            reason = r;
            return false;
        };
        try {
            OpenDatabase(options);
            ADD_FAILURE() << "opened a damaged file";
        } catch (const EDatabaseCorrupt& e) {
            EXPECT_NE(std::string(e.what()).find("could not open your database"),
                      std::string::npos);
            EXPECT_NE(std::string(e.what()).find(Path()), std::string::npos);
        }
        EXPECT_EQ(message, "Brontle Reader could not open your database, it may be corrupted. "
                           "Do you want to try to fix your database?");
        EXPECT_EQ(caption, "Database Corruption");
        EXPECT_FALSE(reason.empty());
        // Declining leaves the bytes as written and creates no side file, and since nothing is
        // open SharedConnection throws.
        EXPECT_EQ(ReadFile(Path()), c.bytes) << "declining leaves the file untouched";
        EXPECT_TRUE(SideFiles().empty());
        EXPECT_THROW(SharedConnection(), EDatabaseError);
    }
}

TEST_F(DatabaseFileTest, RepairKeepsTheOriginalAndOpensASoundDatabase) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text instead of a database", "not a database\n"},
        {"random bytes", std::string(3000, '\x11')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShutdownDatabase();
        for (const auto& entry : fs::directory_iterator(folders_.dataDir()))
            if (entry.path().filename().string().rfind("brontle.db", 0) == 0)
                fs::remove(entry.path());
        WriteFile(Path(), c.bytes);
        // Set to 0 so the check below shows that the repair records the current time.
        Options().SetTimeSinceLastDatabaseOptimisation(0);
        std::vector<std::optional<std::string>> window;
        OpenDatabaseOptions options;
        options.askRepair = RepairAnswerFromEnvironment(true);
        // Called with the caption when the repair starts and with nullopt when it ends; exactly
        // these two calls are expected.
        options.waitingWindow = [&](std::optional<std::string> caption) {
            window.push_back(caption);
        };
        OpenDatabase(options);
        EXPECT_EQ(ReadSchemaVersion(SharedConnection()), "2.0f5");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE Type = 6"), 1);
        // The damaged bytes are kept byte for byte as brontle.db.damaged, with no other side file.
        EXPECT_EQ(SideFiles(), std::vector<std::string>{"brontle.db.damaged"});
        EXPECT_EQ(ReadFile(folders_.dataDir() / "brontle.db.damaged"), c.bytes);
        EXPECT_LT(std::fabs(Options().GetTimeSinceLastDatabaseOptimisation() - DatabaseNow()),
                  1.0 / 1440);
        ASSERT_EQ(window.size(), 2u);
        EXPECT_EQ(window[0], "Fixing database. This may take a few minutes.");
        EXPECT_EQ(window[1], std::nullopt);
    }
    // A second repair keeps the first kept file too.
    ShutdownDatabase();
    // The journals of the repaired database are removed so only these bytes count; the second kept
    // copy takes the .2 suffix and .damaged is not overwritten.
    WriteFile(Path(), "damaged again");
    for (const char* suffix : {"-wal", "-shm"})
        fs::remove(Path() + suffix);
    OpenDatabaseOptions options;
    options.askRepair = RepairAnswerFromEnvironment(true);
    OpenDatabase(options);
    EXPECT_EQ(SideFiles(),
              (std::vector<std::string>{"brontle.db.damaged", "brontle.db.damaged.2"}));
    EXPECT_EQ(ReadFile(folders_.dataDir() / "brontle.db.damaged.2"), "damaged again");
}

TEST_F(DatabaseFileTest, RepairRecoversTheRowsThatCanBeRead) {
    // A damaged index: the engine's own copy rebuilds it from the intact table.
    MakeDatabaseWithContent(200);
    DamageRootPageOf("idxFeedItemHash");
    // The quick diagnosis passes the damaged index and the thorough one catches it; with
    // thoroughCheck the opening repairs it and all 200 items remain.
    EXPECT_FALSE(DiagnoseDatabaseFile(Path(), false)) << "the quick look misses index damage";
    EXPECT_TRUE(DiagnoseDatabaseFile(Path(), true));
    OpenDatabaseOptions options;
    options.thoroughCheck = true;
    options.askRepair = RepairAnswerFromEnvironment(true);
    OpenDatabase(options);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 200);
    EXPECT_EQ(SharedConnection().QueryText("PRAGMA integrity_check"), "ok");
    ShutdownDatabase();

    // A damaged table: what can be read is copied into a new database; the tree survives.
    for (const auto& entry : fs::directory_iterator(folders_.dataDir()))
        if (entry.path().filename().string().rfind("brontle.db", 0) == 0)
            fs::remove(entry.path());
    MakeDatabaseWithContent(200);
    // With the root page of FeedItem overwritten, items may be lost, but the tree rows survive,
    // the search table matches FeedItem row for row, the damaged file is kept and no .temp copy is
    // left.
    DamageRootPageOf("FeedItem");
    OpenDatabase(options);
    EXPECT_EQ(SharedConnection().QueryText("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE Title = 'Kept folder'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE Uri = 'http://example.org/kept.xml'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE Type = 2"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItemSearch"), Count("SELECT COUNT(*) FROM FeedItem"));
    EXPECT_TRUE(fs::exists(Path() + ".damaged"));
    EXPECT_FALSE(fs::exists(Path() + ".temp"));
}

TEST_F(DatabaseFileTest, OptimiseCompactsAndKeepsEverything) {
    MakeDatabaseWithContent(2000);
    OpenDatabase();
    // Nine of every ten items are deleted, leaving 200; the checkpoint puts every page in the main
    // file before its size is taken, and the compacted file must be under half of it.
    SharedConnection().Execute("DELETE FROM FeedItem WHERE Id % 10 <> 0");
    SharedConnection().Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    auto before = fs::file_size(Path());
    Options().SetTimeSinceLastDatabaseOptimisation(0);
    std::vector<std::optional<std::string>> window;
    OptimiseDatabase({}, [&](std::optional<std::string> c) { window.push_back(c); });
    EXPECT_LT(fs::file_size(Path()), before / 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 200);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItemSearch"), 200);
    EXPECT_EQ(SharedConnection().QueryText("PRAGMA integrity_check"), "ok");
    // The compacted database must again be in wal journal mode and leave no side file; the
    // optimisation time is recorded and the waiting window is opened and closed once.
    EXPECT_EQ(SharedConnection().QueryText("PRAGMA journal_mode"), "wal");
    EXPECT_TRUE(SideFiles().empty());
    EXPECT_LT(std::fabs(Options().GetTimeSinceLastDatabaseOptimisation() - DatabaseNow()),
              1.0 / 1440);
    ASSERT_EQ(window.size(), 2u);
    EXPECT_EQ(window[0], "Optimising Brontle Reader Database");
}

TEST_F(DatabaseFileTest, FailedOptimisationLeavesTheDatabaseAndItsCopy) {
    MakeDatabaseWithContent(50);
    OpenDatabase();
    // The compacted copy cannot be written where a folder stands.
    fs::create_directories(Path() + ".temp/blocked");
    EXPECT_THROW(OptimiseDatabase(), std::exception);
    EXPECT_TRUE(fs::exists(Path() + ".bak"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 50);
    EXPECT_EQ(SharedConnection().QueryText("PRAGMA integrity_check"), "ok");
    ShutdownDatabase();
    fs::remove_all(Path() + ".temp");

    // Another task holding the database stops the optimisation before anything is touched.
    OpenDatabase();
    // The holder thread reads through its own shared connection, signals, then waits to be
    // released, so the database is in use by another thread while OptimiseDatabase runs.
    std::promise<void> holding, release;
    std::thread holder([&] {
        SharedConnection().QueryInt("SELECT COUNT(*) FROM Feed");
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    // Removing the old .bak first means its absence afterwards shows that the optimisation stopped
    // before making a copy.
    fs::remove(Path() + ".bak");
    EXPECT_THROW(OptimiseDatabase(), EDatabaseError);
    EXPECT_FALSE(fs::exists(Path() + ".bak"));
    release.set_value();
    holder.join();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 50);
}

TEST_F(DatabaseFileTest, OptimisationSurvivesAFailureOrACrashAtEveryStep) {
    MakeDatabaseWithContent(300);
    OpenDatabase();
    SharedConnection().Execute("DELETE FROM FeedItem WHERE Id % 3 = 0");
    const std::string wanted = Rows();
    ShutdownDatabase();
    // Steps are recorded on a closed database; the named steps must all be among them.
    const auto steps = StepsOf([&] { OptimiseDatabase(Path()); });
    for (const char* step : {"backup", "compact", "check", "replace", "remove backup", "record"})
        EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;

    // For every step both an injected error and a crash are tried; the next opening must give the
    // same rows, pass the integrity check and leave no side file, finishing or undoing what was
    // interrupted.
    for (const auto& step : steps) {
        for (bool crash : {false, true}) {
            SCOPED_TRACE(step + (crash ? ", crash" : ", error"));
            auto optimise = [&] { OptimiseDatabase(Path()); };
            // ASSERT stops the test when the step is never reached, since the checks after it
            // would mean nothing.
            ASSERT_TRUE(crash ? CrashesAt(step, optimise) : FailsAt(step, optimise));
            OpenDatabase();
            EXPECT_EQ(Rows(), wanted);
            EXPECT_EQ(SharedConnection().QueryText("PRAGMA integrity_check"), "ok");
            ShutdownDatabase();
            EXPECT_TRUE(SideFiles().empty()) << "the opening settles what was left";
        }
    }
}

TEST_F(DatabaseFileTest, RepairSurvivesAFailureOrACrashAtEveryStep) {
    // A damaged index (the engine's copy rebuilds it) and a damaged table (the readable rows are
    // salvaged): each repair's result is what an interrupted one must still arrive at.
    for (const char* damaged : {"idxFeedItemHash", "FeedItem"}) {
        SCOPED_TRACE(damaged);
        RemoveDatabaseFiles();
        MakeDatabaseWithContent(200);
        DamageRootPageOf(damaged);
        // Each interruption starts again from these same damaged bytes.
        const std::string damagedBytes = ReadFile(Path());
        auto restoreDamaged = [&] {
            RemoveDatabaseFiles();
            WriteFile(Path(), damagedBytes);
        };
        OpenDatabaseOptions repairing;
        repairing.thoroughCheck = true;
        repairing.askRepair = RepairAnswerFromEnvironment(true);

        const auto steps = StepsOf([&] { RepairDatabase(Path()); });
        for (const char* step : {"check", "keep the damaged file", "replace"})
            EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;
        OpenDatabase(repairing);
        // The rows after an uninterrupted repair are the result every interrupted repair must
        // still arrive at.
        const std::string wanted = Rows();
        ShutdownDatabase();
        EXPECT_NE(wanted.find("Kept folder"), std::string::npos);

        for (const auto& step : steps) {
            for (bool crash : {false, true}) {
                SCOPED_TRACE(step + (crash ? ", crash" : ", error"));
                restoreDamaged();
                auto repair = [&] { RepairDatabase(Path()); };
                ASSERT_TRUE(crash ? CrashesAt(step, repair) : FailsAt(step, repair));
                OpenDatabase(repairing);
                EXPECT_EQ(Rows(), wanted);
                EXPECT_EQ(SharedConnection().QueryText("PRAGMA integrity_check"), "ok");
                ShutdownDatabase();
                // Only side files with the .damaged prefix may remain, and brontle.db.damaged must
                // hold the damaged bytes exactly.
                for (const auto& name : SideFiles())
                    EXPECT_EQ(name.rfind("brontle.db.damaged", 0), 0u) << name;
                EXPECT_EQ(ReadFile(folders_.dataDir() / "brontle.db.damaged"), damagedBytes);
            }
        }
    }
}

TEST_F(DatabaseFileTest, WhatAnInterruptedOptimisationLeftIsSettledAtTheNextOpening) {
    MakeDatabaseWithContent(100);
    OpenDatabase();
    const std::string wanted = Rows();
    ShutdownDatabase();
    const std::string healthy = ReadFile(Path());

    struct Case {
        const char* what;
        // nullopt means the file is not written; leftBehind lists the side files expected after
        // the opening.
        std::optional<std::string> database; // nothing: missing
        std::optional<std::string> backup;
        std::optional<std::string> temp;
        std::vector<std::string> leftBehind;
    } cases[] = {
        {"the database cut short by a power cut after the rename",
         healthy.substr(0, 4096),
         healthy,
         std::nullopt,
         {"brontle.db.damaged"}},
        {"the database gone, its copy whole", std::nullopt, healthy, std::nullopt, {}},
        {"the copy cut short, the database whole",
         healthy,
         healthy.substr(0, 5000),
         std::nullopt,
         {}},
        {"an unfinished compacted copy", healthy, healthy, healthy.substr(0, 3000), {}},
    };
    // A cut-short database beside a whole .bak is replaced by the copy and kept as .damaged; a
    // missing database is restored from .bak; a cut-short .bak or a partial .temp beside a whole
    // database is removed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveDatabaseFiles();
        if (c.database)
            WriteFile(Path(), *c.database);
        if (c.backup)
            WriteFile(Path() + ".bak", *c.backup);
        if (c.temp)
            WriteFile(Path() + ".temp", *c.temp);
        OpenDatabase();
        EXPECT_EQ(Rows(), wanted);
        ShutdownDatabase();
        EXPECT_EQ(SideFiles(), c.leftBehind);
        if (!c.leftBehind.empty()) {
            // Only the first case leaves a file, and there database holds a value: the kept file
            // is the cut-short database.
            EXPECT_EQ(ReadFile(folders_.dataDir() / c.leftBehind[0]), *c.database);
        }
    }

    // With both damaged there is nothing better: the question comes, and the copy stays.
    RemoveDatabaseFiles();
    // With the database and its copy both cut short, opening throws and the .bak copy remains.
    WriteFile(Path(), healthy.substr(0, 4096));
    WriteFile(Path() + ".bak", healthy.substr(0, 4096));
    EXPECT_THROW(OpenDatabase(), EDatabaseCorrupt);
    EXPECT_EQ(SideFiles(), std::vector<std::string>{"brontle.db.bak"});
}

TEST_F(DatabaseFileTest, AnotherProcessWithTheDatabaseOpenStopsOptimisationAndRepair) {
    MakeDatabaseWithContent(50);
    const std::string before = ReadFile(Path());
    // ready carries one byte from child to parent, finish one byte from parent to child; each side
    // closes the ends it does not use.
    int ready[2], finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Another brontle process: opens the store, reads, and keeps it open until told.
        close(ready[0]);
        close(finish[1]);
        char byte = 'x';
        try {
            OpenDatabase();
            // 'r' is sent only when the child opened the database and read 50 items; any failure
            // sends 'x', and the parent expects 'r'.
            byte = SharedConnection().QueryInt("SELECT COUNT(*) FROM FeedItem") == 50 ? 'r' : 'x';
        } catch (...) {
        }
        ssize_t written = write(ready[1], &byte, 1);
        // Blocks until the parent writes to finish, holding the database open the whole time.
        ssize_t got = read(finish[0], &byte, 1);
        ShutdownDatabase();
        // _exit ends the child without running the test framework's teardown; the code is 0 only
        // when both one-byte transfers succeeded.
        _exit(written == 1 && got == 1 ? 0 : 1);
    }
    close(ready[1]);
    close(finish[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'r');

    // Whether or not this process also has the database open, optimisation and repair throw
    // EDatabaseInUse, create no side file and leave the file's bytes unchanged.
    for (bool openHereToo : {false, true}) {
        SCOPED_TRACE(openHereToo ? "open here too" : "not open here");
        if (openHereToo)
            OpenDatabase();
        try {
            OptimiseDatabase(Path());
            ADD_FAILURE() << "optimised under another process";
        } catch (const EDatabaseInUse& e) {
            EXPECT_NE(std::string(e.what()).find("cannot optimise the database"), std::string::npos)
                << e.what();
        }
        EXPECT_THROW(RepairDatabase(Path()), EDatabaseInUse);
        EXPECT_TRUE(SideFiles().empty());
        if (openHereToo) {
            EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 50) << "still usable here";
            ShutdownDatabase();
        }
    }
    EXPECT_EQ(ReadFile(Path()), before);

    // Releases the child, waits for it to close the database and exit with 0, then closes the
    // remaining pipe ends.
    ASSERT_EQ(write(finish[1], "q", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(finish[1]);

    // Once it has closed the database, the file is ours to replace.
    OpenDatabase();
    OptimiseDatabase();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 50);
    EXPECT_TRUE(SideFiles().empty());
}

} // namespace
