/*
 * Keeps the item list of the current source and everything the list view shows from it: the
 * ordered ids and statuses (list_), the groups, the row layout (rows_), the texts near the screen
 * (page_), the selection and the current row. A new source goes on show as a quick first page,
 * then the whole listing replaces it from the event loop, with listGeneration_ telling a stale
 * completion apart. Every rebuild goes through showListing, which captures the view state, swaps
 * in the new listing and restores the state by the TDisplayReason placed in reason_ beforehand.
 * Selection feeds the reading pane's displayed ids and the delayed mark-read job, and the command
 * handlers act on the targets commandTargets returns.
 */
#include "app/ItemListPane.h"

#include "app/DesktopHandOff.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/ItemListView.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowServices.h"
#include "app/ReaderCommands.h"
#include "app/ReadingPane.h"
#include "app/ReadingPaneDisplay.h"
#include "app/WindowJobs.h"
#include "dialogs/BusyCursor.h"
#include "dialogs/FormRuleEditor.h"
#include "dialogs/OpenOutside.h"
#include "dialogs/PlainText.h"
#include "render/BRDateText.h"
#include "rules/BRRuleSuggest.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRFeedItems.h"
#include "store/BRItemOps.h"
#include "store/BRItemQueries.h"
#include "store/BRSearch.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <malloc.h>
#include <unordered_set>
#include <utility>

namespace brontle {

namespace {

// The most rows ever on screen plus the margin a page loads on either side.
constexpr int kPageMargin = 30;

// The length is passed explicitly, so a view that is not NUL-terminated converts correctly.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

// Only a count of exactly 1 takes the singular: 0 gives "0 Items", 1 gives "1 Item", 2 gives "2
// Items".
QString ItemCountText(int count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" Item") : QStringLiteral(" Items"));
}

// Resolving needs both a weblog post and a conflict mark; the comment commands depend only on
// whether their URLs are non-empty, and the hint text is set only when posting comments is
// possible.
TItemMenuState ItemMenuStateFor(const TItemListRowText& row) {
    TItemMenuState state;
    state.itemId = row.id;
    state.isPost = IsWeblogPost(row.status);
    state.resolveEnabled = state.isPost && row.conflict;
    state.commentsEnabled = !row.commentsPostUrl.isEmpty();
    state.refreshCommentsEnabled = !row.commentsRssUrl.isEmpty();
    if (state.commentsEnabled)
        state.newCommentHint = QStringLiteral("Post comment to: ") + row.commentsPostUrl;
    return state;
}

// The view is created with this pane as its owner and focus goes to it; connectCommands runs last,
// so every handler it connects can rely on view_ existing.
TItemListPane::TItemListPane(TReaderCommands& commands, TMainWindowServices& services,
                             QWidget* parent)
    : QWidget(parent), commands_(commands), services_(services) {
    setObjectName("acgFeedItem");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TItemListView(*this, this);
    layout->addWidget(view_);
    setFocusProxy(view_);
    connectCommands();
}

TItemListPane::~TItemListPane() = default;

// --- Reaching the rest of the window ------------------------------------------------------------

TFeedTreePane* TItemListPane::tree() const {
    // The window can be absent, so this and the two accessors below return null then and every
    // caller checks before use.
    TMainReaderForm* w = services_.window();
    return w ? w->feedTree() : nullptr;
}

TItemDisplay* TItemListPane::display() const {
    TMainReaderForm* w = services_.window();
    // Null when either the window or its reading pane is missing.
    return w && w->readingPane() ? &w->readingPane()->display() : nullptr;
}

TWindowJobs* TItemListPane::jobs() const {
    TMainReaderForm* w = services_.window();
    return w ? &w->jobs() : nullptr;
}

void TItemListPane::setItemCountText(const QString& text) {
    emit itemCountChanged(text);
}

void TItemListPane::updateSelectedCounts() {
    emit selectedCountsChanged();
}

void TItemListPane::signalSearchFolders() {
    emit searchFoldersChanged();
}

void TItemListPane::connectCommands() {
    // Looks each action up by its id and connects with this pane as the context, so a connection
    // ends when the pane is destroyed.
    auto on = [this](const char* id, auto handler) {
        connect(commands_[QString::fromLatin1(id)], &QAction::triggered, this, handler);
    };
    on("blbFeedItemContextMarkAsRead", [this] { markItems(true); });
    on("blbFeedItemContextMarkAsUnread", [this] { markItems(false); });
    on("blbFlagItem", [this] { flagItems(); });
    on("blbNextItem", [this] { nextItem(); });
    on("blbNextUnreadItem", [this] { nextUnreadItem(); });
    on("blbOpenInNewWindow", [this] { openInNewWindow(); });
    on("blbDeleteItem", [this] { deleteItems(); });
    on("blbResolveConflict", [this] {
        // These four commands act on the current row only, and do nothing when that row has no
        // loaded text.
        if (const TItemListRowText* r = rowText(current_))
            services_.resolveConflict(r->id);
    });
    on("blbDeleteFromServer", [this] {
        if (const TItemListRowText* r = rowText(current_))
            services_.deleteFromServer(r->id);
    });
    on("blbEditItem", [this] {
        if (const TItemListRowText* r = rowText(current_))
            services_.editItem(r->id);
    });
    on("blbNewComment", [this] {
        if (const TItemListRowText* r = rowText(current_))
            services_.newComment(r->id, r->commentsPostUrl);
    });
    on("blbCreateRuleFromItem", [this] {
        const TItemListRowText* r = rowText(current_);
        if (!r)
            return;
        std::optional<TRule> rule;
        // A failing rule suggestion shows its message and leaves rule empty, so the editor opens
        // only for a rule that was made.
        try {
            rule = RuleFromItem(r->id);
        } catch (const std::exception& e) {
            ShowDialogError(this, e.what());
        }
        if (rule)
            ShowRuleEditor(this, *rule);
    });
    on("blbRefreshComments", [this] {
        bool whole = false;
        // Refreshing comments takes the whole selection when the current row is in it, otherwise
        // just the current item.
        std::vector<int> ids = commandTargets(&whole);
        if (!ids.empty())
            services_.refreshComments(ids);
    });
}

// --- Building the list ------------------------------------------------------------------------

void TItemListPane::fillList(TItemFilter filter, const std::vector<int>& ids, int origin) {
    // The first-page attempt swallows its exception; the full readListing below then either
    // succeeds or shows the message, so a broken query is reported once.
    TBusyCursor busy;
    TItemSource source(filter, ids);
    // A feed of a million items takes a few hundred milliseconds to order and group whole, its
    // first screenful a few: that page goes on show first.
    const std::size_t pageItems = firstPageItems();
    std::optional<TItemListing> page;
    try {
        page = OpenFirstListPage(source, pageItems, grouping_);
    } catch (const std::exception&) {
        // The complete listing below meets the same fault and says why.
    }
    if (page) {
        showFirstPage(source, std::move(*page), pageItems, origin);
        return;
    }
    TItemListing listing = readListing(source);
    showListing(source, std::move(listing), origin);
}

