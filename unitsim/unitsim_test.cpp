// The simulator: its model driven from bytes, and a smoke test of the
// program's network side with the panel's link on loopback.
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kellink.h"
#include "unitmodel.h"
#include "unitserver.h"

namespace {

using unitsim::Bytes;

// One QCoreApplication for the whole binary, built on first call; argc and argv are static because
// the application keeps referring to them.
QCoreApplication &App() {
    static int argc = 1;
    static char name[] = "unitsim_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A model with one panel whose packets are recorded.
struct Conversation {
    unitsim::UnitModel model;
    std::vector<Bytes> out;
    explicit Conversation(const unitsim::Scenario &s = unitsim::Scenario::Default()) : model(s) {
        // Every packet the model emits is recorded whatever its panel id; the single panel is
        // opened as id 1.
        model.Emit = [this](int, const Bytes &p) { out.push_back(p); };
        model.OpenPanel(1);
    }
    void In(Bytes p) { model.Receive(1, p.data(), int(p.size())); }
    // Returns what was recorded since the last Take and empties the record.
    std::vector<Bytes> Take() { return std::exchange(out, {}); }
};

// Keeps the packets whose byte 2 equals command; packets shorter than 3 bytes never match.
std::vector<Bytes> WithCommand(const std::vector<Bytes> &packets, uint8_t command) {
    std::vector<Bytes> r;
    for (const Bytes &p : packets)
        if (p.size() >= 3 && p[2] == command) r.push_back(p);
    return r;
}

std::string TextOf(const Bytes &p, size_t from) {
    std::string s;
    // Reads from index from up to the first zero byte or the end, whichever comes first.
    for (size_t i = from; i < p.size() && p[i]; ++i) s += char(p[i]);
    return s;
}

// The text shown in an item by the packets, or "" when none.
std::string ItemText(const std::vector<Bytes> &packets, uint8_t item) {
    // Later packets overwrite earlier ones, so the result is the item's last text in the list.
    std::string text;
    for (const Bytes &p : WithCommand(packets, 0x82))
        if (p[3] == item) text = TextOf(p, 4);
    return text;
}

Bytes LastStatus(const std::vector<Bytes> &packets) {
    // Only the last status counts, the state after everything in the list.
    const auto s = WithCommand(packets, 0xA3);
    return s.empty() ? Bytes{} : s.back();
}

TEST(UnitModel, AnnouncesRoomsAnswersPollsAndLearnsTheRoom) {
    unitsim::Scenario s;
    std::string error;
    // Rooms 1, 3 and 0 are set; room 1 also gets an address that later appears byte by byte.
    ASSERT_TRUE(s.Parse("room 1 \"Küche\" address=127.0.0.2\nroom 3 \"Bad\"\nroom 0 \"x\" power=on\n", &error)) << error;
    Conversation c(s);
    c.In({0x7F, 0xFF, 0x07});
    auto out = c.Take();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], (Bytes{0x7F, 0xFF, 0x07}));
    const auto rooms = WithCommand(out, 0x83);
    // One announcement per room, byte 3 running from 1 in rooms[0] to 32 in rooms[31], so room 3
    // is rooms[2].
    ASSERT_EQ(rooms.size(), 32u);
    EXPECT_EQ(rooms[0], (Bytes{0xFF, 0xFF, 0x83, 1, 1, 'K', 0x99, 'c', 'h', 'e', 0}));  // panel character set
    EXPECT_EQ(rooms[1], (Bytes{0xFF, 0xFF, 0x83, 2, 0, 0}));                           // empty room: type 0
    EXPECT_EQ(TextOf(rooms[2], 5), "Bad");
    EXPECT_EQ(rooms[31][3], 32);
    EXPECT_EQ(WithCommand(out, 0x09), (std::vector<Bytes>{{0x7F, 0xFF, 0x09, 12, 0x10, 127, 0, 0, 2}}));
    EXPECT_EQ(WithCommand(out, 0xF6), (std::vector<Bytes>{{0xFF, 0x05, 0xF6}}));
    EXPECT_EQ(WithCommand(out, 0xA2), (std::vector<Bytes>{{0xFF, 0xFF, 0xA2, 0x1F}}));

