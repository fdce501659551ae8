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
#include <QPointer>
#include <QProgressDialog>

#include <atomic>
#include <exception>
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

// Runs the sync on a thread of its own (with its own connection to the store) while the window
// keeps painting; the dialog's Cancel stops the transfers, and a sync stopped before it stored
// anything leaves the store as it was.
TSyncOutcome RunWithProgress(QWidget* parent, const TSyncAccount& account) {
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
    QPointer<QProgressDialog> shown(&dialog);
    TSyncOutcome outcome;
    TSyncOptions options{DefaultSyncHttpSettings(), [&dialog](const std::string& step) {
                             QMetaObject::invokeMethod(
                                 &dialog, [&dialog, text = Q(step)] { dialog.setLabelText(text); },
                                 Qt::QueuedConnection);
                         }};
    options.http.shouldAbort = [&cancelled] { return cancelled.load(); };

    std::thread worker([&] {
        try {
            RunSync(account, options);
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

// Syncs the account behind the progress dialog, then re-reads what the sync may have changed.
void SynchroniseWithProgress(TMainWindowServices& services, const TSyncAccount& account) {
    TMainReaderForm* window = services.window();
    const TSyncOutcome outcome = RunWithProgress(window, account);
    // Cancelling is the user's own choice: it needs no message.
    if (!outcome.error.empty() && !outcome.cancelled)
        services.showError(Q(outcome.error), QString::fromLatin1(kSynchroniseCaption));
    // The sync may have added or removed folders and feeds and changed read states anywhere in
    // the account.
    if (window && window->feedTree()) {
        window->feedTree()->loadTree();
        window->feedTree()->updateCounts({}, -1);
    }
    services.rebuildList(TDisplayReason::ReselectIds);
}

bool IsFeedsNode(int nodeId) {
    auto feeds = FindNodeOfType(ntFeeds);
    return feeds && feeds->id == nodeId;
}

// The account's new folder becomes the tree's current node.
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

} // namespace brontle
