// Registering the reader as the feed: handler where a package installed its desktop entry: the
// user gets no copy of the entry that would hide the package's (and with it the feed and OPML
// file types), only the default for feed: links.
#include "platform/BRFeedHandler.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace brontle;
using namespace brontle::test;

namespace {

class FeedHandlerPackageTest : public ::testing::Test {
protected:
    IsolatedUserFolders folders;
    ScopedEnv dataDirs{"XDG_DATA_DIRS", (folders.root() / "system-data").string()};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", (folders.root() / "system-config").string()};

    std::filesystem::path userEntry() const {
        return folders.root() / "xdg-data" / "applications" / kFeedHandlerDesktopId;
    }
    void InstallPackageEntry(const std::string& program) {
        WriteFile(folders.root() / "system-data" / "applications" / kFeedHandlerDesktopId,
                  "[Desktop Entry]\nType=Application\nName=Brontle Reader\nExec=" +
                      FeedHandlerExecLine(program) + "\nMimeType=" + kReaderMimeTypes + "\n");
    }
    std::string DefaultForFeedLinks() const {
        return IniDocument::Parse(ReadFile(folders.root() / "xdg-config" / "mimeapps.list"))
            .Get("Default Applications", kFeedSchemeMimeType)
            .value_or("");
    }
};

TEST_F(FeedHandlerPackageTest, ThePackagesEntryIsUsedAndNotHidden) {
    InstallPackageEntry("/usr/bin/brontle-reader");
    // The only entry claiming feed: links is what the desktop opens them with (xdg-mime says
    // so): the installed reader does not ask to become the default.
    EXPECT_TRUE(IsDefaultFeedHandler("/usr/bin/brontle-reader"));

    RegisterFeedHandler("/usr/bin/brontle-reader");

    EXPECT_FALSE(std::filesystem::exists(userEntry()));
    EXPECT_EQ(DefaultForFeedLinks(), kFeedHandlerDesktopId);
    EXPECT_EQ(GetFeedHandlerCommand(), "/usr/bin/brontle-reader /s %u");
    EXPECT_TRUE(IsDefaultFeedHandler("/usr/bin/brontle-reader"));
}

TEST_F(FeedHandlerPackageTest, AnotherCopyOfTheProgramStillGetsAnEntryOfItsOwn) {
    // A build or a second installation elsewhere: the package's entry would start the other one.
    InstallPackageEntry("/usr/bin/brontle-reader");

    RegisterFeedHandler("/home/me/build/brontle-reader");

    ASSERT_TRUE(std::filesystem::exists(userEntry()));
    EXPECT_EQ(DefaultForFeedLinks(), kFeedHandlerDesktopId);
    EXPECT_TRUE(IsDefaultFeedHandler("/home/me/build/brontle-reader"));
    EXPECT_FALSE(IsDefaultFeedHandler("/usr/bin/brontle-reader"));
}

} // namespace
