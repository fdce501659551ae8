#include "app/OfflineState.h"

#include "app/ConnectionPanel.h"

#include <QAction>
#include <QNetworkInformation>
#include <QSignalBlocker>
#include <QThread>

namespace brontle {

namespace {

// The last reachability Qt reported, for readers on any thread; "unknown" until a backend is
// loaded, and for good when there is none.
std::atomic<int> gReachability{static_cast<int>(QNetworkInformation::Reachability::Unknown)};

} // namespace

void WatchSystemConnection() {
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* info = QNetworkInformation::instance();
    gReachability = static_cast<int>(info->reachability());
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info,
                     [](QNetworkInformation::Reachability reachability) {
                         gReachability = static_cast<int>(reachability);
                     });
}

bool SystemReportsConnection() {
    // Only a definite "disconnected" counts: a backend that cannot tell, or a network that
    // reaches only the local site (where feeds may well live), keeps the reader working.
    return gReachability.load() !=
           static_cast<int>(QNetworkInformation::Reachability::Disconnected);
}

TOfflineState::TOfflineState(Ask ask, ShowError showError, QObject* parent)
    : QObject(parent), ask_(std::move(ask)), showError_(std::move(showError)),
      test_(&SystemReportsConnection) {
    checkTimer_.setObjectName("jvCheckInetConnectionThread");
    connect(&checkTimer_, &QTimer::timeout, this, &TOfflineState::connectionCheckPass);
}

void TOfflineState::attach(QAction* workOffline, TConnectionPanel* panel) {
    button_ = workOffline;
    panel_ = panel;
    setButtonDown(offline_);
    showOnPanel(panelOffline_);
}

void TOfflineState::setConnectionTest(ConnectionTest test) {
    test_ = test ? std::move(test) : ConnectionTest(&SystemReportsConnection);
}

bool TOfflineState::systemConnected() const {
    try {
        return test_();
    } catch (...) {
        return true; // a test that cannot tell never keeps the reader offline
    }
}

QString TOfflineState::panelText() const {
    return QString::fromLatin1(panelOffline_ ? kWorkingOffline : kWorkingOnline);
}

void TOfflineState::setOffline(bool offline) {
    if (offline_.exchange(offline) != offline)
        emit offlineChanged(offline);
}

void TOfflineState::setButtonDown(bool down) {
    if (!button_)
        return;
    // Only the user's click runs the button's handling; the state shown here is no click.
    QSignalBlocker quiet(button_.data());
    button_->setChecked(down);
}

void TOfflineState::showOnPanel(bool offline) {
    panelOffline_ = offline;
    if (panel_)
        panel_->showState(offline);
}

void TOfflineState::setOfflineState(bool offline) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, offline] { setOfflineState(offline); }, Qt::QueuedConnection);
        return;
    }
    setOffline(offline);
    setButtonDown(offline);
}

bool TOfflineState::goOnline() {
    chosen_ = false;
    setOffline(!systemConnected());
    if (offline()) {
        showError_(QString::fromLatin1(kCannotConnect), QString::fromLatin1(kOfflineCaption));
        return false;
    }
    showOnPanel(false);
    return true;
}

bool TOfflineState::askGoOnline() {
    if (!offline())
        return true;
    if (!ask_(QString::fromLatin1(kGoOnlineQuestion), QString::fromLatin1(kGoOnlineCaption)))
        return false;
    // Yes leaves the offline state as the button would: a choice left standing would keep the
    // panel saying "offline" and the scheduler idle while the reader fetches again.
    const bool online = goOnline();
    setButtonDown(!online);
    return online;
}

void TOfflineState::workOfflineClicked(bool down) {
    if (down) {
        chosen_ = true;
        setOffline(true);
        showOnPanel(true);
        return;
    }
    goOnline();
}

void TOfflineState::panelDoubleClicked() {
    const bool down = !panelOffline_;
    setButtonDown(down);
    workOfflineClicked(down);
}

void TOfflineState::recordAtStartup() {
    WatchSystemConnection();
    setOffline(!systemConnected());
}

void TOfflineState::startConnectionCheck(std::chrono::milliseconds interval) {
    WatchSystemConnection();
    if (QNetworkInformation* info = QNetworkInformation::instance())
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                &TOfflineState::connectionCheckPass, Qt::UniqueConnection);
    checkTimer_.start(interval);
    connectionCheckPass();
}

void TOfflineState::connectionCheckPass() {
    if (offlineChosen())
        return;
    setOffline(!systemConnected());
    showOnPanel(offline());
}

} // namespace brontle
