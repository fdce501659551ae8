#include "common/BRUri.h"

#include "common/BREscape.h"
#include "common/BRStringUtils.h"

#include <algorithm>

namespace brontle {

namespace {

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the scheme at the start of the text (without its ":"), or 0 when there is none.
std::size_t SchemeLength(std::string_view text) {
    if (text.empty() || !IsAlpha(text[0]))
        return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            return i;
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

// Browsers drop leading and trailing blanks and control characters of a link and every tab and
// line break inside it (long links are often wrapped in the markup).
std::string CleanReference(std::string_view reference) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!reference.empty() && blank(reference.front()))
        reference.remove_prefix(1);
    while (!reference.empty() && blank(reference.back()))
        reference.remove_suffix(1);
    std::string result;
    result.reserve(reference.size());
    for (char c : reference)
        if (c != '\t' && c != '\n' && c != '\r')
            result += c;
    return result;
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            auto slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            std::size_t end = input.find('/', 1);
            if (end == std::string_view::npos)
                end = input.size();
            output.append(input.substr(0, end));
            input.remove_prefix(end);
        }
    }
    return output;
}

// The file fix-ups of a combined address: "file://\\server" becomes "file:\\server" and a
// "file://" without a third slash gets one ("file://C:/x" is "file:///C:/x").
std::string FixFileAddress(std::string combined) {
    if (!StartsWithTextIgnoreCase(combined, "file://"))
        return combined;
    if (combined.size() >= 9 && combined[7] == '\\' && combined[8] == '\\')
        return "file:\\\\" + combined.substr(9);
    if (!StartsWithTextIgnoreCase(combined, "file:///"))
        return "file:///" + combined.substr(7);
    return combined;
}

int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

TBRUri::TBRUri(std::string_view address) {
    Parse(address);
}

TBRUri::TBRUri(std::string_view baseAddress, std::string_view reference) {
    Resolve(nullptr, baseAddress, reference);
}

TBRUri::TBRUri(const TBRUri& preparedBase, std::string_view reference) {
    Resolve(&preparedBase, {}, reference);
}

TBRUri TBRUri::PreparedBase(std::string_view baseAddress) {
    return TBRUri(TBRUri(baseAddress).FullUri(UriAll));
}

void TBRUri::Resolve(const TBRUri* preparedBase, std::string_view baseAddress,
                     std::string_view reference) {
    TBRUri ref(CleanReference(reference));
    TBRUri target;
    if (!ref.protocol_.empty()) {
        target = ref;
        target.SetPathText(RemoveDotSegments(ref.path_ + ref.document_));
    } else {
        // The base as it would be rebuilt; this is also where a base without protocol fails.
        const TBRUri base = preparedBase ? *preparedBase : PreparedBase(baseAddress);
        target = base;
        target.fragment_.clear();
        std::string refPath = ref.path_ + ref.document_;
        if (ref.hasAuthority_) {
            target.username_ = ref.username_;
            target.password_ = ref.password_;
            target.host_ = ref.host_;
            target.port_ = ref.port_;
            target.hasAuthority_ = true;
            target.SetPathText(RemoveDotSegments(refPath));
            target.query_ = ref.query_;
        } else if (refPath.empty()) {
            if (!ref.query_.empty())
                target.query_ = ref.query_;
        } else {
            std::string merged;
            if (refPath.front() == '/')
                merged = refPath;
            else if (base.hasAuthority_ && base.path_.empty() && base.document_.empty())
                merged = "/" + refPath;
            else
                merged = base.path_ + refPath;
            target.SetPathText(RemoveDotSegments(merged));
            target.query_ = ref.query_;
        }
        target.fragment_ = ref.fragment_;
    }
    Parse(FixFileAddress(target.FullUri(UriAll)));
}

void TBRUri::SetPathText(std::string_view fullPath) {
    auto slash = fullPath.rfind('/');
    std::size_t split = slash == std::string_view::npos ? 0 : slash + 1;
    path_ = fullPath.substr(0, split);
    document_ = fullPath.substr(split);
}

void TBRUri::Parse(std::string_view address) {
    *this = TBRUri();
    std::size_t schemeLength = SchemeLength(address);
    if (schemeLength > 0) {
        protocol_ = address.substr(0, schemeLength);
        address.remove_prefix(schemeLength + 1);
    }
    if (auto hash = address.find('#'); hash != std::string_view::npos) {
        fragment_ = address.substr(hash + 1);
        address = address.substr(0, hash);
    }
    if (auto question = address.find('?'); question != std::string_view::npos) {
        query_ = address.substr(question);
        address = address.substr(0, question);
    }
    if (address.starts_with("//")) {
        address.remove_prefix(2);
        auto end = address.find('/');
        std::string_view authority = address.substr(0, end);
        address = end == std::string_view::npos ? std::string_view() : address.substr(end);
        hasAuthority_ = true;
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            auto colon = userInfo.find(':');
            username_ = userInfo.substr(0, colon);
            if (colon != std::string_view::npos)
                password_ = userInfo.substr(colon + 1);
        }
        // The port follows the last ":" that is not inside an IPv6 literal's brackets.
        auto colon = authority.rfind(':');
        auto bracket = authority.rfind(']');
        // An empty port keeps its ":" in the host, so "file://C:/x" rebuilds as written.
        if (colon != std::string_view::npos && colon + 1 < authority.size() &&
            (bracket == std::string_view::npos || colon > bracket)) {
            port_ = authority.substr(colon + 1);
            authority = authority.substr(0, colon);
        }
        host_ = authority;
    }
    SetPathText(address);
}

