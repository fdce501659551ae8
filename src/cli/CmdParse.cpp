// brontle parse FILE|URL [--json]
#include "cli/CliCommand.h"
#include "cli/CliJson.h"
#include "cli/CliStore.h"
#include "common/BRIOUtils.h"
#include "common/BRStringUtils.h"
#include "common/BRUri.h"
#include "retrieval/BRFeedParser.h"
#include "retrieval/BRProxySettings.h"
#include "retrieval/PRInternetAccess.h"
#include "retrieval/RFC8601.h"
#include "settings/BROptions.h"

namespace brontle::cli {

namespace {

constexpr const char* kUsage = "parse FILE|URL [--json]";

// A source counts as a web address only for http or https, compared case-insensitively. Anything
// else, file: addresses included, is read from disk.
bool IsWebAddress(const std::string& text) {
    TBRUri uri(text);
    return SameTextIgnoreCase(uri.Protocol(), "http") ||
           SameTextIgnoreCase(uri.Protocol(), "https");
}

// The body as the fetch delivers it: the bytes, and the text when they are recognisably UTF-8.
THttpFeedResult ReadSource(const std::string& source) {
    // Web and file sources fill the same result type. For a fetch, bodyText is whatever
    // HttpGetFeed set; for a file it is sniffed below.
    THttpFeedResult result;
    if (IsWebAddress(source)) {
        const long status =
            HttpGetFeed(source, "", "", "", "", false, result, HttpOptionsFromSettings(Options()));
        if (std::string failure = HttpStatusErrorMessage(status); !failure.empty())
            throw CliError(failure);
        // Even a status that passed the check can come with no body. The message then names the
        // status, for example "(HTTP 204)".
        if (result.body.empty())
            throw CliError("The server sent no document (HTTP " + std::to_string(status) + ").");
        return result;
    }
    std::string path = source;
    // A file: address becomes a local path. Any other text is used as a path just as given.
    if (TBRUri uri(source); SameTextIgnoreCase(uri.Protocol(), "file"))
        path = uri.LocalFileName();
    result.body = ReadTextFile(path);
    if (result.body.empty())
        throw CliError("The file is empty: " + path);
    result.bodyText = SniffUtf8Text(result.body);
    return result;
}

// The published date as the refresh would store it; empty when the document gives none.
std::string PublishedText(const TBRFeedItem& item) {
    // The raw date text decides. An item whose document gave no date prints empty instead of
    // whatever publishedDate holds.
    return item.rawPublishedDate.empty() ? std::string() : FormatIsoDateTime(item.publishedDate);
}

void WriteJson(std::ostream& out, const TBRFeed& feed) {
    // Everything goes onto one stream in order. root's closing brace comes when the function
    // returns, after the items array.
    TJsonObject root(out);
    root.Field("title", feed.title);
    root.Field("description", feed.description);
    root.Field("homePage", feed.homePage);
    root.Field("author", feed.author);
    {
        // The inner block ends image's life before the next root key, so its closing brace is
        // written before the comma that precedes "items".
        root.Key("image");
        TJsonObject image(out);
        image.Field("url", feed.imageUrl);
        image.Field("title", feed.imageTitle);
        image.Field("link", feed.imageLink);
        image.Field("width", feed.imageWidth);
        image.Field("height", feed.imageHeight);
    }
    // The array brackets are written by hand. Each element's object closes at the end of its loop
    // turn, so commas fall between whole objects.
    root.Key("items") << '[';
    bool firstItem = true;
    for (const auto& item : feed.items) {
        if (!firstItem)
            out << ',';
        firstItem = false;
        TJsonObject object(out);
        object.Field("title", item->title);
        object.Field("description", item->description);
        object.Field("permalink", item->permalink);
        object.Field("guid", item->itemGuid);
        object.Field("author", item->author);
        object.Field("subject", item->subject);
        object.Field("rawPublishedDate", item->rawPublishedDate);
        object.Field("publishedDate", PublishedText(*item));
        object.Field("commentsUrl", item->commentsUrl);
        object.Field("commentsRssUrl", item->commentsRssUrl);
        object.Field("commentsPostUrl", item->commentsPostUrl);
        object.Field("commentCount", item->commentCount);
        object.Key("enclosures") << '[';
        bool firstEnclosure = true;
        for (const TBREnclosure& enclosure : item->enclosures) {
            if (!firstEnclosure)
                out << ',';
            firstEnclosure = false;
            TJsonObject e(out);
            e.Field("url", enclosure.url);
            e.Field("type", enclosure.type);
            // The cast selects the numeric Field overload, so the length is written as a number
            // and not as a string.
            e.Field("length", static_cast<long long>(enclosure.length));
        }
        out << ']';
    }
    out << ']';
}

// --- Text ---------------------------------------------------------------------------------------

void Line(std::ostream& out, std::string_view indent, std::string_view label,
          const std::string& value) {
    // Empty values are left out, so the text shows only the fields the document filled.
    if (!value.empty())
        out << indent << label << ": " << OneLine(value) << '\n';
}

void WriteText(std::ostream& out, const TBRFeed& feed) {
    out << "Title: " << OneLine(feed.title) << '\n';
    Line(out, "", "Home page", feed.homePage);
    Line(out, "", "Author", feed.author);
    Line(out, "", "Description", feed.description);
    Line(out, "", "Image", feed.imageUrl);
    Line(out, "", "Image title", feed.imageTitle);
    Line(out, "", "Image link", feed.imageLink);
    // The size line appears when either dimension is set, so a width of 88 with no height prints
    // "Image size: 88x".
    if (!feed.imageWidth.empty() || !feed.imageHeight.empty())
        out << "Image size: " << OneLine(feed.imageWidth) << 'x' << OneLine(feed.imageHeight)
            << '\n';
    out << "Items: " << feed.items.size() << '\n';
    int number = 0;
    for (const auto& item : feed.items) {
        // Items are numbered from 1 in document order, and each block starts with a blank line.
        out << '\n' << '[' << ++number << "] " << OneLine(item->title) << '\n';
        Line(out, "    ", "Permalink", item->permalink);
        Line(out, "    ", "Guid", item->itemGuid);
        Line(out, "    ", "Author", item->author);
        Line(out, "    ", "Subject", item->subject);
        // The date is shown as the program stores it, followed by the document's own text in
        // parentheses.
        if (!item->rawPublishedDate.empty())
            out << "    Published: " << PublishedText(*item) << " ("
                << OneLine(item->rawPublishedDate) << ")\n";
        Line(out, "    ", "Comments", item->commentsUrl);
        Line(out, "    ", "Comment feed", item->commentsRssUrl);
        Line(out, "    ", "Comment post", item->commentsPostUrl);
        if (item->commentCount != 0)
            out << "    Comment count: " << item->commentCount << '\n';
        // Every enclosure gets its own line, and a missing type prints as "no type".
        for (const TBREnclosure& enclosure : item->enclosures)
            out << "    Enclosure: " << OneLine(enclosure.url) << " ("
                << (enclosure.type.empty() ? "no type" : OneLine(enclosure.type)) << ", "
                << enclosure.length << " bytes)\n";
        Line(out, "    ", "Description", item->description);
    }
}

int RunParse(CliContext& context) {
    // parse never opens the store, so json is its only flag.
    CliArgs args(context.words, {"json"});
    if (args.positionals().size() != 1)
        throw CliError(std::string("usage: ") + kUsage);
    const std::string& source = args.positionals()[0];
    const THttpFeedResult body = ReadSource(source);

    // Nothing is stored, so nothing needs pacing. A fetched document's relative links stand on
    // its address, as they do in a refresh; a local file has no web address to resolve against.
    TBRParseOptions options;
    options.pacingMilliseconds = 0;
    std::unique_ptr<TBRFeed> feed = ParseFeedBody(body.body, body.bodyText, options,
                                                  IsWebAddress(source) ? source : std::string());
    // A null feed means none of the parsers accepted the document.
    if (!feed)
        throw CliError("The document is not a feed this program reads (RSS 0.91, 0.92, 2.0, "
                       "RSS 1.0, Atom 0.3, Atom 1.0 or JSON Feed).");
    // Dates are computed before either writer runs, because both read publishedDate through
    // PublishedText.
    for (const auto& item : feed->items)
        ComputePublishedDate(*item);

    if (args.has("json")) {
        // WriteJson ends without a newline, so one is added here.
        WriteJson(context.out, *feed);
        context.out << '\n';
    } else {
        WriteText(context.out, *feed);
    }
    return 0;
}

// Registers as "parse" during static initialization, with kUsage as the usage line.
CliCommandRegistration registration("parse", kUsage, RunParse);

} // namespace

} // namespace brontle::cli
