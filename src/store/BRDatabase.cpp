#include "store/BRDatabase.h"

#include "common/BRStringUtils.h"
#include "store/BRDatabaseLock.h"
#include "store/BRFullText.h"
#include "store/BRNewItemRows.h"
#include "store/BRStoredQueries.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <unordered_map>

namespace brontle {

namespace {

// Long enough for a refresh worker's insert to finish; short enough that a stuck writer is noticed.
constexpr int kBusyTimeoutMs = 15000;
// Page cache per connection, in KiB.
constexpr int kPageCacheKiB = 16 * 1024;

// Settings of the engine for the whole process, made before its first connection. The engine
// keeps statistics of every allocation behind one process-wide mutex, on which the refresh's
// threads then queue for each allocation they make; nothing here reads those statistics.
void ConfigureEngineOnce() {
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

bool IsCorruptCode(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

[[noreturn]] void ThrowFor(int rc, const std::string& message) {
    if (IsCorruptCode(rc))
        throw EDatabaseCorrupt(message);
    throw EDatabaseError(message);
}

} // namespace

// --- Statement cache --------------------------------------------------------------------------

// Idle prepared statements of one connection, by statement text. Statements in use hold a
// reference, so a statement outliving its connection is finalised instead of pooled.
class StatementPool {
public:
    ~StatementPool() { Clear(); }

    sqlite3_stmt* Take(const std::string& key) {
        auto it = idle_.find(key);
        if (it == idle_.end())
            return nullptr;
        sqlite3_stmt* s = it->second;
        idle_.erase(it);
        return s;
    }
    void Give(const std::string& key, sqlite3_stmt* stmt) {
        if (closed_) {
            sqlite3_finalize(stmt);
            return;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        idle_.emplace(key, stmt);
    }
    void Clear() {
        for (auto& [key, stmt] : idle_)
            sqlite3_finalize(stmt);
        idle_.clear();
    }
    void Close() {
        Clear();
        closed_ = true;
    }

private:
    std::unordered_multimap<std::string, sqlite3_stmt*> idle_;
    bool closed_ = false;
};

// --- Statement
// -------------------------------------------------------------------------------------

Statement::Statement(sqlite3_stmt* handle, std::shared_ptr<StatementPool> pool, std::string key)
    : handle_(handle), pool_(std::move(pool)), key_(std::move(key)) {}

Statement::~Statement() {
    Release();
}

void Statement::Release() noexcept {
    if (!handle_)
        return;
    if (pool_)
        pool_->Give(key_, handle_);
    else
        sqlite3_finalize(handle_);
    handle_ = nullptr;
    pool_.reset();
    key_.clear();
}

Statement::Statement(Statement&& other) noexcept
    : handle_(other.handle_), pool_(std::move(other.pool_)), key_(std::move(other.key_)) {
    other.handle_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    // The statement held so far goes back first; the members stay alive to take the other's.
    Release();
    std::swap(handle_, other.handle_);
    std::swap(pool_, other.pool_);
    std::swap(key_, other.key_);
    return *this;
}

void Statement::Check(int rc) const {
    if (rc == SQLITE_OK)
        return;
    sqlite3* db = sqlite3_db_handle(handle_);
    std::string sql = sqlite3_sql(handle_) ? sqlite3_sql(handle_) : "";
    ThrowFor(rc, std::string(sqlite3_errmsg(db)) + " (in \"" + sql.substr(0, 200) + "\")");
}

int Statement::ParameterIndex(std::string_view name) const {
    std::string bare(name);
    if (!bare.empty() && (bare[0] == ':' || bare[0] == '@' || bare[0] == '$'))
        bare.erase(0, 1);
    for (char prefix : {':', '@', '$'}) {
        std::string full = prefix + bare;
        if (int i = sqlite3_bind_parameter_index(handle_, full.c_str()))
            return i;
    }
    int count = sqlite3_bind_parameter_count(handle_);
    for (int i = 1; i <= count; ++i) {
        const char* n = sqlite3_bind_parameter_name(handle_, i);
        if (n && n[0] && SameTextIgnoreCase(n + 1, bare))
            return i;
    }
    throw EDatabaseError("no parameter named " + bare + " in \"" +
                         std::string(sqlite3_sql(handle_)).substr(0, 200) + "\"");
}

bool Statement::HasParameter(std::string_view name) const {
    try {
        ParameterIndex(name);
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

int Statement::ParameterCount() const {
    return sqlite3_bind_parameter_count(handle_);
}

std::vector<std::string> Statement::ParameterNames() const {
    std::vector<std::string> names;
    for (int i = 1; i <= ParameterCount(); ++i) {
        const char* n = sqlite3_bind_parameter_name(handle_, i);
        names.push_back(n && n[0] ? std::string(n + 1) : std::string());
    }
    return names;
}

void Statement::BindInt64(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(handle_, index, value));
}
void Statement::BindDouble(int index, double value) {
    Check(sqlite3_bind_double(handle_, index, value));
}
void Statement::BindText(int index, std::string_view value) {
    Check(sqlite3_bind_text64(handle_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}
void Statement::BindNull(int index) {
    Check(sqlite3_bind_null(handle_, index));
}

bool Statement::Step() {
    int rc = sqlite3_step(handle_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The detailed message belongs to the connection; reset keeps the statement reusable.
    sqlite3* db = sqlite3_db_handle(handle_);
    std::string message = sqlite3_errmsg(db);
    std::string sql = sqlite3_sql(handle_) ? sqlite3_sql(handle_) : "";
    sqlite3_reset(handle_);
    ThrowFor(rc, message + " (in \"" + sql.substr(0, 200) + "\")");
}

int Statement::Execute() {
    while (Step()) {
    }
    return sqlite3_changes(sqlite3_db_handle(handle_));
}

void Statement::Reset() {
    sqlite3_reset(handle_);
    sqlite3_clear_bindings(handle_);
}

int Statement::ColumnCount() const {
    return sqlite3_column_count(handle_);
}

std::string Statement::ColumnName(int column) const {
    const char* n = sqlite3_column_name(handle_, column);
    return n ? n : "";
}

int Statement::ColumnIndex(std::string_view name) const {
    for (int i = 0; i < ColumnCount(); ++i)
        if (SameTextIgnoreCase(ColumnName(i), name))
            return i;
    return -1;
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(handle_, column) == SQLITE_NULL;
}
std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(handle_, column);
}
double Statement::Real(int column) const {
    return sqlite3_column_double(handle_, column);
}
std::string Statement::Text(int column) const {
    const unsigned char* t = sqlite3_column_text(handle_, column);
    if (!t)
        return {};
    return std::string(reinterpret_cast<const char*>(t),
                       static_cast<size_t>(sqlite3_column_bytes(handle_, column)));
}

// --- Connection
// ------------------------------------------------------------------------------------

namespace {

// DateDiff('d', from, to): whole days between two date-times, each a day count or a date text
// ("MM-DD-YYYY", "MM/DD/YYYY" or "YYYY-MM-DD"). Only the day interval is needed by the store.
std::optional<double> DateArgument(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default:
        break;
    }
    std::string text(reinterpret_cast<const char*>(sqlite3_value_text(v)));
    int a = 0, b = 0, c = 0;
    char s1 = 0, s2 = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c%d", &a, &s1, &b, &s2, &c) == 5 && s1 == s2 &&
        (s1 == '-' || s1 == '/')) {
        if (a > 31) // year first
            return DateTimeFromLocal(a, b, c);
        return DateTimeFromLocal(c, a, b);
    }
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    if (end && *end == '\0' && end != text.c_str())
        return number;
    return std::nullopt;
}

void DateDiffFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 3) {
        sqlite3_result_error(ctx, "DateDiff takes three arguments", -1);
        return;
    }
    const unsigned char* interval = sqlite3_value_text(argv[0]);
    if (!interval || std::string_view(reinterpret_cast<const char*>(interval)) != "d") {
        sqlite3_result_error(ctx, "DateDiff supports only the 'd' interval", -1);
        return;
    }
    auto from = DateArgument(argv[1]);
    auto to = DateArgument(argv[2]);
    if (!from || !to) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(std::trunc(*to) - std::trunc(*from)));
}

} // namespace

Connection::Connection(const std::string& path, Mode mode)
    : path_(path), pool_(std::make_shared<StatementPool>()) {
    ConfigureEngineOnce();
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == Mode::Normal)
        flags |= SQLITE_OPEN_CREATE;
    if (mode == Mode::ReadOnly)
        flags = SQLITE_OPEN_READONLY;
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        ThrowFor(rc, path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
        if (mode != Mode::ReadOnly) {
            // The first statement reads the file header: a file that is no database fails here.
            Execute("PRAGMA journal_mode=WAL");
            Execute("PRAGMA synchronous=NORMAL");
        }
        Execute("PRAGMA foreign_keys=ON");
        // The engine's default page cache (2 MB) is smaller than the item pages and the
        // full-text pages one large feed touches, so its inserts and look-ups read pages back
        // again and spill a transaction's changes early. The cache is a limit, not an
        // allocation: a connection uses only what it touches.
        Execute("PRAGMA cache_size=" + std::to_string(-kPageCacheKiB));
        RegisterStoreFunctions(db_);
        RegisterNewItemRows(db_);
        auto dateDiff = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
        rc = sqlite3_create_function_v2(db_, "DateDiff", 3, dateDiff, nullptr, DateDiffFunction,
                                        nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            Fail(rc, "registering DateDiff");
    } catch (...) {
        pool_->Close();
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

Connection::~Connection() {
    pool_->Close();
    // close_v2 waits for statements still held by callers before it frees the connection.
    sqlite3_close_v2(db_);
}

void Connection::Fail(int rc, std::string_view context) const {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    ThrowFor(rc,
             path_ + ": " + message + (context.empty() ? "" : " (" + std::string(context) + ")"));
}

std::string Connection::LastError() const {
    return db_ ? sqlite3_errmsg(db_) : "";
}

void Connection::Execute(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        ThrowFor(rc, path_ + ": " + message + " (in \"" + text.substr(0, 200) + "\")");
    }
}

Statement Connection::Prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        Fail(rc, "preparing \"" + std::string(sql.substr(0, 200)) + "\"");
    return Statement(stmt, nullptr, {});
}

Statement Connection::Cached(std::string_view sql) {
    std::string key(sql);
    if (sqlite3_stmt* stmt = pool_->Take(key))
        return Statement(stmt, pool_, std::move(key));
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        Fail(rc, "preparing \"" + key.substr(0, 200) + "\"");
    return Statement(stmt, pool_, std::move(key));
}

Statement Connection::StoredQuery(std::string_view name) {
    const StoredQueryDef* def = FindStoredQuery(name);
    if (!def)
        throw EDatabaseError("no stored query named " + std::string(name));
    return Cached(def->sql);
}

std::optional<std::int64_t> Connection::QueryInt(std::string_view sql) {
    Statement s = Cached(sql);
    if (!s.Step() || s.IsNull(0))
        return std::nullopt;
    return s.Int(0);
}

std::optional<std::string> Connection::QueryText(std::string_view sql) {
    Statement s = Cached(sql);
    if (!s.Step() || s.IsNull(0))
        return std::nullopt;
    return s.Text(0);
}

int Connection::Changes() const {
    return sqlite3_changes(db_);
}
std::int64_t Connection::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}
bool Connection::InTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

bool Connection::TableExists(std::string_view table) {
    Statement s = Cached("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND "
                         "name = :name COLLATE NOCASE");
    s.Bind("name", table);
    return s.Step();
}

std::vector<std::string> Connection::ColumnNames(std::string_view table) {
    Statement s = Cached("SELECT name FROM pragma_table_info(:table)");
    s.Bind("table", table);
    std::vector<std::string> names;
    while (s.Step())
        names.push_back(s.Text(0));
    return names;
}

bool Connection::ColumnExists(std::string_view table, std::string_view column) {
    for (const auto& name : ColumnNames(table))
        if (SameTextIgnoreCase(name, column))
            return true;
    return false;
}

// --- Transaction
// -----------------------------------------------------------------------------------

ReadSnapshot::ReadSnapshot(Connection& connection) : connection_(connection) {
    if (!connection_.InTransaction()) {
        connection_.Execute("BEGIN");
        began_ = true;
    }
}

ReadSnapshot::~ReadSnapshot() {
    if (!began_)
        return;
    try {
        connection_.Execute("COMMIT");
    } catch (...) {
        // Nothing was written: a failed end of a read leaves nothing to keep.
        try {
            connection_.Execute("ROLLBACK");
        } catch (...) {
        }
    }
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    if (connection_.InTransaction()) {
        static std::atomic<unsigned> counter{0};
        savepoint_ = "br_sp" + std::to_string(++counter);
        connection_.Execute("SAVEPOINT " + savepoint_);
    } else {
        connection_.Execute("BEGIN IMMEDIATE");
    }
}

Transaction::~Transaction() {
    if (open_) {
        try {
            Rollback();
        } catch (...) {
            // The engine may already have rolled the transaction back itself after an error.
        }
    }
}

void Transaction::Commit() {
    if (!open_)
        throw EDatabaseError("the transaction has already ended");
    if (savepoint_.empty())
        connection_.Execute("COMMIT");
    else
        connection_.Execute("RELEASE " + savepoint_);
    open_ = false;
}

void Transaction::Rollback() {
    if (!open_)
        return;
    open_ = false;
    if (savepoint_.empty()) {
        if (connection_.InTransaction())
            connection_.Execute("ROLLBACK");
    } else {
        connection_.Execute("ROLLBACK TO " + savepoint_);
        connection_.Execute("RELEASE " + savepoint_);
    }
}

// --- The program's database ----------------------------------------------------------------------

namespace {

struct DatabaseState {
    std::mutex mutex;
    std::string path;
    std::uint64_t generation = 1;
    std::map<const void*, std::string> holders; // thread → the file its connection is open on
    // Held shared while the file is open here, so that no other process replaces it meanwhile.
    std::shared_ptr<DatabaseFileLock> fileLock;
    // Connections of threads that have ended, open on the current file, for the next threads.
    // A refresh runs a thread per feed; opening a connection for each read the whole schema
    // again and started with a cold page cache and no prepared statements.
    std::vector<std::unique_ptr<Connection>> idle;
};

// Idle connections kept at most: about as many as refresh workers run at once.
constexpr std::size_t kIdleConnections = 12;

// The idle connections, taken out to be closed outside the state's lock.
std::vector<std::unique_ptr<Connection>> TakeIdle(DatabaseState& state) {
    std::vector<std::unique_ptr<Connection>> idle;
    idle.swap(state.idle);
    return idle;
}

DatabaseState& State() {
    // Never destroyed: threads may still release their connections during process exit.
    static auto* state = new DatabaseState;
    return *state;
}

// No transaction open and no statement half-way through its rows (the connection's cached
// statements are idle and reset).
bool AtRest(const Connection& connection) {
    if (connection.InTransaction())
        return false;
    for (sqlite3_stmt* s = sqlite3_next_stmt(connection.Handle(), nullptr); s != nullptr;
         s = sqlite3_next_stmt(connection.Handle(), s))
        if (sqlite3_stmt_busy(s))
            return false;
    return true;
}

struct ThreadConnection {
    std::uint64_t generation = 0;
    std::unique_ptr<Connection> connection;

