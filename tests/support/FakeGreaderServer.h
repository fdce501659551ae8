#pragma once
// A stand-in for FreshRSS's Google Reader API (api/greader.php) on 127.0.0.1, answering as the
// real server does, its quirks included: the ClientLogin token derived from the password (the
// same at every login), the write token checked only when sent, item ids that are the
// microseconds at which the server stored the item and come in two forms, continuations on the
// last page and for ever with n=0, "ot" on the storing time, "ts" of mark-all-as-read in
// microseconds, bare 400 answers, an unsubscribe that deletes the feed's items, no feed GUIDs,
// fullwidth look-alikes for "&", "<" and ">" in titles, and the feeds' own categories unprefixed
// among the items' categories.
//
// Feeds are "fetched" from a catalogue the test fills (OfferFeed): subscribing to an address that
// is not in it fails as an unreachable feed does. Calls no sync makes (unread-count, quickadd,
// rename-tag, export) are answered as unknown ones are, with a bare 400.
#include "support/LocalHttpServer.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brontle::test {

class FakeGreaderServer {
public:
    static constexpr const char* kUser = "admin";
    static constexpr const char* kApiPassword = "api-s3cret";
    static constexpr const char* kWebPassword = "web-s3cret";

    struct Item {
        std::int64_t id = 0;
        int feedId = 0;
        std::string title; // as the feed has it
        std::string link;
        std::string content;
        std::int64_t published = 1715105100;
        bool read = false;
        bool starred = false;
    };
    struct Feed {
        int id = 0;
        std::string url;
        std::string title;
        std::string label; // its folder; empty: none
    };

    FakeGreaderServer();

    // The API base, ".../api/greader.php", and the site's own address.
    std::string ApiUrl() const { return http_.Url("/api/greader.php"); }
    std::string SiteUrl() const { return http_.Url("/"); }
    LocalHttpServer& Http() { return http_; }

    // A feed the server can fetch at `url`, with items of these titles (oldest first).
    void OfferFeed(const std::string& url, const std::string& title,
                   std::vector<std::string> itemTitles);
    // Subscribes the server itself (as another client would) and fetches the feed; its id.
    int Subscribe(const std::string& url, const std::string& label);
    // Another fetch of a subscribed feed that finds new items.
    void Crawl(int feedId, const std::vector<std::string>& titles);
    // Unsubscribes as another client would: the feed's items go with it.
    void Unsubscribe(int feedId);
    // The server's clock, in Unix seconds: items stored from now on get ids from this second.
    void SetNow(std::int64_t seconds);

    // Faults a real server could show: every page of a stream answered as if all items were
    // asked for (all of them, with a continuation), and one reader call ("tag/list", ...)
    // answered with this body instead (empty: as usual).
    void SetIgnoresContinuation(bool ignores);
    void SetRawAnswer(const std::string& call, const std::string& body);

    std::vector<Feed> Feeds() const;
    std::vector<Item> Items() const;
    std::optional<Item> ItemTitled(const std::string& title) const;
    void SetItemState(const std::string& title, bool read, bool starred);

private:
    void Answer(const httplib::Request& request, httplib::Response& response);
    void AnswerReader(const std::string& call, const httplib::Request& request,
                      httplib::Response& response);
    std::int64_t StoreItems(int feedId, const std::vector<std::string>& titles);
    int SubscribeLocked(const std::string& url, const std::string& label, const std::string& title);
    std::vector<const Item*> Stream(const std::string& stream, bool* known) const;
    std::string ItemJson(const Item& item) const;
    const Feed* FeedById(int id) const;

    LocalHttpServer http_;
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> offered_;
    std::vector<Feed> feeds_;
    std::vector<Item> items_;
    int lastFeedId_ = 0;
    std::int64_t nowMicroseconds_;
    std::int64_t lastItemId_ = 0;
    bool ignoresContinuation_ = false;
    std::map<std::string, std::string> rawAnswers_;
};

} // namespace brontle::test
