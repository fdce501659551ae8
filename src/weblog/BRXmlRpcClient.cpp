/*
 * Turns weblog addresses into endpoints and back into request URLs, and sends one XML-RPC call as
 * an HTTP POST using the codec's encoding and parsing. FromUrl keeps the secure scheme inside
 * host; IsSecure, BareHost and Url read it back out from there. PerformXmlRpcCall posts to Url()
 * under limits from CurrentXmlRpcLimits or from the caller.
 */
#include "weblog/BRXmlRpcClient.h"

#include "retrieval/BRHttpClient.h"
#include "retrieval/BRProxySettings.h"
#include "retrieval/PRInternetAccess.h"

#include <charconv>

namespace brontle {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (a != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool TXmlRpcEndpoint::IsSecure() const {
    return StartsWithNoCase(host, "https://");
}

std::string TXmlRpcEndpoint::BareHost() const {
    std::string bare = host;
    if (StartsWithNoCase(bare, "https://"))
        bare.erase(0, 8);
    else if (StartsWithNoCase(bare, "http://"))
        bare.erase(0, 7);
    while (!bare.empty() && bare.back() == '/')
        bare.pop_back();
    return bare;
}

std::string TXmlRpcEndpoint::Url() const {
    const bool secure = IsSecure();
    std::string url = secure ? "https://" : "http://";
    url += BareHost();
    if (port != 0 && port != (secure ? 443 : 80))
        url += ":" + std::to_string(port);
    if (rpcPath.empty() || rpcPath.front() != '/')
        url += '/';
    url += rpcPath;
    return url;
}

TXmlRpcEndpoint TXmlRpcEndpoint::FromUrl(const std::string& url) {
    TXmlRpcEndpoint endpoint;
    std::string_view rest = url;
    bool secure = false;
    if (StartsWithNoCase(rest, "https://")) {
        secure = true;
        rest.remove_prefix(8);
    } else if (StartsWithNoCase(rest, "http://")) {
        rest.remove_prefix(7);
    } else {
        throw EXmlRpcError("The weblog address must begin with http:// or https://: " + url);
    }
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // No slash after the authority means the path "/"; everything from the first slash on, query
    // included, becomes the path.
    endpoint.rpcPath = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (authority.find('@') != std::string_view::npos)
        throw EXmlRpcError("The weblog address must not carry a user name or password");
    endpoint.port = secure ? 443 : 80;
    std::size_t colon = authority.rfind(':');
    // A colon followed later by ']' lies inside a bracketed IPv6 host, not before a port: "[::1]"
    // keeps the default port, while "[::1]:8080" takes 8080.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        std::string_view digits = authority.substr(colon + 1);
        int port = 0;
        // from_chars must use every digit: "8o80", an empty port or 70000 is refused.
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            port <= 0 || port > 65535)
            throw EXmlRpcError("The weblog address has a bad port: " + url);
        endpoint.port = port;
        authority = authority.substr(0, colon);
    }
    if (authority.empty())
        throw EXmlRpcError("The weblog address has no host: " + url);
    // Only a secure address keeps its scheme in host, which is how IsSecure and Url tell the two
    // kinds apart later.
    endpoint.host = (secure ? "https://" : "") + std::string(authority);
    return endpoint;
}

// shouldAbort is left empty, so calls made with these limits use the calling thread's abort check.
TXmlRpcTransportLimits CurrentXmlRpcLimits() {
    THttpOptions options = CurrentHttpOptions();
    TXmlRpcTransportLimits limits;
    limits.connectTimeoutMs = options.connectTimeoutMs;
    limits.totalTimeoutSeconds = options.feedTransferTimeoutSeconds;
    limits.maxBodyBytes = options.maxFeedSizeBytes;
    return limits;
}

TXmlRpcResponse PerformXmlRpcCall(const TXmlRpcEndpoint& endpoint, const std::string& methodName,
                                  const std::vector<TXmlRpcValue>& params,
                                  const TXmlRpcTransportLimits& limits) {
    THttpClientSettings settings;
    settings.userAgent = FeedUserAgent();
    settings.proxy.kind = THttpProxyConfig::Kind::Direct;
    settings.connectTimeoutMs = limits.connectTimeoutMs;
    settings.totalTimeoutSeconds = limits.totalTimeoutSeconds;
    settings.maxBodyBytes = limits.maxBodyBytes;
    settings.followRedirects = false;
    settings.shouldAbort = limits.shouldAbort;
    THttpClient client(std::move(settings));

    THttpRequest request;
    request.method = "POST";
    request.url = endpoint.Url();
    request.headers = {{"Content-Type", "text/xml"}, {"Accept", "*/*"}};
    request.body = EncodeMethodCall(methodName, params);
    THttpResponse response = client.Perform(request);
    // Any status but 200 throws before the body is parsed, and that includes a redirect, since
    // redirects are not followed.
    if (response.status != 200)
        throw EHttpError("HTTP Error " + std::to_string(response.status));
    return ParseMethodResponse(response.body);
}

} // namespace brontle
