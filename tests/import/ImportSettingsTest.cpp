// The earlier settings file's values one by one: flags, values, mappings and numbers that are
// no numbers.
#include "common/BRStringUtils.h"
#include "import/BREarlierData.h"
#include "import/BREarlierSettings.h"
#include "settings/BROptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

// Each test gets its own options object backed by an ini file in a fresh temporary folder. temp is
// declared before settings, so the folder exists when settings is built from its path, because
// members are initialised in declaration order.
class ImportSettingsTest : public ::testing::Test {
protected:
    // Runs the import over the given text into settings and returns the problem lines it
    // collected; the tests read an empty result as nothing reported.
    std::vector<std::string> Apply(const std::string& text) {
        std::vector<std::string> problems;
        ApplyEarlierSettings(text, settings, problems);
        return problems;
    }
    test::TempDir temp;
    TBROptions settings{(temp / "brontle.ini").string()};
};

TEST_F(ImportSettingsTest, RefreshPeriodsBecomeIntervalCodes) {
    // Each pair is a period in seconds and its expected interval code. 5000 lies 1400 from 3600
    // and 2200 from 7200, so it maps to code 3, and anything past 604800 stays at code 9.
    const std::pair<const char*, int> cases[] = {
        {"900", 0},
        {"1800", 1},
        {"2700", 2},
        {"3600", 3},
        {"7200", 4},
        {"14400", 5},
        {"28800", 6},
        {"43200", 7},
        {"86400", 8},
        {"604800", 9},
        {"0", 10},
        // Periods the earlier version did not offer take the nearest interval.
        {"5000", 3},
        {"1", 0},
        {"9999999", 9},
    };
    for (const auto& [seconds, code] : cases) {
        // Reset before every case so each import starts from the same value instead of the
        // previous case's result.
        settings.SetDefaultRefresh(5);
        EXPECT_TRUE(
            Apply(std::string("<DefaultUpdateFrequency>") + seconds + "</DefaultUpdateFrequency>")
                .empty());
        EXPECT_EQ(code, settings.GetDefaultRefresh()) << seconds;
    }
    settings.SetDefaultRefresh(5);
    // A negative period is not taken, so the 5 set just before remains.
    Apply("<DefaultUpdateFrequency>-60</DefaultUpdateFrequency>");
    EXPECT_EQ(5, settings.GetDefaultRefresh());
}

TEST_F(ImportSettingsTest, ValueThatIsNoNumberIsReportedAndLeftAlone) {
    settings.SetMaxConnection(3);
    settings.SetHeight(500);
    const auto problems =
        Apply("<MaxConnections>four</MaxConnections><LastHeight>700</LastHeight>");
    EXPECT_EQ((std::vector<std::string>{"Setting not imported: MaxConnections \"four\""}),
              problems);
    EXPECT_EQ(3, settings.GetMaxConnection());
    EXPECT_EQ(700, settings.GetHeight()); // the settings after it still come over
}

TEST_F(ImportSettingsTest, FlagsFollowTheirElementsAndMappingsIgnoreUnknownWords) {
    settings.SetUseGroupBy(true);
    settings.SetShowInSysTray(2);
    settings.SetDifferentAccount(true);
    settings.SetTitleColWidth(100);
    Apply("<useGROUPby>TRUE</useGROUPby>"); // patterns ignore letter case
    EXPECT_TRUE(settings.GetUseGroupBy());
    Apply("<UseGroupBy>yes</UseGroupBy><SystemTrayOption>Sometimes</SystemTrayOption>"
          "<MsnAutoSignInOption>DefaultAccount</MsnAutoSignInOption>");
    // Only a true word sets the flag, so yes turns it off rather than being skipped, while an
    // unknown mapping word such as Sometimes leaves the option as it was.
    EXPECT_FALSE(settings.GetUseGroupBy());
    EXPECT_EQ(2, settings.GetShowInSysTray());
    EXPECT_FALSE(settings.GetDifferentAccount());
    EXPECT_EQ(100, settings.GetTitleColWidth()); // only a match sets a column width
}

TEST(EarlierDataNames, ContentFileNameDropsOnlyALowerCaseHttpPrefix) {
    EXPECT_EQ(Md5Hex("example.com/rss"), ContentFileName("http://example.com/rss"));
    EXPECT_EQ(Md5Hex("HTTP://example.com/rss"), ContentFileName("HTTP://example.com/rss"));
    EXPECT_EQ(Md5Hex("https://example.com/rss"), ContentFileName("https://example.com/rss"));
    EXPECT_EQ(Md5Hex(""), ContentFileName(""));
}

} // namespace
} // namespace brontle