bool TBRUri::IsEmpty() const {
    return protocol_.empty() && username_.empty() && password_.empty() && host_.empty() &&
           port_.empty() && path_.empty() && document_.empty() && query_.empty() &&
           fragment_.empty() && !hasAuthority_;
}

void TBRUri::SetHost(std::string value) {
    host_ = std::move(value);
    hasAuthority_ = true;
}

void TBRUri::SetQuery(std::string value) {
    if (!value.empty() && value.front() != '?')
        value.insert(value.begin(), '?');
    query_ = std::move(value);
}

std::string TBRUri::UriWithoutQuery(unsigned flags) const {
    if (protocol_.empty())
        throw EUriError("Protocol field is empty");
    std::string result = protocol_ + ":";
    if (hasAuthority_) {
        result += "//";
        if ((flags & UriUserInfo) && !username_.empty()) {
            result += username_;
            if (!password_.empty())
                result += ":" + password_;
            result += "@";
        }
        result += host_;
        if (!port_.empty())
            result += ":" + port_;
        if (!path_.empty() && path_.front() != '/')
            result += "/";
    } else if (path_.starts_with("//")) {
        // Without this a path such as "//x" would read back as the host "x".
        result += "/.";
    }
    result += path_;
    result += document_;
    if ((flags & UriFragment) && !fragment_.empty())
        result += "#" + fragment_;
    return result;
}

std::string TBRUri::FullUri(unsigned flags) const {
    std::string result = UriWithoutQuery(flags & UriUserInfo);
    result += query_;
    if ((flags & UriFragment) && !fragment_.empty())
        result += "#" + fragment_;
    return result;
}

std::string TBRUri::LocalFileName() const {
    if (!SameTextIgnoreCase(protocol_, "file"))
        return {};
    // Query and fragment are no part of a file's name: a "?" or "#" in a name is escaped.
    return UrlDecode(FileUrlToPath(UriWithoutQuery(UriUserInfo)));
}

bool TBRUri::GetParam(std::string_view name, std::string& value) const {
    std::string_view query = query_;
    if (query.starts_with("?"))
        query.remove_prefix(1);
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        auto equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            value = pair.substr(equals + 1);
            return true;
        }
    }
    return false;
}

