// The program end to end: its four windows with the real panel library and the
// real link, against central-unit simulators on loopback TCP, port 5524. Each
// unit listens on its own loopback address; the program's timers run on a
// manual clock that the test moves no faster than real time while the sockets
// work, so the 2000 ms reconnect rule is checked to the millisecond.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "infounit.h"
#include "kelrender_replay.h"
#include "kelcomform.h"
#include "mainunit.h"
#include "remoteunit.h"
#include "unitmodel.h"
#include "unitserver.h"

namespace {

// ---- the real library, watched ------------------------------------------

struct LibEvent {
    int event;
    intptr_t value;
    std::string text;
    int64_t at;
};
struct LibExec {
    int op;
    intptr_t p1, p2;
    int64_t at;
};

// What passes between the program and the library. Global because the opener
// is a plain function pointer; one program per test.
struct LibrarySpy {
    const KelClock *clock = nullptr;
    HostCallback callback = nullptr;
    intptr_t userData = 0;
    std::vector<LibEvent> events;
    std::vector<LibExec> execs;
    std::vector<std::vector<uint8_t>> packets;

    int64_t Now() const { return clock ? clock->NowMs() : 0; }
    const LibEvent *First(int event) const {
        for (const LibEvent &e : events)
            if (e.event == event) return &e;
        return nullptr;
    }
    const LibExec *FirstExec(int op, intptr_t p1) const {
        for (const LibExec &e : execs)
            if (e.op == op && e.p1 == p1) return &e;
        return nullptr;
    }
} g_spy;

void SpyCallback(intptr_t userData, intptr_t event, const void *data, intptr_t value) {
    std::string text;
    if (data && (event == EV_ROOM_ADDRESS || event == EV_ROOM_NAME || event == EV_ROOMS_COMPLETE))
        text = static_cast<const char *>(data);
    if (event != EV_SEND) g_spy.events.push_back({int(event), value, text, g_spy.Now()});
    g_spy.callback(userData, event, data, value);
}

class SpyLibrary : public KelLibrary {
public:
    explicit SpyLibrary(std::unique_ptr<KelLibrary> real) : real_(std::move(real)) {}
    intptr_t Exec(int op, intptr_t p1, intptr_t p2) override {
        if (op != OP_PAINT && op != OP_TICK) g_spy.execs.push_back({op, p1, p2, g_spy.Now()});
        return real_->Exec(op, p1, p2);
    }
    void Packet(const uint8_t *bytes, int32_t length) override {
        g_spy.packets.emplace_back(bytes, bytes + length);
        real_->Packet(bytes, length);
    }

private:
    std::unique_ptr<KelLibrary> real_;
};

std::unique_ptr<KelLibrary> SpyOpen(const KelHostWindow *window, HostCallback callback, intptr_t userData, int32_t x,
                                    int32_t y) {
    g_spy.callback = callback;
    g_spy.userData = userData;
    return std::make_unique<SpyLibrary>(OpenKelLibrary(window, &SpyCallback, userData, x, y));
}

// ---- simulated central units ---------------------------------------------

const char kScenario[] = R"(
name "Test House"
partner 5
room 0 "Main Room" power=on volume=16 source=17
room 3 "Dining Room" power=on
room 5 "Study" power=on
room 12 "Attic"
)";

struct Unit {
    explicit Unit(const unitsim::Scenario &sc) : model(sc), server(model) {
        server.Trace = [this](const QString &line) { trace.push_back(line); };
    }
    bool Sees(const QString &part) const {
        for (const QString &l : trace)
            if (l.contains(part)) return true;
        return false;
    }
    // A packet from a panel, as the unit decoded it from its frame (hex bytes
    // without the checksum, which the unit has checked).
    bool Received(const QString &hex) const {
        for (const QString &l : trace)
            if (l.startsWith("<- #") && l.contains(" " + hex + "  ")) return true;
        return false;
    }
    unitsim::UnitModel model;
    unitsim::UnitServer server;
    std::vector<QString> trace;
};

