/*
 * Hosts the feed tree: a TFeedTreeModel shown in a TFeedTreeView, with view signals and reader
 * commands wired to handlers. Most handlers change the store first and only then mirror the result
 * into the model with moveNode, insertNode or removeNode, followed by a recount through
 * updateCounts. The flags creating_ and suppressSelection_ are shared by every handler, and they
 * keep programmatic expands and selections from writing state back or refilling the item list.
 * Requests from worker threads are posted to the pane's own thread and never run on the caller's.
 */
#include "app/FeedTreePane.h"
#include "dialogs/BusyCursor.h"

#include "app/BRImages.h"
#include "app/DesktopHandOff.h"
#include "app/FeedTreeQueries.h"
#include "app/FeedTreeView.h"
#include "app/ItemListRows.h"
#include "app/LauncherCount.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowServices.h"
#include "app/MainWindowSync.h"
#include "app/ReaderCommands.h"
#include "app/ReadingPane.h"
#include "common/BRUri.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/OpenOutside.h"
#include "rules/BRRuleRun.h"
#include "store/BRSearch.h"
#include "store/BRTree.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace brontle {

namespace {

// Copies a row from the tree query into the model's row type, field by field; loadTree uses it for
// every stored row.
TFeedRow ToRow(const TBRTreeRow& r) {
    TFeedRow row;
    row.title = r.title;
    row.userTitle = r.userEditedTitle;
    row.left = r.leftIndex;
    row.right = r.rightIndex;
    row.id = r.id;
    row.expanded = r.expanded;
    row.type = r.type;
    row.displayOption = r.displayOption;
    row.address = r.uri;
    row.description = r.description;
    return row;
}

// Same copy from a single stored feed; addFeed uses it to mirror a node it has just added to the
// store.
TFeedRow ToRow(const TBRFeed& f) {
    TFeedRow row;
    row.title = f.title;
    row.userTitle = f.userEditedTitle;
    row.left = f.leftIndex;
    row.right = f.rightIndex;
    row.id = f.id;
    row.expanded = f.expanded;
    row.type = f.type;
    row.displayOption = f.displayOption;
    row.address = f.uri;
    row.description = f.description;
    return row;
}

} // namespace

TFeedTreePane::TFeedTreePane(TReaderCommands& commands, TMainWindowServices& services,
                             QWidget* parent)
    : QWidget(parent), commands_(commands), services_(services) {
    model_ = new TFeedTreeModel(this);
    view_ = new TFeedTreeView(this);
    view_->setModel(model_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    // Item drops are judged only by their target and position. Node drops are judged with the
    // tree-ordered selection and the focused node, the same inputs dropNodes checks again, so the
    // cursor's answer matches what a drop does.
    view_->setDropCheck([this](TFeedNode* target, TDropPosition position, bool items) {
        if (items)
            return CanDropItems(target, position);
        return CanDropNodes(*model_, target, position, view_->selectedNodesInTreeOrder(),
                            view_->focusedNode());
    });
    connect(view_, &TFeedTreeView::nodesDropped, this,
            [this](TFeedNode* target, TDropPosition position) { dropNodes(target, position); });
    connect(view_, &TFeedTreeView::itemsDropped, this,
            [this](TFeedNode* target, const QByteArray&) {
                // The dragged payload is ignored: the ids are taken from the item list's current
                // selection when the drop happens.
                dropItems(target, services_.selectedItemIds());
            });
    connect(view_, &TFeedTreeView::contextMenuAt, this, &TFeedTreePane::showContextMenu);
    connect(view_, &TFeedTreeView::nodeDoubleClicked, this, [this] { openFeedHome(); });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFeedTreePane::onSelectionChanged);
    connect(view_, &QTreeView::expanded, this,
            [this](const QModelIndex& i) { onExpanded(i, true); });
    connect(view_, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { onExpanded(i, false); });
    connect(model_, &TFeedTreeModel::renamed, this, &TFeedTreePane::onRenamed);

    // Rename works on the tree's focused node, so its F2 belongs to the tree alone.
    QAction* renameAction = commands_["blbRename"];
    renameAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (auto* owner = qobject_cast<QWidget*>(commands_.parent()))
        owner->removeAction(renameAction);
    view_->addAction(renameAction);
    // Del in the tree deletes as the menu's Delete does, where the menu would offer it.
    connect(view_, &TFeedTreeView::deleteKeyPressed, this, [this] {
        TFeedNode* focused = view_->focusedNode();
        if (!focused)
            return;
        // Del follows the context menu's rules for the focused node: it deletes only when Delete
        // would be both shown and enabled there.
        const TFeedMenuState state = FeedContextMenuState(*model_, *focused);
        if (state.deleteVisible && state.deleteEnabled)
            deleteSelected();
    });
    connectCommands();
}

