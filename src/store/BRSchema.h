#pragma once
// The schema of the store: creation of a new database, the indexes the program's queries need,
// and the upgrade of files written by earlier versions.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

class Connection;

// The schema version this program writes into Control.Version.
inline constexpr std::string_view kSchemaVersion = "2.0f5";
// Versions UpgradeSchema knows how to bring to kSchemaVersion.
inline constexpr std::string_view kUpgradableVersions[] = {"2.0",   "2.0b3", "2.0b4",
                                                           "2.0b6", "2.0b8", "2.0f1"};

// The tables of the store, parents before children.
const std::vector<std::string_view>& SchemaTables();
// CREATE TABLE text of one table of the current schema, created under `asName` (empty: its own
// name). Throws for a table that is not part of the schema.
std::string CreateTableSql(std::string_view table, std::string_view asName = {});

// Creates every table, index and the full-text index, the synchronisation tables with their
// triggers, and the Control row, on an empty file.
void CreateSchema(Connection& connection);
// CreateSchema, then the default tree with the Weblog Accounts folder, in one transaction.
void CreateNewDatabase(Connection& connection);

// The indexes the program's queries rely on (idempotent).
void EnsureIndexes(Connection& connection);

// Control.Version, or nothing when the table or its row is missing.
std::optional<std::string> ReadSchemaVersion(Connection& connection);

// Brings a file of an earlier version to kSchemaVersion, in one transaction: an error leaves the
// file exactly as it was (and raises the error), so the next start tries the whole step again.
// A file at kSchemaVersion only gains what this program adds beside the schema (indexes, the
// full-text index, the synchronisation tables) when they are missing; a version this program does not know is left alone.
// Returns true when the version changed.
bool UpgradeSchema(Connection& connection);
bool UpgradeSchema();

// Inserts the "Weblog Accounts" folder as the next sibling of "Feeds", when there is a Feeds
// folder and no Weblog Accounts folder yet. Returns true when it was added.
bool AddWeblogAccountsFolder(Connection& connection);

} // namespace brontle
