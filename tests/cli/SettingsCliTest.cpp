/*
 * Checks `brontle settings get` and `set` against an INI file in a temporary data folder, which
 * each run also uses as HOME and XDG_DATA_HOME. Values are printed in their stored form, and keys
 * match regardless of case. Each failure prints exactly one line and leaves the file as it was,
 * byte for byte. The password cases check masking, that the typed text is not stored as written,
 * and what happens once the stored value can no longer be decrypted; the last case checks that a
 * value outside its range is refused.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using brontle::test::ReadFile;
using brontle::test::RunCli;
using brontle::test::TempDir;

namespace {

class SettingsCliTest : public ::testing::Test {
protected:
    TempDir data;
    // Puts the data folder and the settings command in front, so each test passes only the
    // subcommand and its words.
    brontle::test::CommandResult Run(std::vector<std::string> words) {
        words.insert(words.begin(), {"--data", data.str(), "settings"});
        return RunCli(words, {{"HOME", data.str()}, {"XDG_DATA_HOME", data.str()}});
    }
};

TEST_F(SettingsCliTest, GetPrintsTheValueAndSetStoresAndPrintsIt) {
    auto got = Run({"get", "MaxConnection"});
    EXPECT_EQ(got.exitCode, 0) << got.err;
    // With nothing stored yet, get prints the default, 10.
    EXPECT_EQ(got.out, "10\n");

    // The key is given in lower case but is stored and read back under its own spelling.
    auto set = Run({"set", "maxconnection", "4"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "4\n");
    EXPECT_EQ(Run({"get", "MaxConnection"}).out, "4\n");

    // "no" is accepted for a boolean and echoed in its stored form, FALSE.
    EXPECT_EQ(Run({"set", "UseGroupBy", "no"}).out, "FALSE\n");
    EXPECT_EQ(Run({"set", "CurrentStyle", "Blue Sky"}).out, "Blue Sky\n");
    EXPECT_EQ(Run({"set", "TimeSinceLastDatabaseOptimisation", "1"}).out, "1\n");
    // Only the keys that were set are written, in the order they were set, under one [Default]
    // section; the last value is stored in an encoded form rather than as typed.
    EXPECT_EQ(ReadFile(data / "brontle.ini"),
              "[Default]\n"
              "MaxConnection=4\n"
              "UseGroupBy=FALSE\n"
              "CurrentStyle=Blue Sky\n"
              "TimeSinceLastDatabaseOptimisation=0000000000000080FF3F\n");
}

TEST_F(SettingsCliTest, ErrorsAreOneLineAndLeaveTheFileAlone) {
    // A value is stored first, so there is a file whose bytes can be compared afterwards.
    Run({"set", "MaxConnection", "4"});
    const std::string before = ReadFile(data / "brontle.ini");
    const std::vector<std::vector<std::string>> failing = {{"get", "NoSuchKey"},
                                                           {"set", "NoSuchKey", "1"},
                                                           {"set", "MaxConnection", "four"},
                                                           {"set", "MaxConnection"},
                                                           {"get"},
                                                           {"delete", "MaxConnection"},
                                                           {}};
    for (const auto& words : failing) {
        auto result = Run(words);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        ASSERT_FALSE(result.err.empty());
        // The only newline is the last character, so the error is exactly one line.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
    EXPECT_NE(Run({"get", "NoSuchKey"}).err.find("NoSuchKey"), std::string::npos);
    EXPECT_EQ(ReadFile(data / "brontle.ini"), before);
}

TEST_F(SettingsCliTest, ThePasswordIsNeitherPrintedNorStoredInTheClear) {
    auto set = Run({"set", "CustomProxyPassword", "hunter2"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "********\n");
    EXPECT_EQ(Run({"get", "CustomProxyPassword"}).out, "********\n");
    EXPECT_EQ(ReadFile(data / "brontle.ini").find("hunter2"), std::string::npos);
    // Setting an empty password clears it, and the empty value prints as an empty line rather than
    // as the mask.
    EXPECT_EQ(Run({"set", "CustomProxyPassword", ""}).out, "\n");
}

TEST_F(SettingsCliTest, APasswordThatCannotBeDecryptedIsKeptAndTheUserTold) {
    ASSERT_EQ(Run({"set", "CustomProxyPassword", "hunter2"}).exitCode, 0);
    const std::string stored = ReadFile(data / "brontle.ini");
    // Replacing the key file in the data folder with different contents means the stored password
    // can no longer be decrypted.
    brontle::test::WriteFile(data / "secret.key", std::string(32, 'k'));
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"get", "CustomProxyPassword"},
          std::vector<std::string>{"set", "CustomProxyPassword", ""}}) {
        auto result = Run(words);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "\n");
        EXPECT_NE(result.err.find("must be entered again"), std::string::npos) << result.err;
    }
    // Neither the get nor setting the empty value changed the stored text; only setting a new
    // password replaces it.
    EXPECT_EQ(ReadFile(data / "brontle.ini"), stored);
    auto retyped = Run({"set", "CustomProxyPassword", "hunter3"});
    EXPECT_EQ(retyped.out, "********\n");
    EXPECT_EQ(retyped.err, "");
    EXPECT_NE(ReadFile(data / "brontle.ini"), stored);
}

TEST_F(SettingsCliTest, AValueOutsideItsRangeIsRefused) {
    // 0 is accepted, and refusing -5 leaves the stored 0 in place.
    ASSERT_EQ(Run({"set", "FeedTransferTimeoutSeconds", "0"}).exitCode, 0);
    const std::string before = ReadFile(data / "brontle.ini");
    auto refused = Run({"set", "FeedTransferTimeoutSeconds", "-5"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("FeedTransferTimeoutSeconds must be from 0 to 3600, not -5"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(Run({"get", "FeedTransferTimeoutSeconds"}).out, "0\n");
    EXPECT_EQ(ReadFile(data / "brontle.ini"), before);
}

} // namespace