// Loopback addresses of this process: 127.A.B.n with A.B from the process id,
// so that tests running side by side never share port 5524 on one address.
QString Loopback(int n) {
    const unsigned pid = unsigned(::getpid());
    return QStringLiteral("127.%1.%2.%3").arg(1 + (pid >> 8) % 250).arg(pid & 0xFF).arg(n);
}

// ---- the fixture -----------------------------------------------------------

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() {
        g_spy = LibrarySpy{};
        g_spy.clock = &clock;
        main_ = Loopback(2);
        room3_ = Loopback(3);
    }
    ~EndToEnd() override {
        form.reset();
        info.reset();
        kelCom.reset();
        remote.reset();
        units.clear();
        g_spy = LibrarySpy{};
    }

    // A simulated unit on a loopback address, listening on port 5524.
    Unit &StartUnit(const QString &address) {
        unitsim::Scenario sc = unitsim::Scenario::Default();
        std::string error;
        EXPECT_TRUE(sc.Parse(kScenario, &error)) << error;
        auto unit = std::make_unique<Unit>(sc);
        QString why;
        EXPECT_TRUE(unit->server.Listen({QHostAddress(address)}, 5524, &why)) << why.toStdString();
        Unit &u = *unit;
        units[address] = std::move(unit);
        return u;
    }

    // Starts the program with a configuration file of this text, as the
    // program's start timer does 100 ms after the windows exist.
    void StartProgram(const QString &ini) {
        ASSERT_TRUE(dir.isValid());
        QFile f(dir.filePath("e2e.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini.toLatin1());
        f.close();
        form = std::make_unique<TMainForm>(clock, &SpyOpen);
        remote = std::make_unique<TRemoteForm>(clock);
        kelCom = std::make_unique<TKelComForm>(clock);
        info = std::make_unique<TInfoForm>();
        form->SetPeers(remote.get(), kelCom.get(), info.get());
        if (!tracePath.isEmpty()) {
            ASSERT_TRUE(form->StartTrace(tracePath));
        }
        StartOptions o;
        o.programDir = QFile::encodeName(dir.path()).toStdString() + "/";
        o.programPath = o.programDir + "brenlo";
        o.args = {"e2e.ini"};
        o.singleInstance = false;
        form->SetStartOptions(o);
        form->show();
        clock.Advance(100);
    }

    // Lets the sockets work for about `ms` of real time while the program's
    // clock follows, never ahead of real time (the units' keep-alive marks
    // come in real time and must reach the watchdog before it expires).
    void Run(int64_t ms) {
        while (ms > 0) {
            const int64_t step = ms < 10 ? ms : 10;
            QTest::qWait(int(step));
            clock.Advance(step);
            ms -= step;
        }
    }
    // Runs until cond holds; false after `limitMs` of real time.
    bool RunUntil(const std::function<bool()> &cond, int limitMs = 8000) {
        QElapsedTimer t;
        t.start();
        while (!cond()) {
            if (t.elapsed() > limitMs) return false;
            Run(10);
        }
        return true;
    }
    // Moves the program's clock to exactly `at`, letting the sockets work.
    void RunTo(int64_t at) { Run(at - clock.NowMs()); }
    // Moves the program's clock straight on until the link starts its next
    // attempt (the watchdog's expiry), for a link without a unit to hear from.
    void AdvanceToNextAttempt() {
        for (int i = 0; i < 400 && kelCom->Link().LinkState() != TKelLink::State::Connecting; ++i) clock.Advance(10);
        ASSERT_EQ(kelCom->Link().LinkState(), TKelLink::State::Connecting);
    }

    bool Connected() const { return form && !form->LabelError->isVisibleTo(form.get()) && Linked(); }
    bool Linked() const { return kelCom->Link().LinkState() == TKelLink::State::Connected; }
    int PanelsAt(const QString &address) const { return units.at(address)->server.PanelCount(); }
    std::string LinkAddress() const { return kelCom->TcpAddress(); }

    QString BaseIni(int room = 0, const QString &extra = {}) const {
        return QStringLiteral("[STARTUP]\nROOM=%1\n[NETWORK]\nADDRESS=%2\n%3").arg(room).arg(main_, extra);
    }

    ManualClock clock;
    QTemporaryDir dir;
    QString tracePath;  // set: the program records a packet trace from its start
    QString main_, room3_;
    std::map<QString, std::unique_ptr<Unit>> units;
    std::unique_ptr<TRemoteForm> remote;
    std::unique_ptr<TKelComForm> kelCom;
    std::unique_ptr<TInfoForm> info;
    std::unique_ptr<TMainForm> form;
};

}  // namespace

