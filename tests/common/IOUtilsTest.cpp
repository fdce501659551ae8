/*
 * Tests the file helpers: temporary file creation and its fallbacks, a copy that keeps the
 * modification time, byte-exact text reading and writing, UTF-16LE output with replacement of
 * invalid UTF-8, and recursive file search. TempDir and ScopedEnv keep each test inside its own
 * folder and its own TMPDIR, so nothing outside is touched except the /tmp fallback file, which
 * the test removes.
 */
#include "common/BRIOUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>

using namespace brontle;
using brontle::test::ReadFile;
using brontle::test::ScopedEnv;
using brontle::test::TempDir;
using brontle::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// TMPDIR names a folder that does not exist yet, and the folder is created. Each call leaves an
// empty file, readable and writable only by its owner, whose name starts with "~". An explicit
// folder argument takes the place of TMPDIR and is created too.
TEST(IOUtils, TempFileNameCreatesAUniquePrivateFile) {
    TempDir dir;
    ScopedEnv tmp("TMPDIR", (dir / "tmp").string()); // missing: it is created
    std::string first = TempFileName();
    std::string second = TempFileName();
    EXPECT_NE(first, second);
    for (const auto& name : {first, second}) {
        EXPECT_EQ(fs::path(name).parent_path(), dir / "tmp");
        EXPECT_TRUE(fs::path(name).filename().string().starts_with("~"));
        struct stat info {};
        ASSERT_EQ(stat(name.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_size, 0);
    }
    std::string inFolder = TempFileName((dir / "pages").string());
    EXPECT_EQ(fs::path(inFolder).parent_path(), dir / "pages");
}

// When the TMPDIR folder cannot be made, the file goes to /tmp. When an explicit folder cannot be
// made, there is no fallback, and the EIOError carries the system's message.
TEST(IOUtils, TempFileNameFallsBackAndReportsTheSystemError) {
    TempDir dir;
    WriteFile(dir / "plain-file", "x");
    {
        // TMPDIR under a plain file cannot be made; /tmp takes over.
        ScopedEnv tmp("TMPDIR", (dir / "plain-file" / "tmp").string());
        std::string name = TempFileName();
        EXPECT_TRUE(name.starts_with("/tmp/~")) << name;
        fs::remove(name);
    }
    try {
        TempFileName((dir / "plain-file" / "sub").string());
        FAIL() << "no error";
    } catch (const EIOError& e) {
        EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
    }
}

// The target starts out longer than the source, so a copy that did not truncate would leave old
// bytes behind. The source's modification time, set 400 days back, must carry over exactly.
TEST(IOUtils, CopyFileKeepDate) {
    TempDir dir;
    std::string content("bytes\0and\xFF more", 16);
    WriteFile(dir / "source", content);
    WriteFile(dir / "target", "older and longer content to be replaced");
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(dir / "source", when);
    CopyFileKeepDate((dir / "source").string(), (dir / "target").string());
    EXPECT_EQ(ReadFile(dir / "target"), content);
    EXPECT_EQ(fs::last_write_time(dir / "target"), when);

    // A missing source raises EIOError and must not leave an empty target behind.
    EXPECT_THROW(CopyFileKeepDate((dir / "missing").string(), (dir / "t2").string()), EIOError);
    EXPECT_FALSE(fs::exists(dir / "t2"));
}

TEST(IOUtils, TextFilesRoundTripTheirBytes) {
    TempDir dir;
    std::string path = (dir / "a.txt").string();
    // The nine bytes include CR LF, a NUL and high bytes, which must come back with no newline
    // translation or text decoding.
    std::string bytes("line\r\n\0\x80\xFE", 9);
    WriteTextFile(path, bytes);
    EXPECT_EQ(ReadTextFile(path), bytes);
    // A shorter write replaces the file completely, and an empty write still creates the file.
    WriteTextFile(path, "short");
    EXPECT_EQ(ReadTextFile(path), "short");
    WriteTextFile(path, "");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(ReadTextFile(path), "");

    try {
        ReadTextFile((dir / "missing.txt").string());
        FAIL() << "no error";
    } catch (const EIOError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos);
    }
    EXPECT_THROW(WriteTextFile((dir / "no" / "such" / "folder.txt").string(), "x"), EIOError);
}

