// The packet interpreter: group filter, group, system and device messages,
// power reporting, long texts, character conversion and hostile blocks.
#include <algorithm>

#include "control_harness.h"

using namespace kelctl;

namespace {

// A power change raises EV_POWER, then EV_SOFTKEY for keys 0 through 7 in that order.
const std::vector<Event> kPowerOnEvents = {
    Ev(EV_POWER, 1),   Ev(EV_SOFTKEY, 0), Ev(EV_SOFTKEY, 1), Ev(EV_SOFTKEY, 2), Ev(EV_SOFTKEY, 3),
    Ev(EV_SOFTKEY, 4), Ev(EV_SOFTKEY, 5), Ev(EV_SOFTKEY, 6), Ev(EV_SOFTKEY, 7)};

// The same sequence as kPowerOnEvents with the EV_POWER value set to `on`, used for switching off
// as well.
std::vector<Event> PowerEvents(int on) {
    auto ev = kPowerOnEvents;
    ev[0].value = on;
    return ev;
}

// Removes events of one kind, here the jog-mode reports a room status may raise, so the comparison
// does not depend on them.
std::vector<Event> Without(const std::vector<Event> &events, intptr_t ev) {
    std::vector<Event> out;
    for (const auto &e : events)
        if (e.event != ev) out.push_back(e);
    return out;
}

}  // namespace

// Opening reports room 0, named "Main Room", with type 2 as the EV_ROOM_TYPE value. All of this
// arrives through the callback before KELLIB_Open returns.
TEST(ControlOpen, RaisesTheRoomEventsInOrderBeforeReturning) {
    Panel p;
    EXPECT_EQ(p.opening, (std::vector<Event>{Ev(EV_ROOMS_CLEARED, 0), EvText(EV_ROOM_NAME, "Main Room", 0),
                                            EvText(EV_ROOM_SELECTED, "Main Room", 0),
                                            EvText(EV_ROOM_TYPE, "Main Room", 2)}));
    EXPECT_EQ(p.Exec(OP_GET_ROOM), 0);
    EXPECT_EQ(p.Exec(OP_GET_POWER), 0);
}

TEST(ControlOpen, ClosingRaisesNothing) {
    // The callback is a captureless lambda passed as a plain function pointer, so it counts
    // through a static variable.
    static int events = 0;
    void *h = KELLIB_Open(nullptr, [](intptr_t, intptr_t, const void *, intptr_t) { ++events; }, 0, 0, 0);
    ASSERT_NE(h, nullptr);
    uint8_t block[256] = {0xFF, 0xFF, 0xA3, 0x00, 1, 1};  // power on, local page showing
    KELLIB_Packet(h, block, 256);
    const uint8_t scroll[256] = {0xFF, 0xFF, 0x87, 121, 1, 0};
    KELLIB_Packet(h, scroll, 256);
    // Only events from KELLIB_Close itself are counted, even though power is on and a page is
    // showing.
    events = 0;
    KELLIB_Close(h);
    EXPECT_EQ(events, 0);
}

// Byte 0 of 0xFF reaches every room. A byte with 0x80 set needs the room's mask in its low bits:
// room 17 with mask 0x08 takes 0x88 but not 0x84, and room 0 with mask 0x01 takes 0x81 but not
// 0x80.
TEST(ControlPackets, GroupMessagesReachOnlyPanelsOfTheirGroups) {
    struct Case {
        int room;
        uint8_t a;
        bool handled;
    } cases[] = {
        {17, 0x84, false}, {17, 0x88, true}, {17, 0xFF, true}, {0, 0x81, true},
        {0, 0x80, false},  {1, 0x82, true},  {1, 0x81, false}, {32, 0x90, true},
    };
    for (const auto &c : cases) {
        Panel p;
        p.Room(c.room);
        p.Packet({c.a, 0xFF, 0x81, 0x30, 0x45});  // jog definition
        std::vector<Event> expected;
        if (c.handled) expected.push_back(Ev(EV_JOG_MODE, 1));
        EXPECT_EQ(p.events, expected) << "room " << c.room << " A " << int(c.a);
    }
}

