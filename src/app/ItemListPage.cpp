#include "app/ItemListPage.h"

#include "render/BRDateText.h"
#include "retrieval/BRHtmlText.h"
#include "store/BRItemQueries.h"

#include <algorithm>

namespace brontle {

namespace {

QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString DateText(const std::optional<double>& date) {
    return date ? Q(DateTimeToDateText(*date)) : QString();
}

} // namespace

int StatusImage(TBRFeedItemStatus status, bool conflict) {
    switch (status) {
    case fisUnread:
        return kImgUnread;
    case fisUnreadComments:
        return kImgUnreadComments;
    case fisRead:
        return kImgRead;
    case fisDraftOfPosted:
        return conflict ? 112 : 111;
    case fisDraftOfPublished:
        return conflict ? 112 : 110;
    case fisPosted:
        return 109;
    case fisPublished:
        return 108;
    case fisNotSure:
        return kImgRead;
    case fisLocalDraft:
        return conflict ? 113 : 107;
    case fisLocalPublished:
    case fisLocalPosted:
        return conflict ? 115 : 114;
    case fisItemSent:
    case fisItemWaitingToBeSent:
        break;
    }
    return kImgNoImage;
}

QString PreviewText(const std::string& descriptionHtml) {
    QString text = Q(HtmlToPlainText(descriptionHtml)).simplified();
    if (text.size() > 300)
        text.truncate(300);
    return text;
}

TItemListRowText MakeRowText(const TItemRow& row) {
    TItemListRowText t;
    t.id = row.id;
    t.status = row.status;
    t.flagged = row.flagStatus > 0;
    t.enclosures = row.containsEnclosures;
    t.conflict = row.isConflict;
    t.feedId = row.feedId;
    t.title = Q(HtmlToPlainText(row.title));
    t.published = DateText(row.publishedDate);
    t.firstSeen = DateText(row.firstSeen);
    t.author = Q(row.author);
    t.subject = Q(row.subject);
    t.preview = PreviewText(row.description);
    t.permalink = Q(row.permalink);
    t.guid = Q(row.itemGuid);
    t.commentsUrl = Q(row.commentsUrl);
    t.commentsPostUrl = Q(row.commentsPostUrl);
    t.commentsRssUrl = Q(row.commentsRssUrl);
    return t;
}

void TItemListPage::clear() {
    positions_.clear();
    rows_.clear();
}

bool TItemListPage::load(const std::vector<int>& positions, const TItemList& list) {
    std::vector<int> ids;
    ids.reserve(positions.size());
    for (int p : positions)
        ids.push_back(list.IdAt(std::size_t(p)));
    std::vector<std::optional<TItemRow>> loaded;
    try {
        loaded = LoadItemRows(ids);
    } catch (const std::exception&) {
        return false; // the page stays as it was
    }
    std::vector<TItemListRowText> rows;
    rows.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i < loaded.size() && loaded[i]) {
            rows.push_back(MakeRowText(*loaded[i]));
        } else {
            // The row went away since the list was read: keep the place, show nothing.
            TItemListRowText gone;
            gone.id = ids[i];
            gone.status = list.StatusAt(std::size_t(positions[i]));
            rows.push_back(std::move(gone));
        }
    }
    positions_ = positions;
    rows_ = std::move(rows);
    return true;
}

const TItemListRowText* TItemListPage::at(int position) const {
    auto it = std::lower_bound(positions_.begin(), positions_.end(), position);
    if (it == positions_.end() || *it != position)
        return nullptr;
    return &rows_[std::size_t(it - positions_.begin())];
}

TItemListRowText* TItemListPage::at(int position) {
    return const_cast<TItemListRowText*>(std::as_const(*this).at(position));
}

} // namespace brontle
