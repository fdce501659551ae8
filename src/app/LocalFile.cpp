#include "app/LocalFile.h"

#include "common/BRStringUtils.h"
#include "common/BRUri.h"
#include "retrieval/BRFeedParser.h"
#include "retrieval/BRFeedParserJson.h"
#include "retrieval/BRHttpClient.h"
#include "retrieval/PRInternetAccess.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace brontle {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

std::string Quoted(const std::string& path) {
    return "\"" + fs::path(path).filename().string() + "\"";
}

TLocalFile Failure(TLocalFile file, TLocalFileKind kind, std::string message) {
    file.kind = kind;
    file.error = std::move(message);
    return file;
}

// The rel="self" address among an element's Atom link children.
std::string AtomSelfLinkOf(const TBRXmlNode& parent) {
    for (TBRXmlNode child = parent.FirstChildElement(); child; child = child.NextSiblingElement())
        if (TBRFeedParser::IsAtomElement(child) && child.LocalName() == "link" &&
            child.AttributeValue("rel") == "self")
            return child.AttributeValue("href");
    return {};
}

// An RSS 1.0 channel's rdf:about is the address of the document itself.
std::string RdfAboutOf(const TBRXmlNode& channel) {
    for (const TBRXmlNode& attribute : channel.Attributes())
        if (attribute.LocalName() == "about" && attribute.NamespaceUri() == kRdfNamespace)
            return attribute.Value();
    return {};
}

// Where a feed says it lives on the web: Atom's own link at the root (Atom) or in the channel
// (RSS with atom:link), else an RDF channel's rdf:about. Only web addresses count: a file that
// names a file: or javascript: address as its own is offered nothing.
std::string SelfAddressOf(const TBRXmlNode& root) {
    std::string found = AtomSelfLinkOf(root);
    for (TBRXmlNode child = root.FirstChildElement(); found.empty() && child;
         child = child.NextSiblingElement()) {
        if (child.LocalName() != "channel")
            continue;
        found = AtomSelfLinkOf(child);
        if (found.empty())
            found = RdfAboutOf(child);
    }
    return IsWebAddress(found) ? found : std::string();
}

std::string SelfAddressOf(const TBRJsonFeedDocument& document) {
    std::string found = JsonFeedSelfAddress(document);
    return IsWebAddress(found) ? found : std::string();
}

bool IsOpmlDocument(const TBRXmlNode& root) {
    if (!root || root.LocalName() != "opml")
        return false;
    for (TBRXmlNode child = root.FirstChildElement(); child; child = child.NextSiblingElement())
        if (child.LocalName() == "body")
            return true;
    return false;
}

} // namespace

std::optional<std::string> LocalPathOfArgument(const std::string& argument) {
    if (StartsWithTextIgnoreCase(argument, "file:")) {
        std::string path = TBRUri(argument).LocalFileName();
        if (path.empty() || path.front() != '/')
            return std::nullopt;
        return path;
    }
    if (!argument.empty() && argument.front() == '/')
        return argument;
    return std::nullopt;
}

std::size_t MaxLocalFileBytes() {
    return THttpClientSettings{}.maxBodyBytes;
}

TLocalFile ReadLocalFile(const std::string& path, std::size_t maxBytes) {
    TLocalFile file;
    file.path = path;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status))
        return Failure(std::move(file), TLocalFileKind::Missing,
                       "The file " + Quoted(path) + " does not exist.");
    if (!fs::is_regular_file(status))
        return Failure(std::move(file), TLocalFileKind::NotAFile,
                       Quoted(path) + " is not a file that can be opened.");

    std::ifstream in(path, std::ios::binary);
    std::string body;
    if (in) {
        // One byte beyond the limit tells a file at the limit from a larger one.
        body.resize(maxBytes + 1);
        in.read(body.data(), static_cast<std::streamsize>(body.size()));
        body.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (!in && !in.eof())
        return Failure(std::move(file), TLocalFileKind::Unreadable,
                       "The file " + Quoted(path) + " cannot be read.");
    if (body.size() > maxBytes)
        return Failure(std::move(file), TLocalFileKind::TooLarge,
                       "The file " + Quoted(path) + " is too large to open.");

    const std::string unsupported =
        "The file " + Quoted(path) + " is neither a feed nor a subscription list (OPML).";
    try {
        TBRFetchedDocument document = ParseFetchedBody(body, SniffUtf8Text(body));
        if (!document.IsFeed()) {
            if (IsOpmlDocument(document.root)) {
                file.kind = TLocalFileKind::Opml;
                return file;
            }
            return Failure(std::move(file), TLocalFileKind::Unsupported, unsupported);
        }
        auto feed = std::make_unique<TBRFeed>();
        // Relative links resolve against the file's own address, which makes them file:
        // addresses, and the parser keeps none of those.
        feed->uri = PathToFileUrl(path);
        document.ParseInto(*feed, TBRParseOptions{0});
        for (const auto& item : feed->items)
            ComputePublishedDate(*item);
        file.selfAddress =
            document.jsonFeed ? SelfAddressOf(*document.jsonFeed) : SelfAddressOf(document.root);
        file.feed = std::move(feed);
        file.kind = TLocalFileKind::Feed;
        return file;
    } catch (const std::exception& e) {
        // Not XML at all, or a feed whose shape the parser refuses.
        return Failure(std::move(file), TLocalFileKind::Unsupported, unsupported + "\n" + e.what());
    }
}

std::string OpmlImportQuestion(const std::string& path) {
    return "Import the subscriptions of " + Quoted(path) + "?";
}

std::string LocalFeedNotice(const std::string& path) {
    return "Showing the local file " + Quoted(path) +
           ": a file cannot be subscribed to, only a web address.";
}

std::string SubscribeSelfQuestion(const std::string& path, const std::string& address) {
    return "The feed file " + Quoted(path) + " comes from " + address +
           ".\nDo you want to subscribe to that address?";
}

} // namespace brontle
