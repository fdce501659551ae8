/*
 * Decides which hosts the local-address proxy bypass sends direct and builds libcurl no_proxy
 * lists for it. Names are normalized by Unbracketed before the name checks; address ranges come
 * from LocalAddressBypassList and IsLocalNetworkHost.
 */
#include "retrieval/BRProxyBypass.h"

#include "common/BRStringUtils.h"
#include "retrieval/BRLocalNetwork.h"

#include <arpa/inet.h>

namespace brontle {

namespace {

// Strips IPv6 brackets and one trailing dot: "[::1]" becomes "::1", "intranet." becomes
// "intranet".
std::string_view Unbracketed(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    return host;
}

bool IsAddressLiteral(std::string_view host) {
    // Cuts a zone index such as "%eth0" off an IPv6 literal, which inet_pton would not accept.
    const std::string text(host.substr(0, host.find('%')));
    in_addr v4;
    in6_addr v6;
    return inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
    // The text must be longer than the suffix, so ".local" alone fails but "printer.local"
    // matches.
    return text.size() > suffix.size() &&
           SameTextIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace

const std::string& LocalAddressBypassList() {
    static const std::string list =
        "localhost,.localhost,.local,127.0.0.0/8,::1,169.254.0.0/16,10.0.0.0/8,172.16.0.0/12,"
        "192.168.0.0/16,fe80::/10,fc00::/7";
    return list;
}

bool IsSingleLabelName(std::string_view host) {
    host = Unbracketed(host);
    return !host.empty() && host.find('.') == std::string_view::npos &&
           host.find(':') == std::string_view::npos && !IsAddressLiteral(host);
}

bool IsBypassedAsLocal(std::string_view host) {
    const std::string_view name = Unbracketed(host);
    // IsLocalNetworkHost gets the host as written, brackets included; the name checks unwrap it.
    return IsLocalNetworkHost(host) || IsSingleLabelName(host) ||
           EndsWithIgnoreCase(name, ".local");
}

std::string NoProxyListWithLocalAddresses(const std::string& base, std::string_view requestHost) {
    std::string list = base;
    // A separator goes in only between text: "" gives the bare list, "a.com" gives "a.com," plus
    // the list.
    if (!list.empty() && list.back() != ',')
        list += ',';
    list += LocalAddressBypassList();
    // libcurl's list has no pattern for "any name without a dot": the request's own name goes in.
    if (IsSingleLabelName(requestHost))
        list += "," + std::string(Unbracketed(requestHost));
    return list;
}

} // namespace brontle
