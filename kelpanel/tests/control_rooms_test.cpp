// The room table: definitions, selection by index and by name, lookups.
#include "control_harness.h"

using namespace kelctl;

namespace {

// Feeds one room definition: a five-byte header with the index and type, then the name as text.
void Define(Panel &p, uint8_t index, uint8_t type, const std::string &name) {
    p.PacketText({0xFF, 0xFF, 0x83, index, type}, name);
}

// Exec takes integers, so lookups pass the literal's address, which stays valid for the whole run.
intptr_t Text(const char *s) { return reinterpret_cast<intptr_t>(s); }

}  // namespace

TEST(ControlRooms, RoomOneStartsANewList) {
    Panel p;
    p.Clear();
    Define(p, 1, 1, "Kitchen");
    // Room 1 restarts the list: the clear comes first, then room 0 again under its fixed name at
    // index 0, then the new room.
    EXPECT_EQ(p.events, (std::vector<Event>{Ev(EV_ROOMS_CLEARED, 0), EvText(EV_ROOM_NAME, "Main Room", 0),
                                            EvText(EV_ROOM_NAME, "Kitchen", 1)}));
    Define(p, 2, 3, "Den");
    EXPECT_EQ(p.Exec(OP_GET_ROOM_TYPE, 2), 3);
    Define(p, 1, 1, "Hall");  // starts over: room 2 is gone
    EXPECT_EQ(p.Exec(OP_GET_ROOM_TYPE, 2), 0);
    EXPECT_EQ(p.Exec(OP_FIND_ROOM, Text("Den")), -1);
    EXPECT_EQ(p.Exec(OP_FIND_ROOM, Text("Hall")), 1);
}

TEST(ControlRooms, TypeZeroStoresNothingButRoom32StillCompletes) {
    Panel p;
    Define(p, 1, 1, "Kitchen");
    // Room 1 goes in first so the list is already started; Clear then drops those events so only
    // the ones below are checked.
    p.Clear();
    Define(p, 5, 0, "Ghost");
    EXPECT_TRUE(p.events.empty());
    EXPECT_EQ(p.Exec(OP_FIND_ROOM, Text("Ghost")), -1);
    // A type-0 definition stores nothing, yet index 32, the last slot, still sends completion, and
    // that event carries room 0's name at index 0.
    Define(p, 32, 0, "Ghost");
    EXPECT_EQ(p.events, std::vector<Event>{EvText(EV_ROOMS_COMPLETE, "Main Room", 0)});
    p.Clear();
    Define(p, 32, 1, "Attic");
    EXPECT_EQ(p.events, (std::vector<Event>{EvText(EV_ROOM_NAME, "Attic", 32),
                                            EvText(EV_ROOMS_COMPLETE, "Main Room", 0)}));
}

TEST(ControlRooms, NamesAreCutToSixteenAndIndicesAbove32Ignored) {
    Panel p;
    Define(p, 1, 1, "Kitchen");
    p.Clear();
    Define(p, 4, 1, "Twenty characters!!!");
    // The 20-character name keeps its first 16; FIND_ROOM on the cut name shows the cut copy is
    // what is stored.
    EXPECT_EQ(p.events, std::vector<Event>{EvText(EV_ROOM_NAME, "Twenty character", 4)});
    EXPECT_EQ(p.Exec(OP_FIND_ROOM, Text("Twenty character")), 4);
    p.Clear();
    for (int i : {33, 0x7F, 0xFF}) Define(p, static_cast<uint8_t>(i), 1, "Nowhere");
    EXPECT_TRUE(p.events.empty());
    // Names in the panel set are handed over in the host code page.
    Define(p, 6, 1, "Caf\x82");
    EXPECT_EQ(p.events.back(), EvText(EV_ROOM_NAME, "Caf\xE9", 6));
    EXPECT_EQ(p.Exec(OP_FIND_ROOM, Text("Caf\xE9")), 6);
}

