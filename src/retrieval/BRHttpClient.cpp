#include "retrieval/BRHttpClient.h"

#include "common/BRHandle.h"
#include "common/BRStringUtils.h"
#include "retrieval/BRLocalNetwork.h"
#include "retrieval/BRProxyBypass.h"
#include "retrieval/IEProxyInfo.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace brontle {

namespace {

// ---- Error texts ---------------------------------------------------------------------------

// What happened, in the words of someone who reads it in a feed's status: "%s" stands for "the
// server <host>" (or "the server" when the host is not known).
const std::map<int, const char*>& ErrorSentences() {
    static const std::map<int, const char*> sentences = {
        {inet::kTimeout, "%S did not answer in time."},
        {inet::kInternalError, "The request could not be made (an internal error)."},
        {inet::kInvalidUrl, "The address is not a valid web address."},
        {inet::kUnrecognizedScheme, "Only web addresses (http and https) can be fetched."},
        {inet::kNameNotResolved, "The server name could not be found%h."},
        {inet::kCancelled, "The transfer was cancelled."},
        {inet::kCannotConnect, "%S refused the connection."},
        {inet::kConnectionAborted, "%S closed the connection before it answered."},
        {inet::kConnectionReset, "%S broke off the connection."},
        {inet::kInvalidCa, "The certificate of %s is not trusted."},
        {inet::kInvalidServerResponse, "The answer of %s could not be understood."},
        {inet::kRedirectFailed, "%S sent the request on to an address that cannot be fetched, or "
                                "sent it on too often."},
        {inet::kSecurityChannelError, "A secure connection to %s could not be set up."},
        {inet::kServerSpeaksNoTls, "%S does not speak HTTPS (secure connections) on this port: "
                                   "use an http:// address, or the server's HTTPS port."},
        {inet::kDisconnected, "The network connection has been lost."},
        {inet::kProxyUnreachable, "The proxy server cannot be reached."},
    };
    return sentences;
}

// The sentence with its markers replaced: %s "the server <host>", %S the same at the start of
// the sentence, %h " (<host>)".
std::string FillErrorSentence(std::string_view sentence, const std::string& host) {
    const std::string server = host.empty() ? "server" : "server " + host;
    std::string out;
    for (size_t i = 0; i < sentence.size(); ++i) {
        if (sentence[i] == '%' && i + 1 < sentence.size()) {
            const char marker = sentence[i + 1];
            if (marker == 's' || marker == 'S') {
                out += marker == 'S' ? "The " : "the ";
                out += server;
                ++i;
                continue;
            }
            if (marker == 'h') {
                if (!host.empty())
                    out += " (" + host + ")";
                ++i;
                continue;
            }
        }
        out += sentence[i];
    }
    return out;
}

bool IsNetworkGone(long osErrno) {
    return osErrno == ENETDOWN || osErrno == ENETUNREACH || osErrno == ENETRESET ||
           osErrno == EHOSTUNREACH;
}

// Maps a libcurl failure to the internet API code of the same meaning.
int CodeForCurlError(CURLcode rc, long osErrno, bool redirected) {
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
        return inet::kTimeout;
    case CURLE_URL_MALFORMAT:
        return inet::kInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // After a redirect this means the server pointed somewhere we refuse to go.
        return redirected ? inet::kRedirectFailed : inet::kUnrecognizedScheme;
    case CURLE_TOO_MANY_REDIRECTS:
        return inet::kRedirectFailed;
    case CURLE_COULDNT_RESOLVE_HOST:
        return inet::kNameNotResolved;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return inet::kProxyUnreachable;
    case CURLE_COULDNT_CONNECT:
        return IsNetworkGone(osErrno) ? inet::kDisconnected : inet::kCannotConnect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        if (osErrno == ECONNRESET)
            return inet::kConnectionReset;
        return IsNetworkGone(osErrno) ? inet::kDisconnected : inet::kConnectionAborted;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return inet::kConnectionAborted;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return inet::kInvalidServerResponse;
    case CURLE_PEER_FAILED_VERIFICATION:
        return inet::kInvalidCa;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return inet::kSecurityChannelError;
    case CURLE_ABORTED_BY_CALLBACK:
        return inet::kCancelled;
    default:
        return inet::kInternalError;
    }
}