// Unlike fillList, this returns false on a failing query without a message and leaves the old list
// showing; the caller decides what to tell the user.
bool TItemListPane::fillSearch(const TItemSource& matches, int origin) {
    TBusyCursor busy;
    // A common word matches a third of the store: its first page goes on show first as well.
    const std::size_t pageItems = firstPageItems();
    std::optional<TItemListing> listing;
    try {
        listing = OpenFirstSearchPage(matches, pageItems, grouping_);
        if (listing) {
            showFirstPage(matches, std::move(*listing), pageItems, origin);
            return true;
        }
        // No first page was possible: the whole listing is read and shown at once.
        listing = OpenGroupedItemList(matches, grouping_);
    } catch (const std::exception&) {
        return false;
    }
    // Set here because only showFirstPage sets reason_ on the other path.
    reason_ = TDisplayReason::NewList;
    showListing(matches, std::move(*listing), origin);
    return true;
}

// One screenful plus three margins, for example 25 visible rows give 25 + 90 = 115 items; at least
// one row counts even before the view has a height.
std::size_t TItemListPane::firstPageItems() const {
    return std::size_t(std::max(1, view_->visibleRowCount()) + kPageMargin * 3);
}

void TItemListPane::showFirstPage(const TItemSource& source, TItemListing page,
                                  std::size_t pageItems, int origin) {
    reason_ = TDisplayReason::NewList;
    // A listing shorter than what was asked for cannot have more behind it.
    if (page.list.Count() < pageItems) {
        // The page holds every listed item: it is the whole list.
        showListing(source, std::move(page), origin);
        return;
    }
    // A partial list is shown with the program origin and complete set to false, so neither the
    // overview starts nor the item count is shown until completeList has the whole list.
    showListing(source, std::move(page), kProgramOrigin, false);
    // The lambda is built after showListing has raised listGeneration_, so shown holds this page's
    // generation; any later showListing or clearList makes the completion stale.
    QTimer::singleShot(0, this, [this, source, origin, shown = listGeneration_] {
        completeList(source, origin, shown);
    });
}

void TItemListPane::completeList(const TItemSource& source, int origin, unsigned shownGeneration) {
    // A newer list, or a cleared one, has replaced the first page meanwhile: this completion would
    // overwrite it.
    if (shownGeneration != listGeneration_)
        return;
    TBusyCursor busy;
    TItemListing listing;
    try {
        listing = OpenGroupedItemList(source, grouping_);
    } catch (const std::exception& e) {
        // The first page stays; the user sees why the rest did not come.
        services_.showMessage(QString::fromStdString(e.what()));
        return;
    }
    // CompleteList makes restoreViewState keep the selection, the current item and the top row the
    // user has set on the first page.
    reason_ = TDisplayReason::CompleteList;
    showListing(source, std::move(listing), origin);
}

void TItemListPane::showListing(const TItemSource& source, TItemListing listing, int origin,
                                bool complete) {
    // Raised first, so a completion scheduled for the previous list sees it is stale.
    ++listGeneration_;
    listComplete_ = complete;
    if (TItemDisplay* d = display())
        d->stopOverview();
    // The reason is consumed here and reset to NewList, so a later call without its own reason
    // starts fresh.
    const TDisplayReason reason = std::exchange(reason_, TDisplayReason::NewList);
    // Captured before list_, groups_ and rows_ are replaced, because it reads ids and group
    // captions from the old ones.
    const TViewState old = captureViewState(reason);
    source_ = source;
    sort_ = listing.sort;
    list_ = std::move(listing.list);
    groups_ = grouping_ ? std::move(listing.groups) : TItemGroups{};
    // Statuses marked in place belong to old positions and would land on wrong items in the new
    // order.
    statusShown_.clear();
    page_.clear();
    layOutRows(reason, old);

    const int n = itemCount();
    if (n == 0) {
        // clearList raises the generation again and sets the count text, so an empty list also
        // ends a pending completion.
        clearList();
        emit listRebuilt();
        return;
    }

    const TRestoredView restored = restoreViewState(reason, old);
    // The range of a shift selection starts at the restored current item.
    rangeEnd_ = current_;

    if (complete)
        setItemCountText(ItemCountText(n));
    fitColumns(0);
    view_->rowsChanged();
    view_->setTopRow(restored.topRow, true);
    // Loaded only after setTopRow, since the page to load is chosen from the top row.
    ensurePageLoaded(true);
    if (restored.reselect >= 0)
        selectPosition(restored.reselect, false);
    view_->viewport()->update();

    // Only a list the user asked for restarts the overview: rebuilds pass kProgramOrigin and keep
    // what the reading pane shows.
    if (origin != kProgramOrigin && Options().GetUseOverView()) {
        if (TItemDisplay* d = display()) {
            d->clearDisplayedIds();
            displayedIds_.clear();
            d->startOverview(overviewIds());
        }
    }
    malloc_trim(0); // the old list's pages go back to the system
    emit listRebuilt();
}

TItemListPane::TViewState TItemListPane::captureViewState(TDisplayReason reason) const {
    TViewState old;
    // The top row may be a group header or a preview; a header stands for its group's first item,
    // so the top can be found again by id.
    old.topPosition = [&] {
        TRowInfo info = rows_.rowAt(view_->topRow());
        if (info.position >= 0)
            return info.position;
        if (info.group >= 0)
            return rows_.groupFirstPosition(info.group);
        return -1;
    }();
    old.topRow = view_->topRow();
    old.topId = old.topPosition >= 0 && old.topPosition < itemCount()
                    ? list_.IdAt(std::size_t(old.topPosition))
                    : -1;
    old.currentId =
        current_ >= 0 && current_ < itemCount() ? list_.IdAt(std::size_t(current_)) : -1;
    // Only these two reasons restore the selection by id, so collecting the ids is skipped for the
    // rest.
    if (reason == TDisplayReason::ReselectIds || reason == TDisplayReason::CompleteList)
        for (int id : selectedItemIds())
            old.selectedIds.insert(id);
    old.selected = selected_;
    // Collapsed groups are remembered by caption, since group numbers change when the grouping
    // changes.
    for (int g = 0; g < rows_.groupCount(); ++g)
        old.collapsed.emplace_back(groups_[std::size_t(g)].caption, rows_.collapsed(g));
    return old;
}