    // The answer to the group query tells a group-1 panel: room 0, drawn at once.
    c.In({0x00, 0xFF, 0x20, 0x01});
    out = c.Take();
    // Status bytes as the next test reads them: 3 the panel byte, 4 power, 6 volume, 11 mute; room
    // 0 is on at volume 20.
    EXPECT_EQ(LastStatus(out), (Bytes{0xFF, 0xFF, 0xA3, 0x00, 1, 0, 20, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.model.PanelRoom(1), 0);
    EXPECT_EQ(ItemText(out, 22), "Tuner");
    EXPECT_EQ(WithCommand(out, 0x80).size(), 8u);
    EXPECT_EQ(out[1][0], 0x81);  // display packets for group 1

    // Other polls; a second system poll does not announce again.
    c.In({0x7F, 0xFF, 0x02, 0xFF});
    c.In({0x05, 0xFF, 0x34});
    c.In({0x7F, 0xFF, 0x07});
    EXPECT_EQ(c.Take(), (std::vector<Bytes>{{0x7F, 0xFF, 0x02}, {0x05, 0xFF, 0x34}, {0x7F, 0xFF, 0x07}}));

    // A room poll moves the conversation to that room.
    c.In({0x12, 0xFF, 0x23});
    out = c.Take();
    // The poll itself is echoed first, as every poll in this test is.
    EXPECT_EQ(out[0], (Bytes{0x12, 0xFF, 0x23}));
    EXPECT_EQ(c.model.PanelRoom(1), 3);
    // The status carries the polling panel's byte, 0x12, in byte 3.
    EXPECT_EQ(LastStatus(out)[3], 0x12);
    EXPECT_EQ(LastStatus(out)[4], 0);  // off: the page is only cleared
    EXPECT_EQ(WithCommand(out, 0x89).size(), 1u);
}

TEST(UnitModel, KeysChangeTheRoomAndEveryChangeIsReported) {
    Conversation c;
    c.In({0x7F, 0xFF, 0x07});
    c.In({0x11, 0xFF, 0x23});  // room 2, group 2
    c.Take();
    // The panel byte used in every key packet below and expected back in byte 3 of each status.
    const uint8_t a = 0x11;
    struct Step {
        const char *what;
        Bytes packet;
        int power, volume, mute;
    };
    const std::vector<Step> steps = {
        {"volume while off does nothing", {a, 0xFF, 0x50, 0x02, 1, 0x10, 0x10, a}, 0, 20, 0},
        {"power on by source FE", {a, 0xFF, 0x50, 0x02, 1, 0xFE, 0x3F, a}, 1, 20, 0},
        {"volume up", {a, 0xFF, 0x50, 0x02, 1, 0x10, 0x10, a}, 1, 21, 0},
        {"volume down repeated", {a, 0xFF, 0x50, 0x02, 0, 0x10, 0x11, a}, 1, 20, 0},
        {"mute", {a, 0xFF, 0x50, 0x02, 1, 17, 13, a}, 1, 20, 1},
        {"mute again", {a, 0xFF, 0x50, 0x02, 1, 17, 13, a}, 1, 20, 0},
        {"off key", {a, 0xFF, 0x50, 0x02, 1, 17, 0x0C, a}, 0, 20, 0},
        {"source select switches on", {a, 0xFF, 0x50, 0x02, 1, 7, 0x3F, a}, 1, 20, 0},
    };
    for (const Step &s : steps) {
        c.In(s.packet);
        const auto out = c.Take();
        const Bytes st = LastStatus(out);
        // Only the first step, volume while off, must produce no packets at all.
        if (&s == &steps[0]) {
            EXPECT_TRUE(out.empty()) << s.what;
            continue;
        }
        ASSERT_EQ(st.size(), 12u) << s.what;
        EXPECT_EQ(st[3], a) << s.what;
        EXPECT_EQ(st[4], s.power) << s.what;
        EXPECT_EQ(st[6], s.volume) << s.what;
        EXPECT_EQ(st[11], s.mute) << s.what;
    }
    EXPECT_EQ(c.model.RoomAt(2).source, 7);
    // The source change redrew the page for the new source and left a page
    // the panel showed by itself.
    c.In({a, 0xFF, 0x50, 0x02, 1, 17, 0x3F, a});
    const auto out = c.Take();
    EXPECT_EQ(ItemText(out, 22), "Tuner");
    EXPECT_EQ(WithCommand(out, 0x03), (std::vector<Bytes>{{0x7F, 0xFF, 0x03, 0x02}}));
    EXPECT_EQ(TextOf(WithCommand(out, 0xF0).at(0), 3), "Tuner");
    EXPECT_EQ(WithCommand(out, 0x87).size(), 1u);  // the long title scrolls
    EXPECT_EQ(TextOf(WithCommand(out, 0x88).at(0), 4).substr(0, 12), "Morning show");

    // Local mode, the panel's own amplifier page, system off.
    c.In({a, 0xFF, 0x50, 0x02, 1, 0x1B, 0x3F, a});
    // Byte 5 of the status becomes 1 in local mode; the rest matches the room being on at volume
    // 20.
    EXPECT_EQ(LastStatus(c.Take()), (Bytes{0xFF, 0xFF, 0xA3, a, 1, 1, 20, 0, 0, 0, 1, 0}));
    c.In({a, 0xFF, 0x22, 0x02});
    EXPECT_EQ(LastStatus(c.Take())[8], 1);  // bass up
    c.In({a, 0xFF, 0x50, 0x02, 1, 0xFE, 0x3F, a});  // power on leaves local mode
    const auto back = c.Take();
    // Byte 5 back to 0 confirms local mode ended.
    EXPECT_EQ(LastStatus(back)[5], 0);
    EXPECT_EQ(WithCommand(back, 0x03).size(), 1u);
    EXPECT_EQ(ItemText(back, 22), "Tuner");
    // This packet switches all rooms off, and each status that follows must report power 0.
    c.In({0x00, 0xFF, 0x31, 0x7F});
    const auto off = c.Take();
    EXPECT_EQ(WithCommand(off, 0x12), (std::vector<Bytes>{{0x7F, 0xFF, 0x12, 0x00}}));
    for (const Bytes &st : WithCommand(off, 0xA3)) EXPECT_EQ(st[4], 0);
}

TEST(UnitModel, MenuPagesWithTouchJogAndCharacters) {
    Conversation c;
    c.In({0x7F, 0xFF, 0x07});
    c.In({0x00, 0xFF, 0x20, 0x01});  // group answer: room 0 (on in the defaults? no: switch it on)
    c.In({0x00, 0xFF, 0x2F, 0x01});
    c.Take();
    // The packet that drew the source page earlier now yields the menu page, checked through items
    // 22 and 71.
    c.In({0x00, 0xFF, 0x20, 0x01});  // now a menu request
    auto out = c.Take();
    EXPECT_EQ(ItemText(out, 22), "Menu");
    EXPECT_EQ(ItemText(out, 71), "> Sources");
    EXPECT_EQ(WithCommand(out, 0x85), (std::vector<Bytes>{{0x81, 0xFF, 0x85, 0x01, 0x42, 71, 77}}));
    EXPECT_EQ(WithCommand(out, 0x81), (std::vector<Bytes>{{0x81, 0xFF, 0x81, 0x01, 0x44}}));
    c.In({0x01, 0xFF, 0x44, 0x01});  // jog down
    out = c.Take();
    // The '> ' marker has moved from item 71 to item 72.
    EXPECT_EQ(ItemText(out, 71), "Sources");
    EXPECT_EQ(ItemText(out, 72), "> Rooms");
    c.In({0x01, 0xFF, 0x42, 0x01});  // touch row 1: the rooms overview
    out = c.Take();
    EXPECT_EQ(ItemText(out, 22), "Rooms");
    // Overview items join the room name and its volume with a 0x01 byte.
    EXPECT_EQ(ItemText(out, 11), "Main Room\x01vol 20");
    EXPECT_EQ(ItemText(out, 12), "Living Room\x01vol 18");
    c.In({0x01, 0xFF, 0x42, 0x02});  // touching a room switches it
    out = c.Take();
    EXPECT_EQ(c.model.RoomAt(2).power, true);
    EXPECT_EQ(ItemText(out, 13), "Kitchen\x01vol 20");

    // Renaming a room by character entry.
    c.In({0x12, 0xFF, 0x23});  // to room 3
    c.In({0x12, 0xFF, 0x50, 0x02, 1, 0xFE, 0x3F, 0x12});
    c.In({0x00, 0xFF, 0x21, 0x02});  // setup
    out = c.Take();
    EXPECT_EQ(ItemText(out, 22), "Setup");
    c.In({0x01, 0xFF, 0x42, 0x01});  // "Rename"
    out = c.Take();
    EXPECT_EQ(WithCommand(out, 0x86), (std::vector<Bytes>{{0x82, 0xFF, 0x86, 0x01, 0x43}}));
    EXPECT_EQ(ItemText(out, 74), "Bedroom_");
    // Four erases cut "Bedroom" to "Bed".
    for (int i = 0; i < 4; ++i) c.In({0x01, 0xFF, 0x40, uint8_t(unitsim::Action::RenameErase)});
    for (uint8_t ch : {uint8_t('S'), uint8_t('p'), uint8_t(0x91) /* panel a-umlaut */, uint8_t(0x01)})
        c.In({0x01, 0xFF, 0x43, ch});  // the control byte is not taken
    out = c.Take();
    // The '_' follows the text in the item but is not part of the saved name.
    EXPECT_EQ(ItemText(out, 74), "BedSp\x91_");
    c.In({0x01, 0xFF, 0x43, 0x08});  // backspace
    c.In({0x01, 0xFF, 0x40, uint8_t(unitsim::Action::RenameSave)});
    out = c.Take();
    // Backspace removed the 0x91, and the stored name has no trailing '_'.
    EXPECT_EQ(c.model.RoomAt(3).name, "BedSp");
    // The rooms are announced again with the new name; index 2 is room 3.
    EXPECT_EQ(TextOf(WithCommand(out, 0x83).at(2), 5), "BedSp");
    EXPECT_EQ(ItemText(out, 22), "Tuner");  // back on the main page
}

TEST(UnitModel, TickerAndSleepTimerFollowTime) {
    unitsim::Scenario s;
    // Parse accepts a null error pointer.
    ASSERT_TRUE(s.Parse("ticker \"AB\"\nroom 0 \"\" power=on sleep=1\n", nullptr));
    Conversation c(s);
    c.In({0x7F, 0xFF, 0x07});
    c.In({0x00, 0xFF, 0x20, 0x01});
    c.Take();
    // One second of ticks sends ticker characters to item 54; "AB" arrives as five characters,
    // padded with three spaces.
    c.model.Tick(1000);
    std::string ticker;
    for (const Bytes &p : WithCommand(c.Take(), 0x82))
        if (p[3] == 54 && p[4] == 0x02) ticker += char(p[5]);
    EXPECT_EQ(ticker, "AB   ");
    // 1000 + 59000 = 60000 ms have now passed in total, enough for the sleep=1 room to switch
    // itself off.
    c.model.Tick(59000);
    const auto out = c.Take();
    EXPECT_EQ(LastStatus(out)[4], 0);  // switched off when the timer ran out
    EXPECT_FALSE(c.model.RoomAt(0).power);
}

TEST(Scenario, ErrorsNameTheLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"room 33 \"Far\"", "line 1: room needs an index 0..32 and a name"},
        {"\n\nroom 2 \"A\" volume=41", "line 3: volume must be a number from 0 to 40"},
        {"room 2 \"A\" address=1.2.3", "line 1: address must be a dotted IPv4 address"},
        {"source 5 \"X\"\nsoftkey 6 1 2 volup \"V\"", "line 2: softkey for a source not defined above"},
        {"source 5 \"X\"\nsoftkey 5 9 2 volup \"V\"", "line 2: softkey needs: source code, key 1..8, symbol 1..90, action, label"},
        {"source 5 \"X\"\nsoftkey 5 1 2 jump \"V\"", "line 2: unknown action \"jump\""},
        {"at 100 explode", "line 1: unknown command \"explode\""},
        {"at 100 pieces maybe", "line 1: pieces needs on or off"},
        {"at 5 send 7F GG", "line 1: \"GG\" is not a hex byte"},
        {"name \"unterminated", "line 1: unterminated quoted text"},
        {"colour red", "line 1: unknown keyword \"colour\""},
    };
    for (const auto &[text, message] : cases) {
        unitsim::Scenario s;
        std::string error;
        EXPECT_FALSE(s.Parse(text, &error)) << text;
        EXPECT_EQ(error, message) << text;
    }
    unitsim::Scenario s;
    std::string error;
    // Text after # is dropped and the timeline is ordered by time, so silent at 1000 comes before
    // close at 2000.
    ASSERT_TRUE(s.Parse("at 2000 close # comment\nat 1000 silent\nroom 4 \"Den\" type=2", &error)) << error;
    // Only the at lines form the timeline; the room line does not.
    ASSERT_EQ(s.timeline.size(), 2u);
    EXPECT_EQ(s.timeline[0].words, std::vector<std::string>{"silent"});
    EXPECT_EQ(s.rooms[4].type, 2);
    EXPECT_EQ(s.rooms[1].type, 0);  // the scenario's rooms replace the built-in ones
}

