/*
 * Checks TBROptions, which keeps the program's settings as keys under a [Default] section of
 * brontle.ini in the data folder and a few flags in registry.ini. Each fixture test has its own
 * isolated folders, so an instance built without a path starts from a missing file. The tests
 * compare defaults with a table written out separately, check which keys are remembered at
 * construction and need Reload to see edits, and check how text parses or falls back. They also
 * cover how setters rewrite only their own line, the 80-bit hex form of a double, the encrypted
 * proxy password, integer ranges and concurrent use.
 */
#include "settings/BROptions.h"
#include "BrontleAddresses.h"
#include "support/TestSupport.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace brontle;
using brontle::test::FixturePath;
using brontle::test::IsolatedUserFolders;
using brontle::test::ReadFile;
using brontle::test::WriteFile;

namespace {

// Every key with the value a file without keys must give, written out independently of the
// program's own table.
const std::pair<const char*, const char*> kExpectedDefaults[] = {
    {"CurrentStyle", "Classic"},
    {"MarkAsReadOnSelection", "TRUE"},
    {"SecondsWaitBeforeMarkAsRead", "1"},
    {"RemoveUnsafeHtml", "TRUE"},
    {"ExpandIndividual", "TRUE"},
    {"ExpandOverView", "TRUE"},
    {"OverViewItems", "25"},
    {"OnlyShowUnread", "FALSE"},
    {"UseOverView", "TRUE"},
    {"UseAutoPreview", "FALSE"},
    {"UseGroupBy", "TRUE"},
    {"SortBy", "PublishedDate"},
    {"SortByDir", "FALSE"},
    {"NewBrowserWindow", "FALSE"},
    {"BlockPopup", "TRUE"},
    {"BrowsePermalink", "TRUE"},
    {"HomeAddress", "brontle-page://start/index.html"},
    {"DefaultSearch", "0"},
    {"SearchEngines", ""},
    {"ShowButtons", "1"},
    {"ShowSearchPanel", "FALSE"},
    {"DisplayTutorial", "TRUE"},
    {"DefaultRefresh", "5"},
    {"MaxConnection", "10"},
    {"RefreshComments", "TRUE"},
    {"FlaggedComments", "FALSE"},
    {"RefreshCommentTimeAmount", "7"},
    {"RefreshCommentTimeSpan", "0"},
    {"AutoDelete", "FALSE"},
    {"AutoArchiveTimeAmount", "2"},
    {"AutoArchiveTimeSpan", "1"},
    {"IncludeUnread", "FALSE"},
    {"IncludeFlagged", "FALSE"},
    {"DesktopAlert", "TRUE"},
    {"ProxyOption", "0"},
    {"CustomProxyHost", ""},
    {"CustomProxyPort", "0"},
    {"CustomProxyUsername", ""},
    {"CustomProxyPassword", ""},
    {"AuthenticateProxy", "FALSE"},
    {"BypassProxy", "FALSE"},
    {"ShowInSysTray", "0"},
    {"FirstTimeMinimise", "TRUE"},
    {"CheckDefault", "TRUE"},
    {"UserLand", "FALSE"},
    {"CheckUpdates", "TRUE"},
    {"UpdateManifestLocation", BRONTLE_UPDATE_MANIFEST_URL}, // the build's address, if any
    {"UpdateManifestEtag", ""},
    {"UpdateManifestLastModified", ""},
    {"ImportDone", "FALSE"},
    {"DefaultOpmlImported", "FALSE"},
    {"PrompDatabaseOptimisation", "TRUE"},
    {"DatabaseOptimisationDays", "30"},
    {"TimeSinceLastDatabaseOptimisation", "0"},
    {"CheckMessenger", "TRUE"},
    {"AutoSignIn", "TRUE"},
    {"DifferentAccount", "FALSE"},
    {"MarkOutgoing", "TRUE"},
    {"Height", "800"},
    {"Width", "1000"},
    {"Top", "150"},
    {"Left", "150"},
    {"IsMaximised", "FALSE"},
    {"BrowserIsMaximised", "FALSE"},
    {"BrowserOnRight", "FALSE"},
    {"TitleColWidth", "64"},
    {"PublishedDateColWidth", "32"},
    {"FirstSeenColWidth", "0"},
    {"AuthorColWidth", "48"},
    {"SubjectColWidth", "0"},
    {"StatusColPos", "2"},
    {"EnclosuresColPos", "3"},
    {"TitleColPos", "4"},
    {"PublishedDateColPos", "5"},
    {"FirstSeenColPos", "6"},
    {"AuthorColPos", "7"},
    {"SubjectColPos", "8"},
    {"FlagColPos", "9"},
    {"PacingMilliseconds", "50"},
    {"MaxFeedSizeBytes", "52428800"},
    {"FeedTransferTimeoutSeconds", "120"},
    {"BlockRemotePictures", "FALSE"},
};

// The keys the constructor remembers; all others must be re-read from the file.
const char* const kCachedKeys[] = {"CurrentStyle",
                                   "MarkAsReadOnSelection",
                                   "SecondsWaitBeforeMarkAsRead",
                                   "RemoveUnsafeHtml",
                                   "ExpandIndividual",
                                   "ExpandOverView",
                                   "OverViewItems",
                                   "OnlyShowUnread",
                                   "UseOverView",
                                   "UseAutoPreview",
                                   "UseGroupBy",
                                   "SortBy",
                                   "SortByDir",
                                   "NewBrowserWindow",
                                   "HomeAddress",
                                   "DefaultRefresh",
                                   "MaxConnection",
                                   "RefreshComments",
                                   "FlaggedComments",
                                   "RefreshCommentTimeAmount",
                                   "RefreshCommentTimeSpan",
                                   "AutoArchiveTimeAmount",
                                   "AutoArchiveTimeSpan",
                                   "IncludeUnread",
                                   "IncludeFlagged",
                                   "DesktopAlert",
                                   "ProxyOption",
                                   "CustomProxyHost",
                                   "CustomProxyPort",
                                   "CustomProxyUsername",
                                   "CustomProxyPassword",
                                   "AuthenticateProxy",
                                   "ShowInSysTray",
                                   "FirstTimeMinimise",
                                   "UpdateManifestLocation",
                                   "BlockRemotePictures"};

// Each test gets fresh IsolatedUserFolders, so brontle.ini in the data folder starts absent; a
// TBROptions built without a path uses the file that ini() names, as the first test asserts.
class OptionsTest : public ::testing::Test {
protected:
    IsolatedUserFolders folders;
    std::filesystem::path ini() const { return folders.dataDir() / "brontle.ini"; }
    std::string IniText() const { return ReadFile(ini()); }
};

// GetByName returns each value in its file form, so booleans are compared as "TRUE" or "FALSE" and
// numbers as their text.
void ExpectDefaults(const TBROptions& options) {
    for (auto [name, value] : kExpectedDefaults)
        EXPECT_EQ(options.GetByName(name), value) << name;
}

TEST_F(OptionsTest, EveryKeyHasItsDefaultWithoutAFileAndWithAnEmptyOrGarbageFile) {
    // The table must hold exactly as many keys as the program defines, so a new option without an
    // entry here fails at once.
    EXPECT_EQ(std::size(kExpectedDefaults), kOptionCount);
    {
        TBROptions options;
        EXPECT_EQ(options.FileName(), ini().string());
        ExpectDefaults(options);
        EXPECT_EQ(options.GetMaxConnection(), 10);
        EXPECT_TRUE(options.GetMarkAsReadOnSelection());
        EXPECT_EQ(options.GetTimeSinceLastDatabaseOptimisation(), 0.0);
        EXPECT_FALSE(std::filesystem::exists(ini())); // reading never creates the file
    }
    // None of these gives a usable key: an empty file, a bare section header, lines with no "="
    // such as "Height 640" or no key such as "= 5", and the fixture whose values have the wrong
    // types.
    for (const std::string& text :
         {std::string(""), std::string("[Default]\n"),
          std::string(
              "\x01\x02 garbage \xff\xfe\n[[[\n=\n===x\n[Default\n[Default]\nMaxConnection\n= "
              "5\nHeight 640\n"),
          ReadFile(FixturePath("settings/wrong-types.ini"))}) {
        WriteFile(ini(), text);
        ExpectDefaults(TBROptions());
    }
}

// The first loop checks DescribeOption's cached flag against kCachedKeys for every key, both ways:
// listed keys must be cached and all others must not be.
TEST_F(OptionsTest, OnlyRememberedKeysIgnoreLaterFileChanges) {
    TBROptions options;
    for (auto [name, value] : kExpectedDefaults) {
        bool cached = std::find_if(std::begin(kCachedKeys), std::end(kCachedKeys), [&](auto k) {
                          return std::string(k) == name;
                      }) != std::end(kCachedKeys);
        EXPECT_EQ(DescribeOption(*FindOption(name)).cached, cached) << name;
    }
    // An uncached key follows the file; a cached one keeps the value read at creation until the
    // settings are re-read.
    WriteFile(ini(), "[Default]\nMaxConnection=3\nHeight=640\n");
    // The file was written after options was built; Height is not cached and reads 640 at once,
    // while the cached MaxConnection stays 10 until Reload.
    EXPECT_EQ(options.GetHeight(), 640);
    EXPECT_EQ(options.GetMaxConnection(), 10);
    options.Reload();
    EXPECT_EQ(options.GetMaxConnection(), 3);
}

TEST_F(OptionsTest, BooleansReadEveryAcceptedSpelling) {
    const std::pair<const char*, bool> cases[] = {
        {"TRUE", true},   {"true", true},   {"Yes", true}, {"yEs", true}, {"Y", true},
        {"y", true},      {"1", true},      {"-1", true},  {"42", true},  {" TRUE ", true},
        {"FALSE", false}, {"False", false}, {"NO", false}, {"no", false}, {"N", false},
        {"n", false},     {"0", false},
    };
    // Any nonzero integer, such as -1 or 42, reads as true, case is ignored, and spaces around the
    // value are trimmed.
    for (auto [text, expected] : cases) {
        // BlockPopup (default TRUE) and UserLand (default FALSE): both directions show.
        WriteFile(ini(),
                  std::string("[Default]\nBlockPopup=") + text + "\nUserLand=" + text + "\n");
        TBROptions options;
        EXPECT_EQ(options.GetBlockPopup(), expected) << text;
        EXPECT_EQ(options.GetUserLand(), expected) << text;
    }
    // Text that is none of the accepted spellings leaves each key at its default; "T" and "2x" are
    // refused even though "Y" and "1" are accepted.
    for (const char* junk : {"", "maybe", "T", "2x", "yes please"}) {
        WriteFile(ini(),
                  std::string("[Default]\nBlockPopup=") + junk + "\nUserLand=" + junk + "\n");
        TBROptions options;
        EXPECT_TRUE(options.GetBlockPopup()) << junk;
        EXPECT_FALSE(options.GetUserLand()) << junk;
    }
}

TEST_F(OptionsTest, ValuesOfTheWrongTypeFallBackToTheDefault) {
    WriteFile(ini(), ReadFile(FixturePath("settings/wrong-types.ini")));
    TBROptions options;
    EXPECT_EQ(options.GetMaxConnection(), 10);                      // "many"
    EXPECT_EQ(options.GetHeight(), 800);                            // "12px"
    // A value too large for 32 bits reads as the default instead of wrapping around.
    EXPECT_EQ(options.GetWidth(), 1000);                            // beyond 32 bits
    EXPECT_EQ(options.GetTimeSinceLastDatabaseOptimisation(), 0.0); // 19 digits
    EXPECT_EQ(options.GetTop(), 150);                               // empty
    // Duplicates: the first counts, as in any INI reader.
    EXPECT_EQ(options.GetLeft(), 150);
}

// Each setter writes the file at once; keys appear in the order they were first set under a single
// [Default] header, booleans as TRUE or FALSE, and the double as 20 hex digits.
TEST_F(OptionsTest, SettersWriteTheFileFormsAtOnce) {
    TBROptions options;
    options.SetMarkAsReadOnSelection(false);
    options.SetBlockPopup(true);
    options.SetMaxConnection(25);
    options.SetTop(-20);
    options.SetCurrentStyle("Blue Sky");
    options.SetTimeSinceLastDatabaseOptimisation(1.0);
    EXPECT_EQ(IniText(), "[Default]\n"
                         "MarkAsReadOnSelection=FALSE\n"
                         "BlockPopup=TRUE\n"
                         "MaxConnection=25\n"
                         "Top=-20\n"
                         "CurrentStyle=Blue Sky\n"
                         "TimeSinceLastDatabaseOptimisation=0000000000000080FF3F\n");
    // A new instance reads every value back, which shows that the writes reached the file and not
    // only the remembered values.
    TBROptions again;
    EXPECT_FALSE(again.GetMarkAsReadOnSelection());
    EXPECT_EQ(again.GetMaxConnection(), 25);
    EXPECT_EQ(again.GetTop(), -20);
    EXPECT_EQ(again.GetCurrentStyle(), "Blue Sky");
    EXPECT_EQ(again.GetTimeSinceLastDatabaseOptimisation(), 1.0);
}

TEST_F(OptionsTest, WritingAKeyKeepsEveryOtherLine) {
    const std::string original = ReadFile(FixturePath("settings/hand-edited.ini"));
    WriteFile(ini(), original);
    TBROptions options;
    // The fixture spells the key "maxconnection = 4", in lower case with spaces, and it still
    // reads as 4, so lookups ignore case and spaces around "=".
    EXPECT_EQ(options.GetMaxConnection(), 4);
    EXPECT_EQ(options.GetCurrentStyle(), "Newspaper");
    options.SetMaxConnection(6);
    options.SetDesktopAlert(false);
    std::string expected = original;
    // The matched line is 17 characters long ("maxconnection = 4") and is replaced in place by the
    // program's own form; the new key DesktopAlert is inserted 23 characters on, right after the
    // CurrentStyle line and its newline.
    expected.replace(expected.find("maxconnection = 4"), 17, "MaxConnection=6");
    expected.replace(expected.find("CurrentStyle=Newspaper\n") + 23, 0, "DesktopAlert=FALSE\n");
    EXPECT_EQ(IniText(), expected);
    // Nothing but the file is left in the folder.
    for (auto& entry : std::filesystem::directory_iterator(folders.dataDir()))
        EXPECT_EQ(entry.path().filename(), "brontle.ini");
}

// Line breaks in a stored string become spaces, here "\r\n" becomes two, so a value cannot start a
// key line of its own; a fresh instance still reads MaxConnection as 10.
TEST_F(OptionsTest, StringsAreStoredOnOneLine) {
    TBROptions options;
    options.SetUpdateManifestEtag("\"abc\"\r\nMaxConnection=1");
    EXPECT_EQ(options.GetUpdateManifestEtag(), "\"abc\"  MaxConnection=1");
    // Spaces around a string are trimmed, both in the value read back at once and in the value a
    // new instance reads from the file.
    options.SetHomeAddress("  https://example.org/  ");
    EXPECT_EQ(options.GetHomeAddress(), "https://example.org/");
    EXPECT_EQ(TBROptions().GetHomeAddress(), "https://example.org/");
    EXPECT_EQ(TBROptions().GetMaxConnection(), 10);
}

// The x87 80-bit form of a double as 20 hex digits, least significant byte first.
std::string X87Hex(double value) {
    // Widening to long double and copying its bytes gives the platform's own layout, which is the
    // x87 form only where LDBL_MANT_DIG is 64, as the later test checks before using it.
    long double extended = value;
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &extended, sizeof extended);
    std::string hex;
    char buffer[3];
    // Only the first ten bytes are printed, because sizeof(long double) can be 12 or 16 with
    // padding after the value.
    for (int i = 0; i < 10; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
        hex += buffer;
    }
    return hex;
}

