/*
 * Runs the TCP link to the central unit: connecting, decoding received frames, sending framed
 * packets, and rebuilding the connection on a watchdog timer. ConnectTcp tears down the previous
 * connection, creates a socket whose handlers carry the current generation, and arms both timers.
 * The socket and timer handlers move state_ between Connecting, Connected and Failed. DecodeTurn
 * decodes at most kPacketsPerTurn frames per event-loop turn and queues the rest. generation_ and
 * busy_ let callbacks close or replace the connection from inside a handler; health_ gathers
 * counters and the last error.
 */
#include "kellink.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <cstring>

#include "ipv4.h"
#include "logcategories.h"
#include "packetdecode.h"
#include "packettrace.h"

// Both timers and every timestamp come from clock. The read buffer of kChunkBytes is allocated
// once and reused by every DecodeTurn.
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
        // Taken before OnPacket so that a connection closed or replaced by the handler can be
        // detected afterwards.
        const unsigned generation = generation_;
        ++health_.framesIn;
        health_.lastReceivedMs = clock_.NowMs();
        if (health_.silentInRow > 0) SpeaksAgain();
        // The last delivered byte is the checksum pair, compared with FrameChecksum of the bytes
        // before it. Only the first mismatch per connection is logged, since OnConnected resets
        // badChecksums. A count of 0 (an ETX with no digits) is not checked.
        if (count > 0 && kel::FrameChecksum(data, count - 1) != data[count - 1] && ++health_.badChecksums == 1)
            qCWarning(lcLink).noquote() << QStringLiteral("frames from %1 with a wrong checksum: the line is garbled "
                                                          "or the unit sends noise")
                                               .arg(Where());
        if (trace_)
            trace_->Frame(health_.lastReceivedMs, ignore ? kel::TraceKind::ReceivedIgnored : kel::TraceKind::Received,
                          data, count);
        if (OnPacket) OnPacket(data, count, ignore);
        // The handler closed or replaced the connection: the rest of the
        // chunk belongs to a connection that no longer exists.
        if (generation != generation_) frame_.Abort();
    };
    frame_.OnKeepAlive = [this] {
        health_.lastReceivedMs = clock_.NowMs();
        if (health_.silentInRow > 0) SpeaksAgain();
        // Disabling and enabling again restarts the watchdog interval, so each "!" postpones the
        // reconnect by a full kKeepAliveMs; a stopped watchdog is left stopped.
        if (keepAlive_->Enabled()) {
            keepAlive_->SetEnabled(false);
            keepAlive_->SetEnabled(true);
        }
    };
}

TKelLink::~TKelLink() {
    // Cleared first so that the Disconnect below, which may log the end of the connection, reaches
    // neither the owner's callbacks nor the trace.
    OnStatus = nullptr;
    OnPacket = nullptr;
    trace_ = nullptr;
    Disconnect();
}

bool TKelLink::KeepAliveRunning() const { return keepAlive_->Enabled(); }

QString TKelLink::Where() const { return targetAddress_ + QLatin1Char(':') + QString::number(targetPort_); }

void TKelLink::TraceEvent(const QString &text) {
    if (trace_) trace_->Event(clock_.NowMs(), text.toStdString());
}

void TKelLink::Status(const QString &text) {
    if (OnStatus) OnStatus(text);
}

