/*
 * Exercises the per-user registry store: typed values written under a key path land in one INI
 * section each inside registry.ini in the data folder, and they read back, fall back to defaults,
 * get deleted and survive concurrent writers. Names the INI format cannot hold are refused, and an
 * unreadable store is left untouched. Each test makes its own IsolatedUserFolders, so the store
 * starts absent and no test sees another's file.
 */
#include "platform/BRRegistry.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace brontle;
using brontle::test::IsolatedUserFolders;
using brontle::test::ReadFile;
using brontle::test::WriteFile;

namespace {

TEST(Registry, ValuesLiveInOneSectionPerKeyPath) {
    IsolatedUserFolders folders;
    EXPECT_TRUE(RegistrySetBool("RequestOptimiseDb", "Optimise", true));
    // An empty key path is stored under the section named Root, as the expected file text below
    // shows.
    EXPECT_TRUE(RegistrySetBool("", "First20f3Run", false));
    EXPECT_TRUE(RegistrySetString("AddressBox", "url1", "https://example.org/a?b=c"));
    EXPECT_TRUE(RegistrySetInt("AddressBox", "Count", -3));

    EXPECT_EQ(RegistryFilePath(), (folders.dataDir() / "registry.ini").string());
    // Sections appear in first-write order with one blank line between them, bools are written as
    // 1 or 0, and an int keeps its sign; the '=' and '?' inside the URL are stored unescaped.
    EXPECT_EQ(ReadFile(folders.dataDir() / "registry.ini"), "[RequestOptimiseDb]\n"
                                                            "Optimise=1\n"
                                                            "\n"
                                                            "[Root]\n"
                                                            "First20f3Run=0\n"
                                                            "\n"
                                                            "[AddressBox]\n"
                                                            "url1=https://example.org/a?b=c\n"
                                                            "Count=-3\n");
    // The read-back value of url1 keeps everything after the first '=', so "b=c" survives.
    EXPECT_TRUE(RegistryGetBool("RequestOptimiseDb", "Optimise", false));
    EXPECT_FALSE(RegistryGetBool("", "First20f3Run", true));
    EXPECT_EQ(RegistryGetString("AddressBox", "url1"), "https://example.org/a?b=c");
    EXPECT_EQ(RegistryGetInt("AddressBox", "Count", 0), -3);
    // Names come back in insertion order, not sorted: url1 was written before Count.
    EXPECT_EQ(RegistryValueNames("AddressBox"), (std::vector<std::string>{"url1", "Count"}));
}

TEST(Registry, MissingOrIllFormedValuesGiveTheDefault) {
    IsolatedUserFolders folders;
    // No registry.ini exists yet, so every getter returns its default.
    EXPECT_TRUE(RegistryGetBool("", "First20f3Run", true));
    EXPECT_EQ(RegistryGetInt("K", "n", 42), 42);
    EXPECT_EQ(RegistryGetString("K", "s", "fallback"), "fallback");
    // Written by hand, bypassing the setters, to feed the getters text they would never write.
    WriteFile(folders.dataDir() / "registry.ini",
              "[K]\nn=12abc\nb=maybe\nyes=Yes\nminus=-1\nzero=0\n");
    // "12abc" is not a whole integer, so the default 42 comes back rather than 12.
    EXPECT_EQ(RegistryGetInt("K", "n", 42), 42);
    // "maybe" is neither true nor false, so each call returns whatever default it was given.
    EXPECT_TRUE(RegistryGetBool("K", "b", true));
    EXPECT_FALSE(RegistryGetBool("K", "b", false));
    // "Yes" reads as true, -1 reads as true like any nonzero number, and only 0 reads as false.
    EXPECT_TRUE(RegistryGetBool("K", "yes", false));
    EXPECT_TRUE(RegistryGetBool("K", "minus", false));
    EXPECT_FALSE(RegistryGetBool("K", "zero", true));
}

TEST(Registry, DeletesValuesAndKeysKeepingTheRest) {
    IsolatedUserFolders folders;
    RegistrySetString("A", "x", "1");
    RegistrySetString("A", "y", "2");
    RegistrySetString("B", "z", "3");
    EXPECT_TRUE(RegistryDeleteValue("A", "x"));
    // Deleting a value that is already gone reports false.
    EXPECT_FALSE(RegistryDeleteValue("A", "x"));
    EXPECT_EQ(RegistryValueNames("A"), std::vector<std::string>{"y"});
    // Deleting the key drops section A with its remaining value y, while section B is untouched.
    EXPECT_TRUE(RegistryDeleteKey("A"));
    EXPECT_TRUE(RegistryValueNames("A").empty());
    EXPECT_EQ(RegistryGetString("B", "z"), "3");
}

TEST(Registry, NamesThatCannotBeStoredAreRefused) {
    IsolatedUserFolders folders;
    // Refused: an empty name, a name with '=', one with a line break, a section name with ']', and
    // a name starting with ';'.
    EXPECT_FALSE(RegistrySetString("K", "", "v"));
    EXPECT_FALSE(RegistrySetString("K", "a=b", "v"));
    EXPECT_FALSE(RegistrySetString("K", "line\nbreak", "v"));
    EXPECT_FALSE(RegistrySetString("K]", "n", "v"));
    EXPECT_FALSE(RegistrySetString("K", ";comment", "v"));
    // A refused write creates no file at all.
    EXPECT_FALSE(std::filesystem::exists(folders.dataDir() / "registry.ini"));
}

TEST(Registry, AnUnreadableStoreGivesDefaultsAndSettersChangeNothing) {
    IsolatedUserFolders folders;
    // A folder in the file's place makes reading the store fail.
    std::filesystem::create_directory(folders.dataDir() / "registry.ini");
    // The setter reports false, and the getter gives its default false.
    EXPECT_FALSE(RegistrySetBool("RequestOptimiseDb", "Optimise", true));
    EXPECT_FALSE(RegistryGetBool("RequestOptimiseDb", "Optimise", false));
    EXPECT_TRUE(std::filesystem::is_directory(folders.dataDir() / "registry.ini"));
}

// Four threads each write 25 values into their own section; a lost read-modify-write would leave a
// value missing.
TEST(Registry, ConcurrentWritersLoseNoValue) {
    IsolatedUserFolders folders;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                RegistrySetInt("T" + std::to_string(t), "v" + std::to_string(i), i * t);
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(RegistryGetInt("T" + std::to_string(t), "v" + std::to_string(i), -1), i * t);
}

} // namespace