    void Release() {
        if (!connection)
            return;
        auto& state = State();
        {
            std::lock_guard lock(state.mutex);
            state.holders.erase(this);
            // Only a connection at rest on the current file is handed on: no transaction left
            // open, no statement of a caller still running.
            if (generation == state.generation && state.idle.size() < kIdleConnections &&
                AtRest(*connection))
                state.idle.push_back(std::move(connection));
        }
        connection.reset();
    }
    ~ThreadConnection() { Release(); }
};

thread_local ThreadConnection tlConnection;

// Closes the idle connections when the program ends (after the main thread has handed its own
// back), so that the last one checkpoints the journal and removes it as a closed file has it.
struct IdleConnectionsAtExit {
    ~IdleConnectionsAtExit() {
        auto& state = State();
        std::vector<std::unique_ptr<Connection>> idle;
        std::lock_guard lock(state.mutex);
        idle = TakeIdle(state);
    }
};
const IdleConnectionsAtExit kIdleConnectionsAtExit;

} // namespace

namespace detail {

void SetDatabasePath(const std::string& path) {
    tlConnection.Release();
    std::shared_ptr<DatabaseFileLock> fileLock;
    if (!path.empty()) {
        fileLock = ProcessDatabaseLock(path);
        fileLock->HoldShared();
    }
    auto& state = State();
    std::vector<std::unique_ptr<Connection>> idle;
    std::lock_guard lock(state.mutex);
    state.path = path;
    ++state.generation;
    idle = TakeIdle(state);
    // The lock of a file no longer open here goes when its last holder lets go.
    state.fileLock.swap(fileLock);
}

std::size_t SharedConnectionCount(const std::string& path) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    std::size_t count = 0;
    for (const auto& [holder, file] : state.holders)
        count += file == path;
    return count;
}

} // namespace detail