TEST_F(EndToEnd, StartRoomIsReachedTwoSecondsAfterTheFirstRoomReport) {
    StartUnit(main_);
    StartUnit(room3_);
    StartProgram(BaseIni(3, QStringLiteral("[SLAVE3]\nADDRESS=%1\n").arg(room3_)));

    // The panel starts on the main unit and stays there until the rooms are known.
    ASSERT_TRUE(RunUntil([&] { return g_spy.First(EV_ROOMS_COMPLETE) != nullptr; }));
    const int64_t firstReport = g_spy.First(EV_ROOMS_COMPLETE)->at;
    EXPECT_EQ(PanelsAt(main_), 1);
    EXPECT_EQ(PanelsAt(room3_), 0);
    EXPECT_EQ(LinkAddress(), main_.toStdString());

    RunTo(firstReport + 1999);
    EXPECT_EQ(g_spy.FirstExec(OP_SELECT_ROOM, 3), nullptr);
    EXPECT_EQ(LinkAddress(), main_.toStdString());

    RunTo(firstReport + 2000);
    const LibExec *select = g_spy.FirstExec(OP_SELECT_ROOM, 3);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->at, firstReport + 2000);
    EXPECT_NE(g_spy.FirstExec(OP_APPLY_ROOM_TYPE, 0), nullptr);
    EXPECT_EQ(LinkAddress(), room3_.toStdString());

    // The room's own unit serves the panel; the main unit has let it go.
    ASSERT_TRUE(RunUntil([&] { return Connected() && PanelsAt(room3_) == 1 && PanelsAt(main_) == 0; }));
    EXPECT_EQ(form->LabelRoomName->text(), "Dining Room");
    EXPECT_EQ(remote->RoomLabel()->text(), "Dining Room");
    EXPECT_EQ(form->Library()->Exec(OP_GET_ROOM, 0, 0), 3);
}

TEST_F(EndToEnd, RoomAnnouncedWithItsAddressIsReconnectedTwoSecondsLater) {
    Unit &mainUnit = StartUnit(main_);
    StartUnit(room3_);
    // Room 5 has no address of its own yet: it is served through the main unit.
    StartProgram(BaseIni(5));
    ASSERT_TRUE(RunUntil([&] { return g_spy.FirstExec(OP_SELECT_ROOM, 5) != nullptr; }));
    ASSERT_TRUE(RunUntil([&] { return Connected() && PanelsAt(main_) == 1; }));
    EXPECT_EQ(LinkAddress(), main_.toStdString());
    // A room without a unit of its own gets no room type.
    const auto select5 = std::find_if(g_spy.execs.begin(), g_spy.execs.end(),
                                      [](const LibExec &e) { return e.op == OP_SELECT_ROOM && e.p1 == 5; });
    EXPECT_TRUE(std::none_of(select5, g_spy.execs.end(), [](const LibExec &e) { return e.op == OP_APPLY_ROOM_TYPE; }));

    // The unit now tells the panel where room 5's own unit is.
    std::string error;
    ASSERT_TRUE(mainUnit.server.Execute({"room", "5", "address=" + room3_.toStdString()}, &error)) << error;
    ASSERT_TRUE(RunUntil([&] {
        const LibEvent *e = g_spy.First(EV_ROOM_ADDRESS);
        return e && e->value == 5;
    }));
    const LibEvent *announced = g_spy.First(EV_ROOM_ADDRESS);
    EXPECT_EQ(announced->text, room3_.toStdString());
    const int64_t at = announced->at;
    const size_t execsBefore = g_spy.execs.size();

    RunTo(at + 1999);
    EXPECT_EQ(LinkAddress(), main_.toStdString());
    EXPECT_EQ(PanelsAt(room3_), 0);

    RunTo(at + 2000);
    EXPECT_EQ(LinkAddress(), room3_.toStdString());
    std::vector<std::pair<int, intptr_t>> switched;  // what the expiry did, in order
    for (size_t i = execsBefore; i < g_spy.execs.size(); ++i)
        if (g_spy.execs[i].at == at + 2000) switched.emplace_back(g_spy.execs[i].op, g_spy.execs[i].p1);
    EXPECT_EQ(switched, (std::vector<std::pair<int, intptr_t>>{{OP_GET_ROOM, 0}, {OP_SELECT_ROOM, 5},
                                                               {OP_APPLY_ROOM_TYPE, 0}}));
    ASSERT_TRUE(RunUntil([&] { return Connected() && PanelsAt(room3_) == 1 && PanelsAt(main_) == 0; }));
    EXPECT_EQ(form->LabelRoomName->text(), "Study");
}

