// Merging documents of hundreds of items: the refresh reads a feed's known items in one pass
// when the feed keeps not many more than the document lists, and looks each item up otherwise.
// Both ways must find the same items new.
#include "retrieval/UpdaterTestFixture.h"
#include "store/BRItemOps.h"

#include <gtest/gtest.h>

namespace brontle::test {
namespace {

using UpdaterLargeDocumentTest = UpdaterTest;

std::vector<TestItem> NumberedItems(int first, int last) {
    std::vector<TestItem> items;
    for (int i = first; i <= last; ++i)
        items.emplace_back("Post " + std::to_string(i),
                           "http://example.test/posts/" + std::to_string(i), "", "text");
    return items;
}

TEST_F(UpdaterLargeDocumentTest, OnlyTheNewItemsOfALargeDocumentAreStored) {
    int folder = AddFolder("Keep");
    std::string document = Rss("Large", NumberedItems(1, 450));
    server_.Get("/large.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(document, "application/rss+xml");
    });
    int id = AddFeed("/large.xml");
    EXPECT_EQ(RefreshNow(id).newItems, 450);
    // Another feed with the same posts knows none of them.
    server_.Get("/copy.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(Rss("Copy", NumberedItems(1, 450)), "application/rss+xml");
    });
    EXPECT_EQ(RefreshNow(AddFeed("/copy.xml")).newItems, 450);

    struct Case {
        const char* what;
        std::vector<TestItem> items;
        int newItems;
    };
    std::vector<Case> cases;
    cases.push_back({"the same document again", NumberedItems(1, 450), 0});
    auto renamed = NumberedItems(1, 450);
    renamed[150].title = "Post 151, revised";
    renamed[150].description = "new text";
    cases.push_back({"one title changed", renamed, 1});
    // The feed keeps more than twice what this document lists: looked up item by item.
    cases.push_back({"a shorter document with one new item", NumberedItems(251, 451), 1});
    cases.push_back({"items moved elsewhere stay known", NumberedItems(1, 452), 1});

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        if (i + 1 == cases.size()) {
            const int moved = static_cast<int>(
                Count("SELECT Id FROM FeedItem WHERE Title = 'Post 7' AND FeedId = " +
                      std::to_string(id)));
            MoveItemsToFeed({moved}, folder);
        }
        document = Rss("Large", cases[i].items);
        EXPECT_EQ(RefreshNow(id).newItems, cases[i].newItems);
    }
    // 450, the revised title, Post 451 and Post 452, each once.
    const std::string own = " FROM FeedItem WHERE FeedId = " + std::to_string(id) +
                            " OR OriginalFeedId = " + std::to_string(id);
    EXPECT_EQ(Count("SELECT COUNT(*)" + own), 453);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT PermalinkTitleHash)" + own), 453);
}

} // namespace
} // namespace brontle::test
