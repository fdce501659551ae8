#pragma once
// The database of the reader: one SQLite file (`brontle.db` in the data folder) reached through
// one connection per thread.
//
// Every thread that touches the store asks SharedConnection() for its own connection to the
// database file opened by OpenDatabase(). Each connection runs in WAL mode with a busy timeout
// and foreign keys on, so readers never block the writer and a writer waits for another instead
// of failing at once. A Transaction on a connection that is already inside one becomes a
// savepoint, which lets a caller wrap several store operations that each keep their own
// transaction.
//
// Date-times are REAL day counts since 30 December 1899, local time, the time of day as the
// fraction; yes/no values are INTEGER 0/1. Every text from outside is a bound parameter.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brontle {

// A statement the engine rejected, a lost file, a busy timeout...
struct EDatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file is not a readable database of this program (damaged, truncated, or another program's
// file). The message says so in a way that can be shown as it is.
struct EDatabaseCorrupt : EDatabaseError {
    using EDatabaseError::EDatabaseError;
};

class StatementPool;

// One prepared statement. Parameters are bound by name: "prmFeedId", ":prmFeedId" and
// "PRMFEEDID" all reach the parameter written ":prmFeedId" in the statement (names compare
// without regard to letter case, as the stored queries were always called). A statement taken
// from a connection's cache goes back there, reset and unbound, when the object is destroyed.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3_stmt* handle, std::shared_ptr<StatementPool> pool, std::string key);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds by parameter name (see above); throws EDatabaseError for an unknown name.
    template <class T> Statement& Bind(std::string_view name, const T& value) {
        BindValueAt(ParameterIndex(name), value);
        return *this;
    }
    // Binds the parameter at a 1-based position.
    template <class T> Statement& BindAt(int index, const T& value) {
        BindValueAt(index, value);
        return *this;
    }
    bool HasParameter(std::string_view name) const;
    int ParameterCount() const;
    // The parameter names as written in the statement, without their prefix character.
    std::vector<std::string> ParameterNames() const;

    // Runs the statement one step: true when a row is available.
    bool Step();
    // Runs the statement to its end and returns the number of rows it changed.
    int Execute();
    // Makes the statement ready to run again; bindings are cleared too.
    void Reset();

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    // The index of a result column by name (any letter case), or -1.
    int ColumnIndex(std::string_view name) const;
    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    bool Bool(int column) const { return Int(column) != 0; }

    sqlite3_stmt* Handle() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    // Hands the statement back to its cache, or finalises it; the object is empty afterwards.
    void Release() noexcept;
    int ParameterIndex(std::string_view name) const;
    void BindInt64(int index, std::int64_t value);
    void BindDouble(int index, double value);
    void BindText(int index, std::string_view value);
    void BindNull(int index);
    void Check(int rc) const;

    template <class T> void BindValueAt(int index, const T& value) {
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, bool>)
            BindInt64(index, value ? 1 : 0);
        else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>)
            BindInt64(index, static_cast<std::int64_t>(value));
        else if constexpr (std::is_floating_point_v<D>)
            BindDouble(index, static_cast<double>(value));
        else if constexpr (std::is_same_v<D, std::nullptr_t>)
            BindNull(index);
        else if constexpr (std::is_same_v<D, std::optional<double>> ||
                           std::is_same_v<D, std::optional<std::int64_t>> ||
                           std::is_same_v<D, std::optional<int>> ||
                           std::is_same_v<D, std::optional<std::string>>) {
            if (value)
                BindValueAt(index, *value);
            else
                BindNull(index);
        } else
            BindText(index, std::string_view(value));
    }

    sqlite3_stmt* handle_ = nullptr;
    std::shared_ptr<StatementPool> pool_;
    std::string key_;
};

// One connection to a database file. Opening applies the connection settings every part of the
// program relies on: WAL journal, busy timeout, foreign keys on, and the SQL functions of the
// store (DateDiff for day arithmetic, SearchText for the full-text index).
class Connection {
public:
    enum class Mode {
        Normal,   // create the file when missing, WAL journal
        Existing, // the file must exist; WAL journal
        ReadOnly, // read only, journal left as it is (used to salvage a damaged file)
    };
    explicit Connection(const std::string& path, Mode mode = Mode::Normal);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& Path() const { return path_; }
    sqlite3* Handle() const { return db_; }

    // Runs one or more statements without results.
    void Execute(std::string_view sql);
    // A new prepared statement, finalised when the object goes.
    Statement Prepare(std::string_view sql);
    // A prepared statement from this connection's cache: prepared on first use, handed back to
    // the cache when the object goes. Nested use of the same text gets a second statement.
    Statement Cached(std::string_view sql);
    // The stored query of that name (see BRStoredQueries.h), from the cache.
    Statement StoredQuery(std::string_view name);