// The encoder must give these exact strings on every platform, whatever its long double is;
// decoding accepts lower-case hex, and each bad case is refused: empty, 19 or 22 digits, a non-hex
// digit and an infinity.
TEST(Extended80, KnownValuesEncodeToTheirExactBytes) {
    EXPECT_EQ(EncodeExtended80Hex(1.0), "0000000000000080FF3F");
    EXPECT_EQ(EncodeExtended80Hex(0.0), "00000000000000000000");
    EXPECT_EQ(EncodeExtended80Hex(-2.0), "000000000000008000C0");
    EXPECT_EQ(EncodeExtended80Hex(45000.25), "000000000040C8AF0E40");
    EXPECT_EQ(DecodeExtended80Hex("0000000000000080ff3f"), 1.0);
    EXPECT_EQ(DecodeExtended80Hex("000000000040C8AF0E40"), 45000.25);
    for (const char* bad : {"", "0000000000000080FF3", "0000000000000080FF3F00",
                            "0000000000000080FF3G", "0000000000000080FF7F" /* infinity */})
        EXPECT_FALSE(DecodeExtended80Hex(bad).has_value()) << bad;
}

TEST(Extended80, MatchesTheX87FormatBitForBit) {
    // Elsewhere X87Hex would not produce the 80-bit layout, so the test is skipped rather than
    // failed.
    if (LDBL_MANT_DIG != 64)
        GTEST_SKIP() << "long double is not the x87 format here";
    // The values include the smallest subnormal, the largest finite double and negative values,
    // and each must survive encoding and decoding unchanged.
    const double values[] = {
        1.0,    0.5,      38353.123456789,        45123.999999999, -1.5,
        1e-300, 4.9e-324, 1.7976931348623157e308, -693593.0,       2958465.99998843};
    for (double v : values) {
        EXPECT_EQ(EncodeExtended80Hex(v), X87Hex(v)) << v;
        EXPECT_EQ(DecodeExtended80Hex(X87Hex(v)), v) << v;
    }
    // A value with more precision than a double reads as the nearest double.
    long double third = 1.0L / 3.0L;
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &third, sizeof third);
    std::string hex;
    for (int i = 0; i < 10; ++i) {
        char buffer[3];
        std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
        hex += buffer;
    }
    EXPECT_EQ(DecodeExtended80Hex(hex), static_cast<double>(third));
}

