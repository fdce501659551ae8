#pragma once
// The system's proxy configuration. On this platform it is the environment's proxy variables
// (http_proxy, https_proxy, ftp_proxy, gopher_proxy, socks_proxy, all_proxy and no_proxy), the
// convention that libcurl and most command-line tools follow.
#include <string>

namespace brontle {

enum class TProxyProtocol { Http, Https, Ftp, Gopher, Socks, Generic };

struct TProxySetting {
    TProxyProtocol protocol = TProxyProtocol::Generic;
    std::string host; // as written, an IPv6 address keeps its brackets
    std::string port; // text; empty when the entry names none
};

// Finds the proxy for a protocol: that protocol's own variable, else all_proxy (which names no
// protocol, so it serves any). Returns false and an empty setting when neither names a proxy.
bool ReadSystemProxy(TProxyProtocol protocol, TProxySetting& setting);

// The hosts that bypass the system's proxy (no_proxy), as written; empty when none.
std::string ReadSystemProxyBypass();

// Host and port of one proxy variable's value: "host:port", "http://user:secret@host:port/"
// or "[::1]:3128". The credentials and any path are dropped.
TProxySetting ParseProxyAddress(const std::string& value, TProxyProtocol protocol);

} // namespace brontle
