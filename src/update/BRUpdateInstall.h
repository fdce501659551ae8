#pragma once
// What happens to an installer whose signature held. Nothing in it is ever run as a script:
//
//   - a package (".deb") goes to the desktop's package installer through `xdg-open`, started
//     directly with the file as its one argument;
//   - a portable archive (".zip") of a program that lives in a folder of the user's own is
//     unpacked over that folder, with the archive's path checks (no absolute paths, no "..", no
//     links), file by file through a staging folder, after which the program starts itself again.
//
// Any other kind of file is not installed.
#include <string>

namespace brontle {

enum class TInstallerKind {
    Package,         // ".deb"
    PortableArchive, // ".zip"
    Unsupported,
};

TInstallerKind InstallerKindOf(const std::string& fileName);

// True when the program's folder belongs to the user who runs it and may be written: an update
// may then replace the program's files in place.
bool IsUserOwnedProgramFolder(const std::string& programFolder);

// Starts `xdg-open <path>` without a shell and without waiting for it; false when it could not be
// started.
bool HandPackageToDesktop(const std::string& path);

// Unpacks the archive over programFolder. Entries are checked and extracted into a staging
// folder inside programFolder first; then each file replaces its namesake by a rename (a running
// program file is replaced, never written into), keeping the replaced file's permissions. Throws
// EArchiveError or EIOError (common/) and leaves the program's files as they were when the
// archive is refused.
void UnpackPortableUpdate(const std::string& archivePath, const std::string& programFolder);

enum class TInstallResult {
    HandedToDesktop, // the package installer has the file; this program should end
    Unpacked,        // the program's files were replaced; it should start itself again
    Refused,         // no way to install this file here; nothing was changed
};

// Installs a verified installer the way its kind allows: a package through the desktop, a
// portable archive over programFolder when that folder is the user's own.
TInstallResult InstallVerifiedUpdate(const std::string& installerPath,
                                     const std::string& programFolder);

} // namespace brontle
