#include "retrieval/BROpml.h"

#include "common/BRHandle.h"
#include "common/BRUri.h"
#include "platform/BRPaths.h"
#include "retrieval/BRXmlDocument.h"
#include "retrieval/BRXmlUtils.h"
#include "settings/BROptions.h"
#include "store/BRTree.h"

#include <libxml/tree.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace brontle {

namespace {

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool IsOutline(const TBRXmlNode& element) {
    return element.LocalName() == "outline";
}

// Whether the outline has outlines inside it. Elements of other vocabularies that some readers
// nest into their outlines (metadata, wrappers) do not make a folder by themselves, but outlines
// wrapped in them do count.
bool HasChildOutlines(const TBRXmlNode& outline) {
    std::vector<TBRXmlNode> pending;
    for (TBRXmlNode child = outline.FirstChildElement(); child; child = child.NextSiblingElement())
        pending.push_back(child);
    while (!pending.empty()) {
        TBRXmlNode element = pending.back();
        pending.pop_back();
        if (IsOutline(element))
            return true;
        for (TBRXmlNode child = element.FirstChildElement(); child;
             child = child.NextSiblingElement())
            pending.push_back(child);
    }
    return false;
}

std::optional<std::string> PlainAttribute(const TBRXmlNode& element, std::string_view name) {
    TBRXmlNode attribute = GetQualifiedAttribute(element, name, "");
    if (!attribute)
        return std::nullopt;
    return attribute.Value();
}

// The name of an outline: its `title`, else its `text`, else "Unnamed" when it has neither.
// A name attribute that is present but blank gives way to the other one; when both are blank a
// folder is still "Unnamed" (a folder needs a name), while a feed gets no display title of its
// own and shows the title its document brings.
std::string OutlineName(const TBRXmlNode& outline, bool folder) {
    const auto title = PlainAttribute(outline, "title");
    const auto text = PlainAttribute(outline, "text");
    if (title && !IsBlank(*title))
        return *title;
    if (text && !IsBlank(*text))
        return *text;
    if (!title && !text)
        return std::string(kUnnamedOutline);
    return folder ? std::string(kUnnamedOutline) : std::string();
}

bool HoldsSubscriptions(TBRNodeType type) {
    return type == ntFolder || type == ntFeeds || type == ntItems;
}

TBRNodeBounds ImportParent(const TOpmlImportOptions& options, Connection& c) {
    if (options.parentId >= 0) {
        auto parent = ReadNodeBounds(options.parentId, c);
        if (!parent)
            throw EOpmlError("There is no node with id " + std::to_string(options.parentId) + ".");
        if (!HoldsSubscriptions(parent->type))
            throw EOpmlError("Subscriptions cannot be imported into node " +
                             std::to_string(options.parentId) + ".");
        return *parent;
    }
    if (options.focusedNodeId >= 0)
        if (auto focused = ReadNodeBounds(options.focusedNodeId, c);
            focused && focused->type == ntFolder)
            return *focused;
    auto feeds = FindNodeOfType(ntFeeds, c);
    if (!feeds)
        throw EOpmlError("There is no \"Feeds\" folder to import the subscriptions into.");
    return *feeds;
}

// Calls the end callback however the import leaves.
class TImportBracket {
public:
    explicit TImportBracket(const TOpmlImportOptions& options) : options_(options) {
        if (options_.onBegin)
            options_.onBegin();
    }
    ~TImportBracket() {
        if (options_.onEnd)
            options_.onEnd();
    }
    TImportBracket(const TImportBracket&) = delete;
    TImportBracket& operator=(const TImportBracket&) = delete;

private:
    const TOpmlImportOptions& options_;
};

// The new nodes for the outlines below `body`, nested as the outlines are; `visited` receives
// every node object in document order. Feed outlines whose address cannot be subscribed to
// (SubscribableFeedAddress) are left out and counted in `refused`.
std::vector<TBRNewNode> OutlineForest(const TBRXmlNode& body, std::vector<const TBRFeed*>& visited,
                                      int& refused) {
    std::vector<TBRNewNode> forest;
    struct Level {
        TBRXmlNode next;               // the next element to visit at this level
        std::vector<TBRNewNode>* into; // where its node goes
    };
    // Only the innermost level's list grows, so the lists the outer levels point at stay put.
    std::vector<Level> levels{{body.FirstChildElement(), &forest}};
    while (!levels.empty()) {
        Level& level = levels.back();
        if (!level.next) {
            levels.pop_back();
            continue;
        }
        const TBRXmlNode element = level.next;
        std::vector<TBRNewNode>* const into = level.into;
        level.next = element.NextSiblingElement(); // `level` may move when a level is pushed
        if (!IsOutline(element)) {
            if (TBRXmlNode inner = element.FirstChildElement())
                levels.push_back({inner, into});
            continue;
        }
        std::unique_ptr<TBRFeed> node;
        const bool folder = HasChildOutlines(element);
        if (folder) {
            // An address on a folder has nothing to point at and is dropped.
            node = MakeNewNode(OutlineName(element, true), ntFolder, "", "", "");
        } else if (const std::string address =
                       Trimmed(PlainAttribute(element, "xmlUrl").value_or(""));
                   !address.empty()) {
            std::string stored;
            try {
                stored = SubscribableFeedAddress(address);
            } catch (const EFeedAddressError&) {
                ++refused; // "javascript:", "file:", an address broken over lines...
                continue;
            }
            node = MakeNewNode(stored, ntFeed, "", "", OutlineName(element, false));
        } else {
            node = MakeNewNode(OutlineName(element, true), ntFolder, "", "", "");
        }
        if (!node)
            continue; // nothing to name it by: the outline and what it holds are left out
        visited.push_back(node.get());
        into->push_back({std::move(node), {}});
        if (folder)
            levels.push_back({element.FirstChildElement(), &into->back().children});
    }
    return forest;
}

// Adds the outlines below `body` as the last children of `parentId`, in document order, with
// one insertion of the whole forest.
void AddOutlines(const TBRXmlNode& body, int parentId, TOpmlImportResult& result, Connection& c) {
    std::vector<const TBRFeed*> visited;
    std::vector<TBRNewNode> forest = OutlineForest(body, visited, result.feedsRefused);
    AddSubtree(parentId, forest, c);
    for (const TBRFeed* node : visited) {
        if (node->type == ntFeed) {
            ++result.feedsAdded;
            result.feedIds.push_back(node->id);
        } else {
            ++result.foldersAdded;
        }
    }
}

} // namespace