// None of these packets raises an event: unknown commands, the 0x23 answer from 0x7F, the
// partner's 0x34 answer at the room address, and another room's 0x23 answer.
TEST(ControlPackets, UnlistedCommandsAndForeignDevicesHaveNoEffect) {
    Panel p;
    p.Room(3);
    p.Packet({0xFF, 0xFF, 0x84, 1, 2, 3});
    p.Packet({0xFF, 0xFF, 0x42, 1, 2, 3});
    p.Packet({0x7F, 0xFF, 0x55, 1, 2, 3});
    p.Packet({0x7F, 0xFF, 0x23});
    p.Packet({0x12, 0xFF, 0x34});  // room address, but the partner's answer
    p.Packet({0x13, 0xFF, 0x23});  // another room's answer
    p.Packet({0x00, 0x00, 0x00});
    EXPECT_TRUE(p.events.empty());
    // The room poll is still running: its packet goes out within the next ticks.
    p.Ticks(11);
    int roomPolls = 0;
    // The count adds bools, so each exact match of the room poll adds one.
    for (const auto &b : p.Sent()) roomPolls += b == Bytes{0x12, 0xFF, 0x23};
    EXPECT_EQ(roomPolls, 1);
}

// A room status for another address raises nothing. For the room's own address, EV_VOLUME always
// follows, and power events appear only when the power byte's on/off state changes.
TEST(ControlPackets, RoomStatusReportsPowerOnlyOnAChange) {
    Panel p;
    p.Room(3);  // address 0x12
    p.Packet({0xFF, 0xFF, 0xA3, 0x13, 1, 0, 30});  // another room: nothing at all
    EXPECT_TRUE(p.events.empty());

    p.Status(0x12, 1, 0, 25);
    auto expected = kPowerOnEvents;
    expected.push_back(Ev(EV_VOLUME, 25));
    EXPECT_EQ(Without(p.events, EV_JOG_MODE), expected);
    EXPECT_EQ(p.Exec(OP_GET_POWER), 1);

    p.Clear();
    // Any non-zero power byte counts as on, so 7 after 1 reports only the volume.
    p.Status(0x12, 7, 0, 26);  // still on
    EXPECT_EQ(Without(p.events, EV_JOG_MODE), std::vector<Event>{Ev(EV_VOLUME, 26)});

    p.Clear();
    p.Status(0x12, 0, 0, 27);
    expected = PowerEvents(0);
    expected.push_back(Ev(EV_VOLUME, 27));
    EXPECT_EQ(Without(p.events, EV_JOG_MODE), expected);
}

TEST(ControlPackets, LocalModeSwitchesATypeTwoRoomOff) {
    // Room 0 has type 2: local mode wins over the power byte.
    Panel main;
    main.Status(0x00, 1, 0);
    EXPECT_EQ(main.Exec(OP_GET_POWER), 1);
    main.Clear();
    main.Status(0x00, 1, 1);
    EXPECT_EQ(main.Exec(OP_GET_POWER), 0);
    EXPECT_EQ(main.Of(EV_POWER), std::vector<Event>{Ev(EV_POWER, 0)});

    // Another type: the power follows byte 4.
    Panel other;
    // Bytes 3 and 4 give room 3 type 1 and the name "Den".
    other.Packet({0xFF, 0xFF, 0x83, 3, 1, 'D', 'e', 'n'});
    other.Room(3);
    other.Status(0x12, 1, 1);
    EXPECT_EQ(other.Exec(OP_GET_POWER), 1);
}

// The broadcast {0x7F, 0xFF, 0x12, bits} turns a room on when its mask bit is set and off when it
// is clear. Room 0 uses bit 0x01, room 5 bit 0x02 and room 20 bit 0x08. In room 5, local mode
// keeps the power on despite a clear bit.
TEST(ControlPackets, PowerBroadcast) {
    struct Case {
        int room;
        bool startOn;
        uint8_t local;  // local mode set by the room status first
        uint8_t bits;
        int expectOn;
    } cases[] = {
        {0, true, 0, 0x00, 0},  {0, false, 0, 0x01, 1}, {0, true, 0, 0x02, 0},
        {5, true, 0, 0x00, 0},  {5, true, 0, 0x02, 1},  {5, true, 0, 0x04, 0},
        {5, true, 1, 0x00, 1},  {20, true, 0, 0x08, 1}, {20, true, 0, 0xF7, 0},
    };
    for (const auto &c : cases) {
        Panel p;
        p.Room(c.room);
        // A status is sent only when it changes the fresh state, and it goes to the address that
        // belongs to the room.
        if (c.startOn || c.local) p.Status(TKelControl::RoomAddressOf(c.room), c.startOn, c.local);
        ASSERT_EQ(p.Exec(OP_GET_POWER), c.startOn ? 1 : 0);
        p.Clear();
        p.Packet({0x7F, 0xFF, 0x12, c.bits});
        SCOPED_TRACE(testing::Message() << "room " << c.room << " bits " << int(c.bits));
        EXPECT_EQ(p.Exec(OP_GET_POWER), c.expectOn);
        // Events appear only when the broadcast changes the power state, and then as the full
        // power sequence.
        if (c.expectOn == int(c.startOn))
            EXPECT_TRUE(p.events.empty());
        else
            EXPECT_EQ(p.events, PowerEvents(c.expectOn));
    }
}

