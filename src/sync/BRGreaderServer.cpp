// A Google Reader API server as a sync server. Its folders are labels ("user/-/label/<name>"),
// its feeds "feed/<n>" (or "feed/<address>" on some servers): a label, and a feed id that is no
// number, stand here as a stable 64-bit number made from the text.
//
// A first sync pages through the reading list's items. Later ones ask for the ids stored from a
// little before the newest item pulled last time on (the servers' "ot" filter works on the time
// they stored an item, which FreshRSS also takes as the item's id, not on the items' dates), and
// fetch the items among them not stored here yet: an item that comes back is never stored twice,
// and one already here is not downloaded again.
#include "sync/BRGreaderClient.h"
#include "sync/BRSyncRun.h"
#include "sync/BRSyncServer.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace brontle {

namespace {

// How far before the newest item pulled the next pull starts: an item stored while a sync ran
// may carry an id a little older than ones that sync already saw.
constexpr std::int64_t kPullOverlapSeconds = 60;

// A stable number for a text id, above every number a server gives its feeds.
std::int64_t NumberOfText(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    constexpr std::uint64_t kHigh = 1ull << 62;
    return static_cast<std::int64_t>((hash & (kHigh - 1)) | kHigh);
}

std::int64_t LabelNumber(const std::string& label) {
    return NumberOfText(kGreaderLabelPrefix + label);
}

std::int64_t FeedNumber(const std::string& streamId) {
    if (streamId.compare(0, 5, "feed/") != 0)
        return NumberOfText(streamId);
    const std::string digits = streamId.substr(5);
    if (!digits.empty() && digits.size() <= 18 && digits.front() != '0' &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::stoll(digits);
    return NumberOfText(streamId);
}

class TGreaderServer : public TSyncServer {
public:
    TGreaderServer(const std::string& serverUrl, const std::string& userName,
                   const std::string& password, const THttpClientSettings& http)
        : client_(serverUrl, userName, password, http) {}

    void Login() override { client_.Login(); }

    TSyncServerState Read(std::int64_t lastArticleId, const std::unordered_set<std::int64_t>& known,
                          const TSyncProgress& progress) override {
        TSyncServerState server;
        progress("Reading folders and feeds");
        ReadTree(server);
        if (lastArticleId > 0)
            ReadItemsSince(server, lastArticleId, known, progress);
        else
            ReadAllItems(server, progress);
        // Read after the items, so every item pulled now is in these lists when it should be.
        progress("Reading states");
        server.unread = AllIds(kGreaderReadingList, kGreaderRead, 0);
        server.starred = AllIds(kGreaderStarred, "", 0);
        return server;
    }

    void SetArticles(const std::vector<std::int64_t>& ids, TTtrssField field, bool value) override {
        const bool isUnread = field == TTtrssField::Unread;
        const std::string state = isUnread ? kGreaderRead : kGreaderStarred;
        // "Unread" is the absence of the read state.
        const bool add = isUnread ? !value : value;
        for (std::size_t first = 0; first < ids.size(); first += kGreaderEditBatch) {
            std::vector<std::int64_t> batch(
                ids.begin() + static_cast<std::ptrdiff_t>(first),
                ids.begin() +
                    static_cast<std::ptrdiff_t>(std::min(ids.size(), first + kGreaderEditBatch)));
            client_.EditTag(batch, add ? state : "", add ? "" : state);
        }
    }

    std::int64_t Subscribe(const std::string& url, std::int64_t categoryId,
                           const std::string& categoryTitle) override {
        std::set<std::string> before;
        for (const auto& subscription : client_.Subscriptions()) {
            if (subscription.url == url)
                return FeedNumber(subscription.streamId); // subscribed already
            before.insert(subscription.streamId);
        }
        client_.Subscribe(url, categoryId != 0 ? categoryTitle : "");
        // The server keeps the address as given, unless it found the feed elsewhere (a page's
        // feed link, a permanent redirect): then the feed that is new is the one.
        std::vector<std::string> added;
        for (const auto& subscription : client_.Subscriptions()) {
            if (subscription.url == url)
                return FeedNumber(subscription.streamId);
            if (!before.count(subscription.streamId))
                added.push_back(subscription.streamId);
        }
        if (added.size() == 1)
            return FeedNumber(added.front());
        throw ESyncError("The server accepted the subscription to " + url +
                         " but does not list the feed.");
    }

    bool Unsubscribe(std::int64_t feedId) override {
        std::string stream;
        try {
            stream = StreamOf(feedId);
        } catch (const ESyncError&) {
            return false; // gone from the server already
        }
        return client_.Unsubscribe(stream);
    }

    bool RenameFeed(std::int64_t feedId, const std::string& title) override {
        client_.EditSubscription(StreamOf(feedId), title, "", "");
        return true;
    }

    bool MoveFeed(std::int64_t feedId, std::int64_t categoryId,
                  const std::string& categoryTitle) override {
        const std::string stream = StreamOf(feedId);
        if (categoryId != 0) {
            client_.EditSubscription(stream, "", categoryTitle, "");
            return true;
        }
        // Out of every folder: each label it has is taken off.
        for (const auto& subscription : client_.Subscriptions())
            if (subscription.streamId == stream)
                for (const auto& label : subscription.labels)
                    client_.EditSubscription(stream, "", "", label);
        return true;
    }

private:
    std::string StreamOf(std::int64_t feedId) {
        if (streams_.empty())
            for (const auto& subscription : client_.Subscriptions())
                streams_[FeedNumber(subscription.streamId)] = subscription.streamId;
        auto stream = streams_.find(feedId);
        if (stream == streams_.end())
            throw ESyncError("The server no longer has that feed.");
        return stream->second;
    }

    void ReadTree(TSyncServerState& server) {
        const auto subscriptions = client_.Subscriptions();
        std::vector<std::string> labels = client_.FolderLabels();
        for (const auto& subscription : subscriptions)
            if (!subscription.labels.empty())
                labels.push_back(subscription.labels.front());
        std::set<std::string> seen;
        for (const auto& label : labels)
            if (seen.insert(label).second)
                server.categories.push_back({LabelNumber(label), label});
        streams_.clear();
        for (const auto& subscription : subscriptions) {
            TTtrssFeed feed;
            feed.id = FeedNumber(subscription.streamId);
            feed.categoryId =
                subscription.labels.empty() ? 0 : LabelNumber(subscription.labels.front());
            feed.title = subscription.title;
            feed.url = subscription.url;
            streams_[feed.id] = subscription.streamId;
            server.feeds.push_back(std::move(feed));
        }
    }

    // Keeps an item pulled; false when it came already, or a pull limit is reached.
    bool Keep(TSyncServerState& server, TGreaderItem& item) {
        if (!pulled_.insert(item.id).second)
            return false;
        // FreshRSS's ids are that time itself; other servers number their items otherwise.
        server.resumeMark =
            std::max(server.resumeMark, item.storedUsec > 0 ? item.storedUsec : item.id);
        TTtrssHeadline headline;
        headline.id = item.id;
        headline.feedId = FeedNumber(item.feedStreamId);
        headline.unread = !item.read;
        headline.marked = item.starred;
        headline.updated = item.published;
        headline.title = std::move(item.title);
        headline.link = std::move(item.link);
        headline.author = std::move(item.author);
        headline.content = std::move(item.content);
        pulledBytes_ += headline.title.size() + headline.link.size() + headline.author.size() +
                        headline.content.size();
        server.newHeadlines.push_back(std::move(headline));
        return true;
    }

    bool Full(const TSyncServerState& server) const {
        return server.newHeadlines.size() >= kSyncMaxPulledHeadlines ||
               pulledBytes_ >= kSyncMaxPulledBytes;
    }

    // Newest first, page after page. The paging ends at an empty page, at a page without a
    // continuation or with the one before, and at a page that brings no item not seen before
    // (servers carry a continuation on their last page, and on every page when asked for all
    // items at once, which this never does); and at the pull limits.
    void ReadAllItems(TSyncServerState& server, const TSyncProgress& progress) {
        std::string continuation;
        int pageSize = kGreaderContentsPage;
        while (!Full(server)) {
            progress("Reading items (" + std::to_string(server.newHeadlines.size()) + ")");
            TGreaderItemPage page;
            try {
                page = client_.StreamContents(kGreaderReadingList, pageSize, 0, continuation);
            } catch (const EGreaderTooLarge&) {
                if (pageSize == 1)
                    throw;
                pageSize = std::max(1, pageSize / 2); // long texts: fewer items per answer
                continue;
            }
            bool advanced = false;
            for (auto& item : page.items)
                advanced = Keep(server, item) || advanced;
            if (page.items.empty() || page.continuation.empty() ||
                page.continuation == continuation || !advanced)
                break;
            continuation = page.continuation;
        }
    }

    void ReadItemsSince(TSyncServerState& server, std::int64_t lastArticleId,
                        const std::unordered_set<std::int64_t>& known,
                        const TSyncProgress& progress) {
        // lastArticleId holds the storing time of the newest item pulled, in microseconds.
        const std::int64_t since =
            std::max<std::int64_t>(1, lastArticleId / 1000000 - kPullOverlapSeconds);
        progress("Reading new item ids");
        const TTtrssIdList fresh = AllIds(kGreaderReadingList, "", since);
        std::vector<std::int64_t> wanted;
        for (auto id = fresh.ids.rbegin(); id != fresh.ids.rend(); ++id) // newest first
            if (!known.count(*id))
                wanted.push_back(*id);
        std::size_t pageSize = kGreaderContentsPage;
        for (std::size_t first = 0; first < wanted.size() && !Full(server);) {
            progress("Reading items (" + std::to_string(server.newHeadlines.size()) + ")");
            const std::size_t end = std::min(wanted.size(), first + pageSize);
            std::vector<TGreaderItem> items;
            try {
                items = client_.ItemContents({wanted.begin() + static_cast<std::ptrdiff_t>(first),
                                              wanted.begin() + static_cast<std::ptrdiff_t>(end)});
            } catch (const EGreaderTooLarge&) {
                if (pageSize == 1)
                    throw;
                pageSize = std::max<std::size_t>(1, pageSize / 2);
                continue;
            }
            for (auto& item : items)
                Keep(server, item);
            first = end;
        }
    }

    // Every id of a stream, page after page, within kTtrssMaxListedIds (see TTtrssIdList).
    TTtrssIdList AllIds(const std::string& stream, const std::string& exclude, std::int64_t since) {
        TTtrssIdList list;
        std::set<std::int64_t> seen;
        std::string continuation;
        for (;;) {
            auto page = client_.ItemIds(stream, exclude, kGreaderIdsPage, since, continuation);
            bool advanced = false;
            for (auto id : page.ids) {
                if (seen.size() >= kTtrssMaxListedIds) {
                    list.complete = false;
                    break;
                }
                advanced = seen.insert(id).second || advanced;
            }
            if (!list.complete || !advanced || page.continuation.empty() ||
                page.continuation == continuation)
                break;
            continuation = page.continuation;
        }
        list.ids.assign(seen.begin(), seen.end());
        return list;
    }

    TGreaderClient client_;
    std::map<std::int64_t, std::string> streams_; // feed number -> the server's stream id
    std::unordered_set<std::int64_t> pulled_;
    std::size_t pulledBytes_ = 0;
};

} // namespace

std::unique_ptr<TSyncServer> MakeGreaderServer(const std::string& serverUrl,
                                               const std::string& userName,
                                               const std::string& password,
                                               const THttpClientSettings& http) {
    return std::make_unique<TGreaderServer>(serverUrl, userName, password, http);
}

} // namespace brontle
