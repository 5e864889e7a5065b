#include "kellink.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <cstring>

namespace {

// Strict dotted IPv4: four decimal numbers 0..255 of one to three digits,
// nothing else (no names, no shortened or hexadecimal forms, no spaces).
bool ParseDottedIPv4(const QString &text, quint32 &address) {
    quint32 result = 0;
    int parts = 0, digits = 0, value = 0;
    for (int i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text.at(i) : QChar('.');
        if (c >= QChar('0') && c <= QChar('9')) {
            if (++digits > 3) return false;
            value = value * 10 + (c.unicode() - '0');
        } else if (c == QChar('.')) {
            if (digits == 0 || value > 255 || parts == 4) return false;
            result = (result << 8) | quint32(value);
            ++parts;
            digits = value = 0;
        } else {
            return false;
        }
    }
    if (parts != 4) return false;
    address = result;
    return true;
}

}  // namespace

TKelLink::TKelLink(KelClock &clock)
    : clock_(clock),
      keepAlive_(clock.CreateTimer()),
      connectLimit_(clock.CreateTimer()),
      readBuffer_(new char[kChunkBytes]) {
    keepAlive_->SetInterval(kKeepAliveMs);
    keepAlive_->OnTimer = [this] { KeepAliveExpired(); };
    connectLimit_->SetInterval(kConnectLimitMs);
    connectLimit_->OnTimer = [this] { ConnectLimitExpired(); };
    frame_.OnPacket = [this](const uint8_t *data, int count, bool ignore) {
        const unsigned generation = generation_;
        if (OnPacket) OnPacket(data, count, ignore);
        // The handler closed or replaced the connection: the rest of the
        // chunk belongs to a connection that no longer exists.
        if (generation != generation_) frame_.Abort();
    };
    frame_.OnKeepAlive = [this] {
        if (keepAlive_->Enabled()) {
            keepAlive_->SetEnabled(false);
            keepAlive_->SetEnabled(true);
        }
    };
}

TKelLink::~TKelLink() {
    OnStatus = nullptr;
    OnPacket = nullptr;
    Disconnect();
}

bool TKelLink::KeepAliveRunning() const { return keepAlive_->Enabled(); }

void TKelLink::Status(const QString &text) {
    if (OnStatus) OnStatus(text);
}

void TKelLink::ConnectTcp(const QString &address, int port) {
    targetAddress_ = address;
    targetPort_ = port;
    Disconnect();
    keepAlive_->SetEnabled(true);
    const unsigned generation = generation_;
    const QString where = address + QLatin1Char(':') + QString::number(port);

    quint32 ip = 0;
    const bool valid = ParseDottedIPv4(address, ip);
    if (valid) {
        socket_ = new QTcpSocket();
        QTcpSocket *s = socket_;
        // Every handler counts itself in busy_ so that a socket closed from
        // inside one (by the owner's callback) is deleted only later.
        QObject::connect(s, &QAbstractSocket::connected, s, [this, generation] {
            ++busy_;
            OnConnected(generation);
            --busy_;
        });
        QObject::connect(s, &QAbstractSocket::errorOccurred, s, [this, generation](QAbstractSocket::SocketError e) {
            ++busy_;
            OnSocketError(generation, e);
            --busy_;
        });
        // Qt reads no more from the kernel while this much waits to be decoded.
        s->setReadBufferSize(kReadBufferBytes);
        QObject::connect(s, &QIODevice::readyRead, s, [this, generation] {
            ++busy_;
            OnReadyRead(generation);
            --busy_;
        });
    }
    state_ = State::Connecting;
    connectLimit_->SetEnabled(true);
    Status(QStringLiteral("TCP/IP: Connecting to ") + where);
    if (generation != generation_) return;  // the handler moved on already
    tcpAddress_ = address;
    if (!valid) {
        Fail(generation, false);
        return;
    }
    ++busy_;
    socket_->connectToHost(QHostAddress(ip), quint16(port));
    --busy_;
}

void TKelLink::Disconnect() {
    CloseTcp();
    connectLimit_->SetEnabled(false);
    keepAlive_->SetEnabled(false);
    state_ = State::Idle;
}

void TKelLink::CloseTcp() {
    tcpAddress_.clear();
    ++generation_;
    connectLimit_->SetEnabled(false);
    DropSocket();
    if (state_ != State::Idle) state_ = State::Failed;
}

void TKelLink::DropSocket() {
    pendingBegin_ = pendingEnd_ = 0;
    continuing_ = false;
    if (!socket_) return;
    QTcpSocket *s = socket_;
    socket_ = nullptr;
    // Anything the socket still emits is ignored through the generation.
    s->abort();
    // Inside one of its own signals the socket must outlive the emission:
    // the event loop that emitted it deletes it afterwards.
    if (busy_ > 0)
        s->deleteLater();
    else
        delete s;
}

