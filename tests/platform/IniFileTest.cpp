/*
 * Tests IniDocument, which parses INI text into sections and keys, looks them up without regard to
 * case, and writes back the text unchanged except for the lines it set or removed. It also tests
 * IniFile, which reads one file on disk and writes it by replacing the whole file. kMixed gives
 * the parser a comment, a key before any section, padded spacing, a line without '=', and two
 * sections that share a key name.
 */
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace brontle;
using brontle::test::ReadFile;
using brontle::test::TempDir;
using brontle::test::WriteFile;

namespace {

const char* kMixed = "; written by hand\n"
                     "top=before any section\n"
                     "[Default]\n"
                     "  MaxConnection = 4  \n"
                     "this line is garbage\n"
                     "UnknownKey=kept\n"
                     "\n"
                     "[Other]\n"
                     "MaxConnection=99\n";

TEST(IniDocument, ReadsValuesIgnoringCaseBlanksAndOtherSections) {
    IniDocument doc = IniDocument::Parse(kMixed);
    // Spaces around the key and value are trimmed, and section and key names match regardless of
    // case.
    EXPECT_EQ(doc.Get("Default", "MaxConnection"), "4");
    EXPECT_EQ(doc.Get("default", "maxconnection"), "4");
    EXPECT_EQ(doc.Get("Other", "MaxConnection"), "99");
    EXPECT_EQ(doc.Get("Default", "UnknownKey"), "kept");
    // A line without '=' is not a key, and a key above the first section belongs to no section.
    EXPECT_FALSE(doc.Get("Default", "this line is garbage").has_value());
    EXPECT_FALSE(doc.Get("Default", "top").has_value());
    EXPECT_FALSE(doc.Get("Missing", "MaxConnection").has_value());
    // Keys are listed in file order, and the line without '=' is not among them.
    EXPECT_EQ(doc.Keys("Default"), (std::vector<std::string>{"MaxConnection", "UnknownKey"}));
    EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"Default", "Other"}));
}

TEST(IniDocument, UnchangedDocumentWritesTheSameText) {
    // Each sample comes back byte for byte: empty text, no final newline, CRLF endings, and
    // leading non-ASCII bytes.
    for (const char* text :
         {kMixed, "", "no newline at end", "[A]\r\nx=1\r\n", "\xEF\xBB\xBF[A]\nx=1\n"})
        EXPECT_EQ(IniDocument::Parse(text).ToText(), text);
}

TEST(IniDocument, SetChangesOnlyTheKeysLine) {
    IniDocument doc = IniDocument::Parse(kMixed);
    // The existing line is rewritten in place with the caller's spelling of the name and without
    // the old padding.
    doc.Set("Default", "maxconnection", "12");  // existing key
    // A new key goes after the section's last line and before the blank line that ends it.
    doc.Set("Default", "CurrentStyle", "Blue"); // new key in existing section
    // A new section is added at the end, after one blank line.
    doc.Set("Fresh", "Value", "1");             // new section
    EXPECT_EQ(doc.ToText(), "; written by hand\n"
                            "top=before any section\n"
                            "[Default]\n"
                            "maxconnection=12\n"
                            "this line is garbage\n"
                            "UnknownKey=kept\n"
                            "CurrentStyle=Blue\n"
                            "\n"
                            "[Other]\n"
                            "MaxConnection=99\n"
                            "\n"
                            "[Fresh]\n"
                            "Value=1\n");
}

TEST(IniDocument, KeepsCrlfAndNeverLetsAValueSplitItsLine) {
    IniDocument doc = IniDocument::Parse("[Default]\r\nA=1\r\n");
    doc.Set("Default", "B", "two\r\nC=injected");
    // Each CR and LF in the value becomes a space, so two breaking characters give two spaces, and
    // the new line takes the document's CRLF ending.
    EXPECT_EQ(doc.ToText(), "[Default]\r\nA=1\r\nB=two  C=injected\r\n");
    // Parsing the written text again finds no key C.
    EXPECT_FALSE(IniDocument::Parse(doc.ToText()).Get("Default", "C").has_value());
}

TEST(IniDocument, RemovesKeysAndSections) {
    IniDocument doc = IniDocument::Parse(kMixed);
    EXPECT_TRUE(doc.Remove("Default", "UnknownKey"));
    // A second removal of the same key reports false.
    EXPECT_FALSE(doc.Remove("Default", "UnknownKey"));
    // Section removal ignores case; it drops the header and its lines but keeps the blank line
    // before it, as the expected text shows.
    EXPECT_TRUE(doc.RemoveSection("other"));
    EXPECT_EQ(doc.ToText(), "; written by hand\ntop=before any section\n[Default]\n"
                            "  MaxConnection = 4  \nthis line is garbage\n\n");
}

TEST(IniFile, MissingFileReadsEmptyAndWriteCreatesIt) {
    TempDir dir;
    IniFile file((dir / "sub" / "a.ini").string());
    // A missing file reads as having no values.
    EXPECT_FALSE(file.Read("S", "k").has_value());
    // Writing creates the missing sub folder as well as the file.
    file.Write("S", "k", "v");
    EXPECT_EQ(ReadFile(dir / "sub" / "a.ini"), "[S]\nk=v\n");
}

TEST(IniFile, WriteReplacesTheFileWholeKeepingItsModeAndLeavesNoTemporaryFiles) {
    TempDir dir;
    auto path = dir / "a.ini";
    WriteFile(path, kMixed);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    IniFile file(path.string());
    // Twenty writes must each keep the other sections, end with the last value, keep the mode 0640
    // set above, and leave only a.ini in the folder.
    for (int i = 0; i < 20; ++i)
        file.Write("Default", "Counter", std::to_string(i));
    EXPECT_EQ(file.Read("Default", "Counter"), "19");
    EXPECT_EQ(file.Read("Other", "MaxConnection"), "99");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(IniFile, AFileThatCannotBeReadIsNeverOverwritten) {
    TempDir dir;
    auto path = dir / "a.ini";
    // Load and Write both throw, and Write does not replace what it could not read with a new
    // file.
    std::filesystem::create_directory(path); // exists, but reading it fails
    IniFile file(path.string());
    EXPECT_THROW(file.Load(), EIniFileError);
    EXPECT_THROW(file.Write("S", "k", "v"), EIniFileError);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(IniFile, WriteIntoAMissingUnwritableFolderFailsWithThePath) {
    TempDir dir;
    // A plain file named "plain" makes its path unusable as a folder, so the write must fail.
    WriteFile(dir / "plain", "x");
    try {
        WriteFileAtomically((dir / "plain" / "a.ini").string(), "text");
        FAIL() << "no error";
    } catch (const EIniFileError& e) {
        // The error text names the file it was writing.
        EXPECT_NE(std::string(e.what()).find("a.ini"), std::string::npos);
    }
}

} // namespace
