#include "app/MainWindowSync.h"

#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowServices.h"
#include "app/OfflineState.h"
#include "dialogs/FormSyncAccount.h"
#include "store/BRTree.h"
#include "sync/BRSyncAccounts.h"
#include "sync/BRSyncRun.h"
#include "sync/BRTtrssClient.h"
#include "weblog/BRWeblogSync.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace brontle {

namespace {

constexpr const char* kSynchroniseCaption = "Synchronise";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// What the worker thread hands back to the window.
struct TSyncOutcome {
    bool cancelled = false;
    std::string error;
};

// Runs a sync step (a sync, a subscription) on a thread of its own, with its own connection to
// the store, while the window keeps painting; the dialog's Cancel stops the transfers, and a step
// stopped before it stored anything leaves the store as it was.
TSyncOutcome RunWithProgress(QWidget* parent, const TSyncAccount& account,
                             const std::function<void(const TSyncOptions&)>& work) {
    QProgressDialog dialog(QStringLiteral("Connecting to %1").arg(Q(account.serverUrl)),
                           QStringLiteral("Cancel"), 0, 0, parent);
    dialog.setWindowTitle(Q(account.title));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);

    std::atomic<bool> cancelled{false};
    QObject::connect(&dialog, &QProgressDialog::canceled, [&cancelled] { cancelled = true; });

    QEventLoop loop;
    TSyncOutcome outcome;
    TSyncOptions options{DefaultSyncHttpSettings(), [&dialog](const std::string& step) {
                             QMetaObject::invokeMethod(
                                 &dialog, [&dialog, text = Q(step)] { dialog.setLabelText(text); },
                                 Qt::QueuedConnection);
                         }};
    options.http.shouldAbort = [&cancelled] { return cancelled.load(); };