TItemListing TItemListPane::readListing(const TItemSource& source) {
    try {
        // Any failure yields an empty listing, which showListing turns into a cleared list.
        return OpenGroupedItemList(source, grouping_);
    } catch (const std::exception& e) {
        // The list stays empty rather than half made; the user sees why.
        services_.showMessage(QString::fromStdString(e.what()));
        return TItemListing{};
    }
}

void TItemListPane::layOutRows(TDisplayReason reason, const TViewState& old) {
    // Sizes and collapsed flags go in group order; rows_ needs both vectors with one entry per
    // group.
    std::vector<int> sizes;
    std::vector<bool> collapsed;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        sizes.push_back(int(groups_[g].size));
        bool wasCollapsed = false;
        // A new list opens every group; on a rebuild a group keeps the collapsed state of the old
        // group with an equal caption, a later equal caption winning.
        if (reason != TDisplayReason::NewList)
            for (const auto& [caption, flag] : old.collapsed)
                if (caption == groups_[g].caption)
                    wasCollapsed = flag;
        collapsed.push_back(wasCollapsed);
    }
    rows_ = TItemListRows(int(list_.Count()), preview_, sizes, collapsed);
}

TItemListPane::TRestoredView TItemListPane::restoreViewState(TDisplayReason reason,
                                                             const TViewState& old) {
    // Called only when n is above zero, which the clamps to n - 1 below rely on.
    const int n = itemCount();
    TRestoredView restored;
    switch (reason) {
    // After a sort the same items sit at new positions, so the top row and the current item are
    // found again by id; the selection is dropped and showListing reselects the old current item.
    case TDisplayReason::KeepItems:
        selected_.assign(std::size_t(n), false);
        current_ = -1;
        if (auto p = list_.PositionOf(old.topId))
            restored.topRow = std::max(0, rows_.rowOfPosition(int(*p)));
        if (auto p = list_.PositionOf(old.currentId))
            restored.reselect = int(*p);
        break;
    case TDisplayReason::Grouping:
    // The order of the items is unchanged, so the selection flags carry over by position and the
    // top item stays on top.
    case TDisplayReason::Preview:
        selected_ = old.selected;
        selected_.resize(std::size_t(n), false);
        current_ = current_ < n ? current_ : -1;
        restored.topRow = old.topPosition >= 0
                              ? std::max(0, rows_.rowOfPosition(std::min(old.topPosition, n - 1)))
                              : 0;
        if (reason == TDisplayReason::Grouping && old.topPosition >= 0) {
            // The group's header shows above its first item.
            const int g = rows_.groupOfPosition(std::min(old.topPosition, n - 1));
            if (g >= 0 && rows_.groupFirstPosition(g) == old.topPosition)
                restored.topRow = rows_.groupHeaderRow(g);
        }
        break;
    case TDisplayReason::SameRows:
        // Positions keep their meaning but the list may be shorter after marking or deleting; for
        // example a current item at position 9 in a list now holding 8 items becomes 7.
        selected_ = old.selected;
        selected_.resize(std::size_t(n), false);
        current_ = std::min(current_, n - 1);
        restored.topRow = old.topRow;
        break;
    case TDisplayReason::ReselectIds:
    case TDisplayReason::CompleteList: {
        // Positions may have moved, so each selected id is looked up again; ids no longer listed
        // drop out of the selection.
        selected_.assign(std::size_t(n), false);
        for (int id : old.selectedIds)
            if (auto p = list_.PositionOf(id))
                selected_[*p] = true;
        auto current = list_.PositionOf(old.currentId);
        current_ = current ? int(*current) : -1;
        if (auto p = list_.PositionOf(old.topId)) {
            restored.topRow = std::max(0, rows_.rowOfPosition(int(*p)));
            // The whole list lays its first page out as the page was, group headers included:
            // the top row stays where it was rather than moving to the item below a header.
            if (reason == TDisplayReason::CompleteList && int(*p) == old.topPosition)
                restored.topRow = old.topRow;
        }
        break;
    }
    case TDisplayReason::NewList:
        // A new list starts with nothing selected and the top at row 0.
        selected_.assign(std::size_t(n), false);
        current_ = -1;
        break;
    }
    return restored;
}

// The reason is set before reading, because showListing consumes it; kProgramOrigin keeps the
// overview from restarting.
void TItemListPane::rebuild(TDisplayReason reason) {
    TBusyCursor busy;
    reason_ = reason;
    TItemListing listing = readListing(source_);
    showListing(source_, std::move(listing), kProgramOrigin);
}

void TItemListPane::followChangedItems() {
    // Shown ids that left the list are dropped after the rebuild; the reading pane gets the rest.
    const bool wasShowing = !displayedIds_.empty();
    rebuild(TDisplayReason::ReselectIds);
    std::erase_if(displayedIds_, [this](int id) { return !list_.PositionOf(id); });
    TItemDisplay* d = display();
    if (!d)
        return;
    if (wasShowing && displayedIds_.empty()) {
        // The display draws nothing for no items, so the page of the gone ones is taken down.
        d->clearDisplayedIds();
        emit shownItemsGone();
        return;
    }
    d->setDisplayedIds(displayedIds_);
    d->redisplay();
}

void TItemListPane::clearList() {
    // The generation rises so a pending completeList for the discarded list returns at once.
    ++listGeneration_;
    listComplete_ = true;
    list_.Clear();
    groups_.clear();
    rows_ = TItemListRows(0, preview_, {});
    page_.clear();
    statusShown_.clear();
    selected_.clear();
    current_ = -1;
    rangeEnd_ = -1;
    reason_ = TDisplayReason::NewList;
    view_->rowsChanged();
    view_->setTopRow(0, true);
    setItemCountText(QStringLiteral("0 Items"));
    emit listCleared();
}

std::vector<int> TItemListPane::overviewIds() const {
    // Takes the first items in list order, up to the option's count, treated as zero when
    // negative; with only-unread set, items the list holds as read are skipped.
    const int wanted = std::max(0, Options().GetOverViewItems());
    const bool onlyUnread = Options().GetOnlyShowUnread();
    std::vector<int> ids;
    for (int p = 0; p < itemCount() && int(ids.size()) < wanted; ++p) {
        if (onlyUnread && list_.StatusAt(std::size_t(p)) == fisRead)
            continue;
        ids.push_back(list_.IdAt(std::size_t(p)));
    }
    return ids;
}

