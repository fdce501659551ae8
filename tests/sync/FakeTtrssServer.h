#pragma once
// A small stand-in for a Tiny Tiny RSS server's JSON API on 127.0.0.1, for the faults a real
// server cannot be made to show on demand: it answers login, getCategories, getFeeds,
// getHeadlines (since_id, skip, at most 200), updateArticle and unsubscribeFeed from the
// categories, feeds and articles the test sets, and can answer every call with one fault instead.
#include "support/LocalHttpServer.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace brontle::test {

class FakeTtrssServer {
public:
    struct Category {
        std::int64_t id = 0;
        std::string title;
    };
    struct Feed {
        std::int64_t id = 0;
        std::int64_t categoryId = 0;
        std::string title;
        std::string url;
    };
    struct Article {
        std::int64_t id = 0;
        std::int64_t feedId = 1;
        std::string title;
        bool unread = true;
        bool marked = false;
    };
    enum class Fault { None, WrongPassword, ApiDisabled, HtmlPage, Http500, TruncatedJson };

    FakeTtrssServer();

    std::string Url() const { return http_.Url("/"); }
    void SetFault(Fault fault);
    // The next call after a login is answered NOT_LOGGED_IN, as after a session expired.
    void ExpireSession();
    // Instead of the one category "Birds" (1) and its one feed "Harbour Gulls" (1).
    void SetTree(std::vector<Category> categories, std::vector<Feed> feeds);
    // Article `id` titled "Article <id>" in the feed, unread.
    void AddArticles(std::int64_t firstId, std::int64_t count, std::int64_t feedId = 1);
    void SetArticle(std::int64_t id, bool unread, bool marked);
    Article ArticleById(std::int64_t id) const;
    // The ops of the calls answered, in order ("login", "getHeadlines", ...).
    std::vector<std::string> Ops() const;
    // The article_ids texts of the updateArticle calls.
    std::vector<std::string> UpdatedIds() const;
    // The feed_id values of the unsubscribeFeed calls.
    std::vector<std::int64_t> UnsubscribedFeeds() const;

private:
    void Answer(const httplib::Request& request, httplib::Response& response);

    LocalHttpServer http_;
    mutable std::mutex mutex_;
    std::vector<Category> categories_{{1, "Birds"}};
    std::vector<Feed> feeds_{{1, 1, "Harbour Gulls", "http://127.0.0.1:9/gulls.xml"}};
    std::vector<Article> articles_;
    Fault fault_ = Fault::None;
    bool expireNext_ = false;
    int logins_ = 0;
    std::vector<std::string> ops_;
    std::vector<std::string> updatedIds_;
    std::vector<std::int64_t> unsubscribed_;
};

} // namespace brontle::test
