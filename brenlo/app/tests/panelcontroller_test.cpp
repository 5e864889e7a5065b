/*
 * Exercises PanelController against recording fakes that run on a manual clock, so every timer
 * expiry lands on an exact millisecond value the tests can compare. The fixture wires one
 * controller to a RecordingLibrary, RecordingView and RecordingLink. Each test presses keys, feeds
 * library events, link status texts or packets, and advances the clock. It then reads back the
 * library calls with their times, the view fields and the link log. The tests cover the repeat
 * cadence, power press length, room switching with its delayed reconnect, status texts, packet
 * padding, and the deferral of link callbacks that arrive while a library call is running.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "panelcontroller.h"
#include "testsupport.h"

namespace {

class PanelControllerTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so clock and view exist before lib and ctl take
    // them; lib gets the clock so each recorded call carries its time in `at`.
    PanelControllerTest() : lib(&clock), ctl(clock, view) {
        // The library and link are attached after construction through setters, which lets a test
        // swap the link later (see the re-entrance test).
        ctl.SetLibrary(&lib);
        ctl.SetLink(&link);
    }
    // Times of the calls of one operation.
    std::vector<int64_t> Times(int op, intptr_t p1) const {
        std::vector<int64_t> t;
        // Keeps recording order, so the result is sorted by time, and filters on p1 so, for
        // example, right steps (1) and left steps (-1) can be told apart.
        for (const LibCall &c : lib.Calls(op))
            if (c.p1 == p1) t.push_back(c.at);
        return t;
    }
    // Forwards straight to LibraryEvent; text may be null for events that only use value.
    void Event(int ev, const char *text, intptr_t value) { ctl.LibraryEvent(ev, text, value); }

    ManualClock clock;
    RecordingLibrary lib;
    RecordingView view;
    RecordingLink link;
    PanelController ctl;
};

using Times_ = std::vector<int64_t>;

}  // namespace

TEST_F(PanelControllerTest, TicksFirstAfterOneSecondThenEvery110Ms) {
    // Advancing 1440 ms gives the first tick at 1000, then 1110, 1220, 1330 and 1440: five ticks
    // in all.
    clock.Advance(1000 + 4 * 110);
    EXPECT_EQ(Times(OP_TICK, 0), (Times_{1000, 1110, 1220, 1330, 1440}));
    EXPECT_TRUE(lib.CallsExcept({OP_TICK}).empty());  // nothing else while no key is held
}

TEST_F(PanelControllerTest, JogHeldForOneSecondGivesEightSteps) {
    clock.Advance(1000);  // the timer now runs at 110 ms
    const int64_t t0 = clock.NowMs();
    // The press steps at once, at t0, before any timer expiry.
    ctl.JogDown(1);
    EXPECT_TRUE(ctl.JogRightHeld());
    clock.Advance(1000);
    ctl.JogUp(1);
    clock.Advance(500);
    Times_ expected = {t0, t0 + 300};
    // While the key is held, steps fall at t0+410, 520, 630, 740, 850 and 960; the next, at
    // t0+1070, comes after the release at t0+1000, so there are 2 + 6 = 8 steps.
    for (int64_t t = t0 + 410; t < t0 + 1000; t += 110) expected.push_back(t);
    EXPECT_EQ(Times(OP_STEP, 1), expected);
    EXPECT_EQ(expected.size(), 8u);
    // p2 stays 0 for every step, the immediate one included.
    for (const LibCall &c : lib.Calls(OP_STEP)) EXPECT_EQ(c.p2, 0);
    // Every tick of the held key also carries OP_TICK.
    EXPECT_EQ(Times(OP_TICK, 0).at(1), t0 + 300);

    // The left button steps down; a second press within 300 ms does not move the tick.
    lib.calls.clear();
    const int64_t t1 = clock.NowMs();
    ctl.JogDown(-1);
    clock.Advance(100);
    ctl.JogDown(-1);
    clock.Advance(200);
    // The second press at t1+100 gives its own immediate step, yet the repeat still fires at
    // t1+300, counted from the first press.
    EXPECT_EQ(Times(OP_STEP, -1), (Times_{t1, t1 + 100, t1 + 300}));
    // Only one OP_TICK falls in these 300 ms, at the same instant as the repeat step.
    EXPECT_EQ(Times(OP_TICK, 0), (Times_{t1 + 300}));
}

TEST_F(PanelControllerTest, SoftkeyRepeatsAfter300MsThenEvery110Ms) {
    clock.Advance(1000);
    const int64_t t0 = clock.NowMs();
    ctl.SoftkeyDown(5);
    EXPECT_EQ(ctl.HeldSoftkey(), 5);
    clock.Advance(500);
    ctl.SoftkeyUp();
    EXPECT_EQ(ctl.HeldSoftkey(), -1);
    clock.Advance(300);
    std::vector<LibCall> soft = lib.Calls(OP_SOFTKEY);
    // Held for 500 ms: the press at t0 (p2 0), then repeats at t0+300 and t0+410 (p2 1); the next,
    // due at t0+520, comes after the release.
    ASSERT_EQ(soft.size(), 3u);
    EXPECT_EQ(soft[0], (LibCall{OP_SOFTKEY, 5, 0, 0}));
    EXPECT_EQ(soft[0].at, t0);
    EXPECT_EQ(soft[1], (LibCall{OP_SOFTKEY, 5, 1, 0}));
    EXPECT_EQ(soft[1].at, t0 + 300);
    EXPECT_EQ(soft[2].at, t0 + 410);
    EXPECT_EQ(soft[2].p2, 1);

    // A tick with everything held: steps, then the soft key, then OP_TICK.
    lib.calls.clear();
    ctl.JogDown(-1);
    ctl.JogDown(1);
    ctl.SoftkeyDown(2);
    // Clears the immediate calls of the three presses, so only what the timer expiry sends
    // remains.
    lib.calls.clear();
    // 300 ms after the presses, one expiry fires, and it sends every held key's repeat in a single
    // pass.
    clock.Advance(300);
    std::vector<LibCall> order(lib.calls.begin(), lib.calls.end());
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], (LibCall{OP_STEP, -1, 0, 0}));
    EXPECT_EQ(order[1], (LibCall{OP_STEP, 1, 0, 0}));
    EXPECT_EQ(order[2], (LibCall{OP_SOFTKEY, 2, 1, 0}));
    EXPECT_EQ(order[3], (LibCall{OP_TICK, 0, 0, 0}));
}

TEST_F(PanelControllerTest, PowerShortPressTogglesAndLongPressSendsSystemOff) {
    intptr_t power = 0;
    // Simulates the unit's power state, read through OP_GET_POWER, so a short press sends the
    // opposite of it.
    lib.onExec = [&](int op, intptr_t, intptr_t) -> intptr_t { return op == OP_GET_POWER ? power : 0; };

    ctl.PowerDown();
    clock.Advance(200);
    ctl.PowerUp();
    // A 200 ms press read power 0 and sent OP_POWER 1.
    EXPECT_EQ(lib.Calls(OP_POWER), (std::vector<LibCall>{{OP_POWER, 1, 0, 0}}));

    power = 1;
    lib.calls.clear();
    ctl.PowerDown();
    // 999 ms is still a short press: the toggle is sent and there is no OP_SYSTEM_OFF.
    clock.Advance(999);
    ctl.PowerUp();
    EXPECT_EQ(lib.Calls(OP_POWER), (std::vector<LibCall>{{OP_POWER, 0, 0, 0}}));
    EXPECT_EQ(lib.Count(OP_SYSTEM_OFF), 0);

    lib.calls.clear();
    const int64_t t0 = clock.NowMs();
    ctl.PowerDown();
    clock.Advance(2500);
    ctl.PowerUp();
    clock.Advance(3000);
    // Held for 2500 ms: OP_SYSTEM_OFF once per full second held, at t0+1000 and t0+2000; the
    // release after a long press neither reads power nor toggles it.
    EXPECT_EQ(Times(OP_SYSTEM_OFF, 0), (Times_{t0 + 1000, t0 + 2000}));
    EXPECT_EQ(lib.Count(OP_POWER), 0);
    EXPECT_EQ(lib.Count(OP_GET_POWER), 0);

    // A second release without a press toggles nothing.
    ctl.PowerUp();
    EXPECT_EQ(lib.Count(OP_POWER), 0);
}

TEST_F(PanelControllerTest, ButtonClicksAndTouchesReachTheLibrary) {
    ctl.LocalClick();
    ctl.TimerClick();
    ctl.SourceClick();
    ctl.MenuClick();
    ctl.MuteClick();
    ctl.Touch(100, 60);
    ctl.ZoomChanged(150);
    const std::vector<LibCall> expected = {{OP_LOCAL, 0, 0, 0},  {OP_TIMER, 0, 0, 0},   {OP_SOURCE, 0, 0, 0},
                                           {OP_MENU, 0, 0, 0},   {OP_KEY, 13, 1, 0},    {OP_TOUCH, 100, 60, 0},
                                           {OP_ZOOM, 150, 100, 0}, {OP_RESTART_POLLS, 0, 0, 0}};
    // Each click maps to one call in click order; MuteClick goes through OP_KEY with code 13 and
    // p2 1, and ZoomChanged sends OP_ZOOM with 150 and 100 and then OP_RESTART_POLLS.
    EXPECT_EQ(lib.calls, expected);
}

TEST_F(PanelControllerTest, LibraryEventsChangeTheTableAndTheWindows) {
    const uint8_t packet[8] = {0x01, 0xFF, 0x50, 1, 2, 3, 4, 5};
    // For EV_SEND, the text pointer carries the packet bytes and value carries the length; the
    // link must receive an exact copy.
    ctl.LibraryEvent(EV_SEND, packet, 8);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0], std::vector<uint8_t>(packet, packet + 8));

    Event(EV_SOURCE_NAME, "Tuner", 0);
    EXPECT_EQ(view.source, "Tuner");
    // Jog mode 1 labels the buttons for jogging and 0 for volume.
    Event(EV_JOG_MODE, nullptr, 1);
    EXPECT_EQ(view.jogLeft, "- Jog");
    EXPECT_EQ(view.jogRight, "Jog +");
    Event(EV_JOG_MODE, nullptr, 0);
    EXPECT_EQ(view.jogLeft, "- Volume");
    EXPECT_EQ(view.jogRight, "Volume +");
    Event(EV_POWER, nullptr, 1);
    EXPECT_TRUE(view.powerOn);
    Event(EV_POWER, nullptr, 0);
    EXPECT_FALSE(view.powerOn);

    Event(EV_ROOM_NAME, "Kitchen", 4);
    // Indices 33 and -1 fall outside the room table and are ignored; only entry 4 takes a name.
    Event(EV_ROOM_NAME, "Nowhere", 33);
    Event(EV_ROOM_NAME, "Nowhere", -1);
    EXPECT_EQ(ctl.Room(4).name, "Kitchen");
    // Clearing resets every entry: entry 0 is named "Main Room", and the others become empty.
    Event(EV_ROOMS_CLEARED, nullptr, 0);
    EXPECT_EQ(ctl.Room(0).name, "Main Room");
    EXPECT_EQ(ctl.Room(4).name, "");

    // An address report fills in the entry's port (5524) and protocol (TCP) along with the
    // address.
    Event(EV_ROOM_ADDRESS, "127.0.0.5", 5);
    EXPECT_EQ(ctl.Room(5).address, "127.0.0.5");
    EXPECT_EQ(ctl.Room(5).port, 5524);
    EXPECT_EQ(ctl.Room(5).protocol, "TCP");
    // Events the program does not act on change nothing.
    for (int ev : std::initializer_list<int>{EV_INFO_TEXT, EV_VOLUME, EV_SOFTKEY, EV_ROOM_SELECTED, EV_ROOM_TYPE, EV_LONG_TEXT, EV_REPAINT, 9, 99})
        Event(ev, "x", 3);
    EXPECT_TRUE(lib.calls.empty());
    EXPECT_EQ(link.sent.size(), 1u);
}

TEST_F(PanelControllerTest, SwitchRoomShowsTheNameAndConnectsToTheRoomsUnit) {
    std::array<RoomConfig, kRoomCount> rooms;
    rooms[0].address = "127.0.0.2";
    rooms[3].address = "127.0.0.3";
    rooms[3].port = 6000;
    // Room 0 gets an address; room 3 gets an address and port 6000; every other room has none.
    ctl.ApplyRoomConfig(rooms);
    Event(EV_ROOMS_CLEARED, nullptr, 0);
    view.powerOn = true;

    // Switching disconnects and then connects to the room's unit, selects the room in the library
    // and applies its type.
    ASSERT_TRUE(ctl.SwitchRoom(0));
    EXPECT_EQ(view.roomName, "Main Room");
    EXPECT_TRUE(view.powerOn);  // a named room leaves the display alone
    EXPECT_EQ(link.log, (std::vector<std::string>{"disconnect", "connect 127.0.0.2"}));
    EXPECT_EQ(lib.calls, (std::vector<LibCall>{{OP_SELECT_ROOM, 0, 0, 0}, {OP_APPLY_ROOM_TYPE, 0, 0, 0}}));

    // Room 3 has its own unit (its configured port does not matter).
    link.log.clear();
    lib.calls.clear();
    ASSERT_TRUE(ctl.SwitchRoom(3));
    // Room 3 has no name after the clear, so it shows "Unknown Room"; the switch also turns the
    // power display off and hides PARTY.
    EXPECT_EQ(view.roomName, "Unknown Room");
    EXPECT_FALSE(view.powerOn);
    EXPECT_FALSE(view.partyVisible);
    EXPECT_EQ(link.log, (std::vector<std::string>{"disconnect", "connect 127.0.0.3"}));
    EXPECT_EQ(lib.calls, (std::vector<LibCall>{{OP_SELECT_ROOM, 3, 0, 0}, {OP_APPLY_ROOM_TYPE, 0, 0, 0}}));
    EXPECT_EQ(ctl.WantedRoom(), 3);

    // Room 9 has none: served through the main unit; PARTY shows from room 9 on.
    link.log.clear();
    lib.calls.clear();
    // With no address of its own, room 9 connects to room 0's unit and gets no OP_APPLY_ROOM_TYPE.
    ctl.SwitchRoom(9);
    EXPECT_TRUE(view.partyVisible);
    EXPECT_EQ(link.log, (std::vector<std::string>{"disconnect", "connect 127.0.0.2"}));
    EXPECT_EQ(lib.calls, (std::vector<LibCall>{{OP_SELECT_ROOM, 9, 0, 0}}));
    ctl.SwitchRoom(8);
    EXPECT_FALSE(view.partyVisible);

    // Outside the table: nothing at all.
    link.log.clear();
    lib.calls.clear();
    // Indices 33, -1 and 99 return false with no reconnect and no library call; WantedRoom keeps 8
    // from the last valid switch, and SetWantedRoom(99) is ignored the same way.
    EXPECT_FALSE(ctl.SwitchRoom(33));
    EXPECT_FALSE(ctl.SwitchRoom(-1));
    EXPECT_FALSE(ctl.SwitchRoom(99));
    EXPECT_TRUE(link.log.empty());
    EXPECT_TRUE(lib.calls.empty());
    EXPECT_EQ(ctl.WantedRoom(), 8);
    ctl.SetWantedRoom(99);
    EXPECT_EQ(ctl.WantedRoom(), 8);
}

TEST_F(PanelControllerTest, FirstRoomReportPutsThePanelOnTheWantedRoom2000MsLater) {
    intptr_t current = 0;
    // Simulates the library's current room: OP_SELECT_ROOM sets it and OP_GET_ROOM reads it back.
    lib.onExec = [&](int op, intptr_t p1, intptr_t) -> intptr_t {
        if (op == OP_SELECT_ROOM) current = p1;
        return op == OP_GET_ROOM ? current : 0;
    };
    std::array<RoomConfig, kRoomCount> rooms;
    rooms[0].address = "127.0.0.2";
    rooms[3].address = "127.0.0.3";
    ctl.ApplyRoomConfig(rooms);
    Event(EV_ROOMS_CLEARED, nullptr, 0);
    ctl.SwitchRoom(0);
    ctl.SetWantedRoom(3);
    clock.Advance(5000);
    EXPECT_EQ(link.address, "127.0.0.2");  // nothing before the library reports its rooms

    Event(EV_ROOM_NAME, "Study", 3);
    // The completion report shows its text as the room name and starts the 2000 ms reconnect
    // timer.
    Event(EV_ROOMS_COMPLETE, "Main Room", 0);
    EXPECT_EQ(view.roomName, "Main Room");
    clock.Advance(1999);
    EXPECT_EQ(link.address, "127.0.0.2");
    link.log.clear();
    lib.calls.clear();
    // At exactly 2000 ms the expiry reads the current room (0), finds that it differs from the
    // wanted room 3, selects 3, reconnects to room 3's unit and shows its name.
    clock.Advance(1);
    EXPECT_EQ(view.roomName, "Study");
    EXPECT_EQ(link.log, (std::vector<std::string>{"disconnect", "connect 127.0.0.3"}));
    EXPECT_EQ(lib.CallsExcept({OP_TICK}), (std::vector<LibCall>{{OP_GET_ROOM, 0, 0, 0},
                                                               {OP_SELECT_ROOM, 3, 0, 0},
                                                               {OP_APPLY_ROOM_TYPE, 0, 0, 0}}));
    // The timer is one-shot: disabled once its expiry has run.
    EXPECT_FALSE(ctl.ReconnectTimer().Enabled());

    // The library moving to another room by itself is undone at the next expiry.
    current = 7;
    lib.calls.clear();
    Event(EV_ROOMS_COMPLETE, "", 7);
    clock.Advance(2000);
    // The expiry reads 7, which is not the wanted room, so it selects 3 again.
    EXPECT_EQ(lib.Calls(OP_SELECT_ROOM), (std::vector<LibCall>{{OP_SELECT_ROOM, 3, 0, 0}}));
}

TEST_F(PanelControllerTest, AnAddressReportReconnectsToTheRoomsOwnUnitOnce) {
    intptr_t current = 0;
    lib.onExec = [&](int op, intptr_t p1, intptr_t) -> intptr_t {
        if (op == OP_SELECT_ROOM) current = p1;
        return op == OP_GET_ROOM ? current : 0;
    };
    std::array<RoomConfig, kRoomCount> rooms;
    rooms[0].address = "127.0.0.2";
    ctl.ApplyRoomConfig(rooms);
    ctl.SwitchRoom(5);  // served through the main unit
    EXPECT_EQ(link.address, "127.0.0.2");

    const int64_t t0 = clock.NowMs();
    // The report stores room 5's address and starts the timer; room 5 is current, so the expiry
    // moves it to its own unit.
    Event(EV_ROOM_ADDRESS, "127.0.0.5", 5);
    clock.Advance(1500);
    Event(EV_ROOM_ADDRESS, "127.0.0.5", 5);  // a burst leads to one expiry, 2000 ms after its first event
    link.log.clear();
    lib.calls.clear();
    clock.Advance(499);
    EXPECT_TRUE(link.log.empty());
    clock.Advance(1);
    EXPECT_EQ(clock.NowMs(), t0 + 2000);
    EXPECT_EQ(link.log, (std::vector<std::string>{"disconnect", "connect 127.0.0.5"}));
    clock.Advance(10000);
    // One OP_GET_ROOM in over 10 s: the timer did not fire again after its expiry.
    EXPECT_EQ(lib.Count(OP_GET_ROOM), 1);

    // Indices outside 1..32 change no entry but still start the timer, whose
    // expiry then finds nothing to do.
    link.log.clear();
    Event(EV_ROOM_ADDRESS, "10.9.9.9", 0);
    Event(EV_ROOM_ADDRESS, "10.9.9.9", 33);
    EXPECT_EQ(ctl.Room(0).address, "127.0.0.2");
    EXPECT_TRUE(ctl.ReconnectTimer().Enabled());
    clock.Advance(2000);
    EXPECT_TRUE(link.log.empty());
}

TEST_F(PanelControllerTest, LinkStatusTextsShowTheConnectionState) {
    view.powerOn = true;
    // "Connecting" shows the error mark but makes no library call.
    ctl.LinkStatus("TCP/IP: Connecting to 127.0.0.2:5524");
    EXPECT_TRUE(view.errorVisible);
    EXPECT_TRUE(lib.calls.empty());

    ctl.LinkStatus("TCP/IP Error: Could not connect to 127.0.0.2:5524");
    EXPECT_TRUE(view.errorVisible);
    // An error text also switches the power display off.
    EXPECT_FALSE(view.powerOn);

    ctl.LinkStatus("TCP/IP: Connected to 127.0.0.2:5524");
    EXPECT_FALSE(view.errorVisible);
    EXPECT_FALSE(view.powerOn);  // left to the library's next power report
    // "Connected" hides the error, restarts polls and starts the partner poll; the view keeps
    // every status text it was given.
    EXPECT_EQ(lib.calls, (std::vector<LibCall>{{OP_RESTART_POLLS, 0, 0, 0}, {OP_START_PARTNER_POLL, 0, 0, 0}}));
    EXPECT_EQ(view.statusTexts.size(), 3u);
    EXPECT_EQ(view.statusTexts.back(), "TCP/IP: Connected to 127.0.0.2:5524");
}

TEST_F(PanelControllerTest, PacketsReachTheLibraryPaddedUnlessMarkedToBeIgnored) {
    const uint8_t packet[4] = {0x01, 0xFF, 0xA3, 0x20};
    ctl.LinkPacket(packet, 4, true);
    EXPECT_TRUE(lib.packets.empty());
    ctl.LinkPacket(packet, 4, false);
    ASSERT_EQ(lib.packets.size(), 1u);
    std::vector<uint8_t> expected(257, 0);
    std::memcpy(expected.data(), packet, 4);
    EXPECT_EQ(lib.packets[0], expected);  // the 256-byte block the library reads is ours, zero after the packet

    std::vector<uint8_t> big(1000, 0x5A);
    // A 1000-byte packet is cut to 256 bytes: byte 255 comes from the packet, and byte 256 is
    // zero.
    ctl.LinkPacket(big.data(), int(big.size()), false);
    ASSERT_EQ(lib.packets.size(), 2u);
    EXPECT_EQ(lib.packets[1][255], 0x5A);
    EXPECT_EQ(lib.packets[1][256], 0);
    // A zero length or a null buffer reaches the library not at all.
    ctl.LinkPacket(packet, 0, false);
    ctl.LinkPacket(nullptr, 4, false);
    EXPECT_EQ(lib.packets.size(), 2u);
}

TEST_F(PanelControllerTest, LinkEventsDuringALibraryCallWaitUntilItReturns) {
    // The library answers a packet with a send, and the link reports a status
    // from inside SendPacket: the library must not be entered again meanwhile.
    int depth = 0, maxDepth = 0;
    // depth and maxDepth count how deeply the library is entered; a nested call would push
    // maxDepth to 2.
    lib.onPacket = [&](const uint8_t *, int32_t) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        const uint8_t answer[3] = {0, 0xFF, 0x20};
        ctl.LibraryEvent(EV_SEND, answer, 3);
        --depth;
    };
    lib.onExec = [&](int, intptr_t, intptr_t) -> intptr_t {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        --depth;
        return 0;
    };
    link.onConnect = nullptr;
    bool reported = false;
    // Records the send as usual, then calls onSend, so a status and a packet arrive from inside
    // the library's own EV_SEND.
    class ReportingLink : public RecordingLink {
    public:
        std::function<void()> onSend;
        void SendPacket(const uint8_t *b, int n) override {
            RecordingLink::SendPacket(b, n);
            if (onSend) onSend();
        }
    } reporting;
    reporting.onSend = [&] {
        // The guard makes the nested report happen once; without it, the second packet's answer
        // would trigger another report, and so on without end.
        if (reported) return;
        reported = true;
        ctl.LinkStatus("TCP/IP: Connected to 127.0.0.2:5524");
        const uint8_t more[3] = {1, 0xFF, 0x21};
        ctl.LinkPacket(more, 3, false);
    };
    ctl.SetLink(&reporting);
    const uint8_t packet[3] = {1, 0xFF, 0x20};
    // Chain: LinkPacket → library onPacket → EV_SEND → SendPacket → LinkStatus and LinkPacket, all
    // while onPacket runs.
    ctl.LinkPacket(packet, 3, false);
    // Depth 1 means the deferred status and packet ran only after onPacket returned; both packets
    // reached the library, and "Connected" restarted polls once and hid the error.
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(lib.packets.size(), 2u);
    EXPECT_EQ(lib.Count(OP_RESTART_POLLS), 1);
    EXPECT_FALSE(view.errorVisible);
}