// ---- Process-wide libcurl state --------------------------------------------------------------

// The DNS cache and TLS sessions are shared by every handle; connections are not, because
// libcurl does not support sharing them between concurrent threads.
class SharedCache {
public:
    SharedCache() : share_(curl_share_init()) {
        if (!share_)
            return;
        CURLSH* share = share_.get();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &SharedCache::Lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &SharedCache::Unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    SharedCache(const SharedCache&) = delete;
    SharedCache& operator=(const SharedCache&) = delete;

    CURLSH* get() const { return share_.get(); }

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<SharedCache*>(self)->MutexFor(data).lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<SharedCache*>(self)->MutexFor(data).unlock();
    }
    std::mutex& MutexFor(curl_lock_data data) {
        auto index = static_cast<std::size_t>(data);
        return mutexes_[index < mutexes_.size() ? index : 0];
    }

    // Declared first so that they outlive the share, whose cleanup still locks.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
    UniquePointee<CURLSH*, curl_share_cleanup> share_;
};

SharedCache& Shared() {
    static SharedCache cache;
    return cache;
}

thread_local std::function<bool()> tlsAbortCheck;

using SlistPtr = UniqueHandle<curl_slist, curl_slist_free_all>;

void Append(SlistPtr& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown)
        throw std::bad_alloc();
    list.release();
    list.reset(grown);
}

// ---- One transfer ----------------------------------------------------------------------------

// Response headers past this, over all the responses of one transfer, are no answer a feed
// needs; libcurl refuses a single line past 100 KB by itself.
constexpr std::size_t kMaxHeaderBytes = 256 * 1024;

struct Transfer {
    CURL* handle = nullptr;
    THttpResponse* response = nullptr;
    std::size_t maxBodyBytes = 0;
    std::size_t received = 0;
    std::size_t headerBytes = 0;
    const std::function<bool()>* shouldAbort = nullptr;
    const std::function<bool(long)>* keepBody = nullptr;
    bool aborted = false;
    bool tooLarge = false;
    bool discarded = false;
    bool headersTooLarge = false;
    // A status line has arrived: connections opened from now on serve redirects (or another
    // round of authentication with the same server).
    bool responseBegun = false;
    long lastStatus = 0;
    int responses = 0; // status lines seen; the first one's status and Location are kept

    // Redirects into the local network.
    THttpClientSettings::LocalRedirects localRedirects =
        THttpClientSettings::LocalRedirects::FromLocalAddressOnly;
    bool followRedirects = true;
    bool checkSockets = false;   // no proxy: the peer of each connection is known
    bool checkLocations = false; // through a proxy: only the Location header can be judged
    bool requestedIsLocal = false;
    bool bypassLocal = false; // local names go past the proxy, direct
    // The servers (address and port) connected to for the requested address: connecting there
    // again (another round of authentication after the server closed the connection) is no
    // redirect into the local network.
    std::vector<std::string> requestedAddresses;
    std::string refusedHost; // set when a redirect was refused

    bool LocalRedirectAllowed() const {
        return localRedirects == THttpClientSettings::LocalRedirects::FromLocalAddressOnly &&
               requestedIsLocal;
    }

    // An exception must not unwind through libcurl's C frames: a callback keeps it here, stops
    // the transfer, and Perform raises it again.
    std::exception_ptr error;
};

// The host of an address, resolved against base when it is relative; empty when it does not
// parse.
std::string HostOf(const char* address, const char* base = nullptr) {
    CURLU* url = curl_url();
    if (url == nullptr)
        return {};
    std::string host;
    if ((base == nullptr || curl_url_set(url, CURLUPART_URL, base, 0) == CURLUE_OK) &&
        curl_url_set(url, CURLUPART_URL, address, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK && part != nullptr)
            host = part;
        curl_free(part);
    }
    curl_url_cleanup(url);
    return host;
}

std::string AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {0};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    return text;
}

