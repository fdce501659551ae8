#include "store/BRDatabaseFile.h"

#include "platform/BRPaths.h"
#include "settings/BROptions.h"
#include "store/BRDatabaseLock.h"
#include "store/BRFreePages.h"
#include "store/BRSchema.h"
#include "store/BRTree.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace brontle {

namespace fs = std::filesystem;

namespace {

// The tables a file must have to be a database of this program (the weblog tables may still be
// missing from a file that the upgrade has not seen yet).
constexpr std::string_view kRequiredTables[] = {"Feed", "FeedItem", "Comment", "Enclosure",
                                                "Control"};

// Shows the waiting window for the life of the object, on every path.
class WaitingWindowShown {
public:
    WaitingWindowShown(const WaitingWindow& window, std::string_view caption) : window_(window) {
        if (window_)
            window_(std::string(caption));
    }
    ~WaitingWindowShown() {
        if (window_)
            window_(std::nullopt);
    }

private:
    const WaitingWindow& window_;
};

void RemoveIfPresent(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

void RemoveWithSideFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        RemoveIfPresent(path + suffix);
}

std::uintmax_t SizeOrZero(const fs::path& path) {
    std::error_code error;
    auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// This thread lets go of the file; any other thread still holding it stops the operation.
void TakeFileToOurselves(const std::string& path) {
    CloseDatabase();
    if (detail::SharedConnectionCount(path) > 0)
        throw EDatabaseError("The database " + path +
                             " is still in use by another task of the program.");
}

std::string FreeDamagedName(const std::string& path) {
    std::string name = path + ".damaged";
    for (int n = 2; fs::exists(name) || fs::exists(name + "-wal"); ++n)
        name = path + ".damaged." + std::to_string(n);
    return name;
}

void CopyKeepingDate(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    std::error_code ignored;
    fs::last_write_time(to, fs::last_write_time(from), ignored);
}

// --- Durability ------------------------------------------------------------------------------
// A rename is atomic but not durable by itself: after a power cut the new name may point at a
// file whose data never reached the disk. So a file is synced before it takes a name that
// matters, and the folder after every change of names that later steps rely on.

class Descriptor {
public:
    Descriptor(const std::string& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {
        if (fd_ < 0)
            throw EDatabaseError("Cannot open " + path + ": " + std::strerror(errno));
    }
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void Sync(const std::string& path) const {
        if (::fsync(fd_) != 0)
            throw EDatabaseError("Cannot write " + path + " to the disk: " + std::strerror(errno));
    }

private:
    int fd_;
};

void SyncFile(const std::string& path) {
    Descriptor(path, O_RDONLY).Sync(path);
}

void SyncFolderOf(const std::string& path) {
    std::string folder = fs::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    Descriptor(folder, O_RDONLY | O_DIRECTORY).Sync(folder);
}

// A finished copy becomes one self-contained file on the disk: whatever its log still holds is
// folded in, and the log and its index go (a read-only check leaves them behind).
void SettleCopy(const std::string& copy) {
    {
        Connection c(copy, Connection::Mode::Existing);
        c.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    if (SizeOrZero(copy + "-wal") > 0)
        throw EDatabaseError("The copy " + copy + " could not be completed.");
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        RemoveIfPresent(copy + suffix);
    SyncFile(copy);
    SyncFolderOf(copy);
}

void Rename(const std::string& from, const std::string& to) {
    fs::rename(from, to);
    SyncFolderOf(to);
}

// --- Steps -----------------------------------------------------------------------------------

std::mutex& StepHookMutex() {
    static std::mutex mutex;
    return mutex;
}

detail::FileStepHook& StepHook() {
    static detail::FileStepHook hook;
    return hook;
}

void Step(std::string_view name) {
    detail::FileStepHook hook;
    {
        std::lock_guard lock(StepHookMutex());
        hook = StepHook();
    }
    if (hook)
        hook(name);
}

// Copies one table's readable rows, by the columns both files have. Reading stops at the first
// row the damaged file cannot give.
void SalvageTable(Connection& from, Connection& to, std::string_view table) {
    if (!from.TableExists(table))
        return;
    std::vector<std::string> columns;
    for (const auto& column : to.ColumnNames(table))
        if (from.ColumnExists(table, column))
            columns.push_back(column);
    if (columns.empty())
        return;
    std::string list, params;
    for (size_t i = 0; i < columns.size(); ++i) {
        list += (i ? ", \"" : "\"") + columns[i] + "\"";
        params += i ? ", ?" : "?";
    }
    Statement read = from.Prepare("SELECT " + list + " FROM \"" + std::string(table) + "\"");
    Statement write = to.Prepare("INSERT OR IGNORE INTO \"" + std::string(table) + "\" (" + list +
                                 ") VALUES (" + params + ")");
    Transaction transaction(to);
    try {
        while (read.Step()) {
            for (int i = 0; i < static_cast<int>(columns.size()); ++i)
                sqlite3_bind_value(write.Handle(), i + 1, sqlite3_column_value(read.Handle(), i));
            write.Execute();
            write.Reset();
        }
    } catch (const EDatabaseError&) {
        // The rest of the table is unreadable; what was read is kept.
    }
    transaction.Commit();
}

// The synchronisation's tables, parents before children. They stand beside the schema's own
// tables, and a repair must keep them too: without the account, its mapping and the newest
// article pulled, the next sync would pull every item again, and changes not yet sent would be
// lost.
constexpr std::string_view kSyncTables[] = {"SyncAccount", "SyncNode", "SyncItem", "SyncQueue"};

// The user's rules stand beside the schema's tables as well; a repair keeps them.
constexpr std::string_view kRuleTables[] = {"Rule"};

// Builds a new database at `target` from whatever rows of `source` can be read.
void Salvage(const std::string& source, const std::string& target) {
    Connection out(target, Connection::Mode::Normal);
    CreateSchema(out);
    out.Execute("PRAGMA foreign_keys=OFF");
    try {
        Connection in(source, Connection::Mode::ReadOnly);
        for (auto table : SchemaTables())
            if (table != "Control")
                SalvageTable(in, out, table);
        for (auto table : kSyncTables)
            SalvageTable(in, out, table);
        for (auto table : kRuleTables)
            SalvageTable(in, out, table);
        // The feeds' refresh record, with the user's switch that keeps a feed out of refreshes.
        SalvageTable(in, out, "FeedHealth");
        // When the items in "Deleted Items" were put there.
        SalvageTable(in, out, "ItemDeletion");
    } catch (const EDatabaseError&) {
        // Not even the schema could be read: the new database starts empty.
    }
    Transaction transaction(out);
    // Rows whose parents were lost go too, as the foreign keys demand.
    out.Execute("DELETE FROM FeedItem WHERE FeedId NOT IN (SELECT Id FROM Feed)");
    out.Execute("DELETE FROM Comment WHERE FeedItemId NOT IN (SELECT Id FROM FeedItem)");
    out.Execute("DELETE FROM Enclosure WHERE FeedItemId NOT IN (SELECT Id FROM FeedItem)");
    out.Execute("DELETE FROM WeblogAccountConfig WHERE FeedId NOT IN (SELECT Id FROM Feed)");
    out.Execute("DELETE FROM WeblogPostConfig WHERE FeedItemId NOT IN (SELECT Id FROM FeedItem)");
    out.Execute("DELETE FROM WeblogCategory WHERE WeblogId NOT IN (SELECT FeedId FROM "
                "WeblogAccountConfig)");
    out.Execute("DELETE FROM WeblogPostCategory WHERE FeedItemId NOT IN (SELECT Id FROM FeedItem)");
    out.Execute("DELETE FROM SyncAccount WHERE FolderId NOT IN (SELECT Id FROM Feed)");
    out.Execute("DELETE FROM SyncNode WHERE AccountId NOT IN (SELECT Id FROM SyncAccount) OR "
                "NodeId NOT IN (SELECT Id FROM Feed)");
    // Synced items that were lost come back from the server: their accounts pull from the start
    // again, and the articles still here are known and not stored twice.
    out.Execute("UPDATE SyncAccount SET LastArticleId = 0 WHERE Id IN (SELECT AccountId FROM "
                "SyncItem WHERE ItemId NOT IN (SELECT Id FROM FeedItem))");
    out.Execute("DELETE FROM SyncItem WHERE AccountId NOT IN (SELECT Id FROM SyncAccount) OR "
                "ItemId NOT IN (SELECT Id FROM FeedItem)");
    out.Execute("DELETE FROM SyncQueue WHERE AccountId NOT IN (SELECT Id FROM SyncAccount)");
    out.Execute("DELETE FROM FeedHealth WHERE FeedId NOT IN (SELECT Id FROM Feed)");
    out.Execute("DELETE FROM ItemDeletion WHERE FeedItemId NOT IN (SELECT Id FROM FeedItem)");
    out.Execute("UPDATE FeedItem SET PublishedDateSinceEpoch = DateDiff('d', '01-01-1980', "
                "PublishedDate) WHERE PublishedDateSinceEpoch IS NULL");
    CreateDefaultTree(out);
    AddWeblogAccountsFolder(out);
    transaction.Commit();
    out.Execute("PRAGMA foreign_keys=ON");
}

} // namespace

std::optional<std::string> DiagnoseDatabaseFile(const std::string& path, bool thorough) {
    try {
        Connection c(path, Connection::Mode::ReadOnly);
        // Reading the schema reads the header and the first page.
        auto objects = c.QueryInt("SELECT COUNT(*) FROM sqlite_master");
        if (objects.value_or(0) == 0)
            return std::nullopt;
        for (auto table : kRequiredTables)
            if (!c.TableExists(table))
                return "it is not a Brontle Reader database (no table " + std::string(table) + ")";
        if (!c.QueryText("SELECT Version FROM Control"))
            return std::string("it has no schema version");
        // Walks the tree's table, which every start reads anyway.
        c.QueryInt("SELECT COUNT(*) FROM Feed WHERE LI >= 0");
        if (thorough) {
            auto verdict = c.QueryText("PRAGMA quick_check");
            if (verdict != "ok")
                return "its structure is damaged (" + verdict.value_or("?") + ")";
        }
        return std::nullopt;
    } catch (const EDatabaseError& e) {
        // The engine's words without the path and the statement, which the caller knows.
        std::string reason = e.what();
        if (reason.rfind(path + ": ", 0) == 0)
            reason.erase(0, path.size() + 2);
        if (auto statement = reason.find(" (in \""); statement != std::string::npos)
            reason.erase(statement);
        if (auto statement = reason.find(" (preparing \""); statement != std::string::npos)
            reason.erase(statement);
        return reason;
    }
}

bool IsEmptyDatabaseFile(const std::string& path) {
    if (!fs::exists(path))
        return true;
    if (SizeOrZero(path) == 0 && SizeOrZero(path + "-wal") == 0)
        return true;
    try {
        Connection c(path, Connection::Mode::ReadOnly);
        return c.QueryInt("SELECT COUNT(*) FROM sqlite_master").value_or(0) == 0;
    } catch (const EDatabaseError&) {
        return false;
    }
}

void RecordDatabaseOptimised() {
    Options().SetTimeSinceLastDatabaseOptimisation(DatabaseNow());
}

namespace detail {

void SetFileStepHook(FileStepHook hook) {
    std::lock_guard lock(StepHookMutex());
    StepHook() = std::move(hook);
}

} // namespace detail

namespace {

// Puts a sound copy in the place of a damaged database. The damaged file and its log stay on
// disk under `kept`; `replacement` is synced and checked by the caller.
void ReplaceDamagedFile(const std::string& path, const std::string& replacement,
                        const std::string& kept) {
    Step("keep the damaged file");
    // A second name for the damaged file, not a copy: nothing can be half written. Where the
    // file system has no links, a synced copy does.
    if (::link(path.c_str(), kept.c_str()) != 0) {
        CopyKeepingDate(path, kept);
        SyncFile(kept);
    }
    SyncFolderOf(path);
    // The log belongs to the damaged file; beside the replacement it would be applied to it.
    const bool movedLog = SizeOrZero(path + "-wal") > 0;
    if (movedLog)
        fs::rename(path + "-wal", kept + "-wal");
    else
        RemoveIfPresent(path + "-wal");
    try {
        RemoveIfPresent(path + "-shm");
        RemoveIfPresent(path + "-journal");
        SyncFolderOf(path);
        Step("replace");
        Rename(replacement, path);
    } catch (...) {
        // Still the damaged file under the name: it gets its log back for the next attempt.
        std::error_code ignored;
        if (movedLog && !fs::exists(path + "-wal"))
            fs::rename(kept + "-wal", path + "-wal", ignored);
        throw;
    }
}

bool IsSoundDatabase(const std::string& path) {
    return fs::exists(path) && !IsEmptyDatabaseFile(path) && !DiagnoseDatabaseFile(path, true);
}

// A read-only look at a file leaves an empty log and its index beside it.
void RemoveEmptyLog(const std::string& path) {
    if (SizeOrZero(path + "-wal") == 0) {
        RemoveIfPresent(path + "-wal");
        RemoveIfPresent(path + "-shm");
    }
}

// Settles what an optimisation or repair ended by a crash or a power cut left behind, so that
// the database is whole under its name: the unfinished copy goes; the copy of the original made
// before an optimisation takes the database's place when the database is missing or damaged,
// and goes when the database is sound. Needs the file to itself.
void RecoverInterruptedReplacement(const std::string& path) {
    RemoveWithSideFiles(path + ".temp");
    const std::string backup = path + ".bak";
    if (!fs::exists(backup))
        return;
    if (IsSoundDatabase(path)) {
        RemoveWithSideFiles(backup);
        SyncFolderOf(path);
        return;
    }
    const bool backupSound = IsSoundDatabase(backup);
    RemoveEmptyLog(backup);
    if (!backupSound)
        return; // nothing better to offer: the damaged database goes to the repair question
    SettleCopy(backup);
    if (fs::exists(path)) {
        ReplaceDamagedFile(path, backup, FreeDamagedName(path));
    } else {
        RemoveWithSideFiles(path);
        Rename(backup, path);
    }
}

bool HasLeftovers(const std::string& path) {
    return fs::exists(path + ".temp") || fs::exists(path + ".bak");
}

} // namespace

std::string RepairDatabase(const std::string& path, const WaitingWindow& waitingWindow) {
    ExclusiveDatabaseUse exclusive(path, "repair");
    TakeFileToOurselves(path);
    WaitingWindowShown shown(waitingWindow, kFixingDatabaseCaption);
    const std::string temp = path + ".temp";
    RemoveWithSideFiles(temp);

    std::string kept;
    try {
        Step("copy");
        bool copied = false;
        try {
            Connection source(path, Connection::Mode::ReadOnly);
            source.Prepare("VACUUM INTO :Target").Bind("Target", temp).Execute();
            copied = !DiagnoseDatabaseFile(temp, true) && !IsEmptyDatabaseFile(temp);
        } catch (const EDatabaseError&) {
            copied = false;
        }
        if (!copied) {
            RemoveWithSideFiles(temp);
            Step("salvage");
            Salvage(path, temp);
        }
        Step("check");
        if (auto problem = DiagnoseDatabaseFile(temp, true))
            throw EDatabaseError("The repaired database is not sound: " + *problem);
        SettleCopy(temp);
        kept = FreeDamagedName(path);
        ReplaceDamagedFile(path, temp, kept);
    } catch (...) {
        // The database is still the damaged original; only the unfinished copy goes.
        RemoveWithSideFiles(temp);
        throw;
    }
    Step("done");
    return kept;
}

void OptimiseDatabase(const std::string& pathArgument, const WaitingWindow& waitingWindow) {
    std::string path = pathArgument.empty() ? OpenDatabasePath() : pathArgument;
    if (path.empty())
        path = GetDatabasePath();
    ExclusiveDatabaseUse exclusive(path, "optimise");
    WaitingWindowShown shown(waitingWindow, kOptimisingDatabaseCaption);
    TakeFileToOurselves(path);
    RecoverInterruptedReplacement(path);
    // Fold the log into the file so that the byte copy below is the whole database.
    Step("checkpoint");
    {
        Connection c(path, Connection::Mode::Existing);
        c.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    if (SizeOrZero(path + "-wal") > 0)
        throw EDatabaseInUse("The database " + path + " is in use by another program.");

    const std::string backup = path + ".bak";
    const std::string temp = path + ".temp";
    Step("backup");
    CopyKeepingDate(path, backup);
    SyncFile(backup);
    SyncFolderOf(path);
    RemoveWithSideFiles(temp);
    try {
        Step("compact");
        {
            Connection source(path, Connection::Mode::Existing);
            // The rewrite is the moment a store made before incremental vacuum turns to it.
            RequestIncrementalOnNextVacuum(source);
            source.Prepare("VACUUM INTO :Target").Bind("Target", temp).Execute();
        }
        Step("check");
        if (auto problem = DiagnoseDatabaseFile(temp, true))
            throw EDatabaseError("The optimised database is not sound: " + *problem);
        SettleCopy(temp);
        RemoveIfPresent(path + "-shm");
        Step("replace");
        Rename(temp, path);
    } catch (...) {
        // Before the rename the database is the original: the unfinished copy goes, the
        // ".bak" copy stays as the document of what was there.
        RemoveWithSideFiles(temp);
        throw;
    }
    // Only now that the compacted file is durable under the database's name.
    Step("remove backup");
    RemoveIfPresent(backup);
    SyncFolderOf(path);
    Step("record");
    RecordDatabaseOptimised();
}

void OpenDatabase(const OpenDatabaseOptions& options) {
    const std::string path = options.path.empty() ? GetDatabasePath() : options.path;
    detail::SetDatabasePath({});
    // Held from the first look at the file: nobody replaces it while it is checked and opened.
    auto fileLock = ProcessDatabaseLock(path);
    fileLock->HoldShared();
    if (HasLeftovers(path)) {
        // Another process with the file open settles them itself, or the last one does later.
        auto before = fileLock->Held();
        if (fileLock->TryHoldExclusive()) {
            try {
                RecoverInterruptedReplacement(path);
            } catch (...) {
                fileLock->ReturnTo(before);
                throw;
            }
            fileLock->ReturnTo(before);
        }
    }

    if (IsEmptyDatabaseFile(path)) {
        if (fs::exists(path) && SizeOrZero(path) == 0)
            RemoveWithSideFiles(path);
        {
            Connection c(path, Connection::Mode::Normal);
            MakeNewDatabaseIncremental(c);
            CreateNewDatabase(c);
        }
        RecordDatabaseOptimised(); // a new database counts as freshly optimised
    } else if (auto problem = DiagnoseDatabaseFile(path, options.thoroughCheck)) {
        const std::string message = std::string(kDatabaseCorruptQuestion);
        bool repair = options.askRepair &&
                      options.askRepair(message, std::string(kDatabaseCorruptCaption), *problem);
        if (!repair)
            throw EDatabaseCorrupt("Brontle Reader could not open your database, it may be "
                                   "corrupted: " +
                                   path + ": " + *problem);
        RepairDatabase(path, options.waitingWindow);
        RecordDatabaseOptimised();
    }

    detail::SetDatabasePath(path);
    SharedConnection(); // opens now, so that a failure shows here and not at the first query
}

} // namespace brontle