std::string OpenDatabasePath() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.path;
}

Connection& SharedConnection() {
    auto& state = State();
    std::string path;
    std::uint64_t generation;
    {
        std::lock_guard lock(state.mutex);
        path = state.path;
        generation = state.generation;
    }
    if (path.empty())
        throw EDatabaseError("the database is not open");
    if (tlConnection.connection && tlConnection.generation == generation)
        return *tlConnection.connection;
    tlConnection.Release();
    std::unique_ptr<Connection> connection;
    {
        std::lock_guard lock(state.mutex);
        if (state.generation == generation && !state.idle.empty()) {
            connection = std::move(state.idle.back());
            state.idle.pop_back();
        }
    }
    if (!connection)
        connection = std::make_unique<Connection>(path, Connection::Mode::Existing);
    std::lock_guard lock(state.mutex);
    tlConnection.connection = std::move(connection);
    tlConnection.generation = generation;
    state.holders[&tlConnection] = path;
    return *tlConnection.connection;
}

void CloseDatabase() {
    tlConnection.Release();
    auto& state = State();
    std::vector<std::unique_ptr<Connection>> idle;
    std::lock_guard lock(state.mutex);
    ++state.generation;
    idle = TakeIdle(state);
}

void ShutdownDatabase() {
    detail::SetDatabasePath({});
}

std::recursive_mutex& ItemInsertLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

RepairQuestion RepairAnswerFromEnvironment(bool forced) {
    return [forced](const std::string&, const std::string&, const std::string&) {
        if (forced)
            return true;
        const char* value = std::getenv("BRONTLE_REPAIR");
        return value && std::string_view(value) == "1";
    };
}

// --- Date-times ----------------------------------------------------------------------------------

namespace {

// Days from 1 January 1970 to a proleptic Gregorian date (Howard Hinnant's algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Constant-initialised, so date conversions are right even during other files' static set-up.
constexpr std::int64_t kDay1899 = DaysFromCivil(1899, 12, 30);
constexpr std::int64_t kDay1980 = DaysFromCivil(1980, 1, 1);

} // namespace

double DateTimeFromLocal(int year, int month, int day, int hour, int minute, double second) {
    double days = static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDay1899);
    return days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

double DatabaseNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    double fraction =
        static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000) /
        1000.0;
    return DateTimeFromLocal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min, local.tm_sec + fraction);
}

std::int64_t DaysSince1980(double dateTime) {
    return static_cast<std::int64_t>(std::trunc(dateTime)) - (kDay1980 - kDay1899);
}

} // namespace brontle
