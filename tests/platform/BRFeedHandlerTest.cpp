/*
 * Checks how the reader finds, reports and claims the default handler for feed: links under the
 * XDG rules, entirely inside a test folder. The fixture points the system-wide XDG data and config
 * folders into that folder. Each test writes mimeapps.list files and desktop entries there before
 * it calls the lookup and registration functions. The last test builds a whole environment for
 * each case and, where xdg-mime is installed, also compares the reader's answer with xdg-mime's
 * own.
 */
#include "platform/BRFeedHandler.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using namespace brontle;
using brontle::test::IsolatedUserFolders;
using brontle::test::ReadFile;
using brontle::test::ScopedEnv;
using brontle::test::WriteFile;

namespace {

// What a shell command prints on its standard output.
std::string RunCapture(const std::string& command) {
    // Reads the pipe in 256-byte chunks until fread returns zero; if popen fails the result is
    // empty, and the command's exit status is ignored.
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Isolated user folders, with the system-wide XDG folders pointing into the test folder too.
class FeedHandlerTest : public ::testing::Test {
protected:
    IsolatedUserFolders folders;
    // These are declared after folders so the test folder exists first, and pointing them into it
    // keeps the host's installed entries and lists out of the lookup.
    ScopedEnv dataDirs{"XDG_DATA_DIRS", (folders.root() / "system-data").string()};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", (folders.root() / "system-config").string()};

    // This is where the tests expect the user's desktop entries and the user's own mimeapps.list
    // to be.
    std::filesystem::path userApps() const { return folders.root() / "xdg-data" / "applications"; }
    std::filesystem::path mimeApps() const {
        return folders.root() / "xdg-config" / "mimeapps.list";
    }
    void WriteDesktopEntry(const std::filesystem::path& folder, const std::string& id,
                           const std::string& exec) {
        // Each entry written here claims only the feed: scheme, so it competes with the reader for
        // feed links alone.
        WriteFile(folder / id, "[Desktop Entry]\nType=Application\nName=Other\nExec=" + exec +
                                   "\nMimeType=x-scheme-handler/feed;\n");
    }
};

TEST_F(FeedHandlerTest, NothingRegisteredMeansNoCommand) {
    EXPECT_EQ(GetFeedHandlerCommand(), "");
    EXPECT_FALSE(IsDefaultFeedHandler("/opt/brontle/bin/brontle-reader"));
}

TEST_F(FeedHandlerTest, RegisteringMakesTheProgramTheDefaultAndKeepsOtherAssociations) {
    // This user list has a comment, a second section and a blank line, so the test can show that
    // registration rewrites only the feed line.
    WriteFile(mimeApps(), "# mine\n"
                          "[Default Applications]\n"
                          "text/html=firefox.desktop\n"
                          "x-scheme-handler/feed=akregator.desktop\n"
                          "\n"
                          "[Added Associations]\n"
                          "image/png=gimp.desktop;\n");
    WriteDesktopEntry(userApps(), "akregator.desktop", "/usr/bin/akregator %u");
    // Before registering, the lookup follows the user's list to the named entry in the user's
    // applications folder and returns that entry's Exec line.
    EXPECT_EQ(GetFeedHandlerCommand(), "/usr/bin/akregator %u");
    EXPECT_FALSE(IsDefaultFeedHandler("/opt/brontle/bin/brontle-reader"));

    RegisterFeedHandler("/opt/brontle/bin/brontle-reader");

    EXPECT_EQ(GetFeedHandlerCommand(), "/opt/brontle/bin/brontle-reader /s %u");
    EXPECT_TRUE(IsDefaultFeedHandler("/opt/brontle/bin/brontle-reader"));
    // The file comes back byte for byte except for that one value, so comments, order and other
    // sections all survive.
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
    // The Exec line is the program path followed by /s and the %u field code.
    EXPECT_EQ(entry.Get("Desktop Entry", "Exec"), "/opt/brontle/bin/brontle-reader /s %u");
}

TEST_F(FeedHandlerTest, AnotherProgramWhosePathMerelyStartsLikeOursIsNotUs) {
    // Here the list value ends with a semicolon, which the lookup has to accept as a separator.
    WriteFile(mimeApps(), "[Default Applications]\nx-scheme-handler/feed=other.desktop;\n");
    WriteDesktopEntry(userApps(), "other.desktop", "/usr/bin/brontle-reader-old /s %u");
    // Recognition compares the whole program path, so a path that only begins like ours does not
    // count.
    EXPECT_FALSE(IsDefaultFeedHandler("/usr/bin/brontle-reader"));
    EXPECT_TRUE(IsDefaultFeedHandler("/usr/bin/brontle-reader-old"));
}

TEST_F(FeedHandlerTest, APathWithBlanksIsQuotedAndStillRecognised) {
    const std::string path = "/home/me/My Apps/brontle-reader";
    // A path with blanks is quoted, and a percent sign is doubled because a single % starts a
    // field code in an Exec line.
    EXPECT_EQ(FeedHandlerExecLine(path), "\"/home/me/My Apps/brontle-reader\" /s %u");
    EXPECT_EQ(FeedHandlerExecLine("/opt/100%/x"), "/opt/100%%/x /s %u");
    RegisterFeedHandler(path);
    EXPECT_TRUE(IsDefaultFeedHandler(path));
    // The quoted path is read back as one word, so its first blank-separated part does not match.
    EXPECT_FALSE(IsDefaultFeedHandler("/home/me/My"));
}

TEST_F(FeedHandlerTest, FollowsTheListToTheFirstEntryThatExistsInSystemFolders) {
    // gone.desktop has no entry in any applications folder, so the lookup moves on to sys.desktop.
    WriteFile(folders.root() / "system-config" / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/feed=gone.desktop;sys.desktop;\n");
    WriteDesktopEntry(folders.root() / "system-data" / "applications", "sys.desktop",
                      "/usr/bin/sysreader --feed %u");
    EXPECT_EQ(GetFeedHandlerCommand(), "/usr/bin/sysreader --feed %u");
    // The user's own list takes precedence over the system's.
    RegisterFeedHandler("/usr/bin/brontle-reader");
    EXPECT_TRUE(IsDefaultFeedHandler("/usr/bin/brontle-reader"));
}

// The installed reader must agree with `xdg-mime query default` about who opens feed: links, or
// it asks to become the default when it already is. Each case is checked against the pinned
// answer and, where xdg-utils is installed, against xdg-mime itself in the same folders.
TEST_F(FeedHandlerTest, FindsTheDefaultTheWayTheDesktopDoes) {
    // One scenario: the files to write under the case's root and the entry id the lookup should
    // return.
    struct Case {
        const char* name;
        const char* desktops;                                   // XDG_CURRENT_DESKTOP
        std::vector<std::pair<std::string, std::string>> files; // relative to the test folder
        const char* expected;
    };
    const std::string ours = "[Desktop Entry]\nType=Application\nName=Ours\nExec=@BIN@/ours /s "
                             "%u\nMimeType=x-scheme-handler/feed;application/rss+xml;\n";
    const std::string other = "[Desktop Entry]\nType=Application\nName=Other\nExec=@BIN@/other "
                              "%u\nMimeType=x-scheme-handler/feed;\n";
    // This is the same entry as other with InitialPreference=5 added, which wins over ours when
    // both merely claim the type.
    const std::string preferred = other + "InitialPreference=5\n";
    const std::vector<Case> cases = {
        {"the package's entry named by the desktop database's cache",
         "",
         {{"system-data/applications/ours.desktop", ours},
          {"system-data/applications/mimeinfo.cache",
           "[MIME Cache]\nx-scheme-handler/feed=ours.desktop;other.desktop;\n"},
          {"system-data/applications/other.desktop", other}},
         "ours.desktop"},
        {"defaults.list before the cache",
         "",
         {{"system-data/applications/ours.desktop", ours},
          {"system-data/applications/other.desktop", other},
          {"system-data/applications/defaults.list",
           "[Default Applications]\nx-scheme-handler/feed=other.desktop\n"},
          {"system-data/applications/mimeinfo.cache",
           "[MIME Cache]\nx-scheme-handler/feed=ours.desktop;\n"}},
         "other.desktop"},
        {"the only entry claiming the type, without any cache",
         "",
         {{"system-data/applications/ours.desktop", ours}},
         "ours.desktop"},
        {"the higher InitialPreference among claiming entries",
         "",
         {{"system-data/applications/a-ours.desktop", ours},
          {"system-data/applications/b-other.desktop", preferred}},
         "b-other.desktop"},
        {"the current desktop's list before the common one",
         "X-Test:XFCE",
         {{"system-data/applications/ours.desktop", ours},
          {"system-data/applications/other.desktop", other},
          {"xdg-config/mimeapps.list",
           "[Default Applications]\nx-scheme-handler/feed=ours.desktop\n"},
          {"xdg-config/xfce-mimeapps.list",
           "[Default Applications]\nx-scheme-handler/feed=other.desktop\n"}},
         "other.desktop"},
        {"a user list naming a removed entry falls through to the system's choice",
         "",
         {{"system-data/applications/ours.desktop", ours},
          {"xdg-config/mimeapps.list",
           "[Default Applications]\nx-scheme-handler/feed=gone.desktop\n"},
          {"system-data/applications/mimeinfo.cache",
           "[MIME Cache]\nx-scheme-handler/feed=ours.desktop;\n"}},
         "ours.desktop"},
    };
    // Checked once; without xdg-mime, only the pinned answers are compared.
    const bool haveXdgMime = std::system("command -v xdg-mime >/dev/null 2>&1") == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh root, so the files written for one scenario cannot affect the
        // next.
        brontle::test::TempDir root;
        const auto bin = root.path() / "bin";
        for (const char* program : {"ours", "other"}) {
            // These are executable shell scripts, so the programs named by the Exec lines exist.
            WriteFile(bin / program, "#!/bin/sh\n");
            std::filesystem::permissions(bin / program, std::filesystem::perms::owner_all);
        }
        ScopedEnv home("HOME", root.path().string());
        ScopedEnv dataHome("XDG_DATA_HOME", (root.path() / "xdg-data").string());
        ScopedEnv configHome("XDG_CONFIG_HOME", (root.path() / "xdg-config").string());
        ScopedEnv data("XDG_DATA_DIRS", (root.path() / "system-data").string());
        ScopedEnv config("XDG_CONFIG_DIRS", (root.path() / "system-config").string());
        // Set for each case and empty unless the case names desktops; with X-Test:XFCE, the case
        // expects xfce-mimeapps.list to win over mimeapps.list.
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktops);
        // This is emptied along with KDE_FULL_SESSION, so values from the host session do not
        // carry into the xdg-mime check.
        ScopedEnv menu("XDG_MENU_PREFIX", "");
        ScopedEnv session("KDE_FULL_SESSION", "");
        // The bin folder comes first on PATH, so its programs are found ahead of any installed
        // ones.
        ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
        // The pair is copied, so the replacements in text leave the case's own strings untouched.
        for (auto [file, text] : c.files) {
            // Each search restarts at the beginning, 5 is the length of @BIN@, and the loop ends
            // when no occurrence is left.
            for (auto at = text.find("@BIN@"); at != std::string::npos; at = text.find("@BIN@"))
                text.replace(at, 5, bin.string());
            WriteFile(root.path() / file, text);
        }
        EXPECT_EQ(DefaultFeedHandlerId(), c.expected);
        if (haveXdgMime) {
            const std::string answer =
                RunCapture("xdg-mime query default x-scheme-handler/feed 2>/dev/null");
            // Only the first line of xdg-mime's output is compared, which drops its trailing
            // newline.
            EXPECT_EQ(answer.substr(0, answer.find('\n')), c.expected) << "xdg-mime disagrees";
        }
    }
}

} // namespace