TEST_F(EndToEnd, FrameMarkedToBeIgnoredNeverReachesTheLibrary) {
    Unit &unit = StartUnit(main_);
    StartProgram(BaseIni());
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));

    // Two packets the library has no use for; only the unmarked one may reach it.
    std::string error;
    ASSERT_TRUE(unit.server.Execute({"marked", "7F", "FF", "6E", "11", "22"}, &error)) << error;
    ASSERT_TRUE(unit.server.Execute({"send", "7F", "FF", "6E", "33", "44"}, &error)) << error;
    const auto has = [](uint8_t a, uint8_t b) {
        for (const auto &p : g_spy.packets)
            if (p.size() >= 5 && p[0] == 0x7F && p[1] == 0xFF && p[2] == 0x6E && p[3] == a && p[4] == b) return true;
        return false;
    };
    ASSERT_TRUE(RunUntil([&] { return has(0x33, 0x44); }));
    EXPECT_FALSE(has(0x11, 0x22));
}

TEST_F(EndToEnd, NotConnectedFollowsTheLinkDownAndUp) {
    Unit &unit = StartUnit(main_);
    StartProgram(BaseIni());
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    EXPECT_FALSE(form->LabelError->isVisibleTo(form.get()));

    // The unit goes away: the watchdog notices the silence, the new attempt is refused.
    std::string error;
    ASSERT_TRUE(unit.server.Execute({"refuse"}, &error)) << error;
    ASSERT_TRUE(unit.server.Execute({"close"}, &error)) << error;
    Run(50);
    AdvanceToNextAttempt();
    ASSERT_TRUE(RunUntil([&] { return form->LabelError->isVisibleTo(form.get()); }));
    EXPECT_TRUE(form->Panel->isVisibleTo(form.get()));  // the black panel covers the display
    EXPECT_TRUE(info->Line(3).startsWith("TCP/IP Error: Could not connect to " + main_ + ":5524"))
        << info->Line(3).toStdString();

    // The unit is back: the next watchdog round connects and hides the label.
    ASSERT_TRUE(unit.server.Execute({"accept"}, &error)) << error;
    AdvanceToNextAttempt();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    EXPECT_FALSE(form->LabelError->isVisibleTo(form.get()));
    EXPECT_EQ(info->Line(3), "TCP/IP: Connected to " + main_ + ":5524");
    EXPECT_EQ(unit.server.PanelCount(), 1);
}

TEST_F(EndToEnd, KeyPressReachesTheUnitAsItsFrame) {
    Unit &unit = StartUnit(main_);
    StartProgram(BaseIni());
    ASSERT_TRUE(RunUntil([&] { return Connected() && unit.server.PanelCount() == 1; }));
    // Wait until the unit has told the panel the room's state (power on).
    ASSERT_TRUE(RunUntil([&] { return !form->Panel->isVisibleTo(form.get()); }));
    const int volume = unit.model.RoomAt(0).volume;

    // "Volume +" in the main room: the key packet for group 1 with the volume
    // step's source and key codes; the unit checks the frame's checksum.
    QTest::mouseClick(form->KelButtonJogRight, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return unit.Received("00 FF 50 01 01 10 10 00"); }));
    EXPECT_FALSE(unit.Sees("bad checksum"));
    ASSERT_TRUE(RunUntil([&] { return unit.model.RoomAt(0).volume == volume + 1; }));

    // "Mute": key 13 with the room's current source (17).
    QTest::mouseClick(form->KelButtonMute, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return unit.Received("00 FF 50 01 01 11 0D 00"); }));
    ASSERT_TRUE(RunUntil([&] { return unit.model.RoomAt(0).mute; }));
}

