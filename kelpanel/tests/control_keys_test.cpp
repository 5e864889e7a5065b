// Keypad operations: the exact packets of keys, steps, soft keys, touches,
// characters, power, party and the menu buttons; the tick with its polls and
// the delayed menu request.
#include <algorithm>
#include <array>
#include <set>

#include "control_harness.h"

using namespace kelctl;

namespace {

// Ticks n times; returns the tick numbers (1-based) on which `packet` went out.
std::vector<int> TicksSending(Panel &p, int n, const Bytes &packet) {
    // The returned ticks are 1-based, so the first pass of the loop is tick 1.
    std::vector<int> ticks;
    for (int t = 1; t <= n; ++t) {
        // Clearing before each tick makes Sent() hold only this tick's packets. It also wipes
        // every event the caller recorded before the call.
        p.Clear();
        p.Exec(OP_TICK);
        auto sent = p.Sent();
        // Whole packets are compared, so a poll whose bytes differ in length or content from
        // `packet` is not counted.
        if (std::find(sent.begin(), sent.end(), packet) != sent.end()) ticks.push_back(t);
    }
    return ticks;
}

// First tick in 1..10, then every eleventh.
void ExpectPollRhythm(const std::vector<int> &ticks, int total, const char *what) {
    // Inside this void helper, ASSERT only returns from the helper; the calling test goes on and
    // reports the failure.
    ASSERT_FALSE(ticks.empty()) << what;
    EXPECT_GE(ticks[0], 1) << what;
    EXPECT_LE(ticks[0], 10) << what;
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 11) << what;
    // The last hit plus one interval must fall past `total`, so no due poll is missing at the end.
    // For example, hits 4, 15, 26, 37, 48 and 59 in 60 ticks pass, because 59 + 11 = 70 > 60.
    EXPECT_GT(ticks.back() + 11, total) << what;
}

// Bytes 3..7 are the soft key number (1-based), its press command, its repeat command, its target
// and its argument. A later OP_SOFTKEY with index n - 1 sends {target, 0xFF, command, argument}.
void SoftKey(Panel &p, uint8_t n, uint8_t press, uint8_t repeat, uint8_t target, uint8_t arg) {
    p.Packet({0xFF, 0xFF, 0x80, n, press, repeat, target, arg, 0x40, 'K'});
}

}  // namespace

// A key packet has the form {address, 0xFF, 0x50, mask, press, source, key, address}.
// OP_SOURCE_KEY 7 sends key 0x3F with source 7, and the following OP_KEY reuses source 7 with key
// 13 = 0x0D.
TEST(ControlKeys, KeyAndSourceKeyPackets) {
    Panel p;  // room 0
    p.Exec(OP_SOURCE_KEY, 7, 1);
    p.Exec(OP_KEY, 13, 1);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x00, 0xFF, 0x50, 0x01, 0x01, 0x07, 0x3F, 0x00},
                                            {0x00, 0xFF, 0x50, 0x01, 0x01, 0x07, 0x0D, 0x00}}));
    Panel q;
    q.Room(3);
    // A fresh panel in room 3 uses address 0x12, mask 0x02 and source byte 0x11.
    q.Exec(OP_KEY, 5, 1);
    // A second parameter of 0 gives press byte 0x00, and 0x105 is sent as key 0x05.
    q.Exec(OP_KEY, 5 + 0x100, 0);  // only the low byte of each parameter counts
    EXPECT_EQ(q.Sent(), (std::vector<Bytes>{{0x12, 0xFF, 0x50, 0x02, 0x01, 0x11, 0x05, 0x12},
                                            {0x12, 0xFF, 0x50, 0x02, 0x00, 0x11, 0x05, 0x12}}));
}