// Days are stored as an amount and a unit; the cases show unit 0 as days, 1 as weeks and 2 as
// 30-day blocks, using the largest unit that divides evenly: 14 gives 2 of unit 1, 30 gives 1 of
// unit 2, 10 gives 10 of unit 0, 210 gives 7 of unit 2.
TEST_F(OptionsTest, TimeSpanSettersStoreAmountAndUnit) {
    TBROptions options;
    EXPECT_EQ(options.GetCommentRefreshDays(), 7);
    // The default of 14 comes from AutoArchiveTimeAmount 2 with AutoArchiveTimeSpan 1.
    EXPECT_EQ(options.GetAutoArchiveDays(), 14);
    const std::tuple<int, int, int> cases[] = {{14, 2, 1}, {30, 1, 2}, {10, 10, 0}, {210, 7, 2}};
    for (auto [days, amount, unit] : cases) {
        options.SetCommentRefreshDays(days);
        options.SetAutoArchiveDays(days);
        TBROptions reread;
        EXPECT_EQ(reread.GetRefreshCommentTimeAmount(), amount) << days;
        EXPECT_EQ(reread.GetRefreshCommentTimeSpan(), unit) << days;
        EXPECT_EQ(reread.GetAutoArchiveTimeAmount(), amount) << days;
        EXPECT_EQ(reread.GetAutoArchiveTimeSpan(), unit) << days;
        EXPECT_EQ(options.GetCommentRefreshDays(), days);
        EXPECT_EQ(reread.GetAutoArchiveDays(), days);
    }
}

