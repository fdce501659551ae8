#include "retrieval/PRInternetAccess.h"

#include "BrontleVersion.h"
#include "common/BRStringUtils.h"
#include "common/BRUri.h"
#include "retrieval/BRFeedParser.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace brontle {

namespace {

bool IsStatusError(long status) {
    return status >= 400 && status <= 505;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (n - i <= extra)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (std::size_t k = 2; k <= extra; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

} // namespace

std::string FeedUserAgent() {
    return std::string("Brontle Reader/") + BRONTLE_VERSION_TEXT;
}

std::string NormaliseFeedAddress(const std::string& address) {
    if (AsciiLowerCase(address).find("http") == std::string::npos)
        return "http://" + address;
    return address;
}

std::string HttpStatusErrorMessage(long status) {
    static const std::map<long, const char*> texts = {
        {400, "Bad request"},
        {401, "Not authorised: a user name and password are needed"},
        {403, "Forbidden"},
        {404, "Not found"},
        {405, "Method not allowed"},
        {406, "Not acceptable"},
        {408, "The server gave up waiting for the request"},
        {409, "Conflict"},
        {410, "Gone for good"},
        {500, "Server error"},
        {501, "Not supported by the server"},
        {502, "Bad gateway"},
        {503, "Service unavailable"},
        {504, "Gateway timeout"},
        {505, "HTTP version not supported"},
    };
    if (!IsStatusError(status))
        return {};
    auto it = texts.find(status);
    const std::string what = it != texts.end() ? it->second : "The server reported an error";
    return what + " (" + std::to_string(status) + ")";
}

std::string SniffUtf8Text(const std::string& body) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    std::size_t skip;
    if (body.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        skip = 3;
    else if (body.compare(0, 4, "<?xm") == 0)
        skip = 0;
    else
        return {};
    if (!IsValidUtf8(bytes + skip, body.size() - skip))
        return {};
    return body.substr(skip);
}

THttpClientSettings FeedClientSettings(const THttpOptions& options) {
    THttpClientSettings settings;
    settings.userAgent = FeedUserAgent();
    settings.proxy = FeedProxyConfig(options);
    settings.connectTimeoutMs = options.connectTimeoutMs;
    // Bounded so that a server that trickles or never ends cannot hold a refresh slot forever.
    settings.totalTimeoutSeconds = options.feedTransferTimeoutSeconds;
    settings.maxBodyBytes = options.maxFeedSizeBytes;
    settings.httpOnly = true;
    settings.followRedirects = true;
    return settings;
}

THttpRequest FeedRequest(const std::string& address, const std::string& eTag,
                         const std::string& lastModified) {
    THttpRequest request;
    request.method = "GET";
    request.url = NormaliseFeedAddress(address);
    request.acceptEncoding = "gzip";
    request.headers.emplace_back("Accept",
                                 "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                                 "application/x-shockwave-flash, application/vnd.ms-powerpoint, "
                                 "application/vnd.ms-excel, application/msword, */*");
    request.headers.emplace_back("Connection", "Keep-Alive");
    if (!lastModified.empty())
        request.headers.emplace_back("If-Modified-Since", lastModified);
    if (!eTag.empty())
        request.headers.emplace_back("If-None-Match", eTag);
    return request;
}

long HttpGetFeed(const std::string& address, const std::string& eTag,
                 const std::string& lastModified, const std::string& userName,
                 const std::string& password, bool requireAuthentication, THttpFeedResult& result,
                 const THttpOptions& options, const std::function<bool()>& shouldAbort) {
    // The request copies the validators first: callers naturally pass the previous result's
    // own fields, which are about to be replaced.
    THttpRequest request = FeedRequest(address, eTag, lastModified);
    result = THttpFeedResult{};
    // Each thread keeps one client for its feed fetches, so that feeds and comment feeds from
    // the same server reuse the open connection. Nothing else carries over: the settings are
    // set afresh and the cookies of the previous feed are dropped.
    thread_local THttpClient client;
    client.settings() = FeedClientSettings(options);
    client.settings().shouldAbort = shouldAbort;
    client.ClearCookies();

    // Error bodies are never used, so they are not downloaded.
    auto keepBody = [](long status) { return !IsStatusError(status); };
    THttpResponse response = client.Perform(request, keepBody);
    if (response.status == 401 && requireAuthentication) {
        // One more try, on the same handle, with the credentials; the scheme is negotiated.
        request.userName = userName;
        request.password = password;
        response = client.Perform(request, keepBody);
    }

    if (!IsStatusError(response.status)) {
        if (response.status != 304) {
            result.body = std::move(response.body);
            result.bodyText = SniffUtf8Text(result.body);
        }
        result.finalAddress = response.effectiveUrl;
        result.lastModified = response.Header("Last-Modified");
        result.eTag = response.Header("ETag");
    }
    if ((response.firstStatus == 301 || response.firstStatus == 308) &&
        !response.firstLocation.empty())
        result.permanentRedirect = FeedSuppliedAddress(request.url, response.firstLocation);
    return response.status;
}

std::unique_ptr<TBRFeed> FetchAndParseFeed(const std::string& address, const std::string& eTag,
                                           const std::string& lastModified,
                                           const std::string& userName, const std::string& password,
                                           bool requireAuthentication, const TFeedBodyParser& parse,
                                           const THttpOptions& options,
                                           const std::function<bool()>& shouldAbort,
                                           TFeedFetchReply* reply) {
    auto feed = std::make_unique<TBRFeed>();
    feed->isNew = true;
    feed->uri = address;

    THttpFeedResult fetched;
    long status = 0;
    try {
        status = HttpGetFeed(address, eTag, lastModified, userName, password, requireAuthentication,
                             fetched, options, shouldAbort);
        if (reply != nullptr) {
            reply->httpStatus = status;
            reply->permanentRedirect = fetched.permanentRedirect;
        }
    } catch (const EHttpAborted&) {
        throw;
    } catch (const std::exception& e) {
        feed->errorMessage = e.what();
        return feed;
    }

    if (IsStatusError(status)) {
        feed->errorMessage = HttpStatusErrorMessage(status);
        return feed;
    }
    if (fetched.body.empty() || !parse)
        return nullptr;
    if (!parse(fetched.body, fetched.bodyText, *feed))
        return nullptr;

    if (!fetched.finalAddress.empty())
        feed->uri = fetched.finalAddress;
    feed->lastModified = fetched.lastModified;
    feed->eTag = fetched.eTag;
    feed->lastChecked = DatabaseNow();
    feed->errorMessage.clear();
    return feed;
}

bool ParseWithFeedParsers(const std::string& bytes, const std::string& text, TBRFeed& feed) {
    TBRFetchedDocument fetched = ParseFetchedBody(bytes, text);
    if (!fetched.IsFeed())
        return false;
    fetched.ParseInto(feed, ParseOptionsFromSettings(Options()));
    return true;
}

std::unique_ptr<TBRFeed> FetchAndParseFeed(const std::string& address, const std::string& eTag,
                                           const std::string& lastModified,
                                           const std::string& userName, const std::string& password,
                                           bool requireAuthentication) {
    return FetchAndParseFeed(address, eTag, lastModified, userName, password, requireAuthentication,
                             ParseWithFeedParsers, CurrentHttpOptions());
}

} // namespace brontle