// Local mode in room 0 would make OP_MENU send the 0x2F power packet first and delay the request.
// After the group-one broadcast the request goes out on the first tick.
TEST(ControlPackets, GroupOnePowerBroadcastClearsLocalMode) {
    Panel p;
    p.Status(0x00, 0, 1);  // local mode in room 0
    p.Packet({0x7F, 0xFF, 0x12, 0x01});
    p.Clear();
    // Without local mode the menu request goes out on the next tick, with no power packet first.
    p.Exec(OP_MENU);
    p.Exec(OP_TICK);
    auto sent = p.Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (Bytes{0x00, 0xFF, 0x20, 0x01}));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Bytes{0x00, 0xFF, 0x2F, 0x01}), 0);
}

// Byte 3 is the kind (12), byte 4 the room's address and bytes 5..8 the IPv4 address. The event
// value is the room index: 0x13 is room 4, 0x47 is room 32.
TEST(ControlPackets, RoomNetworkAddress) {
    Panel p;
    p.Packet({0x7F, 0xFF, 0x09, 12, 0x13, 192, 168, 1, 20});
    EXPECT_EQ(p.events, std::vector<Event>{EvText(EV_ROOM_ADDRESS, "192.168.1.20", 4)});
    EXPECT_STREQ(reinterpret_cast<const char *>(p.Exec(OP_GET_ROOM_ADDRESS, 4)), "192.168.1.20");

    p.Packet({0x7F, 0xFF, 0x09, 12, 0x47, 255, 255, 255, 255});
    EXPECT_STREQ(reinterpret_cast<const char *>(p.Exec(OP_GET_ROOM_ADDRESS, 32)), "255.255.255.255");

    p.Clear();
    p.Packet({0x7F, 0xFF, 0x09, 12, 0x00, 10, 0, 0, 1});  // room 0 never gets one
    p.Packet({0x7F, 0xFF, 0x09, 12, 0x55, 10, 0, 0, 1});  // not a room address
    p.Packet({0x7F, 0xFF, 0x09, 12, 0x18, 10, 0, 0, 1});  // gap in the table
    p.Packet({0x7F, 0xFF, 0x09, 11, 0x13, 10, 0, 0, 1});  // wrong kind
    EXPECT_TRUE(p.events.empty());
    // A room that never got an address returns an empty string, while indexes outside 0..32 return
    // 0.
    EXPECT_STREQ(reinterpret_cast<const char *>(p.Exec(OP_GET_ROOM_ADDRESS, 0)), "");
    EXPECT_STREQ(reinterpret_cast<const char *>(p.Exec(OP_GET_ROOM_ADDRESS, 4)), "192.168.1.20");
    EXPECT_EQ(p.Exec(OP_GET_ROOM_ADDRESS, 33), 0);
    EXPECT_EQ(p.Exec(OP_GET_ROOM_ADDRESS, -1), 0);
}