// IncludeUnread and IncludeFlagged are cached keys, yet the setters update both the remembered
// value and the file.
TEST_F(OptionsTest, CachedSettersChangeTheValueAtOnce) {
    TBROptions options;
    options.SetIncludeUnread(true);
    options.SetIncludeFlagged(true);
    EXPECT_TRUE(options.GetIncludeUnread());
    EXPECT_TRUE(options.GetIncludeFlagged());
    EXPECT_NE(IniText().find("IncludeUnread=TRUE"), std::string::npos);
}

// A path given to the constructor is kept across Reload rather than replaced by the data folder's
// brontle.ini, which is never created.
TEST_F(OptionsTest, AnExplicitFileStaysInUseAcrossReloads) {
    auto other = folders.root() / "elsewhere.ini";
    WriteFile(other, "[Default]\nMaxConnection=2\n");
    TBROptions options(other.string());
    EXPECT_EQ(options.GetMaxConnection(), 2);
    options.SetMaxConnection(5);
    options.Reload();
    EXPECT_EQ(options.FileName(), other.string());
    EXPECT_EQ(options.GetMaxConnection(), 5);
    EXPECT_FALSE(std::filesystem::exists(ini()));
}

// The file holds something other than the password text, yet a new instance gets it back with its
// spaces; an empty password is stored as an empty value and is not marked unreadable.
TEST_F(OptionsTest, TheProxyPasswordIsNeverStoredInTheClear) {
    TBROptions options;
    options.SetCustomProxyPassword(" s3cret pass ");
    EXPECT_EQ(options.GetCustomProxyPassword(), " s3cret pass ");
    EXPECT_EQ(IniText().find("s3cret"), std::string::npos);
    EXPECT_NE(IniText().find("CustomProxyPassword="), std::string::npos);
    EXPECT_EQ(TBROptions().GetCustomProxyPassword(), " s3cret pass ");
    options.SetCustomProxyPassword("");
    EXPECT_NE(IniText().find("CustomProxyPassword=\n"), std::string::npos);
    EXPECT_FALSE(options.IsStoredPasswordUnreadable(OptionId::CustomProxyPassword));
}

