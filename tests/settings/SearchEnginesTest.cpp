// The search engines of the settings: the stored form, the living defaults, and the address
// built for a query.
#include "settings/SearchEngines.h"
#include "settings/BROptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace brontle;
using brontle::test::IsolatedUserFolders;
using brontle::test::ReadFile;
using brontle::test::WriteFile;

namespace {

// Each test gets its own user folders, so the settings written through TBROptions go to a private
// data folder; ini() names the settings file there, which the tests read or overwrite directly.
class SearchEnginesTest : public ::testing::Test {
protected:
    IsolatedUserFolders folders;
    std::filesystem::path ini() const { return folders.dataDir() / "brontle.ini"; }
};

TEST_F(SearchEnginesTest, ANewUserHasLivingServicesAndAnUneditedListFollowsTheDefaults) {
    TBROptions options;
    const std::vector<TSearchEngine> engines = GetSearchEngines(options);
    ASSERT_EQ(engines.size(), 3u);
    EXPECT_EQ(engines[0].name, "DuckDuckGo");
    EXPECT_EQ(engines[1].name, "Startpage");
    EXPECT_EQ(engines[2].name, "Wikipedia");
    for (const TSearchEngine& engine : engines) {
        EXPECT_TRUE(IsUsableSearchTemplate(engine.address)) << engine.address;
        // rfind with start position 0 can only match at index 0, so a result of 0 means the
        // address begins with the prefix.
        EXPECT_EQ(engine.address.rfind("https://", 0), 0u) << engine.address;
    }
    // Storing the defaults stores nothing of them, so a later release's defaults reach the user.
    SetSearchEngines(options, engines);
    // A list equal to the defaults leaves the SearchEngines key empty, and an empty list also
    // reads back as the defaults.
    EXPECT_EQ(options.GetByName("SearchEngines"), "");
    SetSearchEngines(options, {});
    EXPECT_EQ(GetSearchEngines(options), DefaultSearchEngines());
}

// The names hold '|', ';' and '\', the characters that separate entries and fields in the stored
// text, and the third address holds %s twice.
TEST_F(SearchEnginesTest, AnEditedListSurvivesTheFileWhateverItsNamesHold) {
    const std::vector<TSearchEngine> edited = {
        {"My | odd; name\\", "https://search.example/find?q=%s&x=a;b|c"},
        {"Wikipedia", "https://en.wikipedia.org/w/index.php?search=%s"},
        {"Plain", "http://127.0.0.1:8080/?q=%s&again=%s"},
    };
    {
        // The block ends the options' lifetime before the file is read, and the plain second entry
        // is then expected there as name|address.
        TBROptions options;
        SetSearchEngines(options, edited);
    }
    EXPECT_NE(ReadFile(ini()).find("Wikipedia|https://en.wikipedia.org/w/index.php?search=%s"),
              std::string::npos);
    // A fresh TBROptions reads the list back from the file; the last check runs the same round
    // trip without any file.
    EXPECT_EQ(GetSearchEngines(TBROptions()), edited);
    EXPECT_EQ(DecodeSearchEngines(EncodeSearchEngines(edited)), edited);
}

TEST_F(SearchEnginesTest, UnusableStoredEntriesAreLeftOutAndNothingUsableMeansTheDefaults) {
    struct Case {
        const char* stored;
        std::vector<TSearchEngine> read;
    };
    const Case cases[] = {
        {"A|https://a.example/?q=%s", {{"A", "https://a.example/?q=%s"}}},
        {" A | https://a.example/?q=%s ;B|https://b.example/%s",
         {{"A", "https://a.example/?q=%s"}, {"B", "https://b.example/%s"}}},
        {"NoQuery|https://a.example/;Ok|https://ok.example/?q=%s",
         {{"Ok", "https://ok.example/?q=%s"}}},
        {"Script|javascript:alert(%s)", DefaultSearchEngines()},
        {"File|file:///etc/%s", DefaultSearchEngines()},
        {"Local|brontle-page://start/%s", DefaultSearchEngines()},
        {"Blank|https://a.example/?q=%s x", DefaultSearchEngines()},
        {"|https://a.example/?q=%s", DefaultSearchEngines()},
        {"only a name", DefaultSearchEngines()},
        {";;;", DefaultSearchEngines()},
    };
    for (const Case& c : cases) {
        // Each case rewrites the whole file, so no earlier case's value is left in it.
        WriteFile(ini(), std::string("[Default]\nSearchEngines=") + c.stored + "\n");
        EXPECT_EQ(GetSearchEngines(TBROptions()), c.read) << c.stored;
    }
}

TEST(SearchAddressTest, TheQueryIsPercentEncodedIntoEveryPlaceOfTheTemplate) {
    struct Case {
        const char* address;
        const char* query;
        const char* expected;
    };
    // Letters, digits and -._~ stay as they are and every other byte becomes %XX in upper-case
    // hex, so "two words" gives two%20words and each of the two bytes of the é in the third case
    // is encoded on its own. Every %s in the template is replaced, a %s in the query comes out as
    // %25s and is not replaced again, %20 already in the template stays, and an empty query leaves
    // nothing.
    const Case cases[] = {
        {"https://duckduckgo.com/?q=%s", "two words", "https://duckduckgo.com/?q=two%20words"},
        {"https://s.example/?q=%s", "a&b=c+d#e?f/g%h",
         "https://s.example/?q=a%26b%3Dc%2Bd%23e%3Ff%2Fg%25h"},
        {"https://s.example/?q=%s", "caf\xc3\xa9 \"<x>\"",
         "https://s.example/?q=caf%C3%A9%20%22%3Cx%3E%22"},
        {"https://s.example/?q=%s", "-._~", "https://s.example/?q=-._~"},
        {"https://s.example/%s/?again=%s&keep=%20", "%s",
         "https://s.example/%25s/?again=%25s&keep=%20"},
        {"https://s.example/?q=%s", "", "https://s.example/?q="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchAddress({"S", c.address}, c.query), c.expected) << c.query;
}

} // namespace