void TFeedTreePane::connectCommands() {
    // Looks each command up by id and connects its trigger. With `this` as context, the connection
    // ends when the pane is destroyed.
    auto on = [this](const char* id, auto handler) {
        connect(commands_[QString::fromLatin1(id)], &QAction::triggered, this, handler);
    };
    on("blbFeedContextMenuDelete", [this] { deleteSelected(); });
    on("blbFeedContextMenuEmptyDeletedItemsFolder", [this] { emptyDeletedItems(); });
    on("blbFeedContextMarkAllAsRead", [this] { markAll(true); });
    on("blbFeedContextMarkAllAsUnread", [this] { markAll(false); });
    on("blbMarkEverythingRead", [this] { markEverythingRead(); });
    on("blbRename", [this] { rename(); });
    on("blbOpenFeedHome", [this] { openFeedHome(); });
    on("blbOpenHomePageInNewWindow", [this] { openHomePageInNewWindow(); });
    on("blbRefresh", [this] { refresh(); });
    on("blbRefreshAll", [this] { refreshAll(); });
    on("blbProperties", [this] { editProperties(); });
    on("blbApplyRulesNow", [this] { applyRulesNow(); });
}

// --- Loading and counts ------------------------------------------------------------------------

void TFeedTreePane::loadTree() {
    // The store's rows arrive in LI order, as the model's load expects.
    std::vector<TBRTreeRow> stored = LoadTreeRows();
    std::vector<TFeedRow> rows;
    rows.reserve(stored.size());
    for (const TBRTreeRow& r : stored)
        rows.push_back(ToRow(r));
    // The previous flag is restored rather than cleared, so a load that runs while the pane is
    // still being created leaves creating_ set.
    const bool wasCreating = creating_;
    creating_ = true; // expanding the saved nodes must not write them back
    // Repaints stay off while the model is rebuilt and the saved folders are expanded one by one.
    view_->setUpdatesEnabled(false);
    std::vector<int> expand = model_->load(rows);
    for (int id : expand)
        view_->expand(model_->indexOf(model_->nodeById(id)));
    view_->setUpdatesEnabled(true);
    creating_ = wasCreating;
    if (model_->rowCount() > 0)
        view_->scrollTo(model_->index(0, 0));
    // The nodes are made anew without counts: every change of the tree that reloads it must
    // give them back at once (the window's own start counts once its start-up has run). A search
    // folder's count comes only from the recount.
    if (!wasCreating)
        updateCounts({}, -1);
    // Loading rebuilds search folders without counts, so a tree that has them asks the window's
    // jobs for a recount.
    if (TMainReaderForm* w = services_.window(); w && model_->searchFolders())
        w->jobs().searchFolderRequest.Set();
}