TEST_F(OptionsTest, AProxyPasswordThatCannotBeDecryptedIsKeptUntilANewOneIsSet) {
    TBROptions options;
    options.SetCustomProxyPassword("s3cret");
    const std::string stored = IniText();
    const auto keyPath = folders.dataDir() / "secret.key";
    const std::string originalKey = ReadFile(keyPath);
    // Replacing secret.key in the data folder means the stored value can no longer be decrypted.
    WriteFile(keyPath, std::string(32, 'k')); // lost and replaced by another key

    TBROptions reread;
    // A password that cannot be decrypted reads as empty and is marked unreadable for that key
    // only.
    EXPECT_EQ(reread.GetCustomProxyPassword(), "");
    EXPECT_TRUE(reread.IsStoredPasswordUnreadable(OptionId::CustomProxyPassword));
    EXPECT_FALSE(reread.IsStoredPasswordUnreadable(OptionId::CustomProxyUsername));
    // What the options dialog writes back when nothing was typed, directly or by name.
    reread.SetCustomProxyPassword("");
    EXPECT_TRUE(reread.SetByName("CustomProxyPassword", ""));
    EXPECT_EQ(IniText(), stored);
    reread.SetProxyOption(2);
    EXPECT_NE(IniText().find(stored.substr(stored.find("CustomProxyPassword="))),
              std::string::npos);

    // With the old key back, the kept value decrypts again, and the unreadable flag on reread
    // clears too, although reread was not rebuilt.
    WriteFile(keyPath, originalKey);
    EXPECT_EQ(TBROptions().GetCustomProxyPassword(), "s3cret");
    EXPECT_FALSE(reread.IsStoredPasswordUnreadable(OptionId::CustomProxyPassword));

    // A value changed by hand, or one that was never encrypted, is unreadable just the same; a
    // new password replaces it.
    WriteFile(ini(), "[Default]\nCustomProxyPassword=plaintext\n");
    TBROptions edited;
    EXPECT_EQ(edited.GetCustomProxyPassword(), "");
    EXPECT_TRUE(edited.IsStoredPasswordUnreadable(OptionId::CustomProxyPassword));
    edited.SetCustomProxyPassword("n3w");
    EXPECT_EQ(IniText().find("plaintext"), std::string::npos);
    EXPECT_EQ(TBROptions().GetCustomProxyPassword(), "n3w");
    EXPECT_FALSE(edited.IsStoredPasswordUnreadable(OptionId::CustomProxyPassword));
}