// While the power is off, steps become volume keys under source 0x10: a step of -1 or 0 sends key
// 0x11 and a positive step sends 0x10.
TEST(ControlKeys, StepSendsVolumeKeysOrJogSteps) {
    Panel p;
    p.Room(9);  // 0x20, mask 0x04, power off
    p.Exec(OP_STEP, -1);
    p.Exec(OP_STEP, 0);
    p.Exec(OP_STEP, 3);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x20, 0xFF, 0x50, 0x04, 0x01, 0x10, 0x11, 0x20},
                                            {0x20, 0xFF, 0x50, 0x04, 0x01, 0x10, 0x11, 0x20},
                                            {0x20, 0xFF, 0x50, 0x04, 0x01, 0x10, 0x10, 0x20}}));
    // This jog definition has target 0x30 and command 0x45; once the power is on, a step is sent
    // as {0x30, 0xFF, 0x45, low byte of the step}.
    p.Packet({0xFF, 0xFF, 0x81, 0x30, 0x45});
    p.Clear();
    p.Exec(OP_STEP, 1);  // power off: nothing
    EXPECT_TRUE(p.Sent().empty());
    p.Status(0x20, 1);
    p.Clear();
    p.Exec(OP_STEP, 1);
    p.Exec(OP_STEP, -1);
    // 0x102 keeps only its low byte 0x02, while -1 becomes 0xFF.
    p.Exec(OP_STEP, 0x102);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x30, 0xFF, 0x45, 0x01}, {0x30, 0xFF, 0x45, 0xFF}, {0x30, 0xFF, 0x45, 0x02}}));
}

// In room 0, OP_POWER 1 sends 0x2F 0x01, OP_POWER 0 sends 0x31 0x01 and system off sends 0x31
// 0x7F, all to address 0x00.
TEST(ControlKeys, PowerSystemOffAndParty) {
    Panel main;
    main.Exec(OP_POWER, 1);
    main.Exec(OP_POWER, 0);
    main.Exec(OP_SYSTEM_OFF);
    main.Exec(OP_PARTY, 0);  // no partner yet
    // This packet makes 0x09 the partner address; OP_PARTY then sends 0x3D to it.
    main.Packet({0xFF, 0x09, 0xF6});
    main.Exec(OP_PARTY, 0);
    EXPECT_EQ(main.Sent(), (std::vector<Bytes>{{0x00, 0xFF, 0x2F, 0x01}, {0x00, 0xFF, 0x31, 0x01},
                                               {0x00, 0xFF, 0x31, 0x7F}, {0x09, 0xFF, 0x3D, 0x00}}));

    Panel p;
    p.Room(2);  // 0x11
    p.Exec(OP_POWER, 1);
    p.Exec(OP_KEY, 4, 1);
    p.Exec(OP_POWER, 0);
    // In a room other than 0, power on and off go out as key packets with source 0xFE: key 0x3F
    // for on, 0x0C for off.
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x11, 0xFF, 0x50, 0x02, 0x01, 0xFE, 0x3F, 0x11},
                                            {0x11, 0xFF, 0x50, 0x02, 0x01, 0xFE, 0x04, 0x11},
                                            {0x11, 0xFF, 0x50, 0x02, 0x01, 0xFE, 0x0C, 0x11}}));
    EXPECT_EQ(p.Exec(OP_GET_POWER), 0);  // the state follows the room status only

    // A party value of 0 is replaced by a number that depends on the room (2, 3 or 4 here); a
    // non-zero value such as 7 is sent as it is.
    for (auto [room, party] : {std::pair{12, 2}, std::pair{20, 3}, std::pair{30, 4}}) {
        Panel q;
        q.Packet({0xFF, 0x05, 0xF6});
        q.Room(room);
        q.Exec(OP_PARTY, 0);
        q.Exec(OP_PARTY, 7);
        EXPECT_EQ(q.Sent(), (std::vector<Bytes>{{0x05, 0xFF, 0x3D, uint8_t(party)}, {0x05, 0xFF, 0x3D, 0x07}}));
    }
}

// In room 0, each menu button sends its command to address 0x00 with mask 0x01; OP_COMMAND_2D
// sends no mask byte.
TEST(ControlKeys, MenuButtons) {
    Panel main;
    main.Exec(OP_COMMAND_2D);
    main.Exec(OP_TIMER);
    main.Exec(OP_SETUP);
    main.Exec(OP_AMPLIFIER);
    main.Exec(OP_SOURCE);
    EXPECT_EQ(main.Sent(), (std::vector<Bytes>{{0x00, 0xFF, 0x2D}, {0x00, 0xFF, 0x27, 0x01}, {0x00, 0xFF, 0x21, 0x01},
                                               {0x00, 0xFF, 0x26, 0x01}, {0x00, 0xFF, 0x24, 0x01}}));
    Panel p;
    p.Room(25);  // 0x40, mask 0x10
    p.Exec(OP_TIMER);
    p.Exec(OP_SETUP);
    p.Exec(OP_AMPLIFIER);  // opens the local page, sends nothing
    p.Exec(OP_SOURCE);
    // From room 25, the requests still go to address 0x00 but carry that room's mask 0x10.
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x00, 0xFF, 0x27, 0x10}, {0x00, 0xFF, 0x21, 0x10}, {0x00, 0xFF, 0x24, 0x10}}));
    p.Status(0x40, 0, 1);  // local mode: the source request powers on first
    p.Clear();
    p.Exec(OP_SOURCE);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x40, 0xFF, 0x50, 0x10, 0x01, 0xFE, 0x3F, 0x40}, {0x00, 0xFF, 0x24, 0x10}}));
}