TOpmlImportResult ImportOpmlFile(const std::string& path, const TOpmlImportOptions& options,
                                 Connection& c) {
    TOpmlImportResult result;
    std::error_code ignored;
    const std::string absolute = std::filesystem::absolute(path, ignored).string();
    if (!std::filesystem::is_regular_file(absolute, ignored)) {
        result.error =
            "Cannot open file \"" + path + "\": " +
            (std::filesystem::exists(absolute, ignored) ? "not a file" : std::strerror(ENOENT));
        return result;
    }
    TBRXmlDocument document = TBRXmlDocument::FromUri("file:///" + absolute);
    const TBRXmlNode body =
        document.SelectSingleNode("/*[local-name()='opml']/*[local-name()='body']");
    if (!body) {
        result.error = !document.ParseErrorText().empty()
                           ? "The file is not well-formed XML: " + document.ParseErrorText()
                           : std::string("The file is not an OPML document: it has no "
                                         "/opml/body.");
        return result;
    }

    {
        TImportBracket bracket(options);
        const TBRNodeBounds parent = ImportParent(options, c);
        Transaction transaction(c);
        AddOutlines(body, parent.id, result, c);
        transaction.Commit();
    }
    result.imported = true;
    if (options.onFeedAdded)
        for (int id : result.feedIds)
            options.onFeedAdded(id);
    return result;
}

