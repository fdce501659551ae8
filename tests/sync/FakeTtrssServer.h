#pragma once
// A small stand-in for a Tiny Tiny RSS server's JSON API on 127.0.0.1, for the faults a real
// server cannot be made to show on demand: it answers login, getCategories, getFeeds,
// getHeadlines (since_id, skip, at most 200) and updateArticle from articles the test sets, and
// can answer every call with one fault instead.
#include "support/LocalHttpServer.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace brontle::test {

class FakeTtrssServer {
public:
    struct Article {
        std::int64_t id = 0;
        int feedId = 1;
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
    // Article `id` titled "Article <id>" in feed 1, unread.
    void AddArticles(std::int64_t firstId, std::int64_t count);
    void SetArticle(std::int64_t id, bool unread, bool marked);
    Article ArticleById(std::int64_t id) const;
    // The ops of the calls answered, in order ("login", "getHeadlines", ...).
    std::vector<std::string> Ops() const;
    // The article_ids texts of the updateArticle calls.
    std::vector<std::string> UpdatedIds() const;

private:
    void Answer(const httplib::Request& request, httplib::Response& response);

    LocalHttpServer http_;
    mutable std::mutex mutex_;
    std::vector<Article> articles_;
    Fault fault_ = Fault::None;
    bool expireNext_ = false;
    int logins_ = 0;
    std::vector<std::string> ops_;
    std::vector<std::string> updatedIds_;
};

} // namespace brontle::test
