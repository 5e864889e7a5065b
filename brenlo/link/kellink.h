// The link to the central unit: one TCP connection at a time, the frame
// decoder on what arrives, a 1000 ms limit on connecting and the 3000 ms
// keep-alive watchdog that rebuilds the connection when the unit falls silent.
//
// Everything runs on the thread of the Qt event loop that owns the object
// (the main thread); callbacks are called from there. Time comes from the
// KelClock given to the constructor, so tests can drive both limits.
//
// Status texts handed to OnStatus (address is the caller's text unchanged,
// port in decimal):
//   "TCP/IP: Connecting to " + address + ":" + port   an attempt has started
//   "TCP/IP: Connected to " + address + ":" + port    the connection is up
//   "TCP/IP Error: Could not connect to " + address + ":" + port
//        not connected within 1000 ms, refused, unreachable, or the address
//        is not a numeric dotted IPv4 address (empty included)
//   "TCP/IP Error: Could not create Socket."          no socket could be made
// Success contains "Connected", both failures contain "Error", the
// "Connecting" text neither.
//
// Guarantees:
//  - an attempt that was abandoned (Disconnect, a new ConnectTcp, the
//    watchdog) reports nothing afterwards, so no result ever names the wrong
//    target, and a closed socket never delivers bytes or "!" into a newer
//    connection;
//  - nothing is queued while no connection is up: SendPacket then drops the
//    frame;
//  - received data is decoded in chunks of at most 65536 bytes (one read);
//    a zero byte ends what is decoded of its chunk;
//  - the receive path has a budget, so that a unit that floods the link
//    cannot starve the timers and the windows: Qt buffers at most
//    kReadBufferBytes from the socket (the rest stays in the kernel and TCP
//    flow control holds the unit back), and each turn of the event loop
//    decodes at most kPacketsPerTurn frame ends of one chunk, then returns
//    and continues in the next turn. Every frame end still delivers its
//    packet (a run of frame ends re-delivers the last packet each time);
//  - the answers written while one part of a chunk is decoded go out
//    together, in one flush after it.
#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kelframe.h"
#include "keltimer.h"

class QTcpSocket;
namespace kel {
class TraceWriter;
}

// What the link knows about its own health: read by the info window and the
// tray, never written by them. Times are on the link's clock; -1: never.
struct LinkHealth {
    QString address;               // target of the latest attempt
    int port = 0;
    int64_t connectedSinceMs = -1;  // when the current connection came up
    int64_t lastReceivedMs = -1;    // last frame or keep-alive mark of the current connection
    int attempts = 0;               // connection attempts since start
    int reconnects = 0;             // of them, started by the watchdog
    int failuresInRow = 0;          // failed attempts since the last success
    bool refused = false;           // the last attempt was refused by the unit
    bool silent = false;            // the watchdog found the connection silent
    int silentInRow = 0;            // connections in a row the watchdog found silent
    QString lastError;              // the last problem in words; empty: none yet
    // Of the current (or last) connection.
    uint64_t framesIn = 0, framesOut = 0, bytesIn = 0, bytesOut = 0;
    uint64_t badChecksums = 0;  // frames received whose checksum byte does not match
};

class TKelLink {
public:
    static constexpr int kDefaultPort = 5524;
    static constexpr int kConnectLimitMs = 1000;   // connect limit of one attempt
    static constexpr int kKeepAliveMs = 3000;      // TimerKeepAlife
    static constexpr int kChunkBytes = 65536;      // largest chunk read at once
    static constexpr qint64 kReadBufferBytes = 65536;  // what Qt buffers from the socket
    static constexpr int kPacketsPerTurn = 256;    // frame ends decoded per turn of the event loop
    // Frames beyond this many unsent bytes are dropped instead of buffered
    // when the unit does not read.
    static constexpr qint64 kMaxPendingWrite = 256 * 1024;

    enum class State { Idle, Connecting, Connected, Failed };

    explicit TKelLink(KelClock &clock = QtClock());
    ~TKelLink();
    TKelLink(const TKelLink &) = delete;
    TKelLink &operator=(const TKelLink &) = delete;

    // Stores (address, port) as the target, closes what is open, starts the
    // watchdog and starts a connection attempt; sends the "Connecting" text
    // and sets TcpAddress to the address. The outcome arrives later through
    // OnStatus. Only the low 16 bits of port are used.
    void ConnectTcp(const QString &address, int port = kDefaultPort);
    // Closes the connection (CloseTcp) and stops the watchdog. No text.
    void Disconnect();
    // Clears TcpAddress and closes the socket of the current attempt without
    // touching the watchdog.
    void CloseTcp();
    // Address of the connection in progress or established; empty after
    // Disconnect and before the first ConnectTcp.
    QString TcpAddress() const { return tcpAddress_; }

    // Frames the first `count` bytes of `data` (count <= 0: empty payload)
    // and writes the frame when connected; otherwise the packet is lost.
    void SendPacket(const uint8_t *data, int count);

    // Feeds received text to the decoder (what the socket does for every
    // chunk; public so that a host or test can inject bytes).
    void DecodeReceived(const char *text, size_t length);

    // Events, set by the owner before the first ConnectTcp.
    // A decoded frame: data valid only during the call (at least 256 bytes
    // readable), ignore = the frame carried "%" and should be dropped.
    std::function<void(const uint8_t *data, int count, bool ignore)> OnPacket;
    std::function<void(const QString &text)> OnStatus;

    // Introspection for the owner's supervision and for tests.
    State LinkState() const { return state_; }
    QString TargetAddress() const { return targetAddress_; }
    int TargetPort() const { return targetPort_; }
    bool KeepAliveRunning() const;
    const TKelFrame &Frame() const { return frame_; }
    const LinkHealth &Health() const { return health_; }

    // Every frame both ways and the link's events go to this trace while it
    // is set (not owned; null: none).
    void SetTrace(kel::TraceWriter *trace) { trace_ = trace; }

private:
    // "address:port" of the unit, for the log, the trace and the status.
    QString Where() const;
    void OnConnected(unsigned generation);
    void OnSocketError(unsigned generation, int error);
    void OnReadyRead(unsigned generation);
    void DecodeTurn();
    void ContinueNextTurn();
    void Fail(unsigned generation, bool noSocket, const QString &why);
    void ConnectLimitExpired();
    void KeepAliveExpired();
    void Status(const QString &text);
    void DropSocket();
    void ConnectionEnded(const QString &why);
    void SpeaksAgain();
    void TraceEvent(const QString &text);

    KelClock &clock_;
    std::unique_ptr<KelTimer> keepAlive_;     // TimerKeepAlife
    std::unique_ptr<KelTimer> connectLimit_;  // 1000 ms for one attempt
    QTcpSocket *socket_ = nullptr;
    int busy_ = 0;  // depth of socket signal handlers and socket calls on the stack
    std::unique_ptr<char[]> readBuffer_;
    size_t pendingBegin_ = 0, pendingEnd_ = 0;  // the part of the last read not yet decoded
    bool continuing_ = false;                  // a decode turn is queued
    bool batching_ = false;                    // answers wait for one flush
    bool wroteInBatch_ = false;
    unsigned generation_ = 0;  // bumped whenever the current attempt is abandoned
    State state_ = State::Idle;
    QString targetAddress_;
    int targetPort_ = 0;
    QString tcpAddress_;
    TKelFrame frame_;
    LinkHealth health_;
    kel::TraceWriter *trace_ = nullptr;
    bool watchdogRestart_ = false;  // the attempt being started comes from the watchdog
};
