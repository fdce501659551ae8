#pragma once
// The feed GET: one conditional HTTP request per refresh, with gzip, optional credentials on a
// 401 and a fixed user agent; and the texts that stand for its HTTP failures.
#include "retrieval/BRHttpClient.h"
#include "retrieval/BRProxySettings.h"
#include "store/BRFeedRefresh.h"
#include "store/BRFeeds.h"

#include <functional>
#include <memory>
#include <string>

namespace brontle {

// What a feed GET yields besides its status.
struct THttpFeedResult {
    std::string body;         // decoded from gzip; empty for 304 and for statuses 400 to 505
    std::string bodyText;     // the body as UTF-8 text without a byte-order mark, when it is
                              // recognisably UTF-8 (see SniffUtf8Text); empty otherwise
    std::string finalAddress; // the address that answered, after redirects
    std::string lastModified; // the Last-Modified header, as sent
    std::string eTag;         // the ETag header, as sent
    // Where the first answer sent the request when it was 301 or 308, resolved against the
    // requested address; empty for any other first answer.
    std::string permanentRedirect;
};

// "Brontle Reader/" followed by the program's version.
std::string FeedUserAgent();

// An address without "http" anywhere (in any case) gets "http://" in front; any other is kept.
std::string NormaliseFeedAddress(const std::string& address);

// The message for a failed status, in plain words with the status after them ("Not found (404)";
// "The server reported an error (<n>)" for an uncommon one from 400 to 505), and empty outside
// that range (such statuses count as success).
std::string HttpStatusErrorMessage(long status);

// The body as text when it starts with a UTF-8 byte-order mark or with "<?xm" and is valid
// UTF-8 throughout; the mark is left out. Empty otherwise: the parser then goes by the encoding
// the document declares.
std::string SniffUtf8Text(const std::string& body);

// The client settings and the request of a feed GET (user agent, accept types, keep-alive,
// conditional headers, time-outs, size limit, proxy mode).
THttpClientSettings FeedClientSettings(const THttpOptions& options);
THttpRequest FeedRequest(const std::string& address, const std::string& eTag,
                         const std::string& lastModified);

// Fetches a feed and returns the HTTP status. On 401 with requireAuthentication the request is
// sent once more with the credentials. Network failures raise EHttpError (EWinInetApiError,
// EHttpAborted, EHttpTooLarge, EHttpBadEncoding); credentials never appear in their texts.
// shouldAbort, when given, is asked about once a second; otherwise the thread's TScopedHttpAbort.
long HttpGetFeed(const std::string& address, const std::string& eTag,
                 const std::string& lastModified, const std::string& userName,
                 const std::string& password, bool requireAuthentication, THttpFeedResult& result,
                 const THttpOptions& options, const std::function<bool()>& shouldAbort = {});

// Parses a fetched body into `feed` (channel fields and items); false when no parser accepts the
// document. `text` is the body as UTF-8 text when the fetch recognised it as such, else empty.
// Its errors are not caught by the fetch.
using TFeedBodyParser =
    std::function<bool(const std::string& bytes, const std::string& text, TBRFeed& feed)>;

// Fetches and parses a feed. Returns
// - the parsed feed (marked new), with the final address as its Uri, the response's
//   Last-Modified and ETag, LastChecked = now and no error message;
// - a feed record with only its Uri and an error message when the fetch failed: the status
//   text for 400 to 505, or the transfer error's text;
// - nothing when there is nothing to parse (no body, as for 304) or no parser accepts it.
// An abort (EHttpAborted) is not turned into a record: it reaches the caller, which is stopping.
// reply, when given, receives the status and a permanent redirect whatever the outcome.
std::unique_ptr<TBRFeed> FetchAndParseFeed(const std::string& address, const std::string& eTag,
                                           const std::string& lastModified,
                                           const std::string& userName, const std::string& password,
                                           bool requireAuthentication, const TFeedBodyParser& parse,
                                           const THttpOptions& options,
                                           const std::function<bool()>& shouldAbort = {},
                                           TFeedFetchReply* reply = nullptr);

// The parse step of the program: the registered feed parsers, paced by the settings.
bool ParseWithFeedParsers(const std::string& bytes, const std::string& text, TBRFeed& feed);

// The refresh's fetch: the feed parsers and the HTTP options of the settings object, with the
// calling thread's abort check (TScopedHttpAbort).
std::unique_ptr<TBRFeed> FetchAndParseFeed(const std::string& address, const std::string& eTag,
                                           const std::string& lastModified,
                                           const std::string& userName, const std::string& password,
                                           bool requireAuthentication);

} // namespace brontle
