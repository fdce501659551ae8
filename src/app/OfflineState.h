#pragma once
// Whether the reader treats the machine as offline. Two things make it so: the user's choice
// ("Work Offline") and the system's report that there is no connection. The window reads the
// state before network commands, the refresh scheduler before it queues, and the status bar
// shows it. The user's choice always wins over the system's report.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>

class QAction;

namespace brontle {

class TConnectionPanel;

// The system's connection test: Qt's network information where the platform has a backend for
// reachability, else "connected". Safe from any thread once WatchSystemConnection has run on the
// main thread; before that it answers "connected".
void WatchSystemConnection();
bool SystemReportsConnection();

// The texts of the offline state, as the program shows them.
inline constexpr const char* kWorkingOnline = "Working Online";
inline constexpr const char* kWorkingOffline = "Working Offline";
inline constexpr const char* kOfflineCaption = "Offline";
inline constexpr const char* kCannotConnect =
    "Brontle Reader cannot connect to the Internet. Please check your Internet Options.";
inline constexpr const char* kGoOnlineCaption = "Online/Offline";
inline constexpr const char* kGoOnlineQuestion =
    "You are currently working offline. Would you like Brontle Reader to go online?";

class TOfflineState : public QObject {
    Q_OBJECT
public:
    // True when the system reports a connection. Called on the main thread and, through
    // connectedForRefresh, on the scheduler's thread: it must be safe from any thread.
    using ConnectionTest = std::function<bool()>;
    // A question with Yes and No (true for Yes), and an error message: the window's own boxes.
    using Ask = std::function<bool(const QString& text, const QString& caption)>;
    using ShowError = std::function<void(const QString& text, const QString& caption)>;

    TOfflineState(Ask ask, ShowError showError, QObject* parent = nullptr);

    // The "Work Offline" check button and the status bar's connection panel (either may be null).
    void attach(QAction* workOffline, TConnectionPanel* panel);
    // Replaces the system's connection test (tests; another platform's check).
    void setConnectionTest(ConnectionTest test);

    bool offline() const { return offline_.load(); }
    bool offlineChosen() const { return chosen_.load(); }
    bool systemConnected() const;
    // What the scheduler asks before each cycle: not chosen offline and the system connected.
    bool connectedForRefresh() const { return !offlineChosen() && systemConnected(); }

    // The scheduler's report: sets the offline flag and the button's state (down exactly when
    // offline), nothing else. Safe from any thread: another thread's call is handed to the main
    // thread.
    void setOfflineState(bool offline);
    // Before a network command: offers to go online while offline. True when online afterwards.
    bool askGoOnline();
    // The button was clicked and is now `down`.
    void workOfflineClicked(bool down);
    // A double click on the connection panel switches between the two states.
    void panelDoubleClicked();
    // Once at start: the system's report, nothing shown.
    void recordAtStartup();
    // Starts the periodic connection check (its first pass runs at once); it also follows the
    // system's reports of a changed connection as they come. Stopped with the object.
    void startConnectionCheck(std::chrono::milliseconds interval = std::chrono::minutes(5));
    // One pass of the connection check: unless the user chose to be offline, the flag and the
    // panel follow the system's report.
    void connectionCheckPass();

    QString panelText() const;

signals:
    // The flag changed (on the main thread).
    void offlineChanged(bool offline);

private:
    void setOffline(bool offline);
    void setButtonDown(bool down);
    void showOnPanel(bool offline);
    // The user leaves the offline state: the choice is cleared and the flag follows the system.
    // False (after the error message) when the system reports no connection.
    bool goOnline();

    Ask ask_;
    ShowError showError_;
    ConnectionTest test_;
    QPointer<QAction> button_;
    QPointer<TConnectionPanel> panel_;
    QTimer checkTimer_;
    std::atomic<bool> offline_{false};
    std::atomic<bool> chosen_{false};
    bool panelOffline_ = false;
};

} // namespace brontle