void TItemListPane::ensurePageLoaded(bool fullReload) {
    // No rows, no page: an empty list or one with every group collapsed loads nothing.
    if (rows_.rowCount() == 0)
        return;
    const int top = view_->topRow();
    const int visible = std::max(1, view_->visibleRowCount());
    // The first and last item positions on screen.
    int first = -1, last = -1;
    // Headers and previews carry no position, so the loop keeps only item rows; first and last are
    // the lowest and highest item positions on screen.
    for (int row = top; row < top + visible && row < rows_.rowCount(); ++row) {
        const int p = rows_.rowAt(row).position;
        if (p < 0)
            continue;
        if (first < 0)
            first = p;
        last = p;
    }
    // The screen shows no item, for example only headers of collapsed groups: the first shown item
    // after the top header's group start is loaded instead.
    if (first < 0) {
        first = rows_.nextShownPosition(rows_.rowAt(top).group >= 0
                                            ? rows_.groupFirstPosition(rows_.rowAt(top).group) - 1
                                            : -1);
        last = first;
        if (first < 0)
            return;
    }
    // A page already holding both ends on screen needs no query while scrolling.
    if (!fullReload && page_.at(first) && page_.at(last))
        return;
    // For example first = 100 and 20 visible rows load from position 70 a count of 80 shown items,
    // or 110 on a full reload; shownPositionsFrom skips items of collapsed groups.
    const int start = std::max(0, first - kPageMargin);
    const int count = visible + kPageMargin * 2 + (fullReload ? kPageMargin : 0);
    std::vector<int> positions = rows_.shownPositionsFrom(start, count);
    if (positions.empty())
        return;
    // A failed load keeps the old page, and the view still repaints with what it has.
    if (page_.load(positions, list_)) {
        // An item marked in place keeps the status the list showed for it.
        for (const auto& [position, status] : statusShown_)
            if (TItemListRowText* r = page_.at(position))
                r->status = status;
    }
    view_->viewport()->update();
}

// --- Selection -----------------------------------------------------------------------------------

std::size_t TItemListPane::memoryBytes() const {
    // An estimate from fixed per-entry figures: vector bits count as bytes over eight, each status
    // entry counts a node of two pointers, and each loaded row counts its struct plus 600 bytes of
    // text.
    std::size_t bytes =
        list_.MemoryBytes() + selected_.capacity() / 8 +
        statusShown_.size() * (sizeof(int) + sizeof(TBRFeedItemStatus) + sizeof(void*) * 2) +
        displayedIds_.capacity() * sizeof(int);
    for (const TItemGroup& g : groups_)
        bytes += sizeof(g) + g.caption.capacity();
    bytes += std::size_t(rows_.groupCount()) * (sizeof(int) * 3 + 1);
    bytes += page_.size() * (sizeof(TItemListRowText) + 600); // texts of about 300 characters
    return bytes;
}

bool TItemListPane::isSelected(int position) const {
    return position >= 0 && std::size_t(position) < selected_.size() &&
           selected_[std::size_t(position)];
}

// The precedence is: a status marked in place, then the loaded text, then the status stored in the
// list; an out-of-range position gets the status for TItemList::kUnknownStatus.
TBRFeedItemStatus TItemListPane::statusAt(int position) const {
    if (position < 0 || position >= itemCount())
        return FeedItemStatusOfCode(TItemList::kUnknownStatus);
    if (auto it = statusShown_.find(position); it != statusShown_.end())
        return it->second;
    if (const TItemListRowText* r = page_.at(position))
        return r->status;
    return list_.StatusAt(std::size_t(position));
}

int TItemListPane::statusImageAt(int position) const {
    // The conflict mark is known only for loaded rows; an unloaded row is drawn as having none.
    const TItemListRowText* r = page_.at(position);
    return StatusImage(statusAt(position), r && r->conflict);
}

QString TItemListPane::groupHeaderText(int group) const {
    if (group < 0 || std::size_t(group) >= groups_.size())
        return {};
    return QString::fromStdString(GroupHeaderText(std::string(sort_.Column()),
                                                  groups_[std::size_t(group)].caption,
                                                  int(groups_[std::size_t(group)].size)));
}

int TItemListPane::sortColumn() const {
    return ItemColumnByName(sort_.Column());
}

void TItemListPane::clearSelection() {
    std::fill(selected_.begin(), selected_.end(), false);
    view_->viewport()->update();
}

// Both the old and the new current row are repainted, and the range end is reset to the new
// current item.
void TItemListPane::setCurrent(int position) {
    const int old = currentRow();
    current_ = position;
    rangeEnd_ = position;
    view_->repaintRow(old);
    view_->repaintRow(currentRow());
}

void TItemListPane::signalDisplay() {
    if (TItemDisplay* d = display())
        d->setDisplayedIds(displayedIds_);
}

void TItemListPane::selectRow(int row, bool add) {
    // A header or preview row is mapped to its item row; nothing happens when there is none.
    const int item = rows_.itemRowOf(row);
    if (item >= 0)
        selectPosition(rows_.rowAt(item).position, add);
}

// Without add this item becomes current and the only displayed item; with add it joins the
// displayed items and the current row stays. Rows without a status image are selected but never
// displayed or marked read.
void TItemListPane::selectPosition(int position, bool add) {
    if (position < 0 || position >= itemCount())
        return;
    if (!add)
        setCurrent(position);
    selected_[std::size_t(position)] = true;
    if (statusImageAt(position) != kImgNoImage) {
        const int id = list_.IdAt(std::size_t(position));
        if (add)
            displayedIds_.push_back(id);
        else
            displayedIds_ = {id};
        // The newest selected item is what the mark-read job will mark once it stays pending long
        // enough.
        pendingId_ = id;
        // A page is considered only for a single selection; the display is cleared so it does not
        // show the old item beside the page.
        const QUrl page = add ? QUrl() : pageInsteadOfText(id);
        if (page.isEmpty()) {
            signalDisplay();
        } else {
            if (TItemDisplay* d = display())
                d->clearDisplayedIds();
            emit pageRequested(page);
        }
        if (Options().GetMarkAsReadOnSelection())
            startMarkReadJob();
    }
    view_->repaintRow(rows_.rowOfPosition(position));
}

std::vector<int> TItemListPane::selectedItemIds() const {
    std::vector<int> ids;
    for (std::size_t p = 0; p < selected_.size(); ++p)
        if (selected_[p])
            ids.push_back(list_.IdAt(p));
    return ids;
}

void TItemListPane::selectAll() {
    // Every item row there is: items inside collapsed groups have no row and stay unselected,
    // so what follows (Delete, Mark as Read, a drag) reaches only what the user can see.
    // Group headers and previews have no flags of their own.
    for (int p = rows_.nextShownPosition(-1); p >= 0; p = rows_.nextShownPosition(p))
        selected_[std::size_t(p)] = true;
    view_->viewport()->update();
}

int TItemListPane::nextItemPosition(int from, int direction) const {
    // From -1 the forward walk starts at the first shown item; a negative start going backwards
    // begins past the end, at itemCount(). Items without a status image are stepped over.
    int p = from;
    for (;;) {
        p = direction > 0 ? rows_.nextShownPosition(p)
                          : rows_.previousShownPosition(p < 0 ? itemCount() : p);
        if (p < 0)
            return -1;
        if (statusImageAt(p) != kImgNoImage)
            return p;
    }
}

