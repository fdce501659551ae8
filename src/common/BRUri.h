#pragma once
// Addresses: parsing into their parts, rebuilding, resolving a reference against a base, and
// mapping "file" addresses to local POSIX paths.
#include <stdexcept>
#include <string>
#include <string_view>

namespace brontle {

// Raised when an address cannot be rebuilt (no protocol).
struct EUriError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Flag bits of TBRUri::FullUri and TBRUri::UriWithoutQuery.
enum TBRUriFlags : unsigned {
    UriUserInfo = 1, // include "user:password@" when there is a user name
    UriFragment = 2, // include "#fragment" when there is one
    UriAll = 3,
};

// An address split into its parts. Parts are kept as written (no escaping or unescaping):
//
//   protocol  without "://"            "http"
//   user name, password                "joe", "secret"
//   host                               "example.com" ("[::1]" keeps its brackets)
//   port      text, may be empty       "8080"
//   path      up to the last "/"       "/blog/2004/"
//   document  after the last "/"       "index.php"
//   query     with its leading "?"     "?id=3"
//   fragment  without "#"              "top"
//
// An address without a protocol (a relative reference) parses too, but cannot be rebuilt.
class TBRUri {
public:
    TBRUri() = default;
    // Parses the address.
    explicit TBRUri(std::string_view address);
    // Parses the base and resolves the reference against it, the way a browser combines a page
    // address and a link (RFC 3986, section 5.2). An absolute reference stands alone; a relative
    // one against a base without a protocol raises EUriError.
    TBRUri(std::string_view baseAddress, std::string_view reference);
    // The same against a base made once by PreparedBase, for the many references of one page.
    TBRUri(const TBRUri& preparedBase, std::string_view reference);
    // The base as the resolving constructor uses it: parsed, rebuilt and parsed again. Raises
    // EUriError for a base without a protocol.
    static TBRUri PreparedBase(std::string_view baseAddress);

    // The rebuilt address; raises EUriError "Protocol field is empty" without a protocol.
    std::string FullUri(unsigned flags = UriAll) const;
    // FullUri without the query.
    std::string UriWithoutQuery(unsigned flags = UriAll) const;
    // The local path of a "file" address (see FileUrlToPath), %XX escapes decoded; empty for
    // any other protocol.
    std::string LocalFileName() const;
    // The value of the query parameter `name` (compared exactly) up to the next "&", without
    // decoding. Returns false and leaves `value` unchanged when the query lacks the parameter.
    bool GetParam(std::string_view name, std::string& value) const;

    // True when nothing was parsed (a default-made or empty address).
    bool IsEmpty() const;

    const std::string& Protocol() const { return protocol_; }
    const std::string& Username() const { return username_; }
    const std::string& Password() const { return password_; }
    const std::string& Host() const { return host_; }
    const std::string& Port() const { return port_; }
    const std::string& Path() const { return path_; }
    const std::string& Document() const { return document_; }
    const std::string& Query() const { return query_; }
    const std::string& Fragment() const { return fragment_; }
    // True when the address has an authority part ("//host"): "mailto:" and "urn:" addresses
    // have none and rebuild as "protocol:path".
    bool HasAuthority() const { return hasAuthority_; }

    void SetProtocol(std::string value) { protocol_ = std::move(value); }
    void SetUsername(std::string value) { username_ = std::move(value); }
    void SetPassword(std::string value) { password_ = std::move(value); }
    void SetHost(std::string value);
    void SetPort(std::string value) { port_ = std::move(value); }
    void SetPath(std::string value) { path_ = std::move(value); }
    void SetDocument(std::string value) { document_ = std::move(value); }
    // A query given without its "?" gets one.
    void SetQuery(std::string value);
    void SetFragment(std::string value) { fragment_ = std::move(value); }

private:
    void Parse(std::string_view address);
    // Resolves the reference against preparedBase, or when it is null against the base made
    // from baseAddress (only when the reference is relative).
    void Resolve(const TBRUri* preparedBase, std::string_view baseAddress,
                 std::string_view reference);
    // Splits a whole path into path (up to the last "/") and document.
    void SetPathText(std::string_view fullPath);

