#include "controlport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long to wait before accepting again after the system refused a
// connection for lack of resources (too many open files).
constexpr int kAcceptRetryMs = 100;

}  // namespace

TControlPort::TControlPort(CommandHandler onCommand, QObject *parent)
    : QObject(parent), onCommand_(std::move(onCommand)), buffer_(kChunkSize + 1) {}

TControlPort::~TControlPort() {
    // Sockets are torn down here, while this object is still whole: a socket
    // that is deleted while connected reports its disconnection.
    for (const Client &client : clients_) {
        QObject::disconnect(client.socket, nullptr, this, nullptr);
        delete client.socket;
    }
    clients_.clear();
    delete server_.data();
    delete udp_.data();
}

void TControlPort::SetOnCommand(CommandHandler onCommand) { onCommand_ = std::move(onCommand); }

void TControlPort::Open(int32_t port, const std::string &protocol) {
    const std::string prefix = protocol + "/IP Control Port";
    Close();
    systemError_.clear();

    const bool tcp = protocol == "TCP";
    const int fd = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        systemError_ = std::strerror(errno);
        statusText_ = prefix + " Error: Could not create Socket.";
        return;
    }
    // A port number that does not fit 16 bits would bind some other port; it
    // is refused instead.
    bool bound = port >= 0 && port <= 65535;
    if (bound) {
        if (tcp) {
            // Lets a restarted program listen again while connections of the
            // previous one linger; another active listener still makes bind fail.
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        if (!bound) systemError_ = std::strerror(errno);
    } else {
        systemError_ = "port outside 0..65535";
    }
    if (!bound) {
        ::close(fd);
        statusText_ = prefix + " Error: Unable to bind port.";
        return;
    }

    if (tcp) {
        auto *server = new QTcpServer(this);
        errno = 0;
        if (::listen(fd, kListenBacklog) != 0 || !server->setSocketDescriptor(fd)) {
            systemError_ = errno ? std::strerror(errno) : server->errorString().toStdString();
            ::close(fd);
            delete server;
            statusText_ = prefix + " Error: Unable to listen to port.";
            return;
        }
        server->setMaxPendingConnections(kMaxClients);
        connect(server, &QTcpServer::newConnection, this, &TControlPort::AcceptPending);
        connect(server, &QTcpServer::acceptError, this, [server] {
            // Qt pauses accepting on a lasting error (for instance no file
            // descriptors left); try again shortly instead of giving up.
            QTimer::singleShot(kAcceptRetryMs, server, [server] {
                if (server->isListening()) server->resumeAccepting();
            });
        });
        server_ = server;
    } else {
        auto *udp = new QUdpSocket(this);
        if (!udp->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
            systemError_ = udp->errorString().toStdString();
            ::close(fd);
            delete udp;
            statusText_ = prefix + " Error: Could not create Socket.";
            return;
        }
        // Only "UDP" reads its socket; any other protocol text binds the port
        // and leaves what arrives unread.
        udpReader_ = protocol == "UDP";
        if (udpReader_) connect(udp, &QUdpSocket::readyRead, this, &TControlPort::ReadDatagrams);
        udp_ = udp;
    }
    statusText_ = prefix + ": Listening to Port " + std::to_string(port);
}

void TControlPort::Close() {
    // deleteLater: Close may be called from inside a chunk handed over by one
    // of these very objects.
    if (udp_) {
        QObject::disconnect(udp_, nullptr, this, nullptr);
        udp_->close();
        udp_->deleteLater();
        udp_ = nullptr;
    }
    udpReader_ = false;
    if (server_) {
        QObject::disconnect(server_, nullptr, this, nullptr);
        server_->close();
        server_->deleteLater();
        server_ = nullptr;
    }
}

uint16_t TControlPort::LocalPort() const {
    if (server_) return server_->serverPort();
    if (udp_) return udp_->localPort();
    return 0;
}

bool TControlPort::IsListening() const { return (server_ && server_->isListening()) || udp_; }

void TControlPort::AcceptPending() {
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket *socket = server_->nextPendingConnection();
        if (socket == nullptr) break;
        // Owned by the port, not the listener: it outlives Close.
        socket->setParent(this);
        if (static_cast<int>(clients_.size()) >= kMaxClients) EvictQuietest();
        // Qt reads no more from the kernel while this much is waiting.
        socket->setReadBufferSize(static_cast<qint64>(kChunkSize));
        clients_.push_back({socket, ++activity_});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadClient(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { DropClient(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { DropClient(socket); });
        // A client that connected and left before this point is cleaned up
        // once its pending data has been read.
        if (socket->state() != QAbstractSocket::ConnectedState) DropClient(socket);
    }
}

void TControlPort::Touch(QTcpSocket *socket) {
    for (Client &client : clients_) {
        if (client.socket == socket) {
            client.lastActive = ++activity_;
            return;
        }
    }
}

char *TControlPort::ReadBuffer(std::vector<char> &spare) {
    // A handler that runs the event loop may get here again while the shared
    // buffer is still in use by the chunk it was given.
    if (!delivering_) return buffer_.data();
    spare.resize(kChunkSize);
    return spare.data();
}

void TControlPort::ReadClient(QTcpSocket *socket) {
    Touch(socket);
    const QPointer<QTcpSocket> guard(socket);
    std::vector<char> spare;
    char *buffer = ReadBuffer(spare);
    while (guard && guard->bytesAvailable() > 0) {
        const qint64 got = guard->read(buffer, static_cast<qint64>(kChunkSize));
        if (got <= 0) break;
        Deliver(buffer, static_cast<std::size_t>(got));
    }
}

void TControlPort::DropClient(QTcpSocket *socket) {
    auto it = std::find_if(clients_.begin(), clients_.end(), [socket](const Client &c) { return c.socket == socket; });
    if (it == clients_.end()) return;
    // Data that came together with the close is still handed over.
    ReadClient(socket);
    it = std::find_if(clients_.begin(), clients_.end(), [socket](const Client &c) { return c.socket == socket; });
    if (it == clients_.end()) return;
    clients_.erase(it);
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
}

void TControlPort::EvictQuietest() {
    if (clients_.empty()) return;
    auto it = std::min_element(clients_.begin(), clients_.end(),
                               [](const Client &a, const Client &b) { return a.lastActive < b.lastActive; });
    QTcpSocket *socket = it->socket;
    clients_.erase(it);
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void TControlPort::ReadDatagrams() {
    const QPointer<QUdpSocket> guard(udp_);
    std::vector<char> spare;
    char *buffer = ReadBuffer(spare);
    // A bounded batch per pass; the socket notifies again while datagrams wait.
    // The handler may have closed or reopened the port: stop with the old socket.
    for (int n = 0; n < kDatagramsPerPass && guard && guard == udp_ && guard->hasPendingDatagrams(); ++n) {
        const qint64 got = guard->readDatagram(buffer, static_cast<qint64>(kChunkSize));
        if (got < 0) break;
        Deliver(buffer, static_cast<std::size_t>(got));
    }
}

void TControlPort::Deliver(const char *data, std::size_t size) {
    const void *zero = std::memchr(data, 0, size);
    if (zero != nullptr) size = static_cast<std::size_t>(static_cast<const char *>(zero) - data);
    if (size == 0 || !onCommand_) return;
    // A copy: the handler may replace itself or close the port.
    const CommandHandler handler = onCommand_;
    const bool outer = delivering_;
    delivering_ = true;
    handler(data, size);
    delivering_ = outer;
}
