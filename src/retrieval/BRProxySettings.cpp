/*
 * Copies the connection settings into THttpOptions and turns the proxy mode into a
 * THttpProxyConfig for each of the two HTTP clients. Both builders share the direct and custom
 * modes; they differ in the system mode, where the feed GET leaves the choice to the environment,
 * while the second client reads the system's http proxy through ReadSystemProxy and falls back to
 * the environment when there is none. Any mode value other than 1 or 2 is handled as the system
 * mode.
 */
#include "retrieval/BRProxySettings.h"

#include "retrieval/IEProxyInfo.h"
#include "settings/BROptions.h"

#include <charconv>

namespace brontle {

namespace {

THttpProxyConfig CustomProxy(const THttpOptions& options) {
    THttpProxyConfig proxy;
    proxy.kind = THttpProxyConfig::Kind::Named;
    proxy.host = options.customProxyHost;
    // A zero or negative port setting becomes 0, so no negative port reaches the client.
    proxy.port = options.customProxyPort > 0 ? options.customProxyPort : 0;
    // A name and password left in the settings after the box was cleared stay unused.
    if (options.authenticateProxy) {
        proxy.userName = options.customProxyUsername;
        proxy.password = options.customProxyPassword;
    }
    proxy.bypassLocal = options.bypassProxyForLocal;
    return proxy;
}

// The whole text must be a port number; anything else is ignored.
long PortNumber(const std::string& text) {
    long port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars must consume all the text and land in 1 to 65535: "8080" gives 8080, while
    // "8080x", "" and "70000" give 0.
    if (error != std::errc() || end != text.data() + text.size() || port <= 0 || port > 65535)
        return 0;
    return port;
}

} // namespace

THttpOptions HttpOptionsFromSettings(const TBROptions& settings) {
    THttpOptions options;
    options.proxyOption = settings.GetProxyOption();
    options.customProxyHost = settings.GetCustomProxyHost();
    options.customProxyPort = settings.GetCustomProxyPort();
    options.customProxyUsername = settings.GetCustomProxyUsername();
    options.customProxyPassword = settings.GetCustomProxyPassword();
    options.authenticateProxy = settings.GetAuthenticateProxy();
    options.bypassProxyForLocal = settings.GetBypassProxy();
    // Only positive values replace the defaults: 0 or a negative setting keeps 50 MB and 120
    // seconds.
    if (int bytes = settings.GetMaxFeedSizeBytes(); bytes > 0)
        options.maxFeedSizeBytes = static_cast<std::size_t>(bytes);
    if (int seconds = settings.GetFeedTransferTimeoutSeconds(); seconds > 0)
        options.feedTransferTimeoutSeconds = seconds;
    return options;
}

THttpOptions CurrentHttpOptions() {
    return HttpOptionsFromSettings(Options());
}

THttpProxyConfig FeedProxyConfig(const THttpOptions& options) {
    switch (options.proxyOption) {
    case kProxyDirect:
        // Direct mode keeps bypassLocal false, since no request goes through a proxy.
        return {THttpProxyConfig::Kind::Direct, {}, 0, {}, {}, {}, false};
    case kProxyCustom:
        return CustomProxy(options);
    default:
        // Only the kind and the bypass flag are set, so the environment's variables pick the proxy
        // per address.
        return {THttpProxyConfig::Kind::Environment, {}, 0, {}, {}, {},
                options.bypassProxyForLocal};
    }
}

THttpProxyConfig FormPostProxyConfig(const THttpOptions& options) {
    switch (options.proxyOption) {
    case kProxyDirect:
        return {THttpProxyConfig::Kind::Direct, {}, 0, {}, {}, {}, false};
    case kProxyCustom:
        return CustomProxy(options);
    default: {
        TProxySetting system;
        // Without a system http proxy the second client behaves like the feed GET in this mode.
        if (!ReadSystemProxy(TProxyProtocol::Http, system))
            return {THttpProxyConfig::Kind::Environment, {}, 0, {}, {}, {},
                    options.bypassProxyForLocal};
        THttpProxyConfig proxy;
        proxy.kind = THttpProxyConfig::Kind::Named;
        proxy.host = system.host;
        // Port text that is not a valid number gives 0.
        proxy.port = PortNumber(system.port);
        // The system's bypass list still applies to the system's proxy.
        proxy.noProxy = ReadSystemProxyBypass();
        proxy.bypassLocal = options.bypassProxyForLocal;
        return proxy;
    }
    }
}

void ApplyProxySettings(THttpClient& client, const THttpOptions& options) {
    // Only the proxy is replaced; the client's other settings stay as they were.
    client.settings().proxy = FormPostProxyConfig(options);
}

} // namespace brontle
