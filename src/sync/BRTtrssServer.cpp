// A Tiny Tiny RSS server as a sync server.
#include "sync/BRSyncRun.h"
#include "sync/BRSyncServer.h"

#include <set>

namespace brontle {

namespace {

class TTtrssServer : public TSyncServer {
public:
    TTtrssServer(const std::string& serverUrl, const std::string& userName,
                 const std::string& password, const THttpClientSettings& http)
        : client_(serverUrl, userName, password, http) {}

    void Login() override { client_.Login(); }

    TSyncServerState Read(std::int64_t lastArticleId, const std::unordered_set<std::int64_t>&,
                          const TSyncProgress& progress) override {
        TSyncServerState server;
        progress("Reading categories and feeds");
        server.categories = client_.GetCategories();
        server.feeds = client_.GetFeeds();
        // Newest entered first: an article entered while paging pushes the rest back by one,
        // which repeats a headline (dropped by its id) and never skips one. A full page that
        // brings nothing new means the server does not page (it ignores skip or since_id): the
        // paging ends there.
        std::set<std::int64_t> seen;
        std::size_t pulledBytes = 0;
        for (int skip = 0;; skip += kTtrssPageSize) {
            progress("Reading headlines (" + std::to_string(server.newHeadlines.size()) + ")");
            auto page =
                client_.GetHeadlines(kTtrssAllArticles, lastArticleId, skip, true, "all_articles");
            bool advanced = false;
            for (auto& headline : page) {
                if (headline.id <= lastArticleId || !seen.insert(headline.id).second)
                    continue;
                pulledBytes += headline.title.size() + headline.link.size() +
                               headline.author.size() + headline.content.size();
                server.newHeadlines.push_back(std::move(headline));
                advanced = true;
            }
            if (page.size() < static_cast<std::size_t>(kTtrssPageSize) || !advanced ||
                server.newHeadlines.size() >= kSyncMaxPulledHeadlines ||
                pulledBytes >= kSyncMaxPulledBytes)
                break;
        }
        // Read after the headlines, so every article pulled now is in these lists when it
        // should be.
        progress("Reading states");
        server.unread = client_.AllHeadlineIds(kTtrssAllArticles, "unread");
        server.starred = client_.AllHeadlineIds(kTtrssStarred, "all_articles");
        return server;
    }

    void SetArticles(const std::vector<std::int64_t>& ids, TTtrssField field, bool value) override {
        client_.UpdateArticles(ids, field, value);
    }

    std::int64_t Subscribe(const std::string& url, std::int64_t categoryId,
                           const std::string&) override {
        return client_.SubscribeToFeed(url, categoryId);
    }

    bool Unsubscribe(std::int64_t feedId) override { return client_.UnsubscribeFeed(feedId); }

    // Tiny Tiny RSS's API has neither.
    bool RenameFeed(std::int64_t, const std::string&) override { return false; }
    bool MoveFeed(std::int64_t, std::int64_t, const std::string&) override { return false; }

private:
    TTtrssClient client_;
};

} // namespace

std::unique_ptr<TSyncServer> MakeTtrssServer(const std::string& serverUrl,
                                             const std::string& userName,
                                             const std::string& password,
                                             const THttpClientSettings& http) {
    return std::make_unique<TTtrssServer>(serverUrl, userName, password, http);
}

} // namespace brontle