    std::string protocol_, username_, password_, host_, port_, path_, document_, query_, fragment_;
    bool hasAuthority_ = false;
};

// Maps a "file" address to a POSIX path:
//   "file:///home/a/x.xml" and "file:////home/a/x.xml"  ->  "/home/a/x.xml"
//   "file:///C:/data/x.xml"                             ->  "/C:/data/x.xml"
//   "file://server/share/x.xml", "file:\\server\share"  ->  "//server/share/x.xml"
// Backslashes become slashes; other text changes in nothing else.
std::string FileUrlToPath(std::string_view address);

// The "file" address of an absolute POSIX path, with every byte that may not stand as it is in
// an address path percent-encoded ("/tmp/a b#1.html" -> "file:///tmp/a%20b%231.html").
std::string PathToFileUrl(std::string_view absolutePath);

// The one check for addresses that come from outside the user's own typing (a feed, a page, a
// hand-over). A web address is "http://" or "https://" followed by a server name (optionally
// with user information and a numeric port), and has no blank or control character anywhere
// and no backslash before its path. A mail address is "mailto:" followed by something, without
// blanks or control characters. Letter case of the scheme does not matter.
bool IsWebAddress(std::string_view address);
bool IsMailAddress(std::string_view address);
// Web or mail address: the only kinds the program opens on a feed's behalf or hands to the
// desktop. "file:", "javascript:", "data:", "ssh:" and everything else are refused.
bool IsOpenableAddress(std::string_view address);

// Which kinds of address a field of a feed may hold.
enum class TFeedAddressKind {
    Web,       // http and https only
    WebOrMail, // also mailto, where a feed may name a mail address instead of a page
};

// An address as a feed supplies it, made ready to keep: blanks around it and tabs and line
// breaks inside it dropped, every character that may not stand in an address (blanks, controls,
// '"', "<", ">", "\\", "^", "`", "{", "|", "}" and a stray "%") percent-encoded (see
// EscapeUrlCharacters), and resolved against the document's address `baseAddress` (a relative
// reference needs a base). What is kept is a well-formed address that no quote or angle bracket
// can end early wherever it is written. A mail address keeps only its "subject" and "body" fields
// (see MailAddressWithSubjectAndBody). Empty when the result is not of the allowed kind:
// "javascript:", "file:", "data:" and every other scheme, a backslash before the path (a browser
// would contact another server than the text names), and a relative reference without a web
// base, are not kept.
std::string FeedSuppliedAddress(std::string_view baseAddress, std::string_view reference,
                                TFeedAddressKind kind = TFeedAddressKind::Web);

// A "mailto:" address with only the header fields a mail program may take from a page: "subject"
// and "body" (in any letter case, percent-encoded names decoded to compare). Every other field
// ("attach", "cc", "bcc", "to" in the query, anything unknown) and the fragment are dropped:
// they would have the mail program add recipients or files the user never sees in the link.
// "mailto:a@example.com?attach=/etc/passwd&subject=Hi" -> "mailto:a@example.com?subject=Hi".
std::string MailAddressWithSubjectAndBody(std::string_view address);

// Raised when an address given to subscribe to is not one the program can subscribe to; the
// message says why, for the user.
struct EFeedAddressError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The address to store for a new subscription, from what the user typed or another program
// handed over: blanks around it trimmed; "feed://host/x" becomes "http://host/x" and
// "feed:https://host/x" becomes "https://host/x"; an address without a scheme ("example.com/rss",
// "localhost:8080/rss") gets "http://" in front. Empty text stays empty (there is nothing to
// add). Raises EFeedAddressError for anything that is then not a web address: other schemes
// ("javascript:", "file:", "data:", "ftp:"...), blanks or line breaks inside the address, no
// server name.
std::string SubscribableFeedAddress(std::string_view address);

// Decodes %XX escapes ("+" stays as it is). A malformed escape, and %00, stay as written.
std::string UrlDecode(std::string_view text);

} // namespace brontle
