/*
 * Connects a UnitModel to TCP panels: it listens on one or more addresses, gives each accepted
 * socket a Session with its own frame decoder, and passes each checksum-verified packet to the
 * model by session id. Packets the model emits come back through Emit into SendPacket, which
 * frames and logs them and hands them to Write. Write is the single path to the sockets, so the
 * keep-alive "!", injected noise and byte-by-byte delivery all apply to every outgoing byte alike.
 * Three timers drive the model's clock, the keep-alive and the piecewise sending, and Execute
 * changes the shared flags they read.
 */
#include "unitserver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTime>

namespace unitsim {

namespace {

// Renders n bytes as upper-case two-digit hex separated by spaces, e.g. {0x7F, 0x0A} gives "7F
// 0A"; n of 0 gives an empty string.
QString HexText(const uint8_t *d, int n) {
    QString s;
    for (int i = 0; i < n; ++i) {
        if (i) s += QLatin1Char(' ');
        s += QStringLiteral("%1").arg(d[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return s;
}

// Parses words[from..] as hex bytes into out, e.g. {"send", "FF", "1"} from 1 gives {0xFF, 0x01};
// a word that is not hex or exceeds FF fails, and so does having no bytes at all.
bool ParseHexBytes(const std::vector<std::string> &words, size_t from, Bytes &out) {
    out.clear();
    for (size_t i = from; i < words.size(); ++i) {
        bool ok = false;
        const uint v = QString::fromStdString(words[i]).toUInt(&ok, 16);
        if (!ok || v > 255) return false;
        out.push_back(uint8_t(v));
    }
    return !out.empty();
}

}  // namespace

UnitServer::UnitServer(UnitModel &model, QObject *parent) : QObject(parent), model_(model) {
    // Everything the model emits goes out unmarked through SendPacket, looked up by panel id.
    model_.Emit = [this](int id, const Bytes &packet) { SendPacket(id, packet, false); };
    model_.ClockText = [] { return QTime::currentTime().toString("HH:mm").toStdString(); };
    keepAliveTimer_.setInterval(1000);
    keepAliveTimer_.setTimerType(Qt::PreciseTimer);
    connect(&keepAliveTimer_, &QTimer::timeout, this, [this] { KeepAlive(); });
    keepAliveTimer_.start();
    tickTimer_.setInterval(100);
    // The model is ticked with the real milliseconds since the last tick, not the nominal 100, so
    // a late timeout loses no time: a tick at 230 ms after one at 100 ms passes 130.
    connect(&tickTimer_, &QTimer::timeout, this, [this] {
        const int64_t now = elapsed_.elapsed();
        model_.Tick(now - lastTick_);
        lastTick_ = now;
    });
    elapsed_.start();
    tickTimer_.start();
    // Not started here: Write starts it when bytes are queued, and Pieces stops it once every
    // queue is empty.
    pieceTimer_.setInterval(2);
    connect(&pieceTimer_, &QTimer::timeout, this, [this] { Pieces(); });
}

UnitServer::~UnitServer() {
    // Cleared first so the model cannot call back into a half-destroyed server.
    model_.Emit = nullptr;
    for (auto &[id, s] : sessions_) {
        // Signals are cut before abort so the socket's disconnected signal queues no Drop for a
        // session that is about to vanish.
        s->socket->disconnect(this);
        s->socket->abort();
        delete s->socket;
    }
    sessions_.clear();
    for (QTcpServer *server : servers_) delete server;
}

void UnitServer::Log(const QString &line) {
    if (Trace) Trace(line);
}

// Remembers the addresses and port so that the "accept" command can listen again on the same ones.
bool UnitServer::Listen(const QList<QHostAddress> &addresses, quint16 port, QString *error) {
    addresses_ = addresses;
    port_ = port;
    return StartListening(error);
}

bool UnitServer::StartListening(QString *error) {
    for (const QHostAddress &address : addresses_) {
        auto *server = new QTcpServer(this);
        // On the first failure the error names address and port, and false is returned without
        // trying the remaining addresses.
        if (!server->listen(address, port_)) {
            if (error) *error = address.toString() + ":" + QString::number(port_) + ": " + server->errorString();
            delete server;
            return false;
        }
        port_ = server->serverPort();  // a free port chosen for the first is used for the rest
        connect(server, &QTcpServer::newConnection, this, [this, server] { Accept(server); });
        servers_.push_back(server);
    }
    return true;
}

void UnitServer::Accept(QTcpServer *server) {
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        socket->setParent(this);  // a session outlives its listener ("refuse" deletes the listeners)
        auto session = std::make_unique<Session>();
        Session &s = *session;
        // Ids start at 1 and are never reused, so a stale handler or queued Drop for an old id
        // finds nothing in sessions_.
        s.id = nextId_++;
        s.socket = socket;
        s.peer = socket->peerAddress().toString() + ":" + QString::number(socket->peerPort()) + " on " +
                 socket->localAddress().toString();
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const int id = s.id;
        // The handlers capture the id, not the Session, and look it up each time, so they do
        // nothing once the session is erased.
        s.frame.OnPacket = [this, id](const uint8_t *data, int count, bool ignore) {
            // The last byte is the sender's checksum: the XOR of the whole frame is 0.
            uint8_t sum = 0;
            for (int i = 0; i < count; ++i) sum ^= data[i];
            const QString hex = HexText(data, count);
            // count < 1 rejects an empty frame, whose XOR would also be 0.
            if (count < 1 || sum != 0) {
                Log(QStringLiteral("<- #%1 %2  (bad checksum, dropped)").arg(id).arg(hex));
                return;
            }
            // The checksum byte is left out of the logged hex, the description and what the model
            // receives.
            Log(QStringLiteral("<- #%1 %2  %3")
                    .arg(id)
                    .arg(HexText(data, count - 1))
                    .arg(QString::fromStdString(UnitModel::Describe(data, count - 1, true))));
            // Frames the decoder flags as ignored are still logged but never reach the model.
            if (!ignore) model_.Receive(id, data, count - 1);
        };
        connect(socket, &QIODevice::readyRead, this, [this, id] {
            auto it = sessions_.find(id);
            if (it == sessions_.end()) return;
            const QByteArray bytes = it->second->socket->readAll();
            it->second->frame.DecodeReceived(bytes.constData(), size_t(bytes.size()));
        });
        connect(socket, &QAbstractSocket::disconnected, this, [this, id] {
            // Not from inside the socket's own signal.
            QMetaObject::invokeMethod(this, [this, id] { Drop(id); }, Qt::QueuedConnection);
        });
        Log(QStringLiteral("panel #%1 connected from %2").arg(id).arg(s.peer));
        // Stored before OpenPanel because the model may emit at once, and SendPacket finds the
        // panel only through sessions_.
        sessions_[id] = std::move(session);
        model_.OpenPanel(id);
    }
}

// Removes a session at most once: later calls for the same id, such as a queued Drop after close,
// return early.
void UnitServer::Drop(int id) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    Log(QStringLiteral("panel #%1 gone").arg(id));
    model_.ClosePanel(id);
    QTcpSocket *socket = it->second->socket;
    // Detached before abort so a disconnected signal raised by abort does not queue another Drop;
    // deleteLater lets any signal in progress on the socket finish first.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    sessions_.erase(it);
}

// A stalled session swallows everything; bytes go to pending whenever pieces_ is on or pending
// still holds bytes, so output keeps its order after pieces is turned off.
void UnitServer::Write(Session &s, const QByteArray &bytes) {
    if (s.stalled) return;
    // More than kMaxUnread (1 << 20 = 1048576) bytes still unsent means the panel has stopped
    // reading.
    if (s.socket->bytesToWrite() > kMaxUnread) {
        // A panel that reads nothing would make the buffer grow forever.
        s.stalled = true;
        Log(QStringLiteral("panel #%1 does not read; closing").arg(s.id));
        const int id = s.id;
        // Queued so a caller that is iterating sessions_, as KeepAlive does, does not see the map
        // change under it.
        QMetaObject::invokeMethod(this, [this, id] { Drop(id); }, Qt::QueuedConnection);
        return;
    }
    QByteArray out;
    if (garbage_) {
        // Noise that a panel must skip: no frame marks, no zero byte, and
        // digits only ahead of the next frame's STX.
        static const char kNoise[] = " \r\nabcdefxyz?#=\x7f\x80\xff" "0123456789ABCDEF";
        // Between 1 and 12 noise bytes per write, sized from the state before it advances; e.g.
        // noise_ % 12 == 5 gives 6.
        const int n = 1 + int(noise_ % 12);
        for (int i = 0; i < n; ++i) {
            // A linear congruential step: noise differs between writes yet repeats from run to
            // run, since noise_ starts at a fixed value.
            noise_ = noise_ * 1664525u + 1013904223u;
            // sizeof kNoise - 1 leaves out the literal's terminating zero, so a zero byte is never
            // picked.
            out += kNoise[(noise_ >> 16) % (sizeof kNoise - 1)];
        }
    }
    out += bytes;
    if (pieces_ || !s.pending.isEmpty()) {
        s.pending += out;
        if (!pieceTimer_.isActive()) pieceTimer_.start();
        return;
    }
    s.socket->write(out);
}

// Each 2 ms tick writes one byte per session while pieces is on, or the whole queue once it is
// off; the timer stops when no queue has bytes left.
void UnitServer::Pieces() {
    bool more = false;
    for (auto &[id, s] : sessions_) {
        if (s->pending.isEmpty()) continue;
        if (pieces_) {
            s->socket->write(s->pending.constData(), 1);
            // Flushed at once so each byte is handed to the OS before the next one is written.
            s->socket->flush();
            s->pending.remove(0, 1);
        } else {
            s->socket->write(s->pending);
            s->pending.clear();
        }
        more = more || !s->pending.isEmpty();
    }
    if (!more) pieceTimer_.stop();
}

// Unknown ids, such as a panel already dropped, are ignored.
void UnitServer::SendPacket(int id, const Bytes &packet, bool marked) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    QByteArray text = QByteArray::fromStdString(kel::FrameText(packet.data(), int(packet.size())));
    // The '%' goes after the first character of the framed text; a decoder then reports the frame
    // as one to ignore.
    if (marked) text.insert(1, '%');
    // Packets matching this byte pattern are the ticker characters that traceAll refers to; only
    // they are kept out of the trace unless traceAll is set.
    const bool ticker = packet.size() >= 5 && packet[2] == 0x82 && packet[4] == 0x02;
    if (traceAll || !ticker)
        Log(QStringLiteral("-> #%1 %2%3  %4")
                .arg(id)
                .arg(marked ? "% " : "")
                .arg(HexText(packet.data(), int(packet.size())))
                .arg(QString::fromStdString(UnitModel::Describe(packet.data(), int(packet.size()), false))));
    Write(*it->second, text);
}

void UnitServer::KeepAlive() {
    // The mark is a bare unframed "!", but it still goes through Write, so pieces, garbage and the
    // stall check apply to it.
    if (silent_) return;
    for (auto &[id, s] : sessions_) {
        if (traceAll) Log(QStringLiteral("-> #%1 !").arg(id));
        Write(*s, QByteArray("!"));
    }
}

// A null error still gets messages written, into a local string; an empty word list does nothing,
// logs nothing and succeeds.
bool UnitServer::Execute(const std::vector<std::string> &w, std::string *error) {
    std::string dummy;
    if (!error) error = &dummy;
    if (w.empty()) return true;
    const std::string &c = w[0];
    // Accepts exactly one argument, on or off; anything else leaves flag unchanged and fails.
    auto onOff = [&](bool &flag) {
        if (w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
            flag = w[1] == "on";
            return true;
        }
        *error = c + " needs on or off";
        return false;
    };
    bool ok = true;
    if (c == "silent") {
        silent_ = true;
    } else if (c == "keepalive") {
        silent_ = false;
    } else if (c == "close") {
        // Ids are collected first because Drop erases from sessions_, which would break iteration
        // over the map.
        std::vector<int> ids;
        for (auto &[id, s] : sessions_) ids.push_back(id);
        for (int id : ids) {
            auto it = sessions_.find(id);
            if (it == sessions_.end()) continue;
            // flush hands the queued bytes to the OS before Drop aborts the socket.
            it->second->socket->flush();
            it->second->socket->disconnectFromHost();
            Drop(id);
        }
    } else if (c == "refuse") {
        // Only the listeners go; open sessions keep running because their sockets are parented to
        // the server.
        for (QTcpServer *server : servers_) delete server;
        servers_.clear();
    } else if (c == "accept") {
        // Does nothing while listening, and reuses port_, which after the first Listen holds the
        // real port even when 0 was asked.
        if (servers_.empty()) {
            QString e;
            if (!StartListening(&e)) {
                *error = e.toStdString();
                ok = false;
            }
        }
    } else if (c == "pieces") {
        ok = onOff(pieces_);
        // Turning pieces off with the timer stopped sends any queue at once; with it running, its
        // next tick sends everything.
        if (ok && !pieces_ && !pieceTimer_.isActive()) Pieces();
    } else if (c == "garbage") {
        ok = onOff(garbage_);
    } else if (c == "send" || c == "marked") {
        Bytes packet;
        if (!ParseHexBytes(w, 1, packet)) {
            *error = c + " needs the bytes of a packet in hex";
            ok = false;
        } else {
            // Goes to every connected panel; with none, nothing is sent but the command still
            // succeeds.
            for (auto &[id, s] : sessions_) SendPacket(id, packet, c == "marked");
        }
    } else if (c == "room") {
        bool isNumber = false;
        // Without a second word the index stays -1 and isNumber false, so the check below fails.
        const int index = w.size() >= 2 ? QString::fromStdString(w[1]).toInt(&isNumber) : -1;
        if (!isNumber || w.size() < 3) {
            *error = "room needs an index and settings";
            ok = false;
        } else {
            ok = model_.SetRoom(index, std::vector<std::string>(w.begin() + 2, w.end()), error);
        }
    } else if (c == "systemoff") {
        model_.SystemOffAll();
    } else if (c == "rooms") {
        model_.ResendRooms();
    } else {
        *error = "unknown command \"" + c + "\"";
        ok = false;
    }
    QString line;
    for (const std::string &word : w) line += QString::fromStdString(word) + " ";
    Log(ok ? "command: " + line.trimmed() : "command failed: " + line.trimmed() + ": " + QString::fromStdString(*error));
    return ok;
}

void UnitServer::RunTimeline(const std::vector<Command> &timeline) {
    for (const Command &command : timeline) {
        // Each command fires atMs after this call with a copy of its words; this as context means
        // none runs once the server is gone, and failures only reach the trace.
        QTimer::singleShot(int(command.atMs), this, [this, words = command.words] { Execute(words, nullptr); });
    }
}

}  // namespace unitsim
