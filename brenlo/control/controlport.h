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
// Limits (so that no peer can make the program buffer without bound):
//   - at most kChunkSize bytes are buffered per TCP connection; the kernel
//     holds back the rest until the chunk has been handed over;
//   - at most kMaxClients TCP connections at once; when a new one arrives at
//     the limit, the connection that has been quiet the longest is dropped;
//   - at most kDatagramsPerPass datagrams are handled before the event loop
//     gets its turn again, so a flood cannot starve the user interface.
#pragma once
#include <QObject>
#include <QPointer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTcpServer;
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

    explicit TControlPort(CommandHandler onCommand = {}, QObject *parent = nullptr);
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
    // TCP connections currently served.
    int ClientCount() const { return static_cast<int>(clients_.size()); }

private:
    struct Client {
        QTcpSocket *socket;
        uint64_t lastActive;
    };

    void AcceptPending();
    void ReadClient(QTcpSocket *socket);
    void DropClient(QTcpSocket *socket);
    void EvictQuietest();
    void ReadDatagrams();
    void Deliver(const char *data, std::size_t size);
    void Touch(QTcpSocket *socket);
    char *ReadBuffer(std::vector<char> &spare);

    CommandHandler onCommand_;
    std::string statusText_;
    std::string systemError_;
    QPointer<QTcpServer> server_;
    QPointer<QUdpSocket> udp_;
    bool udpReader_ = false;
    std::vector<Client> clients_;
    uint64_t activity_ = 0;
    std::vector<char> buffer_;
    bool delivering_ = false;
};