// Parts with a non-zero flag other than 0xFF are collected. Flag 0 ends the text and raises it
// without character conversion, and 0xFF drops what was collected together with its own part.
TEST(ControlPackets, LongTextCollectsPartsUntilTheLast) {
    Panel p;
    p.PacketText({0xFF, 0xFF, 0x9F, 1}, "one ");
    p.PacketText({0xFF, 0xFF, 0x9F, 7}, "two ");
    EXPECT_TRUE(p.events.empty());
    p.PacketText({0xFF, 0xFF, 0x9F, 0}, "th\x82");
    EXPECT_EQ(p.events, std::vector<Event>{EvText(EV_LONG_TEXT, "one two th\x82", 0)});  // not converted

    p.Clear();
    p.PacketText({0xFF, 0xFF, 0x9F, 1}, "lost ");
    p.PacketText({0xFF, 0xFF, 0x9F, 0xFF}, "also lost");
    p.PacketText({0xFF, 0xFF, 0x9F, 0}, "kept");
    EXPECT_EQ(p.events, std::vector<Event>{EvText(EV_LONG_TEXT, "kept", 0)});

    // Unterminated parts of 252 bytes each: the text stops at 1024 characters.
    p.Clear();
    // Each block carries 252 text bytes (4..255) with no terminator, so six blocks give 1512
    // bytes, cut to 1024.
    uint8_t block[256];
    std::memset(block, 'x', sizeof block);
    block[0] = 0xFF;
    block[2] = 0x9F;
    block[3] = 1;
    for (int i = 0; i < 5; ++i) p.Block(block);
    block[3] = 0;
    p.Block(block);
    ASSERT_EQ(p.events.size(), 1u);
    EXPECT_EQ(p.events[0].text, std::string(1024, 'x'));
}

// A group query {0xA2, bits} is answered to address 0x00 with 0x20 and bits AND mask: 0x06 & 0x02
// = 0x02 and 0x01 & 0x02 = 0x00.
TEST(ControlPackets, GroupQueryIsAnsweredWithTheMaskedBits) {
    Panel p;
    p.Room(3);  // mask 0x02
    p.Packet({0xFF, 0xFF, 0xA2, 0x06});
    p.Packet({0x82, 0xFF, 0xA2, 0x01});
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x00, 0xFF, 0x20, 0x02}, {0x00, 0xFF, 0x20, 0x00}}));
}

// Command 0xF0 raises the source name and 0xF1 the info text, both converted to host characters:
// 0x82 becomes 0xE9 and 0x9B becomes 0xE7, while 0x8A stays. A bare 0x14 from 0x7F raises
// EV_INFO_TEXT with null data.
TEST(ControlPackets, TextsForTheHostAreConverted) {
    Panel p;
    p.Packet({0xFF, 0xFF, 0xF0, 0x82, 0x74, 0x82, 0x8A});
    p.Packet({0xFF, 0xFF, 0xF1, 'I', 0x9B});
    p.Packet({0x7F, 0xFF, 0x14});
    EXPECT_EQ(p.events, (std::vector<Event>{EvText(EV_SOURCE_NAME, "\xE9t\xE9\x8A", 0),
                                            EvText(EV_INFO_TEXT, "I\xE7", 0), Ev(EV_INFO_TEXT, 0)}));
}

TEST(ControlPackets, CharacterTables) {
    struct Pair {
        uint8_t host, panel;
    } listed[] = {{0xB4, 0x7F}, {0xC0, 0x81}, {0xE0, 0x81}, {0xC1, 0x80}, {0xE1, 0x80}, {0xC2, 0x90},
                  {0xE2, 0x90}, {0xC4, 0x91}, {0xE4, 0x91}, {0xC7, 0x8B}, {0xE7, 0x9B}, {0xC8, 0x83},
                  {0xE8, 0x83}, {0xC9, 0x82}, {0xE9, 0x82}, {0xCA, 0x92}, {0xEA, 0x92}, {0xCC, 0x85},
                  {0xEC, 0x85}, {0xCD, 0x84}, {0xED, 0x84}, {0xCE, 0x94}, {0xEE, 0x94}, {0xCF, 0x95},
                  {0xEF, 0x95}, {0xD1, 0x8A}, {0xF1, 0x9A}, {0xD2, 0x87}, {0xF2, 0x87}, {0xD3, 0x86},
                  {0xF3, 0x86}, {0xD4, 0x96}, {0xF4, 0x96}, {0xD6, 0x97}, {0xF6, 0x97}, {0xD9, 0x89},
                  {0xF9, 0x89}, {0xDA, 0x88}, {0xFA, 0x88}, {0xDB, 0x98}, {0xFB, 0x98}, {0xDC, 0x99},
                  {0xFC, 0x99}, {0xDF, 0x8D}};
    uint8_t toPanel[256];
    // Host to panel: codes below 0x80 are unchanged, and high codes not in the list become 0x5F.
    for (int c = 0; c < 256; ++c) toPanel[c] = c < 0x80 ? c : 0x5F;
    for (const auto &l : listed) toPanel[l.host] = l.panel;
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(TKelControl::ToPanelChar(static_cast<uint8_t>(c)), toPanel[c]) << "host " << c;

    // Panel -> host: the 0xE0..0xFF code mapping to it, else unchanged.
    uint8_t toHost[256];
    for (int c = 0; c < 256; ++c) toHost[c] = static_cast<uint8_t>(c);
    // Only host codes from 0xE0 up map back, so 0x81 returns as 0xE0, not 0xC0, and panel 0x7F and
    // 0x8D stay unchanged.
    for (const auto &l : listed)
        if (l.host >= 0xE0) toHost[l.panel] = l.host;
    // Code 0 is skipped because it would end the text at once.
    for (int c = 1; c < 256; ++c) {
        const uint8_t in[2] = {static_cast<uint8_t>(c), 0};
        EXPECT_EQ(static_cast<uint8_t>(TKelControl::ToHostText(in, 2)[0]), toHost[c]) << "panel " << c;
    }
    const uint8_t word[] = {0x82, 0x74, 0x82, 0};
    EXPECT_STREQ(TKelControl::ToHostText(word, sizeof word), "\xE9t\xE9");
    // Bounded by maxLen and by the buffer (255 characters).
    const uint8_t open[3] = {'a', 'b', 'c'};
    // maxLen 2 stops before 'c', even though there is no terminator.
    EXPECT_STREQ(TKelControl::ToHostText(open, 2), "ab");
    std::vector<uint8_t> lots(1000, 'z');
    EXPECT_EQ(std::strlen(TKelControl::ToHostText(lots.data(), lots.size())), 255u);
}

