#include "app/MainWindowServices.h"

#include "app/AboutText.h"
#include "app/BrowserAddressHistory.h"
#include "app/CommandErrorBoundary.h"
#include "app/DesktopNotifier.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeQueries.h"
#include "app/FeedTreeView.h"
#include "app/ImportOffer.h"
#include "app/ItemListPane.h"
#include "app/LocalFilePage.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowSync.h"
#include "app/NewItemAlerts.h"
#include "app/OfflineState.h"
#include "app/ReaderBars.h"
#include "app/ReadingPane.h"
#include "app/ReadingPaneDisplay.h"
#include "app/RefreshObserver.h"
#include "app/SearchState.h"
#include "app/TrayIcon.h"
#include "app/UpdateChecker.h"
#include "app/WebSearch.h"
#include "common/BRUri.h"
#include "dialogs/BusyCursor.h"
#include "dialogs/FormDefaultReader.h"
#include "dialogs/FormFeedProperties.h"
#include "dialogs/FormFolderProperties.h"
#include "dialogs/FormIntroduction.h"
#include "dialogs/FormNewFeed.h"
#include "dialogs/FormNewFolder.h"
#include "dialogs/FormOptions.h"
#include "dialogs/PlainText.h"
#include "platform/BRPaths.h"
#include "retrieval/BROpml.h"
#include "retrieval/BRSubscribeListener.h"
#include "retrieval/BRUpdater.h"
#include "settings/BROptions.h"
#include "store/BRItemOps.h"
#include "store/BRSchema.h"
#include "store/BRTree.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

