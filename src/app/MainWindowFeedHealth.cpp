// The window's Feed Health: the dialog with the window's refresh, delete and desktop hand-over;
// and the tree's tooltip for a feed, which says since when and why a failing feed fails.
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowServices.h"
#include "dialogs/FormFeedHealth.h"
#include "dialogs/PlainText.h"
#include "render/BRDateText.h"
#include "store/BRFeedHealth.h"
#include "store/BRTree.h"

namespace brontle {

QString FeedToolTip(int feedId, const std::string& address) {
    QString tip = QString::fromStdString(address);
    try {
        const TBRFeedHealth health = LoadFeedHealth(feedId);
        if (health.failures > 0)
            tip += QStringLiteral("\nFailing since %1 (%2 in a row): %3")
                       .arg(QString::fromStdString(DateTimeToDateText(health.failingSince)))
                       .arg(health.failures)
                       .arg(QString::fromStdString(health.lastError));
        if (health.refreshDisabled)
            tip += QStringLiteral("\nRefresh is switched off.");
    } catch (const std::exception&) {
        // The address alone still helps.
    }
    // The address and the server's error text are outside texts: shown as they are.
    return PlainToolTip(tip);
}

void TMainWindowServices::showFeedHealth() {
    TFeedHealthActions actions;
    actions.retry = [this](const std::vector<int>& feedIds) { queueFeeds(feedIds); };
    actions.remove = [this](const std::vector<int>& feedIds) {
        DeleteNodes(feedIds, [this](const std::string& question) {
            return askYesNo(QString::fromStdString(question), QStringLiteral("Brontle Reader"),
                            QMessageBox::Warning);
        });
        if (window_ && window_->feedTree())
            window_->feedTree()->loadTree();
    };
    ShowFeedHealthDialog(window_, std::move(actions));
}

} // namespace brontle
