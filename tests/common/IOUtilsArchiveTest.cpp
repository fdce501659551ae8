/*
 * Tests ExtractArchive on ZIP archives that MakeZip writes with libzip during each test. Good
 * archives must be unpacked with their folder paths, and existing files are replaced. Any entry
 * that would land outside the target, including a symbolic link, must stop the whole extraction
 * before anything is written, with the entry's name in the error. Unreadable or damaged archives
 * raise EArchiveError, and a missing archive raises EIOError.
 */
#include "common/BRArchive.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <sys/stat.h>

using namespace brontle;
using brontle::test::ReadFile;
using brontle::test::TempDir;
using brontle::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// The entry's content is the file's bytes or, when symlink is set, the link target. Names ending
// in "/" become folder entries.
struct ZipEntry {
    std::string name;
    std::string content;
    bool symlink = false;
    bool stored = false; // kept uncompressed
};

// Writes a real ZIP archive with libzip; names go in exactly as given.
void MakeZip(const fs::path& path, const std::vector<ZipEntry>& entries) {
    // The ASSERTs return from this void helper on failure. The calling test goes on, but the
    // archive is then incomplete.
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& entry : entries) {
        zip_int64_t index;
        if (entry.name.ends_with("/")) {
            index = zip_dir_add(zip, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // With the last argument 0, libzip does not take ownership of the buffer and reads it
            // only at zip_close. This works because entries outlives that call.
            zip_source_t* source =
                zip_source_buffer(zip, entry.content.data(), entry.content.size(), 0);
            ASSERT_NE(source, nullptr);
            index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            // A source that zip_file_add refused is not owned by the archive, so it is freed here.
            if (index < 0)
                zip_source_free(source);
        }
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(zip);
        auto at = static_cast<zip_uint64_t>(index);
        if (entry.stored) {
            ASSERT_EQ(zip_set_file_compression(zip, at, ZIP_CM_STORE, 0), 0);
        }
        if (entry.symlink) {
            // Unix mode bits go in the upper 16 bits of the external attributes, so S_IFLNK there
            // marks the entry as a symbolic link.
            ASSERT_EQ(zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX,
                                                       (S_IFLNK | 0777u) << 16),
                      0);
        }
    }
    ASSERT_EQ(zip_close(zip), 0);
}

TEST(Archive, ExtractsEveryEntryWithItsPath) {
    TempDir dir;
    fs::path archive = dir / "style.srs";
    // The backslash in "win\\style.css" must act as a folder separator, and the "./" segments must
    // be dropped, as the reads below check.
    MakeZip(archive, {{"index.xsl", "<xsl/>"},
                      {"images/", ""},
                      {"images/logo.png", std::string("\x89PNG\0\1", 6)},
                      {"css/deep/site.css", "body{}"},
                      {"win\\style.css", "p{}"},
                      {"./dot/./x.txt", "x"}});
    fs::path target = dir / "out" / "Default";
    WriteFile(target / "index.xsl", "an older, longer file that is replaced");
    ExtractArchive(archive.string(), target.string());
    EXPECT_EQ(ReadFile(target / "index.xsl"), "<xsl/>");
    EXPECT_EQ(ReadFile(target / "images" / "logo.png"), std::string("\x89PNG\0\1", 6));
    EXPECT_EQ(ReadFile(target / "css" / "deep" / "site.css"), "body{}");
    EXPECT_EQ(ReadFile(target / "win" / "style.css"), "p{}");
    EXPECT_EQ(ReadFile(target / "dot" / "x.txt"), "x");
}

TEST(Archive, RefusesEntriesThatLeaveTheFolderAndWritesNothing) {
    // Every row must be refused. This includes "a/b/../c/..", whose net path stays inside the
    // folder, and drive-letter names with or without a slash.
    const std::vector<ZipEntry> hostile = {
        {"../evil.txt", "x"},  {"a/../../evil.txt", "x"},      {"a/b/../c/..", ""},
        {"..\\evil.txt", "x"}, {"/tmp/brontle-evil.txt", "x"}, {"C:/evil.txt", "x"},
        {"c:evil.txt", "x"},   {"link", "/etc/passwd", true},
    };
    for (const auto& bad : hostile) {
        SCOPED_TRACE(bad.name);
        TempDir dir;
        fs::path archive = dir / "bad.zip";
        // A harmless entry first: it must not be written either.
        MakeZip(archive, {{"first.txt", "ok"}, bad});
        fs::path target = dir / "a" / "b" / "out";
        try {
            ExtractArchive(archive.string(), target.string());
            FAIL() << "no error";
        } catch (const EArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find(bad.name), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(dir / "evil.txt"));
        EXPECT_FALSE(fs::exists(dir / "a" / "evil.txt"));
        EXPECT_FALSE(fs::exists(dir / "a" / "b" / "evil.txt"));
    }
    // The absolute-path row would write straight into /tmp, so that path is checked once, after
    // the loop.
    EXPECT_FALSE(fs::exists("/tmp/brontle-evil.txt"));
}

// Plain text raises EArchiveError, while a missing file raises EIOError naming the file. Neither
// creates the target folder.
TEST(Archive, ReportsArchivesItCannotRead) {
    TempDir dir;
    WriteFile(dir / "not-a-zip.srs", "this is plain text, not an archive");
    EXPECT_THROW(ExtractArchive((dir / "not-a-zip.srs").string(), (dir / "out").string()),
                 EArchiveError);
    try {
        ExtractArchive((dir / "missing.srs").string(), (dir / "out").string());
        FAIL() << "no error";
    } catch (const EIOError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.srs"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir / "out"));

    // A damaged entry (its stored CRC no longer fits) is an error, not a silently wrong file.
    MakeZip(dir / "damaged.zip", {{"a.txt", std::string(200, 'a'), false, true}});
    std::string bytes = ReadFile(dir / "damaged.zip");
    auto at = bytes.find(std::string(200, 'a'));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 100] = 'b';
    WriteFile(dir / "damaged.zip", bytes);
    EXPECT_THROW(ExtractArchive((dir / "damaged.zip").string(), (dir / "out2").string()),
                 EArchiveError);
}

} // namespace
