// The panel's state machine: packet interpreter, room table, keypad operations
// and the tick with its polls.
#include "kelcontrol.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "keldisplay.h"
#include "kelgraphic.h"
#include "kellocal.h"
#include "kelscroll.h"

namespace {

constexpr uint8_t kNoPartner = 0xFF;
constexpr uint8_t kInitialSource = 17;
constexpr uint8_t kLocalSource = 19;
constexpr uint8_t kPowerOnSource = 0xFE;
constexpr uint8_t kSourceSelectKey = 0x3F;
constexpr uint8_t kOffKey = 0x0C;
constexpr uint8_t kVolumeSource = 0x10;
constexpr uint8_t kVolumeUpKey = 0x10;
constexpr uint8_t kVolumeDownKey = 0x11;
constexpr uint8_t kSourceSoftKeyTarget = 12;
constexpr uint8_t kSourceSoftKeyCommand = 0xFE;
constexpr int kPollInterval = 10;  // countdown after each poll: one packet every eleventh tick
constexpr int kLocalMenuDelay = 10;
constexpr uint8_t kMarkByte = 0xE0;
constexpr int kMarkedTextLength = 14;

constexpr int kItemVolume = 111;
constexpr int kItemRoomLine = 121;
constexpr int kItemMarkedLine = 123;

const char kMainRoomName[] = "Main Room";

// Host code page (0x80..0xFF) -> panel character; 0 = not in the panel set.
constexpr uint8_t HostToPanel(uint8_t c) {
    switch (c) {
    case 0xB4: return 0x7F;
    case 0xC0: case 0xE0: return 0x81;
    case 0xC1: case 0xE1: return 0x80;
    case 0xC2: case 0xE2: return 0x90;
    case 0xC4: case 0xE4: return 0x91;
    case 0xC7: return 0x8B;
    case 0xE7: return 0x9B;
    case 0xC8: case 0xE8: return 0x83;
    case 0xC9: case 0xE9: return 0x82;
    case 0xCA: case 0xEA: return 0x92;
    case 0xCC: case 0xEC: return 0x85;
    case 0xCD: case 0xED: return 0x84;
    case 0xCE: case 0xEE: return 0x94;
    case 0xCF: case 0xEF: return 0x95;
    case 0xD1: return 0x8A;
    case 0xF1: return 0x9A;
    case 0xD2: case 0xF2: return 0x87;
    case 0xD3: case 0xF3: return 0x86;
    case 0xD4: case 0xF4: return 0x96;
    case 0xD6: case 0xF6: return 0x97;
    case 0xD9: case 0xF9: return 0x89;
    case 0xDA: case 0xFA: return 0x88;
    case 0xDB: case 0xFB: return 0x98;
    case 0xDC: case 0xFC: return 0x99;
    case 0xDF: return 0x8D;
    default: return 0;
    }
}

// Panel byte 0x80..0xFF -> host byte: the host code 0xE0..0xFF that maps to it,
// else the byte itself.
struct PanelToHostTable {
    uint8_t map[256];
    constexpr PanelToHostTable() : map() {
        for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i);
        for (int h = 0xE0; h <= 0xFF; ++h) {
            uint8_t p = HostToPanel(static_cast<uint8_t>(h));
            if (p >= 0x80) map[p] = static_cast<uint8_t>(h);
        }
    }
};
constexpr PanelToHostTable kPanelToHost;

// Converted texts for the callback: one area for every instance, as the
// interface documents; a text is cut to fit, never overrun.
char hostTextBuffer[256];

// Length of a text that ends at its first zero byte but at most at maxLen.
size_t BoundedLength(const uint8_t *text, size_t maxLen) {
    if (text == nullptr) return 0;
    const void *end = std::memchr(text, 0, maxLen);
    return end ? static_cast<size_t>(static_cast<const uint8_t *>(end) - text) : maxLen;
}

