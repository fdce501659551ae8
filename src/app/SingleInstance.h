#pragma once
// One reader per user. The first instance holds an exclusive lock on a lock file (released by the
// kernel when the process ends, so a crash never leaves a stale "running" mark) and listens on a
// Unix-domain socket beside it; a later instance finds the lock taken, connects, sends its command
// code with its argument in one message and ends.
#include "app/BRCommandLine.h"

#include <QObject>
#include <QString>

#include <vector>

class QLocalServer;

namespace brontle {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // Lock file and socket in the given folder (the user's runtime folder by default).
    explicit TSingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    QString socketPath() const { return socketPath_; }

    // Takes the lock; false when another instance holds it. Needs no application object, so a
    // second instance can hand over and end without starting a window system connection.
    bool tryLock();
    // The optimisation restart: the instance that asked for it may still be ending, so try again
    // every waitMs, attempts times in all.
    bool lockWithRetries(int attempts, int waitMs);
    bool isFirst() const { return lockFd_ >= 0; }
    // Starts listening for hand-offs (needs the lock and a running application object).
    bool listen();
    // tryLock() and listen() together.
    bool tryBecomeFirst() { return tryLock() && listen(); }

    // Gives up the lock and the socket (the shutdown sequence does this before a restart).
    void release();

    // While the program starts (a repair or optimisation question may be open long before the
    // window exists), hand-offs are acknowledged and kept instead of emitted.
    void holdHandOffs() { holding_ = true; }
    // Emits the kept hand-offs in the order they came and lets later ones through at once.
    void releaseHandOffs();
    bool holdingHandOffs() const { return holding_; }

    // A second instance's side: delivers one hand-off to the running instance. The first instance
    // may hold the lock but not listen yet, so connecting is retried until timeoutMs has passed.
    static bool sendToFirst(const QString& socketPath, const THandOff& handOff,
                            int timeoutMs = 5000);

signals:
    void handOffReceived(const brontle::THandOff& handOff);

private:
    void acceptConnections();

    QString lockPath_;
    QString socketPath_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    bool holding_ = false;
    std::vector<THandOff> held_;
};

} // namespace brontle

Q_DECLARE_METATYPE(brontle::THandOff)
