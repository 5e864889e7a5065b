// The link against peers on loopback that the test controls. Time limits run
// on a ManualClock; the sockets are real, so the tests pump the event loop
// while waiting for socket events.
#include "kellink.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controlport.h"
#include "linktestsupport.h"

namespace {

// A listening socket whose accept queue is full, so that further connection
// attempts get no answer at all (their SYN is dropped): a unit that does not
// answer, on loopback.
class BlackHole {
public:
    // Binds to the given address with port 0 so that the kernel picks a free port, which
    // getsockname then reads back; if bind or listen fails, ok_ stays false and the tests assert
    // on it before going on.
    explicit BlackHole(const char *ip) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &a.sin_addr);
        // A backlog of 0 leaves room in the accept queue for the filler's one connection, which is
        // never accepted, so later connection attempts to this port get no answer.
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener_, 0) != 0) return;
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // ok_ is true only once the filler has really connected, because only then is the queue
        // full.
        ok_ = ::connect(filler_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    // Closing the filler and the listener lets the port refuse or answer again, so each test gets
    // a fresh black hole.
    ~BlackHole() {
        if (filler_ >= 0) ::close(filler_);
        if (listener_ >= 0) ::close(listener_);
    }
    bool ok() const { return ok_; }
    int port() const { return port_; }

private:
    int listener_ = -1, filler_ = -1, port_ = 0;
    bool ok_ = false;
};

class LinkTest : public ::testing::Test {
protected:
    // gtest calls this once before the first test of the suite, so every test below finds App()
    // already done.
    static void SetUpTestSuite() { App(); }

    LinkTest() : link_(clock_) {
        link_.OnStatus = [this](const QString &t) { status_.push_back(t.toStdString()); };
        // The bytes are copied at once, because the link's data pointer is valid only during the
        // call.
        link_.OnPacket = [this](const uint8_t *d, int n, bool ignore) {
            packets_.push_back(std::string(reinterpret_cast<const char *>(d), size_t(n)));
            ignored_.push_back(ignore);
            // A hook that a test can set to act from inside the packet callback, as the room
            // switch test does.
            if (onPacket_) onPacket_();
        };
    }

    template <typename F>
    bool WaitFor(F pred, int ms = 3000) {
        // Pumps the Qt event loop in real time until pred holds or ms pass, returning false on
        // timeout; the ManualClock does not move meanwhile.
        return QTest::qWaitFor(pred, ms);
    }
    bool WaitForStatus(size_t n) {
        return WaitFor([&] { return status_.size() >= n; });
    }
    // Lets pending socket events run for a moment of real time.
    void Settle(int ms = 50) { QTest::qWait(ms); }

    static std::string Text(const char *what, const char *ip, int port) {
        return std::string(what) + ip + ":" + std::to_string(port);
    }
    static std::string Connecting(const char *ip, int port) { return Text("TCP/IP: Connecting to ", ip, port); }
    static std::string Connected(const char *ip, int port) { return Text("TCP/IP: Connected to ", ip, port); }
    static std::string Failed(const char *ip, int port) { return Text("TCP/IP Error: Could not connect to ", ip, port); }

    // Declared before link_ so that it is built first and destroyed last, since the link keeps a
    // reference to it.
    ManualClock clock_;
    TKelLink link_;
    std::vector<std::string> status_;
    std::vector<std::string> packets_;
    std::vector<bool> ignored_;
    std::function<void()> onPacket_;
};