// The address and port of a server, as one text.
std::string ServerKey(const sockaddr* address) {
    unsigned port = 0;
    if (address->sa_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    else if (address->sa_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return AddressText(address) + " " + std::to_string(port);
}

// True when libcurl may send this transfer through a proxy. For the environment's proxy this
// errs on the side of a proxy: the peer of a connection might then be the proxy, whose address
// says nothing about where the request goes.
bool MayUseProxy(const THttpProxyConfig& proxy) {
    switch (proxy.kind) {
    case THttpProxyConfig::Kind::Direct:
        return false;
    case THttpProxyConfig::Kind::Named:
        return !proxy.host.empty();
    case THttpProxyConfig::Kind::Environment:
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            const char* value = std::getenv(name);
            if (value != nullptr && *value != 0)
                return true;
        }
        return false;
    }
    return true;
}

curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    if (t != nullptr && t->checkSockets && purpose == CURLSOCKTYPE_IPCXN) {
        const bool local = IsLocalNetworkAddress(&address->addr);
        if (!t->responseBegun) {
            // A connection for the requested address itself.
            t->requestedIsLocal = t->requestedIsLocal || local;
            if (local)
                t->requestedAddresses.push_back(ServerKey(&address->addr));
        } else if (local && !t->LocalRedirectAllowed() &&
                   std::find(t->requestedAddresses.begin(), t->requestedAddresses.end(),
                             ServerKey(&address->addr)) == t->requestedAddresses.end()) {
            if (t->refusedHost.empty())
                t->refusedHost = AddressText(&address->addr);
            return CURL_SOCKET_BAD;
        }
    }
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Called for every request once its connection stands, new or reused: a reused connection
// opens no socket, so the peer is judged here as well.
int OnRequestReady(void* user, char* peerAddress, char*, int peerPort, int) {
    auto* t = static_cast<Transfer*>(user);
    if (t == nullptr || !t->checkSockets || peerAddress == nullptr)
        return CURL_PREREQFUNC_OK;
    const bool local = IsLocalNetworkHost(peerAddress);
    std::string key = std::string(peerAddress) + " " + std::to_string(peerPort);
    if (!t->responseBegun) {
        t->requestedIsLocal = t->requestedIsLocal || local;
        if (local)
            t->requestedAddresses.push_back(std::move(key));
    } else if (local && !t->LocalRedirectAllowed() &&
               std::find(t->requestedAddresses.begin(), t->requestedAddresses.end(), key) ==
                   t->requestedAddresses.end()) {
        if (t->refusedHost.empty())
            t->refusedHost = peerAddress;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

bool IsRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    try {
        if (t->keepBody && *t->keepBody) {
            long status = 0;
            curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
            if (!(*t->keepBody)(status)) {
                // Nobody wants this body: stop reading it rather than download it for nothing.
                t->discarded = true;
                return 0;
            }
        }
        // libcurl hands over decoded bytes, so a small compressed body cannot expand past the
        // limit.
        t->received += n;
        if (t->maxBodyBytes && t->received > t->maxBodyBytes) {
            t->tooLarge = true;
            return 0;
        }
        t->response->body.append(data, n);
        return n;
    } catch (...) {
        t->error = std::current_exception();
        return 0;
    }
}

std::string Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->headerBytes += n;
    if (t->headerBytes > kMaxHeaderBytes) {
        t->headersTooLarge = true;
        return 0;
    }
    std::string_view line(data, n);
    if (line.substr(0, 5) == "HTTP/") {
        // A new response begins (after a redirect, a 100 Continue or an authentication round):
        // only the final one's headers are reported.
        t->response->headers.clear();
        t->responseBegun = true;
        const auto blank = line.find(' ');
        t->lastStatus =
            blank == std::string_view::npos
                ? 0
                : std::strtol(std::string(line.substr(blank + 1, 3)).c_str(), nullptr, 10);
        if (++t->responses == 1)
            t->response->firstStatus = t->lastStatus;
        return n;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return n;
    try {
        std::string name = Trim(line.substr(0, colon));
        std::string value = Trim(line.substr(colon + 1));
        if (t->checkLocations && t->followRedirects && IsRedirectStatus(t->lastStatus) &&
            SameTextIgnoreCase(name, "Location") && !t->LocalRedirectAllowed()) {
            const char* current = nullptr;
            curl_easy_getinfo(t->handle, CURLINFO_EFFECTIVE_URL, &current);
            const std::string host = HostOf(value.c_str(), current);
            // With the local bypass such a name is fetched direct, from this machine.
            if (IsLocalNetworkHost(host) || (t->bypassLocal && IsBypassedAsLocal(host))) {
                t->refusedHost = host;
                return 0;
            }
        }
        if (t->responses == 1 && SameTextIgnoreCase(name, "Location"))
            t->response->firstLocation = value;
        t->response->headers.emplace_back(std::move(name), std::move(value));
        return n;
    } catch (...) {
        t->error = std::current_exception();
        return 0;
    }
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    try {
        if (t->shouldAbort && *t->shouldAbort && (*t->shouldAbort)()) {
            t->aborted = true;
            return 1;
        }
        return 0;
    } catch (...) {
        t->error = std::current_exception();
        return 1;
    }
}

void Check(CURLcode rc) {
    if (rc == CURLE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    if (rc != CURLE_OK)
        throw EWinInetApiError(inet::kInternalError);
}

} // namespace

// ---- Errors ----------------------------------------------------------------------------------

std::string InternetErrorDescription(int code, const std::string& host) {
    const auto& sentences = ErrorSentences();
    auto it = sentences.find(code);
    return it == sentences.end()
               ? "The transfer failed (network error " + std::to_string(code) + ")."
               : FillErrorSentence(it->second, host);
}

std::string InternetErrorMessage(int code, const std::string& host) {
    return InternetErrorDescription(code, host);
}

EWinInetApiError::EWinInetApiError(int code, const std::string& host)
    : EHttpError(InternetErrorMessage(code, host)), code_(code) {}

EHttpAborted::EHttpAborted() : EWinInetApiError(inet::kCancelled) {}

EHttpTooLarge::EHttpTooLarge(std::size_t limit)
    : EHttpError("The response is larger than the limit of " + std::to_string(limit) + " bytes.") {}

EHttpBadEncoding::EHttpBadEncoding()
    : EHttpError("The compressed response could not be decoded.") {}

EHttpRedirectRefused::EHttpRedirectRefused(const std::string& host)
    : EHttpError("The server redirected to an address on this computer or its local network (" +
                 host + "), which is not followed for an address outside it.") {}

// ---- Set-up ----------------------------------------------------------------------------------

void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw EWinInetApiError(inet::kInternalError);
    });
}

