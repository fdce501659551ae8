#pragma once
// The main window's one door to the work that other parts of the program do: the item list, the
// reading pane's pages, search, tray and offline state, the refresh threads, the subscribe
// listener, imports, updates, dialogs and the weblog editor. The window and its panes call these
// and nothing else of those parts, so each part plugs in here by overriding its own methods.
// The defaults are what the program does while a part is not there yet.
#include "app/ItemListRows.h"
#include "app/SyncPushJob.h"
#include "dialogs/FeedAddressChecker.h"

#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QMenu;
class QWidget;

namespace brontle {

class TBRRefreshThreads;
class TBRSubscribeListener;
class TDesktopNotifier;
class TLocalFeedPages;
struct TLocalFile;
class TMainReaderForm;
class TNewItemAlerts;
class TOfflineState;
class TRefreshObserver;
struct TFeedNode;
struct TRefreshThreadsSettings;
struct TWindowJobs;

class TMainWindowServices {
public:
    TMainWindowServices();
    // Stops the listener and the refresh threads if the window did not.
    virtual ~TMainWindowServices();
    TMainWindowServices(const TMainWindowServices&) = delete;
    TMainWindowServices& operator=(const TMainWindowServices&) = delete;

    void attach(TMainReaderForm* window) { window_ = window; }
    TMainReaderForm* window() const { return window_; }

    // --- Questions and messages (tests answer them without a person) -----------------------
    virtual bool askYesNo(const QString& text, const QString& caption, QMessageBox::Icon icon);
    virtual void showMessage(const QString& text);
    // An error in a box of its own, with its own caption.
    virtual void showError(const QString& text, const QString& caption);

    // --- Store -------------------------------------------------------------------------------
    // Brings an older database file up to the current schema.
    virtual void upgradeSchema();
    // The special folders of a new tree; true when they had to be made.
    virtual bool createSpecialFolders();

    // --- Deferred start-up, in its order ---------------------------------------------------
    // Offers the import of the earlier version's data; true when it was offered (the special
    // folders are then left to the import).
    virtual bool offerEarlierVersionImport();
    // Imports the default subscription list when it is due; true when the tree changed.
    virtual bool importDefaultSubscriptions();
    virtual void startDisplayJob(TWindowJobs& jobs);
    virtual void startSearchJobs(TWindowJobs& jobs);
    virtual void fillStylesMenu(QMenu* styles);
    // True when the introduction was shown (the setting that asks for it is then cleared).
    virtual bool showIntroduction();
    virtual void showDefaultReaderPrompt();
    virtual void setListenerActive(bool active);
    virtual void recordOfflineState();
    virtual void startUpdateCheck(TWindowJobs& jobs);
    virtual void startConnectionCheck(TWindowJobs& jobs);
    virtual void resumeFeedThreads();

    // --- Shutdown ----------------------------------------------------------------------------
    virtual void stopListener();
    virtual void stopFeedThreads();

    // --- Item list ---------------------------------------------------------------------------
    // The item grid ("acgFeedItem") inside the Items panel.
    virtual QWidget* createItemList(QWidget* parent);
    virtual void setupColumns();
    virtual void saveColumns();
    virtual void fitColumns(int firstColumn);
    // Shows the items of these feeds ("FeedId" in the list's terms).
    virtual void fillList(const std::vector<int>& feedIds);
    // Empties the list and shows "0 Items".
    virtual void clearList();
    // Re-reads the list as it is; `reason` tells the display why (mark-all, delete, ...).
    virtual void rebuildList(TDisplayReason reason = TDisplayReason::NewList);
    // The list and the reading pane follow a change a command made to the listed items.
    void followChangedItems();
    virtual std::vector<int> selectedItemIds();
    // Moves items into a folder (stored under the folder's id, the first origin kept).
    virtual void moveItemsToFolder(const std::vector<int>& itemIds, int folderId);
    // Sets the status of every item of these feeds (read or unread).
    virtual void markFeedsItems(const std::vector<int>& feedIds, bool read);
    virtual void setShowInGroups(bool on);
    virtual void setAutoPreview(bool on);
    // The item menu's weblog and comment commands, for one item (the comment ones for the
    // item's comment address or several items).
    virtual void resolveConflict(int itemId);
    virtual void deleteFromServer(int itemId);
    virtual void editItem(int itemId);
    virtual void newComment(int itemId, const QString& postAddress);
    virtual void refreshComments(const std::vector<int>& itemIds);
    // The choices under the tree's "Synchronise": the last 5, 10 or 15 items, or a number asked
    // in the "Synchronise" dialog; 0 when nothing was chosen.
    virtual int chooseSynchroniseCount();
    // Synchronises the first `count` posts of the item list, then stores the focused account's
    // latest server posts that are new here.
    virtual void synchronisePosts(int count);
    // The message boxes of the post and comment commands (tests answer them).
    virtual void showPostMessage(const QString& text, const QString& caption,
                                 QMessageBox::Icon icon);

