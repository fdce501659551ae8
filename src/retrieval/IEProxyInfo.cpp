#include "retrieval/IEProxyInfo.h"

#include <cstdlib>

namespace brontle {

namespace {

// A variable that is set but empty counts as unset, as it does for libcurl.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The lower-case name wins; the upper-case one is read too, except HTTP_PROXY, which a web
// server's CGI environment fills from a request header and so cannot be trusted.
std::string ProxyVariable(const std::string& lower, bool allowUpperCase) {
    std::string value = Variable(lower.c_str());
    if (value.empty() && allowUpperCase) {
        std::string upper;
        for (char c : lower)
            upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        value = Variable(upper.c_str());
    }
    return value;
}

const char* VariableFor(TProxyProtocol protocol) {
    switch (protocol) {
    case TProxyProtocol::Http:
        return "http_proxy";
    case TProxyProtocol::Https:
        return "https_proxy";
    case TProxyProtocol::Ftp:
        return "ftp_proxy";
    case TProxyProtocol::Gopher:
        return "gopher_proxy";
    case TProxyProtocol::Socks:
        return "socks_proxy";
    case TProxyProtocol::Generic:
        return nullptr;
    }
    return nullptr;
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

TProxySetting ParseProxyAddress(const std::string& value, TProxyProtocol protocol) {
    TProxySetting setting;
    setting.protocol = protocol;
    std::string rest = Trim(value);
    if (auto scheme = rest.find("://"); scheme != std::string::npos)
        rest = rest.substr(scheme + 3);
    if (auto slash = rest.find('/'); slash != std::string::npos)
        rest.resize(slash);
    // Credentials end at the last "@" of the authority; a password may itself contain "@".
    if (auto at = rest.rfind('@'); at != std::string::npos)
        rest = rest.substr(at + 1);

    std::string::size_type colon;
    if (!rest.empty() && rest.front() == '[') {
        auto close = rest.find(']');
        if (close == std::string::npos)
            return setting; // an unterminated IPv6 literal names no usable host
        colon = rest.find(':', close);
        setting.host = rest.substr(0, close + 1);
    } else {
        colon = rest.find(':');
        setting.host = rest.substr(0, colon);
    }
    if (colon != std::string::npos)
        setting.port = rest.substr(colon + 1);
    return setting;
}

bool ReadSystemProxy(TProxyProtocol protocol, TProxySetting& setting) {
    setting = TProxySetting{};
    if (const char* name = VariableFor(protocol)) {
        std::string value = ProxyVariable(name, protocol != TProxyProtocol::Http);
        if (!value.empty()) {
            setting = ParseProxyAddress(value, protocol);
            if (!setting.host.empty())
                return true;
            setting = TProxySetting{};
        }
    }
    std::string generic = ProxyVariable("all_proxy", true);
    if (!generic.empty()) {
        setting = ParseProxyAddress(generic, TProxyProtocol::Generic);
        if (!setting.host.empty())
            return true;
        setting = TProxySetting{};
    }
    return false;
}

std::string ReadSystemProxyBypass() {
    return Trim(ProxyVariable("no_proxy", true));
}

} // namespace brontle
