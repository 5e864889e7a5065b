#include "controlport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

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

#include "command.h"
#include "recordingtarget.h"

namespace {

// Owns one POSIX socket of a test client.
class Sock {
public:
    explicit Sock(int fd = -1) : fd_(fd) {}
    Sock(Sock &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Sock &operator=(Sock &&other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Sock() { Reset(); }
    int fd() const { return fd_; }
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
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    EXPECT_EQ(::bind(s.fd(), reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    return s;
}

uint16_t PortOf(const Sock &s) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(s.fd(), reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

uint16_t FreePort(int type) { return PortOf(BoundSocket(type)); }

// Connects without blocking: the handshake completes in the kernel while the
// listener's queue has room.
Sock TcpConnect(uint16_t port, int *error = nullptr) {
    Sock s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    const sockaddr_in a = Loopback(port);
    const int rc = ::connect(s.fd(), reinterpret_cast<const sockaddr *>(&a), sizeof a);
    if (error) *error = rc == 0 ? 0 : errno;
    return s;
}

bool ConnectRefused(uint16_t port) {
    Sock s(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in a = Loopback(port);
    return ::connect(s.fd(), reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 && errno == ECONNREFUSED;
}

// Writes everything, letting the event loop read on the other end meanwhile.
void Send(const Sock &s, std::string_view data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(s.fd(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else {
            ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS) << std::strerror(errno);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
}

void SendDatagram(uint16_t port, std::string_view data) {
    Sock s(::socket(AF_INET, SOCK_DGRAM, 0));
    const sockaddr_in a = Loopback(port);
    ASSERT_EQ(::sendto(s.fd(), data.data(), data.size(), 0, reinterpret_cast<const sockaddr *>(&a), sizeof a),
              static_cast<ssize_t>(data.size()));
}

// True when the server closed or reset the connection; false while it stays open.
bool ClosedByServer(const Sock &s) {
    char byte;
    const ssize_t n = ::recv(s.fd(), &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

bool NothingToRead(const Sock &s) {
    char byte;
    return ::recv(s.fd(), &byte, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

template <typename Pred>
bool WaitUntil(Pred pred, int ms = 5000) {
    return QTest::qWaitFor(pred, ms);
}

class ControlPortTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "controlport_test";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }

    std::vector<std::string> chunks;
    TControlPort port{[this](const char *data, std::size_t size) { chunks.emplace_back(data, size); }};

    bool WaitChunks(std::size_t n, int ms = 5000) {
        return WaitUntil([&] { return chunks.size() >= n; }, ms);
    }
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
        const int base = port.ClientCount();
        while (static_cast<int>(socks.size()) < n) {
            const int batch = std::min(32, n - static_cast<int>(socks.size()));
            for (int i = 0; i < batch; ++i) socks.push_back(TcpConnect(p));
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
    for (const Case &c : {Case{"TCP", SOCK_STREAM}, Case{"UDP", SOCK_DGRAM}, Case{"tcp", SOCK_DGRAM}}) {
        const uint16_t p = FreePort(c.type);
        port.Open(p, c.protocol);
        EXPECT_EQ(port.StatusText(), c.protocol + "/IP Control Port: Listening to Port " + std::to_string(p));
        EXPECT_EQ(port.LocalPort(), p);
        // The socket kind follows the protocol text: the port is taken for that kind.
        Sock probe(::socket(AF_INET, c.type, 0));
        sockaddr_in a = Loopback(p);
        EXPECT_NE(::bind(probe.fd(), reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << c.protocol;
        port.Close();
        EXPECT_FALSE(port.IsListening());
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
    ASSERT_EQ(::listen(tcp.fd(), 1), 0);
    port.Open(PortOf(tcp), "TCP");
    EXPECT_EQ(port.StatusText(), "TCP/IP Control Port Error: Unable to bind port.");

    Sock udp = BoundSocket(SOCK_DGRAM);
    port.Open(PortOf(udp), "UDP");
    EXPECT_EQ(port.StatusText(), "UDP/IP Control Port Error: Unable to bind port.");
    EXPECT_FALSE(port.IsListening());

    // Two ports of the program on one number: the second one fails.
    const uint16_t p = OpenTcp();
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
    const std::string status = port.StatusText();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(status, "TCP/IP Control Port Error: Could not create Socket.");
    EXPECT_FALSE(port.IsListening());
}

TEST_F(ControlPortTest, AcceptingResumesAfterRunningOutOfDescriptors) {
    const uint16_t p = OpenTcp();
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
    const int rc = ::connect(client.fd(), reinterpret_cast<const sockaddr *>(&a), sizeof a);
    // The listener tries to accept and fails for lack of descriptors.
    QTest::qWait(30);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(port.ClientCount(), 0);
    Send(client, "SHOW");
    EXPECT_TRUE(WaitChunks(1));
}

TEST_F(ControlPortTest, TwoTcpClientsAreServedChunkByChunk) {
    RecordingTarget target;
    port.SetOnCommand([&](const char *data, std::size_t size) {
        chunks.emplace_back(data, size);
        ExecuteCommand(data, size, target);
    });
    const uint16_t p = OpenTcp();
    Sock a = TcpConnect(p);
    Sock b = TcpConnect(p);
    ASSERT_TRUE(WaitUntil([&] { return port.ClientCount() == 2; }));

    Send(a, "ZOOM:150:X:10:Y:20");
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
        Sock quick = TcpConnect(p);
        Send(quick, "ROOM:3");
    }
    {
        Sock zero = TcpConnect(p);
        Send(zero, std::string_view("SHOW\0HIDE", 9));
    }
    ASSERT_TRUE(WaitChunks(2));
    EXPECT_EQ(chunks, (std::vector<std::string>{"ROOM:3", "SHOW"}));
    EXPECT_TRUE(WaitUntil([&] { return port.ClientCount() == 0; }));
}

TEST_F(ControlPortTest, CloseEndsListenerButKeepsClients) {
    const uint16_t p = OpenTcp();
    Sock client = TcpConnect(p);
    ASSERT_TRUE(WaitUntil([&] { return port.ClientCount() == 1; }));
    port.Close();
    EXPECT_TRUE(ConnectRefused(p));
    Send(client, "HIDE");
    ASSERT_TRUE(WaitChunks(1));
    EXPECT_EQ(chunks.back(), "HIDE");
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
        for (; taken < chunks.size(); ++taken) joined += chunks[taken];
        return joined.size() >= stream.size();
    }));
    for (const std::string &chunk : chunks) EXPECT_LE(chunk.size(), TControlPort::kChunkSize);
    EXPECT_GT(chunks.size(), 4u);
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
    EXPECT_EQ(chunks, (std::vector<std::string>{"SHOW", "HIDE", "RO", "OM:3"}));
}

TEST_F(ControlPortTest, UnknownProtocolBindsUdpAndDeliversNothing) {
    port.Open(0, "tcp");
    const uint16_t p = port.LocalPort();
    ASSERT_NE(p, 0);
    EXPECT_EQ(port.StatusText(), "tcp/IP Control Port: Listening to Port 0");
    SendDatagram(p, "SHOW");
    QTest::qWait(100);
    EXPECT_TRUE(chunks.empty());
}

TEST_F(ControlPortTest, HandlerMayReopenThePort) {
    const uint16_t p = OpenUdp();
    port.SetOnCommand([&](const char *data, std::size_t size) {
        chunks.emplace_back(data, size);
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
    for (int i = 0; i < 5000; ++i) {
        ::sendto(flood.fd(), junk.data(), junk.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&a), sizeof a);
        if (i % 500 == 0) QCoreApplication::processEvents();
    }
    Send(clients[7], "SHOW");
    ASSERT_TRUE(WaitUntil([&] { return !chunks.empty() && chunks.back() == "SHOW"; }));

    clients.clear();
    EXPECT_TRUE(WaitUntil([&] { return port.ClientCount() == 0; }));
    SendDatagram(u, "HIDE");
    EXPECT_TRUE(WaitUntil([&] { return chunks.back() == "HIDE"; }));
}

TEST_F(ControlPortTest, AtTheClientLimitTheQuietestConnectionMakesRoom) {
    const uint16_t p = OpenTcp();
    std::vector<Sock> clients = ConnectMany(p, TControlPort::kMaxClients);
    // Every client but the first has spoken; the first is the quietest.
    for (std::size_t i = 1; i < clients.size(); ++i) Send(clients[i], "X");
    ASSERT_TRUE(WaitChunks(clients.size() - 1));

    Sock late = TcpConnect(p);
    Send(late, "LATE");
    ASSERT_TRUE(WaitUntil([&] { return chunks.back() == "LATE"; }));
    EXPECT_EQ(port.ClientCount(), TControlPort::kMaxClients);
    EXPECT_TRUE(WaitUntil([&] { return ClosedByServer(clients[0]); }));
    EXPECT_FALSE(ClosedByServer(clients[1]));
    Send(clients[1], "STILL");
    EXPECT_TRUE(WaitUntil([&] { return chunks.back() == "STILL"; }));
}

}  // namespace
