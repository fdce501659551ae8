// A verified installer is handed on without a shell or a script: a package to `xdg-open`, a
// portable archive unpacked over the program's folder with its path checks.
#include "common/BRArchive.h"
#include "support/TestSupport.h"
#include "update/BRUpdateInstall.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace brontle {
namespace {

namespace fs = std::filesystem;

// The kind follows the last extension and ignores case: ".DEB" is a package. "reader.deb.sh" and a
// name without an extension are unsupported.
TEST(UpdateInstallTest, KindsOfInstaller) {
    EXPECT_EQ(TInstallerKind::Package, InstallerKindOf("brontle-reader_2.1_amd64.deb"));
    EXPECT_EQ(TInstallerKind::Package, InstallerKindOf("READER.DEB"));
    EXPECT_EQ(TInstallerKind::PortableArchive, InstallerKindOf("brontle-reader-2.1.zip"));
    for (const char* name : {"setup.sh", "BrontleReaderSetup.exe", "reader.deb.sh", "reader"})
        EXPECT_EQ(TInstallerKind::Unsupported, InstallerKindOf(name)) << name;
}

TEST(UpdateInstallTest, PackageGoesToXdgOpenAsOneArgument) {
    test::TempDir temp;
    // A stand-in for the desktop's opener, first on the search path: it writes down its
    // arguments, one per line.
    const fs::path bin = temp / "bin";
    fs::create_directories(bin);
    const fs::path record = temp / "opened.txt";
    // The script writes its arguments, one per line, to a ".tmp" file and then renames it. So the
    // poll below never reads a half-written record.
    test::WriteFile(bin / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" +
                                          record.string() + ".tmp\"\nmv \"" + record.string() +
                                          ".tmp\" \"" + record.string() + "\"\n");
    // owner_all makes the script executable; without it the opener could not be started.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Puts the script's folder first on PATH for this scope only; the old value comes back when
    // path is destroyed.
    test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");

    // The name holds a space, a semicolon and a command. The test expects it to reach the opener
    // as one unchanged argument, which requires no shell to split it.
    const std::string package = (temp / "reader 2.1; rm -rf x.deb").string();
    test::WriteFile(package, "package");
    ASSERT_TRUE(HandPackageToDesktop(package));
    // The opener is started asynchronously, so this waits up to 1000 × 10 ms = 10 s for its
    // record.
    for (int i = 0; i < 1000 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(package + "\n", test::ReadFile(record));
    // Handing the package on must not delete or move it.
    EXPECT_TRUE(fs::exists(package));
}

TEST(UpdateInstallTest, PortableArchiveReplacesFilesKeepingTheirPermissions) {
    test::TempDir temp;
    const fs::path program = temp / "program";
    fs::create_directories(program / "share");
    test::WriteFile(program / "brontle-reader", "old program");
    ::chmod((program / "brontle-reader").c_str(), 0755);
    test::WriteFile(program / "share" / "keep.txt", "untouched");
    // Unpacking is tried only after this check on the program folder passes.
    ASSERT_TRUE(IsUserOwnedProgramFolder(program.string()));

    const fs::path archive = temp / "reader.zip";
    test::WriteZip(archive, {{"brontle-reader", "new program"}, {"share/new.txt", "added"}});
    UnpackPortableUpdate(archive.string(), program.string());

    EXPECT_EQ("new program", test::ReadFile(program / "brontle-reader"));
    struct stat info {};
    ASSERT_EQ(0, ::stat((program / "brontle-reader").c_str(), &info));
    EXPECT_EQ(0755u, info.st_mode & 0777);
    EXPECT_EQ("added", test::ReadFile(program / "share" / "new.txt"));
    // Files the archive does not name are left as they were; the archive replaces and adds, it
    // does not mirror.
    EXPECT_EQ("untouched", test::ReadFile(program / "share" / "keep.txt"));
    // The staging folder used during unpacking is removed afterwards.
    EXPECT_FALSE(fs::exists(program / ".brontle-update-staging"));
}

TEST(UpdateInstallTest, ArchiveReachingOutsideChangesNothing) {
    test::TempDir temp;
    const fs::path program = temp / "program";
    fs::create_directories(program);
    test::WriteFile(program / "brontle-reader", "old program");
    const fs::path archive = temp / "reader.zip";
    // "../outside.txt" resolves to the folder above the program folder.
    test::WriteZip(archive, {{"brontle-reader", "new program"}, {"../outside.txt", "escape"}});
    EXPECT_THROW(UnpackPortableUpdate(archive.string(), program.string()), EArchiveError);
    // The valid entry listed first is not applied either: one bad path rejects the whole archive.
    EXPECT_EQ("old program", test::ReadFile(program / "brontle-reader"));
    EXPECT_FALSE(fs::exists(temp / "outside.txt"));
    EXPECT_FALSE(fs::exists(program / ".brontle-update-staging"));
}

} // namespace
} // namespace brontle