TScopedHttpAbort::TScopedHttpAbort(std::function<bool()> shouldAbort)
    : previous_(std::move(tlsAbortCheck)) {
    tlsAbortCheck = std::move(shouldAbort);
}

TScopedHttpAbort::~TScopedHttpAbort() {
    tlsAbortCheck = std::move(previous_);
}

void ApplyProxyToCurl(CURL* handle, const THttpProxyConfig& proxy, std::string_view requestHost) {
    // Every proxy option is set each time, so a handle that served another configuration
    // before keeps nothing of it.
    const bool named = proxy.kind == THttpProxyConfig::Kind::Named && !proxy.host.empty();
    const bool environment = proxy.kind == THttpProxyConfig::Kind::Environment;
    const bool withCredentials = named && !proxy.userName.empty();
    const char* server = nullptr; // libcurl reads http_proxy, https_proxy, all_proxy, no_proxy
    if (named)
        server = proxy.host.c_str();
    else if (!environment)
        server = ""; // an empty proxy also overrides the environment
    Check(curl_easy_setopt(handle, CURLOPT_PROXY, server));
    Check(curl_easy_setopt(handle, CURLOPT_PROXYPORT, named && proxy.port > 0 ? proxy.port : 0L));
    // A named proxy is bypassed only by its own list, never by the environment's; the
    // environment's proxy by the environment's list, which the local addresses then extend.
    // libcurl copies the text.
    std::string noProxy;
    const char* bypass = nullptr;
    if (named) {
        noProxy = proxy.bypassLocal ? NoProxyListWithLocalAddresses(proxy.noProxy, requestHost)
                                    : proxy.noProxy;
        bypass = noProxy.c_str();
    } else if (environment && proxy.bypassLocal) {
        noProxy = NoProxyListWithLocalAddresses(ReadSystemProxyBypass(), requestHost);
        bypass = noProxy.c_str();
    }
    Check(curl_easy_setopt(handle, CURLOPT_NOPROXY, bypass));
    Check(curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME,
                           withCredentials ? proxy.userName.c_str() : nullptr));
    Check(curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD,
                           withCredentials ? proxy.password.c_str() : nullptr));
    Check(curl_easy_setopt(handle, CURLOPT_PROXYAUTH,
                           static_cast<long>(withCredentials ? CURLAUTH_ANY : CURLAUTH_BASIC)));
}