void TKelLink::SendPacket(const uint8_t *data, int count) {
    if (state_ != State::Connected || !socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    if (socket_->bytesToWrite() > kMaxPendingWrite) return;  // the unit does not read: drop whole frames
    char small[kel::FrameTextLength(16)];
    if (count <= 16) {
        const size_t n = kel::EncodeFrame(data, count, small);
        socket_->write(small, qint64(n));
    } else {
        const std::string text = kel::FrameText(data, count);
        socket_->write(text.data(), qint64(text.size()));
    }
    if (batching_) {
        wroteInBatch_ = true;  // flushed once the decoded part is done
        return;
    }
    ++busy_;
    socket_->flush();
    --busy_;
}

void TKelLink::DecodeReceived(const char *text, size_t length) {
    frame_.DecodeReceived(text, length);
}

void TKelLink::OnConnected(unsigned generation) {
    if (generation != generation_ || state_ != State::Connecting) return;
    connectLimit_->SetEnabled(false);
    state_ = State::Connected;
    Status(QStringLiteral("TCP/IP: Connected to ") + targetAddress_ + QLatin1Char(':') +
           QString::number(targetPort_));
    // Bytes may have arrived with the connection.
    if (generation == generation_ && socket_ && socket_->bytesAvailable() > 0) OnReadyRead(generation);
}

void TKelLink::OnSocketError(unsigned generation, int error) {
    if (generation != generation_) return;
    if (state_ == State::Connecting) {
        Fail(generation, error == QAbstractSocket::SocketResourceError);
        return;
    }
    // Once connected, a closed or broken connection is left to the watchdog:
    // it stays silent and is rebuilt when no "!" arrives for 3000 ms.
}

void TKelLink::Fail(unsigned generation, bool noSocket) {
    if (generation != generation_) return;
    connectLimit_->SetEnabled(false);
    state_ = State::Failed;
    ++busy_;
    if (socket_) socket_->abort();
    --busy_;
    if (generation != generation_) return;
    Status(noSocket ? QStringLiteral("TCP/IP Error: Could not create Socket.")
                    : QStringLiteral("TCP/IP Error: Could not connect to ") + targetAddress_ + QLatin1Char(':') +
                          QString::number(targetPort_));
}

void TKelLink::ConnectLimitExpired() {
    connectLimit_->SetEnabled(false);
    if (state_ == State::Connecting) {
        ++busy_;
        Fail(generation_, false);
        --busy_;
    }
}

void TKelLink::KeepAliveExpired() { ConnectTcp(targetAddress_, targetPort_); }

void TKelLink::OnReadyRead(unsigned generation) {
    // A queued turn takes it from here, or the decode that is running (a
    // handler that runs the event loop) continues once it is done.
    if (generation != generation_ || continuing_ || batching_) return;
    DecodeTurn();
}

void TKelLink::DecodeTurn() {
    if (state_ != State::Connected || !socket_) return;
    char *buffer = readBuffer_.get();
    if (pendingBegin_ == pendingEnd_) {
        const qint64 n = socket_->read(buffer, kChunkBytes);
        if (n <= 0) return;
        // The chunk is handed on as a text: it ends at its first zero byte.
        const void *zero = std::memchr(buffer, 0, size_t(n));
        pendingBegin_ = 0;
        pendingEnd_ = zero ? size_t(static_cast<const char *>(zero) - buffer) : size_t(n);
    }
    // Up to and including the kPacketsPerTurn-th frame end: each one delivers a packet.
    size_t end = pendingBegin_;
    for (int packets = 0; packets < kPacketsPerTurn && end < pendingEnd_; ++packets) {
        const void *etx = std::memchr(buffer + end, kel::kEtx, pendingEnd_ - end);
        end = etx ? size_t(static_cast<const char *>(etx) - buffer) + 1 : pendingEnd_;
    }
    const size_t begin = pendingBegin_;
    pendingBegin_ = end;
    const unsigned generation = generation_;
    batching_ = true;
    wroteInBatch_ = false;
    frame_.DecodeReceived(buffer + begin, end - begin);
    batching_ = false;
    // A handler may have closed or replaced the connection: the rest is gone.
    if (generation != generation_ || !socket_) return;
    if (wroteInBatch_) {
        ++busy_;
        socket_->flush();
        --busy_;
        if (generation != generation_ || !socket_) return;
    }
    if (pendingBegin_ < pendingEnd_ || socket_->bytesAvailable() > 0) ContinueNextTurn();
}

void TKelLink::ContinueNextTurn() {
    continuing_ = true;
    const unsigned generation = generation_;
    // Queued on the socket: it is dropped with it. Timers and other sockets
    // get their turn before it runs.
    QMetaObject::invokeMethod(
        socket_,
        [this, generation] {
            if (generation != generation_) return;
            continuing_ = false;
            ++busy_;
            DecodeTurn();
            --busy_;
        },
        Qt::QueuedConnection);
}
