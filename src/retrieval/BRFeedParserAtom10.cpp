/*
 * Reads Atom 1.0 documents, where the root and each entry are recognised by the Atom 1.0 namespace
 * together with the local name. Channel elements fill feed fields, and each entry's children fill
 * item fields. Text constructs become HTML markup for descriptions or plain text for titles,
 * depending on their type attribute. ParseItem resets the per-entry flags before the base walk, so
 * precedence between elements holds within one entry only; homePage_ and logo_ are never reset
 * here, so they hold across the whole channel walk.
 */
#include "retrieval/BRFeedParserAtom10.h"

#include "retrieval/BRFeedParserFields.h"
#include "retrieval/BRHtmlText.h"
#include "retrieval/BRXmlUtils.h"

namespace brontle {

namespace {

constexpr std::string_view kWfwNamespace = "http://wellformedweb.org/CommentAPI/";
constexpr std::string_view kSlashNamespace = "http://purl.org/rss/1.0/modules/slash/";
constexpr std::string_view kThreadNamespace = "http://purl.org/syndication/thread/1.0";

// Both checks are needed: a "feed" root in the Atom 0.3 namespace has the same local name but must
// not match.
bool IsAtom(const TBRXmlNode& node, std::string_view localName) {
    return TBRFeedParser::IsInNamespace(node, kAtom10Namespace) &&
           TBRFeedParser::HasLocalName(node, localName);
}

// The name of an author or contributor: its first atom:name child.
TBRXmlNode PersonName(const TBRXmlNode& person) {
    // Only a name child in the Atom 1.0 namespace counts, and the first one wins.
    for (TBRXmlNode child = person.FirstChild(); child; child = child.NextSibling())
        if (IsAtom(child, "name"))
            return child;
    return {};
}

enum class TTextKind { Text, Html, Xhtml, Other };

// A missing type means plain text, and any other "text/" media type also counts as text:
// "text/markdown" gives Text, while "image/png" gives Other.
TTextKind KindOf(const TBRXmlNode& node) {
    const std::optional<std::string> type = node.Attribute("type");
    if (!type || *type == "text" || *type == "text/plain")
        return TTextKind::Text;
    if (*type == "html" || *type == "text/html")
        return TTextKind::Html;
    if (*type == "xhtml" || *type == "application/xhtml+xml")
        return TTextKind::Xhtml;
    if (type->rfind("text/", 0) == 0)
        return TTextKind::Text;
    return TTextKind::Other;
}

// An xhtml construct holds one div that is not part of the content.
TBRXmlNode XhtmlWrapper(const TBRXmlNode& node) {
    // The div is dropped only when it is the sole child element; otherwise the construct itself is
    // serialised.
    TBRXmlNode div = node.FirstChildElement();
    if (div && TBRFeedParser::HasLocalName(div, "div") && !div.NextSiblingElement())
        return div;
    return node;
}

// A text construct as HTML markup for a description.
std::string ConstructMarkup(const TBRXmlNode& node) {
    switch (KindOf(node)) {
    case TTextKind::Text:
        // Plain text is escaped so that "a < b" shows as written instead of opening a tag.
        return XmlEscaped(node.Text(), kXmlEscapeText);
    case TTextKind::Html:
        return node.Text();
    case TTextKind::Xhtml:
        return NodeToMarkup(XhtmlWrapper(node), true);
    case TTextKind::Other:
        // Out-of-line content (src) and encoded media have no markup to show.
        if (node.HasAttribute("src"))
            return {};
        return NodeToMarkup(node, true);
    }
    return {};
}

// A text construct as plain text, for titles.
std::string ConstructText(const TBRXmlNode& node) {
    // Only the html type is stripped to plain text; every other kind returns the node's text
    // unchanged.
    if (KindOf(node) == TTextKind::Html)
        return HtmlToPlainText(node.Text());
    return node.Text();
}

bool IsAlternateLink(const TBRXmlNode& link) {
    const std::optional<std::string> rel = link.Attribute("rel");
    // A link without rel counts as alternate, and the full IANA relation address is accepted as
    // well as the short name.
    return !rel || *rel == "alternate" ||
           *rel == "http://www.iana.org/assignments/relation/alternate";
}

} // namespace

bool TBRFeedParserAtom10::CanParse(const TBRXmlNode& root) const {
    return IsAtom(root, "feed");
}

void TBRFeedParserAtom10::Prepare(const TBRXmlNode& root) {
    if (!IsAtom(root, "feed"))
        throw EFeedParseError("The document does not seem to be a valid ATOM 1.0 document.");
}

bool TBRFeedParserAtom10::IsItem(const TBRXmlNode& node) const {
    return IsAtom(node, "entry");
}

void TBRFeedParserAtom10::ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) {
    if (!IsInNamespace(node, kAtom10Namespace))
        return;
    if (HasLocalName(node, "title")) {
        feed.title = ConstructText(node);
    } else if (HasLocalName(node, "subtitle")) {
        feed.description = ConstructMarkup(node);
    } else if (HasLocalName(node, "link")) {
        // Only the first alternate link that has an href sets the home page; homePage_ then blocks
        // the later ones.
        if (!homePage_ && IsAlternateLink(node) && node.HasAttribute("href")) {
            feed.homePage = node.AttributeValue("href");
            homePage_ = true;
        }
    } else if (HasLocalName(node, "author")) {
        if (feed.author.empty())
            if (TBRXmlNode name = PersonName(node))
                feed.author = name.Text();
    } else if (HasLocalName(node, "logo")) {
        // A logo wins over an icon in either order: a later logo overwrites an icon, and an icon
        // after a logo is skipped.
        feed.imageUrl = node.Text();
        logo_ = true;
    } else if (HasLocalName(node, "icon")) {
        if (!logo_)
            feed.imageUrl = node.Text();
    }
}

