#include "platform/BRFeedHandler.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

using namespace brontle;
using brontle::test::IsolatedUserFolders;
using brontle::test::ReadFile;
using brontle::test::ScopedEnv;
using brontle::test::WriteFile;

namespace {

// Isolated user folders, with the system-wide XDG folders pointing into the test folder too.
class FeedHandlerTest : public ::testing::Test {
protected:
    IsolatedUserFolders folders;
    ScopedEnv dataDirs{"XDG_DATA_DIRS", (folders.root() / "system-data").string()};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", (folders.root() / "system-config").string()};

    std::filesystem::path userApps() const { return folders.root() / "xdg-data" / "applications"; }
    std::filesystem::path mimeApps() const {
        return folders.root() / "xdg-config" / "mimeapps.list";
    }
    void WriteDesktopEntry(const std::filesystem::path& folder, const std::string& id,
                           const std::string& exec) {
        WriteFile(folder / id, "[Desktop Entry]\nType=Application\nName=Other\nExec=" + exec +
                                   "\nMimeType=x-scheme-handler/feed;\n");
    }
};

TEST_F(FeedHandlerTest, NothingRegisteredMeansNoCommand) {
    EXPECT_EQ(GetFeedHandlerCommand(), "");
    EXPECT_FALSE(IsDefaultFeedHandler("/opt/brontle/bin/brontle-reader"));
}

TEST_F(FeedHandlerTest, RegisteringMakesTheProgramTheDefaultAndKeepsOtherAssociations) {
    WriteFile(mimeApps(), "# mine\n"
                          "[Default Applications]\n"
                          "text/html=firefox.desktop\n"
                          "x-scheme-handler/feed=akregator.desktop\n"
                          "\n"
                          "[Added Associations]\n"
                          "image/png=gimp.desktop;\n");
    WriteDesktopEntry(userApps(), "akregator.desktop", "/usr/bin/akregator %u");
    EXPECT_EQ(GetFeedHandlerCommand(), "/usr/bin/akregator %u");
    EXPECT_FALSE(IsDefaultFeedHandler("/opt/brontle/bin/brontle-reader"));

    RegisterFeedHandler("/opt/brontle/bin/brontle-reader");

    EXPECT_EQ(GetFeedHandlerCommand(), "/opt/brontle/bin/brontle-reader /s %u");
    EXPECT_TRUE(IsDefaultFeedHandler("/opt/brontle/bin/brontle-reader"));
    EXPECT_EQ(ReadFile(mimeApps()), "# mine\n"
                                    "[Default Applications]\n"
                                    "text/html=firefox.desktop\n"
                                    "x-scheme-handler/feed=brontle-reader.desktop\n"
                                    "\n"
                                    "[Added Associations]\n"
                                    "image/png=gimp.desktop;\n");
    auto entry = IniDocument::Parse(ReadFile(userApps() / "brontle-reader.desktop"));
    // The user's entry hides the installed one, so it must claim the feed and OPML files too.
    EXPECT_EQ(entry.Get("Desktop Entry", "MimeType"),
              "x-scheme-handler/feed;application/rss+xml;application/atom+xml;text/x-opml+xml;");
    EXPECT_EQ(entry.Get("Desktop Entry", "Type"), "Application");
    EXPECT_EQ(entry.Get("Desktop Entry", "Exec"), "/opt/brontle/bin/brontle-reader /s %u");
}

TEST_F(FeedHandlerTest, AnotherProgramWhosePathMerelyStartsLikeOursIsNotUs) {
    WriteFile(mimeApps(), "[Default Applications]\nx-scheme-handler/feed=other.desktop;\n");
    WriteDesktopEntry(userApps(), "other.desktop", "/usr/bin/brontle-reader-old /s %u");
    EXPECT_FALSE(IsDefaultFeedHandler("/usr/bin/brontle-reader"));
    EXPECT_TRUE(IsDefaultFeedHandler("/usr/bin/brontle-reader-old"));
}

TEST_F(FeedHandlerTest, APathWithBlanksIsQuotedAndStillRecognised) {
    const std::string path = "/home/me/My Apps/brontle-reader";
    EXPECT_EQ(FeedHandlerExecLine(path), "\"/home/me/My Apps/brontle-reader\" /s %u");
    EXPECT_EQ(FeedHandlerExecLine("/opt/100%/x"), "/opt/100%%/x /s %u");
    RegisterFeedHandler(path);
    EXPECT_TRUE(IsDefaultFeedHandler(path));
    EXPECT_FALSE(IsDefaultFeedHandler("/home/me/My"));
}

TEST_F(FeedHandlerTest, FollowsTheListToTheFirstEntryThatExistsInSystemFolders) {
    WriteFile(folders.root() / "system-config" / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/feed=gone.desktop;sys.desktop;\n");
    WriteDesktopEntry(folders.root() / "system-data" / "applications", "sys.desktop",
                      "/usr/bin/sysreader --feed %u");
    EXPECT_EQ(GetFeedHandlerCommand(), "/usr/bin/sysreader --feed %u");
    // The user's own list takes precedence over the system's.
    RegisterFeedHandler("/usr/bin/brontle-reader");
    EXPECT_TRUE(IsDefaultFeedHandler("/usr/bin/brontle-reader"));
}

} // namespace
