// The window's post synchronisation, conflicts, deletion from the server and comments.
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/ItemListPane.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowServices.h"
#include "app/MainWindowSync.h"
#include "app/OfflineState.h"
#include "dialogs/BusyCursor.h"
#include "dialogs/FormCommentPost.h"
#include "dialogs/FormResolveConflict.h"
#include "dialogs/FormSynchronise.h"
#include "retrieval/BRUpdater.h"
#include "store/BRDatabase.h"
#include "weblog/BRWeblogProxy.h"
#include "weblog/BRWeblogSync.h"

#include <QCursor>
#include <QMenu>

#include <algorithm>

namespace brontle {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

TItemListPane* PostList(TMainReaderForm* window) {
    return window ? window->itemListPane() : nullptr;
}

TFeedNode* FocusedNode(TMainReaderForm* window) {
    if (!window || !window->feedTree())
        return nullptr;
    return window->feedTree()->view()->focusedNode();
}

} // namespace

// Pops a menu at the mouse pointer and returns 5, 10 or 15 for the fixed choices, or the number
// asked for under "Last x Items", with 0 when that dialog gives none. Dismissing the menu also
// gives 0, which the caller takes as nothing to do.
int TMainWindowServices::chooseSynchroniseCount() {
    QMenu menu(window_);
    QAction* last5 = menu.addAction(QStringLiteral("Last &5 Items"));
    QAction* last10 = menu.addAction(QStringLiteral("Last &10 Items"));
    QAction* last15 = menu.addAction(QStringLiteral("Last 1&5 Items"));
    QAction* lastX = menu.addAction(QStringLiteral("Last &x Items"));
    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen == last5)
        return 5;
    if (chosen == last10)
        return 10;
    if (chosen == last15)
        return 15;
    if (chosen == lastX)
        return AskSynchroniseCount(window_).value_or(0);
    return 0;
}

void TMainWindowServices::synchronise() {
    // A folder of a Tiny Tiny RSS account (or anything inside it) syncs with its server instead.
    if (TFeedNode* focused = FocusedNode(window_);
        focused && focused->type != ntWeblogAccount && SynchroniseAccountOf(*this, focused->id))
        return;
    // A count of 0 means the menu was dismissed or no number was given, so nothing is
    // synchronised.
    if (const int count = chooseSynchroniseCount(); count >= 1)
        synchronisePosts(count);
}

void TMainWindowServices::synchronisePosts(int count) {
    // Offline, the user is told so and nothing is sent or fetched.
    if (offlineState().offline()) {
        showPostMessage(Q(kSynchroniseOffline), QStringLiteral("Brontle Reader"),
                        QMessageBox::Information);
        return;
    }
    // The ids of the list's first `count` rows are sent. A negative count is clamped to 0 before
    // the size cast, so -3 asks for no rows rather than a huge number. Without an item list pane
    // the vector stays empty.
    std::vector<int> listed;
    if (TItemListPane* list = PostList(window_))
        listed = list->list().IdsAt(0, static_cast<std::size_t>(std::max(0, count)));
    TFeedNode* focused = FocusedNode(window_);
    // A focused weblog account limits the run to that account; any other node, or none, passes -1.
    const int accountId = focused && focused->type == ntWeblogAccount ? focused->id : -1;
    TSynchroniseResult result;
    // A server's fault over one post does not stop the others: the faults are gathered and
    // shown together once the run is over, each once.
    std::vector<std::string> faults;
    {
        // The wait cursor and the fault reporter last only for the run. The cursor is back to
        // normal before any message box opens, and faults raised afterwards are not gathered.
        TBusyCursor busy;
        const TScopedWeblogFaultReporter reporter([&faults](const std::string& message) {
            if (std::find(faults.begin(), faults.end(), message) == faults.end())
                faults.push_back(message);
        });
        result = SynchronisePosts(listed, count, accountId);
    }
    // The result's own error is taken out of the gathered faults so it shows once, after them. For
    // example, faults "A" and "B" with error "B" show A, then B.
    if (!result.error.empty())
        std::erase(faults, result.error);
    for (const std::string& fault : faults)
        showPostMessage(Q(fault), QStringLiteral("Synchronise"), QMessageBox::Critical);
    if (!result.error.empty())
        showPostMessage(Q(result.error), QStringLiteral("Synchronise"), QMessageBox::Critical);
    if (result.conflict)
        showPostMessage(Q(kAtLeastOneConflict), QStringLiteral("Brontle Reader"),
                        QMessageBox::Warning);
    // Only the focused node's counts are updated. The node was looked up before the run.
    if (window_ && window_->feedTree() && focused)
        window_->feedTree()->updateCounts({focused->id}, -1);
    followChangedItems();
}

// The wait cursor is already up while the question is asked.
void TMainWindowServices::deleteFromServer(int itemId) {
    TBusyCursor busy;
    if (!askYesNo(Q(kDeletePostQuestion), Q(kDeletePostCaption), QMessageBox::Warning))
        return;
    int accountId = -1;
    // The post's account is read before deleting, while the post can still be loaded. A post that
    // cannot be loaded leaves the account at -1, so no counts are updated.
    try {
        if (auto post = LoadWeblogPost(itemId))
            accountId = post->feedId;
        DeleteWeblogPost(itemId);
    } catch (const EWeblogError& error) {
        // The post stays here as it is: the server still has it, or it could not be asked.
        showPostMessage(Q(error.what()), Q(kDeletePostCaption), QMessageBox::Critical);
        return;
    }
    if (window_ && window_->feedTree() && accountId >= 0)
        window_->feedTree()->updateCounts({accountId}, -1);
    followChangedItems();
}

void TMainWindowServices::resolveConflict(int itemId) {
    // The list follows changes only when the dialog reports that it applied something.
    if (ShowResolveConflictDialog(window_, itemId))
        followChangedItems();
}

void TMainWindowServices::newComment(int itemId, const QString& postAddress) {
    ShowCommentPostDialog(window_, itemId, postAddress.toStdString());
}

void TMainWindowServices::refreshComments(const std::vector<int>& itemIds) {
    // The comment feeds are fetched here, on the window's own command: the fetch may be needed
    // before the refresh threads have ever started.
    InstallFeedRetrieval();
    bool changed = false;
    {
        TBusyCursor busy;
        Connection& connection = SharedConnection();
        // Items that no longer load are skipped. The save is written before `|| changed` so it
        // runs for every refreshed item, even after an earlier one has already set the flag.
        for (int id : itemIds) {
            TBRFeedItem item;
            item.id = id;
            if (!item.LoadById())
                continue;
            if (item.RefreshComments(connection))
                changed = item.SaveCommentFeedState(connection) || changed;
        }
    }
    // When no comment feed state was saved, neither the tree nor the list is touched.
    if (!changed)
        return;
    if (window_ && window_->feedTree())
        window_->feedTree()->updateCounts({}, -1);
    rebuildList(TDisplayReason::SameRows);
}

void TMainWindowServices::showPostMessage(const QString& text, const QString& caption,
                                          QMessageBox::Icon icon) {
    // The box is modal and owned by the window, unlike the search messages, which have no owner.
    QMessageBox box(icon, caption, text, QMessageBox::Ok, window_);
    box.setTextFormat(Qt::PlainText); // servers' faults and post titles are text, never markup
    box.exec();
}

} // namespace brontle
