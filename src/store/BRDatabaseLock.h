#pragma once
// Which processes have the database file open.
//
// Every process that opens the program's database holds a shared lock on a lock file beside it
// (path + ".lock") for as long as it has the database open; optimisation and repair, which put a
// new file in the database's place, need the lock exclusively. A connection of a process that
// is not counted would go on writing into the replaced file, and its writes would be lost.
//
// The locks are advisory locks of the open file description (F_OFD_SETLK): they belong to one
// descriptor, so the one DatabaseFileLock of a path is shared by everything in the process, and
// a shared lock becomes exclusive, or stays shared, in one step. The lock file itself is never
// removed: removing it would let two processes lock two different files of the same name.
// Where no lock file can be made (a read-only folder) or the file system has no such locks, the
// database is used without them, as if no other process were there.
#include "store/BRDatabase.h"

#include <memory>
#include <mutex>
#include <string>

namespace brontle {

// The database is open in another process (another window, or a `brontle` command).
struct EDatabaseInUse : EDatabaseError {
    using EDatabaseError::EDatabaseError;
};

class DatabaseFileLock {
public:
    enum class Hold { None, Shared, Exclusive };

    explicit DatabaseFileLock(std::string databasePath);
    ~DatabaseFileLock();
    DatabaseFileLock(const DatabaseFileLock&) = delete;
    DatabaseFileLock& operator=(const DatabaseFileLock&) = delete;

    const std::string& DatabasePath() const { return databasePath_; }
    Hold Held() const;

    // Takes the lock shared, waiting while another process holds it exclusively (a replacement
    // of the file takes seconds to minutes, and using the file meanwhile would lose writes).
    // Nothing happens when this process holds it already, either way.
    void HoldShared();
    // Takes the lock exclusively without waiting; false while another process holds it in any
    // way. A shared lock held before stays held when this fails.
    bool TryHoldExclusive();
    // Back to what was held before TryHoldExclusive: shared, or nothing.
    void ReturnTo(Hold hold);

private:
    void Open();
    bool Set(short type, bool wait);

    std::string databasePath_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    bool unavailable_ = false; // no lock file can be made, or no locks on this file system
    Hold held_ = Hold::None;
};

// The process's lock of that database file, created on first use and shared by every holder in
// the process; it is released when the last holder lets go.
std::shared_ptr<DatabaseFileLock> ProcessDatabaseLock(const std::string& databasePath);

// Holds the lock exclusively for the life of the object, then returns it to what was held
// before. Throws EDatabaseInUse, naming the operation, while another process has the database.
class ExclusiveDatabaseUse {
public:
    ExclusiveDatabaseUse(const std::string& databasePath, const std::string& operation);
    ~ExclusiveDatabaseUse();
    ExclusiveDatabaseUse(const ExclusiveDatabaseUse&) = delete;
    ExclusiveDatabaseUse& operator=(const ExclusiveDatabaseUse&) = delete;

private:
    std::shared_ptr<DatabaseFileLock> lock_;
    DatabaseFileLock::Hold before_;
};

// The lock file of a database file.
std::string DatabaseLockPath(const std::string& databasePath);

} // namespace brontle