// Rebuilds the tree while keeping the state that loadTree discards. The load makes every node
// anew, so focus, selection and the titleReload marks are saved as ids first and put back by id
// afterwards. Ids that no longer exist are skipped.
void TFeedTreePane::reloadKeepingSelection() {
    if (shuttingDown_)
        return;
    TFeedNode* focusedNode = view_->focusedNode();
    const int focused = focusedNode ? focusedNode->id : -1;
    std::vector<int> selected;
    for (TFeedNode* n : view_->selectedNodesInSelectionOrder())
        selected.push_back(n->id);
    std::vector<int> awaitingTitle;
    for (TFeedNode* n : model_->preorder())
        if (n->titleReload)
            awaitingTitle.push_back(n->id);
    // Held for the whole restore so that onSelectionChanged does not refill the list once for each
    // node selected.
    suppressSelection_ = true;
    loadTree();
    for (int id : awaitingTitle)
        if (TFeedNode* n = model_->nodeById(id))
            n->titleReload = true;
    QItemSelectionModel* selection = view_->selectionModel();
    for (int id : selected)
        if (TFeedNode* n = model_->nodeById(id))
            selection->select(model_->indexOf(n), QItemSelectionModel::Select);
    // NoUpdate moves the focus without changing the selection that was just rebuilt.
    if (TFeedNode* n = model_->nodeById(focused))
        selection->setCurrentIndex(model_->indexOf(n), QItemSelectionModel::NoUpdate);
    suppressSelection_ = false;
}

// Recounts the listed feeds (every node when the list is empty) and sets their image; -1 is passed
// by the pane's handlers after a change.
void TFeedTreePane::updateCounts(const std::vector<int>& feedIds, int image) {
    // Workers (the mark-read job, the refresh threads) may ask too; the tree belongs to the main
    // thread, so their request is posted there and never waits for it.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, feedIds, image] { updateCounts(feedIds, image); }, Qt::QueuedConnection);
        return;
    }
    if (shuttingDown_)
        return;
    // The queued and refreshing images only change a node's picture, so they are applied without
    // reading any counts.
    const bool stateOnly = image == kImageQueued || image == kImageRefreshing;
    QWidget* top = window();
    const bool hidden = (top && top->isMinimized()) || services_.isHiddenInTray();
    // While the window is minimized or hidden in the tray, the image is still applied but the
    // database read is skipped; countsPending_ records that a recount is owed.
    if (!stateOnly && hidden) {
        countsPending_ = true;
        model_->applyCounts(feedIds, image, nullptr);
        return;
    }
    if (stateOnly) {
        model_->applyCounts(feedIds, image, nullptr);
        return;
    }
    Connection& connection = SharedConnection();
    // Only a folder's own items matter (its picture and what it lists); a feed's total is not
    // shown anywhere, so it is not read.
    std::vector<int> totalsFor;
    // With one id, the total is read for that node whatever its type. Otherwise only folder-like
    // nodes are included, and an empty list means all of them. For example, feedIds {} gives every
    // folder and the Feeds node.
    if (feedIds.size() == 1) {
        totalsFor = feedIds;
    } else {
        const std::unordered_set<int> wanted(feedIds.begin(), feedIds.end());
        for (TFeedNode* n : model_->preorder())
            if (n->isFolderLike() && (wanted.empty() || wanted.count(n->id)))
                totalsFor.push_back(n->id);
    }
    TFeedCounts counts = ReadFeedCounts(connection, feedIds, totalsFor);
    // A search folder holds no items of its own: its count comes from the recount alone.
    for (TFeedNode* n : model_->preorder())
        if (n->type == ntSearchFolder)
            counts.unread[n->id] = n->unreadCount;
    // The title callback runs only for nodes marked titleReload. A failed read returns nothing, so
    // the old caption stays.
    model_->applyCounts(feedIds, image, &counts, [&connection](int id) -> std::optional<QString> {
        try {
            if (std::optional<std::string> title = ReadFeedTitle(connection, id))
                return QString::fromStdString(*title);
        } catch (const std::exception&) {
            // The title stays as it was.
        }
        return std::nullopt;
    });
    // "Feeds" sums every subscription: its count is the launcher's badge.
    for (TFeedNode* n : model_->preorder())
        if (n->type == ntFeeds) {
            // The loop stops at the first Feeds node it finds.
            ShowUnreadTotal(n->unreadCount);
            break;
        }
}