void TKelLink::ConnectTcp(const QString &address, int port) {
    targetAddress_ = address;
    targetPort_ = port;
    // Disconnect bumps the generation, so the generation taken just after belongs to this attempt
    // only. It also stops the watchdog, which is started again so that a failed attempt is
    // retried.
    Disconnect();
    keepAlive_->SetEnabled(true);
    const unsigned generation = generation_;
    const QString where = Where();

    uint32_t ip = 0;
    const bool valid = ParseDottedIpv4(address.toStdString(), ip);
    // failuresInRow starts over for a new address or port, so the count always refers to one
    // target.
    if (address != health_.address || port != health_.port) health_.failuresInRow = 0;  // a new series
    health_.address = address;
    health_.port = port;
    ++health_.attempts;
    // watchdogRestart_ is set only while KeepAliveExpired calls this, so reconnects counts
    // watchdog rebuilds and not connects asked for by the owner.
    if (watchdogRestart_) ++health_.reconnects;
    health_.connectedSinceMs = -1;
    health_.lastReceivedMs = -1;
    qCInfo(lcLink).noquote() << "connecting to" << where;
    TraceEvent(QStringLiteral("connecting to ") + where);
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
    // An invalid address also passes through Connecting before it fails below, so the status text
    // and the failure logging are the same for every attempt.
    state_ = State::Connecting;
    connectLimit_->SetEnabled(true);
    Status(QStringLiteral("TCP/IP: Connecting to ") + where);
    if (generation != generation_) return;  // the handler moved on already
    tcpAddress_ = address;
    // No socket was made for an empty or invalid address. Fail logs it, and the watchdog, still
    // enabled, retries on expiry.
    if (!valid) {
        Fail(generation, false,
             address.isEmpty() ? QStringLiteral("no address is configured for this room")
                               : QStringLiteral("\"%1\" is not a numeric IPv4 address (like 192.168.1.20)").arg(address));
        return;
    }
    // Counted in busy_ in case a socket handler runs during the call and drops the socket.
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
    // The end of a connection is logged only if the connection was up.
    if (state_ == State::Connected)
        ConnectionEnded(watchdogRestart_ ? QStringLiteral("closed by the watchdog") : QStringLiteral("closed"));
    tcpAddress_.clear();
    // Every handler captured the old generation, so anything the old socket still emits is ignored
    // from here on.
    ++generation_;
    connectLimit_->SetEnabled(false);
    DropSocket();
    // Idle stays Idle and any other state becomes Failed; Disconnect then sets Idle itself.
    if (state_ != State::Idle) state_ = State::Failed;
}