void TItemListPane::ensurePositionVisible(int position) {
    // A negative row means the item is hidden in a collapsed group; that group is opened and the
    // row looked up again.
    int row = rows_.rowOfPosition(position);
    if (row < 0) {
        // Inside a collapsed group: open it so the item can be seen.
        const int g = rows_.groupOfPosition(position);
        if (g < 0)
            return;
        rows_.setCollapsed(g, false);
        view_->rowsChanged();
        row = rows_.rowOfPosition(position);
    }
    view_->ensureRowVisible(row);
    // The scroll may have left the loaded page, so a non-forced load follows.
    ensurePageLoaded(false);
}

void TItemListPane::moveSelection(int direction, bool extend) {
    if (itemCount() == 0)
        return;
    // When extending, current_ is the fixed anchor and rangeEnd_ the end that moves; without
    // extending the move starts from current_.
    const int from = extend && rangeEnd_ >= 0 ? rangeEnd_ : current_;
    const int p = nextItemPosition(from, direction);
    if (p < 0)
        return;
    // A plain move, or a first extension with no anchor, selects the new item alone.
    if (!extend || current_ < 0) {
        clearSelection();
        selectPosition(p, false);
    } else if (!isSelected(p)) {
        // Moving away from the anchor onto an unselected item adds it to the range and the
        // display.
        selectPosition(p, true);
        rangeEnd_ = p;
    } else {
        // Back towards the anchor: the far end leaves the range.
        if (rangeEnd_ >= 0 && rangeEnd_ != current_) {
            selected_[std::size_t(rangeEnd_)] = false;
            const int id = list_.IdAt(std::size_t(rangeEnd_));
            displayedIds_.erase(std::remove(displayedIds_.begin(), displayedIds_.end(), id),
                                displayedIds_.end());
            signalDisplay();
            view_->repaintRow(rows_.rowOfPosition(rangeEnd_));
        }
        rangeEnd_ = p;
    }
    ensurePositionVisible(p);
}

// --- Mouse and keys
// -------------------------------------------------------------------------------

void TItemListPane::cellClicked(int row, int logical, Qt::KeyboardModifiers modifiers) {
    // Group headers react only in the node column, where they expand or collapse.
    const TRowInfo info = rows_.rowAt(row);
    if (info.kind == TRowKind::GroupHeader) {
        if (logical == kColNodeDisplay)
            toggleGroup(info.group);
        return;
    }
    if (info.position < 0)
        return;
    const int p = info.position;
    // Clicking the status image of an unread item marks it at once; the flag column toggles only
    // rows whose text is loaded, since the flag state lives there. Selection follows in either
    // case.
    if (info.kind == TRowKind::Item) {
        if (logical == kColStatus && IsUnreadImage(statusImageAt(p)))
            markReadNow(p);
        else if (logical == kColFlag && page_.at(p))
            toggleFlag(p);
    }
    // Shift selects the shown items between the anchor current_ and the clicked one, skipping
    // items inside collapsed groups; current_ stays the anchor and rangeEnd_ becomes the click.
    if ((modifiers & Qt::ShiftModifier) && current_ >= 0) {
        clearSelection();
        displayedIds_.clear();
        const int lo = std::min(current_, p), hi = std::max(current_, p);
        for (int q = rows_.nextShownPosition(lo - 1); q >= 0 && q <= hi;
             q = rows_.nextShownPosition(q)) {
            selected_[std::size_t(q)] = true;
            if (statusImageAt(q) != kImgNoImage)
                displayedIds_.push_back(list_.IdAt(std::size_t(q)));
        }
        rangeEnd_ = p;
        signalDisplay();
        // The clicked end becomes the pending item for the mark-read job.
        if (statusImageAt(p) != kImgNoImage) {
            pendingId_ = list_.IdAt(std::size_t(p));
            if (Options().GetMarkAsReadOnSelection())
                startMarkReadJob();
        }
        view_->viewport()->update();
    } else if (modifiers & Qt::ControlModifier) {
        // Ctrl toggles the clicked item in and out of the selection and the display, and always
        // makes it current.
        if (isSelected(p)) {
            selected_[std::size_t(p)] = false;
            const int id = list_.IdAt(std::size_t(p));
            displayedIds_.erase(std::remove(displayedIds_.begin(), displayedIds_.end(), id),
                                displayedIds_.end());
            signalDisplay();
        } else {
            selectPosition(p, true);
        }
        setCurrent(p);
    } else {
        clearSelection();
        selectPosition(p, false);
    }
}

QUrl TItemListPane::pageInsteadOfText(int itemId) const {
    // A page replaces the text only when the option is on, the item is found and its description
    // is blank, and the permalink has a scheme starting with http, which takes in https.
    if (!Options().GetBrowsePermalink())
        return {};
    try {
        std::vector<std::optional<TItemRow>> rows = LoadItemRows({itemId});
        if (rows.empty() || !rows.front())
            return {};
        const TItemRow& row = *rows.front();
        if (!QString::fromStdString(row.description).trimmed().isEmpty())
            return {};
        // A web page only: a mail address is no page to show.
        const QUrl page = OpenableUrl(QString::fromStdString(row.permalink));
        return page.scheme().startsWith(QLatin1String("http")) ? page : QUrl();
    } catch (const std::exception&) {
        return {}; // the item's own page says what there is
    }
}

bool TItemListPane::pressKeepsSelection(int row, int logical) const {
    // The status and flag columns act on the click itself and never keep the selection.
    if (logical == kColStatus || logical == kColFlag)
        return false;
    const TRowInfo info = rows_.rowAt(row);
    if (info.kind == TRowKind::GroupHeader || info.position < 0 || !isSelected(info.position))
        return false;
    // Pressing one of several selected rows keeps them selected; with a single selected row a
    // press goes on as a plain click.
    return std::count(selected_.begin(), selected_.end(), true) > 1;
}

void TItemListPane::cellDoubleClicked(int row) {
    // A double click on a header or preview row opens the permalink of its item row.
    const int item = rows_.itemRowOf(row);
    if (item < 0)
        return;
    const TItemListRowText* r = rowText(rows_.rowAt(item).position);
    if (!r)
        return;
    const QUrl permalink = OpenableUrl(r->permalink);
    if (permalink.isEmpty())
        return;
    emit pageRequested(permalink);
}

