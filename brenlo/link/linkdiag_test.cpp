// What the link tells a person: its log lines for each fault, its health
// record and its packet trace, against peers on loopback. Time limits run on
// a ManualClock; the sockets are real.
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kellink.h"
#include "linktestsupport.h"
#include "logcapture.h"
#include "packettrace.h"

namespace {

// Each test gets a fresh fixture. Members are built in declaration order, so clock_ exists before
// link_ takes it in its constructor. log_ aliases the capture's lines, so clearing log_ drops what
// was captured so far.
class LinkDiag : public ::testing::Test {
protected:
    // The sockets and QTest::qWaitFor need the process's application object; App() builds it once
    // and keeps it for every test.
    static void SetUpTestSuite() { App(); }
    LinkDiag() : link_(clock_) {
        // Each status text is kept in order, so a test can wait on how many have arrived.
        link_.OnStatus = [this](const QString &t) { status_.push_back(t.toStdString()); };
    }
    // Undo what a test may have set: the link's trace pointer and the log filter rules that one
    // test widens to info. The next test then starts from the defaults.
    ~LinkDiag() override {
        link_.SetTrace(nullptr);
        QLoggingCategory::setFilterRules(QString());
    }
    // The first line of the link's category at warning level or above that contains `part`.
    const LogLine *Warning(const std::string &part) const {
        // The returned pointer points into log_, so it is invalid once log_ is cleared or grows.
        for (const LogLine &l : log_)
            if (l.category == "brenlo.link" && l.type >= QtWarningMsg && l.text.find(part) != std::string::npos)
                return &l;
        return nullptr;
    }
    // Every captured line, joined for failure messages.
    std::string All() const {
        std::string s;
        for (const LogLine &l : log_) s += l.category + ": " + l.text + "\n";
        return s;
    }

    ManualClock clock_;
    TKelLink link_;
    std::vector<std::string> status_;
    LogCapture capture_;
    std::vector<LogLine> &log_ = capture_.lines;
};

}  // namespace

TEST_F(LinkDiag, RefusedConnectionIsLoggedWithTheSocketsOwnText) {
    // Listening on port 0 takes a free port; closing it straight away leaves a port where the
    // connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();  // nothing listens there now
    link_.ConnectTcp("127.0.0.1", port);
    // Waits for at least two status texts before looking at the log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status_.size() >= 2; }, 3000));
    const std::string where = "127.0.0.1:" + std::to_string(port);
    // The expected line holds the link's own words followed by the socket's error text in
    // parentheses.
    const LogLine *l = Warning("could not connect to " + where + ": refused by the unit (Connection refused)");
    ASSERT_NE(l, nullptr) << All();
    EXPECT_NE(l->text.find("failed 1 time in a row"), std::string::npos) << l->text;
    EXPECT_TRUE(link_.Health().refused);
    EXPECT_EQ(link_.Health().failuresInRow, 1);
    EXPECT_EQ(link_.Health().attempts, 1);

    // Retries every 3 s stay below the default level until the 20th.
    log_.clear();
    // Each 3000 ms advance of the manual clock lets one retry run. i goes from 2 to 20, which is
    // 19 retries, so reconnects must reach 19.
    for (int i = 2; i <= 20; ++i) {
        clock_.Advance(3000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return link_.Health().failuresInRow >= i; }, 3000)) << i;
    }
    // The log was cleared before the retries, so any warning counted here came from them; only the
    // one at the 20th failure is expected.
    int warnings = 0;
    for (const LogLine &w : log_) warnings += w.type >= QtWarningMsg;
    EXPECT_EQ(warnings, 1) << All();
    EXPECT_NE(Warning("failed 20 times in a row"), nullptr) << All();
    EXPECT_EQ(link_.Health().reconnects, 19);
}

TEST_F(LinkDiag, BadAddressIsNamedInWords) {
    const struct {
        const char *address, *expected;
    } cases[] = {{"192.168.1", "\"192.168.1\" is not a numeric IPv4 address"},
                 {"unit.local", "\"unit.local\" is not a numeric IPv4 address"},
                 {"", "no address is configured for this room"}};
    // The cases are a partial dotted address, a host name and an empty string. Disconnect between
    // cases so each one starts from a fresh link.
    for (const auto &c : cases) {
        log_.clear();
        link_.ConnectTcp(c.address, 5524);
        EXPECT_NE(Warning(c.expected), nullptr) << c.address << "\n" << All();
        EXPECT_NE(link_.Health().lastError.toStdString().find(c.expected), std::string::npos);
        link_.Disconnect();
    }
}