// ---------------------------------------------------------------- network

class ServerTest : public ::testing::Test {
protected:
    // The application must exist before any socket or timer in the fixture is made.
    static void SetUpTestSuite() { App(); }
    ServerTest() : model_(unitsim::Scenario::Default()), server_(model_) {
        QString error;
        // Port 0 lets the system pick a free port, read back through Port(); the result is kept in
        // listening_ so each test asserts it first.
        listening_ = server_.Listen({QHostAddress("127.0.0.1")}, 0, &error);
        server_.Trace = [this](const QString &line) { trace_.push_back(line.toStdString()); };
    }
    // Runs the event loop until pred holds or ms pass, returning whether it held.
    bool Wait(const std::function<bool()> &pred, int ms = 3000) { return QTest::qWaitFor(pred, ms); }

    unitsim::UnitModel model_;
    unitsim::UnitServer server_;
    bool listening_ = false;
    std::vector<std::string> trace_;
};

TEST_F(ServerTest, PanelLinkHoldsAConversation) {
    ASSERT_TRUE(listening_);
    TKelLink link;  // the real clock: the unit's "!" keeps the watchdog quiet
    std::vector<std::string> status;
    std::vector<Bytes> packets;
    link.OnStatus = [&](const QString &t) { status.push_back(t.toStdString()); };
    link.OnPacket = [&](const uint8_t *d, int n, bool ignore) {
        // n - 1 drops the trailing checksum so packets compare like the model's output.
        if (!ignore) packets.emplace_back(d, d + n - 1);  // without the checksum byte
    };
    link.ConnectTcp("127.0.0.1", server_.Port());
    // Two status lines, connecting and then connected, mean the link is up.
    ASSERT_TRUE(Wait([&] { return status.size() == 2; }));
    EXPECT_EQ(status[1], "TCP/IP: Connected to 127.0.0.1:" + std::to_string(server_.Port()));
    const uint8_t poll[] = {0x7F, 0xFF, 0x07};
    link.SendPacket(poll, 3);
    // Waits for the 0xA2 packet, which the first test also sees once after a system poll.
    ASSERT_TRUE(Wait([&] { return WithCommand(packets, 0xA2).size() == 1; }));
    EXPECT_EQ(packets[0], (Bytes{0x7F, 0xFF, 0x07}));
    EXPECT_EQ(WithCommand(packets, 0x83).size(), 32u);
    const uint8_t answer[] = {0x00, 0xFF, 0x20, 0x01}, on[] = {0x00, 0xFF, 0x2F, 0x01};
    link.SendPacket(answer, 4);
    link.SendPacket(on, 4);
    ASSERT_TRUE(Wait([&] { return WithCommand(packets, 0xF0).size() == 1; }));
    EXPECT_EQ(ItemText(packets, 22), "Tuner");
    // The server's trace includes the model's description of the incoming poll.
    EXPECT_TRUE(std::any_of(trace_.begin(), trace_.end(),
                            [](const std::string &l) { return l.find("system poll 07") != std::string::npos; }));

    // Marks every second keep the link; when they stop, the watchdog rebuilds it.
    QTest::qWait(3500);
    // 3.5 s with keep-alive marks produced no new status line.
    EXPECT_EQ(status.size(), 2u);
    server_.Execute({"silent"}, nullptr);
    // Up to 4.5 s for the third status, which must begin with the reconnect text.
    ASSERT_TRUE(Wait([&] { return status.size() >= 3; }, 4500));
    EXPECT_EQ(status[2].rfind("TCP/IP: Connecting to 127.0.0.1:", 0), 0u);
}

