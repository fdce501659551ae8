/*
 * Installs an already verified installer by its file extension: a ".deb" is started through
 * xdg-open and left running, a ".zip" is extracted and moved file by file over the program folder.
 * InstallVerifiedUpdate chooses the path; for archives it first requires the folder to pass
 * IsUserOwnedProgramFolder, and UnpackPortableUpdate's exceptions reach its caller unchanged.
 */
#include "update/BRUpdateInstall.h"

#include "common/BRArchive.h"
#include "common/BRStringUtils.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace brontle {

namespace fs = std::filesystem;

// Only the ending counts and case is ignored, so "/tmp/Brontle.DEB" is a Package and "x.deb.zip" a
// PortableArchive.
TInstallerKind InstallerKindOf(const std::string& fileName) {
    const std::string name = AsciiLowerCase(fileName);
    if (name.ends_with(".deb"))
        return TInstallerKind::Package;
    if (name.ends_with(".zip"))
        return TInstallerKind::PortableArchive;
    return TInstallerKind::Unsupported;
}

bool IsUserOwnedProgramFolder(const std::string& programFolder) {
    struct stat info {};
    // stat follows links, so the test applies to the folder a link points at.
    if (::stat(programFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Both must hold: owned by the effective user, and writable as access reports it.
    return info.st_uid == ::geteuid() && ::access(programFolder.c_str(), W_OK) == 0;
}

bool HandPackageToDesktop(const std::string& path) {
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for the program; a non-zero result means no process was started.
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // The installer outlives this call; a thread of its own collects its exit.
    std::thread([pid] {
        int status = 0;
        // waitpid is retried only when a signal interrupted it; reaping the child keeps it from
        // lingering as a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void UnpackPortableUpdate(const std::string& archivePath, const std::string& programFolder) {
    const fs::path target = fs::path(programFolder);
    // The staging folder sits inside the target so every later rename stays on one file system; a
    // leftover from an earlier run is removed first.
    const fs::path staging = target / ".brontle-update-staging";
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    // Removes the staging folder on every exit, including each throw below.
    struct RemoveStaging {
        fs::path path;
        ~RemoveStaging() {
            std::error_code e;
            fs::remove_all(path, e);
        }
    } cleanup{staging};

    ExtractArchive(archivePath, staging.string() + "/");

    for (auto it = fs::recursive_directory_iterator(staging); it != fs::end(it); ++it) {
        const fs::path relative = fs::relative(it->path(), staging);
        const fs::path destination = target / relative;
        if (it->is_directory()) {
            fs::create_directories(destination);
            continue;
        }
        if (!it->is_regular_file())
            continue;
        struct stat old {};
        const bool replacing = ::stat(destination.c_str(), &old) == 0;
        if (replacing && S_ISDIR(old.st_mode))
            throw EIOError("Cannot replace the folder '" + destination.string() + "' by a file.");
        if (replacing)
            ::chmod(it->path().c_str(), old.st_mode & 07777);
        // rename points the name at the new file; a process that already opened the old file keeps
        // it.
        if (::rename(it->path().c_str(), destination.c_str()) != 0)
            throw EIOError("Cannot replace '" + destination.string() +
                           "': " + std::strerror(errno));
    }
}

TInstallResult InstallVerifiedUpdate(const std::string& installerPath,
                                     const std::string& programFolder) {
    switch (InstallerKindOf(installerPath)) {
    case TInstallerKind::Package:
        return HandPackageToDesktop(installerPath) ? TInstallResult::HandedToDesktop
                                                   : TInstallResult::Refused;
    case TInstallerKind::PortableArchive:
        if (!IsUserOwnedProgramFolder(programFolder))
            return TInstallResult::Refused;
        UnpackPortableUpdate(installerPath, programFolder);
        return TInstallResult::Unpacked;
    case TInstallerKind::Unsupported:
        break;
    }
    return TInstallResult::Refused;
}

} // namespace brontle
