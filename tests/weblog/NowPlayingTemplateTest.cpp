// The now-playing line a new weblog account starts with: every value of the track, and no link to
// a web service (such links die with their service and then break every old post).
#include "weblog/BRWeblogAccounts.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

TEST(NowPlayingTemplateTest, TheDefaultNamesTheTrackAndLinksNowhere) {
    const std::string line = DefaultNowPlayingTemplate();
    for (const char* code : {"%B", "%S", "%A", "%D"})
        EXPECT_NE(line.find(code), std::string::npos) << code;
    for (const char* link : {"href", "http:", "https:", "//"})
        EXPECT_EQ(line.find(link), std::string::npos) << link;
}

} // namespace
} // namespace brontle
