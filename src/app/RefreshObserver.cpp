#include "app/RefreshObserver.h"

#include "app/FeedTreePane.h"
#include "app/NewItemAlerts.h"
#include "app/OfflineState.h"

#include <QGuiApplication>

namespace brontle {

TRefreshObserver::TRefreshObserver(TFeedTreePane* tree, QObject* parent)
    : QObject(parent), tree_(tree) {
    active_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { active_ = state == Qt::ApplicationActive; });
}

// The tree pane's state calls post themselves to the main thread when made elsewhere; the
// QPointer is only read here, and the pane outlives the threads in the window's shutdown order.
void TRefreshObserver::FeedQueued(int feedId) {
    if (alerts_)
        alerts_->feedQueued();
    if (TFeedTreePane* tree = tree_.data())
        tree->feedQueued(feedId);
}

void TRefreshObserver::FeedRefreshStarted(int feedId) {
    if (TFeedTreePane* tree = tree_.data())
        tree->feedRefreshStarted(feedId);
}

void TRefreshObserver::FeedRefreshFinished(const TFeedRefreshReport& report) {
    if (TFeedTreePane* tree = tree_.data())
        tree->feedRefreshFinished(report.feedId, report.result);
    if (alerts_)
        alerts_->feedFinished(report.feedId, report.result == 1 ? report.newItems : 0,
                              report.alertTitles);
}

void TRefreshObserver::SetOfflineState(bool offline) {
    offline_ = offline;
    if (offlineState_)
        offlineState_->setOfflineState(offline); // handed to the main thread there
}

bool TRefreshObserver::IsApplicationActive() {
    return active_.load();
}

} // namespace brontle