std::string FileUrlToPath(std::string_view address) {
    std::string path;
    if (StartsWithTextIgnoreCase(address, "file:///")) {
        address.remove_prefix(8);
        if (address.starts_with("/"))
            address.remove_prefix(1);
        path = "/";
        path += address;
    } else if (StartsWithTextIgnoreCase(address, "file:/") ||
               StartsWithTextIgnoreCase(address, "file:\\")) {
        // "file://server/share" keeps its two leading slashes; "file:/x" is the short form of
        // "file:///x".
        path = address.substr(5);
    } else {
        path = address;
    }
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string PathToFileUrl(std::string_view absolutePath) {
    static const char digits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (char c : absolutePath) {
        auto byte = static_cast<unsigned char>(c);
        // RFC 3986 pchar and "/": unreserved, sub-delims, ":" and "@".
        if (IsAlpha(c) || IsDigit(c) ||
            std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos) {
            url += c;
        } else {
            url += '%';
            url += digits[byte >> 4];
            url += digits[byte & 0x0F];
        }
    }
    return url;
}

std::string UrlDecode(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        int high = -1, low = -1;
        if (text[i] == '%' && i + 2 < text.size()) {
            high = HexValue(text[i + 1]);
            low = HexValue(text[i + 2]);
        }
        // %00 stays escaped: a zero byte would cut the name short in every system call.
        if (high >= 0 && low >= 0 && (high | low) != 0) {
            result += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

namespace {

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
}

bool HasBlankOrControl(std::string_view address) {
    for (char c : address)
        if (IsBlankOrControl(c))
            return true;
    return false;
}

bool AllDigits(std::string_view text) {
    for (char c : text)
        if (!IsDigit(c))
            return false;
    return true;
}

// "user@host:port", "host", "[::1]:8080": a server name must be there, and a port is digits.
// A backslash is refused because browsers read it as "/", so the server the user sees in the
// text and the one a browser contacts would differ.
bool IsServerAuthority(std::string_view authority) {
    if (authority.find('\\') != std::string_view::npos)
        return false;
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    if (authority.starts_with("[")) {
        auto close = authority.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        host = authority.substr(0, close + 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return false;
            port = rest.substr(1);
        }
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    return !host.empty() && port.size() <= 5 && AllDigits(port);
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsWebScheme(std::string_view scheme) {
    return SameTextIgnoreCase(scheme, "http") || SameTextIgnoreCase(scheme, "https");
}

// "localhost:8080/rss" reads as the scheme "localhost"; a scheme is never followed by a port
// number, so such a text is a server name and port without a scheme.
bool StartsWithHostAndPort(std::string_view text, std::size_t schemeLength) {
    std::string_view rest = text.substr(schemeLength + 1);
    std::string_view port = rest.substr(0, rest.find_first_of("/?#"));
    return !port.empty() && port.size() <= 5 && AllDigits(port);
}

} // namespace

bool IsWebAddress(std::string_view address) {
    if (address.empty() || HasBlankOrControl(address))
        return false;
    std::string_view rest;
    if (StartsWithTextIgnoreCase(address, "http://"))
        rest = address.substr(7);
    else if (StartsWithTextIgnoreCase(address, "https://"))
        rest = address.substr(8);
    else
        return false;
    return IsServerAuthority(rest.substr(0, rest.find_first_of("/?#")));
}

bool IsMailAddress(std::string_view address) {
    return address.size() > 7 && StartsWithTextIgnoreCase(address, "mailto:") &&
           !HasBlankOrControl(address);
}

bool IsOpenableAddress(std::string_view address) {
    return IsWebAddress(address) || IsMailAddress(address);
}

std::string MailAddressWithSubjectAndBody(std::string_view address) {
    const std::size_t question = address.find('?');
    std::string_view head = address.substr(0, question);
    // A fragment means nothing to a mail program.
    head = head.substr(0, head.find('#'));
    std::string kept(head);
    if (question == std::string_view::npos)
        return kept;
    std::string_view query = address.substr(question + 1);
    query = query.substr(0, query.find('#'));
    char separator = '?';
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Header names may be percent-encoded ("%61ttach" is "attach").
        const std::string name = UrlDecode(field.substr(0, field.find('=')));
        if (SameTextIgnoreCase(name, "subject") || SameTextIgnoreCase(name, "body")) {
            kept += separator;
            kept += field;
            separator = '&';
        }
    }
    return kept;
}

std::string FeedSuppliedAddress(std::string_view baseAddress, std::string_view reference,
                                TFeedAddressKind kind) {
    const std::string cleaned = CleanReference(reference);
    if (cleaned.empty())
        return {};
    // Feeds write blanks, quotes and angle brackets into addresses (enclosure file names
    // especially, and hostile feeds to end the attribute an address is written into); a browser
    // escapes them, and so do we rather than lose the address. Backslashes are escaped only once
    // the address has passed the check below: before its path a browser reads one as "/", and
    // such an address is refused rather than read differently from the browser.
    std::string escaped;
    escaped.reserve(cleaned.size());
    for (std::size_t start = 0; start <= cleaned.size();) {
        const std::size_t backslash = std::min(cleaned.find('\\', start), cleaned.size());
        escaped += EscapeUrlCharacters(std::string_view(cleaned).substr(start, backslash - start));
        if (backslash < cleaned.size())
            escaped += '\\';
        start = backslash + 1;
    }
    std::string resolved;
    try {
        resolved = TBRUri(baseAddress, escaped).FullUri(UriAll);
    } catch (const EUriError&) {
        return {}; // relative, and no base to make it whole
    }
    if (IsWebAddress(resolved))
        return EscapeUrlCharacters(resolved);
    if (kind == TFeedAddressKind::WebOrMail && IsMailAddress(resolved)) {
        std::string mail = MailAddressWithSubjectAndBody(EscapeUrlCharacters(resolved));
        return IsMailAddress(mail) ? mail : std::string();
    }
    return {};
}

std::string SubscribableFeedAddress(std::string_view address) {
    std::string_view text = TrimBlanks(address);
    if (text.empty())
        return {};
    if (HasBlankOrControl(text))
        throw EFeedAddressError("A feed address cannot contain blanks or line breaks.");
    if (StartsWithTextIgnoreCase(text, "feed:")) {
        text.remove_prefix(5);
        // "feed://host/rss" wraps "host/rss", "feed:https://host/rss" and
        // "feed://https://host/rss" a whole address.
        if (text.starts_with("//"))
            text.remove_prefix(2);
    }
    std::string result;
    const std::size_t schemeLength = SchemeLength(text);
    if (schemeLength == 0 || StartsWithHostAndPort(text, schemeLength)) {
        result = "http://" + std::string(text);
    } else if (IsWebScheme(text.substr(0, schemeLength))) {
        result = text;
    } else {
        throw EFeedAddressError("Only http and https addresses can be subscribed to, not \"" +
                                std::string(text.substr(0, schemeLength)) + ":\" addresses.");
    }
    if (!IsWebAddress(result))
        throw EFeedAddressError("The feed address names no web server: \"" + result + "\".");
    return result;
}

} // namespace brontle
