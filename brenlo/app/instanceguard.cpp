/*
 * Keeps one instance per session and configuration name, using a local socket in the user's
 * runtime folder that an older instance hands to a newer one. Claim checks the folder and takes a
 * lock file beside the socket. It then asks any listener there to close through AskOlderToClose,
 * and listens, removing a socket file nobody answers on. The listening side accepts peers in
 * AcceptPending, drops those of another user and calls OnCloseRequest on the close line. Release
 * then stops listening and aborts the kept connections, which the waiting newer instance watches
 * for. Every wait spins a nested event loop, so socket signals keep flowing.
 */
#include "instanceguard.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "logcategories.h"

namespace {

// Compared byte for byte with one read line, trailing newline included.
const QByteArray kCloseRequest = "close\n";

// Runs the event loop until done() holds or the deadline passes.
bool WaitFor(const std::function<bool()> &done, QDeadlineTimer deadline) {
    // done() is tested before the deadline, so a condition that already holds succeeds even after
    // expiry. The deadline is only seen between 20 ms slices of the event loop.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Nobody listens at path (a file left by an instance that ended abruptly).
bool NobodyListens(const QString &path) {
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(1000);
    // Only a refused connection counts as empty; a timeout or any other error leaves the file in
    // place.
    const bool refused = !connected && probe.error() == QLocalSocket::ConnectionRefusedError;
    probe.abort();
    return refused;
}

}  // namespace

InstanceSession InstanceSession::FromEnvironment() {
    InstanceSession s;
    s.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (s.runtimeDir.isEmpty()) {
        // The fallback folder is used only when it exists.
        const QString standard = QStringLiteral("/run/user/%1").arg(getuid());
        if (QFileInfo(standard).isDir()) s.runtimeDir = standard;
    }
    s.display = qEnvironmentVariable("DISPLAY");
    if (s.display.isEmpty()) s.display = qEnvironmentVariable("WAYLAND_DISPLAY");
    return s;
}

InstanceGuard::InstanceGuard(QObject *parent) : InstanceGuard(InstanceSession::FromEnvironment(), parent) {}

InstanceGuard::InstanceGuard(const InstanceSession &session, QObject *parent)
    : QObject(parent), session_(session), ownUid_(getuid()) {
    connect(&server_, &QLocalServer::newConnection, this, &InstanceGuard::AcceptPending);
}

InstanceGuard::~InstanceGuard() = default;

QString InstanceGuard::DisplayKey(const QString &display) {
    // host:display.screen -> host:display
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    const qsizetype dot = display.lastIndexOf(QLatin1Char('.'));
    // "host:0.1" gives "host:0" and ":0" stays as it is. "a.b:0" also stays, because its last dot
    // lies before the colon.
    if (colon >= 0 && dot > colon) return display.left(dot);
    return display;
}

QString InstanceGuard::SocketPath(const InstanceSession &session, const QString &fileName) {
    if (session.runtimeDir.isEmpty()) return QString();
    QByteArray key = DisplayKey(session.display).toUtf8();
    // The NUL separator keeps display and name apart, so ":0" with "ab" and ":0a" with "b" hash
    // differently.
    key += '\0';
    key += fileName.toUtf8();
    // 32 hex characters, which are the first 128 bits of the SHA-256 digest.
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    QString dir = session.runtimeDir;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    return dir + QStringLiteral("/orvanta-brenlo-") + QString::fromLatin1(hash);
}

bool InstanceGuard::IsPrivateFolder(const QString &dir, QString *reason) {
    const auto fail = [reason](const QString &why) {
        if (reason) *reason = why;
        return false;
    };
    if (dir.isEmpty()) return fail(QStringLiteral("no runtime folder (XDG_RUNTIME_DIR is not set)"));
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a private folder is rejected as not a
    // folder.
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0) return fail(dir + QStringLiteral(" does not exist"));
    if (!S_ISDIR(st.st_mode)) return fail(dir + QStringLiteral(" is not a folder"));
    // Compared with the effective user id. The mode bits 077 are any group or other permission.
    if (st.st_uid != geteuid()) return fail(dir + QStringLiteral(" belongs to another user"));
    if ((st.st_mode & 077) != 0) return fail(dir + QStringLiteral(" is open to other users (not mode 0700)"));
    return true;
}

