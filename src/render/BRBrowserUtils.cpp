/*
 * Turns the rows of the display query into the XML data document that templates read.
 * BuildDisplayDocument adds one item element per row, and AddItemElements fills it with the row's
 * fields, the fixed description, and then the comments and enclosures whose ItemId matches. Fields
 * that hold HTML go through AddMarkupElement, which tags them with the markup attribute; all other
 * fields are plain text elements. One TBRRelativeHtmlFixer, built per item from the feed's home
 * page, resolves relative references in the item's description and its comments.
 */
#include "render/BRBrowserUtils.h"

#include "common/BRStringUtils.h"
#include "render/BRDateText.h"
#include "render/BRMicrocontent.h"
#include "render/BRRelativeHtmlFixer.h"
#include "retrieval/BRXmlUtils.h"

#include <exception>
#include <memory>

namespace brontle {

namespace {

// A null field adds no element at all, which templates can tell apart from an empty element.
void AddOptional(const TBRXmlNode& parent, std::string_view name,
                 const std::optional<std::string>& text) {
    if (text)
        AddChildElement(parent, name, *text);
}

// A field whose text is HTML (titles, authors, descriptions): marked so that the template
// engine inserts it as markup; every other field is text, which the engine escapes.
void AddMarkupElement(const TBRXmlNode& parent, std::string_view name, std::string_view html) {
    SetAttribute(AddChildElement(parent, name, html), kMarkupAttribute, kMarkupAttributeValue);
}

void AddOptionalMarkup(const TBRXmlNode& parent, std::string_view name,
                       const std::optional<std::string>& html) {
    if (html)
        AddMarkupElement(parent, name, *html);
}

// A missing date gives empty text, but the element is still added.
std::string DateText(const std::optional<double>& date) {
    return date ? DateTimeToDateText(*date) : std::string();
}

} // namespace

void AddItemElements(const TBRDisplayItemRow& row, int securityKey, const TBRXmlNode& item,
                     const TCommentItems& comments, const TBRDisplayEnclosures& enclosures,
                     const TBRDisplayErrorReporter& reportError) {
    AddChildElement(item, "id", std::to_string(row.Id));
    AddOptionalMarkup(item, "title", row.Title);
    AddOptional(item, "guid", row.ItemGuid);
    AddOptionalMarkup(item, "author", row.Author);
    AddOptional(item, "permalink", row.Permalink);
    AddChildElement(item, "publishedDate", DateText(row.PublishedDate));
    AddChildElement(item, "firstSeen", DateText(row.FirstSeen));
    if (row.FeedId)
        AddChildElement(item, "feedId", std::to_string(*row.FeedId));
    AddOptionalMarkup(item, "feedTitle", row.FeedTitle);
    AddOptional(item, "feedHomePage", row.FeedHomePage);
    AddOptionalMarkup(item, "feedImageTitle", row.FeedImageTitle);
    AddOptional(item, "feedImageURL", row.FeedImageURL);
    AddOptional(item, "feedImageLink", row.FeedImageLink);
    AddOptionalMarkup(item, "feedImageDescription", row.FeedImageDescription);
    // Only the values 1 and 2 count as read; any other status adds no isRead element.
    if (row.FeedItemStatus == 1 || row.FeedItemStatus == 2)
        AddChildElement(item, "isRead", "True");

    // One fixer serves the description and all comments of the item.
    std::unique_ptr<TBRRelativeHtmlFixer> fixer;
    // Starts as the raw text, so the raw description is shown when building the fixer or running
    // Fix throws.
    std::string description = row.Description.value_or("");
    try {
        // A missing home page is passed as an empty base.
        fixer = std::make_unique<TBRRelativeHtmlFixer>(row.FeedHomePage.value_or(""));
        description = fixer->Fix(description);
    } catch (const std::exception& e) {
        // With an empty reporter the failure is only swallowed.
        if (reportError)
            reportError(e.what());
    }
    AddMarkupElement(item, "description", description);
    AddChildElement(item, "securityKey", std::to_string(securityKey));

    // Both arrays are sorted by item id, so this row's records form one run. Earlier records are
    // skipped, and the first non-matching record after the run ends the loop. Example: for row 5,
    // the ids 3, 5, 5, 7 skip 3, take both 5s and stop at 7.
    bool matched = false;
    for (const TCommentItem& comment : comments) {
        if (comment.ItemId != row.Id) {
            if (matched)
                break;
            continue;
        }
        matched = true;
        // The fixer is null when its construction threw; the comments are then added unfixed.
        AddCommentElements(comment, AddChildElement(item, "comment", ""), fixer.get());
    }
    // Released here because the enclosures do not use it.
    fixer.reset();

    matched = false;
    for (const TBRDisplayEnclosure& enclosure : enclosures) {
        if (enclosure.ItemId != row.Id) {
            if (matched)
                break;
            continue;
        }
        matched = true;
        AddEnclosureElements(enclosure, AddChildElement(item, "enclosure", ""));
    }
}

void AddCommentElements(const TCommentItem& comment, const TBRXmlNode& commentElement,
                        const TBRRelativeHtmlFixer* fixer) {
    std::string description = comment.Description;
    if (fixer) {
        // Unlike the item description, a failure here is not reported.
        try {
            description = fixer->Fix(description);
        } catch (const std::exception&) {
            // A comment that cannot be fixed is shown as it came.
        }
    }
    AddChildElement(commentElement, "id", std::to_string(comment.Id));
    AddMarkupElement(commentElement, "title", comment.Title);
    AddMarkupElement(commentElement, "description", description);
    AddMarkupElement(commentElement, "author", comment.Author);
    AddChildElement(commentElement, "publishedDate", DateText(comment.PublishedDate));
}

void AddEnclosureElements(const TBRDisplayEnclosure& enclosure,
                          const TBRXmlNode& enclosureElement) {
    AddChildElement(enclosureElement, "enclosureId", std::to_string(enclosure.Id));
    AddChildElement(enclosureElement, "enclosureUrl", enclosure.Url);
    // The file name shown is the URL's last segment.
    AddChildElement(enclosureElement, "enclosureFileName", LastSegment(enclosure.Url));
    AddChildElement(enclosureElement, "enclosureDataType", enclosure.Type);
    AddChildElement(enclosureElement, "enclosureLength", std::to_string(enclosure.Length));
}

TBRDisplayDocument BuildDisplayDocument(const std::vector<TBRDisplayItemRow>& rows, int securityKey,
                                        const TCommentItems& comments,
                                        const TBRDisplayEnclosures& enclosures,
                                        bool expandIndividual, bool expandOverView,
                                        const TBRDisplayErrorReporter& reportError) {
    // Zero rows also start as "feed"; one row is "item" and cannot change, because its FeedId is
    // compared only with itself.
    TBRDisplayDocument result{TBRXmlDocument::FromText("<feed></feed>"),
                              rows.size() == 1 ? PageKindItem : PageKindFeed};
    const TBRXmlNode root = result.document.DocumentElement();
    for (const TBRDisplayItemRow& row : rows) {
        // Compares optional ids, so two rows that both lack a feed count as the same feed. Once
        // set, multi-feed is never reset.
        if (row.FeedId != rows.front().FeedId)
            result.kind = PageKindMultiFeed;
        const TBRXmlNode item = AddChildElement(root, "item", "");
        AddItemElements(row, securityKey, item, comments, enclosures, reportError);
        // The kind is "item" only for a single row, so expandIndividual matters only then, while
        // expandOverView marks every item.
        if ((result.kind == PageKindItem && expandIndividual) || expandOverView)
            AddChildElement(item, "expandComments", "True");
    }
    return result;
}

} // namespace brontle
