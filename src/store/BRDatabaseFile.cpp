#include "store/BRDatabaseFile.h"

#include "platform/BRPaths.h"
#include "settings/BROptions.h"
#include "store/BRSchema.h"
#include "store/BRTree.h"

#include <sqlite3.h>

#include <filesystem>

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

std::string RepairDatabase(const std::string& path, const WaitingWindow& waitingWindow) {
    TakeFileToOurselves(path);
    WaitingWindowShown shown(waitingWindow, kFixingDatabaseCaption);
    const std::string temp = path + ".temp";
    RemoveWithSideFiles(temp);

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
        try {
            Salvage(path, temp);
        } catch (...) {
            RemoveWithSideFiles(temp);
            throw;
        }
    }
    if (auto problem = DiagnoseDatabaseFile(temp, true)) {
        RemoveWithSideFiles(temp);
        throw EDatabaseError("The repaired database is not sound: " + *problem);
    }

    // The damaged file and its log stay beside the new one; only then does the copy take the
    // database's name.
    const std::string kept = FreeDamagedName(path);
    CopyKeepingDate(path, kept);
    if (fs::exists(path + "-wal"))
        fs::rename(path + "-wal", kept + "-wal");
    RemoveIfPresent(path + "-shm");
    fs::rename(temp, path);
    RemoveWithSideFiles(temp);
    return kept;
}

void OptimiseDatabase(const std::string& pathArgument, const WaitingWindow& waitingWindow) {
    std::string path = pathArgument.empty() ? OpenDatabasePath() : pathArgument;
    if (path.empty())
        path = GetDatabasePath();
    WaitingWindowShown shown(waitingWindow, kOptimisingDatabaseCaption);
    // Fold the log into the file so that the byte copy below is the whole database.
    {
        Connection c(path, Connection::Mode::Existing);
        c.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    TakeFileToOurselves(path);
    if (SizeOrZero(path + "-wal") > 0)
        throw EDatabaseError("The database " + path + " is in use by another program.");

    const std::string backup = path + ".bak";
    const std::string temp = path + ".temp";
    CopyKeepingDate(path, backup);
    RemoveWithSideFiles(temp);
    try {
        Connection source(path, Connection::Mode::Existing);
        source.Prepare("VACUUM INTO :Target").Bind("Target", temp).Execute();
    } catch (...) {
        RemoveWithSideFiles(temp);
        throw;
    }
    fs::rename(temp, path);
    RemoveIfPresent(backup);
    RecordDatabaseOptimised();
}

void OpenDatabase(const OpenDatabaseOptions& options) {
    const std::string path = options.path.empty() ? GetDatabasePath() : options.path;
    detail::SetDatabasePath({});

    if (IsEmptyDatabaseFile(path)) {
        if (fs::exists(path) && SizeOrZero(path) == 0)
            RemoveWithSideFiles(path);
        {
            Connection c(path, Connection::Mode::Normal);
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
