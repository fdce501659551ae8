// A JSON Feed subscribed to and refreshed end to end: served on 127.0.0.1 as application/feed+json,
// parsed, merged and stored like any other feed.
#include "retrieval/UpdaterTestFixture.h"

#include <gtest/gtest.h>

namespace brontle::test {
namespace {

class JsonFeedRefreshTest : public UpdaterTest {
protected:
    void ServeJson(const std::string& path, const std::string& body) {
        server_.Get(path, [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/feed+json");
        });
    }
};

TEST_F(JsonFeedRefreshTest, ItemsAreStoredAndMergedByTheirIds) {
    const std::string first = R"({
        "version": "https://jsonfeed.org/version/1.1",
        "title": "Kitchen",
        "home_page_url": "/",
        "items": [
            {"id": "a", "url": "/a", "title": "One", "content_html": "<p>1</p>",
             "date_published": "2024-01-02T03:04:05Z"},
            {"id": "b", "url": "/b", "title": "Two", "content_text": "2 < 3"}
        ]
    })";
    ServeJson("/feed.json", first);
    const int id = AddFeed("/feed.json");
    TFeedRefreshReport report = RefreshNow(id);
    EXPECT_EQ(report.newItems, 2) << report.errorMessage;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " + std::to_string(id)), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem WHERE Permalink = '" + server_.Url("/a") +
                    "' AND Description = '<p>1</p>'"),
              1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem WHERE Title = 'Two' AND Description = "
                    "'2 &lt; 3'"),
              1);
    // 2024-01-02T03:04:05Z as the store's day count (in local time: within a day).
    EXPECT_NEAR(Real("SELECT PublishedDate FROM FeedItem WHERE Title = 'One'"), 45293.127835, 1.0);
    EXPECT_EQ(LoadFeed(id)->homePage, server_.Url("/"));

    // The same items again and one more: only the new one is added.
    std::string second = first;
    second.replace(second.find("\"items\": ["), 10,
                   R"("items": [{"id": "c", "url": "/c", "title": "Three"},)");
    ServeJson("/feed.json", second);
    report = RefreshNow(id);
    EXPECT_EQ(report.newItems, 1) << report.errorMessage;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " + std::to_string(id)), 3);
}

TEST_F(JsonFeedRefreshTest, ABrokenJsonFeedIsTheFeedsError) {
    ServeJson("/broken.json", R"({"version":"https://jsonfeed.org/version/1.1","items":[)");
    const int id = AddFeed("/broken.json");
    const TFeedRefreshReport report = RefreshNow(id);
    EXPECT_EQ(report.newItems, 0);
    EXPECT_NE(LoadFeed(id)->errorMessage.find("Problem parsing JSON feed"), std::string::npos)
        << LoadFeed(id)->errorMessage;
}

} // namespace
} // namespace brontle::test