// The ids the item list shows for the current selection, in selection order; preferFocused is
// passed through to the model.
std::vector<int> TFeedTreePane::selectedFeedIds(bool preferFocused) const {
    return model_->selectedFeedIds(view_->selectedNodesInSelectionOrder(), view_->focusedNode(),
                                   preferFocused);
}

// State-only image: updateCounts does no database read for it.
void TFeedTreePane::feedQueued(int feedId) {
    updateCounts({feedId}, kImageQueued);
}

void TFeedTreePane::feedRefreshStarted(int feedId) {
    updateCounts({feedId}, kImageRefreshing);
}

// Like updateCounts, this is posted to the pane's thread when called from a refresh thread.
void TFeedTreePane::feedRefreshFinished(int feedId, int result) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, feedId, result] { feedRefreshFinished(feedId, result); },
            Qt::QueuedConnection);
        return;
    }
    // Result 2 shows the failed image and any other result the plain feed image. Only result 1
    // goes on to touch the list and the tray.
    updateCounts({feedId}, result == 2 ? kImageFailed : kImageFeed);
    if (result != 1)
        return;
    // The list is rebuilt only when it currently shows the refreshed feed.
    const std::vector<int> shown = selectedFeedIds(false);
    if (std::find(shown.begin(), shown.end(), feedId) != shown.end())
        // New rows: the selected items stay selected.
        services_.rebuildList(TDisplayReason::ReselectIds);
    if (services_.isHiddenInTray())
        services_.showNewItemsInTray();
}

// Applies search folder counts from the recount, posting itself to the pane's thread when needed;
// the lambda captures its own copy of the counts.
void TFeedTreePane::setSearchFolderCounts(const std::vector<TSearchFolderCount>& counts) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, counts] { setSearchFolderCounts(counts); }, Qt::QueuedConnection);
        return;
    }
    if (shuttingDown_)
        return;
    for (const TSearchFolderCount& count : counts) {
        TFeedNode* node = model_->nodeById(count.id);
        // Skips ids that are gone or are not search folders, counts without a value, and unchanged
        // counts, so only real changes cause a repaint.
        if (!node || node->type != ntSearchFolder || !count.unread ||
            *count.unread == node->unreadCount)
            continue;
        node->unreadCount = *count.unread;
        model_->nodeChanged(node);
    }
}

// --- Selection ---------------------------------------------------------------------------------

void TFeedTreePane::onSelectionChanged() {
    // Programmatic selection changes from reloads, context menus and creation never refill the
    // list.
    if (suppressSelection_ || creating_)
        return;
    std::vector<TFeedNode*> selected = view_->selectedNodesInSelectionOrder();
    if (selected.empty())
        return;
    // When the first selected node is a search folder, the list shows only its search and the rest
    // of the selection is ignored.
    if (selected.front()->type == ntSearchFolder) {
        services_.runSearchFolder(*selected.front());
        if (TMainReaderForm* w = services_.window())
            w->jobs().searchFolderRequest.Set();
        return;
    }
    TBusyCursor busy;
    commands_["blbRefresh"]->setEnabled(true);
    // An empty result clears the list rather than leaving old rows on screen.
    std::vector<int> ids = selectedFeedIds(false);
    if (!ids.empty())
        services_.fillList(ids);
    else
        services_.clearList();
}

// Stores a folder's expanded state, except while creating_ marks the expands as replays of the
// saved state.
void TFeedTreePane::onExpanded(const QModelIndex& index, bool expanded) {
    if (creating_)
        return;
    if (TFeedNode* n = model_->node(index))
        SetFolderExpanded(n->id, expanded);
}

// --- Context menu --------------------------------------------------------------------------------