TEST_F(EndToEnd, RoomCommandOnTheControlPortReconnectsToTheRoomsUnit) {
    StartUnit(main_);
    StartUnit(room3_);
    QTcpServer probe;  // a free port for the control port
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    StartProgram(BaseIni(0, QStringLiteral("[SLAVE3]\nADDRESS=%1\n[CONTROL]\nPORT=%2\nPROTOCOL=TCP\n")
                                .arg(room3_)
                                .arg(port)));
    ASSERT_TRUE(form->ControlPort().IsListening()) << form->ControlPort().StatusText();
    ASSERT_TRUE(RunUntil([&] { return Connected() && g_spy.First(EV_ROOMS_COMPLETE); }));
    Run(2100);  // the start room (0) is confirmed
    ASSERT_EQ(PanelsAt(main_), 1);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(client.waitForConnected(2000));
    client.write("ROOM:40");  // outside the room table: nothing happens
    client.flush();
    Run(200);
    EXPECT_EQ(LinkAddress(), main_.toStdString());
    client.write("ROOM:3");
    client.flush();
    ASSERT_TRUE(RunUntil([&] { return g_spy.FirstExec(OP_SELECT_ROOM, 3) != nullptr; }));
    EXPECT_EQ(LinkAddress(), room3_.toStdString());
    ASSERT_TRUE(RunUntil([&] { return Connected() && PanelsAt(room3_) == 1 && PanelsAt(main_) == 0; }));
    EXPECT_EQ(form->LabelRoomName->text(), "Dining Room");
    EXPECT_EQ(form->Controller().WantedRoom(), 3);

    // The supervision keeps the panel there.
    Run(2100);
    EXPECT_EQ(LinkAddress(), room3_.toStdString());
    EXPECT_EQ(PanelsAt(room3_), 1);
}