    // --- Reading pane ------------------------------------------------------------------------
    virtual void fillAddressHistory(QComboBox* addressBox);

    // --- Search ------------------------------------------------------------------------------
    // The search bar's command: the box's text goes to the top of its list, then its matches
    // are listed, unless the index is not ready ("Search Error").
    virtual void runSearchBar();
    // Lists the matches of a query; false when it could not run (the list stays as it was, and
    // an empty index is pointed out).
    virtual bool searchItems(const QString& text);
    // Whether the index answers (the catalogue job's flag).
    bool searchIndexAvailable() const;
    // The search's message boxes ("Search Error", "Index Size Empty"), without an owner.
    virtual void showSearchMessage(const QString& text, const QString& caption,
                                   QMessageBox::Icon icon);
    class TSearchState;
    virtual void runSearchFolder(const TFeedNode& searchFolder);
    virtual void recountSearchFolders();
    // "Search Folder Properties"; true when the node changed (OK).
    virtual bool editSearchFolder(TFeedNode& searchFolder);

    // --- Tray and offline state ----------------------------------------------------------------
    virtual bool isHiddenInTray() const;
    virtual void restoreFromTray();
    // Asks to go online when working offline; true when online afterwards.
    virtual bool askGoOnline();
    virtual void showNewItemsInTray();
    // The offline flag, the user's choice and the connection test; the window attaches its
    // button and status panel, the scheduler asks it before each cycle.
    TOfflineState& offlineState() const { return *offlineState_; }
    // Sends synced items' read and flag changes in the background; null before the start-up
    // started it.
    TSyncPushJob* syncPush() const { return syncPush_.get(); }
    // The desktop alerts for new items (one per refresh pass while the window is out of sight).
    TDesktopNotifier& desktopNotifier() const { return *notifier_; }
    TNewItemAlerts& newItemAlerts() const { return *alerts_; }

    // --- Refresh -----------------------------------------------------------------------------
    // Puts feeds on the refresh queue (the refresh threads report back through the tree pane's
    // FeedQueued, FeedRefreshStarted and FeedRefreshFinished). While the user works offline
    // nothing is queued: the scheduler takes the feeds up once the reader is online again.
    virtual void queueFeeds(const std::vector<int>& feedIds);