// Packets 0x81, 0x85 and 0x86 set the jog, touch and character commands; after them, steps and
// characters go to those targets.
TEST(ControlPackets, DisplayPacketsSetTheCommands) {
    Panel p;
    p.Room(3);
    p.Status(0x12, 1);
    p.Clear();

    p.Packet({0xFF, 0xFF, 0x81, 0x30, 0x45});
    p.Packet({0xFF, 0xFF, 0x85, 0x31, 0x46, 11, 19});
    p.Packet({0xFF, 0xFF, 0x86, 0x32, 0x47});
    p.Exec(OP_STEP, 1);
    p.Exec(OP_CHAR, 'A');
    EXPECT_EQ(p.Of(EV_JOG_MODE), std::vector<Event>{Ev(EV_JOG_MODE, 1)});
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x30, 0xFF, 0x45, 0x01}, {0x32, 0xFF, 0x47, 'A'}}));

    // Page clear removes jog, touch and character entry but not the soft keys.
    p.Packet({0xFF, 0xFF, 0x80, 1, 0x21, 0x22, 0x14, 0x01, 0x40, 'B'});
    p.Clear();
    // After the page clear, the step falls back to the volume key at the room address and the
    // touch sends nothing, while the soft key still works.
    p.Packet({0xFF, 0xFF, 0x89});
    EXPECT_EQ(p.events, std::vector<Event>{Ev(EV_JOG_MODE, 0)});
    p.Exec(OP_STEP, 1);
    p.Exec(OP_CHAR, 'A');
    p.Exec(OP_TOUCH, 100, 30);
    p.Exec(OP_SOFTKEY, 0, 0);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x12, 0xFF, 0x50, 0x02, 0x01, 0x10, 0x10, 0x12},
                                            {0x14, 0xFF, 0x21, 0x01}}));

    p.Clear();
    // A jog command byte of 0 turns jog mode off again.
    p.Packet({0xFF, 0xFF, 0x81, 0x30, 0x00});
    EXPECT_EQ(p.events, std::vector<Event>{Ev(EV_JOG_MODE, 0)});
}