TEST(IOUtils, WideTextFileIsUtf16LeWithByteOrderMark) {
    TempDir dir;
    std::string path = (dir / "w.txt").string();
    WriteWideTextFile(path, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"); // "Aé€😀"
    // Twelve bytes in all: two for the byte order mark, two for each of the first three characters
    // and four for the last, which needs a surrogate pair.
    EXPECT_EQ(ReadFile(path), std::string("\xFF\xFE"
                                          "A\0\xE9\0\xAC\x20\x3D\xD8\0\xDE",
                                          12));
    // Empty text writes nothing at all, and leaves an existing file alone.
    WriteWideTextFile((dir / "empty.txt").string(), "");
    EXPECT_FALSE(fs::exists(dir / "empty.txt"));
    WriteWideTextFile(path, "");
    EXPECT_EQ(fs::file_size(path), 12u);
}

TEST(IOUtils, Utf16ReplacesInvalidUtf8) {
    // Each invalid sequence becomes one or more replacement characters. The table fixes how many
    // each kind produces, so any change in how the decoder counts errors shows up here.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"a\xFF"
         "b",
         std::string("a\0\xFD\xFF"
                     "b\0",
                     6)},
        {"\xC0\xAF", std::string("\xFD\xFF\xFD\xFF", 4)},         // overlong "/"
        {"\xED\xA0\x80", std::string("\xFD\xFF", 2)},             // a lone surrogate
        {"\xE2\x82", std::string("\xFD\xFF\xFD\xFF", 4)},         // cut short
        {"\xF4\x90\x80\x80", std::string("\xFD\xFF", 2)},         // past U+10FFFF
        {"\xF4\x8F\xBF\xBF", std::string("\xFF\xDB\xFF\xDF", 4)}, // U+10FFFF itself
    };
    for (const auto& [utf8, utf16] : table)
        EXPECT_EQ(Utf8ToUtf16Le(utf8), utf16);
}

TEST(IOUtils, FindFilesRecursesSkippingDotFolders) {
    TempDir dir;
    // The case of the extension does not matter, dot files inside ordinary folders are found, and
    // folders whose names start with a dot are skipped.
    for (const char* name : {"b.xml", "A.XML", "c.txt", "sub/d.xml", "sub/.e.xml",
                             "sub/deeper/f.xml", ".hidden/g.xml", "README"})
        WriteFile(dir / name, "x");
    fs::create_directory(dir / "empty");
    // A link back up must not send the search round in circles.
    fs::create_directory_symlink(dir.path(), dir / "sub" / "loop");

    // FindFiles appends to the list. Here its results come in byte order of the full path, and the
    // loop link is not followed.
    std::vector<std::string> list{"kept"};
    FindFiles(list, dir.str(), "*.xml");
    const std::string root = dir.str();
    EXPECT_EQ(list, (std::vector<std::string>{"kept", root + "/A.XML", root + "/b.xml",
                                              root + "/sub/.e.xml", root + "/sub/d.xml",
                                              root + "/sub/deeper/f.xml"}));

    std::vector<std::string> all;
    // "*.*" also matches README, which has no dot, so seven files are found outside .hidden.
    FindFiles(all, dir.str(), "*.*");
    EXPECT_EQ(all.size(), 7u); // README too, and nothing from .hidden
    EXPECT_NE(std::find(all.begin(), all.end(), root + "/README"), all.end());

    // A missing folder gives no results and does not throw.
    std::vector<std::string> none;
    FindFiles(none, (dir / "missing").string(), "*");
    EXPECT_TRUE(none.empty());
}

} // namespace