// After power on, a second OP_SOFTKEY parameter of 0 sends the press command and any non-zero
// value sends the repeat command. A command byte of 0 sends nothing.
TEST(ControlKeys, SoftKeys) {
    Panel p;
    p.Room(3);
    SoftKey(p, 1, 0x21, 0x21, 0x14, 0x01);
    SoftKey(p, 2, 0x22, 0x00, 0x14, 0x02);
    SoftKey(p, 8, 0x00, 0x33, 0x15, 0x03);
    p.Exec(OP_SOFTKEY, 0, 0);  // power off: nothing
    EXPECT_TRUE(p.Sent().empty());
    p.Status(0x12, 1);
    p.Clear();
    p.Exec(OP_SOFTKEY, 0, 0);
    p.Exec(OP_SOFTKEY, 0, 1);
    p.Exec(OP_SOFTKEY, 1, 0);
    p.Exec(OP_SOFTKEY, 1, 1);  // no repeat command
    p.Exec(OP_SOFTKEY, 7, 0);  // no press command
    p.Exec(OP_SOFTKEY, 7, 5);
    // None of these indexes may select a key: 8 and -1 lie outside 0..7, and 0x100 and 1 << 40
    // would hit key 0 if they were cut to 8 or 32 bits.
    for (intptr_t bad : {intptr_t(8), intptr_t(-1), intptr_t(0x100), intptr_t(1) << 40}) p.Exec(OP_SOFTKEY, bad, 0);
    p.Exec(OP_SOFTKEY, 2, 0);  // never defined
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x14, 0xFF, 0x21, 0x01}, {0x14, 0xFF, 0x21, 0x01}, {0x14, 0xFF, 0x22, 0x02},
                                            {0x15, 0xFF, 0x33, 0x03}}));
}

// A soft key whose press command is 0xFE sends a key packet to the room address instead. Its
// argument 0x11 is the source byte, the key is 0x3F, and its own target 12 is not used.
TEST(ControlKeys, SourceSoftKeysSelectAtTheRoomAddress) {
    Panel p;  // room 0
    p.Status(0x00, 1);
    SoftKey(p, 1, 0xFE, 0x00, 12, 0x11);
    p.Clear();
    p.Exec(OP_SOFTKEY, 0, 0);
    p.Exec(OP_SOFTKEY, 0, 1);
    p.Exec(OP_KEY, 2, 1);  // the current source is unchanged
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x00, 0xFF, 0x50, 0x01, 0x01, 0x11, 0x3F, 0x00},
                                            {0x00, 0xFF, 0x50, 0x01, 0x01, 0x11, 0x3F, 0x00},
                                            {0x00, 0xFF, 0x50, 0x01, 0x01, 0x11, 0x02, 0x00}}));
    // In a type-2 room moved into group 1 the room address is still used.
    Panel q;
    // Bytes 3 and 4 give room 5 type 2 and the name "Annex", before the room is selected and the
    // type is applied.
    q.PacketText({0xFF, 0xFF, 0x83, 5, 2}, "Annex");
    q.Room(5);
    q.Exec(OP_APPLY_ROOM_TYPE);
    q.Status(0x14, 1);
    SoftKey(q, 1, 0xFE, 0x00, 12, 0x14);
    q.Clear();
    q.Exec(OP_SOFTKEY, 0, 0);
    // Mask byte 0x01 is group 1's, yet both address bytes stay at room 5's 0x14.
    EXPECT_EQ(q.Sent(), (std::vector<Bytes>{{0x14, 0xFF, 0x50, 0x01, 0x01, 0x14, 0x3F, 0x14}}));
}

