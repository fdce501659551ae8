#pragma once
// "Bypass proxy server for local addresses": which hosts go direct when it is ticked. Local means
// this machine and its local network: loopback, link-local and private addresses, the names
// "localhost" and "*.localhost", multicast-DNS names ("*.local"), and names without a dot, which
// only the local network's resolver can know (an intranet server, a printer, a router). Names
// are judged as written, never resolved.
#include <string>
#include <string_view>

namespace brontle {

// The fixed part as a no_proxy list for libcurl (names, domains and address ranges).
const std::string& LocalAddressBypassList();

// A host name without a dot ("intranet"), which no public name is; not an address literal.
bool IsSingleLabelName(std::string_view host);

// True when the bypass sends this host (as written in an address) direct.
bool IsBypassedAsLocal(std::string_view host);

// The no_proxy list for one request: `base` (the proxy's own list) with the local addresses and,
// when the request's host is a single-label name, that name added.
std::string NoProxyListWithLocalAddresses(const std::string& base, std::string_view requestHost);

} // namespace brontle
