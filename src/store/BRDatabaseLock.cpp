/*
 * Implements the lock file beside each database with open-file-description locks.
 * ProcessDatabaseLock hands out one DatabaseFileLock per normalised path. That lock opens path +
 * ".lock" on first use and changes its lock under its own mutex: HoldShared waits for a read lock,
 * TryHoldExclusive tries a write lock without waiting, and ReturnTo steps back down.
 * ExclusiveDatabaseUse pairs TryHoldExclusive in its constructor with ReturnTo in its destructor.
 * Once opening or locking fails with an error LockingUnavailable accepts, unavailable_ stays set
 * and every later Set reports success without touching the file.
 */
#include "store/BRDatabaseLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace brontle {

namespace {

std::string Reason(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// A read-only folder or a file system without these locks: the database stays usable, as it was
// before there were locks, rather than not at all.
bool LockingUnavailable(int error) {
    return error == EROFS || error == EACCES || error == EPERM || error == EINVAL ||
           error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

// One key per file, however the path was written.
std::string KeyOf(const std::string& databasePath) {
    std::error_code ignored;
    // When absolute() fails, the path as written is normalised instead; symbolic links are not
    // resolved, so two link names of one file give two keys.
    auto absolute = std::filesystem::absolute(databasePath, ignored);
    return (ignored ? std::filesystem::path(databasePath) : absolute).lexically_normal().string();
}

} // namespace

std::string DatabaseLockPath(const std::string& databasePath) {
    return databasePath + ".lock";
}

DatabaseFileLock::DatabaseFileLock(std::string databasePath)
    : databasePath_(std::move(databasePath)) {}

DatabaseFileLock::~DatabaseFileLock() {
    if (fd_ >= 0)
        ::close(fd_); // closing the descriptor ends its locks
}

DatabaseFileLock::Hold DatabaseFileLock::Held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void DatabaseFileLock::Open() {
    // A failed open leaves fd_ at -1 and unavailable_ unset, so the next call tries again.
    if (fd_ >= 0 || unavailable_)
        return;
    const std::string path = DatabaseLockPath(databasePath_);
    // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs started by exec.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        if (LockingUnavailable(errno)) {
            unavailable_ = true;
            return;
        }
        throw EDatabaseError(Reason("Cannot open the lock file", path, errno));
    }
}

bool DatabaseFileLock::Set(short type, bool wait) {
    if (unavailable_)
        return true;
    // Value-initialising also zeroes l_start and l_len, and a length of 0 reaches to the end of
    // the file.
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET; // the whole file; l_pid must be 0 for these locks
    for (;;) {
        if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &request) == 0)
            return true;
        if (errno == EINTR)
            continue;
        // A conflicting lock is reported as EAGAIN or EACCES depending on the system; both mean
        // "held elsewhere", not a failure.
        if (!wait && (errno == EAGAIN || errno == EACCES))
            return false;
        // Treating the lock as granted keeps the database usable where locks do not exist.
        if (LockingUnavailable(errno)) {
            unavailable_ = true;
            return true;
        }
        throw EDatabaseError(Reason("Cannot lock", DatabaseLockPath(databasePath_), errno));
    }
}

void DatabaseFileLock::HoldShared() {
    std::lock_guard lock(mutex_);
    if (held_ != Hold::None)
        return;
    Open();
    // A waiting Set only returns true or throws, so its result needs no check.
    Set(F_RDLCK, true);
    held_ = Hold::Shared;
}

bool DatabaseFileLock::TryHoldExclusive() {
    std::lock_guard lock(mutex_);
    if (held_ == Hold::Exclusive)
        return true;
    Open();
    // On the same descriptor a held read lock is converted in place; when the conversion fails,
    // the read lock stays.
    if (!Set(F_WRLCK, false))
        return false;
    held_ = Hold::Exclusive;
    return true;
}

void DatabaseFileLock::ReturnTo(Hold hold) {
    std::lock_guard lock(mutex_);
    if (hold == held_)
        return;
    // Without a descriptor (locking unavailable) there is no file lock to change, only the
    // recorded state.
    if (fd_ < 0) {
        held_ = hold;
        return;
    }
    if (hold == Hold::Exclusive)
        throw EDatabaseError("an exclusive lock is only taken by TryHoldExclusive");
    // Giving up exclusivity never has to wait.
    Set(hold == Hold::Shared ? F_RDLCK : F_UNLCK, false);
    held_ = hold;
}

std::shared_ptr<DatabaseFileLock> ProcessDatabaseLock(const std::string& databasePath) {
    static std::mutex mutex;
    static auto* locks = new std::map<std::string, std::weak_ptr<DatabaseFileLock>>;
    std::lock_guard lock(mutex);
    const std::string key = KeyOf(databasePath);
    // Entries whose lock has been released are dropped on every call, so the map does not keep
    // dead paths.
    for (auto it = locks->begin(); it != locks->end();)
        it = it->second.expired() ? locks->erase(it) : std::next(it);
    // For a new key, operator[] inserts an empty weak_ptr whose lock() yields null.
    if (auto existing = (*locks)[key].lock())
        return existing;
    auto created = std::make_shared<DatabaseFileLock>(databasePath);
    (*locks)[key] = created;
    return created;
}

ExclusiveDatabaseUse::ExclusiveDatabaseUse(const std::string& databasePath,
                                           const std::string& operation)
    : lock_(ProcessDatabaseLock(databasePath)), before_(lock_->Held()) {
    if (!lock_->TryHoldExclusive())
        throw EDatabaseInUse("Brontle Reader cannot " + operation + " the database " +
                             databasePath +
                             " now: another Brontle Reader window or brontle command has it "
                             "open. Close it and try again.");
}

ExclusiveDatabaseUse::~ExclusiveDatabaseUse() {
    try {
        // A destructor must not throw, so any error is swallowed here.
        lock_->ReturnTo(before_);
    } catch (const EDatabaseError&) {
        // Unlocking a descriptor we hold does not fail; the lock ends with the process anyway.
    }
}

} // namespace brontle