bool TItemListPane::keyPressed(int key, Qt::KeyboardModifiers modifiers) {
    // Returns true when the key was used; Ctrl combinations and other keys go back to the view.
    if (modifiers & Qt::ControlModifier)
        return false; // the grid's own business
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key) {
    // Left and right move like up and down; Shift extends the selection.
    case Qt::Key_Up:
    case Qt::Key_Left:
        moveSelection(-1, shift);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
        moveSelection(+1, shift);
        return true;
    case Qt::Key_Delete:
        deleteItems();
        return true;
    default:
        return false;
    }
}

void TItemListPane::toggleGroup(int group) {
    if (group < 0 || group >= rows_.groupCount())
        return;
    // Collapsing or expanding shifts every row below, so the page is loaded again in full and the
    // columns refitted.
    rows_.setCollapsed(group, !rows_.collapsed(group));
    view_->rowsChanged();
    ensurePageLoaded(true);
    fitColumns(0);
}

// --- Marking
// ---------------------------------------------------------------------------------------

std::vector<int> TItemListPane::commandTargets(bool* wholeSelection) const {
    *wholeSelection = isSelected(current_);
    // The whole selection is the target only when the current item is part of it; otherwise the
    // current item alone, and nothing when there is no current item.
    if (*wholeSelection)
        return selectedItemIds();
    if (current_ >= 0 && current_ < itemCount())
        return {list_.IdAt(std::size_t(current_))};
    return {};
}

void TItemListPane::markItems(bool read) {
    bool whole = false;
    std::vector<int> ids = commandTargets(&whole);
    if (ids.empty())
        return;
    TBusyCursor busy;
    // The store is changed first, the cache refreshed and only then the list rebuilt, so SameRows
    // shows the new statuses at the same positions.
    MarkItemsRead(ids, read);
    updateSelectedCounts();
    RefreshCache(SharedConnection());
    rebuild(TDisplayReason::SameRows);
    signalSearchFolders();
    emit itemsMarked(ids, read);
}

void TItemListPane::flagItems() {
    bool whole = false;
    const std::vector<int> ids = commandTargets(&whole);
    if (ids.empty())
        return;
    const TItemListRowText* current = rowText(current_);
    // The current row decides the direction: when it is flagged every target is unflagged,
    // otherwise every target is flagged.
    const bool flag = !(current && current->flagged);
    SetItemsFlag(ids, flag ? kFlagFlagged : kFlagNone);
    // Only targets in the loaded page are updated and repainted; the others show the stored flag
    // when their text is next loaded.
    for (int id : ids)
        if (auto position = list_.PositionOf(id))
            if (TItemListRowText* r = page_.at(int(*position))) {
                r->flagged = flag;
                view_->repaintRow(rows_.rowOfPosition(int(*position)));
            }
}

void TItemListPane::markAllListed(bool read) {
    TFeedTreePane* t = tree();
    if (!t)
        return;
    // Marks every item of the feeds selected in the tree, not just the listed rows, then refreshes
    // their counts and rebuilds in place.
    std::vector<int> feeds = t->selectedFeedIds(false);
    if (feeds.empty())
        return;
    TBusyCursor busy;
    MarkFeedsRead(feeds, read);
    t->updateCounts(feeds, -1);
    RefreshCache(SharedConnection());
    rebuild(TDisplayReason::SameRows);
    signalSearchFolders();
}

// Marks an item from the reading pane's page, emitting before the rebuild that follows.
void TItemListPane::markFromPage(int itemId, bool read) {
    MarkItemsRead({itemId}, read);
    emit itemsMarked({itemId}, read);
    if (TFeedTreePane* t = tree())
        t->updateCounts({}, -1);
    RefreshCache(SharedConnection());
    rebuild(TDisplayReason::SameRows);
}

void TItemListPane::refreshDisplay() {
    TItemDisplay* d = display();
    if (!d)
        return;
    // Displayed items are shown again; with none, the overview starts afresh when the option is on
    // and the list has items.
    if (!displayedIds_.empty())
        d->redisplay();
    else if (itemCount() > 0 && Options().GetUseOverView())
        d->startOverview(overviewIds());
}

// Marks without rebuilding, so the row keeps its place; statusShown_ keeps the read status through
// page reloads until the next listing clears it.
void TItemListPane::markReadNow(int position) {
    const int id = list_.IdAt(std::size_t(position));
    try {
        MarkItemsRead({id}, true);
    } catch (const std::exception&) {
        // Nothing changes unless the store has been marked.
        return; // the image keeps saying unread, which is still the truth
    }
    statusShown_[position] = fisRead;
    if (TItemListRowText* r = page_.at(position))
        r->status = fisRead;
    updateSelectedCounts();
    signalSearchFolders();
    view_->repaintRow(rows_.rowOfPosition(position));
    emit itemsMarked({id}, true);
}

void TItemListPane::toggleFlag(int position) {
    TItemListRowText* r = page_.at(position);
    if (!r)
        return;
    const bool flagged = !r->flagged;
    SetItemsFlag({r->id}, flagged ? kFlagFlagged : kFlagNone);
    r->flagged = flagged;
    view_->repaintRow(rows_.rowOfPosition(position));
}

void TItemListPane::startMarkReadJob() {
    TWindowJobs* j = jobs();
    if (!j)
        return;
    TWindowJob& job = j->markItemAsRead;
    // A running job reads pendingId_ again on its next wake, so a second job is not needed.
    if (job.running())
        return; // it sees the new pending item when it wakes
    // The job waits one delay, the option's seconds or 100 ms when that is zero or less, and waits
    // again while the pending item keeps changing; it ends only when an item stayed pending for a
    // full delay. With 2 seconds and a new selection at 1.5 s, the check at 2 s sees a change and
    // the one at 4 s marks.
    job.setHandler([this](TJobControl& control) {
        Event never;
        const int seconds = Options().GetSecondsWaitBeforeMarkAsRead();
        const auto delay = seconds > 0 ? std::chrono::milliseconds(seconds * 1000)
                                       : std::chrono::milliseconds(100);
        int before = pendingId_;
        for (;;) {
            // The event is never set here, so each wait ends by its delay or by termination.
            control.waitFor(never, delay);
            if (control.terminated())
                return;
            const int now = pendingId_;
            if (now == before)
                break;
            before = now;
        }
        // The list belongs to the main thread: the final step runs there.
        QMetaObject::invokeMethod(
            this, [this, marked = before] { finishMarkRead(marked); }, Qt::QueuedConnection);
    });
    job.start();
}

void TItemListPane::finishMarkRead(int itemId) {
    try {
        // The user may have moved on while the call was queued: only the still-pending item is
        // marked, and only when it is still listed and still shows unread.
        if (itemId < 0 || pendingId_ != itemId)
            return;
        auto position = list_.PositionOf(itemId);
        if (!position || !IsUnreadImage(statusImageAt(int(*position))))
            return;
        markReadNow(int(*position));
    } catch (const std::exception&) {
        // A failed mark is not worth a message: the item simply stays unread.
    }
}