TEST(ControlRooms, SelectRoom) {
    Panel p;
    Define(p, 1, 1, "Kitchen");
    Define(p, 9, 5, "Den");
    p.Clear();
    EXPECT_EQ(p.Exec(OP_SELECT_ROOM, 9), 9);
    EXPECT_EQ(p.events, (std::vector<Event>{EvText(EV_ROOM_SELECTED, "Den", 9), EvText(EV_ROOM_TYPE, "Den", 5)}));
    EXPECT_EQ(p.Exec(OP_GET_ROOM), 9);

    p.Clear();
    // intptr_t(1) << 40 has its low 32 bits zero, so a cut to 32 bits would give room 0; getting 9
    // back shows the whole value is checked. Rejected indices keep the current room and send
    // nothing.
    for (intptr_t bad : {intptr_t(-1), intptr_t(33), intptr_t(1) << 40}) EXPECT_EQ(p.Exec(OP_SELECT_ROOM, bad), 9);
    EXPECT_TRUE(p.events.empty());
    // Room 0 is never defined here yet reports type 2; indices out of range on either side report
    // 0.
    EXPECT_EQ(p.Exec(OP_GET_ROOM_TYPE, 0), 2);
    EXPECT_EQ(p.Exec(OP_GET_ROOM_TYPE, 9), 5);
    EXPECT_EQ(p.Exec(OP_GET_ROOM_TYPE, 33), 0);
    EXPECT_EQ(p.Exec(OP_GET_ROOM_TYPE, -5), 0);
}

TEST(ControlRooms, FindRoomTakesTheHighestIndex) {
    Panel p;
    Define(p, 1, 1, "Twin");
    Define(p, 7, 1, "Twin");
    Define(p, 3, 1, "Twin");
    // Index 7 wins over 1 and 3 whatever the definition order; matching is case-sensitive, room 0
    // answers to its fixed name, and a null pointer finds nothing.
    EXPECT_EQ(p.Exec(OP_FIND_ROOM, Text("Twin")), 7);
    EXPECT_EQ(p.Exec(OP_FIND_ROOM, Text("twin")), -1);
    EXPECT_EQ(p.Exec(OP_FIND_ROOM, Text("Main Room")), 0);
    EXPECT_EQ(p.Exec(OP_FIND_ROOM, 0), -1);
}

TEST(ControlRooms, SelectByNameKeepsTheWantedName) {
    Panel p;
    Define(p, 1, 1, "Kitchen");
    p.Clear();
    EXPECT_EQ(p.Exec(OP_SELECT_ROOM_BY_NAME, Text("Kitchen")), 1);
    EXPECT_EQ(p.events.front(), EvText(EV_ROOM_SELECTED, "Kitchen", 1));

    // Unknown yet: the current room stays; the definition selects it later.
    p.Clear();
    // An unknown name keeps the current room and sends nothing, but is remembered.
    EXPECT_EQ(p.Exec(OP_SELECT_ROOM_BY_NAME, Text("Studio")), 1);
    EXPECT_TRUE(p.events.empty());
    Define(p, 12, 4, "Studio");
    // The remembered name matches, so room 12 is selected as it is defined: selection and type
    // events come before the name event.
    EXPECT_EQ(p.events, (std::vector<Event>{EvText(EV_ROOM_SELECTED, "Studio", 12),
                                            EvText(EV_ROOM_TYPE, "Studio", 4), EvText(EV_ROOM_NAME, "Studio", 12)}));
    EXPECT_EQ(p.Exec(OP_GET_ROOM), 12);
    // Defining the current room again does not select it again.
    p.Clear();
    Define(p, 12, 4, "Studio");
    EXPECT_EQ(p.events, std::vector<Event>{EvText(EV_ROOM_NAME, "Studio", 12)});

    // An empty name asks for room 0's name.
    EXPECT_EQ(p.Exec(OP_SELECT_ROOM_BY_NAME, Text("")), 0);
    EXPECT_EQ(p.Exec(OP_SELECT_ROOM_BY_NAME, 0), 0);
}