namespace brontle {

TMainWindowServices::TMainWindowServices()
    : offlineState_(std::make_unique<TOfflineState>(
          [this](const QString& text, const QString& caption) {
              return askYesNo(text, caption, QMessageBox::Question);
          },
          [this](const QString& text, const QString& caption) { showError(text, caption); })),
      notifier_(std::make_unique<TDesktopNotifier>()) {
    TNewItemAlerts::Hooks hooks;
    hooks.wanted = [this] { return newItemAlertWanted(); };
    hooks.feedTitle = [this](int feedId) { return feedTitle(feedId); };
    alerts_ = std::make_unique<TNewItemAlerts>(*notifier_, std::move(hooks));
}

TMainWindowServices::~TMainWindowServices() {
    // The window stops everything at shutdown; this covers services dropped without one.
    stopListener();
    stopFeedThreads();
}

bool TMainWindowServices::askYesNo(const QString& text, const QString& caption,
                                   QMessageBox::Icon icon) {
    return ShowPlainMessage(window_, icon, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TMainWindowServices::showMessage(const QString& text) {
    ShowPlainMessage(window_, QMessageBox::Information, QStringLiteral("Brontle Reader"), text);
}

void TMainWindowServices::showError(const QString& text, const QString& caption) {
    // Without an owner: it may come while the window is hidden in the notification area.
    ShowPlainMessage(nullptr, QMessageBox::Critical, caption, text);
}

void TMainWindowServices::upgradeSchema() {
    // A failed upgrade leaves the file as it was, so the window still opens on it and the next
    // start tries again; the user learns why from the message. Remaking the search index of a
    // large store once after an update takes a while: the wait cursor says so.
    try {
        TBusyCursor busy;
        UpgradeSchema();
    } catch (const std::exception& e) {
        ReportCommandError(e, window_);
    }
}

bool TMainWindowServices::createSpecialFolders() {
    const bool tree = CreateDefaultTree();
    // A new tree has no Weblog Accounts folder of its own; the folder goes after "Feeds" as on a
    // new database.
    bool weblog = false;
    try {
        weblog = AddWeblogAccountsFolder(SharedConnection());
    } catch (const std::exception& e) {
        ReportCommandError(e, window_);
    }
    return tree || weblog;
}
bool TMainWindowServices::offerEarlierVersionImport() {
    if (!OfferEarlierVersionImport(window_, Options()))
        return false;
    if (window_ && window_->feedTree())
        window_->feedTree()->loadTree();
    return true;
}
bool TMainWindowServices::importDefaultSubscriptions() {
    std::optional<TOpmlImportResult> result;
    try {
        result = ImportDefaultSubscriptions(Options());
    } catch (const std::exception& e) {
        showMessage(QString::fromStdString(e.what()));
        return false;
    }
    if (!result || !result->imported)
        return false;
    // The window reloads the tree on true; the new feeds are queued after that, so their queued
    // state is not lost with the old nodes.
    if (window_ && !result->feedIds.empty())
        QMetaObject::invokeMethod(
            window_, [this, ids = result->feedIds] { queueFeeds(ids); }, Qt::QueuedConnection);
    return true;
}
void TMainWindowServices::startDisplayJob(TWindowJobs& jobs) {
    if (window_ && window_->readingPane()) {
        window_->readingPane()->display().setJobs(&jobs);
        window_->readingPane()->display().startDisplayJob();
    }
    // Old items the retention job took leave the counts and the list at once, not at the next
    // refresh. The job calls from its own thread; the window does the work on its own.
    QPointer<TMainReaderForm> window = window_;
    jobs.onRetentionTookItems([window](int) {
        if (TMainReaderForm* w = window.data())
            QMetaObject::invokeMethod(
                w,
                [w] {
                    if (w->feedTree())
                        w->feedTree()->updateCounts({}, -1);
                    if (w->itemListPane())
                        w->itemListPane()->rebuild(TDisplayReason::ReselectIds);
                },
                Qt::QueuedConnection);
    });
}

void TMainWindowServices::fillStylesMenu(QMenu* styles) {
    if (window_ && window_->readingPane())
        window_->readingPane()->fillStylesMenu(styles);
}
bool TMainWindowServices::showIntroduction() {
    return ShowIntroduction(window_);
}
void TMainWindowServices::showDefaultReaderPrompt() {
    ShowDefaultReaderDialog(window_, GetProgramPath());
}
int TMainWindowServices::listenerPort() const {
    return kSubscribePort;
}

void TMainWindowServices::setListenerActive(bool active) {
    if (!active) {
        stopListener();
        return;
    }
    if (!listener_) {
        TSubscribeListenerOptions options;
        options.port = static_cast<std::uint16_t>(listenerPort());
        // A connection's thread must never wait for the window (which may be stopping the
        // listener): the address is posted to it and the thread moves on.
        QPointer<TMainReaderForm> window = window_;
        listener_ = std::make_unique<TBRSubscribeListener>(
            [this, window](const std::string& address) {
                if (TMainReaderForm* w = window.data())
                    QMetaObject::invokeMethod(
                        w, [this, a = QString::fromStdString(address)] { subscribe(a); },
                        Qt::QueuedConnection);
            },
            options);
    }
    listener_->Start(); // false when another program holds the port: the reader goes on without
}
void TMainWindowServices::recordOfflineState() {
    offlineState_->recordAtStartup();
}
void TMainWindowServices::startUpdateCheck(TWindowJobs& jobs) {
    if (!window_)
        return;
    QPointer<TMainReaderForm> window = window_;
    (new TUpdateChecker(window_))->start(jobs.checkForUpdate, [window](bool restart) {
        if (!window)
            return;
        if (restart)
            window->restartProgram(); // the program's files were replaced: start the new ones
        else
            window->exitProgram(); // the package installer takes over
    });
}
void TMainWindowServices::startConnectionCheck(TWindowJobs&) {
    // The system tells of a changed connection itself; a timer on the main thread covers the
    // periodic pass, so no thread of its own is needed.
    offlineState_->startConnectionCheck();
    // Synced items' changes go out once the reader knows whether it is online.
    syncPush_ = std::make_unique<TSyncPushJob>(*offlineState_, syncPushTiming());
    syncPush_->start();
}
void TMainWindowServices::stopListener() {
    if (listener_)
        listener_->Stop();
}

TRefreshThreadsSettings TMainWindowServices::refreshThreadsSettings() const {
    return {}; // the scheduler on, the limit from the setting MaxConnection
}

TBRRefreshThreads* TMainWindowServices::ensureRefreshThreads() {
    if (threadsStopped_)
        return nullptr; // after shutdown nothing is refreshed any more
    if (!threads_) {
        InstallFeedRetrieval();
        observer_ = std::make_unique<TRefreshObserver>(window_ ? window_->feedTree() : nullptr);
        observer_->setOfflineState(offlineState_.get());
        observer_->setNewItemAlerts(alerts_.get());
        TRefreshThreadsSettings settings = refreshThreadsSettings();
        if (!settings.connectivity) {
            // The scheduler's test runs on its own thread: the state it reads is atomic.
            TOfflineState* state = offlineState_.get();
            settings.connectivity = [state] { return state->connectedForRefresh(); };
        }
        threads_ = std::make_unique<TBRRefreshThreads>(observer_.get(), std::move(settings));
    }
    return threads_.get();
}

void TMainWindowServices::resumeFeedThreads() {
    if (TBRRefreshThreads* threads = ensureRefreshThreads())
        threads->Resume();
}

void TMainWindowServices::stopFeedThreads() {
    threadsStopped_ = true;
    if (threads_)
        threads_->Stop(std::chrono::seconds(1));
    if (syncPush_)
        syncPush_->stop(); // a send in progress is stopped; its changes stay queued
}

QWidget* TMainWindowServices::createItemList(QWidget* parent) {
    return new TItemListPane(window_->commands(), *this, parent);
}

namespace {
TItemListPane* ListOf(TMainReaderForm* window) {
    return window ? window->itemListPane() : nullptr;
}
} // namespace

void TMainWindowServices::setupColumns() {
    if (TItemListPane* list = ListOf(window_))
        list->setupColumns(window_->bars().menu(QStringLiteral("siColumns")));
}

void TMainWindowServices::saveColumns() {
    if (TItemListPane* list = ListOf(window_))
        list->saveColumns();
}

void TMainWindowServices::fitColumns(int firstColumn) {
    if (TItemListPane* list = ListOf(window_))
        list->fitColumns(firstColumn);
}

void TMainWindowServices::fillList(const std::vector<int>& feedIds) {
    if (TItemListPane* list = ListOf(window_))
        list->fillList(TItemFilter::FeedId, feedIds);
}

void TMainWindowServices::clearList() {
    if (TItemListPane* list = ListOf(window_))
        list->clearList();
    else if (window_)
        window_->setItemCountText(QStringLiteral("0 Items"));
}

void TMainWindowServices::rebuildList(TDisplayReason reason) {
    if (TItemListPane* list = ListOf(window_))
        list->rebuild(reason);
}

void TMainWindowServices::followChangedItems() {
    if (TItemListPane* list = ListOf(window_))
        list->followChangedItems();
}

std::vector<int> TMainWindowServices::selectedItemIds() {
    TItemListPane* list = ListOf(window_);
    return list ? list->selectedItemIds() : std::vector<int>{};
}

void TMainWindowServices::moveItemsToFolder(const std::vector<int>& itemIds, int folderId) {
    MoveItemsToFeed(itemIds, folderId);
}

void TMainWindowServices::markFeedsItems(const std::vector<int>& feedIds, bool read) {
    MarkFeedsRead(feedIds, read);
}

void TMainWindowServices::setShowInGroups(bool on) {
    if (TItemListPane* list = ListOf(window_))
        list->setGrouping(on);
}

void TMainWindowServices::setAutoPreview(bool on) {
    if (TItemListPane* list = ListOf(window_))
        list->setAutoPreview(on);
}

void TMainWindowServices::fillAddressHistory(QComboBox* addressBox) {
    FillAddressHistory(addressBox);
}

bool TMainWindowServices::isHiddenInTray() const {
    return window_ && window_->trayIcon() && window_->trayIcon()->hidden();
}
void TMainWindowServices::restoreFromTray() {
    if (window_)
        window_->restoreFromTray();
}
bool TMainWindowServices::askGoOnline() {
    return offlineState_->askGoOnline();
}
void TMainWindowServices::showNewItemsInTray() {
    if (window_ && window_->trayIcon())
        window_->trayIcon()->showNewItems();
}

bool TMainWindowServices::newItemAlertWanted() const {
    if (!Options().GetDesktopAlert() || !window_)
        return false;
    // Minimised counts as out of sight too: where there is no notification area the window
    // minimises instead of hiding.
    return isHiddenInTray() || window_->isMinimized();
}

QString TMainWindowServices::feedTitle(int feedId) const {
    if (window_ && window_->feedTree())
        if (TFeedNode* node = window_->feedTree()->model()->nodeById(feedId))
            if (QString caption = NodeCaption(*node); !caption.isEmpty())
                return caption;
    try {
        if (std::optional<std::string> title = ReadFeedTitle(SharedConnection(), feedId))
            return QString::fromStdString(*title);
    } catch (const std::exception&) {
        // The alert names the feed by its number instead.
    }
    return {};
}

void TMainWindowServices::queueFeeds(const std::vector<int>& feedIds) {
    if (offlineState_->offlineChosen())
        return;
    // Feeds queued before the deferred start-up wait in the queue until the threads resume.
    if (TBRRefreshThreads* threads = ensureRefreshThreads())
        threads->Enqueue(feedIds);
}

void TMainWindowServices::subscribe(const QString& address) {
    // Even an empty address opens the dialog: it then offers the clipboard's address.
    openNewFeedDialog(address.trimmed().toStdString());
}

void TMainWindowServices::addSubscription(const QString& address) {
    if (!window_ || address.trimmed().isEmpty())
        return;
    // Inside a sync account the server subscribes, and the feed comes from there.
    try {
        const std::string stored = SubscribableFeedAddress(address.trimmed().toStdString());
        if (SubscribeInSyncAccount(*this, stored, focusedNodeId()))
            return;
    } catch (const EFeedAddressError&) {
        // The tree's own addition says what is wrong with the address.
    } catch (const std::exception& error) {
        showError(QString::fromStdString(error.what()), QStringLiteral("Subscribe"));
        return;
    }
    window_->feedTree()->addFeed(address);
}

int TMainWindowServices::focusedNodeId() const {
    if (!window_ || !window_->feedTree())
        return -1;
    TFeedTreePane* tree = window_->feedTree();
    if (TFeedNode* focused = tree->view()->focusedNode())
        return focused->id;
    TFeedTreeModel* model = tree->model();
    if (model->rowCount() > 0)
        if (TFeedNode* first = model->node(model->index(0, 0)))
            return first->id;
    return -1;
}

void TMainWindowServices::showAddedNode(int nodeId) {
    if (!window_ || nodeId < 0)
        return;
    TFeedTreePane* tree = window_->feedTree();
    // Reloading makes every node anew: feeds still waiting for their first refresh must keep
    // waiting for the title it brings, and so must the new one.
    std::vector<int> awaitingTitle{nodeId};
    for (TFeedNode* node : tree->model()->preorder())
        if (node->titleReload)
            awaitingTitle.push_back(node->id);
    tree->loadTree();
    for (int id : awaitingTitle)
        if (TFeedNode* node = tree->model()->nodeById(id); node && node->type == ntFeed)
            node->titleReload = true;
    if (TFeedNode* node = tree->model()->nodeById(nodeId)) {
        const QModelIndex index = tree->model()->indexOf(node);
        tree->view()->scrollTo(index);
        tree->view()->setCurrentIndex(index);
    }
}

void TMainWindowServices::newFeed() {
    openNewFeedDialog({});
}

void TMainWindowServices::openNewFeedDialog(const std::string& address) {
    // Addresses come from other programs and local web pages too: however many arrive, one
    // dialog asks at a time and the rest are dropped.
    if (newFeedDialogOpen_)
        return;
    newFeedDialogOpen_ = true;
    struct Closed {
        bool& open;
        ~Closed() { open = false; }
    } closed{newFeedDialogOpen_};
    int added = -1;
    std::vector<int> toQueue;
    bool addedBySync = false;
    TNewFeedHooks hooks;
    // Queued only once the tree shows the node, so the refresh's pictures and title reach it.
    hooks.queueRefresh = [&toQueue](int id) { toQueue.push_back(id); };
    // The dialog's search mode looks for feeds on the web: the words go into the web query box
    // and the feed search shows its results in the reading pane.
    hooks.searchFeeds = [this](const std::string& words) {
        if (!window_)
            return;
        window_->bars().webQueryBox()->setEditText(QString::fromStdString(words));
        window_->searchWeb(0, std::string(kFeedSearchTerms));
    };
    // A place inside a sync account subscribes through its server, which shows the new feed.
    hooks.storeSubscription = [this, &addedBySync](const std::string& address, int focused) {
        std::optional<int> id = SubscribeInSyncAccount(*this, address, focused);
        addedBySync = id.has_value();
        return id;
    };
    // The address is fetched before it is added: a page offers its feeds, a dead address says
    // why. Offline, nothing can be fetched, and the address is added as typed.
    hooks.checkAddress = newFeedAddressCheck_;
    hooks.isOffline = [this] { return offlineState_->offline(); };
    if (ShowNewFeedDialog(window_, address, focusedNodeId(), &added, hooks) && !addedBySync)
        showAddedNode(added);
    if (!toQueue.empty())
        queueFeeds(toQueue);
}

void TMainWindowServices::newFolder() {
    int added = -1;
    if (ShowNewFolderDialog(window_, focusedNodeId(), &added))
        showAddedNode(added);
}

bool TMainWindowServices::editProperties(TFeedNode& node) {
    TNodePropertiesResult result;
    if (node.type == ntFeed) {
        TFeedPropertiesHooks hooks;
        // "Default Settings..." is the Options dialog, and what it applies reaches the window.
        hooks.showFeedOptions = [this](QWidget* parent) { openOptions(parent, opFeeds); };
        result = ShowFeedPropertiesDialog(window_, node.id, node.unreadCount, hooks);
        if (result.applied)
            node.address = result.uri;
    } else if (node.type == ntFolder) {
        result = ShowFolderPropertiesDialog(window_, node.id);
        if (result.applied)
            node.displayOption = static_cast<std::uint8_t>(result.displayOption);
    } else if (node.type == ntSearchFolder) {
        return editSearchFolder(node);
    } else if (node.type == ntWeblogAccount) {
        return editWeblogAccount(node);
    } else {
        return false;
    }
    if (!result.applied)
        return false;
    node.userTitle = QString::fromStdString(result.userEditedTitle);
    return true;
}
void TMainWindowServices::showOptions() {
    openOptions(window_, kOptionsFirstPage);
}

void TMainWindowServices::openOptions(QWidget* parent, int page) {
    TOptionsHooks hooks;
    hooks.currentAddress = [this]() -> std::string {
        return window_ ? window_->bars().addressBox()->currentText().toStdString() : std::string();
    };
    hooks.applied = [this] {
        if (threads_)
            threads_->SetLimit(Options().GetMaxConnection());
        if (window_)
            window_->applyToolbarCaptions();
        setListenerActive(Options().GetUserLand());
    };
    ShowOptionsDialog(parent, page, hooks);
}

void TMainWindowServices::showAbout() {
    QMessageBox::about(window_, QStringLiteral("About Brontle Reader"), AboutText());
}

namespace {
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// The file dialogs' filter: the part before the "|" is already in Qt's form.
QString OpmlFilter() {
    const std::string_view filter = kOpmlFileFilter;
    return Q(filter.substr(0, filter.find('|')));
}
} // namespace

QString TMainWindowServices::chooseOpmlFile(bool forExport) {
    if (!forExport)
        return QFileDialog::getOpenFileName(window_, Q(kImportDialogTitle), {}, OpmlFilter());
    // The export asks about replacing a file itself, once, after the default extension is added.
    QString path =
        QFileDialog::getSaveFileName(window_, Q(kExportDialogTitle), Q(kOpmlProposedFileName),
                                     OpmlFilter(), nullptr, QFileDialog::DontConfirmOverwrite);
    return path;
}

void TMainWindowServices::importSubscriptions() {
    const QString path = chooseOpmlFile(false);
    if (!path.isEmpty())
        importOpmlFile(path);
}

void TMainWindowServices::importOpmlFile(const QString& path) {
    TFeedTreePane* tree = window_ ? window_->feedTree() : nullptr;
    TOpmlImportOptions options;
    options.focusedNodeId = focusedNodeId();
    if (tree) {
        options.onBegin = [tree] { tree->view()->setUpdatesEnabled(false); };
        options.onEnd = [tree] { tree->view()->setUpdatesEnabled(true); };
    }
    TOpmlImportResult result;
    try {
        result = ImportOpmlFile(path.toStdString(), options);
    } catch (const std::exception& e) {
        showMessage(QString::fromStdString(e.what()));
        return;
    }
    if (!result.imported) {
        showMessage(QString::fromStdString(result.error));
        return;
    }
    if (tree)
        tree->loadTree();
    queueFeeds(result.feedIds);
    if (result.feedsRefused > 0)
        showMessage(QStringLiteral("%1 of the file's feeds were left out: only http and https "
                                   "addresses can be subscribed to.")
                        .arg(result.feedsRefused));
}

void TMainWindowServices::exportSubscriptions() {
    QString path = chooseOpmlFile(true);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += Q(kOpmlDefaultExtension).mid(1); // "*.opml" -> ".opml"
    try {
        ExportOpmlFile(path.toStdString(), [this](const std::string& question) {
            return askYesNo(QString::fromStdString(question), Q(kExportDialogTitle),
                            QMessageBox::Question);
        });
    } catch (const std::exception& e) {
        showMessage(QString::fromStdString(e.what()));
    }
}

} // namespace brontle
