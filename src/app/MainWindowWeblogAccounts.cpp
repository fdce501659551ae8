// The window's weblog accounts: the accounts wizard and an account's properties.
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowServices.h"
#include "dialogs/FormWeblogAccounts.h"
#include "store/BRTree.h"
#include "weblog/BRWeblogAccount.h"

namespace brontle {

namespace {

// "Remove" in the wizard deletes as the tree's Delete does: the account goes to "Deleted
// Items", or for good after the question when it is already there.
TWeblogAccountsHooks WindowAccountHooks(TMainWindowServices& services) {
    TWeblogAccountsHooks hooks;
    hooks.removeAccount = [&services](QWidget*, int accountId) {
        auto outcomes = DeleteNodes({accountId}, [&services](const std::string& question) {
            return services.askYesNo(QString::fromStdString(question),
                                     QStringLiteral("Brontle Reader"), QMessageBox::Warning);
        });
        return !outcomes.empty() &&
               (outcomes.front().action == TDeleteAction::MovedToDeletedItems ||
                outcomes.front().action == TDeleteAction::DeletedPermanently);
    };
    return hooks;
}

} // namespace

void TMainWindowServices::showWeblogAccounts() {
    int saved = -1;
    if (!ShowWeblogAccountsDialog(window_, WindowAccountHooks(*this), &saved))
        return;
    if (saved >= 0)
        showAddedNode(saved); // re-reads the tree and makes the account current
    else if (window_ && window_->feedTree())
        window_->feedTree()->loadTree();
}

bool TMainWindowServices::editWeblogAccount(TFeedNode& account) {
    int saved = -1;
    if (!ShowWeblogAccountProperties(window_, account.id, WindowAccountHooks(*this), &saved))
        return false;
    if (auto stored = LoadWeblogAccount(account.id)) {
        account.title = QString::fromStdString(stored->title);
        account.address = stored->uri;
    }
    // The tree pane still holds this node when we return: the tree is re-read afterwards, for
    // the accounts the wizard added or removed meanwhile.
    if (window_)
        QMetaObject::invokeMethod(
            window_,
            [this, saved] {
                if (saved >= 0)
                    showAddedNode(saved);
                else if (window_->feedTree())
                    window_->feedTree()->loadTree();
            },
            Qt::QueuedConnection);
    return true;
}

} // namespace brontle
