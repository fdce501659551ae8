#pragma once
// The connection settings as plain values, and how each client turns the proxy mode into a
// proxy: the feed GET and the second client (comment posts, weblog calls, FTP uploads) read the
// system's proxy differently.
#include "retrieval/BRHttpClient.h"

#include <cstddef>
#include <string>

namespace brontle {

class TBROptions;

// Proxy modes of the ProxyOption setting.
enum TProxyOption : int {
    kProxySystem = 0, // the system's configuration (the environment's proxy variables)
    kProxyDirect = 1,
    kProxyCustom = 2, // CustomProxyHost, CustomProxyPort and the custom credentials
};

// What the HTTP clients need of the settings, filled from them by HttpOptionsFromSettings; tests
// set the values directly.
struct THttpOptions {
    int proxyOption = kProxySystem;
    std::string customProxyHost;
    int customProxyPort = 0;
    std::string customProxyUsername;
    std::string customProxyPassword; // in clear, only ever in memory
    // "Proxy server requires authentication": the custom credentials go to the proxy only then.
    bool authenticateProxy = false;
    // "Bypass proxy server for local addresses" (see BRProxyBypass.h), for the custom proxy and
    // the system's.
    bool bypassProxyForLocal = false;
    long connectTimeoutMs = 60000;
    long feedTransferTimeoutSeconds = 120;
    std::size_t maxFeedSizeBytes = 50u * 1024u * 1024u;
};

// The values of the settings object; a limit that is not positive falls back to its default,
// so a damaged settings file never lifts the limits.
THttpOptions HttpOptionsFromSettings(const TBROptions& settings);
// The same, from the process-wide settings object.
THttpOptions CurrentHttpOptions();

// Proxy of the feed GET: mode 0 leaves the choice to the environment's variables per address
// (with no_proxy), 1 is direct, 2 the custom proxy, with its credentials when the proxy requires
// authentication. The local bypass applies to modes 0 and 2.
THttpProxyConfig FeedProxyConfig(const THttpOptions& options);

// Proxy of the second client: mode 0 takes server and port of the system's proxy for http (a
// port that is not a number is left out), 1 sets nothing (direct), 2 the custom proxy as for the
// feed GET.
THttpProxyConfig FormPostProxyConfig(const THttpOptions& options);

// Configures the second HTTP client from the proxy mode.
void ApplyProxySettings(THttpClient& client, const THttpOptions& options);

} // namespace brontle