// ---- Client ----------------------------------------------------------------------------------

void detail::ReleaseCurlHandle(CURL* handle) {
    curl_easy_cleanup(handle);
}

THttpClient::THttpClient() : THttpClient(THttpClientSettings{}) {}

THttpClient::THttpClient(THttpClientSettings settings) : settings_(std::move(settings)) {
    EnsureCurlInitialised();
    handle_.reset(curl_easy_init());
    if (!handle_)
        throw EWinInetApiError(inet::kInternalError);
    CURL* h = handle_.get();
    // Options that never change for the life of the handle.
    // Worker threads must not get signals for time-outs.
    Check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    if (Shared().get())
        Check(curl_easy_setopt(h, CURLOPT_SHARE, Shared().get()));
    // Cookies live as long as the client, for servers that set one and redirect.
    Check(curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""));
    Check(curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
    Check(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody));
    Check(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader));
    Check(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress));
    Check(curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket));
    Check(curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &OnRequestReady));
    Check(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
}

THttpClient::~THttpClient() = default;

void THttpClient::ClearCookies() {
    Check(curl_easy_setopt(handle_.get(), CURLOPT_COOKIELIST, "ALL"));
}

std::string THttpResponse::Header(const std::string& name) const {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
        if (SameTextIgnoreCase(it->first, name))
            return it->second;
    }
    return {};
}