bool InstanceGuard::PeerIsOwnUser(int fd) const {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    // A bad descriptor or a failed SO_PEERCRED query counts as another user. ownUid_ starts as
    // getuid() and SetOwnUid can change it.
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ownUid_;
}

bool InstanceGuard::Claim(const QString &fileName, int timeoutMs) {
    skipped_ = false;
    QString reason;
    const QString path = SocketPath(session_, fileName);
    if (!IsPrivateFolder(session_.runtimeDir, &reason)) {
        skipped_ = true;
    } else if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        skipped_ = true;
        reason = QStringLiteral("the runtime folder's path is too long for a local socket");
    }
    if (skipped_) {
        qCWarning(lcConfig).noquote() << "single-instance check skipped:" << reason;
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);

    QLockFile lock(path + QStringLiteral(".lock"));
    // The lock only serialises start-ups; without it the hand-over still works.
    const bool locked = WaitFor([&] { return lock.tryLock(0); }, deadline);

    bool listening = false;
    // The remaining time is clamped at 0 once the deadline has passed.
    const Older older = AskOlderToClose(path, int(qMax<qint64>(deadline.remainingTime(), 0)));
    if (older == Older::Foreign) {
        qCWarning(lcConfig) << "single-instance check skipped: the instance socket" << path
                            << "is held by another user";
    } else {
        // After None, Closed or Stayed alike, listen is retried until the deadline. While the
        // older one still answers, NobodyListens is false and its file stays.
        listening = WaitFor(
            [&] {
                if (server_.listen(path)) return true;
                // A file left behind by an instance that is gone: take its place.
                if (server_.serverError() == QAbstractSocket::AddressInUseError && NobodyListens(path))
                    QFile::remove(path);
                return false;
            },
            deadline);
    }
    // The lock is held until listening has succeeded or failed, so a second starter only asks once
    // this one can answer.
    if (locked) lock.unlock();
    return listening;
}

InstanceGuard::Older InstanceGuard::AskOlderToClose(const QString &path, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(path);
    // The connect wait is capped at 1 s, even with a longer timeout.
    if (!socket.waitForConnected(qMin(timeoutMs, 1000))) return Older::None;  // nobody there
    // Only this user's own instance is asked; nothing is sent to anyone else.
    if (!PeerIsOwnUser(int(socket.socketDescriptor()))) {
        socket.abort();
        return Older::Foreign;
    }
    socket.write(kCloseRequest);
    // The wait below gets a fresh timeoutMs deadline, not the time left after connecting.
    socket.flush();
    // The older instance closes the connection when it lets go of the name
    // (at the latest when its process ends).
    return WaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, QDeadlineTimer(timeoutMs))
               ? Older::Closed
               : Older::Stayed;
}

void InstanceGuard::AcceptPending() {
    // Drains every pending connection. Parenting each socket to the guard lets Release find it and
    // deletes it with the guard.
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        // A peer of another user is dropped before anything it sent is read.
        if (!PeerIsOwnUser(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Accepted sockets stay open after a request, and the newer instance waits until this side
        // closes them, through Release or the end of the process.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One short line; anything longer or different is no request.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            // A partial line waits for more data.
            if (!socket->canReadLine()) return;
            // Only an exact "close\n" calls OnCloseRequest, and only when it is set; other lines
            // are read and ignored.
            if (socket->readLine(64) == kCloseRequest && OnCloseRequest) OnCloseRequest();
        });
    }
}

void InstanceGuard::Release() {
    server_.close();
    // Aborting the kept connections is what ends a newer instance's wait in AskOlderToClose.
    for (QLocalSocket *socket : findChildren<QLocalSocket *>()) socket->abort();
}