// Characters are sent only after a 0x86 packet has set target 0x33 and command 0x48. Each one is
// converted to the panel set: 0xDC becomes 0x99, unlisted 0x80 becomes 0x5F, and 0x1E9 is taken as
// 0xE9, which becomes 0x82.
TEST(ControlKeys, CharacterEntry) {
    Panel p;
    p.Exec(OP_CHAR, 'a');  // not active
    p.Packet({0xFF, 0xFF, 0x86, 0x33, 0x48});
    p.Exec(OP_CHAR, 'a');
    p.Exec(OP_CHAR, 0xDC);
    p.Exec(OP_CHAR, 0x80);
    p.Exec(OP_CHAR, 0x1E9);  // low byte 0xE9
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x33, 0xFF, 0x48, 'a'}, {0x33, 0xFF, 0x48, 0x99}, {0x33, 0xFF, 0x48, 0x5F},
                                            {0x33, 0xFF, 0x48, 0x82}}));
}

TEST(ControlKeys, TouchSendsTheItemOffset) {
    // Touches resolve through the display's item table, so the test is skipped while item 11 is
    // missing.
    if (TKelDisplay::FindItem(11) == nullptr) GTEST_SKIP() << "display item table not built yet";
    Panel p;  // origin (0, 0), zoom 1
    p.Exec(OP_TOUCH, 80, 52);  // touch not active
    // Bytes 5 and 6 give the first and last touchable items (11..19). The byte sent is the item
    // minus the first one, so item 14 gives 0x03.
    p.Packet({0xFF, 0xFF, 0x85, 0x21, 0x4A, 11, 19});
    p.Exec(OP_TOUCH, 80, 52);  // item 14
    p.Exec(OP_TOUCH, 80, 19);  // item 11
    p.Exec(OP_TOUCH, 20, 20);  // a soft key label: outside the range
    p.Exec(OP_TOUCH, intptr_t(1) << 40, 52);
    p.Exec(OP_TOUCH, 80 + (intptr_t(1) << 32), 52);  // not wrapped into the display
    // With the range 12..13, item 14 is ignored and the touch at (80, 30) sends offset 0.
    p.Packet({0xFF, 0xFF, 0x85, 0x21, 0x4A, 12, 13});
    p.Exec(OP_TOUCH, 80, 52);
    p.Exec(OP_TOUCH, 80, 30);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x21, 0xFF, 0x4A, 0x03}, {0x21, 0xFF, 0x4A, 0x00}, {0x21, 0xFF, 0x4A, 0x00}}));
}

// When the room is off, OP_LOCAL sends a power-on key with source 0x13 to the room's address and
// mask.
TEST(ControlKeys, LocalButton) {
    Panel main;
    main.Exec(OP_LOCAL);
    EXPECT_EQ(main.Sent(), (std::vector<Bytes>{{0x00, 0xFF, 0x50, 0x01, 0x01, 0x13, 0x3F, 0x00}}));

    Panel p;
    p.Room(17);  // 0x30, mask 0x08
    p.Exec(OP_LOCAL);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x30, 0xFF, 0x50, 0x08, 0x01, 0x13, 0x3F, 0x30}}));
    p.Status(0x30, 1);
    p.Clear();
    p.Exec(OP_LOCAL);  // powered: only the page
    EXPECT_TRUE(p.Sent().empty());
}

// OP_MENU only arms a countdown. The request {0x00, 0xFF, 0x20, mask} goes out from a tick: the
// next one normally, or the eleventh in local mode.
TEST(ControlKeys, MenuRequestWaitsForTheTick) {
    Panel p;
    p.Room(3);
    p.Exec(OP_MENU);
    EXPECT_TRUE(p.Sent().empty());
    EXPECT_EQ(TicksSending(p, 30, {0x00, 0xFF, 0x20, 0x02}), std::vector<int>{1});

    // In local mode: power on at once, the request on the eleventh tick.
    p.Status(0x12, 0, 1);
    p.Clear();
    p.Exec(OP_MENU);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x12, 0xFF, 0x50, 0x02, 0x01, 0xFE, 0x3F, 0x12}}));
    EXPECT_EQ(TicksSending(p, 30, {0x00, 0xFF, 0x20, 0x02}), std::vector<int>{11});

    // A second request re-arms the countdown.
    p.Exec(OP_MENU);
    // An empty packet never matches; this only advances five ticks so the second request can show
    // that it restarts the count.
    TicksSending(p, 5, {});
    p.Exec(OP_MENU);
    EXPECT_EQ(TicksSending(p, 30, {0x00, 0xFF, 0x20, 0x02}), std::vector<int>{11});
}