void TKelLink::DropSocket() {
    // Undecoded bytes of the read buffer belong to the old socket and are discarded. Clearing
    // continuing_ lets the next socket's readyRead start a decode.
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
    // Packets are dropped silently unless the link is connected both by state_ and at the socket
    // level.
    if (state_ != State::Connected || !socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    if (socket_->bytesToWrite() > kMaxPendingWrite) return;  // the unit does not read: drop whole frames
    // Up to 16 bytes are framed on the stack (3*16 + 4 = 52 characters); longer packets go through
    // a string.
    char small[kel::FrameTextLength(16)];
    if (count <= 16) {
        const size_t n = kel::EncodeFrame(data, count, small);
        socket_->write(small, qint64(n));
        health_.bytesOut += n;
    } else {
        const std::string text = kel::FrameText(data, count);
        socket_->write(text.data(), qint64(text.size()));
        health_.bytesOut += text.size();
    }
    ++health_.framesOut;
    if (trace_) trace_->SentPacket(clock_.NowMs(), data, count);
    // Inside DecodeTurn, all answers to one slice are sent with a single flush after the decode
    // instead of one flush per packet.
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
    // A connected signal from an old attempt, or one arriving outside Connecting, is ignored.
    if (generation != generation_ || state_ != State::Connecting) return;
    connectLimit_->SetEnabled(false);
    state_ = State::Connected;
    const QString where = Where();
    if (health_.failuresInRow > 0)
        qCWarning(lcLink).noquote() << "connected to" << where << "again after"
                                    << QStringLiteral("%1 failed attempts").arg(health_.failuresInRow);
    else
        qCInfo(lcLink).noquote() << "connected to" << where;
    TraceEvent(QStringLiteral("connected to ") + where);
    health_.connectedSinceMs = clock_.NowMs();
    health_.failuresInRow = 0;
    health_.refused = false;
    health_.silent = false;
    // The counters are per connection: they start at zero here and are reported by
    // ConnectionEnded.
    health_.framesIn = health_.framesOut = health_.bytesIn = health_.bytesOut = health_.badChecksums = 0;
    Status(QStringLiteral("TCP/IP: Connected to ") + where);
    // Bytes may have arrived with the connection.
    if (generation == generation_ && socket_ && socket_->bytesAvailable() > 0) OnReadyRead(generation);
}

void TKelLink::OnSocketError(unsigned generation, int error) {
    if (generation != generation_) return;
    const QString text = socket_ ? socket_->errorString() : QString();
    // While connecting, any error ends the attempt. SocketResourceError selects the no-socket
    // texts in Fail.
    if (state_ == State::Connecting) {
        health_.refused = error == QAbstractSocket::ConnectionRefusedError;
        Fail(generation, error == QAbstractSocket::SocketResourceError,
             health_.refused ? QStringLiteral("refused by the unit (%1)").arg(text) : text);
        return;
    }
    // Once connected, a closed or broken connection is left to the watchdog:
    // it stays silent and is rebuilt when no "!" arrives for 3000 ms.
    if (state_ == State::Connected) {
        health_.lastError = error == QAbstractSocket::RemoteHostClosedError
                                ? QStringLiteral("the unit closed the connection")
                                : QStringLiteral("the connection broke (%1)").arg(text);
        qCWarning(lcLink).noquote() << Where() + ":"
                                    << health_.lastError << "- reconnecting when the watchdog expires";
        TraceEvent(health_.lastError);
    }
}

void TKelLink::Fail(unsigned generation, bool noSocket, const QString &why) {
    if (generation != generation_) return;
    const QString where = Where();
    health_.lastError = noSocket ? QStringLiteral("no socket could be created (%1)").arg(why)
                                 : QStringLiteral("could not connect to %1: %2").arg(where, why);
    ++health_.failuresInRow;
    // The first failure of a series and every 20th after it reach the log's
    // default level; the retries between them every 3 s only the detail.
    if (health_.failuresInRow == 1 || health_.failuresInRow % 20 == 0)
        qCWarning(lcLink).noquote() << health_.lastError
                                    << QStringLiteral("(failed %1 time%2 in a row; retrying every %3 s)")
                                           .arg(health_.failuresInRow)
                                           .arg(health_.failuresInRow == 1 ? "" : "s")
                                           .arg(kKeepAliveMs / 1000);
    else
        qCInfo(lcLink).noquote() << health_.lastError;
    TraceEvent(health_.lastError);
    // state_ becomes Failed before abort, so an error signal emitted by abort finds no Connecting
    // state and does not fail the attempt a second time.
    connectLimit_->SetEnabled(false);
    state_ = State::Failed;
    ++busy_;
    if (socket_) socket_->abort();
    --busy_;
    // abort may run handlers that replace the connection, in which case this attempt's status text
    // would be stale.
    if (generation != generation_) return;
    Status(noSocket ? QStringLiteral("TCP/IP Error: Could not create Socket.")
                    : QStringLiteral("TCP/IP Error: Could not connect to ") + where);
}

void TKelLink::ConnectLimitExpired() {
    // The limit fires at most once per attempt; ConnectTcp arms it again.
    connectLimit_->SetEnabled(false);
    if (state_ == State::Connecting) {
        ++busy_;
        // The current generation is passed because the timer is not tied to any particular
        // attempt.
        Fail(generation_, false, QStringLiteral("no answer within %1 ms").arg(kConnectLimitMs));
        --busy_;
    }
}

void TKelLink::KeepAliveExpired() {
    const QString where = Where();
    if (state_ == State::Connected) {
        health_.silent = true;
        // A remote close recorded by OnSocketError stays as the reason instead of being replaced
        // by the silence text.
        if (health_.lastError.isEmpty() || !health_.lastError.startsWith(QLatin1String("the unit closed")))
            health_.lastError = QStringLiteral("the unit at %1 sent nothing for %2 s").arg(where).arg(kKeepAliveMs / 1000);
        ++health_.silentInRow;
        // Warning level on the first silent connection and on every 20th, as for failures in Fail.
        if (health_.silentInRow == 1 || health_.silentInRow % 20 == 0)
            qCWarning(lcLink).noquote() << "watchdog:" << health_.lastError
                                        << QStringLiteral("- reconnecting (%1 silent connection%2 in a row)")
                                               .arg(health_.silentInRow)
                                               .arg(health_.silentInRow == 1 ? "" : "s");
        else
            qCInfo(lcLink).noquote() << "watchdog:" << health_.lastError << "- reconnecting";
        TraceEvent(QStringLiteral("watchdog: nothing received for %1 ms, reconnecting").arg(kKeepAliveMs));
    } else {
        qCInfo(lcLink).noquote() << "watchdog: retrying" << where;
        TraceEvent(QStringLiteral("watchdog: retrying"));
    }
    // Also reached when not connected. The watchdog stays enabled from ConnectTcp, so each expiry
    // in Connecting or Failed is a retry.
    watchdogRestart_ = true;
    // Reconnects to the remembered target. watchdogRestart_ makes ConnectTcp count a reconnect and
    // CloseTcp log the close as done by the watchdog.
    ConnectTcp(targetAddress_, targetPort_);
    watchdogRestart_ = false;
}

void TKelLink::SpeaksAgain() {
    qCWarning(lcLink).noquote() << QStringLiteral("the unit at %1 is sending again after %2 silent connection%3")
                                       .arg(Where())
                                       .arg(health_.silentInRow)
                                       .arg(health_.silentInRow == 1 ? "" : "s");
    // Reset so that the next silence counts as the first of a new series.
    health_.silentInRow = 0;
}

void TKelLink::ConnectionEnded(const QString &why) {
    const QString where = Where();
    // -1 means the link never connected, which is shown as 0 s.
    const double seconds = health_.connectedSinceMs >= 0 ? double(clock_.NowMs() - health_.connectedSinceMs) / 1000.0 : 0;
    qCInfo(lcLink).noquote() << QStringLiteral("connection to %1 %2 after %3 s: %4 frames (%5 bytes) received, %6 "
                                               "frames (%7 bytes) sent")
                                    .arg(where, why)
                                    .arg(seconds, 0, 'f', 1)
                                    .arg(health_.framesIn)
                                    .arg(health_.bytesIn)
                                    .arg(health_.framesOut)
                                    .arg(health_.bytesOut);
    TraceEvent(QStringLiteral("%1 (%2 frames received, %3 sent)").arg(why).arg(health_.framesIn).arg(health_.framesOut));
}

void TKelLink::OnReadyRead(unsigned generation) {
    // A queued turn takes it from here, or the decode that is running (a
    // handler that runs the event loop) continues once it is done.
    if (generation != generation_ || continuing_ || batching_) return;
    DecodeTurn();
}

void TKelLink::DecodeTurn() {
    if (state_ != State::Connected || !socket_) return;
    char *buffer = readBuffer_.get();
    // A new chunk is read only once the previous one has been fully decoded.
    if (pendingBegin_ == pendingEnd_) {
        const qint64 n = socket_->read(buffer, kChunkBytes);
        if (n <= 0) return;
        health_.bytesIn += uint64_t(n);
        // The chunk is handed on as a text: it ends at its first zero byte.
        const void *zero = std::memchr(buffer, 0, size_t(n));
        pendingBegin_ = 0;
        pendingEnd_ = zero ? size_t(static_cast<const char *>(zero) - buffer) : size_t(n);
    }
    // Up to and including the kPacketsPerTurn-th frame end: each one delivers a packet.
    size_t end = pendingBegin_;
    // Finds up to kPacketsPerTurn ETX characters and leaves end just after the last one found, or
    // at the chunk end if there are fewer. With 2 per turn and ETX at offsets 9 and 19 of a
    // 30-byte chunk, end becomes 20.
    for (int packets = 0; packets < kPacketsPerTurn && end < pendingEnd_; ++packets) {
        const void *etx = std::memchr(buffer + end, kel::kEtx, pendingEnd_ - end);
        end = etx ? size_t(static_cast<const char *>(etx) - buffer) + 1 : pendingEnd_;
    }
    const size_t begin = pendingBegin_;
    pendingBegin_ = end;
    const unsigned generation = generation_;
    // batching_ makes SendPacket defer its flush and makes OnReadyRead return, so a handler that
    // runs the event loop cannot start a second decode of the same buffer.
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
    // Bytes left in the buffer or the socket are decoded in a queued turn, so the event loop,
    // timers included, runs between slices.
    if (pendingBegin_ < pendingEnd_ || socket_->bytesAvailable() > 0) ContinueNextTurn();
}

void TKelLink::ContinueNextTurn() {
    // Set before queuing so that a readyRead in the meantime does not decode ahead of the queued
    // turn.
    continuing_ = true;
    const unsigned generation = generation_;
    // Queued on the socket: it is dropped with it. Timers and other sockets
    // get their turn before it runs.
    QMetaObject::invokeMethod(
        socket_,
        [this, generation] {
            // A turn queued for a connection that has since been replaced does nothing; DropSocket
            // has already cleared continuing_.
            if (generation != generation_) return;
            continuing_ = false;
            ++busy_;
            // Counted in busy_ because the callbacks may drop the socket on which this call was
            // queued.
            DecodeTurn();
            --busy_;
        },
        Qt::QueuedConnection);
}