TEST_F(ServerTest, MisbehavesOnCommand) {
    ASSERT_TRUE(listening_);
    // A bare socket sees the raw stream, noise included, as it arrives.
    QTcpSocket client;
    client.connectToHost(QHostAddress("127.0.0.1"), server_.Port());
    ASSERT_TRUE(client.waitForConnected(3000));
    ASSERT_TRUE(Wait([&] { return server_.PanelCount() == 1; }));
    QByteArray got;
    QObject::connect(&client, &QIODevice::readyRead, [&] { got += client.readAll(); });
    TKelFrame decoder;
    std::vector<std::pair<Bytes, bool>> frames;
    // Frames are kept with their checksum byte and ignore flag.
    decoder.OnPacket = [&](const uint8_t *d, int n, bool ignore) { frames.push_back({Bytes(d, d + n), ignore}); };

    std::string error;
    ASSERT_TRUE(server_.Execute({"garbage", "on"}, &error)) << error;
    ASSERT_TRUE(server_.Execute({"pieces", "on"}, &error)) << error;
    ASSERT_TRUE(server_.Execute({"send", "FF", "FF", "F1", "48", "69", "00"}, &error)) << error;
    ASSERT_TRUE(server_.Execute({"marked", "FF", "FF", "89"}, &error)) << error;
    // Two 0x03 bytes, which the noise set never contains, stand for both frames having arrived.
    ASSERT_TRUE(Wait([&] { return got.count('\x03') >= 2; }));
    // Turning pieces off sends whatever is still queued; garbage off affects only later writes.
    ASSERT_TRUE(server_.Execute({"pieces", "off"}, &error)) << error;
    ASSERT_TRUE(server_.Execute({"garbage", "off"}, &error)) << error;
    // Decoding all bytes at once must skip the noise and yield exactly the two frames.
    decoder.DecodeReceived(got.constData(), size_t(got.size()));
    ASSERT_EQ(frames.size(), 2u);
    // The last byte is the XOR of the others, e.g. FF ^ FF ^ 89 = 89 in the second frame.
    EXPECT_EQ(frames[0], (std::pair<Bytes, bool>{{0xFF, 0xFF, 0xF1, 0x48, 0x69, 0x00, 0xFF ^ 0xFF ^ 0xF1 ^ 0x48 ^ 0x69}, false}));
    // The marked frame decodes with ignore set.
    EXPECT_EQ(frames[1], (std::pair<Bytes, bool>{{0xFF, 0xFF, 0x89, 0x89}, true}));

    // Silent: no "!" for over a second; then marks again.
    ASSERT_TRUE(server_.Execute({"silent"}, &error));
    got.clear();
    QTest::qWait(1300);
    // 1.3 s covers more than one keep-alive period of 1000 ms.
    EXPECT_EQ(got.count('!'), 0);
    ASSERT_TRUE(server_.Execute({"keepalive"}, &error));
    ASSERT_TRUE(Wait([&] { return got.count('!') >= 1; }, 2000));

    // Refuse keeps the connections that are open; close ends them.
    ASSERT_TRUE(server_.Execute({"refuse"}, &error));
    got.clear();
    // Marks still reach the open connection after refuse.
    ASSERT_TRUE(Wait([&] { return got.count('!') >= 1; }, 2000));
    ASSERT_TRUE(server_.Execute({"close"}, &error));
    // close ends the server side, which the client sees as unconnected.
    ASSERT_TRUE(Wait([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    QTcpSocket refused;
    refused.connectToHost(QHostAddress("127.0.0.1"), server_.Port());
    // With the listeners deleted, nothing accepts on the port.
    EXPECT_FALSE(refused.waitForConnected(2000));
    EXPECT_EQ(refused.error(), QAbstractSocket::ConnectionRefusedError);
    // accept listens again on the same port as before.
    ASSERT_TRUE(server_.Execute({"accept"}, &error)) << error;
    QTcpSocket again;
    again.connectToHost(QHostAddress("127.0.0.1"), server_.Port());
    EXPECT_TRUE(again.waitForConnected(2000));

    // An out-of-range room index fails; only the result is checked.
    EXPECT_FALSE(server_.Execute({"room", "40", "power=on"}, &error));
    EXPECT_FALSE(server_.Execute({"explode"}, &error));
    // Unknown commands report their first word in quotes.
    EXPECT_EQ(error, "unknown command \"explode\"");
}

}  // namespace
