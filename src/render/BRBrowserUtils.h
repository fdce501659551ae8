#pragma once
// Builds the data document that page templates read: one "item" element per displayed item,
// with its feed's fields, its comments and its enclosures.
//
//   <feed>
//     <item>
//       <id/> <title/>? <guid/>? <author/>? <permalink/>? <publishedDate/> <firstSeen/>
//       <feedId/>? <feedTitle/>? <feedHomePage/>? <feedImageTitle/>? <feedImageURL/>?
//       <feedImageLink/>? <feedImageDescription/>? <isRead>True</isRead>? <description/>
//       <securityKey/>
//       <comment> <id/> <title/> <description/> <author/> <publishedDate/> </comment>*
//       <enclosure> <enclosureId/> <enclosureUrl/> <enclosureFileName/>
//                   <enclosureDataType/> <enclosureLength/> </enclosure>*
//       <expandComments>True</expandComments>?
//     </item>*
//   </feed>
//
// Dates are shown as the locale's date text (DateTimeToDateText). Descriptions have their
// relative references resolved against the feed's home page. The fields that hold HTML (titles,
// authors, descriptions, the feed's title and image title and description, and the same of
// comments) carry markup="html" (kMarkupAttribute of BRMicrocontent.h): the template engine
// inserts only those as markup and escapes every other value.
#include "retrieval/BRXmlDocument.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brontle {

// One row of the reading pane's display query (FeedItem joined with its Feed). Optional fields
// are the columns that may be null.
struct TBRDisplayItemRow {
    int Id = 0;
    std::optional<std::string> Title;
    std::optional<std::string> Description;
    std::optional<std::string> ItemGuid;
    std::optional<std::string> Permalink;
    std::optional<double> PublishedDate;
    std::optional<std::string> RawPublishedDate;
    std::optional<double> FirstSeen;
    int FeedItemStatus = 0;
    bool IsArchived = false;
    bool IsConflict = false;
    std::optional<std::string> Author;
    std::optional<std::string> Subject;
    int ItemFeedId = 0;                   // FeedItem.FeedId
    std::optional<int> FeedId;            // Feed.Id
    std::optional<std::string> FeedTitle; // as the feed gives it, not the user's edited title
    std::optional<std::string> FeedUserEditedTitle;
    std::optional<std::string> FeedUri;
    std::optional<std::string> FeedImageTitle;
    std::optional<std::string> FeedImageURL;
    std::optional<std::string> FeedImageLink;
    std::optional<int> FeedImageWidth;
    std::optional<int> FeedImageHeight;
    std::optional<std::string> FeedImageDescription;
    std::optional<double> FeedLastModified;
    std::optional<std::string> FeedErrorMessage;
    std::optional<std::string> FeedHomePage;
    bool ContainsEnclosures = false;
    int FlagStatus = 0;
};

// A comment of a displayed item. Sorted by item id, then publication date.
struct TCommentItem {
    int Id = 0;
    int ItemId = 0;
    std::string Title;
    std::string Description;
    std::string Author;
    std::optional<double> PublishedDate;
};
using TCommentItems = std::vector<TCommentItem>;

// An enclosure of a displayed item. Sorted by item id.
struct TBRDisplayEnclosure {
    int Id = 0;
    std::string Url;
    long long Length = 0;
    std::string Type;
    int ItemId = 0;
    std::optional<double> ReceivedDate;
};
using TBRDisplayEnclosures = std::vector<TBRDisplayEnclosure>;

class TBRRelativeHtmlFixer;

// Shown to the user when an item description cannot be fixed (the description then stays as
// it was). Empty: the failure is only swallowed.
using TBRDisplayErrorReporter = std::function<void(const std::string& message)>;

// Fills one "item" element from a row, the page's security key and the comments and
// enclosures of the displayed items (each array sorted by item id; only the run of records of
// this row's item is taken).
void AddItemElements(const TBRDisplayItemRow& row, int securityKey, const TBRXmlNode& item,
                     const TCommentItems& comments, const TBRDisplayEnclosures& enclosures,
                     const TBRDisplayErrorReporter& reportError = {});
// Fills one "comment" element; its description is fixed with fixer (no fixer: left as it is).
void AddCommentElements(const TCommentItem& comment, const TBRXmlNode& commentElement,
                        const TBRRelativeHtmlFixer* fixer);
void AddEnclosureElements(const TBRDisplayEnclosure& enclosure, const TBRXmlNode& enclosureElement);

// The data document of one display and the page kind it calls for.
struct TBRDisplayDocument {
    TBRXmlDocument document;
    int kind = 0; // TBRPageKind
};

// Builds the whole data document from the rows of the display query, in their order: the kind
// is "item" for one row, "feed" for rows of one feed and "multi-feed" from the first row of
// another feed on. Each item gets a last "expandComments" element when the kind reached at that
// row is "item" and expandIndividual is on, or else when expandOverView is on.
TBRDisplayDocument BuildDisplayDocument(const std::vector<TBRDisplayItemRow>& rows, int securityKey,
                                        const TCommentItems& comments,
                                        const TBRDisplayEnclosures& enclosures,
                                        bool expandIndividual, bool expandOverView,
                                        const TBRDisplayErrorReporter& reportError = {});

} // namespace brontle