std::string DefaultOpmlPath() {
    return GetApplicationFolder() + "Database/default.opml";
}

std::optional<TOpmlImportResult>
ImportDefaultSubscriptions(TBROptions& settings, const TOpmlImportOptions& options, Connection& c) {
    if (settings.GetDefaultOpmlImported())
        return std::nullopt;
    settings.SetDefaultOpmlImported(true);
    auto feeds = FindNodeOfType(ntFeeds, c);
    if (!feeds)
        return std::nullopt;
    // Empty means nothing inside it; its numbers may have gaps.
    Statement inside = c.Cached("SELECT COUNT(*) FROM Feed WHERE LI > :L AND RI < :R");
    inside.Bind("L", feeds->leftIndex).Bind("R", feeds->rightIndex);
    const bool empty = inside.Step() && inside.Int(0) == 0;
    inside.Reset();
    if (!empty)
        return std::nullopt;
    TOpmlImportOptions intoFeeds = options;
    intoFeeds.parentId = feeds->id;
    intoFeeds.focusedNodeId = -1;
    TOpmlImportResult result = ImportOpmlFile(DefaultOpmlPath(), intoFeeds, c);
    RefreshCache(c);
    return result;
}

// --- Export -------------------------------------------------------------------------------------

namespace {

// Text as XML 1.0 can carry it: invalid UTF-8 becomes U+FFFD and the control characters XML
// does not allow are dropped. Without this, one odd title would make the whole file unreadable
// for every OPML reader, this one included.
std::string XmlSafeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r')
                out += static_cast<char>(byte);
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned codePoint = 0;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            codePoint = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            codePoint = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            codePoint = byte & 0x07;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates, values past U+10FFFF and the two non-characters XML
        // excludes.
        if (valid)
            valid = !(length == 3 && codePoint < 0x800) && !(length == 4 && codePoint < 0x10000) &&
                    !(codePoint >= 0xD800 && codePoint <= 0xDFFF) && codePoint <= 0x10FFFF &&
                    codePoint != 0xFFFE && codePoint != 0xFFFF;
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

TBRXmlNode AddOutline(const TBRXmlNode& parent) {
    return AddChildElement(parent, "outline", "");
}

void SetText(const TBRXmlNode& element, std::string_view name, std::string_view value) {
    SetAttribute(element, name, XmlSafeText(value));
}

// OPML 2.0 allows in the head only its own elements (or namespaced ones): the program's version
// is therefore not written there.
constexpr std::string_view kSkeleton =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<opml version=\"2.0\"><head><title/><dateCreated/>"
    "<docs>http://opml.org/spec2.opml</docs></head><body/></opml>";

// The root element serialised with indentation, behind the declaration the format asks for.
std::string Serialise(const TBRXmlDocument& document) {
    TBRXmlNode root = document.DocumentElement();
    UniqueHandle<xmlBuffer, xmlBufferFree> buffer(xmlBufferCreate());
    if (!buffer || xmlNodeDump(buffer.get(), root.Raw()->doc, root.Raw(), 0, 1) < 0)
        throw EOpmlError("The subscription list could not be written as XML.");
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out.append(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
               static_cast<size_t>(xmlBufferLength(buffer.get())));
    out += '\n';
    return out;
}

} // namespace

std::string OpmlDate(std::time_t time) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm utc{};
    if (!gmtime_r(&time, &utc))
        return {};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday % 7],
                  utc.tm_mday, kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour,
                  utc.tm_min, utc.tm_sec);
    return text;
}