    std::thread worker([&] {
        try {
            work(options);
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    dialog.show();
    loop.exec();
    worker.join();
    outcome.cancelled = cancelled.load();
    return outcome;
}

// The tree and the list again after a step that may have added or removed folders and feeds and
// changed read states anywhere in the account.
void ReloadAfterSync(TMainWindowServices& services) {
    TMainReaderForm* window = services.window();
    if (window && window->feedTree()) {
        window->feedTree()->loadTree();
        window->feedTree()->updateCounts({}, -1);
    }
    services.followChangedItems();
}

// Syncs the account behind the progress dialog, then re-reads what the sync may have changed.
void SynchroniseWithProgress(TMainWindowServices& services, const TSyncAccount& account) {
    const TSyncOutcome outcome =
        RunWithProgress(services.window(), account,
                        [&account](const TSyncOptions& options) { RunSync(account, options); });
    // Cancelling is the user's own choice: it needs no message.
    if (!outcome.error.empty() && !outcome.cancelled)
        services.showError(Q(outcome.error), QString::fromLatin1(kSynchroniseCaption));
    ReloadAfterSync(services);
}

bool IsFeedsNode(int nodeId) {
    auto feeds = FindNodeOfType(ntFeeds);
    return feeds && feeds->id == nodeId;
}

// The account's new folder, or a new feed in it, becomes the tree's current node.
void ShowAccountFolder(TMainWindowServices& services, int folderId) {
    TMainReaderForm* window = services.window();
    if (!window || !window->feedTree())
        return;
    TFeedTreePane* tree = window->feedTree();
    tree->loadTree();
    if (TFeedNode* node = tree->model()->nodeById(folderId)) {
        const QModelIndex index = tree->model()->indexOf(node);
        tree->view()->scrollTo(index);
        tree->view()->setCurrentIndex(index);
    }
}

// "Feeds" is where new accounts go: the command there adds one, whose first sync follows at
// once so that the folder fills with the server's feeds.
void AddAccountAndSynchronise(TMainWindowServices& services) {
    if (services.offlineState().offline()) {
        services.showMessage(Q(kSynchroniseOffline));
        return;
    }
    std::optional<TSyncAccount> account = ShowSyncAccountDialog(services.window());
    if (!account)
        return;
    ShowAccountFolder(services, account->folderId);
    SynchroniseWithProgress(services, *account);
    ShowAccountFolder(services, account->folderId);
}

} // namespace

bool SynchroniseAccountOf(TMainWindowServices& services, int nodeId) {
    std::optional<TSyncAccount> account;
    try {
        if (IsFeedsNode(nodeId)) {
            AddAccountAndSynchronise(services);
            return true;
        }
        account = SyncAccountOfNode(nodeId);
    } catch (const std::exception& error) {
        services.showError(Q(error.what()), QString::fromLatin1(kSynchroniseCaption));
        return true;
    }
    if (!account)
        return false;
    if (services.offlineState().offline()) {
        services.showMessage(Q(kSynchroniseOffline));
        return true;
    }
    SynchroniseWithProgress(services, *account);
    return true;
}

namespace {

// The account and the folder of it (its own or a category's) that a new feed by the focused node
// would be placed in, the way the tree places new nodes.
struct TSyncPlace {
    TSyncAccount account;
    int folderId = -1;
};

std::optional<TSyncPlace> SyncPlaceOf(int focusedNodeId) {
    if (focusedNodeId < 0)
        return std::nullopt; // then the tree's first node, never inside an account
    auto focused = ReadNodeBounds(focusedNodeId);
    if (!focused)
        return std::nullopt;
    auto feeds = FindNodeOfType(ntFeeds);
    auto placement = PlaceNewNode(focused->id, focused->type,
                                  feeds ? std::optional<int>(feeds->id) : std::nullopt);
    if (!placement)
        return std::nullopt;
    int folder = placement->targetId;
    if (placement->mode == amAfter) {
        auto parent = ParentOf(placement->targetId);
        if (!parent)
            return std::nullopt;
        folder = parent->id;
    }
    auto account = SyncAccountOfNode(folder);
    if (!account)
        return std::nullopt;
    return TSyncPlace{*account, folder};
}

std::string DisplayTitleOf(int nodeId) {
    Statement q = SharedConnection().Prepare(
        "SELECT COALESCE(NULLIF(UserEditedTitle, ''), Title) FROM Feed WHERE Id = :Id");
    q.Bind("Id", nodeId);
    return q.Step() ? q.Text(0) : std::string();
}

} // namespace

std::optional<int> SubscribeInSyncAccount(TMainWindowServices& services, const std::string& address,
                                          int focusedNodeId) {
    std::optional<TSyncPlace> place = SyncPlaceOf(focusedNodeId);
    if (!place)
        return std::nullopt;
    if (services.offlineState().offline())
        throw ESyncError(kSynchroniseOffline);
    int added = -1;
    const TSyncOutcome outcome =
        RunWithProgress(services.window(), place->account, [&](const TSyncOptions& options) {
            added = SubscribeSyncFeed(place->account, address, place->folderId, options);
        });
    if (outcome.cancelled)
        throw ESyncError("The subscription was cancelled.");
    if (!outcome.error.empty())
        throw ESyncError(outcome.error);
    ReloadAfterSync(services);
    ShowAccountFolder(services, added);
    return added;
}

std::vector<int> UnsubscribeSyncedFeeds(TMainWindowServices& services,
                                        const std::vector<int>& nodeIds) {
    std::vector<int> local;
    bool changed = false;
    for (int id : nodeIds) {
        std::optional<TSyncAccount> account;
        try {
            if (IsSyncedFeed(id))
                account = SyncAccountOfNode(id);
        } catch (const std::exception& error) {
            services.showError(Q(error.what()), QString::fromLatin1(kSynchroniseCaption));
            continue;
        }
        if (!account) {
            local.push_back(id);
            continue;
        }
        if (services.offlineState().offline()) {
            services.showMessage(Q(kSynchroniseOffline));
            continue;
        }
        // The server forgets the feed for every reader of the account: worth a question even
        // though the feed itself only moves to "Deleted Items" here.
        const QString question =
            QStringLiteral("Unsubscribe from \"%1\" on %2? The feed moves to Deleted Items.")
                .arg(Q(DisplayTitleOf(id)), Q(account->serverUrl));
        if (!services.askYesNo(question, QStringLiteral("Brontle Reader"), QMessageBox::Warning))
            continue;
        const TSyncOutcome outcome =
            RunWithProgress(services.window(), *account, [id](const TSyncOptions& options) {
                UnsubscribeSyncFeed(id, options);
            });
        if (!outcome.error.empty() && !outcome.cancelled)
            services.showError(Q(outcome.error), QString::fromLatin1(kSynchroniseCaption));
        changed = changed || outcome.error.empty();
    }
    if (changed)
        ReloadAfterSync(services);
    return local;
}

namespace {

// The account of a synced feed whose server can rename and move feeds.
std::optional<TSyncAccount> EditableSyncAccountOf(TMainWindowServices& services, int nodeId) {
    std::optional<TSyncAccount> account;
    try {
        if (IsSyncedFeed(nodeId))
            account = SyncAccountOfNode(nodeId);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!account || account->kind != TSyncKind::GoogleReader || services.offlineState().offline())
        return std::nullopt;
    return account;
}

void ShowFailure(TMainWindowServices& services, const TSyncOutcome& outcome) {
    if (!outcome.error.empty() && !outcome.cancelled)
        services.showError(Q(outcome.error), QString::fromLatin1(kSynchroniseCaption));
}

} // namespace

void RenameOnSyncServer(TMainWindowServices& services, int nodeId, const std::string& title) {
    std::optional<TSyncAccount> account = EditableSyncAccountOf(services, nodeId);
    if (!account || title.empty())
        return;
    ShowFailure(services,
                RunWithProgress(services.window(), *account, [&](const TSyncOptions& options) {
                    RenameSyncFeed(nodeId, title, options);
                }));
}

void MoveOnSyncServer(TMainWindowServices& services, const std::vector<int>& nodeIds) {
    for (int id : nodeIds) {
        std::optional<TSyncAccount> account = EditableSyncAccountOf(services, id);
        if (!account)
            continue;
        ShowFailure(services,
                    RunWithProgress(services.window(), *account, [id](const TSyncOptions& options) {
                        MoveSyncFeed(id, options);
                    }));
    }
}

} // namespace brontle
