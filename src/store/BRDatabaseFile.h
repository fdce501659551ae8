#pragma once
// Operations on the database file as a whole: the check made when it is opened, repair of a
// damaged file and compaction ("optimisation"). OpenDatabase (BRDatabase.h) uses them.
//
// None of them ever removes a file before its replacement exists: a compacted or repaired copy
// is written beside the database (path + ".temp"), checked, synced to the disk with its folder,
// and only then renamed over it. Whatever step a crash or power cut interrupts, the next opening
// (or optimisation) finds the whole database under its name again (see OpenDatabase).
//
// Repair and optimisation need the file to themselves: another thread of this program with a
// connection, or another process with the database open (see BRDatabaseLock.h), makes them fail
// before anything is touched (EDatabaseInUse for another process); the caller goes on without.
#include "store/BRDatabase.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brontle {

// What is wrong with a database file, or nothing when it opens as a database of this program.
// The file is opened read-only; nothing is written. `thorough` adds the engine's check of every
// page. A file without any table counts as sound-but-empty (see IsEmptyDatabaseFile).
std::optional<std::string> DiagnoseDatabaseFile(const std::string& path, bool thorough = false);
// True for a missing file, a file of 0 bytes, and a database without any table.
bool IsEmptyDatabaseFile(const std::string& path);

// Makes a damaged database usable again under the same name: the engine's own copy of it when
// that yields a sound database of this program, otherwise a new database holding every row that
// could still be read (the default tree when no node could). The damaged original is kept beside
// it as path + ".damaged" (".damaged.2", ... when that name is taken). Returns the kept file's
// path. Needs the file to itself: this thread's connection is closed, and another thread's
// connection makes it fail before anything is touched.
std::string RepairDatabase(const std::string& path, const WaitingWindow& waitingWindow = {});

// Compaction: copies the file to path + ".bak", compacts it into path + ".temp" (VACUUM INTO),
// checks the copy, puts it in the database's place, removes the ".bak" copy and records the time
// as the last optimisation. On an error the remaining steps are skipped and the error raised;
// the database and the ".bak" copy then stay on disk (the next opening removes the copy once the
// database is found sound, or puts it back when the database is missing or damaged). `path`
// empty: the open database.
void OptimiseDatabase(const std::string& path = {}, const WaitingWindow& waitingWindow = {});

// Records now as the time of the last optimisation or repair (the settings' key
// TimeSinceLastDatabaseOptimisation).
void RecordDatabaseOptimised();

namespace detail {
// Called with the name of each step of a repair or optimisation just before it runs, so that a
// test can make any step fail, or end the process there, and prove that nothing is lost.
using FileStepHook = std::function<void(std::string_view step)>;
void SetFileStepHook(FileStepHook hook);
} // namespace detail

} // namespace brontle
