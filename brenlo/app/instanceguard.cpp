#include "instanceguard.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QByteArray kCloseRequest = "close\n";

// Runs the event loop until done() holds or the deadline passes.
bool WaitFor(const std::function<bool()> &done, QDeadlineTimer deadline) {
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool PeerIsSameUser(QLocalSocket *socket) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == getuid();
}

}  // namespace

InstanceGuard::InstanceGuard(QObject *parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceGuard::AcceptPending);
}

InstanceGuard::~InstanceGuard() = default;

QString InstanceGuard::ServerName(const QString &fileName) {
    const QByteArray hash = QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("orvanta-brenlo-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
}

bool InstanceGuard::Claim(const QString &fileName, int timeoutMs) {
    const QString name = ServerName(fileName);
    QDeadlineTimer deadline(timeoutMs);

    QString lockDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (lockDir.isEmpty()) lockDir = QDir::tempPath();
    QLockFile lock(lockDir + QStringLiteral("/") + name + QStringLiteral(".lock"));
    // The lock only serialises start-ups; without it the hand-over still works.
    const bool locked = WaitFor([&] { return lock.tryLock(0); }, deadline);

    AskOlderToClose(name, int(qMax<qint64>(deadline.remainingTime(), 0)));
    const bool listening = WaitFor([&] { return server_.listen(name); }, deadline);
    if (locked) lock.unlock();
    return listening;
}

bool InstanceGuard::AskOlderToClose(const QString &name, int timeoutMs) {
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(name);
    if (!socket.waitForConnected(qMin(timeoutMs, 1000))) return true;  // nobody there
    socket.write(kCloseRequest);
    socket.flush();
    // The older instance closes the connection when it lets go of the name
    // (at the latest when its process ends).
    return WaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; },
                   QDeadlineTimer(timeoutMs));
}

void InstanceGuard::AcceptPending() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        if (!PeerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One short line; anything longer or different is no request.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) return;
            if (socket->readLine(64) == kCloseRequest && OnCloseRequest) OnCloseRequest();
        });
    }
}

void InstanceGuard::Release() {
    server_.close();
    for (QLocalSocket *socket : findChildren<QLocalSocket *>()) socket->abort();
}
