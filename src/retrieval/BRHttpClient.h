#pragma once
// The program's one HTTP transport, over libcurl: a client object owning one easy handle, the
// request and response records, and the errors a transfer can raise. Feed fetches, weblog calls,
// comment posts and the update check all go through it.
#include "common/BRHandle.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

typedef void CURL;

namespace brontle {

// Any failure of a transfer (as opposed to an HTTP status, which is a result).
class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A network failure: a code of the classic internet API (kept so that callers can tell failures
// apart whatever transport produced them) and a plain sentence that names the server's host.
class EWinInetApiError : public EHttpError {
public:
    explicit EWinInetApiError(int code, const std::string& host = {});
    int code() const { return code_; }

private:
    int code_;
};

// The transfer was stopped by its abort check (the refresh is being shut down).
class EHttpAborted : public EWinInetApiError {
public:
    EHttpAborted();
};

// The body grew past the configured limit; counted after decompression.
class EHttpTooLarge : public EHttpError {
public:
    explicit EHttpTooLarge(std::size_t limit);
};

// The response claimed a content encoding whose data did not decode.
class EHttpBadEncoding : public EHttpError {
public:
    EHttpBadEncoding();
};

// A redirect led to an address on this machine or its local network from an address outside
// it (see THttpClientSettings::localRedirects). The message names the refused host.
class EHttpRedirectRefused : public EHttpError {
public:
    explicit EHttpRedirectRefused(const std::string& host);
};

// Codes of the classic internet API that transfers report.
namespace inet {
constexpr int kCancelled = 12017;
constexpr int kTimeout = 12002;
constexpr int kInternalError = 12004;
constexpr int kInvalidUrl = 12005;
constexpr int kUnrecognizedScheme = 12006;
constexpr int kNameNotResolved = 12007;
constexpr int kCannotConnect = 12029;
constexpr int kConnectionAborted = 12030;
constexpr int kConnectionReset = 12031;
constexpr int kInvalidCa = 12045;
constexpr int kRedirectFailed = 12156;
constexpr int kInvalidServerResponse = 12152;
constexpr int kSecurityChannelError = 12157;
constexpr int kDisconnected = 12163;
constexpr int kProxyUnreachable = 12165;
// Our own: an https address answered in plain HTTP.
constexpr int kServerSpeaksNoTls = 12175;
} // namespace inet

// What happened, in plain words, naming the server's host when one is given ("The server
// 127.0.0.1 refused the connection."); a code without a sentence gives "The transfer failed
// (network error <code>).".
std::string InternetErrorDescription(int code, const std::string& host = {});
// The message of an EWinInetApiError: the description.
std::string InternetErrorMessage(int code, const std::string& host = {});

// How a client reaches the network.
struct THttpProxyConfig {
    enum class Kind {
        Environment, // the proxy variables of the environment (http_proxy, no_proxy, ...)
        Direct,      // no proxy, whatever the environment says
        Named,       // the given proxy server, with optional credentials
    };
    Kind kind = Kind::Environment;
    std::string host;
    long port = 0; // 0: the proxy's default port
    std::string userName;
    std::string password;
    // Hosts that bypass the named proxy, in the no_proxy form ("localhost,.example.org").
    std::string noProxy;
    // "Bypass proxy server for local addresses": this machine and its local network are reached
    // direct, past a named proxy or the environment's (see BRProxyBypass.h).
    bool bypassLocal = false;
};

// Everything a client applies to each of its requests.
struct THttpClientSettings {
    std::string userAgent;
    THttpProxyConfig proxy;
    long connectTimeoutMs = 60000;
    long totalTimeoutSeconds = 120; // 0: no limit on the whole transfer
    std::size_t maxBodyBytes = 50u * 1024u * 1024u;
    // Only plain and secure HTTP, also when following redirects: a server must not be able to
    // send the client to a local file or another protocol.
    bool httpOnly = true;
    bool followRedirects = true;
    long maxRedirects = 10;
    // Where redirects may lead on this machine and its local network (loopback, link-local and
    // private addresses, and names that resolve to them): a feed on the internet must not make
    // the program call local services. Without a proxy the address each connection really goes
    // to is checked; through a proxy, which resolves names itself, the redirect's host as
    // written. A refused redirect raises EHttpRedirectRefused.
    enum class LocalRedirects {
        FromLocalAddressOnly, // only when the requested address is itself on the local network
        Never,                // not even then (the requested address itself is always reached)
    };
    LocalRedirects localRedirects = LocalRedirects::FromLocalAddressOnly;
    // Asked about once a second and whenever data arrives; true stops the transfer with
    // EHttpAborted. When empty, the calling thread's abort check (TScopedHttpAbort) applies.
    std::function<bool()> shouldAbort;
};

using THttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct THttpRequest {
    std::string method = "GET";
    std::string url;
    THttpHeaders headers; // sent as given, after the client's own
    std::string body;     // sent for any method other than GET and HEAD
    // Credentials for the server; the scheme is negotiated (Basic, Digest, NTLM, ...).
    std::string userName;
    std::string password;
    // "gzip" asks for a compressed body and decodes it; empty asks for none.
    std::string acceptEncoding = "gzip";
};

struct THttpResponse {
    long status = 0;
    std::string body;         // decoded; empty for error statuses when the caller discards it
    std::string effectiveUrl; // the address that answered, after redirects
    THttpHeaders headers;     // of the final response only
    // The first response of the request's redirect chain: its status and its Location header as
    // sent (possibly relative). Tells a permanent move (301, 308) from a temporary one.
    long firstStatus = 0;
    std::string firstLocation;

    // The last value of a header of the final response, found without regard to case.
    std::string Header(const std::string& name) const;
};

// One easy handle; the connection it opens stays alive between requests of the same client.
// A client belongs to one thread at a time. Clients in different threads share the DNS cache
// and TLS sessions.
namespace detail {
// curl_easy_cleanup, named here so that this header need not include libcurl's.
void ReleaseCurlHandle(CURL* handle);
} // namespace detail

class THttpClient {
public:
    THttpClient();
    explicit THttpClient(THttpClientSettings settings);
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    THttpClientSettings& settings() { return settings_; }
    const THttpClientSettings& settings() const { return settings_; }

    // Sends the request and reads the whole response. An HTTP status of any value is a result;
    // a transfer failure raises one of the errors above. When keepBody says no for the status,
    // the body is read but not kept.
    THttpResponse Perform(const THttpRequest& request,
                          const std::function<bool(long status)>& keepBody = {});

    // Forgets the cookies that servers set during earlier requests.
    void ClearCookies();

private:
    THttpClientSettings settings_;
    UniqueHandle<CURL, detail::ReleaseCurlHandle> handle_;
};

// Sets the proxy options of any libcurl handle (HTTP or FTP) from a proxy configuration.
// `requestHost` is the host of the address about to be fetched: with the local bypass, a name
// without a dot goes direct, which libcurl's own list cannot express.
void ApplyProxyToCurl(CURL* handle, const THttpProxyConfig& proxy,
                      std::string_view requestHost = {});

// Installs an abort check for transfers on the calling thread while the object lives, for
// callers that cannot pass one down (a refresh thread around the store's refresh of a feed).
class TScopedHttpAbort {
public:
    explicit TScopedHttpAbort(std::function<bool()> shouldAbort);
    ~TScopedHttpAbort();
    TScopedHttpAbort(const TScopedHttpAbort&) = delete;
    TScopedHttpAbort& operator=(const TScopedHttpAbort&) = delete;

private:
    std::function<bool()> previous_;
};

// libcurl's process-wide set-up, done once whichever thread comes first.
void EnsureCurlInitialised();

} // namespace brontle