// The program itself, started as users start it, on the real clock: it reads
// its configuration, reaches its start room on that room's own unit, follows
// the control port and ends on EXIT.
TEST_F(EndToEnd, ProgramRunsFromItsConfigurationAndEndsOnExit) {
    StartUnit(main_);
    StartUnit(room3_);
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    // The file is named by its path; a unique name keeps other instances
    // (closed by a newer one with the same name) out of it.
    const QString ini = dir.filePath(QStringLiteral("e2e-%1.ini").arg(::getpid()));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(BaseIni(3, QStringLiteral("[SLAVE3]\nADDRESS=%1\n[CONTROL]\nPORT=%2\nPROTOCOL=TCP\n")
                                  .arg(room3_)
                                  .arg(port))
                    .toLatin1());
    }
    const QString program = QString::fromLocal8Bit(BRENLO_PROGRAM);
    QProcess brenlo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    brenlo.setProcessEnvironment(env);
    brenlo.setProcessChannelMode(QProcess::ForwardedChannels);
    brenlo.start(program, {ini});
    ASSERT_TRUE(brenlo.waitForStarted(5000));

    // Main unit first; 2000 ms after its room report, room 3's own unit.
    EXPECT_TRUE(RunUntil([&] { return PanelsAt(room3_) == 1 && PanelsAt(main_) == 0; }, 15000))
        << "panels at the main unit: " << PanelsAt(main_);
    EXPECT_TRUE(units[main_]->Sees("connected from"));

    const auto send = [&](const QByteArray &command) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        if (!client.waitForConnected(3000)) return false;
        client.write(command);
        return client.waitForBytesWritten(3000);
    };
    ASSERT_TRUE(send("ROOM:0"));
    EXPECT_TRUE(RunUntil([&] { return PanelsAt(main_) == 1 && PanelsAt(room3_) == 0; }));
    ASSERT_TRUE(send("EXIT"));
    ASSERT_TRUE(RunUntil([&] { return brenlo.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(brenlo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(brenlo.exitCode(), 0);
    if (brenlo.state() != QProcess::NotRunning) brenlo.kill();
}

// The display of the library in a panel window at zoom 100: 240 x 128 pixels
// from the display's origin (41, 24).
kelrender::Capture LiveScreen(KelLibrary &lib) {
    std::vector<uint32_t> window(size_t(320) * 211, 0xFF000000u);
    KelImage image{window.data(), 320, 211, 320 * 4};
    const int32_t area[4] = {41, 24, 281, 152};
    lib.Exec(OP_PAINT, reinterpret_cast<intptr_t>(&image), reinterpret_cast<intptr_t>(area));
    kelrender::Capture c;
    c.width = 240;
    c.height = 128;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 240; ++x) c.pixels.push_back(window[size_t(y + 24) * 320 + size_t(x + 41)]);
    return c;
}

// A session recorded with --trace against the simulator (the main unit, then
// the start room's own unit), replayed as the render tool replays it, ends on
// the screen the live panel showed.
TEST_F(EndToEnd, ReplayOfARecordedSessionEndsOnTheLivePanelsScreen) {
    StartUnit(main_);
    StartUnit(room3_);
    tracePath = dir.filePath("session.trace");
    StartProgram(BaseIni(3, QStringLiteral("[SLAVE3]\nADDRESS=%1\n").arg(room3_)));
    ASSERT_TRUE(RunUntil([&] { return LinkAddress() == room3_.toStdString() && Connected(); }));
    ASSERT_TRUE(RunUntil([&] { return g_spy.packets.size() > 40; }));
    Run(1500);  // ticker, polls and their answers
    form->StopTrace();
    const kelrender::Capture live = LiveScreen(*form->Library());

    kelrender::Session session;
    ASSERT_TRUE(session.ok());
    const uint64_t blank = kelrender::CaptureHash(session.Grab());
    int shots = 0;
    kelrender::Replayer replay(session, {}, [&](int64_t) { ++shots; });
    std::ifstream in(tracePath.toStdString());
    ASSERT_TRUE(in.good());
    replay.Run(in);
    ASSERT_TRUE(replay.Finish());
    EXPECT_EQ(replay.Stats().skipped, 0);
    EXPECT_GT(replay.Stats().frames, 40);
    EXPECT_GT(shots, 1);  // the screen changed along the way
    const kelrender::Capture replayed = session.Grab();
    EXPECT_NE(kelrender::CaptureHash(live), blank);
    EXPECT_EQ(kelrender::CaptureHash(replayed), kelrender::CaptureHash(live));
    EXPECT_EQ(replayed.pixels, live.pixels);
}

// Lines of a trace that were cut or garbled are reported by number and
// skipped; the rest is replayed.
TEST(Replay, CutAndGarbledLinesAreReportedAndSkipped) {
    const char trace[] =
        "# brenlo packet trace 1\n"
        "     1.000 10:00:00.000 -- connected to 127.0.0.1:5524\n"
        "     1.200 10:00:00.200 <- 81 FF 82 16 48 69 00 CB | [81] text item 22 \"Hi\"\n"
        "     1.300 10:00:00.300 <- 81 FF 8\n"
        "     1.3#0 garbage\n"
        "     1.400 10:00:00.400 <- 81 FF 89 F7 | [81] page clear\n";
    kelrender::Session session;
    ASSERT_TRUE(session.ok());
    kelrender::Replayer replay(session, {}, [](int64_t) {});
    std::istringstream in(trace);
    replay.Run(in);
    ASSERT_TRUE(replay.Finish());
    const kelrender::ReplayStats &s = replay.Stats();
    EXPECT_EQ(s.frames, 2);
    EXPECT_EQ(s.skipped, 2);
    ASSERT_EQ(s.problems.size(), 2u);
    EXPECT_EQ(s.problems[0].rfind("line 4: ", 0), 0u) << s.problems[0];
    EXPECT_EQ(s.problems[1].rfind("line 5: ", 0), 0u) << s.problems[1];
    EXPECT_EQ(s.ticks, 4);  // 1.000, 1.110, 1.220, 1.330 (ticks at or before 1.400)
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