// For each key with a range, both ends are accepted by name, one step outside throws
// EBROptionsError with the exact message and writes nothing, SetInt stores the nearest end, and a
// hand-edited value outside the range reads as the default.
TEST_F(OptionsTest, IntegersKeepTheirRanges) {
    struct Case {
        const char* key;
        int minimum, maximum;
        int fallback; // the default
    } cases[] = {
        {"FeedTransferTimeoutSeconds", 0, 3600, 120},
        {"MaxFeedSizeBytes", 0, 1 << 30, 52428800},
        {"PacingMilliseconds", 0, 60000, 50},
        {"MaxConnection", 1, 999, 10},
        {"OverViewItems", 1, 999, 25},
        {"SecondsWaitBeforeMarkAsRead", 0, 99, 1},
        {"DefaultRefresh", 0, 10, 5},
        {"RefreshCommentTimeAmount", 0, 999, 7},
        {"DatabaseOptimisationDays", 1, 29970, 30},
        {"CustomProxyPort", 0, 65535, 0},
        {"TitleColWidth", 0, 32767, 64},
        {"FlagColPos", 0, 99, 9},
        {"Top", -32768, 32767, 150},
    };
    TBROptions options;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const OptionId id = *FindOption(c.key);
        // Both ends are accepted by name.
        for (int value : {c.minimum, c.maximum}) {
            EXPECT_TRUE(options.SetByName(c.key, std::to_string(value)));
            EXPECT_EQ(options.GetInt(id), value);
        }
        // One step outside is refused with the range in the message, and nothing is written.
        const std::string before = IniText();
        // The values one step outside are computed as long long, so neither minimum - 1 nor
        // maximum + 1 can overflow an int.
        for (long long value :
             {static_cast<long long>(c.minimum) - 1, static_cast<long long>(c.maximum) + 1}) {
            try {
                options.SetByName(c.key, std::to_string(value));
                ADD_FAILURE() << value << " was accepted";
            } catch (const EBROptionsError& e) {
                EXPECT_EQ(std::string(e.what()), std::string(c.key) + " must be from " +
                                                     std::to_string(c.minimum) + " to " +
                                                     std::to_string(c.maximum) + ", not " +
                                                     std::to_string(value));
            }
        }
        EXPECT_EQ(IniText(), before);
        // The refused values changed nothing, so the last accepted value, the maximum, is still in
        // effect.
        EXPECT_EQ(options.GetInt(id), c.maximum);

        // The program's own setters store the nearest end.
        options.SetInt(id, c.maximum + 1);
        EXPECT_EQ(TBROptions().GetInt(id), c.maximum);
        options.SetInt(id, c.minimum - 1);
        EXPECT_EQ(options.GetInt(id), c.minimum);
        EXPECT_EQ(TBROptions().GetInt(id), c.minimum);

        // A hand-edited value outside the range reads as the default.
        for (long long value :
             {static_cast<long long>(c.minimum) - 1, static_cast<long long>(c.maximum) + 1}) {
            WriteFile(ini(),
                      "[Default]\n" + std::string(c.key) + "=" + std::to_string(value) + "\n");
            EXPECT_EQ(TBROptions().GetInt(id), c.fallback) << value;
        }
        // Removing the file and reloading puts every key back to its default, so each case starts
        // from the same state.
        std::filesystem::remove(ini());
        options.Reload();
    }
    // Keys without a range take any integer.
    EXPECT_TRUE(options.SetByName("DefaultSearch", "7"));
    EXPECT_EQ(options.GetDefaultSearch(), 7);
}

