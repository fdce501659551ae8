#pragma once
// A client of the Google Reader API as FreshRSS, Miniflux, Inoreader, BazQux and The Old Reader
// serve it, over the program's HTTP client (its time limits, size cap, proxy and abort check
// apply). A login (ClientLogin) gives a token sent with every other call; a call the server
// answers 401 to logs in again once and is repeated. Failures raise ESyncError with a sentence
// for the user; the password never appears in one.
//
// Every call carries the password or the token, so no redirect is followed: a server that answers
// with one is reported, with the address it named, and nothing is sent there. Answers are read
// within the limits of BRTtrssAnswer.h, and every list is read in bounded pages.
//
// Item ids are 64-bit numbers, given by the servers in two forms (a decimal text, and
// "tag:google.com,2005:reader/item/<16 hex digits>"); they are sent in the long form, which no
// server reads otherwise.
#include "retrieval/BRHttpClient.h"
#include "sync/BRTtrssClient.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brontle {

inline constexpr const char* kGreaderReadingList = "user/-/state/com.google/reading-list";
inline constexpr const char* kGreaderRead = "user/-/state/com.google/read";
inline constexpr const char* kGreaderStarred = "user/-/state/com.google/starred";
inline constexpr const char* kGreaderLabelPrefix = "user/-/label/";

// Items asked for per page of contents; halved for a page whose answer is over the size limit.
inline constexpr int kGreaderContentsPage = 100;
// Ids asked for per page of an id list.
inline constexpr int kGreaderIdsPage = 1000;
// Items whose state one edit-tag call sets (well below the 1 MiB of body a server reads).
inline constexpr std::size_t kGreaderEditBatch = 250;

// An answer over the size limit; a caller that can ask for less may do so.
class EGreaderTooLarge : public ESyncError {
public:
    using ESyncError::ESyncError;
};

struct TGreaderSubscription {
    std::string streamId; // "feed/<n>" (FreshRSS, Miniflux) or "feed/<address>" (Inoreader)
    std::string title;
    std::string url;
    std::vector<std::string> labels; // the names of its folders, "user/-/label/" left off
};

struct TGreaderItem {
    std::int64_t id = 0;
    std::int64_t storedUsec = 0; // when the server stored it (timestampUsec); 0: not given
    std::string feedStreamId;    // origin.streamId
    bool read = false;
    bool starred = false;
    std::int64_t published = 0; // Unix seconds
    std::string title;
    std::string link;
    std::string author;
    std::string content;
};

struct TGreaderItemPage {
    std::vector<TGreaderItem> items;
    std::string continuation; // empty: none
};

struct TGreaderIdPage {
    std::vector<std::int64_t> ids;
    std::string continuation;
};

// The API base for an address as users give it, without a trailing slash; only http and https
// addresses are accepted (ESyncError otherwise).
std::string GreaderApiUrl(const std::string& serverAddress);

// An item id in either form the servers give (decimal text, or hex after the last "/"); nothing
// for a text that is neither or does not fit 63 bits.
std::optional<std::int64_t> GreaderItemIdOf(const std::string& text);
// The long form of an item id.
std::string GreaderLongItemId(std::int64_t id);

// Titles as FreshRSS sends them carry fullwidth look-alikes for "&", "<" and ">": the
// characters themselves again.
std::string GreaderPlainTitle(std::string title);

class TGreaderClient {
public:
    TGreaderClient(const std::string& serverAddress, std::string userName, std::string password,
                   THttpClientSettings settings);
    ~TGreaderClient();
    TGreaderClient(const TGreaderClient&) = delete;
    TGreaderClient& operator=(const TGreaderClient&) = delete;

    // Logs in (again). A FreshRSS address given without its API path is tried with
    // "/api/greader.php" when the address itself has no API.
    void Login();

    std::vector<TGreaderSubscription> Subscriptions();
    // The names of the labels the server calls folders (tag/list), "user/-/label/" left off.
    std::vector<std::string> FolderLabels();
    // One page of a stream's items, newest first: those the server stored from the Unix second
    // `since` on (0: all).
    TGreaderItemPage StreamContents(const std::string& stream, int count, std::int64_t since,
                                    const std::string& continuation);
    // One page of a stream's item ids, newest first; `exclude` is a state left out ("" for
    // none), `since` as for StreamContents.
    TGreaderIdPage ItemIds(const std::string& stream, const std::string& exclude, int count,
                           std::int64_t since, const std::string& continuation);
    // The items of these ids (those the server still has).
    std::vector<TGreaderItem> ItemContents(const std::vector<std::int64_t>& ids);
    // Adds and removes a state or label on items ("" for neither).
    void EditTag(const std::vector<std::int64_t>& ids, const std::string& add,
                 const std::string& remove);
    // Subscribes to a feed address, in a folder label when one is given.
    void Subscribe(const std::string& url, const std::string& label);
    // False when the server refused (it gives no reason; most often: no such feed).
    bool Unsubscribe(const std::string& streamId);
    // Gives a subscription a title, adds it to a folder label, or takes it off one ("" for each
    // that stays).
    void EditSubscription(const std::string& streamId, const std::string& title,
                          const std::string& addLabel, const std::string& removeLabel);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace brontle
