#pragma once
// The item list pane ("acgFeedItem"): the items of whatever the tree or a search selected, in the
// sort order, one row each (plus a preview row with Auto-Preview, and group header rows when
// shown in groups).
//
// The list is virtual. The store gives the ordered (id, status) pairs of every listed item; row
// texts are read by id, a page around the visible rows at a time, and painting never reads the
// database. The pane keeps the program's own selection (one flag per item), the current item,
// and the ids handed to the reading pane. It is rebuilt, never edited in place; the display
// reason says what a rebuild keeps.
#include "app/ItemListColumns.h"
#include "app/ItemListPage.h"
#include "app/ItemListRows.h"
#include "store/BRItemQueries.h"

#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QMenu;
class QMimeData;

namespace brontle {

class TFeedTreePane;
class TItemDisplay;
class TItemListView;
class TMainWindowServices;
class TReaderCommands;
class TWindowJobs;

// The origin of a rebuild the program asked for itself (no overview is shown for it).
inline constexpr int kProgramOrigin = -99;

// What the item menu shows for a right-clicked row.
struct TItemMenuState {
    int itemId = -1;
    bool isPost = false;          // status 3 to 10: weblog post commands instead of reading ones
    bool resolveEnabled = false;  // a post in conflict
    bool commentsEnabled = false; // the item has an address for posting comments
    bool refreshCommentsEnabled = false; // the item has a comment feed to fetch
    QString newCommentHint;
};
TItemMenuState ItemMenuStateFor(const TItemListRowText& row);
// The status bar's count of listed items ("1 Item", "12 Items").
QString ItemCountText(int count);

class TItemListPane : public QWidget {
    Q_OBJECT
public:
    TItemListPane(TReaderCommands& commands, TMainWindowServices& services,
                  QWidget* parent = nullptr);
    ~TItemListPane() override;

    TItemListView* view() const { return view_; }

    // --- Operations of the window that other parts call ------------------------------------
    // Lists the items whose `filter` column is one of `ids`. An origin of kProgramOrigin marks a
    // rebuild the program asked for itself. Feeds of many items show their first page at once
    // and the whole list from the event loop right after, as a search does.
    void fillList(TItemFilter filter, const std::vector<int>& ids, int origin = 0);
    // Lists the matches of a search as a new list. False when the engine refused the query: the
    // list then stays as it was, and nothing is said (the caller decides what to tell). A search
    // that matches many items shows its first page at once and the whole list from the event
    // loop right after (listRebuilt comes for each; listComplete() tells them apart).
    bool fillSearch(const TItemSource& matches, int origin = -1);
    // The same list again, keeping what the reason says.
    void rebuild(TDisplayReason reason);
    // After a command changed listed items behind the list's back (sent, synchronised, deleted
    // on a server, a feed added): the list is read again keeping its selection by id, and the
    // reading pane shows the items it showed as they are now, dropping those that left.
    void followChangedItems();
    // Empties the list, shows "0 Items" and blanks the reading pane.
    void clearList();
    void selectRow(int row, bool add);
    void selectPosition(int position, bool add);
    // Mark as Read / Mark as Unread: the selection when the current item is part of it, else the
    // current item.
    void markItems(bool read);
    // Flag / Unflag: flags the command's items, or takes the flag off when the current item
    // has one.
    void flagItems();
    // With "Browse to permalink when missing description": the web page of an item that has no
    // text of its own, shown in its place; empty otherwise.
    QUrl pageInsteadOfText(int itemId) const;
    // Switches a column of the Columns menu on at a width its header and values can be read in.
    void showColumn(int logical);
    int readableColumnWidth(int logical) const;
    // Every item of the selected tree nodes.
    void markAllListed(bool read);
    void nextItem();
    void nextUnreadItem();
    void deleteItems();
    void selectAll();
    void openInNewWindow();
    // The ids of the selected rows, in list order.
    std::vector<int> selectedItemIds() const;
    void setGrouping(bool on);
    void setAutoPreview(bool on);
    void sortByColumn(int logical);
    void toggleGroup(int group);
    // A page's "Delete" command for one item.
    void deleteFromPage(int itemId);
    // A page's "MarkAsRead"/"MarkAsUnread" command for one item.
    void markFromPage(int itemId, bool read);
    // Shows the displayed items (or the overview) again, as after a change of style.
    void refreshDisplay();

    // Columns: read from the settings (and the Columns menu filled), saved, fitted.
    void setupColumns(QMenu* columnsMenu);
    void saveColumns();
    void fitColumns(int firstPosition);

    // --- State ---------------------------------------------------------------------------------
    const TItemList& list() const { return list_; }
    const TItemListRows& rows() const { return rows_; }
    const TItemListPage& page() const { return page_; }
    const TItemGroups& groups() const { return groups_; }
    int itemCount() const { return int(list_.Count()); }
    // False while only the first page of a large list is on show.
    bool listComplete() const { return listComplete_; }
    int currentPosition() const { return current_; }
    int currentRow() const { return rows_.rowOfPosition(current_); }
    bool isSelected(int position) const;
    // The status as the list last knew it (an in-place mark included).
    TBRFeedItemStatus statusAt(int position) const;
    // The status image of an item (kImgNoImage for rows that are not item rows).
    int statusImageAt(int position) const;
    QString groupHeaderText(int group) const;
    int sortColumn() const;
    bool sortAscending() const { return sort_.Ascending(); }
    bool grouping() const { return grouping_; }
    bool autoPreview() const { return preview_; }
    std::vector<int> displayedIds() const { return displayedIds_; }
    int pendingItemId() const { return pendingId_; }
    bool dragging() const { return dragging_; }
    // What the list holds for its items: ids, statuses, selection flags, groups and the page.
    std::size_t memoryBytes() const;
    TItemMenuState prepareContextMenu(int row);