TEST(ControlRooms, LongWantedNameMatchesTheStoredName) {
    Panel p;
    // Both names are cut to 16 characters, giving "A very long room" for each, so they match
    // although the full strings differ.
    p.Exec(OP_SELECT_ROOM_BY_NAME, Text("A very long room name"));  // kept as its first 16
    Define(p, 1, 1, "A very long room name too");
    EXPECT_EQ(p.Exec(OP_GET_ROOM), 1);
}

TEST(ControlRooms, EmptyNameMatchesTheEmptyWantedName) {
    Panel p;
    p.Clear();
    // A new panel's wanted name is empty, so a room defined with an empty name matches it and is
    // selected.
    Define(p, 2, 1, "");
    EXPECT_EQ(p.events, (std::vector<Event>{EvText(EV_ROOM_SELECTED, "", 2), EvText(EV_ROOM_TYPE, "", 1),
                                            EvText(EV_ROOM_NAME, "", 2)}));
}

TEST(ControlRooms, ApplyRoomTypeMovesATypeTwoRoomIntoGroupOne) {
    Panel p;
    Define(p, 1, 1, "Kitchen");
    Define(p, 5, 2, "Annex");
    p.Room(1);
    p.Exec(OP_APPLY_ROOM_TYPE);  // type 1: unchanged
    p.Exec(OP_KEY, 5, 1);
    // Type 1 keeps room 1 on its own address 0x10 and mask 0x02, the values the address table
    // below gives index 1.
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x10, 0xFF, 0x50, 0x02, 0x01, 0x11, 0x05, 0x10}}));
    p.Room(5);
    p.Exec(OP_APPLY_ROOM_TYPE);
    EXPECT_EQ(p.Exec(OP_GET_ROOM), 5);
    p.Exec(OP_KEY, 5, 1);
    p.Exec(OP_POWER, 1);
    p.Packet({0x81, 0xFF, 0x81, 0x30, 0x45});  // group 1 now
    // Key and power now go to address 0x00 with mask 0x01, the values of index 0.
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x00, 0xFF, 0x50, 0x01, 0x01, 0x11, 0x05, 0x00},
                                            {0x00, 0xFF, 0x2F, 0x01}}));
    EXPECT_EQ(p.Of(EV_JOG_MODE), std::vector<Event>{Ev(EV_JOG_MODE, 1)});
    // Room status still belongs to the room's own address.
    p.Clear();
    // 0x14 is room 5's own address, and its status still sets the current room's power.
    p.Status(0x14, 1);
    EXPECT_EQ(p.Exec(OP_GET_POWER), 1);
}

TEST(ControlRooms, AddressesAndGroupsFollowTheIndex) {
    // Rooms come in groups of eight, each with its own high address digit and a mask that doubles:
    // 1 to 8 use 0x10 to 0x17 with 0x02, 9 to 16 start at 0x20 with 0x04; index 0 alone uses 0x01.
    struct Case {
        int index;
        uint8_t address, mask;
    } cases[] = {{0, 0x00, 0x01},  {1, 0x10, 0x02},  {8, 0x17, 0x02},  {9, 0x20, 0x04}, {16, 0x27, 0x04},
                 {17, 0x30, 0x08}, {24, 0x37, 0x08}, {25, 0x40, 0x10}, {32, 0x47, 0x10}};
    for (const auto &c : cases) {
        Panel p;
        p.Room(c.index);
        p.Exec(OP_STEP, 1);
        const uint8_t to = c.index == 0 ? 0 : c.address;
        // The room's address is both the first and the last byte of the sent frame; the mask is
        // the fourth byte.
        EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{to, 0xFF, 0x50, c.mask, 0x01, 0x10, 0x10, to}})) << c.index;
    }
}