// A directory at the file's path makes the write fail; the setter throws std::runtime_error and
// the remembered MaxConnection stays 10, so the cache changes only after a successful write.
TEST_F(OptionsTest, AFailedWriteIsReportedAndChangesNothing) {
    TBROptions options;
    std::filesystem::create_directory(ini());
    EXPECT_THROW(options.SetMaxConnection(2), std::runtime_error);
    EXPECT_EQ(options.GetMaxConnection(), 10);
    EXPECT_TRUE(std::filesystem::is_directory(ini()));
}

// Names match without regard to case, and SetByName returns false only for an unknown name; text
// that cannot be parsed for the key's type throws instead.
TEST_F(OptionsTest, ByNameAccessGoesThroughTheTypedSetters) {
    TBROptions options;
    EXPECT_FALSE(options.GetByName("NoSuchKey").has_value());
    EXPECT_FALSE(options.SetByName("NoSuchKey", "1"));
    EXPECT_TRUE(options.SetByName("maxconnection", "7"));
    EXPECT_EQ(options.GetMaxConnection(), 7); // the cached value follows
    EXPECT_TRUE(options.SetByName("UseGroupBy", "no"));
    EXPECT_EQ(options.GetByName("USEGROUPBY"), "FALSE");
    // By name the double is given and read as decimal text, while the file holds its 20-digit hex
    // form.
    EXPECT_TRUE(options.SetByName("TimeSinceLastDatabaseOptimisation", "45000.25"));
    EXPECT_EQ(options.GetTimeSinceLastDatabaseOptimisation(), 45000.25);
    EXPECT_EQ(options.GetByName("TimeSinceLastDatabaseOptimisation"), "45000.25");
    EXPECT_TRUE(options.SetByName("CustomProxyPassword", "pw"));
    EXPECT_EQ(options.GetCustomProxyPassword(), "pw");

    const std::pair<const char*, const char*> invalid[] = {
        {"MaxConnection", "ten"},
        {"MaxConnection", "99999999999"},
        {"UseGroupBy", "perhaps"},
        {"TimeSinceLastDatabaseOptimisation", "yesterday"},
        {"TimeSinceLastDatabaseOptimisation", "inf"}};
    // The refused texts are a word for a number, a number too large for 32 bits, an unknown
    // boolean word, a word for a time and infinity; none of them changes the file.
    const std::string before = IniText();
    for (auto [key, text] : invalid)
        EXPECT_THROW(options.SetByName(key, text), EBROptionsError) << key << "=" << text;
    EXPECT_EQ(IniText(), before);
}