TFeedMenuState TFeedTreePane::prepareContextMenu(TFeedNode* node) {
    // Focus the node without touching the selection, so the list keeps what it shows.
    suppressSelection_ = true;
    // suppressSelection_ is set around this call so that moving the focus cannot trigger a list
    // refill.
    view_->selectionModel()->setCurrentIndex(model_->indexOf(node), QItemSelectionModel::NoUpdate);
    suppressSelection_ = false;
    TFeedMenuState state = FeedContextMenuState(*model_, *node);
    // The commands are enabled and shown for this node before the menu opens, so the menu reflects
    // the node under the pointer.
    ApplyFeedMenuState(state, commands_);
    return state;
}

void TFeedTreePane::showContextMenu(const QModelIndex& index, const QPoint& globalPos) {
    TFeedNode* node = model_->node(index);
    // Without a node under the pointer or a menu set on the pane, nothing is shown.
    if (!node || !contextMenu_)
        return;
    prepareContextMenu(node);
    contextMenu_->exec(globalPos);
}

// --- Commands ------------------------------------------------------------------------------------

std::vector<TFeedNode*> TFeedTreePane::commandTargets() const {
    // Commands act on the whole selection only when the focused node is part of it; otherwise they
    // act on the focused node alone. For example, if A and B are selected and C is focused after a
    // right-click, only C is affected.
    TFeedNode* focused = view_->focusedNode();
    std::vector<TFeedNode*> selected = view_->selectedNodesInSelectionOrder();
    if (focused && std::find(selected.begin(), selected.end(), focused) != selected.end())
        return selected;
    if (focused)
        return {focused};
    return {};
}

// Adds a subscription and returns its id, or -1 on failure. With nothing focused, the first
// top-level node decides the placement.
int TFeedTreePane::addFeed(const QString& address) {
    TFeedNode* focused = view_->focusedNode();
    if (!focused && model_->rowCount() > 0)
        focused = model_->node(model_->index(0, 0));
    TAddNodeOptions options;
    options.focusedNodeId = focused ? focused->id : -1;
    options.queueRefresh = [this](int id) { services_.queueFeeds({id}); };
    std::optional<int> feedsId;
    if (TFeedNode* feeds = model_->feedsFolder())
        feedsId = feeds->id;
    std::optional<TBRPlacement> place =
        focused ? PlaceNewNode(focused->id, focused->type, feedsId) : std::nullopt;
    std::string stored;
    try {
        // The address is checked and normalised before anything is stored; a rejected address
        // shows its message and stores nothing.
        stored = SubscribableFeedAddress(address.toStdString());
    } catch (const EFeedAddressError& e) {
        services_.showMessage(QString::fromStdString(e.what()));
        return -1;
    }
    std::unique_ptr<TBRFeed> feed = AddNode(stored, ntFeed, {}, {}, {}, options);
    if (!feed)
        return -1;
    TFeedNode* target = place ? model_->nodeById(place->targetId) : nullptr;
    // The store insert comes first; the model then mirrors it. Without a placement, mode 4 (last
    // child) is used with no target.
    TFeedNode* node = model_->insertNode(ToRow(*feed), target, place ? place->mode : 4);
    node->titleReload = true; // the first refresh brings the feed's own title
    // The target folder is expanded so the new node is visible.
    if (target)
        view_->expand(model_->indexOf(target));
    return feed->id;
}

