#include "store/BRFreePages.h"

namespace brontle {

namespace {

constexpr std::int64_t kIncremental = 2; // the engine's code for auto_vacuum = INCREMENTAL

} // namespace

bool UsesIncrementalVacuum(Connection& connection) {
    return connection.QueryInt("PRAGMA auto_vacuum").value_or(0) == kIncremental;
}

void MakeNewDatabaseIncremental(Connection& connection) {
    if (UsesIncrementalVacuum(connection) || connection.InTransaction())
        return;
    if (connection.QueryInt("SELECT COUNT(*) FROM sqlite_master").value_or(1) != 0)
        return;
    // The WAL journal has already written the file's header, so the setting alone would be
    // ignored; the VACUUM of a file without a table applies it at no cost.
    connection.Execute("PRAGMA auto_vacuum = INCREMENTAL");
    connection.Execute("VACUUM");
}

void RequestIncrementalOnNextVacuum(Connection& connection) {
    connection.Execute("PRAGMA auto_vacuum = INCREMENTAL");
}

std::int64_t ReclaimFreePages(Connection& connection) {
    if (connection.InTransaction() || !UsesIncrementalVacuum(connection))
        return 0;
    const std::int64_t before = connection.QueryInt("PRAGMA freelist_count").value_or(0);
    if (before == 0)
        return 0;
    connection.Execute("PRAGMA incremental_vacuum");
    return before - connection.QueryInt("PRAGMA freelist_count").value_or(0);
}

} // namespace brontle
