#include "app/SingleInstance.h"

#include "platform/BRPaths.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brontle {

namespace {
constexpr qint64 kMaxMessage = 3 + kMaxHandOffArgument;
}

TSingleInstance::TSingleInstance(const QString& folder, QObject* parent) : QObject(parent) {
    qRegisterMetaType<THandOff>();
    QString base = folder.isEmpty() ? QString::fromStdString(GetRuntimeFolder()) : folder;
    if (!base.endsWith('/'))
        base += '/';
    lockPath_ = base + "brontle-reader.lock";
    socketPath_ = base + "brontle-reader.sock";
}

TSingleInstance::~TSingleInstance() {
    release();
}

bool TSingleInstance::tryLock() {
    if (lockFd_ >= 0)
        return true;
    int fd = ::open(lockPath_.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false; // treated like a running instance: we cannot prove we are alone
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    return true;
}

bool TSingleInstance::listen() {
    if (lockFd_ < 0)
        return false;
    if (server_)
        return server_->isListening();
    // We hold the lock, so a socket file left behind belongs to an instance that has ended.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::acceptConnections);
    if (!server_->listen(socketPath_)) {
        // The reader still works; only hand-offs from later instances cannot reach it.
        qWarning("Brontle Reader: cannot listen on %s: %s", qPrintable(socketPath_),
                 qPrintable(server_->errorString()));
        return false;
    }
    return true;
}

bool TSingleInstance::lockWithRetries(int attempts, int waitMs) {
    for (int i = 0; i < attempts; ++i) {
        if (tryLock())
            return true;
        QThread::msleep(waitMs);
    }
    return false;
}

void TSingleInstance::release() {
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_); // closing drops the lock
        lockFd_ = -1;
    }
}

void TSingleInstance::releaseHandOffs() {
    holding_ = false;
    std::vector<THandOff> pending;
    pending.swap(held_);
    for (const THandOff& handOff : pending)
        emit handOffReceived(handOff);
}

void TSingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<std::string>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            QByteArray chunk = socket->read(kMaxMessage + 1 - qint64(buffer->size()));
            buffer->append(chunk.constData(), size_t(chunk.size()));
            bool malformed = false;
            std::optional<THandOff> message = DecodeHandOff(*buffer, malformed);
            if (message) {
                socket->write("\x06", 1); // tells the sender its message arrived
                socket->disconnectFromServer();
                if (holding_) {
                    held_.push_back(*message);
                } else {
                    // Emitted from the event loop, not from inside this socket's handler: a
                    // receiver may open a modal dialog, whose loop must not find this socket
                    // half-way through its own signal (it is deleted meanwhile).
                    QMetaObject::invokeMethod(
                        this, [this, handOff = *message] { emit handOffReceived(handOff); },
                        Qt::QueuedConnection);
                }
            } else if (malformed || qint64(buffer->size()) > kMaxMessage) {
                socket->abort();
            }
        });
    }
}

bool TSingleInstance::sendToFirst(const QString& socketPath, const THandOff& handOff,
                                  int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(qMax(1, int(qMin<qint64>(deadline.remainingTime(), 1000)))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    std::string bytes = EncodeHandOff(handOff);
    socket.write(bytes.data(), qint64(bytes.size()));
    if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    // Wait for the receiver's acknowledgement so that a caller may rely on delivery.
    if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    return socket.read(1) == "\x06";
}

} // namespace brontle