void TFeedTreePane::deleteSelected() {
    // Deleting needs the Deleted Items node, since ordinary deletes move nodes into it.
    TFeedNode* deleted = model_->deletedItems();
    if (!deleted)
        return;
    std::vector<int> ids;
    for (TFeedNode* n : commandTargets())
        ids.push_back(n->id);
    // Feeds a sync account's server gave are unsubscribed there instead (which moves them to
    // "Deleted Items" here); that step re-reads the tree itself.
    ids = UnsubscribeSyncedFeeds(services_, ids);
    // Fetched again because the unsubscribe step may have reloaded the tree, which replaces every
    // node and makes the earlier pointer stale.
    deleted = model_->deletedItems();
    if (ids.empty() || !deleted)
        return;
    TBusyCursor busy;
    // Each confirmation drops the busy cursor while the question is shown and sets the wait cursor
    // again afterwards, leaving the override stack as TBusyCursor expects.
    std::vector<TDeleteOutcome> outcomes = DeleteNodes(ids, [this](const std::string& question) {
        QApplication::restoreOverrideCursor();
        bool yes = services_.askYesNo(QString::fromStdString(question),
                                      QStringLiteral("Brontle Reader"), QMessageBox::Warning);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return yes;
    });
    // Mirrors each outcome: moved nodes become Deleted Items' first child (mode 3), removed nodes
    // leave the model, other outcomes change nothing, and ids no longer in the model are skipped.
    for (const TDeleteOutcome& outcome : outcomes) {
        TFeedNode* n = model_->nodeById(outcome.id);
        if (!n)
            continue;
        if (outcome.action == TDeleteAction::MovedToDeletedItems)
            model_->moveNode(n, deleted, 3);
        else if (outcome.action == TDeleteAction::DeletedPermanently)
            model_->removeNode(n);
    }
    updateCounts({}, -1);
}

void TFeedTreePane::emptyDeletedItems() {
    TFeedNode* deleted = model_->deletedItems();
    if (!deleted)
        return;
    // Nothing happens unless the user confirms.
    if (!services_.askYesNo(QString::fromUtf8(kEmptyDeletedItemsQuestion.data(),
                                              int(kEmptyDeletedItemsQuestion.size())),
                            QStringLiteral("Brontle Reader"), QMessageBox::Warning))
        return;
    TBusyCursor busy;
    // The store is emptied before the model drops the children, and the list is rebuilt because it
    // may show items from them.
    EmptyFolder(deleted->id);
    model_->removeChildren(deleted);
    services_.rebuildList();
    updateCounts({deleted->id}, -1);
}

void TFeedTreePane::markAll(bool read) {
    TFeedNode* focused = view_->focusedNode();
    if (!focused)
        return;
    TBusyCursor busy;
    // A search folder is marked through its query, taken from the node's description, and not
    // through feed ids; the counts, cache, list and search folders are then brought up to date
    // just as in the feed branch below.
    if (focused->type == ntSearchFolder) {
        // A search folder holds no items of its own: its matches are what it shows.
        std::optional<std::vector<int>> matches;
        try {
            matches = RunIndexQuery(focused->description.toStdString());
        } catch (const std::exception&) {
            // The index cannot answer now: nothing is marked.
        }
        // A failed query or one with no matches marks nothing and skips all the follow-up steps.
        if (!matches || matches->empty())
            return;
        MarkListedItemsRead(SharedConnection(), *matches, read);
        updateCounts({}, -1);
        RefreshCache(SharedConnection());
        services_.rebuildList(TDisplayReason::SameRows);
        if (TMainReaderForm* w = services_.window())
            w->jobs().searchFolderRequest.Set();
        return;
    }
    // Marks what the list would show for the selection, preferring the focused node.
    std::vector<int> ids = selectedFeedIds(true);
    services_.markFeedsItems(ids, read);
    updateCounts(ids, -1);
    RefreshCache(SharedConnection());
    services_.rebuildList(TDisplayReason::SameRows);
    if (TMainReaderForm* w = services_.window())
        w->jobs().searchFolderRequest.Set();
}

void TFeedTreePane::markEverythingRead() {
    TFeedNode* feedsFolder = model_->feedsFolder();
    if (!feedsFolder)
        return;
    TBusyCursor busy;
    // Every feed beneath Feeds. When there are none, nothing is marked or recounted.
    const std::vector<int> ids = feedsBelow(feedsFolder);
    if (ids.empty())
        return;
    services_.markFeedsItems(ids, true);
    updateCounts({}, -1);
    RefreshCache(SharedConnection());
    services_.rebuildList(TDisplayReason::SameRows);
    if (TMainReaderForm* w = services_.window())
        w->jobs().searchFolderRequest.Set();
}

