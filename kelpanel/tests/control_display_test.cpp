// What the state machine puts on the display and how the local pages take over
// the soft keys: the marked line, the room line, pages against the central unit.
#include "control_harness.h"

using namespace kelctl;

namespace {

// The footer's right part (items 124 and 123) at zoom 1 with the origin at (0, 0).
std::vector<uint32_t> Footer(const Panel &p) { return p.Pixels(160, 115, 240, 128); }
// The footer's left part (item 121, the room line).
std::vector<uint32_t> RoomLine(const Panel &p) { return p.Pixels(0, 115, 76, 128); }

std::vector<uint32_t> MarkedLine(int room, Bytes marks, Bytes text) {
    Panel p;
    p.Room(room);
    Bytes head{0xFF, 0xFF, 0xF3};
    head.insert(head.end(), marks.begin(), marks.end());
    p.Packet(head);
    Bytes item{0xFF, 0xFF, 0x82, 123};
    item.insert(item.end(), text.begin(), text.end());
    p.Packet(item);
    return Footer(p);
}

Bytes B(const std::string &s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(ControlDisplay, MarkedLineGetsItsPrefix) {
    const auto marked = MarkedLine(0, {1, 0, 0, 0, 0}, B("Kitchen"));
    const auto plain = MarkedLine(0, {0, 0xFF, 0xFF, 0xFF, 0xFF}, B("Kitchen"));
    ASSERT_FALSE(marked.empty());
    ASSERT_NE(marked, plain) << "the mark must show";
    // An existing prefix is replaced, not doubled.
    EXPECT_EQ(MarkedLine(0, {1, 0, 0, 0, 0}, B("\xE0QKitchen")), marked);
    EXPECT_EQ(MarkedLine(0, {0, 0, 0, 0, 0}, B("\xE0QKitchen")), plain);
    // Other groups read the bit of the room's address: room 3 is 0x12, bit 2 of byte 1.
    EXPECT_EQ(MarkedLine(3, {0, 0x04, 0, 0, 0}, B("Kitchen")), marked);
    EXPECT_EQ(MarkedLine(3, {0xFF, 0xFB, 0xFF, 0xFF, 0xFF}, B("Kitchen")), plain);
    EXPECT_EQ(MarkedLine(32, {0, 0, 0, 0, 0x80}, B("Kitchen")), marked);  // 0x47: byte 4, bit 7
    // At most 14 characters follow the prefix.
    EXPECT_EQ(MarkedLine(0, {1, 0, 0, 0, 0}, B("Kitchen and Bathroom")), MarkedLine(0, {1, 0, 0, 0, 0}, B("Kitchen and Ba")));
    // A lone mark byte: the prefix does not reach past the text's end.
    EXPECT_EQ(MarkedLine(0, {1, 0, 0, 0, 0}, B("\xE0")), MarkedLine(0, {1, 0, 0, 0, 0}, B("")));
}

TEST(ControlDisplay, RoomLineShowsMuteOrTheRoomName) {
    Panel named;
    named.PacketText({0xFF, 0xFF, 0x83, 3, 1}, "Den");
    named.Room(3);
    named.Status(0x12, 1, 0, 10, 0);
    Panel text;
    text.Room(3);
    text.PacketText({0xFF, 0xFF, 0x82, 121}, "Den");
    EXPECT_EQ(RoomLine(named), RoomLine(text));

    named.Status(0x12, 1, 0, 10, 1);
    text.PacketText({0xFF, 0xFF, 0x82, 121}, "Mute");
    EXPECT_EQ(RoomLine(named), RoomLine(text));

    // Renaming the current room redraws the line.
    named.PacketText({0xFF, 0xFF, 0x83, 3, 1}, "Study");
    text.PacketText({0xFF, 0xFF, 0x82, 121}, "Study");
    EXPECT_EQ(RoomLine(named), RoomLine(text));
}

TEST(ControlDisplay, SourcePageOwnsTheSoftKeysUntilReleased) {
    Panel p;  // room 0
    p.Status(0x00, 1);
    p.Packet({0xFF, 0xFF, 0xFB});  // source page
    p.Packet({0xFF, 0xFF, 0x80, 1, 0x21, 0x21, 0x14, 0x01, 0x40, 'B'});  // dropped while it shows
    p.Packet({0xFF, 0xFF, 0x81, 0x30, 0x45});                            // dropped too
    p.Clear();
    p.Exec(OP_SOFTKEY, 0, 0);
    p.Exec(OP_SOFTKEY, 1, 1);
    p.Exec(OP_STEP, 1);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x00, 0xFF, 0x50, 0x01, 0x01, 0x11, 0x3F, 0x00},
                                            {0x00, 0xFF, 0x50, 0x01, 0x01, 0x14, 0x3F, 0x00},
                                            {0x00, 0xFF, 0x50, 0x01, 0x01, 0x10, 0x10, 0x00}}));

    // Released by the system message for the panel's group; then the unit's keys apply.
    p.Packet({0x7F, 0xFF, 0x03, 0x02});  // another group: stays
    p.Packet({0xFF, 0xFF, 0x80, 1, 0x21, 0x21, 0x14, 0x01, 0x40, 'B'});
    p.Packet({0x7F, 0xFF, 0x03, 0x01});
    p.Packet({0xFF, 0xFF, 0x80, 1, 0x21, 0x21, 0x14, 0x01, 0x40, 'B'});
    p.Clear();
    p.Exec(OP_SOFTKEY, 0, 0);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x14, 0xFF, 0x21, 0x01}}));
}

TEST(ControlDisplay, LocalModeKeepsThePage) {
    Panel p;
    p.Room(3);
    p.Status(0x12, 1, 1, 10);  // local mode: the local source page opens
    p.Packet({0x7F, 0xFF, 0x03, 0x02});  // ignored while in local mode
    p.Clear();
    p.Exec(OP_SOFTKEY, 1, 0);  // "Local 2" at the room address
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x12, 0xFF, 0x50, 0x02, 0x01, 0x1B, 0x3F, 0x12}}));
}

TEST(ControlDisplay, AmplifierPageInAnotherGroup) {
    Panel p;
    p.Room(3);
    p.Status(0x12, 1);
    p.Exec(OP_AMPLIFIER);
    p.Clear();
    p.Exec(OP_SOFTKEY, 0, 0);
    p.Exec(OP_SOFTKEY, 0, 1);
    p.Exec(OP_SOFTKEY, 6, 0);
    p.Exec(OP_SOFTKEY, 5, 1);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x12, 0xFF, 0x21, 0x01}, {0x12, 0xFF, 0x21, 0x01}, {0x12, 0xFF, 0x22, 0x03}}));
    // A room change redraws the page for the new address.
    p.Room(4);
    p.Status(0x13, 1);
    p.Clear();
    p.Exec(OP_SOFTKEY, 0, 0);
    EXPECT_EQ(p.Sent(), (std::vector<Bytes>{{0x13, 0xFF, 0x21, 0x01}}));
}
