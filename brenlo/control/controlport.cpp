#include "controlport.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "logcategories.h"

namespace {

// Descriptors kept for the rest of the program (display connection, fonts,
// the link, files): a fixed part and a quarter of the limit.
constexpr uint64_t kFixedReserve = 32;
// Senders remembered for the once-a-minute log; beyond this many, new ones
// are not logged until old entries expire.
constexpr std::size_t kRejectLogEntries = 256;
constexpr int kIdleSweepMs = 1000;

uint64_t DescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace

int TControlPort::MaxClientsFor(uint64_t limit) {
    const uint64_t reserve = kFixedReserve + limit / 4;
    if (limit <= reserve) return 1;
    return static_cast<int>(std::min<uint64_t>(limit - reserve, kMaxClients));
}

TControlPort::TControlPort(CommandHandler onCommand, QObject *parent)
    : TControlPort(QtClock(), std::move(onCommand), parent) {}

TControlPort::TControlPort(KelClock &clock, CommandHandler onCommand, QObject *parent)
    : QObject(parent),
      clock_(clock),
      onCommand_(std::move(onCommand)),
      acceptPause_(clock.CreateTimer()),
      idleSweep_(clock.CreateTimer()),
      buffer_(kChunkSize + 1) {
    acceptPause_->SetInterval(kAcceptPauseMs);
    acceptPause_->OnTimer = [this] { ResumeAccepting(); };
    idleSweep_->SetInterval(kIdleSweepMs);
    idleSweep_->OnTimer = [this] { DropIdle(); };
}

TControlPort::~TControlPort() {
    // Sockets are torn down here, while this object is still whole: a socket
    // that is deleted while connected reports its disconnection.
    for (const Client &client : clients_) {
        QObject::disconnect(client.socket, nullptr, this, nullptr);
        delete client.socket;
    }
    clients_.clear();
    delete acceptNotifier_.data();
    if (listenFd_ >= 0) ::close(listenFd_);
    delete udp_.data();
}

void TControlPort::SetOnCommand(CommandHandler onCommand) { onCommand_ = std::move(onCommand); }

void TControlPort::Open(int32_t port, const std::string &protocol) { Open(port, protocol, std::string()); }

void TControlPort::Open(int32_t port, const std::string &protocol, const std::string &addressText) {
    const std::string prefix = protocol + "/IP Control Port";
    Close();
    systemError_.clear();

    uint32_t listenAddress = 0;
    std::string reason;
    const bool addressOk = ParseListenAddress(addressText, listenAddress, &reason);
    if (!addressOk) qCWarning(lcControl) << "[CONTROL] ADDRESS" << addressText.c_str() << ":" << reason.c_str();

    const bool tcp = protocol == "TCP";
    const int fd = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        systemError_ = std::strerror(errno);
        statusText_ = prefix + " Error: Could not create Socket.";
        return;
    }
    // A port number that does not fit 16 bits would bind some other port; it
    // is refused instead.
    bool bound = addressOk && port >= 0 && port <= 65535;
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
        address.sin_addr.s_addr = htonl(listenAddress);
        bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        if (!bound) systemError_ = std::strerror(errno);
    } else {
        systemError_ = addressOk ? std::string("port outside 0..65535") : reason;
    }
    if (!bound) {
        ::close(fd);
        statusText_ = prefix + " Error: Unable to bind port.";
        return;
    }

    if (tcp) {
        if (::listen(fd, kListenBacklog) != 0) {
            systemError_ = std::strerror(errno);
            ::close(fd);
            statusText_ = prefix + " Error: Unable to listen to port.";
            return;
        }
        listenFd_ = fd;
        maxClients_ = MaxClientsFor(DescriptorLimit());
        acceptNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(acceptNotifier_, &QSocketNotifier::activated, this, &TControlPort::AcceptPending);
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

std::vector<ControlTextError> TControlPort::SetAllowList(const std::string &text) {
    std::vector<ControlTextError> errors;
    allow_ = ParseAllowList(text, &errors);
    rejectLogged_.clear();
    return errors;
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
    acceptPause_->SetEnabled(false);
    if (acceptNotifier_) {
        acceptNotifier_->setEnabled(false);
        QObject::disconnect(acceptNotifier_, nullptr, this, nullptr);
        acceptNotifier_->deleteLater();
        acceptNotifier_ = nullptr;
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

uint16_t TControlPort::LocalPort() const {
    if (listenFd_ >= 0) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            return ntohs(address.sin_port);
        return 0;
    }
    if (udp_) return udp_->localPort();
    return 0;
}

bool TControlPort::IsListening() const { return listenFd_ >= 0 || udp_; }

bool TControlPort::Admit(uint32_t sender) {
    if (allow_.Allows(sender)) return true;
    ++rejected_;
    const int64_t now = clock_.NowMs();
    auto it = rejectLogged_.find(sender);
    if (it != rejectLogged_.end() && now - it->second < kRejectLogMs) return false;
    if (it == rejectLogged_.end() && rejectLogged_.size() >= kRejectLogEntries) {
        std::erase_if(rejectLogged_, [now](const auto &entry) { return now - entry.second >= kRejectLogMs; });
        if (rejectLogged_.size() >= kRejectLogEntries) return false;
    }
    rejectLogged_[sender] = now;
    qCWarning(lcControl) << "control command from" << FormatIpv4(sender).c_str()
                         << "dropped: sender not in [CONTROL] ALLOW (logged once a minute per sender)";
    return false;
}

void TControlPort::AcceptPending() {
    for (int n = 0; n < kAcceptsPerPass && listenFd_ >= 0; ++n) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        ++acceptCalls_;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr *>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED) continue;
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                // Retrying at once would spin while nothing frees up: pause.
                if (acceptNotifier_) acceptNotifier_->setEnabled(false);
                acceptPause_->SetEnabled(true);
                // Reported once accepting works again: with no descriptor
                // left, even writing the log may fail.
                if (acceptFailures_++ == 0) acceptError_ = error;
            }
            return;  // EAGAIN: nothing more waiting
        }
        if (acceptFailures_ > 0) {
            qCWarning(lcControl) << "control port could not accept connections" << acceptFailures_
                                 << "time(s):" << std::strerror(acceptError_) << "- accepting again";
            acceptFailures_ = 0;
        }
        if (!Admit(ntohl(peer.sin_addr.s_addr))) {
            ::close(fd);
            continue;
        }
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        if (static_cast<int>(clients_.size()) >= maxClients_) EvictQuietest();
        // Qt reads no more from the kernel while this much is waiting.
        socket->setReadBufferSize(static_cast<qint64>(kChunkSize));
        clients_.push_back({socket, ++activity_, clock_.NowMs()});
        idleSweep_->SetEnabled(true);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadClient(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { DropClient(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { DropClient(socket); });
    }
}

