#pragma once
// A client of Tiny Tiny RSS's JSON API (/api/): one session per object, over the program's HTTP
// client (its time limits, size cap, proxy and abort check apply). Every call is one POST of a
// JSON object; a session the server forgot is logged in again once, then the call is repeated.
// Failures raise ESyncError with a sentence for the user; the password never appears in one.
//
// Every call carries the password or the session, so no redirect is followed: a server that
// answers with one is reported, with the address it named, and nothing is sent there. Answers
// are read within the limits of BRTtrssAnswer.h. Ids are the server's 64-bit numbers.
#include "retrieval/BRHttpClient.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace brontle {

class ESyncError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TTtrssCategory {
    std::int64_t id = 0;
    std::string title;
};

struct TTtrssFeed {
    std::int64_t id = 0;
    std::int64_t categoryId = 0; // 0: uncategorised
    std::string title;
    std::string url;
};

struct TTtrssHeadline {
    std::int64_t id = 0;
    std::int64_t feedId = 0;
    bool unread = true;
    bool marked = false;
    bool published = false;
    std::int64_t updated = 0; // Unix seconds
    std::string title;
    std::string link;
    std::string author;
    std::string content;
};

// The ids of a list of articles (the unread ones, the starred ones), sorted. Paging stops at a
// page that brings no id not seen before (a server that ignores "skip" answers the same page
// for ever) and at kTtrssMaxListedIds; complete is false when that limit cut the list short.
struct TTtrssIdList {
    std::vector<std::int64_t> ids;
    bool complete = true;
};

// The server's article fields that updateArticle changes.
enum class TTtrssField : int { Starred = 0, Published = 1, Unread = 2 };

// The server's special feeds used by the synchronisation.
inline constexpr int kTtrssAllArticles = -4;
inline constexpr int kTtrssStarred = -1;
// getHeadlines never answers more than this many headlines per call.
inline constexpr int kTtrssPageSize = 200;
// The most ids one list of articles reads (500 pages): more unread or starred articles than a
// server keeps in practice, and a bound on the calls a server that always answers full pages
// of new ids can draw.
inline constexpr std::size_t kTtrssMaxListedIds = 100000;

// The API address for a server address as users give it: ".../api/" is kept, anything else gets
// "api/" added. Only http and https addresses are accepted (ESyncError otherwise).
std::string TtrssApiUrl(const std::string& serverAddress);

class TTtrssClient {
public:
    TTtrssClient(const std::string& serverAddress, std::string userName, std::string password,
                 THttpClientSettings settings);
    ~TTtrssClient();
    TTtrssClient(const TTtrssClient&) = delete;
    TTtrssClient& operator=(const TTtrssClient&) = delete;

    // Logs in (again); the next calls use the new session.
    void Login();

    // The real categories (the special ones, with ids below 1, left out).
    std::vector<TTtrssCategory> GetCategories();
    // Every real feed of every category.
    std::vector<TTtrssFeed> GetFeeds();
    // One page of headlines of a feed (or special feed), newest entered first.
    // viewMode: "all_articles" or "unread".
    std::vector<TTtrssHeadline> GetHeadlines(std::int64_t feedId, std::int64_t sinceId, int skip,
                                             bool withContent, const std::string& viewMode);
    // Every headline id of a feed in that view, page after page (see TTtrssIdList).
    TTtrssIdList AllHeadlineIds(std::int64_t feedId, const std::string& viewMode);
    // Sets a field of the articles (true or false); returns how many rows the server changed.
    int UpdateArticles(const std::vector<std::int64_t>& ids, TTtrssField field, bool value);
    // Subscribes to a feed in a category (0: uncategorised); returns the server's feed id.
    std::int64_t SubscribeToFeed(const std::string& url, std::int64_t categoryId);
    // False when the server had no such feed any more.
    bool UnsubscribeFeed(std::int64_t feedId);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace brontle