// --- Next item
// ---------------------------------------------------------------------------------------

void TItemListPane::nextItem() {
    // On the last shown item the tree moves on to the next feed before the step forward.
    const int last = nextItemPosition(itemCount(), -1);
    if (current_ >= 0 && current_ == last)
        if (TFeedTreePane* t = tree())
            t->advanceToNextFeed(false);
    view_->setFocus();
    moveSelection(+1, false);
}

void TItemListPane::nextUnreadItem() {
    // Each round either selects an unread item or moves the tree on; a round that lands on an
    // item marked read meanwhile goes on from there. The walk of the tree never wraps, so the
    // rounds end.
    for (int round = 0; round < 10000; ++round) {
        // Searches forward from the current item by status; when none is left the tree moves to
        // the next feed that has unread items and the search starts again at position 0.
        int found = -1;
        for (int p = current_ + 1; p < itemCount(); ++p)
            if (statusAt(p) == fisUnread) {
                found = p;
                break;
            }
        if (found < 0) {
            TFeedTreePane* t = tree();
            if (!t || !t->advanceToNextFeed(true))
                return;
            for (int p = 0; p < itemCount(); ++p)
                if (statusAt(p) == fisUnread) {
                    found = p;
                    break;
                }
            if (found < 0)
                return;
        }
        clearSelection();
        selectPosition(found, false);
        ensurePositionVisible(found);
        // A selection that shows read already ends nothing: the next round searches on from the
        // new current item, within at most 10000 rounds.
        if (statusImageAt(found) != kImgRead)
            return;
    }
}

// --- Delete
// ------------------------------------------------------------------------------------------

void TItemListPane::deleteItems() {
    bool whole = false;
    std::vector<int> ids = commandTargets(&whole);
    if (ids.empty())
        return;
    // The first selected position, or the current item when the command targets it alone, is where
    // the selection lands afterwards.
    const int firstTarget = whole ? [&] {
        for (std::size_t p = 0; p < selected_.size(); ++p)
            if (selected_[p])
                return int(p);
        return current_;
    }()
                                  : current_;
    bool permanently = false;
    // In the deleted-items view deletion is permanent and needs a yes; a no leaves everything
    // untouched.
    if (TFeedTreePane* t = tree(); t && t->deletedItemsSelected()) {
        if (!services_.askYesNo(
                QStringLiteral(
                    "Are you sure you want to permanently delete the selected items(s)?"),
                QStringLiteral("Brontle Reader"), QMessageBox::Warning))
            return;
        permanently = true;
    }
    // The SameRows rebuild keeps flags by position: a deleted selection is cleared, and removing
    // the current item's flag shifts later flags up one position so they stay on their items.
    if (whole) {
        std::fill(selected_.begin(), selected_.end(), false);
    } else if (current_ >= 0 && std::size_t(current_) < selected_.size()) {
        selected_.erase(selected_.begin() + current_); // the flags below move up
        selected_.push_back(false);
    }
    TBusyCursor busy;
    DeleteItems(ids, permanently);
    updateSelectedCounts();
    RefreshCache(SharedConnection());
    rebuild(TDisplayReason::SameRows);
    if (itemCount() == 0) {
        current_ = -1;
        return;
    }
    // The position of the first deleted item, clamped to the new end: deleting the last of 6 items
    // selects position 4.
    selectPosition(std::min(firstTarget, itemCount() - 1), false);
    signalSearchFolders();
}

void TItemListPane::deleteFromPage(int itemId) {
    int selectedBefore = 0;
    // Counts the selection before deleting; only a single selection is moved on to the next item
    // afterwards.
    for (bool s : selected_)
        selectedBefore += s ? 1 : 0;
    auto found = list_.PositionOf(itemId);
    const int position = found ? int(*found) : -1;
    if (position >= 0) {
        // The removed item's flag leaves and later flags move up; a current item below it moves up
        // with them.
        selected_.erase(selected_.begin() + position);
        selected_.push_back(false);
        if (position < current_)
            --current_;
    }
    DeleteItems({itemId}, false);
    if (TFeedTreePane* t = tree())
        t->updateCounts({}, -1);
    RefreshCache(SharedConnection());
    rebuild(TDisplayReason::SameRows);
    if (selectedBefore == 1 && position >= 0 && itemCount() > 0)
        selectPosition(std::min(position, itemCount() - 1), false);
}

// --- Other commands ------------------------------------------------------------------------------

void TItemListPane::openInNewWindow() {
    const TItemListRowText* r = rowText(current_);
    if (r)
        OpenOnDesktop(OpenableUrl(r->permalink), NoBrowserText(),
                      [self = QPointer<TItemListPane>(this)](const QString& text) {
                          if (self)
                              self->services_.showMessage(text);
                      });
}

QMimeData* TItemListPane::startDrag() {
    // Returns null for an empty selection; the new mime data carries the selected ids, and
    // dragging_ stays set until dragFinished.
    std::vector<int> ids = selectedItemIds();
    if (ids.empty())
        return nullptr;
    dragging_ = true;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(TFeedTreeModel::kItemMimeType),
                  QByteArray::fromStdString(FormatIdList(ids)));
    return data;
}

void TItemListPane::dragFinished() {
    dragging_ = false;
    view_->repaintRow(currentRow());
}

TItemMenuState TItemListPane::prepareContextMenu(int row) {
    TItemMenuState state;
    const int item = rows_.itemRowOf(row);
    if (item < 0)
        return state;
    const int position = rows_.rowAt(item).position;
    // The menu's commands act on the selection: a row outside it becomes the selection first,
    // as a click would make it, so what is acted on is the row the user pointed at.
    if (isSelected(position)) {
        setCurrent(position);
    } else {
        clearSelection();
        selectPosition(position, false);
    }
    if (const TItemListRowText* r = rowText(position))
        state = ItemMenuStateFor(*r);
    auto show = [this](const char* id, bool visible) {
        commands_[QString::fromLatin1(id)]->setVisible(visible);
    };
    // The menu is prepared on every right click, so enabled, visible and tip states reflect the
    // row pointed at; posts show the weblog commands and hide the comment and mark commands.
    commands_["blbNewComment"]->setEnabled(state.commentsEnabled);
    commands_["blbNewComment"]->setToolTip(PlainToolTip(state.newCommentHint));
    commands_["blbNewComment"]->setStatusTip(state.newCommentHint);
    commands_["blbRefreshComments"]->setEnabled(state.refreshCommentsEnabled);
    show("blbResolveConflict", state.isPost);
    commands_["blbResolveConflict"]->setEnabled(state.resolveEnabled);
    show("blbDeleteFromServer", state.isPost);
    show("blbEditItem", state.isPost);
    show("blbNewComment", !state.isPost);
    show("blbRefreshComments", !state.isPost);
    show("blbFeedItemContextMarkAsRead", !state.isPost);
    show("blbFeedItemContextMarkAsUnread", !state.isPost);
    return state;
}