TEST_F(LinkTest, ConnectsExchangesFramesAndQueuesNothingWhileDown) {
    Peer peer;
    const uint8_t early[] = {0x7F, 0xFF, 0x07};
    // Sent before any ConnectTcp; the bytes the peer finally receives show that this frame and the
    // next were dropped, not queued.
    link_.SendPacket(early, 3);  // no connection: lost, not queued
    link_.ConnectTcp("127.0.0.1", peer.port());
    // The "Connecting" text is sent inside ConnectTcp, so it is already there without pumping the
    // loop.
    ASSERT_EQ(status_.size(), 1u);
    EXPECT_EQ(status_[0], Connecting("127.0.0.1", peer.port()));
    EXPECT_EQ(link_.TcpAddress(), QString("127.0.0.1"));
    link_.SendPacket(early, 3);  // still connecting: lost
    ASSERT_TRUE(WaitForStatus(2));
    EXPECT_EQ(status_[1], Connected("127.0.0.1", peer.port()));
    EXPECT_EQ(link_.LinkState(), TKelLink::State::Connected);

    const uint8_t key[] = {0x12, 0xFF, 0x50, 0x02, 0x01, 0x11, 0x05, 0x12};
    link_.SendPacket(key, 8);
    // 28 bytes are one framed packet of 8 bytes: 0x02, nine hex pairs with eight spaces (26
    // characters), and 0x03.
    ASSERT_TRUE(WaitFor([&] { return peer.conn() && peer.received().size() >= 28; }));
    Settle();
    EXPECT_EQ(peer.received(), QByteArray("\x02" "12 FF 50 02 01 11 05 12 B8\x03"));

    // A frame in pieces, a marked frame, and a zero byte that ends its chunk.
    peer.Send("\x02" "01 A");
    // The pause lets the first piece arrive as a chunk of its own, so the decoder must hold a half
    // frame across chunks.
    Settle();
    peer.Send("2 A3\x03%");
    ASSERT_TRUE(WaitFor([&] { return packets_.size() >= 1; }));
    peer.Send(QByteArray("\x02" "%05\x03", 6));
    ASSERT_TRUE(WaitFor([&] { return packets_.size() >= 2; }));
    // The explicit length of 10 keeps the zero byte; the zero ends the decoding of that chunk, so
    // frame 07 after it is never delivered.
    peer.Send(QByteArray("\x02" "06\x03\x00\x02" "07\x03", 10));
    ASSERT_TRUE(WaitFor([&] { return packets_.size() >= 3; }));
    Settle();
    // The two-digit groups come out as bytes, and the second packet is the one expected with
    // ignore set.
    EXPECT_EQ(packets_, (std::vector<std::string>{"\x01\xA2\xA3", "\x05", "\x06"}));
    EXPECT_EQ(ignored_, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(status_.size(), 2u);
}

TEST_F(LinkTest, RefusedIsAFailureNeverConnected) {
    int port;
    {
        Peer gone;
        port = gone.port();
        // Closing the peer before connecting makes the port refuse, giving a fast failure instead
        // of a timeout.
        gone.Close();
    }
    link_.ConnectTcp("127.0.0.1", port);
    ASSERT_TRUE(WaitForStatus(2));
    Settle();
    EXPECT_EQ(status_, (std::vector<std::string>{Connecting("127.0.0.1", port), Failed("127.0.0.1", port)}));
    // A failed attempt keeps TcpAddress and the watchdog, so the same target is retried.
    EXPECT_EQ(link_.TcpAddress(), QString("127.0.0.1"));
    EXPECT_TRUE(link_.KeepAliveRunning());
    // The watchdog tries again 3000 ms after the attempt began.
    clock_.Advance(2999);
    EXPECT_EQ(status_.size(), 2u);
    clock_.Advance(1);
    ASSERT_EQ(status_.size(), 3u);
    EXPECT_EQ(status_[2], Connecting("127.0.0.1", port));
    ASSERT_TRUE(WaitForStatus(4));
    EXPECT_EQ(status_[3], Failed("127.0.0.1", port));
}

TEST_F(LinkTest, NoAnswerFailsAfter1000msAndRetriesEvery3000ms) {
    BlackHole hole("127.0.0.1");
    ASSERT_TRUE(hole.ok());
    const int port = hole.port();
    link_.ConnectTcp("127.0.0.1", port);
    Settle();
    // The black hole never answers, so only the 1000 ms limit ends the attempt: nothing at 999 ms,
    // the failure at 1000 ms.
    clock_.Advance(999);
    EXPECT_EQ(status_, std::vector<std::string>{Connecting("127.0.0.1", port)});
    clock_.Advance(1);
    EXPECT_EQ(status_.size(), 2u);
    // Watchdog trace: the retry starts at 3000 ms, its own 1000 ms limit runs out at 4000 ms, and
    // that gives the second failure.
    clock_.Advance(2000);
    clock_.Advance(1000);
    Settle();
    EXPECT_EQ(status_, (std::vector<std::string>{Connecting("127.0.0.1", port), Failed("127.0.0.1", port),
                                                 Connecting("127.0.0.1", port), Failed("127.0.0.1", port)}));
    link_.Disconnect();
    // After Disconnect neither timer runs, so even 10000 ms bring no text and the state is Idle.
    clock_.Advance(10000);
    EXPECT_EQ(status_.size(), 4u);
    EXPECT_EQ(link_.LinkState(), TKelLink::State::Idle);
}

TEST_F(LinkTest, PortTakesItsLow16BitsAndTextsTheGivenNumber) {
    Peer peer;
    // Adding 65536 leaves the low 16 bits, and so the peer's port, unchanged, while the text and
    // TargetPort keep the number as given.
    const int port = peer.port() + 65536;
    link_.ConnectTcp("127.0.0.1", port);
    ASSERT_TRUE(WaitForStatus(2));
    EXPECT_EQ(status_[1], Connected("127.0.0.1", port));
    EXPECT_EQ(link_.TargetPort(), port);
}

TEST_F(LinkTest, BadTargetsFailAtOnce) {
    // Each entry is rejected as a target: not numeric, not four parts, a part above 255, more than
    // three digits, a space, a port suffix, an empty part, or IPv6.
    for (const char *bad : {"", "localhost", "127.0.0", "127.0.0.1.2", "256.0.0.1", "127.0.0.0001", " 127.0.0.1",
                            "127.0.0.1:5524", "127..0.1", "::1"}) {
        status_.clear();
        link_.ConnectTcp(QString::fromLatin1(bad), 5524);
        // Both texts come back within ConnectTcp itself, so no waiting is needed before comparing.
        EXPECT_EQ(status_, (std::vector<std::string>{Connecting(bad, 5524), Failed(bad, 5524)})) << bad;
        EXPECT_TRUE(link_.KeepAliveRunning()) << bad;
    }
    status_.clear();
    // Only the last target is remembered, so the watchdog retries "::1" and fails again at once.
    clock_.Advance(3000);  // the watchdog retries the last target
    EXPECT_EQ(status_, (std::vector<std::string>{Connecting("::1", 5524), Failed("::1", 5524)}));
}

TEST_F(LinkTest, WatchdogKeepsAliveOnMarksAndRebuildsOnSilence) {
    Peer peer;
    link_.ConnectTcp("127.0.0.1", peer.port());
    ASSERT_TRUE(WaitForStatus(2));
    ASSERT_TRUE(WaitFor([&] { return peer.conn() != nullptr; }));
    // A unit that sends "!" every second keeps the connection.
    for (int i = 0; i < 5; ++i) {
        // The clock moves 1000 ms per round, so each "!" comes well within the 3000 ms limit;
        // waiting for the packet sent after it ensures the "!" was decoded before the next
        // advance.
        clock_.Advance(1000);
        const size_t before = packets_.size();
        peer.Send("!\x02" "01\x03");
        ASSERT_TRUE(WaitFor([&] { return packets_.size() > before; }));
    }
    EXPECT_EQ(status_.size(), 2u);
    // Only one accepted connection proves the marks prevented any rebuild.
    EXPECT_EQ(peer.accepted(), 1);
    // Then it falls silent: 3000 ms after the last mark the link starts over.
    clock_.Advance(2999);
    EXPECT_EQ(status_.size(), 2u);
    QTcpSocket *old = peer.conn();
    // 3000 ms after the last mark the watchdog restarts the link, and the peer then sees a second
    // connection while the old socket leaves ConnectedState.
    clock_.Advance(1);
    ASSERT_EQ(status_.size(), 3u);
    EXPECT_EQ(status_[2], Connecting("127.0.0.1", peer.port()));
    ASSERT_TRUE(WaitForStatus(4));
    EXPECT_EQ(status_[3], Connected("127.0.0.1", peer.port()));
    ASSERT_TRUE(WaitFor([&] { return peer.accepted() == 2 && old->state() != QAbstractSocket::ConnectedState; }));
}

TEST_F(LinkTest, PeerCloseIsSilentUntilTheWatchdog) {
    Peer peer;
    link_.ConnectTcp("127.0.0.1", peer.port());
    ASSERT_TRUE(WaitForStatus(2));
    ASSERT_TRUE(WaitFor([&] { return peer.conn() != nullptr; }));
    // The peer's close gives no status text; only the watchdog notices, 3000 ms later.
    peer.conn()->disconnectFromHost();
    Settle(100);
    EXPECT_EQ(status_.size(), 2u);
    const uint8_t p[] = {0x00, 0xFF, 0x2D};
    link_.SendPacket(p, 3);  // lost, no crash
    clock_.Advance(3000);
    ASSERT_TRUE(WaitForStatus(4));
    EXPECT_EQ(status_[2], Connecting("127.0.0.1", peer.port()));
    EXPECT_EQ(status_[3], Connected("127.0.0.1", peer.port()));
}

TEST_F(LinkTest, DisconnectRightAfterConnectReportsNothing) {
    Peer peer;
    link_.ConnectTcp("127.0.0.1", peer.port());
    // Abandoning the attempt at once means its later success is never reported.
    link_.Disconnect();
    EXPECT_TRUE(link_.TcpAddress().isEmpty());
    EXPECT_FALSE(link_.KeepAliveRunning());
    Settle(100);
    clock_.Advance(10000);
    EXPECT_EQ(status_, std::vector<std::string>{Connecting("127.0.0.1", peer.port())});
    // "!" restarts the watchdog only while it runs.
    link_.DecodeReceived("!", 1);
    EXPECT_FALSE(link_.KeepAliveRunning());
}

TEST_F(LinkTest, RoomSwitchWhileAnAttemptWaits) {
    BlackHole first("127.0.0.1"), second("127.0.0.2");
    ASSERT_TRUE(first.ok() && second.ok());
    link_.ConnectTcp("127.0.0.1", first.port());
    // Trace: the first attempt starts at 0 ms with its limit at 1000 ms; the second starts at 600
    // ms with its limit at 1600 ms.
    clock_.Advance(600);
    link_.Disconnect();
    link_.ConnectTcp("127.0.0.2", second.port());
    // At 1000 ms the abandoned attempt's limit would have fired; its absence shows the limit was
    // restarted for the new attempt.
    clock_.Advance(400);  // the first attempt's limit would end here
    Settle();
    EXPECT_EQ(status_, (std::vector<std::string>{Connecting("127.0.0.1", first.port()),
                                                 Connecting("127.0.0.2", second.port())}));
    clock_.Advance(600);  // the second attempt's own limit
    ASSERT_EQ(status_.size(), 3u);
    EXPECT_EQ(status_[2], Failed("127.0.0.2", second.port()));

    // A refusal already on its way for the old target is not reported
    // against the new one.
    int gonePort;
    {
        Peer gone;
        gonePort = gone.port();
    }
    Peer peer("127.0.0.3");
    status_.clear();
    link_.ConnectTcp("127.0.0.1", gonePort);
    link_.Disconnect();
    link_.ConnectTcp("127.0.0.3", peer.port());
    ASSERT_TRUE(WaitForStatus(3));
    Settle(100);
    EXPECT_EQ(status_, (std::vector<std::string>{Connecting("127.0.0.1", gonePort), Connecting("127.0.0.3", peer.port()),
                                                 Connected("127.0.0.3", peer.port())}));
}

TEST_F(LinkTest, SwitchFromInsideAPacketStopsTheOldChunk) {
    Peer a("127.0.0.1"), b("127.0.0.4");
    link_.ConnectTcp("127.0.0.1", a.port());
    ASSERT_TRUE(WaitForStatus(2));
    ASSERT_TRUE(WaitFor([&] { return a.conn() != nullptr; }));
    // The first packet makes the owner switch rooms; what followed it in the
    // same chunk came from the old unit and must not be delivered.
    onPacket_ = [&] {
        onPacket_ = nullptr;
        link_.Disconnect();
        link_.ConnectTcp("127.0.0.4", b.port());
    };
    // Two frames and a mark arrive in one chunk; the switch inside the first packet must stop the
    // rest of this chunk.
    a.Send("\x02" "01\x03\x02" "02\x03!");
    ASSERT_TRUE(WaitForStatus(4));
    // The old socket is closed, so this frame from the old unit must never appear.
    a.Send("\x02" "03\x03");
    Settle(100);
    EXPECT_EQ(packets_, std::vector<std::string>{"\x01"});
    EXPECT_EQ(status_[3], Connected("127.0.0.4", b.port()));
    EXPECT_EQ(link_.TcpAddress(), QString("127.0.0.4"));
    ASSERT_TRUE(WaitFor([&] { return b.conn() != nullptr; }));
    b.Send("\x02" "04\x03");
    ASSERT_TRUE(WaitFor([&] { return packets_.size() == 2; }));
    EXPECT_EQ(packets_[1], "\x04");
}

TEST_F(LinkTest, LargeBurstArrivesWhole) {
    Peer peer;
    link_.ConnectTcp("127.0.0.1", peer.port());
    ASSERT_TRUE(WaitForStatus(2));
    ASSERT_TRUE(WaitFor([&] { return peer.conn() != nullptr; }));
    QByteArray burst;
    const int frames = 20000;  // about 500 KB: several chunks of 65536 bytes
    for (int i = 0; i < frames; ++i) {
        // Bytes 3 and 4 carry the low and high byte of i, so each sampled packet can be matched to
        // its place in the burst.
        const uint8_t body[8] = {0xFF, 0xFF, 0x82, uint8_t(i), uint8_t(i >> 8), 'a', 'b', 'c'};
        burst += QByteArray::fromStdString(kel::FrameText(body, 8));
    }
    peer.Send(burst);
    ASSERT_TRUE(WaitFor([&] { return packets_.size() >= size_t(frames); }, 10000));
    // Sampling every 997th frame checks order across all chunk borders without comparing all
    // 20000; the packet holds one more byte than the 8-byte body.
    for (int i = 0; i < frames; i += 997) {
        ASSERT_EQ(packets_[i].size(), 9u);
        EXPECT_EQ(uint8_t(packets_[i][3]), uint8_t(i));
        EXPECT_EQ(uint8_t(packets_[i][4]), uint8_t(i >> 8));
    }
}

TEST_F(LinkTest, ABurstOfFrameEndsIsDecodedInBoundedTurnsAndAnswered) {
    Peer peer;
    link_.ConnectTcp("127.0.0.1", peer.port());
    ASSERT_TRUE(WaitForStatus(2));
    ASSERT_TRUE(WaitFor([&] { return peer.conn() != nullptr; }));
    // Every frame end re-delivers the last packet; each is answered.
    int64_t delivered = 0, inThisTurn = 0, mostInATurn = 0;
    bool allTheSame = true;
    link_.OnPacket = [&](const uint8_t *d, int n, bool) {
        // Every delivery must be the re-delivered two-byte packet 01 01, and each one sends a
        // one-byte answer, which exercises the batched flush.
        allTheSame = allTheSame && n == 2 && d[0] == 0x01 && d[1] == 0x01;
        ++delivered;
        ++inThisTurn;
        const uint8_t answer = 0x40;
        link_.SendPacket(&answer, 1);
    };
    auto tick = clock_.CreateTimer();
    int ticks = 0;
    // A 110 ms timer on the same manual clock that the loop advances once per turn: it fires once
    // per turn only if each turn ends.
    tick->SetInterval(110);
    tick->OnTimer = [&] { ++ticks; };
    tick->SetEnabled(true);

    // 1 MiB of frame ends; a keep-alive mark after every 4096 of them holds
    // off the watchdog while the manual clock runs 110 ms per turn.
    const int64_t ends = 1 << 20;
    QByteArray burst("\x02" "01 01\x03");
    // The first frame end delivers 01 01 and each of the 1<<20 ETX bytes re-delivers it, hence
    // ends + 1 deliveries. With a mark after every 4096 ends and 256 ends per turn, marks come
    // every 16 turns, 1760 ms on the clock, well below 3000.
    for (int64_t i = 0; i < ends; i += 4096) burst += QByteArray(4096, '\x03') + '!';
    peer.Send(burst);
    int turns = 0;
    const auto start = std::chrono::steady_clock::now();
    // A 60 s real-time cap ends the loop if delivery stalls, so the expectations below report it.
    while (delivered < ends + 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        inThisTurn = 0;
        QCoreApplication::processEvents();
        mostInATurn = std::max(mostInATurn, inThisTurn);
        clock_.Advance(110);
        ++turns;
    }
    EXPECT_EQ(delivered, ends + 1);
    EXPECT_TRUE(allTheSame);
    EXPECT_LE(mostInATurn, TKelLink::kPacketsPerTurn);
    // The tick kept its rhythm: the loop got its turn between the parts.
    EXPECT_EQ(ticks, turns);
    // At most 256 ends per turn, so at least 1048577 / 256 = 4096 turns are needed.
    EXPECT_GE(turns, int((ends + 1) / TKelLink::kPacketsPerTurn));
    // Every answer reached the unit.
    const qint64 answers = (ends + 1) * qint64(kel::FrameTextLength(1));
    EXPECT_TRUE(WaitFor([&] { return peer.received().size() >= answers; }, 10000)) << peer.received().size();
}

// A unit in its own thread that sends valid frames as fast as the link takes them.
class FloodingUnit {
public:
    FloodingUnit() {
        // Listens on a loopback port picked by the kernel; the thread then blocks in accept until
        // the link connects.
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~FloodingUnit() {
        // Shutting the listener down wakes an accept that is still waiting, so the join cannot
        // hang.
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    int64_t sent() const { return sent_; }

private:
    void Run() {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        // A 100 ms send timeout makes a blocked send return with EAGAIN, so the loop sees stop_
        // soon after it is set.
        timeval wait{0, 100000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        std::string block;
        // A block of at least 60000 bytes of frames, ending in "!", so every block also holds off
        // the watchdog.
        for (int i = 0; block.size() < 60000; ++i) {
            const uint8_t body[8] = {0xFF, 0xFF, 0x82, uint8_t(i), uint8_t(i >> 8), 'a', 'b', 'c'};
            block += kel::FrameText(body, 8);
        }
        block += "!";
        while (!stop_) {
            const ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
            if (n > 0) sent_ += n;
            else if (errno != EAGAIN && errno != EWOULDBLOCK) break;
        }
        ::close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> sent_{0};
};

// On the real clock: a flooding unit must not hold up a control command.
TEST(LinkFlood, AControlCommandIsActedOnDuringAFloodOfFrames) {
    App();
    TKelLink link;
    int64_t packets = 0;
    bool up = false;
    link.OnPacket = [&](const uint8_t *, int, bool) { ++packets; };
    // up follows the latest text, so it is true only while "Connected" was the last status.
    link.OnStatus = [&](const QString &t) { up = t.contains("Connected"); };
    FloodingUnit unit;
    link.ConnectTcp("127.0.0.1", unit.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return up; }, 3000));
    // More than 20000 packets mean the flood is in full swing before the command is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets > 20000; }, 10000)) << packets;

    using Clock = std::chrono::steady_clock;
    Clock::time_point actedOn{};
    // The callback only records when the command was handled, so the delay is measured from the
    // send to the handling.
    TControlPort control([&](const char *, std::size_t) { actedOn = Clock::now(); });
    control.Open(0, "UDP");
    ASSERT_TRUE(control.IsListening());
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(control.LocalPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int64_t before = packets;
    const Clock::time_point sent = Clock::now();
    ::sendto(fd, "SHOW", 4, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    ::close(fd);
    // The loop pumps events itself; the command must be handled while the flood keeps the socket
    // readable.
    while (actedOn == Clock::time_point{} && Clock::now() - sent < std::chrono::seconds(5))
        QCoreApplication::processEvents();
    ASSERT_NE(actedOn, Clock::time_point{});
    EXPECT_LT(actedOn - sent, std::chrono::milliseconds(200));
    // Packets still rising after the send show the 200 ms bound held under load, not after the
    // flood stopped.
    EXPECT_GT(packets, before);  // the flood was still being decoded
    link.Disconnect();
}

}  // namespace
