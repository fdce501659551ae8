/*
 * Turns one content file of the earlier version into a node and its items. The file is parsed as
 * XML, the root element's name picks the node's kind, and the root's direct children, gathered
 * once in a TChildTexts, fill the node's fields. Items or posts are then found by XPath and read
 * the same way, each with every Comment element nested in it. Text fields become empty when their
 * element is missing, while typed fields keep their defaults unless the element is present and
 * parses. A callback learns the node's name and item count before the items are read.
 */
#include "import/BREarlierContent.h"

#include "common/BRStringUtils.h"
#include "retrieval/BRFeedParser.h"
#include "retrieval/BRXmlDocument.h"
#include "retrieval/BRXmlUtils.h"
#include "settings/BROptions.h"
#include "weblog/BRWeblogAccount.h"
#include "weblog/BRWeblogPost.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace brontle {

namespace {

// The earlier version wrote its "no date" as the least date-time of its platform, in the zone of
// the machine; any zone stands for no date.
constexpr std::string_view kNoDatePrefix = "0001-01-01T00:00:00";

// The texts of an element's child elements by name, the first of each name: what the XPath
// "/<element>/<name>" selects, without compiling an expression per field (an earlier data folder
// holds hundreds of thousands of items).
class TChildTexts {
public:
    // Every direct child element is kept with its name, duplicates included, in document order.
    explicit TChildTexts(const TBRXmlNode& element) {
        for (TBRXmlNode child = element.FirstChildElement(); child;
             child = child.NextSiblingElement())
            entries_.emplace_back(child.Name(), child);
    }

    bool Has(std::string_view name) const { return Find(name) != nullptr; }