void TItemListPane::buildContextMenu() {
    TReaderCommands& c = commands_;
    // Built once, on the first right click; the columns submenu is included only if setupColumns
    // has set it before then.
    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName("pmFeedItemContextMenu");
    if (columnsMenu_)
        contextMenu_->addMenu(columnsMenu_);
    contextMenu_->addSeparator();
    contextMenu_->addActions({c["blbResolveConflict"], c["blbDeleteFromServer"], c["blbEditItem"]});
    contextMenu_->addSeparator();
    contextMenu_->addActions({c["blbNewComment"], c["blbRefreshComments"]});
    contextMenu_->addSeparator();
    contextMenu_->addActions(
        {c["blbFeedItemContextMarkAsRead"], c["blbFeedItemContextMarkAsUnread"], c["blbFlagItem"]});
    contextMenu_->addSeparator();
    contextMenu_->addAction(c["blbNextUnreadItem"]);
    contextMenu_->addSeparator();
    contextMenu_->addAction(c["blbSelectAll"]);
    contextMenu_->addSeparator();
    contextMenu_->addAction(c["blbOpenInNewWindow"]);
    contextMenu_->addSeparator();
    contextMenu_->addAction(c["blbDeleteItem"]);
    contextMenu_->addSeparator();
    contextMenu_->addAction(c["blbCreateRuleFromItem"]);
    contextMenu_->addSeparator();
    contextMenu_->addAction(c["blbWeblogThis"]);
    contextMenu_->addSeparator();
    contextMenu_->addAction(c["blbEmailThis"]);
}

void TItemListPane::rightClicked(int row, const QPoint& globalPos) {
    // Only rows that lead to an item open the menu.
    if (rows_.itemRowOf(row) < 0)
        return;
    prepareContextMenu(row);
    if (!contextMenu_)
        buildContextMenu();
    contextMenu_->exec(globalPos);
}

// --- Sorting, groups, preview and columns --------------------------------------------------------

void TItemListPane::sortByColumn(int logical) {
    if (!IsSortableColumn(logical))
        return;
    const std::string name(ItemColumn(logical).name);
    // Sorting by the current column flips the direction, a new column starts ascending; the choice
    // is stored in the options before the list is rebuilt.
    const bool ascending = sortColumn() == logical ? !sort_.Ascending() : true;
    Options().SetSortBy(name);
    Options().SetSortByDir(ascending);
    sort_ = TItemSort(name, ascending);
    view_->setSortIndicator(logical, ascending);
    if (itemCount() > 0)
        rebuild(TDisplayReason::KeepItems);
}

void TItemListPane::setGrouping(bool on) {
    grouping_ = on;
    // The node column holds the group marks: 20 pixels with groups, 0 hides it.
    view_->setColumnWidth(kColNodeDisplay, on ? 20 : 0);
    fitColumns(0);
    if (itemCount() > 0)
        rebuild(TDisplayReason::Grouping);
}

void TItemListPane::setAutoPreview(bool on) {
    // The list is rebuilt only when it has items; the flag is read by the next layout either way.
    preview_ = on;
    if (itemCount() > 0)
        rebuild(TDisplayReason::Preview);
}

void TItemListPane::setupColumns(QMenu* columnsMenu) {
    TItemColumnLayout layout = TItemColumnLayout::FromOptions(Options());
    // The node column width follows the grouping, not the saved layout.
    layout.widths[kColNodeDisplay] = grouping_ ? 20 : 0;
    view_->applyColumnLayout(layout);
    sort_ = CurrentItemSort();
    view_->setSortIndicator(sortColumn(), sort_.Ascending());
    columnsMenu_ = columnsMenu;
    if (!columnsMenu_)
        return;
    columnsMenu_->clear();
    for (int logical = 0; logical < kItemColumnCount; ++logical) {
        const TItemColumnSpec& column = ItemColumn(logical);
        if (!column.inMenu)
            continue;
        // Each column offered in the menu gets a checkable action, checked when its width is above
        // zero; unchecking hides the column by setting width 0.
        auto* action = columnsMenu_->addAction(Q(column.header));
        action->setObjectName(QStringLiteral("blbColumn") + Q(column.name));
        action->setCheckable(true);
        action->setChecked(view_->columnWidth(logical) > 0);
        connect(action, &QAction::triggered, this, [this, logical](bool checked) {
            if (checked)
                showColumn(logical);
            else
                view_->setColumnWidth(logical, 0);
            fitColumns(0);
        });
    }
    fitColumns(0);
}

int TItemListPane::readableColumnWidth(int logical) const {
    const QFontMetrics metrics = view_->fontMetrics();
    const TItemColumnSpec& column = ItemColumn(logical);
    // The larger of the column's default width and its header text plus 24 pixels; date columns
    // also fit today's date text plus 16.
    int width = std::max(column.shownWidth, metrics.horizontalAdvance(Q(column.header)) + 24);
    if (logical == kColPublishedDate || logical == kColFirstSeen)
        width =
            std::max(width, metrics.horizontalAdvance(Q(DateTimeToDateText(DatabaseNow()))) + 16);
    return width;
}

void TItemListPane::showColumn(int logical) {
    // The column comes in wide enough to read; the widest other column makes the room, so that
    // fitting the columns to the pane leaves it as it is.
    const int wanted = readableColumnWidth(logical);
    int widest = -1;
    for (int other = 0; other < kItemColumnCount; ++other)
        if (other != logical && !ItemColumn(other).fixed && view_->columnWidth(other) > 0 &&
            (widest < 0 || view_->columnWidth(other) > view_->columnWidth(widest)))
            widest = other;
    // For example a wanted 120 taken from a widest column of 400 leaves it 280; it never shrinks
    // below 64 pixels. Fixed and hidden columns give no room.
    if (widest >= 0)
        view_->setColumnWidth(widest, std::max(64, view_->columnWidth(widest) - wanted));
    view_->setColumnWidth(logical, wanted);
}

void TItemListPane::saveColumns() {
    view_->columnLayout().saveTo(Options());
}

void TItemListPane::fitColumns(int firstPosition) {
    // The view's fitting can resize columns, which comes back through columnsResized; the flag
    // stops that re-entry.
    if (fitting_)
        return;
    fitting_ = true;
    view_->fitColumns(firstPosition);
    fitting_ = false;
}

void TItemListPane::columnsResized(int firstPosition) {
    fitColumns(firstPosition);
}

} // namespace brontle
