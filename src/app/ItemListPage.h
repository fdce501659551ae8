#pragma once
// The texts of the item rows near the visible part of the list. Only these rows are ever read
// from the store; painting takes its texts from here and never asks the database.
#include "store/BRFeedItems.h"

#include <QString>

#include <vector>

namespace brontle {

class TItemList;
struct TItemRow;

// Image indexes of the item list.
enum TItemListImage : int {
    kImgNoImage = -1,
    kImgUnread = 4,
    kImgRead = 5,
    kImgFlagged = 51,
    kImgUnflagged = 52,
    kImgGroupCollapsed = 90,
    kImgGroupExpanded = 91,
    kImgHeaderFlag = 100,
    kImgHeaderStatus = 101,
    kImgHeaderEnclosure = 102,
    kImgEnclosure = 103,
    kImgUnreadComments = 105,
};

// The status image of an item (by FeedItemStatus and its conflict mark); kImgNoImage for the
// statuses 11 and 12 and unknown ones. A row without a status image is not an item row: it can
// be neither displayed by selecting it nor marked read.
int StatusImage(TBRFeedItemStatus status, bool conflict);
inline bool IsUnreadImage(int image) {
    return image == kImgUnread || image == kImgUnreadComments;
}

// The preview: the plain text of the description, cut to 300 characters.
QString PreviewText(const std::string& descriptionHtml);

struct TItemListRowText {
    int id = -1;
    TBRFeedItemStatus status = fisUnread;
    bool flagged = false;
    bool enclosures = false;
    bool conflict = false;
    int feedId = -1;
    QString title;     // plain text
    QString published; // date text
    QString firstSeen; // date text
    QString author;
    QString subject;
    QString preview;
    QString permalink;
    QString guid;
    QString commentsUrl;
    QString commentsPostUrl;
    QString commentsRssUrl;

    int statusImage() const { return StatusImage(status, conflict); }
};

TItemListRowText MakeRowText(const TItemRow& row);

class TItemListPage {
public:
    void clear();
    // Reads the rows of these list positions (ascending) in one query. A failure leaves the
    // page as it was; false then.
    bool load(const std::vector<int>& positions, const TItemList& list);

    bool empty() const { return positions_.empty(); }
    int firstPosition() const { return positions_.empty() ? -1 : positions_.front(); }
    int lastPosition() const { return positions_.empty() ? -1 : positions_.back(); }
    const TItemListRowText* at(int position) const;
    TItemListRowText* at(int position);
    std::size_t size() const { return rows_.size(); }

private:
    std::vector<int> positions_;
    std::vector<TItemListRowText> rows_;
};

} // namespace brontle