    // A missing element gives empty text, as a text field left at its default.
    std::string Text(std::string_view name) const {
        const TBRXmlNode* node = Find(name);
        return node ? node->Text() : std::string();
    }
    // Typed values change the field only when the element is there and its text parses.
    void Bool(std::string_view name, bool& field) const {
        const TBRXmlNode* node = Find(name);
        if (!node)
            return;
        // Case and surrounding blanks are ignored: " TRUE " reads as true.
        const std::string word = AsciiLowerCase(TrimXmlBlanks(node->Text()));
        if (word == "true" || word == "false") {
            field = word == "true";
            return;
        }
        // Other text counts only as a number, and only when it starts with a digit, sign or point,
        // so words strtod also reads, such as "nan" or "inf", are not taken: "1" and "2" give
        // true, "0" and "0.0" give false.
        if (word.empty() || !(std::isdigit(static_cast<unsigned char>(word.front())) ||
                              word.front() == '-' || word.front() == '+' || word.front() == '.'))
            return;
        char* end = nullptr;
        const double number = std::strtod(word.c_str(), &end);
        // Trailing text makes the whole value unreadable, so "1x" leaves the field as it was.
        if (end == word.c_str() + word.size())
            field = number != 0.0;
    }
    void Int(std::string_view name, int& field) const {
        const TBRXmlNode* node = Find(name);
        if (!node)
            return;
        // Text ParseOptionInt rejects leaves the field unchanged.
        if (const std::optional<int> value = ParseOptionInt(node->Text()))
            field = *value;
    }
    void Date(std::string_view name, double& field) const {
        const TBRXmlNode* node = Find(name);
        if (!node)
            return;
        const std::string text = node->Text();
        // Checked on the trimmed text, so blanks around the no-date form do not hide it; otherwise
        // only a conversion DigitsToDateTime reports as done changes the field.
        if (std::string_view(TrimXmlBlanks(text)).starts_with(kNoDatePrefix))
            return;
        double value = 0;
        if (DigitsToDateTime(text, value))
            field = value;
    }

private:
    // A linear scan from the first child, so of two children with the same name the first wins;
    // the pointer stays valid as long as this object, since entries_ is filled only by the
    // constructor.
    const TBRXmlNode* Find(std::string_view name) const {
        for (const auto& [entryName, node] : entries_)
            if (entryName == name)
                return &node;
        return nullptr;
    }
    std::vector<std::pair<std::string, TBRXmlNode>> entries_;
};

enum class TKind { Feed, VirtualFeed, MsnUser, WeblogAccount, Watch };

// Names match exactly, letter case included; any other root gives no kind, and ReadDocument then
// returns an empty result without marking it failed.
std::optional<TKind> KindOfRoot(const std::string& name) {
    if (name == "Feed")
        return TKind::Feed;
    if (name == "VirtualFeed")
        return TKind::VirtualFeed;
    if (name == "MsnUser")
        return TKind::MsnUser;
    if (name == "WeblogAccount")
        return TKind::WeblogAccount;
    if (name == "Watch")
        return TKind::Watch;
    return std::nullopt;
}

// A text value mapped through a table; other text leaves the field.
template <std::size_t N>
void MapText(const std::string& text, const std::array<std::pair<std::string_view, int>, N>& map,
             int& field) {
    // The first exact match wins: with the display-style table "Recursive" sets 2, while
    // "recursive" or empty text leaves the field.
    for (const auto& [word, value] : map)
        if (text == word) {
            field = value;
            return;
        }
}

// Every text field is overwritten, with empty text when its element is missing; dates, flags,
// numbers and mapped choices change only when their element is present and readable.
void ReadNodeFields(const TChildTexts& f, TBRFeed& node) {
    node.title = f.Text("Title");
    node.userEditedTitle = f.Text("UserEditedTitle");
    node.description = f.Text("Description");
    f.Date("LastChecked", node.lastChecked);
    f.Date("NextUpdate", node.nextUpdate);
    MapText(f.Text("DisplayStyleOption"),
            std::array<std::pair<std::string_view, int>, 3>{
                {{"Automatic", 0}, {"ShowContentOnly", 1}, {"Recursive", 2}}},
            node.displayOption);
    node.uri = f.Text("Uri");
    node.eTag = f.Text("ETag");
    node.homePage = f.Text("HomePage");
    f.Bool("IsExpand", node.expanded);
    MapText(f.Text("CheckCommentOptions"),
            std::array<std::pair<std::string_view, int>, 3>{{{"CheckCommentsLikeParent", 0},
                                                             {"DontCheckComments", 1},
                                                             {"CheckCommentOwnSettings", 2}}},
            node.commentOptions);
    f.Bool("CheckCommentLimit", node.commentLimit);
    f.Int("CheckCommentThreshold", node.commentThresholdDays);
    f.Bool("CommentRememberMe", node.commentRememberMe);
    f.Bool("UseHtmlComment", node.htmlComments);
    f.Bool("CheckCommentIncludeFlagged", node.alwaysCheckFlagged);
}

// Maps the numeric code to a type name; any text not in the table, non-numbers included, gives
// "Custom".
std::string WeblogTypeName(const std::string& code) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypes = {{
        {"0", "MovableType"},
        {"1", "Blogger"},
        {"2", "TypePad"},
        {"4", "DasBlog"},
        {"5", "CommunityServer"},
        {"6", "WordPress"},
    }};
    for (const auto& [number, name] : kTypes)
        if (code == number)
            return std::string(name);
    return "Custom";
}

void ReadAccountFields(const TChildTexts& f, TBRWeblogAccount& account) {
    account.weblogTypeId = WeblogTypeName(f.Text("WeblogTypeId"));
    account.serverWeblogId = f.Text("ServerWeblogId");
    account.title = f.Text("Name");
    account.weblogHost = f.Text("Host");
    account.weblogRpcPath = f.Text("RpcPath");
    f.Int("Port", account.weblogPort);
    account.userName = f.Text("Username");
    account.ftpUser = f.Text("FtpUser");
    account.ftpHost = f.Text("FtpHost");
    f.Int("FtpPort", account.ftpPort);
    account.ftpRemoteDirectory = f.Text("FtpRemoteDirectory");
    account.ftpBaseUrl = f.Text("FtpBaseUrl");
    f.Bool("DefaultAccount", account.defaultAccount);
    account.currentlyListeningTemplate = f.Text("CurrentlyListeningTemplate");
    f.Bool("AppendCurrentlyListeningAutomatically", account.appendCurrentlyListeningTemplate);
    // Any text other than MetaWeblogApi or FTP leaves the upload type as it was.
    MapText(f.Text("ImageUploadType"),
            std::array<std::pair<std::string_view, int>, 2>{{{"MetaWeblogApi", 1}, {"FTP", 2}}},
            account.imageUploadType);
}