TEST_F(LinkDiag, SilentUnitIsCaughtByTheWatchdogAndTheEndOfTheConnectionCounted) {
    // The closing summary is checked below at info level, so info lines of the link's category
    // must be let through.
    QLoggingCategory::setFilterRules(QStringLiteral("brenlo.link.info=true"));
    Peer unit;
    ASSERT_TRUE(unit.listening());
    link_.ConnectTcp("127.0.0.1", unit.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit.conn() && link_.LinkState() == TKelLink::State::Connected; }, 3000));
    // The clock has not moved since the connection, so the connected time is 0.
    EXPECT_EQ(link_.Health().connectedSinceMs, 0);
    // 15 bytes in all: '!' (1), STX (1), the twelve characters "81 FF 89 F7 " and ETX (1),
    // matching "15 bytes" in the summary.
    unit.Send("!\x02" "81 FF 89 F7 \x03");  // one keep-alive, one frame, then silence
    ASSERT_TRUE(QTest::qWaitFor([&] { return link_.Health().framesIn == 1; }, 3000));
    EXPECT_EQ(link_.Health().badChecksums, 0u);
    // The advances add up to 1000 + 2000 = 3000 ms with nothing received, which reaches the
    // watchdog's 3 s limit.
    clock_.Advance(1000);
    const uint8_t poll[] = {0x7F, 0xFF, 0x07};
    link_.SendPacket(poll, 3);
    clock_.Advance(2000);  // 3 s after the keep-alive mark

    const std::string where = "127.0.0.1:" + std::to_string(unit.port());
    EXPECT_NE(Warning("watchdog: the unit at " + where + " sent nothing for 3 s - reconnecting (1 silent connection in a row)"),
              nullptr)
        << All();
    bool counted = false;
    for (const LogLine &l : log_)
        counted |= l.text.find("connection to " + where + " closed by the watchdog after 3.0 s: 1 frames (15 bytes) "
                               "received, 1 frames (13 bytes) sent") != std::string::npos;
    EXPECT_TRUE(counted) << All();
    EXPECT_TRUE(link_.Health().silent);
    EXPECT_EQ(link_.Health().reconnects, 1);
    // After the watchdog the link is trying again, not idle.
    EXPECT_EQ(link_.LinkState(), TKelLink::State::Connecting);

    // The unit speaks again on the next connection: said once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit.accepted() == 2 && link_.LinkState() == TKelLink::State::Connected; },
                                3000));
    // A lone keep-alive is enough to end the silent streak.
    unit.Send("!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return link_.Health().silentInRow == 0; }, 3000));
    EXPECT_NE(Warning("the unit at " + where + " is sending again after 1 silent connection"), nullptr) << All();
}

TEST_F(LinkDiag, TraceHoldsFramesBothWaysAndTheLinksEvents) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("trace.txt").toStdString();
    kel::TraceWriter trace;
    ASSERT_TRUE(trace.Open(path, nullptr));
    link_.SetTrace(&trace);
    Peer unit;
    ASSERT_TRUE(unit.listening());
    link_.ConnectTcp("127.0.0.1", unit.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit.conn() && link_.LinkState() == TKelLink::State::Connected; }, 3000));
    // Frames received after this advance are stamped @250 in the trace.
    clock_.Advance(250);
    // Two frames: the second starts with '%' and is expected in the trace as an ignored receipt.
    unit.Send("\x02" "81 FF 89 F7 \x03\x02%81 FF 89 F7 \x03");
    ASSERT_TRUE(QTest::qWaitFor([&] { return link_.Health().framesIn == 2; }, 3000));
    const uint8_t poll[] = {0x7F, 0xFF, 0x07};
    link_.SendPacket(poll, 3);
    // This advance trips the watchdog, adding its events and the next connect to the trace.
    clock_.Advance(3000);
    // The link is detached before the writer is closed.
    link_.SetTrace(nullptr);
    trace.Close();

    std::ifstream f(path);
    std::string line;
    std::vector<std::string> kinds;
    // Every line must parse. Lines of kind None add nothing to the list.
    while (std::getline(f, line)) {
        kel::TraceRecord r;
        std::string why;
        ASSERT_TRUE(kel::ParseTraceLine(line, r, &why)) << line << ": " << why;
        switch (r.kind) {
        case kel::TraceKind::None: break;
        case kel::TraceKind::Received: kinds.push_back("<- " + r.text + " @" + std::to_string(r.ms)); break;
        case kel::TraceKind::ReceivedIgnored: kinds.push_back("<% @" + std::to_string(r.ms)); break;
        case kel::TraceKind::Sent: kinds.push_back("-> " + r.text); break;
        case kel::TraceKind::Event: kinds.push_back("-- " + r.text); break;
        }
    }
    const std::string where = "127.0.0.1:" + std::to_string(unit.port());
    const std::vector<std::string> expected = {
        "-- connecting to " + where,
        "-- connected to " + where,
        "<- [81] page clear @250",
        "<% @250",
        "-> system poll 07",
        "-- watchdog: nothing received for 3000 ms, reconnecting",
        "-- closed by the watchdog (2 frames received, 1 sent)",
        "-- connecting to " + where,
    };
    // The comparison checks both which records were written and their order.
    EXPECT_EQ(kinds, expected);
}

TEST_F(LinkDiag, GarbledFramesAreCountedAndWarnedAboutOnce) {
    Peer unit;
    ASSERT_TRUE(unit.listening());
    link_.ConnectTcp("127.0.0.1", unit.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit.conn() && link_.LinkState() == TKelLink::State::Connected; }, 3000));
    // Noise between and inside frames: digits of the noise land in the frames.
    unit.Send("\x02" "81 FF 8x9 F7 \x03zz\x02" "81 F3F 89 F7 \x03\x02" "81 FF 89 F7 \x03\x02" "12 34 56 \x03");
    // Frames with a wrong checksum still count toward framesIn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link_.Health().framesIn == 4; }, 3000));
    EXPECT_EQ(link_.Health().badChecksums, 2u);
    // Two bad checksums must yield exactly one warning.
    int warnings = 0;
    for (const LogLine &l : log_)
        warnings += l.type >= QtWarningMsg && l.text.find("with a wrong checksum: the line is garbled") != std::string::npos;
    EXPECT_EQ(warnings, 1) << All();
}