TEST(ControlPackets, TextItemVolumeAndSoftKeyNumbers) {
    Panel p;
    // A text item packet for item 111 reports its byte 4 as the volume.
    p.Packet({0xFF, 0xFF, 0x82, 111, 25});
    EXPECT_EQ(p.events, std::vector<Event>{Ev(EV_VOLUME, 25)});

    p.Status(0x00, 1);
    p.Packet({0xFF, 0xFF, 0x80, 1, 0x21, 0, 0x14, 0x01, 0x40, 'A'});
    p.Clear();
    // Numbers outside 1..8 change no record but are still reported.
    p.Packet({0xFF, 0xFF, 0x80, 9, 0x55, 0x55, 0x55, 0x55, 0x40, 'X'});
    p.Packet({0xFF, 0xFF, 0x80, 0, 0x55, 0x55, 0x55, 0x55, 0x40, 'X'});
    p.Packet({0xFF, 0xFF, 0x80, 255, 0x55, 0x55, 0x55, 0x55, 0x40, 'X'});
    EXPECT_EQ(p.events, (std::vector<Event>{Ev(EV_SOFTKEY, 8), Ev(EV_SOFTKEY, -1), Ev(EV_SOFTKEY, 254)}));
    p.Clear();
    for (int i = 0; i < 8; ++i) p.Exec(OP_SOFTKEY, i, 0);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x14, 0xFF, 0x21, 0x01}}));
}

// Once OP_START_PARTNER_POLL has run, the partner poll goes out once within 10 ticks. The
// partner's 0x34 answer stops it, but the partner address stays in use for OP_PARTY.
TEST(ControlPackets, PartnerAddressAndItsPoll) {
    Panel p;
    p.Packet({0xFF, 0x05, 0xF6});
    p.Exec(OP_START_PARTNER_POLL);
    p.Ticks(10);
    auto sent = p.Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Bytes{0x05, 0xFF, 0x34}), 1);
    p.Packet({0x05, 0xFF, 0x34});  // answered
    p.Clear();
    p.Ticks(30);
    sent = p.Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Bytes{0x05, 0xFF, 0x34}), 0);
    p.Exec(OP_PARTY, 3);
    EXPECT_EQ(p.Sent().back(), (Bytes{0x05, 0xFF, 0x3D, 0x03}));
}

// Every command of every class with a block full of one non-zero byte: no
// text has a terminator and every index is out of range.
TEST(ControlPackets, BlocksWithoutTerminatorsStayInsideTheirFields) {
    // Each fill value is combined with the A bytes 0xFF, 0x7F, room 9's 0x20 and the fill itself,
    // and every command byte 0..255 is tried.
    for (uint8_t fill : {uint8_t(0x41), uint8_t(0xFF), uint8_t(0xE0), uint8_t(0x80)}) {
        Panel p;
        p.Room(9);
        uint8_t block[256];
        for (uint8_t a : {uint8_t(0xFF), uint8_t(0x7F), uint8_t(0x20), fill}) {
            for (int c = 0; c < 256; ++c) {
                std::memset(block, fill, sizeof block);
                block[0] = a;
                block[2] = static_cast<uint8_t>(c);
                p.Block(block);
            }
        }
        for (const auto &e : p.events) {
            // Allowed text lengths: 1024 for long texts, 16 for room names and types, 15 for
            // network addresses and 255 for the rest.
            size_t limit = 255;
            if (e.event == EV_LONG_TEXT) limit = 1024;
            if (e.event == EV_ROOM_NAME || e.event == EV_ROOM_SELECTED || e.event == EV_ROOM_TYPE) limit = 16;
            if (e.event == EV_ROOM_ADDRESS) limit = 15;
            EXPECT_LE(e.text.size(), limit) << e;
        }
        // The selected room must stay within 0..32 whatever the blocks contained.
        EXPECT_GE(p.Exec(OP_GET_ROOM), 0);
        EXPECT_LE(p.Exec(OP_GET_ROOM), 32);
    }
}

// With no terminator, the source name takes bytes 3..255, which is 253 characters.
TEST(ControlPackets, UnterminatedTextsAreCutAtTheBlockEnd) {
    Panel p;
    uint8_t block[256];
    std::memset(block, 'n', sizeof block);
    block[0] = 0xFF;
    block[2] = 0xF0;
    p.Block(block);
    // The room byte 'n' is 110, which is out of range, so this packet raises nothing.
    block[2] = 0x83;  // room 'n' = 110: ignored
    p.Block(block);
    // With room 2 the name is raised, cut to 16 characters.
    block[3] = 2;
    p.Block(block);
    ASSERT_EQ(p.events.size(), 2u);
    EXPECT_EQ(p.events[0], EvText(EV_SOURCE_NAME, std::string(253, 'n'), 0));
    EXPECT_EQ(p.events[1], EvText(EV_ROOM_NAME, std::string(16, 'n'), 2));
}