// Unknown or missing status text reads as fisNotSure.
TBRFeedItemStatus PostStatusOf(const std::string& text) {
    static constexpr std::array<std::pair<std::string_view, TBRFeedItemStatus>, 8> kStatuses = {{
        {"DraftPosted", fisDraftOfPosted},
        {"DraftPublished", fisDraftOfPublished},
        {"Posted", fisPosted},
        {"Published", fisPublished},
        {"NotSure", fisNotSure},
        {"DraftNotSure", fisLocalDraft},
        {"LocalPublished", fisLocalPublished},
        {"LocalPosted", fisLocalPosted},
    }};
    for (const auto& [word, status] : kStatuses)
        if (text == word)
            return status;
    return fisNotSure;
}

// The comments anywhere inside an item, in document order.
void CollectComments(const TBRXmlNode& element, std::vector<TBRXmlNode>& comments) {
    // Depth first in document order: a Comment is collected and then searched too, so a Comment
    // nested in another Comment follows its parent.
    for (TBRXmlNode child = element.FirstChildElement(); child;
         child = child.NextSiblingElement()) {
        if (child.Name() == "Comment")
            comments.push_back(child);
        CollectComments(child, comments);
    }
}

std::shared_ptr<TBRFeedItem> ReadItem(const TBRXmlNode& element, bool isPost) {
    std::shared_ptr<TBRFeedItem> item;
    TBRWeblogPost* post = nullptr;
    // A post is made as a TBRWeblogPost and marked isNewConfig; post keeps a typed pointer to it
    // for the post-only fields set after FinishParsedItem.
    if (isPost) {
        auto made = std::make_shared<TBRWeblogPost>();
        made->isNewConfig = true;
        post = made.get();
        item = std::move(made);
    } else {
        item = std::make_shared<TBRFeedItem>();
    }
    const TChildTexts f(element);
    item->title = f.Text("Title");
    item->description = f.Text("Description");
    item->permalink = f.Text("Permalink");
    f.Date("PublishedDate", item->publishedDate);
    bool isRead = false;
    f.Bool("IsRead", isRead);
    // Status from the two flags: an unread item stays fisUnread whatever ContainsUnreadComments
    // says, a read one with unread comments becomes fisUnreadComments, and a read one without them
    // stays fisRead.
    item->status = isRead ? fisRead : fisUnread;
    bool unreadComments = false;
    f.Bool("ContainsUnreadComments", unreadComments);
    if (unreadComments && item->status == fisRead)
        item->status = fisUnreadComments;
    item->itemGuid = f.Text("GuidString");
    f.Bool("IsArchived", item->isArchived);
    item->author = f.Text("Author");
    f.Date("FirstSeen", item->firstSeen);
    item->commentsPostUrl = f.Text("CommentUrl");
    item->commentsRssUrl = f.Text("CommentRssUrl");
    // Only the exact text "Flagged" flags the item; any other or missing text leaves it unflagged.
    item->flagStatus = f.Text("FlagStatus") == "Flagged" ? kFlagFlagged : kFlagNone;
    FinishParsedItem(*item);
    if (post) {
        f.Bool("IsConflict", post->isConflict);
        post->serverPostId = f.Text("PostId");
        post->status = PostStatusOf(f.Text("PostStatus"));
    }

    // Each comment becomes its own item marked isComment, attached in the order CollectComments
    // found them.
    std::vector<TBRXmlNode> commentElements;
    CollectComments(element, commentElements);
    for (const TBRXmlNode& commentElement : commentElements) {
        const TChildTexts c(commentElement);
        auto comment = std::make_shared<TBRFeedItem>();
        comment->isComment = true;
        comment->title = c.Text("Title");
        comment->description = c.Text("Description");
        comment->itemGuid = c.Text("GuidString");
        comment->permalink = c.Text("Permalink");
        c.Date("PublishedDate", comment->publishedDate);
        c.Date("FirstSeen", comment->firstSeen);
        comment->author = c.Text("Author");
        item->AddComment(std::move(comment));
    }
    return item;
}