std::string BuildOpmlExport(TOpmlExportResult& counts, Connection& c, std::time_t created) {
    counts = {};
    TBRXmlDocument document = TBRXmlDocument::FromText(kSkeleton);
    document.SelectSingleNode("/opml/head/title").SetText(kExportTitle);
    document.SelectSingleNode("/opml/head/dateCreated").SetText(OpmlDate(created));
    const TBRXmlNode body = document.SelectSingleNode("/opml/body");

    struct OpenFolder {
        int rightIndex;
        TBRXmlNode outline;
    };
    std::vector<OpenFolder> open;
    TBRXmlNode exportedFeeds; // the outline of "Feeds", once met
    TBRXmlNode parent;        // where the next folder or feed goes; none before "Feeds"

    Statement rows = c.Prepare("SELECT Title, UserEditedTitle, LI, RI, Type, Description, Uri, "
                               "HomePage FROM Feed ORDER BY LI");
    while (rows.Step()) {
        const int left = static_cast<int>(rows.Int(2));
        const int right = static_cast<int>(rows.Int(3));
        const TBRNodeType type = NodeTypeOfCode(rows.Int(4));
        bool popped = false;
        while (!open.empty() && open.back().rightIndex < left) {
            open.pop_back();
            popped = true;
        }
        // Past the end of a folder its siblings go to the folder's parent. Once "Feeds" itself
        // has ended, what follows (the contents of "Items") goes to "Exported Feeds".
        if (popped)
            parent = open.empty() ? exportedFeeds : open.back().outline;

        const std::string userTitle = rows.Text(1);
        const std::string name = userTitle.empty() ? rows.Text(0) : userTitle;
        if (type == ntFeeds) {
            exportedFeeds = AddOutline(body);
            SetText(exportedFeeds, "text", kExportedFeedsName);
            SetText(exportedFeeds, "title", kExportedFeedsName);
            open.assign(1, OpenFolder{right, exportedFeeds});
            parent = exportedFeeds;
        } else if (type == ntFolder && parent) {
            TBRXmlNode folder = AddOutline(parent);
            SetText(folder, "text", name);
            SetText(folder, "title", name);
            open.push_back({right, folder});
            parent = folder;
            ++counts.foldersWritten;
        } else if (type == ntFeed && parent) {
            TBRXmlNode feed = AddOutline(parent);
            SetText(feed, "type", "rss");
            SetText(feed, "text", name);
            SetText(feed, "title", name);
            SetText(feed, "xmlUrl", rows.Text(6));
            SetText(feed, "htmlUrl", rows.Text(7));
            SetText(feed, "description", rows.Text(5));
            ++counts.feedsWritten;
        }
    }
    return Serialise(document);
}

std::string ExportReplaceQuestion(const std::string& fileName) {
    return fileName + " already exists.\r\nDo you want to replace it?";
}

std::optional<TOpmlExportResult> ExportOpmlFile(const std::string& path,
                                                const ReplaceQuestion& askReplace, Connection& c) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(path, error) && askReplace && !askReplace(ExportReplaceQuestion(path)))
        return std::nullopt;
    if (fs::is_directory(path, error))
        throw EOpmlError("Cannot write \"" + path + "\": it is a folder.");

    TOpmlExportResult counts;
    const std::string text = BuildOpmlExport(counts, c);

    // Written beside the target and renamed over it, so a failed write never leaves the old
    // file half replaced. The temporary file is made with the usual permissions (the umask
    // applies), as the saved list would be.
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = (folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) +
                               "." + std::to_string(attempt) + ".tmp"))
                        .string();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw EOpmlError("Cannot write \"" + path + "\": " + std::strerror(errno));
    const auto fail = [&](int code) {
        ::close(fd);
        fs::remove(temporary, error);
        throw EOpmlError("Cannot write \"" + path + "\": " + std::strerror(code));
    };
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0)
        fail(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        fs::remove(temporary, error);
        throw EOpmlError("Cannot write \"" + path + "\": " + std::strerror(code));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        fs::remove(temporary, error);
        throw EOpmlError("Cannot write \"" + path + "\": " + std::strerror(code));
    }
    return counts;
}

} // namespace brontle