    // One value of the first row of a query, or nothing when there is no row or it is null.
    std::optional<std::int64_t> QueryInt(std::string_view sql);
    std::optional<std::string> QueryText(std::string_view sql);

    int Changes() const;
    std::int64_t LastInsertId() const;
    bool InTransaction() const;

    bool TableExists(std::string_view table);
    bool ColumnExists(std::string_view table, std::string_view column);
    std::vector<std::string> ColumnNames(std::string_view table);

    // The error of the last call, for messages.
    std::string LastError() const;
    // Throws the fitting exception for an engine result code.
    [[noreturn]] void Fail(int rc, std::string_view context) const;

private:
    std::string path_;
    sqlite3* db_ = nullptr;
    std::shared_ptr<StatementPool> pool_;
    bool registered_ = false;
};

// A transaction on a connection: BEGIN IMMEDIATE, or a savepoint when the connection is already
// inside a transaction. Rolled back when destroyed without Commit().
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();
    void Rollback();

private:
    Connection& connection_;
    std::string savepoint_; // empty for an outer transaction
    bool open_ = true;
};

// A read transaction around several statements, so that they all see the same committed state.
// Inside a caller's transaction the caller's snapshot already holds and nothing is begun.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection& connection);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Connection& connection_;
    bool began_ = false;
};

// --- The program's database ---------------------------------------------------------------------

// The message and caption of the question asked when the database cannot be opened.
inline constexpr std::string_view kDatabaseCorruptQuestion =
    "Brontle Reader could not open your database, it may be corrupted. Do you want to try to fix "
    "your database?";
inline constexpr std::string_view kDatabaseCorruptCaption = "Database Corruption";
inline constexpr std::string_view kFixingDatabaseCaption =
    "Fixing database. This may take a few minutes.";
inline constexpr std::string_view kOptimisingDatabaseCaption = "Optimising Brontle Reader Database";
inline constexpr std::string_view kOptimisingDatabaseText = "Optimising database. Please wait ...";

// Asked when the database cannot be opened: (message, caption, the engine's reason) → true to
// try a repair.
using RepairQuestion = std::function<bool(const std::string& message, const std::string& caption,
                                          const std::string& reason)>;

// Shown while a long file operation (repair, optimisation) runs: called with a caption when it
// starts and with nothing when it ends.
using WaitingWindow = std::function<void(std::optional<std::string> caption)>;

struct OpenDatabaseOptions {
    std::string path;            // empty: GetDatabasePath()
    RepairQuestion askRepair;    // none: a damaged file is reported, never repaired
    WaitingWindow waitingWindow; // optional
    bool thoroughCheck = false;  // also run the engine's structural check of every page
};

// Opens the program's database for every thread. A missing or empty file is created with the
// full schema and the default tree (the Weblog Accounts folder included), and counts as freshly
// optimised. A file that is damaged or not a database of this program leads to the repair
// question; without a Yes it throws EDatabaseCorrupt and leaves the file as it was.
// What an interrupted optimisation or repair left beside the file is settled first (see
// BRDatabaseFile.h). The file's lock is held shared until the database is closed; opening waits
// while another process optimises or repairs it.
void OpenDatabase(const OpenDatabaseOptions& options = {});
// The path given to OpenDatabase, or empty.
std::string OpenDatabasePath();
// Closes this thread's connection and makes every other thread reopen its own at its next use.
void CloseDatabase();
// Forgets the open database altogether (tests, shutdown).
void ShutdownDatabase();

// This thread's connection to the open database (opened on first use). Throws EDatabaseError
// when no database has been opened.
Connection& SharedConnection();

// Nothing to do for SQLite: every connection sees committed writes at its next statement.
// Kept so that the store's steps read as they are designed.
inline void RefreshCache(Connection&) {}

// The process-wide lock that serialises inserts of items and comments. Recursive, so that a feed
// saved together with its items can hold it around its own transaction.
std::recursive_mutex& ItemInsertLock();

// A RepairQuestion that answers yes when the environment variable BRONTLE_REPAIR is "1" (the
// command-line programs' way of answering the question).
RepairQuestion RepairAnswerFromEnvironment(bool forced = false);

namespace detail {
// Points every thread's SharedConnection() at this file from their next use on, and holds the
// file's lock shared for as long as it stays the open database (see BRDatabaseLock.h).
void SetDatabasePath(const std::string& path);
// How many threads still hold a SharedConnection() to that file (this one included).
std::size_t SharedConnectionCount(const std::string& path);
} // namespace detail

// --- Date-times
// -----------------------------------------------------------------------------------

// The current local time as a day count since 30 December 1899.
double DatabaseNow();
// A local calendar time as a day count since 30 December 1899.
double DateTimeFromLocal(int year, int month, int day, int hour = 0, int minute = 0,
                         double second = 0);
// Whole days from 1 January 1980 to the date-time (the day number kept beside published dates).
std::int64_t DaysSince1980(double dateTime);

} // namespace brontle