TEarlierContent ReadDocument(const TBRXmlDocument& document, const TContentNodeStarted& started) {
    TEarlierContent content;
    const TBRXmlNode root = document.DocumentElement();
    // No root element means the document gave nothing to read; this is the one early return here
    // that sets failed.
    if (root.IsNull()) {
        content.failed = true;
        return content;
    }
    const std::string rootName = root.Name();
    const std::optional<TKind> kind = KindOfRoot(rootName);
    if (!kind)
        return content;
    const TChildTexts fields(root);
    // The version is compared as written, without trimming, so " 1.5" is refused; a refused
    // version gives an empty result that is not marked failed.
    if (fields.Has("DataVersion") && !IsAcceptedDataVersion(fields.Text("DataVersion")))
        return content;

    try {
        // The node is made as a TBRWeblogAccount only for an account root, which is what lets the
        // static_cast below hold.
        if (*kind == TKind::WeblogAccount)
            content.node = std::make_unique<TBRWeblogAccount>();
        else
            content.node = std::make_unique<TBRFeed>();
        TBRFeed& node = *content.node;
        ReadNodeFields(fields, node);
        switch (*kind) {
        case TKind::Feed:
            node.type = ntFeed;
            break;
        case TKind::VirtualFeed:
            node.type = ntFolder;
            break;
        case TKind::MsnUser:
            node.type = ntFolder;
            // An MsnUser becomes a folder titled by FriendlyName, replacing the Title read above.
            node.description = "MSN User";
            node.title = fields.Text("FriendlyName");
            break;
        case TKind::WeblogAccount:
            node.type = ntWeblogAccount;
            ReadAccountFields(fields, static_cast<TBRWeblogAccount&>(node));
            break;
        case TKind::Watch:
            node.type = ntSearchFolder;
            node.description = fields.Text("WatchQuery");
            break;
        }

        // A Watch holds no items: the callback is told 0 and the node is returned alone.
        if (*kind == TKind::Watch) {
            if (started)
                started(node.GetDisplayTitle(), 0);
            return content;
        }
        const bool isAccount = *kind == TKind::WeblogAccount;
        // Selects Item (Post for an account) children of any element named like the root, anywhere
        // in the document: for a Feed root, "//Feed/Item".
        const TBRXmlNodeList elements =
            document.SelectNodes("//" + rootName + (isAccount ? "/Post" : "/Item"));
        if (started)
            started(node.GetDisplayTitle(), static_cast<int>(elements.size()));
        content.items.reserve(elements.size());
        for (const TBRXmlNode& element : elements)
            content.items.push_back(ReadItem(element, isAccount));
    } catch (const std::exception&) {
        // The node and the items read so far are still imported.
        content.failed = true;
    }
    return content;
}

} // namespace

// Exact string match against nine versions: "1.10" passes, "1.1" and "1.10 " do not.
bool IsAcceptedDataVersion(const std::string& version) {
    static constexpr std::array<std::string_view, 9> kVersions = {
        "1.5", "1.5.1", "1.6.1", "1.7", "1.8", "1.8.1", "1.9", "1.9.1", "1.10"};
    for (const std::string_view accepted : kVersions)
        if (version == accepted)
            return true;
    return false;
}

TEarlierContent ReadContentFile(const std::string& path, const TContentNodeStarted& started) {
    // Read as the local file it is, without the forgiving second parse: a damaged content file is
    // reported, not half-guessed.
    TBRXmlDocument document;
    try {
        document = TBRXmlDocument::FromUri("file://" + path);
    } catch (const std::exception&) {
        TEarlierContent content;
        content.failed = true;
        return content;
    }
    return ReadDocument(document, started);
}

} // namespace brontle