void TControlPort::ResumeAccepting() {
    acceptPause_->SetEnabled(false);
    if (!acceptNotifier_) return;
    acceptNotifier_->setEnabled(true);
    AcceptPending();  // what waited during the pause
}

void TControlPort::DropIdle() {
    const int64_t now = clock_.NowMs();
    // Discard runs none of this object's handlers, so clients_ stays put meanwhile.
    std::erase_if(clients_, [&](const Client &client) {
        if (now - client.lastHeardMs < kIdleLimitMs) return false;
        Discard(client.socket);
        return true;
    });
    if (clients_.empty()) idleSweep_->SetEnabled(false);
}

void TControlPort::Discard(QTcpSocket *socket) {
    // Cut off from this object first, so that the abort calls none of its handlers.
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void TControlPort::Touch(QTcpSocket *socket) {
    for (Client &client : clients_) {
        if (client.socket == socket) {
            client.lastActive = ++activity_;
            client.lastHeardMs = clock_.NowMs();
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
    if (socket->bytesAvailable() > 0) Touch(socket);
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
    Discard(socket);
}

void TControlPort::ReadDatagrams() {
    const QPointer<QUdpSocket> guard(udp_);
    std::vector<char> spare;
    char *buffer = ReadBuffer(spare);
    // A bounded batch per pass; the socket notifies again while datagrams wait.
    // The handler may have closed or reopened the port: stop with the old socket.
    for (int n = 0; n < kDatagramsPerPass && guard && guard == udp_ && guard->hasPendingDatagrams(); ++n) {
        QHostAddress sender;
        const qint64 got = guard->readDatagram(buffer, static_cast<qint64>(kChunkSize), &sender);
        if (got < 0) break;
        if (!allow_.everyone && !Admit(sender.toIPv4Address())) continue;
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