// Copies a bounded text into a zero-terminated field of `size` bytes, cut to size - 1.
void CopyText(uint8_t *dst, size_t size, const uint8_t *src, size_t maxLen) {
    size_t n = std::min(BoundedLength(src, maxLen), size - 1);
    if (n > 0) std::memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

// Per-instance state behind the handle. The Poll entries pair an active flag, cleared when the
// awaited reply arrives, with a tick countdown. lastPacket is the copy that the packet handlers
// read back by offset, and sendBuffer is the one buffer that every outgoing packet is built in.
struct TKelControl::State {
    struct Room {
        uint8_t name[kNameLength + 1];
        int32_t type;
        char networkAddress[kNameLength + 1];
    };
    struct SoftKey {
        uint8_t pressCommand;
        uint8_t repeatCommand;
        uint8_t target;
        uint8_t argument;
    };
    struct Poll {
        bool active;
        int32_t countdown;
    };

    // One spare zero byte after the block, so that the block always reads as
    // terminated even where a length bound is forgotten.
    uint8_t lastPacket[kPacketSize + 1];
    uint8_t sendBuffer[kPacketSize];
    // Index into rooms; -1 only until the constructor's SelectRoom(0) runs.
    int32_t roomIndex;
    // One bit per room group, from GroupMaskOf: 1 for room 0, 2 for rooms 1..8, 4 for rooms 9..16,
    // and so on. Received group-addressed packets are filtered with it, and it goes out as a byte
    // in requests and key packets.
    int32_t groupMask;
    // The name last asked for by SelectRoomByName. It outlives the call, so DefineRoom can switch
    // to that room when its name arrives later.
    char wantedRoomName[kNameLength + 1];
    uint8_t jogCommand;
    uint8_t jogTarget;
    uint8_t touchCommand;
    uint8_t touchTarget;
    uint8_t touchFirstItem;
    uint8_t touchLastItem;
    uint8_t charCommand;
    uint8_t charTarget;
    uint8_t currentSource;
    uint8_t partnerAddress;
    HostCallback callback;
    intptr_t userData;
    Room rooms[kRooms];
    bool powerOn;
    bool powerReported;
    bool localMode;
    Poll partnerPoll;
    Poll systemPoll07;
    Poll systemPoll02;
    Poll roomPoll;
    bool menuRequestPending;
    int32_t menuRequestCountdown;
    // Mark bits received with command 0xF3. ApplyMarkPrefix reads byte 0 whole in group mode 1,
    // else the byte chosen by the room address / 16.
    uint8_t roomMarks[5];
    uint8_t longText[kLongTextLength + 1];
    size_t longTextLength;
    TKelDisplay *display;
    std::unique_ptr<TKelScroll> scroll;
    std::unique_ptr<TKelLocal> local;
    SoftKey softKeys[8];
    // Draws the first countdown of each poll so that polls are staggered; SetPollSeed makes them
    // repeatable.
    std::mt19937 random;
};

// ---------------------------------------------------------------------------
// Construction

TKelControl::TKelControl(TKelDisplay &display, HostCallback callback, intptr_t userData) : s_(new State{}) {
    s_->scroll = std::make_unique<TKelScroll>(display);
    s_->local = std::make_unique<TKelLocal>(&TKelControl::LocalSink, this);
    s_->display = &display;
    s_->callback = callback;
    s_->userData = userData;
    s_->roomIndex = -1;
    s_->groupMask = 1;
    s_->partnerAddress = kNoPartner;
    s_->currentSource = kInitialSource;
    // Seeded before RestartPolls, which draws from it. A later SetPollSeed does not change
    // countdowns already drawn; it only affects the next RestartPolls or StartPartnerPoll.
    s_->random.seed(std::random_device{}());
    RestartPolls();
    StartPartnerPoll();
    // ResetRooms runs before SelectRoom(0) so that room 0 already has its name and type when
    // EV_ROOM_SELECTED and EV_ROOM_TYPE report it.
    ResetRooms();
    SelectRoom(0);
}

TKelControl::~TKelControl() = default;

// Trampoline for TKelLocal: the context is the TKelControl passed at construction, and the packets
// it produces go through the same display interpreter as received ones.
void TKelControl::LocalSink(void *context, const uint8_t *packet, size_t length) {
    static_cast<TKelControl *>(context)->HandleDisplayPacket(packet, length);
}

// ---------------------------------------------------------------------------
// Helpers

uint8_t TKelControl::RoomAddressOf(int32_t index) {
    // Index 0 and indices out of range give address 0. Otherwise rooms come in groups of eight:
    // index 1 gives 16, index 8 gives 23, and index 10 gives group 2, so 32 + 1 = 33.
    if (index <= 0 || index >= kRooms) return 0;
    int g = (index - 1) / 8 + 1;
    return static_cast<uint8_t>(16 * g + (index - 1) % 8);
}

int32_t TKelControl::GroupMaskOf(int32_t index) {
    // Index 1 gives 1 << 1 = 2, and index 9 gives 1 << 2 = 4. Room 0 and invalid indices get mask
    // 1.
    if (index <= 0 || index >= kRooms) return 1;
    return 1 << ((index - 1) / 8 + 1);
}

uint8_t TKelControl::RoomAddress() const { return RoomAddressOf(s_->roomIndex); }

// In group mode 1, key packets go to address 0 instead of the room's own address.
uint8_t TKelControl::KeyAddress() const { return s_->groupMask == 1 ? 0 : RoomAddress(); }

void TKelControl::Raise(intptr_t event, const void *data, intptr_t value) {
    // Without a callback, events are dropped and packets are built but never delivered.
    if (s_->callback) s_->callback(s_->userData, event, data, value);
}

void TKelControl::Send(size_t length) { Raise(EV_SEND, s_->sendBuffer, static_cast<intptr_t>(length)); }

void TKelControl::Send3(uint8_t target, uint8_t command) {
    s_->sendBuffer[0] = target;
    s_->sendBuffer[1] = 0xFF;
    s_->sendBuffer[2] = command;
    Send(3);
}

void TKelControl::Send4(uint8_t target, uint8_t command, uint8_t argument) {
    s_->sendBuffer[0] = target;
    s_->sendBuffer[1] = 0xFF;
    s_->sendBuffer[2] = command;
    s_->sendBuffer[3] = argument;
    Send(4);
}

// 8-byte key packet: address, 0xFF, 0x50, group mask, first-press flag, source, key, and the
// address again.
void TKelControl::SendKey(uint8_t address, uint8_t firstPress, uint8_t source, uint8_t key) {
    uint8_t *b = s_->sendBuffer;
    b[0] = address;
    b[1] = 0xFF;
    b[2] = 0x50;
    b[3] = static_cast<uint8_t>(s_->groupMask);
    b[4] = firstPress;
    b[5] = source;
    b[6] = key;
    b[7] = address;
    Send(8);
}

// The display model may shorten the text it is given, so it always gets a
// private, terminated copy of at most 255 bytes.
void TKelControl::ShowText(int32_t item, const uint8_t *text, size_t maxLen) {
    // The whole field is copied, not only up to its first zero: a bar, meter or
    // picture item may carry a 0 before its later bytes (a centred bar at 0).
    uint8_t buffer[TKelDisplay::kTextBufferSize] = {};
    // The zero-filled buffer keeps its last byte 0 whatever is copied. maxLen must not exceed the
    // bytes readable at text, because that many are copied even past a zero.
    std::memcpy(buffer, text, std::min(maxLen, sizeof buffer - 1));
    s_->display->ShowItem(item, buffer);
}

// Returns 0..9 inclusive, the first countdown of a poll; 0 sends on the very next Tick.
int TKelControl::RandomCountdown() { return std::uniform_int_distribution<int>(0, 9)(s_->random); }

void TKelControl::SetPollSeed(uint32_t seed) { s_->random.seed(seed); }

// ---------------------------------------------------------------------------
// Character conversions

uint8_t TKelControl::ToPanelChar(uint8_t c) {
    if (c < 0x80) return c;
    uint8_t p = HostToPanel(c);
    // Host bytes 0x80..0xFF with no entry in HostToPanel become 0x5F. Bytes below 0x80 pass
    // unchanged.
    return p ? p : 0x5F;
}

uint8_t TKelControl::ToHostChar(uint8_t panel) { return kPanelToHost.map[panel]; }

const char *TKelControl::ToHostText(const uint8_t *text, size_t maxLen) {
    // The result lives in the one shared hostTextBuffer, so each call overwrites the text returned
    // by the previous one. Callers keep it only until the next conversion.
    size_t n = std::min(BoundedLength(text, maxLen), sizeof hostTextBuffer - 1);
    for (size_t i = 0; i < n; ++i) hostTextBuffer[i] = static_cast<char>(kPanelToHost.map[text[i]]);
    hostTextBuffer[n] = 0;
    return hostTextBuffer;
}

// ---------------------------------------------------------------------------
// Received packets

void TKelControl::HandlePacket(const uint8_t *bytes) {
    if (bytes == nullptr) return;
    State &s = *s_;
    uint8_t *p = s.lastPacket;
    // Exactly kPacketSize bytes are read whatever the packet's real length is. The extra byte set
    // below keeps the copy terminated.
    std::memcpy(p, bytes, kPacketSize);
    p[kPacketSize] = 0;
    const uint8_t a = p[0];
    const uint8_t c = p[2];
    auto text = [p](size_t offset) { return p + offset; };
    auto left = [](size_t offset) { return kPacketSize - offset; };  // bytes of the block from offset on

    // A set top bit marks a group-addressed packet; it is handled only when it shares a bit with
    // this panel's groupMask. For example, a = 0x82 reaches the groups with mask 2 and drops
    // everywhere else.
    if (a & 0x80) {
        if ((a & s.groupMask) == 0) return;
        switch (c) {
        case 0x83:
            DefineRoom(p[3], p[4], text(5), left(5));
            break;
        case 0x9F:
            LongText();
            break;
        case 0xA2:
            // Answers with the received group bits masked to this panel's group.
            Send4(0x00, 0x20, static_cast<uint8_t>(p[3] & s.groupMask));
            break;
        case 0xA3:
            RoomStatus();
            break;
        case 0xF0: {
            // A private copy, because ToHostText's buffer is shared and would be overwritten by
            // any conversion made during the callback before SetSourceName reads it.
            char name[kPacketSize];
            std::strcpy(name, ToHostText(text(3), left(3)));
            Raise(EV_SOURCE_NAME, name, 0);
            s.local->SetSourceName(name);
            break;
        }
        case 0xF1:
            Raise(EV_INFO_TEXT, ToHostText(text(3), left(3)), 0);
            break;
        case 0xF3:
            std::memcpy(s.roomMarks, p + 3, sizeof s.roomMarks);
            break;
        case 0xF6:
            s.partnerAddress = p[1];
            break;
        case 0xFB:
            s.local->SetMode(3);
            break;
        default:
            break;
        }
        // Runs after the switch and before display handling. It rewrites lastPacket in place, so
        // the display sees the marked text.
        if (c == 0x82 && p[3] == kItemMarkedLine) ApplyMarkPrefix();
        // Every accepted group packet, whatever its command, is also offered to the display
        // interpreter from its command byte on, unless the local menu currently blocks it.
        if (!s.local->Blocks(p + 2)) HandleDisplayPacket(p + 2, kPacketSize - 2);
    } else if (a == 0x7F) {
        switch (c) {
        case 0x02:
            s.systemPoll02.active = false;
            break;
        case 0x03:
            if ((p[3] & s.groupMask) != 0 && !s.localMode) s.local->SetMode(0);
            break;
        case 0x07:
            s.systemPoll07.active = false;
            break;
        case 0x09:
            RoomNetworkAddress();
            break;
        case 0x12:
            PowerBroadcast();
            break;
        case 0x14:
            Raise(EV_INFO_TEXT, nullptr, 0);
            break;
        default:
            break;
        }
    } else if (a == s.partnerAddress && c == 0x34) {
        s.partnerPoll.active = false;
    } else if (a == RoomAddress() && c == 0x23) {
        s.roomPoll.active = false;
    }
}

// Text item 123 shows whether the current room is marked: a mark byte (or a
// blank) and a blank in front of at most 14 characters of the text.
void TKelControl::ApplyMarkPrefix() {
    State &s = *s_;
    bool marked;
    if (s.groupMask == 1) {
        // In group mode 1 any non-zero bit in byte 0 counts as marked.
        marked = s.roomMarks[0] != 0;
    } else {
        const uint8_t a = RoomAddress();
        const size_t slot = a / 16u;
        // Address 33 (room 10) gives slot 2 and bit 1. Addresses from 80 on fall outside the five
        // bytes and count as unmarked.
        marked = slot < sizeof s.roomMarks && (s.roomMarks[slot] >> (a & 7)) & 1;
    }
    uint8_t *t = s.lastPacket + 4;
    const size_t maxLen = kPacketSize - 4;
    size_t len = BoundedLength(t, maxLen);
    size_t start = 0;
    // An existing mark prefix is dropped before the new one is added. For len 1, start is 1, so n
    // stays 0 instead of wrapping.
    if (len > 0 && t[0] == kMarkByte) start = std::min<size_t>(2, len);  // never past the terminator
    uint8_t kept[kMarkedTextLength];
    size_t n = std::min<size_t>(len - start, kMarkedTextLength);
    std::memcpy(kept, t + start, n);
    t[0] = marked ? kMarkByte : 0x20;
    t[1] = 0x20;
    std::memcpy(t + 2, kept, n);
    // At most 2 + 14 + 1 bytes are written from offset 4, well inside the block.
    t[2 + n] = 0;
}

void TKelControl::HandleDisplayPacket(const uint8_t *d, size_t length) {
    if (d == nullptr || length == 0) return;
    State &s = *s_;
    // Offsets at or past length read as 0 or as an empty text, so short or truncated display
    // packets never read outside what they were given.
    auto at = [d, length](size_t k) -> uint8_t { return k < length ? d[k] : 0; };
    static const uint8_t kEmpty[1] = {0};
    auto text = [d, length](size_t k) -> const uint8_t * { return k < length ? d + k : kEmpty; };
    auto left = [length](size_t k) -> size_t { return k < length ? length - k : 0; };

    switch (d[0]) {
    case 0x80: {
        const uint8_t n = at(1);
        // Stores the key's press command, repeat command, target and argument for PressSoftKey. An
        // n outside 1..8 stores nothing but still shows and raises with n - 1.
        if (n >= 1 && n <= 8) s.softKeys[n - 1] = {at(2), at(3), at(4), at(5)};
        ShowText(n, text(6), left(6));
        Raise(EV_SOFTKEY, nullptr, static_cast<intptr_t>(n) - 1);
        break;
    }
    case 0x81:
        s.jogTarget = at(1);
        s.jogCommand = at(2);
        Raise(EV_JOG_MODE, nullptr, s.jogCommand != 0 ? 1 : 0);
        break;
    case 0x82: {
        const uint8_t item = at(1);
        ShowText(item, text(2), left(2));
        if (item == kItemVolume) Raise(EV_VOLUME, nullptr, at(2));
        // A fixed text replaces any scroll running in that item.
        s.scroll->Stop(item);
        break;
    }
    case 0x85:
        s.touchTarget = at(1);
        s.touchCommand = at(2);
        s.touchFirstItem = at(3);
        s.touchLastItem = at(4);
        break;
    case 0x86:
        s.charTarget = at(1);
        s.charCommand = at(2);
        break;
    case 0x87:
        s.scroll->Define(at(1), at(2), at(3), text(4), left(4));
        break;
    case 0x88:
        s.scroll->Append(at(1), text(2), left(2));
        break;
    case 0x89:
        // A page clear also forgets the jog, touch and character commands, so Step, Touch and
        // EnterChar stop sending until they are defined again.
        s.display->ClearPageArea();
        s.jogCommand = 0;
        s.touchCommand = 0;
        s.charCommand = 0;
        Raise(EV_JOG_MODE, nullptr, 0);
        s.scroll->Stop(0);
        break;
    default:
        break;
    }
}

void TKelControl::RoomStatus() {
    State &s = *s_;
    const uint8_t *p = s.lastPacket;
    // Only the status of this panel's own room address is taken. Then p[4] is power, p[5] local
    // mode, p[6] on the volume and p[11] mute.
    if (p[3] != RoomAddress()) return;
    s.powerOn = p[4] != 0;
    s.localMode = p[5] != 0;
    // A room of type 2 in local mode is reported as off.
    if (s.rooms[s.roomIndex].type == 2 && s.localMode) s.powerOn = false;
    PowerChanged();
    ShowText(kItemVolume, p + 6, kPacketSize - 6);
    if (p[11] != 0) {
        static const uint8_t kMute[] = "Mute";
        ShowText(kItemRoomLine, kMute, sizeof kMute);
    } else {
        ShowText(kItemRoomLine, s.rooms[s.roomIndex].name, kNameLength);
    }
    Raise(EV_VOLUME, nullptr, p[6]);
    s.local->SetRoomStatus(p + 4);
}

void TKelControl::PowerChanged() {
    State &s = *s_;
    // Events go out only on a real change, so repeated status packets stay silent.
    if (s.powerOn == s.powerReported) return;
    s.powerReported = s.powerOn;
    Raise(EV_POWER, nullptr, s.powerOn ? 1 : 0);
    s.display->Graphic().SetDisplayOn(s.powerOn);
    // Every soft key is announced again so that the host refreshes all eight after the display
    // switches.
    for (int i = 0; i < 8; ++i) Raise(EV_SOFTKEY, nullptr, i);
}

void TKelControl::PowerBroadcast() {
    State &s = *s_;
    const uint8_t bits = s.lastPacket[3];
    // In group mode 1, bit 0 gives the power state directly. Otherwise a broadcast can only switch
    // off, and only when this group's bit is clear and the room is not in local mode.
    if (s.groupMask == 1) {
        s.powerOn = (bits & 1) != 0;
        s.localMode = false;
        PowerChanged();
    } else if ((bits & s.groupMask) == 0 && !s.localMode) {
        s.powerOn = false;
        PowerChanged();
    }
}

void TKelControl::RoomNetworkAddress() {
    State &s = *s_;
    const uint8_t *p = s.lastPacket;
    if (p[3] != 12) return;
    int index = 0;
    for (int i = 0; i < kRooms; ++i) {
        // Looks up the room whose address equals p[4]. Address 0 matches index 0, and that case,
        // like no match, is ignored by the check below.
        if (RoomAddressOf(i) == p[4]) {
            index = i;
            break;
        }
    }
    if (index < 1) return;
    char *text = s.rooms[index].networkAddress;
    // Four bytes of at most three digits each give at most 15 characters.
    std::snprintf(text, sizeof s.rooms[index].networkAddress, "%i.%i.%i.%i", p[5], p[6], p[7], p[8]);
    Raise(EV_ROOM_ADDRESS, text, index);
}

void TKelControl::LongText() {
    State &s = *s_;
    const uint8_t *p = s.lastPacket;
    const uint8_t *part = p + 4;
    // Parts are appended up to kLongTextLength; anything beyond is dropped.
    size_t n = std::min(BoundedLength(part, kPacketSize - 4), kLongTextLength - s.longTextLength);
    std::memcpy(s.longText + s.longTextLength, part, n);
    s.longTextLength += n;
    s.longText[s.longTextLength] = 0;
    // Part marker 0xFF discards what has been collected and 0 delivers it. Any other marker keeps
    // collecting.
    if (p[3] == 0xFF) {
        s.longTextLength = 0;
        s.longText[0] = 0;
    } else if (p[3] == 0) {
        Raise(EV_LONG_TEXT, s.longText, 0);
        s.longTextLength = 0;
        s.longText[0] = 0;
    }
}

// ---------------------------------------------------------------------------
// Room table

void TKelControl::ResetRooms() {
    State &s = *s_;
    for (auto &r : s.rooms) r = {};
    // Room 0 always exists as the main room with type 2, even before any definition arrives.
    std::memcpy(s.rooms[0].name, kMainRoomName, sizeof kMainRoomName);
    s.rooms[0].type = 2;
    Raise(EV_ROOMS_CLEARED, nullptr, 0);
    Raise(EV_ROOM_NAME, ToHostText(s.rooms[0].name, kNameLength), 0);
}

void TKelControl::DefineRoom(int32_t index, int32_t type, const uint8_t *name, size_t maxLen) {
    State &s = *s_;
    if (index < 0 || index >= kRooms) return;
    if (name == nullptr) maxLen = 0;
    // Definition of index 1 starts a new listing, so the old table is cleared first.
    if (index == 1) ResetRooms();
    // Type 0 defines no room: the entry keeps its old name and type, but the completion and
    // room-line steps below still run.
    if (type != 0) {
        State::Room &r = s.rooms[index];
        r.type = type;
        CopyText(r.name, sizeof r.name, name, maxLen);
        // Compared with the name as stored, as FindRoom does, so that a wanted
        // name cut to 16 characters still finds a longer received name.
        if (std::strcmp(s.wantedRoomName, ToHostText(r.name, kNameLength)) == 0 && index != s.roomIndex)
            SelectRoom(index);
        Raise(EV_ROOM_NAME, ToHostText(r.name, kNameLength), index);
    }
    // The highest index ends the listing and reports the current room.
    if (index == kRooms - 1)
        Raise(EV_ROOMS_COMPLETE, ToHostText(s.rooms[s.roomIndex].name, kNameLength), s.roomIndex);
    // Shows the current room's name again after a redefinition. Room 0 is excluded.
    if (index == s.roomIndex && s.roomIndex > 0) ShowText(kItemRoomLine, s.rooms[index].name, kNameLength);
}

int32_t TKelControl::SelectRoom(int32_t index) {
    State &s = *s_;
    // Out-of-range requests change nothing and just return the current room.
    if (index < 0 || index >= kRooms) return s.roomIndex;
    s.roomIndex = index;
    s.groupMask = GroupMaskOf(index);
    // Polls restart so that the room poll targets the new address with fresh countdowns.
    RestartPolls();
    const State::Room &r = s.rooms[index];
    Raise(EV_ROOM_SELECTED, ToHostText(r.name, kNameLength), index);
    Raise(EV_ROOM_TYPE, ToHostText(r.name, kNameLength), r.type);
    s.local->SetRoomAddress(RoomAddress());
    return index;
}

int32_t TKelControl::SelectRoomByName(const char *hostText) {
    State &s = *s_;
    const uint8_t *t = reinterpret_cast<const uint8_t *>(hostText);
    CopyText(reinterpret_cast<uint8_t *>(s.wantedRoomName), sizeof s.wantedRoomName, t, kNameLength);
    // An empty name means the main room.
    if (s.wantedRoomName[0] == 0)
        std::strcpy(s.wantedRoomName, ToHostText(s.rooms[0].name, kNameLength));
    char wanted[sizeof s.wantedRoomName];
    std::memcpy(wanted, s.wantedRoomName, sizeof wanted);
    int32_t i = FindRoom(wanted);
    if (i >= 0) return SelectRoom(i);
    return s.roomIndex;
}

int32_t TKelControl::FindRoom(const char *hostText) {
    if (hostText == nullptr) return -1;
    int32_t found = -1;
    for (int32_t i = 0; i < kRooms; ++i)
        if (std::strcmp(hostText, ToHostText(s_->rooms[i].name, kNameLength)) == 0) found = i;
    return found;
}

void TKelControl::ApplyRoomType() {
    // A type-2 room is addressed like room 0: mask 1, so key packets go to address 0.
    if (s_->rooms[s_->roomIndex].type == 2) s_->groupMask = 1;
}

int32_t TKelControl::GetRoom() const { return s_->roomIndex; }

int32_t TKelControl::GetRoomType(int32_t index) const {
    if (index < 0 || index >= kRooms) return 0;
    return s_->rooms[index].type;
}

const char *TKelControl::GetRoomAddress(int32_t index) const {
    if (index < 0 || index >= kRooms) return nullptr;
    return s_->rooms[index].networkAddress;
}

int32_t TKelControl::GetPower() const { return s_->powerOn ? 1 : 0; }

// ---------------------------------------------------------------------------
// Polls

void TKelControl::RestartPolls() {
    s_->systemPoll07 = {true, RandomCountdown()};
    s_->systemPoll02 = {true, RandomCountdown()};
    s_->roomPoll = {true, RandomCountdown()};
}

void TKelControl::StartPartnerPoll() { s_->partnerPoll = {true, RandomCountdown()}; }

void TKelControl::Tick() {
    State &s = *s_;
    s.scroll->Tick();
    // Counts a running poll down; true when its packet is due.
    auto due = [](State::Poll &poll) {
        // After a send the countdown restarts at 10, giving ten silent ticks and a send on the
        // eleventh.
        if (poll.countdown <= 0) {
            poll.countdown = kPollInterval;
            return true;
        }
        --poll.countdown;
        return false;
    };
    if (s.systemPoll07.active && due(s.systemPoll07)) Send3(0x7F, 0x07);
    if (s.systemPoll02.active && due(s.systemPoll02)) Send4(0x7F, 0x02, 0xFF);
    // The partner poll waits until command 0xF6 has supplied an address.
    if (s.partnerPoll.active && s.partnerAddress != kNoPartner && due(s.partnerPoll))
        Send3(s.partnerAddress, 0x34);
    // Room 0 has no room address and is never polled.
    if (s.roomPoll.active && s.roomIndex > 0 && due(s.roomPoll)) Send3(RoomAddress(), 0x23);
    if (s.menuRequestPending) {
        // A countdown of 0, outside local mode, sends the menu request on the next Tick.
        if (s.menuRequestCountdown <= 0) {
            s.menuRequestPending = false;
            Send4(0x00, 0x20, static_cast<uint8_t>(s.groupMask));
        } else {
            --s.menuRequestCountdown;
        }
    }
}

// ---------------------------------------------------------------------------
// Keypad operations

void TKelControl::PressKey(uint8_t key, uint8_t firstPress) {
    SendKey(KeyAddress(), firstPress, s_->currentSource, key);
}

void TKelControl::PressSourceKey(uint8_t source, uint8_t firstPress) {
    // Remembered so that later plain keys carry this source.
    s_->currentSource = source;
    SendKey(KeyAddress(), firstPress, source, kSourceSelectKey);
}

void TKelControl::Step(intptr_t direction) {
    State &s = *s_;
    if (s.jogCommand != 0) {
        // In jog mode, only the low byte of the direction is sent: 1 gives 0x01 and -1 gives 0xFF.
        // Nothing is sent while off, and the volume keys are not used.
        if (s.powerOn) Send4(s.jogTarget, s.jogCommand, static_cast<uint8_t>(direction & 0xFF));
        return;
    }
    SendKey(KeyAddress(), 1, kVolumeSource, direction > 0 ? kVolumeUpKey : kVolumeDownKey);
}

void TKelControl::PressSoftKey(intptr_t index, intptr_t repetition) {
    State &s = *s_;
    if (!s.powerOn) return;
    if (index < 0 || index > 7) return;
    const State::SoftKey &k = s.softKeys[index];
    // A source soft key sends a source-select key packet to the room's own address, even in group
    // mode 1, with the stored argument as the source.
    if (k.target == kSourceSoftKeyTarget && k.pressCommand == kSourceSoftKeyCommand) {
        SendKey(RoomAddress(), 1, k.argument, kSourceSelectKey);
    } else if (repetition != 0) {
        if (k.repeatCommand != 0) Send4(k.target, k.repeatCommand, k.argument);
    } else if (k.pressCommand != 0) {
        Send4(k.target, k.pressCommand, k.argument);
    }
}

void TKelControl::SendCommand2D() { Send3(0x00, 0x2D); }

void TKelControl::RequestTimer() { Send4(0x00, 0x27, static_cast<uint8_t>(s_->groupMask)); }

void TKelControl::RequestSetup() { Send4(0x00, 0x21, static_cast<uint8_t>(s_->groupMask)); }

void TKelControl::Amplifier() {
    if (s_->groupMask == 1)
        Send4(0x00, 0x26, 0x01);
    else
        s_->local->SetMode(1);
}

void TKelControl::RequestSource() {
    if (s_->localMode) SetPower(1);
    Send4(0x00, 0x24, static_cast<uint8_t>(s_->groupMask));
}

void TKelControl::RequestMenu() {
    if (s_->localMode) SetPower(1);
    s_->menuRequestPending = true;
    // In local mode the request waits kLocalMenuDelay ticks after the power-on sent above.
    s_->menuRequestCountdown = s_->localMode ? kLocalMenuDelay : 0;
}

void TKelControl::SetPower(intptr_t on) {
    if (s_->groupMask == 1)
        Send4(0x00, on ? 0x2F : 0x31, 0x01);
    else if (on)
        PressSourceKey(kPowerOnSource, 1);
    else
        PressKey(kOffKey, 1);
}

void TKelControl::Touch(intptr_t x, intptr_t y) {
    State &s = *s_;
    if (s.touchCommand == 0) return;
    auto clamp = [](intptr_t v) { return static_cast<int32_t>(std::clamp<intptr_t>(v, INT32_MIN, INT32_MAX)); };
    // Window coordinates are clamped to int32 before the hit test. Item 0 means nothing in the
    // touch range was hit.
    const int32_t item = s.display->HitTestItem(s.touchFirstItem, s.touchLastItem, clamp(x), clamp(y));
    if (item == 0) return;
    // Sends the hit item's offset from the first touch item; items beyond first + 255 wrap in the
    // byte.
    Send4(s.touchTarget, s.touchCommand, static_cast<uint8_t>(item - s.touchFirstItem));
}

void TKelControl::EnterChar(uint8_t c) {
    const uint8_t panel = ToPanelChar(c);
    if (s_->charCommand == 0) return;
    Send4(s_->charTarget, s_->charCommand, panel);
}

void TKelControl::SystemOff() { Send4(0x00, 0x31, 0x7F); }

void TKelControl::Party(uint8_t number) {
    // Party 0 picks this panel's own group: the loop counts shifts until the mask is 1. Mask 4
    // gives 2, and mask 1 leaves 0.
    if (number == 0) {
        while (number < 8 && (s_->groupMask >> number) > 1) ++number;
    }
    if (s_->partnerAddress == kNoPartner) return;
    Send4(s_->partnerAddress, 0x3D, number);
}

void TKelControl::LocalButton() {
    if (s_->groupMask == 1) {
        PressSourceKey(kLocalSource, 1);
        return;
    }
    // The power-on source key is sent only when the room is off; the local menu opens either way.
    if (!s_->powerOn) PressSourceKey(kLocalSource, 1);
    s_->local->SetMode(2);
}