void TBRFeedParserAtom10::ParseItem(TBRFeed& feed, const TBRXmlNode& itemNode, TBRFeedItem& item) {
    // Without this reset, one entry's published date or content would suppress the next entry's
    // updated date or summary.
    published_ = content_ = alternate_ = replies_ = false;
    TBRFeedParser::ParseItem(feed, itemNode, item);
}

void TBRFeedParserAtom10::ParseItemElement(TBRFeed& feed, const TBRXmlNode& node,
                                           TBRFeedItem& item) {
    if (!node.IsElement())
        return;
    // Elements outside Atom are read only for the comment extensions; everything else is ignored.
    if (!IsInNamespace(node, kAtom10Namespace)) {
        // The comment extensions that Atom writers borrow from RSS.
        if (IsInNamespace(node, kWfwNamespace)) {
            if (HasLocalName(node, "comment"))
                item.commentsPostUrl = node.Text();
            else if (HasLocalName(node, "commentRss") || HasLocalName(node, "commentRSS"))
                item.commentsRssUrl = node.Text();
        } else if ((IsInNamespace(node, kSlashNamespace) && HasLocalName(node, "comments")) ||
                   (IsInNamespace(node, kThreadNamespace) && HasLocalName(node, "total"))) {
            feedfields::SetCommentCount(feed, node, item);
        }
        return;
    }
    if (HasLocalName(node, "title")) {
        item.title = ConstructText(node);
    } else if (HasLocalName(node, "link")) {
        const std::optional<std::string> href = node.Attribute("href");
        if (!href)
            return;
        // When rel is missing this is empty, but IsAlternateLink has already treated that link as
        // alternate.
        const std::string rel = node.AttributeValue("rel");
        if (IsAlternateLink(node)) {
            // The first alternate link sets the permalink; later alternates only keep the flag
            // set.
            if (!alternate_)
                item.permalink = *href;
            alternate_ = true;
        } else if (rel == "enclosure") {
            ParseEnclosure(node, item, "href");
        } else if (rel == "replies" && !replies_) {
            // A comment feed, unless the link says it is a page.
            if (node.AttributeValue("type").find("html") != std::string::npos)
                item.commentsUrl = *href;
            else
                item.commentsRssUrl = *href;
            replies_ = true;
        }
    } else if (HasLocalName(node, "id")) {
        item.itemGuid = node.Text();
    } else if (HasLocalName(node, "published")) {
        item.rawPublishedDate = node.Text();
        published_ = true;
    } else if (HasLocalName(node, "updated")) {
        // Updated is used only when published has not appeared yet in this entry; a published
        // element that comes later still overwrites it.
        if (!published_)
            item.rawPublishedDate = node.Text();
    } else if (HasLocalName(node, "content")) {
        item.description = ConstructMarkup(node);
        content_ = true;
    } else if (HasLocalName(node, "summary")) {
        // Summary is the fallback description; a content element, earlier or later, takes
        // precedence.
        if (!content_)
            item.description = ConstructMarkup(node);
    } else if (HasLocalName(node, "author")) {
        if (TBRXmlNode name = PersonName(node))
            feedfields::AssignItemAuthor(feed, item, name.Text());
    } else if (HasLocalName(node, "category")) {
        // The first category's term becomes the subject, and later ones are ignored.
        if (item.subject.empty())
            item.subject = node.AttributeValue("term");
    }
}

} // namespace brontle