void TFeedTreePane::applyRulesNow() {
    TFeedNode* node = view_->focusedNode();
    if (!node)
        return;
    {
        TBusyCursor busy;
        try {
            RunRules(node->id);
        } catch (const std::exception& e) {
            ShowDialogError(this, e.what());
            return;
        }
    }
    updateCounts({}, -1);
    services_.rebuildList(TDisplayReason::SameRows);
}

void TFeedTreePane::rename() {
    QModelIndex index = view_->currentIndex();
    // Editing starts only when the model flags the current node as editable.
    if (index.isValid() && (model_->flags(index) & Qt::ItemIsEditable))
        view_->edit(index);
}

void TFeedTreePane::onRenamed(TFeedNode* node, const QString& text) {
    TBRFeed feed;
    feed.id = node->id;
    // When the row can no longer be loaded, nothing is stored or sent to the sync server and only
    // the tree keeps the new caption.
    if (!feed.Load())
        return; // the row is gone: only the tree changes
    feed.userEditedTitle = text.toStdString();
    feed.Save();
    RenameOnSyncServer(services_, node->id, feed.userEditedTitle);
}

// Returns an empty string when no node is given or its row cannot be loaded; both callers then
// open nothing.
QString TFeedTreePane::nodeHomePage(const TFeedNode* node) const {
    if (!node)
        return {};
    TBRFeed feed;
    feed.id = node->id;
    if (!feed.Load())
        return {};
    return QString::fromStdString(feed.homePage);
}

// A home page stored before feeds' addresses were checked may still be anything: it is checked
// again on its way out.
void TFeedTreePane::openFeedHome() {
    // OpenableUrl turns the stored text into a URL; the home page is opened only when the result
    // is not empty.
    const QUrl home = OpenableUrl(nodeHomePage(view_->focusedNode()));
    if (!home.isEmpty())
        emit homePageRequested(home);
}

void TFeedTreePane::openHomePageInNewWindow() {
    const QUrl home = OpenableUrl(nodeHomePage(view_->focusedNode()));
    if (!home.isEmpty())
        OpenOnDesktop(home, NoBrowserText(),
                      [self = QPointer<TFeedTreePane>(this)](const QString& text) {
                          if (self)
                              self->services_.showMessage(text);
                      });
}

// Collects the ids of the feeds a refresh covers. A feed gives itself; a folder-like node gives
// every feed anywhere beneath it, searched with an explicit stack; any other node gives nothing.
std::vector<int> TFeedTreePane::feedsBelow(const TFeedNode* node) const {
    std::vector<int> ids;
    if (!node)
        return ids;
    if (node->type == ntFeed) {
        ids.push_back(node->id);
        return ids;
    }
    if (!node->isFolderLike())
        return ids;
    std::vector<const TFeedNode*> pending{node};
    while (!pending.empty()) {
        const TFeedNode* n = pending.back();
        pending.pop_back();
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
            if ((*it)->type == ntFeed)
                ids.push_back((*it)->id);
            pending.push_back(it->get());
        }
    }
    std::reverse(ids.begin(), ids.end());
    return ids;
}

// Walks the whole tree in pre-order, since pushing children in reverse pops them in tree order. A
// special node is skipped together with everything beneath it, so feeds moved to Deleted Items are
// not refreshed.
std::vector<int> TFeedTreePane::feedsForRefreshAll() const {
    std::vector<int> ids;
    std::vector<const TFeedNode*> pending;
    const TFeedNode* root = model_->root();
    for (auto it = root->children.rbegin(); it != root->children.rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        const TFeedNode* n = pending.back();
        pending.pop_back();
        if (model_->isSpecial(n))
            continue; // Deleted Items, Search Folders, Weblog Accounts, Items and the reserved node
        if (n->type == ntFeed)
            ids.push_back(n->id);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            pending.push_back(it->get());
    }
    return ids;
}