    // --- What the view reports ---------------------------------------------------------------
    // The top row changed (scroll, resize, rebuild): makes sure the visible rows have texts.
    void ensurePageLoaded(bool fullReload);
    void cellClicked(int row, int logical, Qt::KeyboardModifiers modifiers);
    // True when a plain press on the cell should leave the selection as it is until the button
    // is released: the row belongs to a selection of several, and the cell is no status or flag
    // image (those act at once).
    bool pressKeepsSelection(int row, int logical) const;
    void cellDoubleClicked(int row);
    void rightClicked(int row, const QPoint& globalPos);
    bool keyPressed(int key, Qt::KeyboardModifiers modifiers);
    QMimeData* startDrag();
    void dragFinished();
    void columnsResized(int firstPosition);

signals:
    // After every rebuild (tests and the search wait on it).
    void listRebuilt();
    // The status bar's item count ("12 Items").
    void itemCountChanged(const QString& text);
    // Items changed status: the selected tree nodes' counts are out of date.
    void selectedCountsChanged();
    // Items changed status or place: the search folders' counts are out of date.
    void searchFoldersChanged();
    // The list became empty: nothing of it is on show any more.
    void listCleared();
    // Every item the reading pane showed left the list.
    void shownItemsGone();
    // An item's own page is wanted in the reading pane.
    void pageRequested(const QUrl& address);
    // These items are now read (or unread): a page that shows them says so.
    void itemsMarked(const std::vector<int>& itemIds, bool read);

private:
    // What a rebuild may keep of the list as it was, taken before the old list goes.
    struct TViewState {
        int topPosition = -1; // the item at the top (a group's first item for its header)
        int topRow = 0;
        int topId = -1;
        int currentId = -1;
        std::unordered_set<int> selectedIds;                 // only for TDisplayReason::ReselectIds
        std::vector<bool> selected;                          // by old list position
        std::vector<std::pair<std::string, bool>> collapsed; // group captions, collapsed or not
    };
    // Where the rebuilt list shows its top, and the item to select again (-1: none).
    struct TRestoredView {
        int topRow = 0;
        int reselect = -1;
    };
    TViewState captureViewState(TDisplayReason reason) const;
    // Reads the listed items of a source; an error gives an empty list and says why.
    TItemListing readListing(const TItemSource& source);
    // Puts a listing read for `source` on show, keeping what the pending display reason says.
    // A first page (`complete` false) leaves the item count to the whole list.
    void showListing(const TItemSource& source, TItemListing listing, int origin,
                     bool complete = true);
    // How many items a first page holds: the visible rows and the margins loaded around them.
    std::size_t firstPageItems() const;
    // Shows the first page of a large list and reads the whole list from the event loop; a page
    // shorter than `pageItems` is the whole list and is shown as such.
    void showFirstPage(const TItemSource& source, TItemListing page, std::size_t pageItems,
                       int origin);
    // Replaces a first page with its whole list, unless another list came meanwhile.
    void completeList(const TItemSource& source, int origin, unsigned shownGeneration);
    // The rows of the new list; groups keep their collapsed state unless the list is new.
    void layOutRows(TDisplayReason reason, const TViewState& old);
    // Selection and current item as the reason says they are kept.
    TRestoredView restoreViewState(TDisplayReason reason, const TViewState& old);

    TFeedTreePane* tree() const;
    TItemDisplay* display() const;
    TWindowJobs* jobs() const;
    void setItemCountText(const QString& text);

    void clearSelection();
    void setCurrent(int position);
    void signalDisplay();
    int nextItemPosition(int from, int direction) const;
    void moveSelection(int direction, bool extend);
    void ensurePositionVisible(int position);
    std::vector<int> commandTargets(bool* wholeSelection) const;
    void markReadNow(int position);
    void toggleFlag(int position);
    void startMarkReadJob();
    void finishMarkRead(int itemId);
    std::vector<int> overviewIds() const;
    void updateSelectedCounts();
    void signalSearchFolders();
    void buildContextMenu();
    void connectCommands();
    const TItemListRowText* rowText(int position) const { return page_.at(position); }

    TReaderCommands& commands_;
    TMainWindowServices& services_;
    TItemListView* view_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    QMenu* columnsMenu_ = nullptr;

    // What the list shows: the items of tree nodes, or a search's matches.
    TItemSource source_{TItemFilter::FeedId, {}};
    TItemSort sort_;
    TItemList list_;
    TItemGroups groups_;
    TItemListRows rows_;
    TItemListPage page_;
    std::vector<bool> selected_; // by list position
    // Statuses changed in place since the rebuild, by list position.
    std::unordered_map<int, TBRFeedItemStatus> statusShown_;
    int current_ = -1;
    int rangeEnd_ = -1; // the far end of a keyboard range
    std::vector<int> displayedIds_;
    std::atomic<int> pendingId_{-1};
    bool grouping_ = false;
    bool preview_ = false;
    bool dragging_ = false;
    bool fitting_ = false;
    TDisplayReason reason_ = TDisplayReason::NewList;
    // Counts the lists put on show, so that a late completion knows it was overtaken.
    unsigned listGeneration_ = 0;
    bool listComplete_ = true;
};

} // namespace brontle