THttpResponse THttpClient::Perform(const THttpRequest& request,
                                   const std::function<bool(long status)>& keepBody) {
    const std::function<bool()>& shouldAbort =
        settings_.shouldAbort ? settings_.shouldAbort : tlsAbortCheck;
    if (shouldAbort && shouldAbort())
        throw EHttpAborted();

    CURL* h = handle_.get();
    THttpResponse response;
    Transfer transfer;
    transfer.handle = h;
    transfer.response = &response;
    transfer.maxBodyBytes = settings_.maxBodyBytes;
    transfer.shouldAbort = &shouldAbort;
    transfer.keepBody = &keepBody;
    transfer.localRedirects = settings_.localRedirects;
    transfer.followRedirects = settings_.followRedirects;
    transfer.checkLocations = MayUseProxy(settings_.proxy);
    transfer.checkSockets = !transfer.checkLocations;
    // Through a proxy the requested host can only be judged as written.
    transfer.bypassLocal = settings_.proxy.bypassLocal;
    const std::string requestedHost = HostOf(request.url.c_str());
    transfer.requestedIsLocal =
        transfer.checkLocations && (IsLocalNetworkHost(requestedHost) ||
                                    (transfer.bypassLocal && IsBypassedAsLocal(requestedHost)));

    // Every option a request may change is set on every request instead of resetting the
    // handle, which would also drop its cookies.
    Check(curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()));
    Check(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, settings_.httpOnly ? "http,https" : "all"));
    Check(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                           settings_.httpOnly ? "http,https" : "http,https,ftp,ftps"));
    Check(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, settings_.followRedirects ? 1L : 0L));
    Check(curl_easy_setopt(h, CURLOPT_MAXREDIRS, settings_.maxRedirects));
    Check(curl_easy_setopt(h, CURLOPT_USERAGENT,
                           settings_.userAgent.empty() ? nullptr : settings_.userAgent.c_str()));
    Check(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, settings_.connectTimeoutMs));
    Check(curl_easy_setopt(h, CURLOPT_TIMEOUT, settings_.totalTimeoutSeconds));
    Check(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                           static_cast<curl_off_t>(settings_.maxBodyBytes)));
    Check(curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING,
                           request.acceptEncoding.empty() ? nullptr
                                                          : request.acceptEncoding.c_str()));
    ApplyProxyToCurl(h, settings_.proxy, requestedHost);

    SlistPtr headers;
    for (const auto& [name, value] : request.headers)
        Append(headers, name + ": " + value);
    Check(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));

    const bool withCredentials = !request.userName.empty();
    Check(curl_easy_setopt(h, CURLOPT_USERNAME,
                           withCredentials ? request.userName.c_str() : nullptr));
    Check(curl_easy_setopt(h, CURLOPT_PASSWORD,
                           withCredentials ? request.password.c_str() : nullptr));
    Check(curl_easy_setopt(h, CURLOPT_HTTPAUTH,
                           static_cast<long>(withCredentials ? CURLAUTH_ANY : CURLAUTH_BASIC)));

    // HTTPGET also undoes an earlier request's body or HEAD.
    Check(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
    Check(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr));
    if (request.method == "HEAD") {
        Check(curl_easy_setopt(h, CURLOPT_NOBODY, 1L));
    } else if (request.method != "GET") {
        Check(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(request.body.size())));
        Check(curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data()));
        if (request.method != "POST")
            Check(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
    }

    Check(curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer));
    Check(curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer));
    Check(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer));
    Check(curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &transfer));
    Check(curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer));
    // libcurl's own words for a failure; only read to tell failures of one code apart.
    char failureText[CURL_ERROR_SIZE] = "";
    Check(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, failureText));

    const CURLcode rc = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    // The handle must keep no pointer into this call's locals.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, nullptr);

    if (transfer.error)
        std::rethrow_exception(transfer.error);
    if (rc != CURLE_OK && !transfer.refusedHost.empty())
        throw EHttpRedirectRefused(transfer.refusedHost);
    // The server a message names is the one last asked (after redirects), by its host alone:
    // the address may carry credentials.
    const char* lastAsked = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &lastAsked);
    std::string host = lastAsked ? HostOf(lastAsked) : std::string();
    if (host.empty()) // a redirect to a scheme without hosts: the server that sent it there
        host = HostOf(request.url.c_str());
    if (rc != CURLE_OK && transfer.headersTooLarge)
        throw EWinInetApiError(inet::kInvalidServerResponse, host);
    if (rc == CURLE_FILESIZE_EXCEEDED && keepBody) {
        // The announced length is refused before any body arrives; a body nobody wants cannot
        // be too large, so the status stands.
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        transfer.discarded = !keepBody(status);
    }
    if (rc != CURLE_OK &&
        !(transfer.discarded && (rc == CURLE_WRITE_ERROR || rc == CURLE_FILESIZE_EXCEEDED))) {
        if (transfer.aborted)
            throw EHttpAborted();
        if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            throw EHttpTooLarge(settings_.maxBodyBytes);
        if (rc == CURLE_BAD_CONTENT_ENCODING)
            throw EHttpBadEncoding();
        // libcurl reports a header line too long for its buffer as lack of memory.
        if (rc == CURLE_OUT_OF_MEMORY)
            throw EWinInetApiError(
                transfer.responseBegun ? inet::kInvalidServerResponse : inet::kInternalError, host);
        // An http(s) address is always supported: this protocol error means the server's
        // answer was not HTTP at all (libcurl refuses what would be HTTP/0.9). A redirect to
        // another scheme leaves that scheme in the effective address.
        const char* effective = nullptr;
        curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
        if (rc == CURLE_UNSUPPORTED_PROTOCOL && effective != nullptr &&
            (StartsWithTextIgnoreCase(effective, "http://") ||
             StartsWithTextIgnoreCase(effective, "https://")))
            throw EWinInetApiError(inet::kInvalidServerResponse, host);
        // An https address served by a plain HTTP server: the TLS library reads the server's
        // HTTP answer as a record of an unknown version.
        if (rc == CURLE_SSL_CONNECT_ERROR &&
            std::string_view(failureText).find("wrong version number") != std::string_view::npos)
            throw EWinInetApiError(inet::kServerSpeaksNoTls, host);
        long osErrno = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        long redirects = 0;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
        throw EWinInetApiError(CodeForCurlError(rc, osErrno, redirects > 0), host);
    }

    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    const char* effective = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.effectiveUrl = effective;
    return response;
}

} // namespace brontle
