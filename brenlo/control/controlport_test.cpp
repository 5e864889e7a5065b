/*
 * Tests drive a TControlPort through real loopback sockets. Raw POSIX client sockets connect or
 * send, and the Qt event loop is spun (QTest::qWaitFor or processEvents) until the port has handed
 * the expected chunks to a callback that appends them, in order, to a vector. The fixture creates
 * one QCoreApplication for the whole suite and a fresh port per test. Tests that need controlled
 * time build their own port on a ManualClock and advance it by hand. Running out of descriptors is
 * produced by lowering RLIMIT_NOFILE to the lowest free descriptor number; the allow-list parser
 * and the client cap are checked without sockets.
 */
#include "controlport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "allowlist.h"
#include "command.h"
#include "keltimer.h"
#include "logcapture.h"
#include "logcategories.h"
#include "recordingtarget.h"

namespace {

// Owns one POSIX socket of a test client.
class Sock {
public:
    // Takes ownership of fd; -1 means no socket.
    explicit Sock(int fd = -1) : fd_(fd) {}
    // The source is left at -1 so that only one of the two destructors closes the descriptor.
    Sock(Sock &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    // Swapping hands this object's old descriptor to other, which closes it when it is destroyed.
    Sock &operator=(Sock &&other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Sock() { Reset(); }
    int fd() const { return fd_; }
    // Setting -1 after closing keeps a later Reset or the destructor from closing a number the
    // system may have handed out again.
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A socket bound to a port the system picked; its port is free for others once closed.
Sock BoundSocket(int type, uint16_t port = 0) {
    Sock s(::socket(AF_INET, type, 0));
    sockaddr_in a = Loopback(port);
    // Bound on every local address, the way the port binds by default, so that it occupies the
    // number for any bind on it.
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // EXPECT rather than ASSERT because gtest's ASSERT_ macros only work in functions returning
    // void.
    EXPECT_EQ(::bind(s.fd(), reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    return s;
}

// Reads back the number the system chose when the socket was bound to port 0.
uint16_t PortOf(const Sock &s) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(s.fd(), reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

// The temporary socket is closed at the end of this statement, so the returned port is unbound by
// the time the caller uses it.
uint16_t FreePort(int type) { return PortOf(BoundSocket(type)); }

// Connects without blocking: the handshake completes in the kernel while the
// listener's queue has room.
Sock TcpConnect(uint16_t port, int *error = nullptr) {
    Sock s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    const sockaddr_in a = Loopback(port);
    const int rc = ::connect(s.fd(), reinterpret_cast<const sockaddr *>(&a), sizeof a);
    // On a nonblocking socket a loopback connect can return EINPROGRESS while the handshake is
    // still running; 0 means it completed at once.
    if (error) *error = rc == 0 ? 0 : errno;
    return s;
}

// Blocking connect: true only when the kernel refuses it, that is when nothing listens on the
// port.
bool ConnectRefused(uint16_t port) {
    Sock s(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in a = Loopback(port);
    return ::connect(s.fd(), reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 && errno == ECONNREFUSED;
}

// Writes everything, letting the event loop read on the other end meanwhile.
void Send(const Sock &s, std::string_view data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error instead of
        // a SIGPIPE that would end the test process.
        const ssize_t n = ::send(s.fd(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else {
            // Only nonblocking sockets reach this branch without a real error: EAGAIN when the
            // send buffer is full, EINPROGRESS while the connect is pending. Any other errno ends
            // Send through the assertion.
            ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS) << std::strerror(errno);
            // The port reads on this same thread, so without running the event loop here the
            // buffer would never drain and the loop would not end.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
}

// A datagram from a given loopback address (the whole of 127/8 is local).
void SendDatagramFrom(const char *from, uint16_t port, std::string_view data) {
    Sock s(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in local = Loopback(0);
    ::inet_pton(AF_INET, from, &local.sin_addr);
    // Binding before sendto is what fixes the source address the port sees as the sender.
    ASSERT_EQ(::bind(s.fd(), reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    const sockaddr_in a = Loopback(port);
    ASSERT_EQ(::sendto(s.fd(), data.data(), data.size(), 0, reinterpret_cast<const sockaddr *>(&a), sizeof a),
              static_cast<ssize_t>(data.size()));
}

// A TCP connection from a given loopback address to another.
Sock TcpConnectFrom(const char *from, const char *to, uint16_t port) {
    Sock s(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in local = Loopback(0);
    ::inet_pton(AF_INET, from, &local.sin_addr);
    EXPECT_EQ(::bind(s.fd(), reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    sockaddr_in a = Loopback(port);
    ::inet_pton(AF_INET, to, &a.sin_addr);
    // On failure the socket is closed and fd() becomes -1, which callers test to see that an
    // address could not be reached.
    if (::connect(s.fd(), reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) s.Reset();
    return s;
}

// The control port's log lines that contain the given text.
int ControlLogLines(const LogCapture &log, const std::string &part) {
    // Counts only lines in the "brenlo.control" category, for example those naming a rejected
    // sender's address.
    return static_cast<int>(std::count_if(log.lines.begin(), log.lines.end(), [&](const LogLine &l) {
        return l.category == "brenlo.control" && l.text.find(part) != std::string::npos;
    }));
}

// Sets the descriptor limit to the lowest free descriptor until destroyed, so
// that the next descriptor cannot be created.
class NoFreeDescriptors {
public:
    // dup returns the lowest free descriptor number. With rlim_cur set to that number, every lower
    // number is already open and no higher one is allowed: if 0..5 are open, dup gives 6, the
    // limit 6 permits only 0..5, and the next socket fails.
    NoFreeDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowest = ::dup(0);
        ::close(lowest);
        rlimit tight = saved_;
        tight.rlim_cur = static_cast<rlim_t>(lowest);
        // ok_ stays false when dup failed or setrlimit refused the new limit.
        ok_ = lowest >= 0 && ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
    }
    // Restoring in the destructor lifts the limit even when an assertion leaves the test early.
    ~NoFreeDescriptors() { Restore(); }
    // May be called before destruction; calling it again just sets the same saved values.
    void Restore() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

void SendDatagram(uint16_t port, std::string_view data) {
    Sock s(::socket(AF_INET, SOCK_DGRAM, 0));
    const sockaddr_in a = Loopback(port);
    ASSERT_EQ(::sendto(s.fd(), data.data(), data.size(), 0, reinterpret_cast<const sockaddr *>(&a), sizeof a),
              static_cast<ssize_t>(data.size()));
}

// True when the server closed or reset the connection; false while it stays open.
bool ClosedByServer(const Sock &s) {
    // recv returning 0 is an orderly close and an error other than EAGAIN a reset. A waiting byte
    // gives false and is consumed.
    char byte;
    const ssize_t n = ::recv(s.fd(), &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// True only while the connection is open and nothing is queued; a closed connection makes recv
// return 0, which gives false.
bool NothingToRead(const Sock &s) {
    char byte;
    return ::recv(s.fd(), &byte, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

template <typename Pred>
bool WaitUntil(Pred pred, int ms = 5000) {
    // qWaitFor keeps processing events while polling pred and returns pred's last result, false
    // after ms milliseconds.
    return QTest::qWaitFor(pred, ms);
}

class ControlPortTest : public ::testing::Test {
protected:
    // The function-local static application is created once for all tests and lives until the
    // process exits. argc and argv are static because QCoreApplication keeps referring to them.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "controlport_test";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }

    // Every chunk the fixture's port (and any test port sharing this handler) delivers, in arrival
    // order.
    std::vector<std::string> chunks;
    // The handler copies the bytes because they are valid only during the call.
    TControlPort port{[this](const char *data, std::size_t size) { chunks.emplace_back(data, size); }};

    // At least n, so that an extra chunk does not make the wait fail.
    bool WaitChunks(std::size_t n, int ms = 5000) {
        return WaitUntil([&] { return chunks.size() >= n; }, ms);
    }
    // Port 0 lets the system choose; the chosen number is returned for clients to connect to.
    uint16_t OpenTcp() {
        port.Open(0, "TCP");
        EXPECT_TRUE(port.IsListening()) << port.StatusText();
        return port.LocalPort();
    }
    uint16_t OpenUdp() {
        port.Open(0, "UDP");
        EXPECT_TRUE(port.IsListening()) << port.StatusText();
        return port.LocalPort();
    }
    // Connects n clients, a batch at a time so that the listener's queue never overflows.
    std::vector<Sock> ConnectMany(uint16_t p, int n) {
        std::vector<Sock> socks;
        // Clients already served count towards the expected total.
        const int base = port.ClientCount();
        while (static_cast<int>(socks.size()) < n) {
            const int batch = std::min(32, n - static_cast<int>(socks.size()));
            for (int i = 0; i < batch; ++i) socks.push_back(TcpConnect(p));
            // Capped at kMaxClients because beyond it each new connection evicts one and the count
            // no longer grows.
            const int want = std::min(base + static_cast<int>(socks.size()), TControlPort::kMaxClients);
            EXPECT_TRUE(WaitUntil([&] { return port.ClientCount() == want; })) << port.ClientCount();
        }
        return socks;
    }
};

TEST_F(ControlPortTest, StatusTextsReadAsListed) {
    EXPECT_EQ(port.StatusText(), "");
    struct Case {
        std::string protocol;
        int type;
    };
    // "tcp" is not "TCP" under the case-sensitive comparison, so it binds a UDP socket, which is
    // why its probe is a datagram socket.
    for (const Case &c : {Case{"TCP", SOCK_STREAM}, Case{"UDP", SOCK_DGRAM}, Case{"tcp", SOCK_DGRAM}}) {
        const uint16_t p = FreePort(c.type);
        port.Open(p, c.protocol);
        EXPECT_EQ(port.StatusText(), c.protocol + "/IP Control Port: Listening to Port " + std::to_string(p));
        EXPECT_EQ(port.LocalPort(), p);
        // The socket kind follows the protocol text: the port is taken for that kind.
        Sock probe(::socket(AF_INET, c.type, 0));
        sockaddr_in a = Loopback(p);
        // A second bind to the same number of the same kind must fail while the port holds it.
        EXPECT_NE(::bind(probe.fd(), reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << c.protocol;
        port.Close();
        EXPECT_FALSE(port.IsListening());
        // Close keeps the status text of the last Open.
        EXPECT_EQ(port.StatusText(), c.protocol + "/IP Control Port: Listening to Port " + std::to_string(p));
    }
    // A number that is no port is refused rather than cut to 16 bits.
    port.Open(70000, "TCP");
    EXPECT_EQ(port.StatusText(), "TCP/IP Control Port Error: Unable to bind port.");
    port.Open(-1, "UDP");
    EXPECT_EQ(port.StatusText(), "UDP/IP Control Port Error: Unable to bind port.");
    EXPECT_FALSE(port.IsListening());
}

TEST_F(ControlPortTest, PortInUseGivesBindError) {
    Sock tcp = BoundSocket(SOCK_STREAM);
    // Listening makes the number truly in use for TCP before the port tries it.
    ASSERT_EQ(::listen(tcp.fd(), 1), 0);
    port.Open(PortOf(tcp), "TCP");
    EXPECT_EQ(port.StatusText(), "TCP/IP Control Port Error: Unable to bind port.");

    Sock udp = BoundSocket(SOCK_DGRAM);
    port.Open(PortOf(udp), "UDP");
    EXPECT_EQ(port.StatusText(), "UDP/IP Control Port Error: Unable to bind port.");
    EXPECT_FALSE(port.IsListening());

    // Two ports of the program on one number: the second one fails.
    const uint16_t p = OpenTcp();
    // A second port with no handler, only to show the clash between two ports of one process.
    TControlPort second;
    second.Open(p, "TCP");
    EXPECT_EQ(second.StatusText(), "TCP/IP Control Port Error: Unable to bind port.");
    // Opening again on the same port closes the old listener first.
    port.Open(p, "TCP");
    EXPECT_EQ(port.StatusText(), "TCP/IP Control Port: Listening to Port " + std::to_string(p));
}

TEST_F(ControlPortTest, NoSocketLeftIsReported) {
    // Lower the descriptor limit to the lowest free descriptor so that the
    // next socket cannot be created.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    port.Open(0, "TCP");
    // Copied so the limit can be lifted right after Open, before the expectations and anything
    // else that may need descriptors.
    const std::string status = port.StatusText();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(status, "TCP/IP Control Port Error: Could not create Socket.");
    EXPECT_FALSE(port.IsListening());
}

TEST_F(ControlPortTest, AcceptingResumesAfterRunningOutOfDescriptors) {
    const uint16_t p = OpenTcp();
    // Created before the limit is lowered, so the client itself has a descriptor.
    Sock client(::socket(AF_INET, SOCK_STREAM, 0));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const sockaddr_in a = Loopback(p);
    // The handshake is completed by the kernel on the listener's queue; only the port's accept
    // needs a new descriptor.
    const int rc = ::connect(client.fd(), reinterpret_cast<const sockaddr *>(&a), sizeof a);
    // The listener tries to accept and fails for lack of descriptors.
    QTest::qWait(30);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_EQ(rc, 0);
    // Checked right after the 30 ms wait, while the accept pause of kAcceptPauseMs is still
    // running.
    EXPECT_EQ(port.ClientCount(), 0);
    Send(client, "SHOW");
    // The chunk can only arrive once accepting has resumed on its own after the pause.
    EXPECT_TRUE(WaitChunks(1));
}

TEST_F(ControlPortTest, TwoTcpClientsAreServedChunkByChunk) {
    RecordingTarget target;
    port.SetOnCommand([&](const char *data, std::size_t size) {
        chunks.emplace_back(data, size);
        // Each chunk is also run through the command layer, so the recorded calls show what these
        // chunks bring about there.
        ExecuteCommand(data, size, target);
    });
    const uint16_t p = OpenTcp();
    Sock a = TcpConnect(p);
    Sock b = TcpConnect(p);
    ASSERT_TRUE(WaitUntil([&] { return port.ClientCount() == 2; }));

    Send(a, "ZOOM:150:X:10:Y:20");
    // Waiting for each chunk before the next Send keeps two writes on one connection from arriving
    // in a single read and being merged.
    ASSERT_TRUE(WaitChunks(1));
    Send(b, "ROOM:3\r\n");
    ASSERT_TRUE(WaitChunks(2));
    // A command split over two reads is two independent chunks.
    Send(a, "RO");
    ASSERT_TRUE(WaitChunks(3));
    Send(a, "OM:3");
    ASSERT_TRUE(WaitChunks(4));
    Send(b, "RC:SHOW:RC:X:500:RC:Y:0");
    ASSERT_TRUE(WaitChunks(5));

    EXPECT_EQ(chunks, (std::vector<std::string>{"ZOOM:150:X:10:Y:20", "ROOM:3\r\n", "RO", "OM:3",
                                                "RC:SHOW:RC:X:500:RC:Y:0"}));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"ZoomPanel(150)", "SetPanelLeft(10)", "SetPanelTop(20)",
                                                      "SwitchRoom(0)", "ShowRemote", "SetRemoteLeft(500)",
                                                      "SetRemoteTop(0)"}));
    // Nothing is ever answered.
    EXPECT_TRUE(NothingToRead(a));
    EXPECT_TRUE(NothingToRead(b));
}

TEST_F(ControlPortTest, DataSentWithTheCloseIsStillHeard) {
    const uint16_t p = OpenTcp();
    {
        // The socket is destroyed at the end of the block, so its close follows the data at once.
        Sock quick = TcpConnect(p);
        Send(quick, "ROOM:3");
    }
    {
        Sock zero = TcpConnect(p);
        // The explicit length of 9 keeps the zero byte and what follows; the chunk must be cut to
        // "SHOW".
        Send(zero, std::string_view("SHOW\0HIDE", 9));
    }
    ASSERT_TRUE(WaitChunks(2));
    EXPECT_EQ(chunks, (std::vector<std::string>{"ROOM:3", "SHOW"}));
    // Both clients have closed, so both connections must be dropped.
    EXPECT_TRUE(WaitUntil([&] { return port.ClientCount() == 0; }));
}

TEST_F(ControlPortTest, CloseEndsListenerButKeepsClients) {
    const uint16_t p = OpenTcp();
    Sock client = TcpConnect(p);
    ASSERT_TRUE(WaitUntil([&] { return port.ClientCount() == 1; }));
    port.Close();
    // With the listener closed nothing accepts on p any more.
    EXPECT_TRUE(ConnectRefused(p));
    Send(client, "HIDE");
    ASSERT_TRUE(WaitChunks(1));
    EXPECT_EQ(chunks.back(), "HIDE");
    // Closing the client lets the port see the end of the connection and drop it.
    client.Reset();
    EXPECT_TRUE(WaitUntil([&] { return port.ClientCount() == 0; }));
}

TEST_F(ControlPortTest, LongStreamArrivesInBoundedChunks) {
    const uint16_t p = OpenTcp();
    std::string stream;
    while (stream.size() < 300000) stream += "HIDE:";
    {
        Sock client = TcpConnect(p);
        Send(client, stream);
    }
    std::string joined;
    std::size_t taken = 0;
    ASSERT_TRUE(WaitUntil([&] {
        // Appends only the chunks not taken yet, so each poll adds each chunk once.
        for (; taken < chunks.size(); ++taken) joined += chunks[taken];
        return joined.size() >= stream.size();
    }));
    for (const std::string &chunk : chunks) EXPECT_LE(chunk.size(), TControlPort::kChunkSize);
    // With kChunkSize 65536, 300000 bytes need at least 5 chunks (ceil of 300000/65536).
    EXPECT_GT(chunks.size(), 4u);
    // EXPECT_TRUE keeps a failure from printing both 300000-byte strings.
    EXPECT_TRUE(joined == stream);
    EXPECT_TRUE(WaitUntil([&] { return port.ClientCount() == 0; }));
}

TEST_F(ControlPortTest, EveryDatagramIsOneChunk) {
    const uint16_t p = OpenUdp();
    SendDatagram(p, "SHOW");
    SendDatagram(p, "");
    SendDatagram(p, std::string_view("HIDE\0SHOW", 9));
    SendDatagram(p, "RO");
    SendDatagram(p, "OM:3");
    ASSERT_TRUE(WaitChunks(4));
    // Five datagrams give four chunks: the empty one is not handed over and the one with a zero
    // byte is cut to "HIDE".
    EXPECT_EQ(chunks, (std::vector<std::string>{"SHOW", "HIDE", "RO", "OM:3"}));
}

TEST_F(ControlPortTest, UnknownProtocolBindsUdpAndDeliversNothing) {
    port.Open(0, "tcp");
    const uint16_t p = port.LocalPort();
    ASSERT_NE(p, 0);
    // The status text carries the requested number 0, while LocalPort reports the bound one.
    EXPECT_EQ(port.StatusText(), "tcp/IP Control Port: Listening to Port 0");
    SendDatagram(p, "SHOW");
    // Nothing is expected to arrive, so there is no condition to wait for; a fixed wait gives a
    // datagram time to show up if it were read.
    QTest::qWait(100);
    EXPECT_TRUE(chunks.empty());
}

TEST_F(ControlPortTest, HandlerMayReopenThePort) {
    const uint16_t p = OpenUdp();
    port.SetOnCommand([&](const char *data, std::size_t size) {
        chunks.emplace_back(data, size);
        // The handler reopens the port it is being called from, which the handler contract allows;
        // the same p keeps the next datagram reachable.
        if (chunks.back() == "REOPEN") port.Open(p, "UDP");
        if (chunks.back() == "CLOSE") port.Close();
    });
    SendDatagram(p, "REOPEN");
    ASSERT_TRUE(WaitChunks(1));
    EXPECT_EQ(port.StatusText(), "UDP/IP Control Port: Listening to Port " + std::to_string(p));
    SendDatagram(p, "CLOSE");
    ASSERT_TRUE(WaitChunks(2));
    EXPECT_FALSE(port.IsListening());
}

TEST_F(ControlPortTest, HundredsOfClientsAndAFloodKeepItServing) {
    const uint16_t p = OpenTcp();
    // A second port for UDP that feeds the same vector, so TCP and UDP chunks interleave in
    // chunks.
    TControlPort udpPort([this](const char *data, std::size_t size) { chunks.emplace_back(data, size); });
    udpPort.Open(0, "UDP");
    const uint16_t u = udpPort.LocalPort();

    std::vector<Sock> clients = ConnectMany(p, 300);
    ASSERT_EQ(port.ClientCount(), 300);
    for (std::size_t i = 0; i < clients.size(); ++i) Send(clients[i], "PARTY:" + std::to_string(i));
    ASSERT_TRUE(WaitChunks(300));

    // Clients that vanish without a word.
    for (int i = 0; i < 100; ++i) TcpConnect(p);

    // A datagram flood: the port stays usable throughout.
    Sock flood(::socket(AF_INET, SOCK_DGRAM, 0));
    const sockaddr_in a = Loopback(u);
    const std::string junk(512, 'J');
    // 5000 datagrams of 512 bytes, about 2.5 MB; MSG_DONTWAIT and the ignored result let the
    // kernel drop what does not fit.
    for (int i = 0; i < 5000; ++i) {
        ::sendto(flood.fd(), junk.data(), junk.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&a), sizeof a);
        // Every 500 sends the event loop runs, so the port reads while the flood goes on.
        if (i % 500 == 0) QCoreApplication::processEvents();
    }
    Send(clients[7], "SHOW");
    // Flood chunks may still come in, so the wait is for a moment at which the last chunk is the
    // TCP one.
    ASSERT_TRUE(WaitUntil([&] { return !chunks.empty() && chunks.back() == "SHOW"; }));

    // Destroying the socks closes all 300 connections.
    clients.clear();
    EXPECT_TRUE(WaitUntil([&] { return port.ClientCount() == 0; }));
    SendDatagram(u, "HIDE");
    // The UDP port must still read after the flood.
    EXPECT_TRUE(WaitUntil([&] { return chunks.back() == "HIDE"; }));
}

TEST_F(ControlPortTest, AtTheClientLimitTheQuietestConnectionMakesRoom) {
    const uint16_t p = OpenTcp();
    // 512 clients; this needs MaxClients() to equal kMaxClients, which MaxClientsFor gives from a
    // descriptor limit of 1024 upward.
    std::vector<Sock> clients = ConnectMany(p, TControlPort::kMaxClients);
    // Every client but the first has spoken; the first is the quietest.
    for (std::size_t i = 1; i < clients.size(); ++i) Send(clients[i], "X");
    ASSERT_TRUE(WaitChunks(clients.size() - 1));

    // The 513th connection arrives at the limit, so one existing client must make room.
    Sock late = TcpConnect(p);
    Send(late, "LATE");
    ASSERT_TRUE(WaitUntil([&] { return chunks.back() == "LATE"; }));
    EXPECT_EQ(port.ClientCount(), TControlPort::kMaxClients);
    // The first client never sent anything, so its activity is the oldest and it is the one
    // dropped.
    EXPECT_TRUE(WaitUntil([&] { return ClosedByServer(clients[0]); }));
    EXPECT_FALSE(ClosedByServer(clients[1]));
    Send(clients[1], "STILL");
    EXPECT_TRUE(WaitUntil([&] { return chunks.back() == "STILL"; }));
}

TEST(AllowList, ReadsAddressesAndNetworksAndReportsWhatItCannotRead) {
    struct Probe {
        const char *address;
        bool allowed;
    };
    struct Case {
        std::string text;
        bool everyone;
        std::vector<std::string> bad;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"", true, {}, {{"1.2.3.4", true}}},
        {"  , ; ", true, {}, {{"1.2.3.4", true}}},
        {"127.0.0.1", false, {}, {{"127.0.0.1", true}, {"127.0.0.2", false}}},
        {"127.0.0.1, 192.168.1.0/24",
         false,
         {},
         {{"127.0.0.1", true}, {"192.168.1.77", true}, {"192.168.2.1", false}, {"10.0.0.1", false}}},
        {"10.1.2.3/8;172.16.0.0/12", false, {}, {{"10.200.0.1", true}, {"172.31.255.255", true}, {"172.32.0.0", false}}},
        {"0.0.0.0/0", false, {}, {{"8.8.8.8", true}}},
        {"192.168.1.5/32 192.168.1.6", false, {}, {{"192.168.1.5", true}, {"192.168.1.6", true}, {"192.168.1.7", false}}},
        // Unreadable entries are left out, the rest still counts.
        {"127.0.0.1, localhost, 10.0.0.0/33, 300.1.1.1, 1.2.3, 1.2.3.4/, 1.2.3.4/x, ::1",
         false,
         {"localhost", "10.0.0.0/33", "300.1.1.1", "1.2.3", "1.2.3.4/", "1.2.3.4/x", "::1"},
         {{"127.0.0.1", true}, {"10.0.0.1", false}}},
        // Nothing readable: nobody, never everyone.
        {"garbage", false, {"garbage"}, {{"127.0.0.1", false}}},
    };
    for (const Case &c : cases) {
        std::vector<ControlTextError> errors;
        const AllowList list = ParseAllowList(c.text, &errors);
        EXPECT_EQ(list.everyone, c.everyone) << c.text;
        std::vector<std::string> bad;
        for (const ControlTextError &e : errors) {
            bad.push_back(e.entry);
            EXPECT_FALSE(e.reason.empty());
        }
        EXPECT_EQ(bad, c.bad) << c.text;
        for (const Probe &p : c.probes) {
            uint32_t a = 0;
            ASSERT_TRUE(ParseDottedIpv4(p.address, a));
            EXPECT_EQ(list.Allows(a), p.allowed) << c.text << " / " << p.address;
        }
    }
}

TEST(AllowList, ListenAddressIsEmptyOrOneDottedAddress) {
    // Starts non-zero to show that an empty text sets the address to 0.
    uint32_t a = 1;
    EXPECT_TRUE(ParseListenAddress("", a));
    EXPECT_EQ(a, 0u);
    // Surrounding spaces are accepted and the address reads back unchanged.
    EXPECT_TRUE(ParseListenAddress(" 127.0.0.1 ", a));
    EXPECT_EQ(FormatIpv4(a), "127.0.0.1");
    for (const char *bad : {"localhost", "127.0.0.1/8", "1.2.3.4.5", "256.0.0.1", "0x7f.0.0.1", "::1"}) {
        std::string reason;
        EXPECT_FALSE(ParseListenAddress(bad, a, &reason)) << bad;
        EXPECT_FALSE(reason.empty()) << bad;
    }
}

TEST(ControlPortLimits, ClientCapFollowsTheDescriptorLimit) {
    // The cap reaches kMaxClients from a limit of 1024 and never falls below 1, even for a limit
    // of 0.
    EXPECT_EQ(TControlPort::MaxClientsFor(20000), TControlPort::kMaxClients);
    EXPECT_EQ(TControlPort::MaxClientsFor(1024), TControlPort::kMaxClients);
    EXPECT_EQ(TControlPort::MaxClientsFor(256), 160);
    EXPECT_EQ(TControlPort::MaxClientsFor(64), 16);
    EXPECT_EQ(TControlPort::MaxClientsFor(16), 1);
    EXPECT_EQ(TControlPort::MaxClientsFor(0), 1);
}

TEST_F(ControlPortTest, ListensOnTheChosenAddressOnly) {
    port.Open(0, "TCP", "127.0.0.1");
    ASSERT_TRUE(port.IsListening()) << port.StatusText();
    const uint16_t p = port.LocalPort();
    EXPECT_FALSE(TcpConnectFrom("127.0.0.1", "127.0.0.2", p).fd() >= 0);
    Sock ok = TcpConnectFrom("127.0.0.1", "127.0.0.1", p);
    ASSERT_GE(ok.fd(), 0);
    Send(ok, "SHOW");
    ASSERT_TRUE(WaitChunks(1));

    port.Open(0, "UDP", "127.0.0.1");
    ASSERT_TRUE(port.IsListening());
    // As with every successful Open, the status carries the requested number 0.
    EXPECT_EQ(port.StatusText(), "UDP/IP Control Port: Listening to Port 0");

    port.Open(0, "TCP", "localhost");
    // A host name is not a dotted address, so Open reports the bind error and stays closed.
    EXPECT_EQ(port.StatusText(), "TCP/IP Control Port Error: Unable to bind port.");
    EXPECT_FALSE(port.IsListening());
}

TEST_F(ControlPortTest, SendersOutsideTheAllowListAreDroppedAndLoggedOnceAMinute) {
    ManualClock clock;
    LogCapture log;
    // Enables the category's warnings so that LogCapture receives the rejection lines.
    QLoggingCategory::setFilterRules(QStringLiteral("brenlo.control.warning=true"));
    TControlPort guarded(clock, [this](const char *data, std::size_t size) { chunks.emplace_back(data, size); });
    // An empty result means both entries were read.
    EXPECT_TRUE(guarded.SetAllowList("127.0.0.2, 127.0.1.0/24").empty());
    guarded.Open(0, "UDP");
    const uint16_t u = guarded.LocalPort();
    for (int i = 0; i < 5; ++i) SendDatagramFrom("127.0.0.1", u, "SYSOFF");
    SendDatagramFrom("127.0.0.3", u, "EXIT");
    SendDatagramFrom("127.0.1.9", u, "ROOM:2");
    SendDatagramFrom("127.0.0.2", u, "SHOW");
    ASSERT_TRUE(WaitChunks(2));
    // Gives any rejected datagram still queued time to be handled before counting.
    QTest::qWait(50);
    EXPECT_EQ(chunks, (std::vector<std::string>{"ROOM:2", "SHOW"}));
    EXPECT_EQ(guarded.Rejected(), 6u);
    EXPECT_EQ(ControlLogLines(log, "127.0.0.1"), 1);
    EXPECT_EQ(ControlLogLines(log, "127.0.0.3"), 1);

    // Advancing by exactly kRejectLogMs is enough for the same sender to be logged again.
    clock.Advance(TControlPort::kRejectLogMs);
    SendDatagramFrom("127.0.0.1", u, "SYSOFF");
    ASSERT_TRUE(WaitUntil([&] { return guarded.Rejected() == 7u; }));
    EXPECT_EQ(ControlLogLines(log, "127.0.0.1"), 2);

    // TCP: the connection is closed before anything is read.
    guarded.Open(0, "TCP");
    const uint16_t t = guarded.LocalPort();
    Sock outsider = TcpConnectFrom("127.0.0.1", "127.0.0.1", t);
    Sock insider = TcpConnectFrom("127.0.0.2", "127.0.0.1", t);
    ASSERT_GE(outsider.fd(), 0);
    ASSERT_GE(insider.fd(), 0);
    ::send(outsider.fd(), "EXIT", 4, MSG_NOSIGNAL);
    Send(insider, "HIDE");
    ASSERT_TRUE(WaitChunks(3));
    EXPECT_TRUE(WaitUntil([&] { return ClosedByServer(outsider); }));
    EXPECT_EQ(chunks.back(), "HIDE");
    // Only the insider's connection is served; the outsider's was closed on arrival.
    EXPECT_EQ(guarded.ClientCount(), 1);

    // Back to everyone.
    EXPECT_TRUE(guarded.SetAllowList("").empty());
    Sock anyone = TcpConnectFrom("127.0.0.5", "127.0.0.1", t);
    Send(anyone, "SETUP");
    EXPECT_TRUE(WaitUntil([&] { return chunks.back() == "SETUP"; }));
}

TEST_F(ControlPortTest, OutOfDescriptorsTheListenerPausesInsteadOfSpinning) {
    ManualClock clock;
    TControlPort paused(clock, [this](const char *data, std::size_t size) { chunks.emplace_back(data, size); });
    paused.Open(0, "TCP");
    const uint16_t p = paused.LocalPort();
    Sock client(::socket(AF_INET, SOCK_STREAM, 0));
    // The limit is lowered only after the listener and the client socket exist.
    NoFreeDescriptors tight;
    ASSERT_TRUE(tight.ok());
    const sockaddr_in a = Loopback(p);
    ASSERT_EQ(::connect(client.fd(), reinterpret_cast<const sockaddr *>(&a), sizeof a), 0);
    // The connection waits in the kernel: without a pause every turn of the
    // event loop would try (and fail) to accept it again.
    for (int i = 0; i < 200; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    EXPECT_EQ(paused.AcceptCalls(), 1u);
    // Passing the pause triggers one retry, which still fails for lack of descriptors.
    clock.Advance(TControlPort::kAcceptPauseMs);
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    EXPECT_EQ(paused.AcceptCalls(), 2u);
    EXPECT_EQ(paused.ClientCount(), 0);

    tight.Restore();
    clock.Advance(TControlPort::kAcceptPauseMs);
    // Checked without running the event loop, so the retry is expected to run within Advance
    // itself.
    EXPECT_EQ(paused.ClientCount(), 1);
    Send(client, "SHOW");
    EXPECT_TRUE(WaitChunks(1));
}

TEST_F(ControlPortTest, AClientThatSendsNothingForAMinuteIsClosed) {
    ManualClock clock;
    TControlPort timed(clock, [this](const char *data, std::size_t size) { chunks.emplace_back(data, size); });
    timed.Open(0, "TCP");
    const uint16_t p = timed.LocalPort();
    Sock quiet = TcpConnect(p);
    Sock talker = TcpConnect(p);
    ASSERT_TRUE(WaitUntil([&] { return timed.ClientCount() == 2; }));
    // Both clients were last heard at the start; the talker now speaks 30000 ms later.
    clock.Advance(30000);
    Send(talker, "SHOW");
    ASSERT_TRUE(WaitChunks(1));
    // Now 59000 ms after the start: the quiet client is 1000 ms short of the idle limit.
    clock.Advance(TControlPort::kIdleLimitMs - 30000 - 1000);
    EXPECT_EQ(timed.ClientCount(), 2);
    // At 60000 ms the quiet client has been silent for the full limit and is dropped within
    // Advance; the talker has been silent only 30000 ms.
    clock.Advance(1000);
    EXPECT_EQ(timed.ClientCount(), 1);
    EXPECT_TRUE(WaitUntil([&] { return ClosedByServer(quiet); }));
    EXPECT_FALSE(ClosedByServer(talker));
    // At 90000 ms the talker too has been silent for 60000 ms since it spoke.
    clock.Advance(30000);
    EXPECT_EQ(timed.ClientCount(), 0);
    EXPECT_TRUE(WaitUntil([&] { return ClosedByServer(talker); }));
}

}  // namespace