void TFeedTreePane::refresh() {
    // Nothing is queued unless the user agrees to go online.
    if (!services_.askGoOnline())
        return;
    std::vector<int> ids = feedsBelow(view_->focusedNode());
    if (!ids.empty())
        services_.queueFeeds(ids);
}

void TFeedTreePane::refreshAll() {
    if (!services_.askGoOnline())
        return;
    std::vector<int> ids = feedsForRefreshAll();
    if (!ids.empty())
        services_.queueFeeds(ids);
}

void TFeedTreePane::editProperties() {
    TFeedNode* node = view_->focusedNode();
    if (!node)
        return;
    // After a confirmed edit, a folder's image is worked out again, since its display option may
    // have changed, and a search folder's query change calls for a recount.
    if (services_.editProperties(*node)) {
        if (node->type == ntFolder)
            node->image = FolderImage(*node);
        if (node->type == ntSearchFolder)
            services_.recountSearchFolders();
    }
    // Repaints even when the dialog was cancelled.
    model_->nodeChanged(node);
}

bool TFeedTreePane::advanceToNextFeed(bool unreadOnly) {
    TFeedNode* next =
        NextNodeToRead(view_->focusedNode(), view_->selectedNodesInSelectionOrder(), unreadOnly);
    if (!next)
        return false;
    const QModelIndex index = model_->indexOf(next);
    // ClearAndSelect leaves the next node as the only selection, which fires onSelectionChanged
    // and so fills the list with it.
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view_->scrollTo(index);
    return true;
}

// True only when the Deleted Items node itself is among the selected nodes.
bool TFeedTreePane::deletedItemsSelected() const {
    TFeedNode* deleted = model_->deletedItems();
    if (!deleted)
        return false;
    for (TFeedNode* n : view_->selectedNodesInSelectionOrder())
        if (n == deleted)
            return true;
    return false;
}

void TFeedTreePane::expandRoot() {
    // Expands the newsbox node, if the model has one.
    if (TFeedNode* root = model_->newsbox())
        view_->expand(model_->indexOf(root));
}

// --- Drag and drop -----------------------------------------------------------------------------

bool TFeedTreePane::dropNodes(TFeedNode* target, TDropPosition position) {
    // The check runs again here because the selection may have changed since the view asked.
    std::vector<TFeedNode*> nodes = view_->selectedNodesInTreeOrder();
    if (!CanDropNodes(*model_, target, position, nodes, view_->focusedNode()))
        return false;
    const int mode = DropAttachMode(*target, position);
    // Every node is attached relative to the same target, so for modes other than 1 they are moved
    // in reverse. For example, moving A then B before T (mode 1) gives A, B, T, and moving B then
    // A after T (mode 2) gives T, A, B.
    if (mode != 1)
        std::reverse(nodes.begin(), nodes.end());
    std::vector<int> moved;
    {
        TBusyCursor busy;
        for (TFeedNode* n : nodes) {
            if (n->type != ntFeed && n->type != ntFolder)
                continue; // only feeds and folders move
            // The model follows only moves the store accepted, and only those ids are sent to the
            // sync server.
            if (MoveNode(n->id, target->id, mode)) {
                model_->moveNode(n, target, mode);
                moved.push_back(n->id);
            }
        }
    }
    MoveOnSyncServer(services_, moved);
    UpdateDeletedFlags();
    updateCounts({}, -1);
    return true;
}

bool TFeedTreePane::dropItems(TFeedNode* target, const std::vector<int>& itemIds) {
    // The drop is refused when the target takes no items dropped on it or when no items are
    // selected.
    if (!CanDropItems(target, TDropPosition::On) || itemIds.empty())
        return false;
    TBusyCursor busy;
    // After the items move, the list is rebuilt and the counts are read again for every node.
    services_.moveItemsToFolder(itemIds, target->id);
    services_.rebuildList();
    updateCounts({}, -1);
    return true;
}

} // namespace brontle