    // --- Dialogs and editors -----------------------------------------------------------------
    // A subscription handed over by another instance or the listener: the New Feed dialog with
    // the address filled in, where the user confirms it. While that dialog is open, further
    // addresses are dropped.
    virtual void subscribe(const QString& address);
    // The reading pane's Subscribe button: the discovered feed goes into the tree at once (where
    // the focused node dictates) and is queued, without a dialog.
    virtual void addSubscription(const QString& address);
    virtual void newFeed();
    virtual void newFolder();
    virtual void newSearchFolder();
    // Properties of a node; true when the node changed (OK).
    virtual bool editProperties(TFeedNode& node);
    virtual void showOptions();
    virtual void showAbout();
    // The weblog editor with this body (the "/w" hand-off); an empty body starts a blank post.
    virtual void openWeblogEditor(const QString& body);
    // New > Weblog Item...: a blank post in the editor.
    virtual void newWeblogItem();
    // "Weblog This": the editor filled from the current item or page.
    virtual void weblogThis();
    virtual void emailThis();
    // Hands a mailto: address to the desktop's mail program ("E-mail This").
    virtual void openMailAddress(const QUrl& address);
    // The tree's "Synchronise" on the focused node (a weblog account).
    virtual void synchronise();
    // Tools > Weblog Accounts...: the accounts wizard.
    virtual void showWeblogAccounts();
    // Tools > Feed Health...: the feeds' refresh record, with Retry, Disable Refresh, Delete and
    // Open Home Page.
    virtual void showFeedHealth();
    // A weblog account's properties; true when the node changed (OK).
    virtual bool editWeblogAccount(TFeedNode& account);
    virtual void importSubscriptions();
    virtual void exportSubscriptions();
    // Imports a subscription list into the tree (into the focused folder, else "Feeds") and
    // queues its new feeds; problems are shown, nothing is added then.
    void importOpmlFile(const QString& path);
    // A file the desktop handed over (an absolute path): a subscription list is offered for
    // import, a feed is shown as a page of its items (and the web address it names as its own
    // offered for subscription), anything else is reported. Nothing is subscribed to the file.
    void openLocalFile(const QString& path);

    // The refresh threads once made (resumeFeedThreads or the first queueFeeds), else null.
    TBRRefreshThreads* refreshThreads() const { return threads_.get(); }
    // The subscribe listener once made (setListenerActive), else null.
    TBRSubscribeListener* listener() const { return listener_.get(); }
    // How New Feed checks an address before adding it (the program sets the network's; none:
    // added unchecked).
    void setNewFeedAddressCheck(TFeedAddressCheckFunction check) {
        newFeedAddressCheck_ = std::move(check);
    }

protected:
    // How the refresh threads are made; tests run them without the scheduler.
    virtual TRefreshThreadsSettings refreshThreadsSettings() const;

    // The file an import reads or an export writes, from a file dialog; empty when cancelled.
    virtual QString chooseOpmlFile(bool forExport);
    // The port the subscribe listener binds; tests ask for a free one with 0.
    virtual int listenerPort() const;
    // How often the sync push looks at its queue and when it tries again.
    virtual TSyncPushTiming syncPushTiming() const { return {}; }

    TMainReaderForm* window_ = nullptr;

private:
    TBRRefreshThreads* ensureRefreshThreads();
    // The tree's focused node, else its first node (where a new node goes), or -1.
    int focusedNodeId() const;
    // The New Feed dialog; what it adds becomes the current node and is queued.
    void openNewFeedDialog(const std::string& address);
    // Re-reads the tree after a dialog added a node and makes that node current.
    void showAddedNode(int nodeId);
    // The Options dialog on a page; every Apply reaches the refresh threads, bars and listener.
    void openOptions(QWidget* parent, int page);
    // Whether a new-item alert is wanted now: the setting, and the window out of sight.
    bool newItemAlertWanted() const;
    QString feedTitle(int feedId) const;
    // Shows a feed file's items in the reading pane; false when there was nothing to show.
    bool showLocalFeed(const TLocalFile& file);

    // Made before, and so gone after, the refresh threads that report to them.
    std::unique_ptr<TOfflineState> offlineState_;
    std::unique_ptr<TSyncPushJob> syncPush_;
    std::unique_ptr<TDesktopNotifier> notifier_;
    std::unique_ptr<TNewItemAlerts> alerts_;
    std::unique_ptr<TRefreshObserver> observer_;
    std::unique_ptr<TBRRefreshThreads> threads_;
    bool threadsStopped_ = false;
    std::unique_ptr<TBRSubscribeListener> listener_;
    bool newFeedDialogOpen_ = false;
    TFeedAddressCheckFunction newFeedAddressCheck_; // none: New Feed adds unchecked
    // The pages of feed files opened from the desktop, made on first use.
    std::unique_ptr<TLocalFeedPages> localPages_;
    // search
    std::unique_ptr<TSearchState> search_;
    // weblog editor: a new editor window, shown, asking this window about the offline state
    // and conflicts.
    class TWeblogEditorForm* newWeblogEditor();
};

} // namespace brontle
