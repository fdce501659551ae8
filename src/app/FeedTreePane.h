#pragma once
// The feed tree pane: loads the tree from the store, keeps counts and state pictures current,
// and carries out the pane's commands (delete, empty Deleted Items, mark all, rename, refresh,
// home page, drag and drop). Every change goes to the table first and is then mirrored in the
// tree, so the two never disagree.
#include "app/FeedTreeModel.h"
#include "app/FeedTreeRules.h"
#include "store/BRSearch.h"

#include <QWidget>

#include <vector>

class QMenu;

namespace brontle {

class TFeedTreeView;
class TMainWindowServices;
class TReaderCommands;

class TFeedTreePane : public QWidget {
    Q_OBJECT
public:
    TFeedTreePane(TReaderCommands& commands, TMainWindowServices& services,
                  QWidget* parent = nullptr);

    TFeedTreeModel* model() const { return model_; }
    TFeedTreeView* view() const { return view_; }
    void setContextMenu(QMenu* menu) { contextMenu_ = menu; }

    // --- Operations of the window that other parts call ------------------------------------
    void loadTree();
    // Reads the tree anew after another program changed it: the selection, the focused node and
    // the feeds waiting for their first title stay as they were, and the list is left alone.
    void reloadKeepingSelection();
    // Counts for these nodes (all when empty) and, with an image of 0 or more, a new state
    // picture. Skips the database while the window is minimised or in the tray (unless the
    // picture says queued or refreshing) and remembers that counts are pending.
    void updateCounts(const std::vector<int>& feedIds, int image);
    std::vector<int> selectedFeedIds(bool preferFocused) const;
    // updateCounts and these three are safe from any thread: a worker's call is carried out by
    // the main thread.
    void feedQueued(int feedId);
    void feedRefreshStarted(int feedId);
    // result: 1 new items, 2 failure, anything else done without news.
    void feedRefreshFinished(int feedId, int result);
    // The unread matches of the search folders from a recount; a folder without a count (its
    // query could not run) keeps the one it shows. Safe from any thread like updateCounts.
    void setSearchFolderCounts(const std::vector<TSearchFolderCount>& counts);

    bool countsPending() const { return countsPending_; }
    void setCountsPending(bool pending) { countsPending_ = pending; }
    void setCreating(bool creating) { creating_ = creating; }
    void setShuttingDown(bool down) { shuttingDown_ = down; }

    // --- Commands ----------------------------------------------------------------------------
    // Adds a feed (a hand-off from another instance) where a new subscription goes, and queues it.
    // An address that cannot be subscribed to (see SubscribableFeedAddress) is refused with a
    // message and gives -1.
    int addFeed(const QString& address);
    void deleteSelected();
    void emptyDeletedItems();
    void markAll(bool read);
    // Marks every item of every subscription read (the notification area's Mark All as Read).
    void markEverythingRead();
    // Runs the user's rules over the stored items of the focused feed or folder (Apply Rules
    // Now), then shows the counts and the list as they leave them.
    void applyRulesNow();
    void rename();
    // These open the focused feed's home page only when it is a web or mail address
    // (OpenableUrl).
    void openFeedHome();
    void openHomePageInNewWindow();
    void refresh();
    void refreshAll();
    void editProperties();
    void expandRoot();
    // Moves the selection to the next node to read (NextNodeToRead) and lists it; false when
    // there is none.
    bool advanceToNextFeed(bool unreadOnly);
    // True when "Deleted Items" is among the selected nodes.
    bool deletedItemsSelected() const;

    // Context menu for a node (focuses it without changing the list); returns the menu state
    // applied to the commands.
    TFeedMenuState prepareContextMenu(TFeedNode* node);
    // A drop of the selected nodes on `target`; false when it is refused.
    bool dropNodes(TFeedNode* target, TDropPosition position);
    bool dropItems(TFeedNode* target, const std::vector<int>& itemIds);

    // The node ids below a node that Refresh queues, and the feeds Refresh All queues.
    std::vector<int> feedsBelow(const TFeedNode* node) const;
    std::vector<int> feedsForRefreshAll() const;

signals:
    void homePageRequested(const QUrl& url);

private:
    void onSelectionChanged();
    void onExpanded(const QModelIndex& index, bool expanded);
    void onRenamed(TFeedNode* node, const QString& text);
    void showContextMenu(const QModelIndex& index, const QPoint& globalPos);
    std::vector<TFeedNode*> commandTargets() const;
    QString nodeHomePage(const TFeedNode* node) const;
    void connectCommands();

    TReaderCommands& commands_;
    TMainWindowServices& services_;
    TFeedTreeModel* model_ = nullptr;
    TFeedTreeView* view_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    bool countsPending_ = false;
    bool creating_ = true;
    bool shuttingDown_ = false;
    bool suppressSelection_ = false;
};

} // namespace brontle