// Each poll starts within the first 10 ticks and repeats every 11 until the matching answer
// arrives. Polls 0x07 and 0x02 go to 0x7F, the room poll goes to the room address with 0x23, and
// the partner poll goes to the partner with 0x34.
TEST(ControlKeys, PollsRepeatEveryEleventhTickUntilAnswered) {
    {
        Panel q;
        q.Room(3);
        ExpectPollRhythm(TicksSending(q, 60, {0x7F, 0xFF, 0x07}), 60, "poll 07");
    }
    {
        Panel q;
        q.Room(3);
        ExpectPollRhythm(TicksSending(q, 60, {0x7F, 0xFF, 0x02, 0xFF}), 60, "poll 02");
    }
    {
        Panel q;
        q.Room(3);
        ExpectPollRhythm(TicksSending(q, 60, {0x12, 0xFF, 0x23}), 60, "room poll");
        q.Packet({0x12, 0xFF, 0x23});
        EXPECT_TRUE(TicksSending(q, 30, {0x12, 0xFF, 0x23}).empty());
        // After an answer, OP_RESTART_POLLS brings the room poll back in the same rhythm.
        q.Exec(OP_RESTART_POLLS);
        ExpectPollRhythm(TicksSending(q, 30, {0x12, 0xFF, 0x23}), 30, "restarted room poll");
    }
    {
        Panel q;
        q.Packet({0xFF, 0x05, 0xF6});
        ExpectPollRhythm(TicksSending(q, 40, {0x05, 0xFF, 0x34}), 40, "partner poll");
    }
    // Answers stop their polls; no partner poll without a partner; no room poll in room 0.
    Panel main;
    main.Packet({0x7F, 0xFF, 0x07});
    main.Packet({0x7F, 0xFF, 0x02});
    main.Clear();
    main.Ticks(40);
    EXPECT_TRUE(main.Sent().empty());
}

// In 11 ticks each new panel sends poll 0x07 exactly once. Over 40 panels the start ticks must
// take more than three different values, all within 1..10.
TEST(ControlKeys, PollStartsAreSpreadOverTenTicks) {
    std::set<int> starts;
    for (int i = 0; i < 40; ++i) {
        Panel p;
        auto ticks = TicksSending(p, 11, {0x7F, 0xFF, 0x07});
        ASSERT_EQ(ticks.size(), 1u);
        starts.insert(ticks[0]);
    }
    EXPECT_GT(starts.size(), 3u);
    EXPECT_GE(*starts.begin(), 1);
    EXPECT_LE(*starts.rbegin(), 10);
}

TEST(ControlKeys, PollSeedMakesTheStartsReproducible) {
    // The control is built directly on a display and graphic, without KELLIB_Open. Its callback
    // appends each sent packet to the vector passed as `user`.
    auto run = [](uint32_t seed) {
        std::vector<Bytes> sent;
        TKelGraphic graphic(nullptr, 0, 0, nullptr, nullptr);
        TKelDisplay display(graphic);
        auto record = [](intptr_t user, intptr_t ev, const void *data, intptr_t value) {
            if (ev == EV_SEND) {
                auto *b = static_cast<const uint8_t *>(data);
                reinterpret_cast<std::vector<Bytes> *>(user)->push_back(Bytes(b, b + value));
            }
        };
        TKelControl control(display, record, reinterpret_cast<intptr_t>(&sent));
        control.SetPollSeed(seed);
        control.SelectRoom(5);  // restarts the polls
        // A 256-byte zeroed block whose first bytes make 0x07 the partner.
        control.HandlePacket(std::array<uint8_t, 256>{0xFF, 0x07, 0xF6}.data());
        control.StartPartnerPoll();
        // An empty entry after each tick marks tick boundaries, so the comparison covers both the
        // packets and the tick they went out on.
        sent.push_back({});
        for (int i = 0; i < 12; ++i) {
            control.Tick();
            sent.push_back({});
        }
        return sent;
    };
    EXPECT_EQ(run(42), run(42));
    bool differs = false;
    // Some seed among 1..9 must give a different schedule from the seed 100 higher.
    for (uint32_t seed = 1; seed < 10 && !differs; ++seed) differs = run(seed) != run(seed + 100);
    EXPECT_TRUE(differs);
}
