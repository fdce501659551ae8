#pragma once
// Giving the free pages of the database file back to the file system without rewriting it.
//
// The engine can do that only for a file made with auto_vacuum = INCREMENTAL, which must be
// chosen before the file holds a table, or set by a VACUUM that rewrites the whole file. New
// databases are made that way; an existing one turns incremental at its next optimisation, which
// rewrites the file anyway (with its safety copy), so no start of the program ever waits for a
// surprise rewrite. Until then its free pages are reused by the engine as before.
#include "store/BRDatabase.h"

#include <cstdint>

namespace brontle {

// True when the file was made (or last optimised) with auto_vacuum = INCREMENTAL.
bool UsesIncrementalVacuum(Connection& connection);
// Makes a file that holds no table yet incremental (a VACUUM of an empty file is instant).
// Does nothing when the file already holds a table or is incremental.
void MakeNewDatabaseIncremental(Connection& connection);
// Asks that the next VACUUM of this connection (VACUUM INTO included) writes an incremental file.
void RequestIncrementalOnNextVacuum(Connection& connection);
// Frees every free page of an incremental file and returns how many went; 0 and nothing done
// for any other file, or inside a transaction.
std::int64_t ReclaimFreePages(Connection& connection);

} // namespace brontle
