// The control port: a TCP or UDP listener that hands every received chunk of
// text to a callback on the main thread. Nothing is ever sent back.
//
// Built on Qt Network on the thread that owns the object (the main thread);
// there are no threads of its own. Every call, every callback and every
// receive happen on that thread, so chunks from different clients are handed
// over one at a time.
//
// TCP: any number of clients up to kMaxClients at once. Each read of a
// connection (at most kChunkSize bytes) is one chunk. Data that arrives
// together with the client's close is still delivered. Close() ends the
// listener only: clients already connected keep being served until they leave
// (or the object is destroyed).
// UDP: every datagram is one chunk.
// Chunks are cut at their first zero byte; empty chunks are not handed over.
//
// Who is heard: by default every sender on every local IPv4 address, as the
// port has always behaved. Open can bind one address instead (for instance
// 127.0.0.1 so that only this machine can reach the port), and SetAllowList
// restricts the senders (see allowlist.h). A TCP connection from a sender
// outside the list is closed at once, a datagram from one is dropped; each
// such sender is logged at most once a minute. UDP senders can be forged,
// so on an untrusted network prefer TCP together with ALLOW.
//
// Limits (so that no peer can make the program buffer or spin without bound):
//   - at most kChunkSize bytes are buffered per TCP connection; the kernel
//     holds back the rest until the chunk has been handed over;
//   - at most MaxClients() TCP connections at once, derived from the
//     process's descriptor limit with a reserve for the rest of the program
//     (never more than kMaxClients); when a new one arrives at the limit, the
//     connection that has been quiet the longest is dropped;
//   - a connection that sends nothing for kIdleLimitMs is closed;
//   - when the system has no descriptors left to accept with, accepting
//     pauses for kAcceptPauseMs instead of retrying at once;
//   - at most kDatagramsPerPass datagrams and kAcceptsPerPass connections
//     are handled before the event loop gets its turn again, so a flood
//     cannot starve the user interface.
// Timing (idle limit, accept pause, log limit) runs on the given clock.
#pragma once
#include <QObject>
#include <QPointer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "allowlist.h"
#include "keltimer.h"

class QSocketNotifier;
class QTcpSocket;
class QUdpSocket;

class TControlPort : public QObject {
    Q_OBJECT
public:
    // Receives one chunk: bytes without a zero byte, size > 0. Valid only during
    // the call. May call Open/Close on the port, but must not destroy it.
    using CommandHandler = std::function<void(const char *data, std::size_t size)>;

    static constexpr std::size_t kChunkSize = 65536;
    static constexpr int kMaxClients = 512;
    static constexpr int kDatagramsPerPass = 64;
    static constexpr int kListenBacklog = 64;
    static constexpr int kAcceptsPerPass = 64;
    static constexpr int kIdleLimitMs = 60000;
    static constexpr int kAcceptPauseMs = 100;
    static constexpr int kRejectLogMs = 60000;

    explicit TControlPort(CommandHandler onCommand = {}, QObject *parent = nullptr);
    TControlPort(KelClock &clock, CommandHandler onCommand, QObject *parent = nullptr);
    ~TControlPort() override;

    void SetOnCommand(CommandHandler onCommand);

    // Closes what is open, then listens on port (every local IPv4 address).
    // protocol is compared case-sensitively: "TCP" gives a TCP listener; "UDP"
    // a UDP reader; any other text binds a UDP socket that nobody reads.
    // The outcome is left in StatusText(), which reads protocol followed by
    // "/IP Control Port" and then one of
    //   ": Listening to Port <port>"          listening
    //   " Error: Could not create Socket."    no socket could be created
    //   " Error: Unable to bind port."        port in use, not permitted, or
    //                                          outside 0..65535
    //   " Error: Unable to listen to port."   listen failed (TCP)
    // Port 0 takes a free port chosen by the system (see LocalPort()).
    void Open(int32_t port, const std::string &protocol);
    // The same on one local address (an ADDRESS text, see allowlist.h; empty:
    // every address). A text that is no address gives the bind error.
    void Open(int32_t port, const std::string &protocol, const std::string &address);

    // Senders whose commands are accepted from now on (an ALLOW text, see
    // allowlist.h; empty: everyone). Returns the entries that could not be
    // read; they are left out. Connections already open are not re-checked.
    std::vector<ControlTextError> SetAllowList(const std::string &text);
    const AllowList &Allowed() const { return allow_; }

    // Stops listening. Connected TCP clients stay served. StatusText is kept.
    void Close();

    // Outcome of the last Open as 8-bit text; empty before the first Open.
    const std::string &StatusText() const { return statusText_; }
    // The system's reason when the last Open failed ("Address already in
    // use"); empty when it succeeded.
    const std::string &SystemError() const { return systemError_; }

    // The bound port while listening, 0 otherwise.
    uint16_t LocalPort() const;
    bool IsListening() const;
    // TCP connections currently served, and how many may be at once.
    int ClientCount() const { return static_cast<int>(clients_.size()); }
    int MaxClients() const { return maxClients_; }
    // The cap for a descriptor limit.
    static int MaxClientsFor(uint64_t descriptorLimit);

    // Counters for supervision and tests: accept calls made, and senders
    // turned away (connections and datagrams).
    uint64_t AcceptCalls() const { return acceptCalls_; }
    uint64_t Rejected() const { return rejected_; }

private:
    struct Client {
        QTcpSocket *socket;
        uint64_t lastActive;  // order of activity, for choosing whom to drop
        int64_t lastHeardMs;  // clock time of the connection or its last data
    };

    void AcceptPending();
    void ResumeAccepting();
    void DropIdle();
    bool Admit(uint32_t sender);
    void ReadClient(QTcpSocket *socket);
    void DropClient(QTcpSocket *socket);
    void EvictQuietest();
    // Closes a client's socket at once and deletes it later; the caller has
    // taken it out of clients_.
    void Discard(QTcpSocket *socket);
    void ReadDatagrams();
    void Deliver(const char *data, std::size_t size);
    void Touch(QTcpSocket *socket);
    char *ReadBuffer(std::vector<char> &spare);

    KelClock &clock_;
    CommandHandler onCommand_;
    std::string statusText_;
    std::string systemError_;
    int listenFd_ = -1;
    QPointer<QSocketNotifier> acceptNotifier_;
    std::unique_ptr<KelTimer> acceptPause_;
    std::unique_ptr<KelTimer> idleSweep_;
    int maxClients_ = kMaxClients;
    uint64_t acceptCalls_ = 0;
    uint64_t rejected_ = 0;
    AllowList allow_;
    std::map<uint32_t, int64_t> rejectLogged_;  // sender -> when it was last logged
    int acceptFailures_ = 0;  // accept calls refused for lack of resources since the last success
    int acceptError_ = 0;
    QPointer<QUdpSocket> udp_;
    bool udpReader_ = false;
    std::vector<Client> clients_;
    uint64_t activity_ = 0;
    std::vector<char> buffer_;
    bool delivering_ = false;
};
