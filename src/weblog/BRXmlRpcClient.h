#pragma once
// Sends XML-RPC calls over the program's HTTP client: a POST of the call, the response parsed.
//
// Each call runs under the HTTP client's connect and transfer time limits, its body size cap and
// the calling thread's abort check (TScopedHttpAbort), or the abort check given here. The
// endpoint is reached directly (no proxy) and redirects are not followed: a call carries the
// user's password and must not be sent on to another address.
#include "weblog/BRXmlRpcCodec.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace brontle {

// Where a weblog's XML-RPC interface answers. The host may carry the scheme: "https://" makes
// the calls over TLS (certificate checked); a bare host or "http://" means plain HTTP.
struct TXmlRpcEndpoint {
    std::string host;
    int port = 80;
    std::string rpcPath;

    bool IsSecure() const;
    // The host without a scheme prefix.
    std::string BareHost() const;
    // "http://" + host + path, with ":port" unless it is the scheme's default (80, or 443 for
    // https) or 0. A path without its leading "/" gets one.
    std::string Url() const;
    // Splits an address such as "https://blog.example/xmlrpc.php" into host (with "https://"
    // kept for a secure address), port and path. Raises EXmlRpcError for an address that is not
    // http or https or has no host.
    static TXmlRpcEndpoint FromUrl(const std::string& url);
};

struct TXmlRpcTransportLimits {
    long connectTimeoutMs = 60000;
    long totalTimeoutSeconds = 120;
    std::size_t maxBodyBytes = 50u * 1024u * 1024u;
    std::function<bool()> shouldAbort; // empty: the thread's abort check
};

// The limits of the settings (the feed transfer time limit and size cap of the options).
TXmlRpcTransportLimits CurrentXmlRpcLimits();

// Sends one call and returns the parsed response (a fault is a result, not an error). Raises
// EHttpError (BRHttpClient.h) for a transfer failure or an HTTP status other than 200 ("HTTP
// Error " and the number) and EXmlRpcError for a body that is not an XML-RPC response.
TXmlRpcResponse PerformXmlRpcCall(const TXmlRpcEndpoint& endpoint, const std::string& methodName,
                                  const std::vector<TXmlRpcValue>& params,
                                  const TXmlRpcTransportLimits& limits);

} // namespace brontle