// OptimiseRequest and First20f3Run are kept in registry.ini, Optimise as 1 under its own section,
// and setting them does not create brontle.ini.
TEST_F(OptionsTest, RegistryFlagsLiveInRegistryIni) {
    TBROptions options;
    EXPECT_FALSE(options.GetOptimiseRequest());
    EXPECT_TRUE(options.GetFirst20f3Run());
    options.SetOptimiseRequest(true);
    options.SetFirst20f3Run(false);
    EXPECT_TRUE(options.GetOptimiseRequest());
    EXPECT_FALSE(options.GetFirst20f3Run());
    std::string registry = ReadFile(folders.dataDir() / "registry.ini");
    EXPECT_NE(registry.find("[RequestOptimiseDb]\nOptimise=1\n"), std::string::npos);
    EXPECT_NE(registry.find("First20f3Run=0"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(ini()));
}

// Four writers each set their own column width and the shared MaxConnection and CurrentStyle 40
// times while two readers count any value never written; Height is never set, so anything but 800
// counts as bad.
TEST_F(OptionsTest, ConcurrentReadersAndWritersSeeWholeValuesAndLoseNoWrite) {
    TBROptions options;
    constexpr int kWriters = 4;
    constexpr int kRounds = 40;
    const OptionId widths[kWriters] = {OptionId::TitleColWidth, OptionId::AuthorColWidth,
                                       OptionId::SubjectColWidth, OptionId::FirstSeenColWidth};
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int i = 1; i <= kRounds; ++i) {
                options.SetInt(widths[w], 1000 * (w + 1) + i);
                options.SetMaxConnection(i); // a cached key written by every writer
                options.SetCurrentStyle("Style" + std::to_string(i));
            }
        });
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&] {
            while (!done) {
                int connections = options.GetMaxConnection();
                int height = options.GetHeight();
                std::string style = options.GetCurrentStyle();
                if (connections < 1 || connections > kRounds) {
                    if (connections != 10)
                        ++badReads;
                }
                if (height != 800 || (style != "Classic" && style.rfind("Style", 0) != 0))
                    ++badReads;
            }
        });
    // The writers are joined before done is set, so the readers keep reading until every write has
    // finished.
    for (int w = 0; w < kWriters; ++w)
        threads[w].join();
    done = true;
    for (size_t t = kWriters; t < threads.size(); ++t)
        threads[t].join();

    EXPECT_EQ(badReads, 0);
    // A new instance must read each writer's last width, 1000 * (w + 1) + 40, for example 2040 for
    // the second, so no write to the shared file was lost.
    TBROptions reread;
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(reread.GetInt(widths[w]), 1000 * (w + 1) + kRounds);
    EXPECT_EQ(reread.GetMaxConnection(), kRounds);
    EXPECT_EQ(options.GetMaxConnection(), kRounds);
}

// RecreateOptions points the single instance from Options() at the current data folder and keeps
// the same reference; inside the second folder MaxConnection reads as the default 10, and once
// that folder goes out of scope it reads the 3 stored in the first folder again.
TEST(OptionsSingleton, RecreatingFollowsTheDataFolderAndKeepsTheReference) {
    IsolatedUserFolders first;
    RecreateOptions();
    TBROptions& options = Options();
    options.SetMaxConnection(3);
    EXPECT_EQ(options.FileName(), (first.dataDir() / "brontle.ini").string());
    {
        IsolatedUserFolders second;
        RecreateOptions();
        EXPECT_EQ(&Options(), &options);
        EXPECT_EQ(options.GetMaxConnection(), 10);
        EXPECT_EQ(options.FileName(), (second.dataDir() / "brontle.ini").string());
    }
    RecreateOptions();
    EXPECT_EQ(options.GetMaxConnection(), 3);
}

} // namespace
