// Local pages: each page is drawn by feeding the display-packet handler the
// same packets that the central unit would send for it.
#include "kellocal.h"

#include <cstring>

#include "kelcontrol.h"

namespace {

// One soft key as it goes into a soft-key packet: press and repeat bytes, argument byte and
// symbol, then the label. The all-zero entries carry the empty symbol and an empty label.
struct SoftKeyEntry {
    uint8_t press, repeat, argument, symbol;
    const char *label;
};

// Target byte of every source-page key; the Amplifier page uses the room address instead.
constexpr uint8_t kSourceTarget = 12;
constexpr uint8_t kSelectSource = 0xFE;
constexpr uint8_t kEmptySymbol = 0x5A;
constexpr uint8_t kSourceSymbol = 0x3B;

// Keys come in pairs that share an argument, one press code each, and the last two slots are
// empty.
constexpr SoftKeyEntry kAmplifierKeys[8] = {
    {0x21, 0x21, 0x01, 0x40, "Balance"}, {0x22, 0x22, 0x01, 0x41, "Balance"},
    {0x21, 0x21, 0x02, 0x40, "Bass"},    {0x22, 0x22, 0x02, 0x41, "Bass"},
    {0x21, 0x21, 0x03, 0x40, "Treble"},  {0x22, 0x22, 0x03, 0x41, "Treble"},
    {0, 0, 0, kEmptySymbol, ""},         {0, 0, 0, kEmptySymbol, ""},
};

constexpr SoftKeyEntry kLocalSourceKeys[8] = {
    {kSelectSource, 0, 0x1A, kSourceSymbol, "Local 1"},
    {kSelectSource, 0, 0x1B, kSourceSymbol, "Local 2"},
    {kSelectSource, 0, 0x1C, kSourceSymbol, "Local 3"},
    {0, 0, 0, kEmptySymbol, ""}, {0, 0, 0, kEmptySymbol, ""}, {0, 0, 0, kEmptySymbol, ""},
    {0, 0, 0, kEmptySymbol, ""}, {0, 0, 0, kEmptySymbol, ""},
};

constexpr SoftKeyEntry kSourceKeys[8] = {
    {kSelectSource, 0, 0x11, kSourceSymbol, "Tuner"}, {kSelectSource, 0, 0x14, kSourceSymbol, "DVD"},
    {kSelectSource, 0, 0x07, kSourceSymbol, "Server"}, {kSelectSource, 0, 0x15, kSourceSymbol, "Aux2"},
    {kSelectSource, 0, 0x16, kSourceSymbol, "Aux3"},  {kSelectSource, 0, 0x13, kSourceSymbol, "Local"},
    {kSelectSource, 0, 0x00, kSourceSymbol, "TV"},    {kSelectSource, 0, 0x03, kSourceSymbol, "Video"},
};

// Indexed by room status byte 6 while the room is in local mode.
constexpr const char *kLocalSourceNames[3] = {"Local 1", "Local 2", "Local 3"};

// Room status bytes.
constexpr int kLocalModeByte = 1;
constexpr int kBalanceByte = 3;
constexpr int kBassByte = 4;
constexpr int kTrebleByte = 5;
constexpr int kLocalSourceByte = 6;

// Display packet commands.
constexpr uint8_t kSoftKeyCommand = 0x80;
constexpr uint8_t kTextCommand = 0x82;
constexpr uint8_t kPageClearCommand = 0x89;

}  // namespace

TKelLocal::TKelLocal(Sink sink, void *context) : sink_(sink), context_(context) {}

void TKelLocal::SetMode(int32_t mode) {
    // Modes outside 0..3 are ignored; any accepted mode redraws, even the current one.
    if (mode < kNoPage || mode > kSourcePage) return;
    mode_ = mode;
    Refresh();
}

void TKelLocal::SetRoomAddress(uint8_t address) {
    // Redrawing puts the new address into the target byte of the Amplifier keys.
    roomAddress_ = address;
    Refresh();
}

void TKelLocal::SetRoomStatus(const uint8_t *bytes) {
    if (!bytes) return;
    // Copies exactly eight bytes, so the caller must supply that many.
    memcpy(roomStatus_, bytes, sizeof roomStatus_);
    // A room that switches to local mode while no page shows opens the local source page.
    if (roomStatus_[kLocalModeByte] != 0 && mode_ == kNoPage) SetMode(kLocalSourcePage);
    Refresh();
}

void TKelLocal::SetSourceName(const char *hostText) {
    // At most 16 characters are kept; a null text clears the name.
    const size_t n = hostText ? strnlen(hostText, sizeof sourceName_ - 1) : 0;
    memcpy(sourceName_, hostText, n);
    sourceName_[n] = 0;
    Refresh();
}

bool TKelLocal::Blocks(const uint8_t *d) const {
    if (mode_ == kNoPage) return false;
    // Text packets for items 111, 121 and 123 still pass while a page shows; every other packet is
    // held back.
    if (d[0] == kTextCommand && (d[1] == 111 || d[1] == 121 || d[1] == 123)) return false;
    return true;
}

void TKelLocal::Emit(size_t length) {
    // Without a sink, packets are built and then discarded.
    if (sink_) sink_(context_, packet_, length);
}

void TKelLocal::SendPageClear() {
    memset(packet_, 0, sizeof packet_);
    packet_[0] = kPageClearCommand;
    // Two bytes: the command and the terminating zero left by the memset.
    Emit(2);
}

void TKelLocal::SendText(uint8_t item, const char *text) {
    memset(packet_, 0, sizeof packet_);
    packet_[0] = kTextCommand;
    packet_[1] = item;
    // The text is cut to 253 bytes so that command, item and terminating zero fit in the 256-byte
    // packet; the emitted length counts that zero.
    const size_t n = strnlen(text, sizeof packet_ - 3);
    memcpy(packet_ + 2, text, n);
    Emit(n + 3);
}

void TKelLocal::SendBar(uint8_t item, uint8_t position, uint8_t halfRange) {
    memset(packet_, 0, sizeof packet_);
    // A bar is a text packet whose body begins with 0x03, followed by the position, the half range
    // and a terminating zero.
    const uint8_t bar[] = {kTextCommand, item, 0x03, position, halfRange, 0};
    memcpy(packet_, bar, sizeof bar);
    Emit(sizeof bar);
}

void TKelLocal::SendSoftKey(uint8_t number, uint8_t press, uint8_t repeat, uint8_t target, uint8_t argument,
                            uint8_t symbol, const char *label) {
    memset(packet_, 0, sizeof packet_);
    const uint8_t head[] = {kSoftKeyCommand, number, press, repeat, target, argument, symbol};
    memcpy(packet_, head, sizeof head);
    // The label is cut to 248 bytes so that the seven-byte head, the label and a zero fit; "Bass"
    // gives 7 + 4 + 1 = 12 bytes.
    const size_t n = strnlen(label, sizeof packet_ - sizeof head - 1);
    memcpy(packet_ + sizeof head, label, n);
    Emit(sizeof head + n + 1);
}

void TKelLocal::Refresh() {
    if (mode_ == kNoPage) return;  // leaving a page leaves it on screen
    // Each redraw starts from a cleared page, so a page is always drawn whole.
    SendPageClear();
    if (mode_ == kAmplifierPage) {
        SendText(22, "Amplifier");
        for (int i = 0; i < 8; ++i) {
            const SoftKeyEntry &k = kAmplifierKeys[i];
            SendSoftKey(static_cast<uint8_t>(i + 1), k.press, k.repeat, roomAddress_, k.argument, k.symbol, k.label);
        }
        SendText(31, "Balance");
        // Balance uses half range 9 while bass and treble use 7, and each position comes from the
        // room's status byte.
        SendBar(32, roomStatus_[kBalanceByte], 9);
        SendText(14, "Bass");
        SendBar(15, roomStatus_[kBassByte], 7);
        SendText(36, "Treble");
        SendBar(37, roomStatus_[kTrebleByte], 7);
        return;
    }
    // Mode 2 offers the three local sources, and mode 3 the eight central ones.
    const SoftKeyEntry *keys = mode_ == kLocalSourcePage ? kLocalSourceKeys : kSourceKeys;
    SendText(22, "Source");
    for (int i = 0; i < 8; ++i) {
        const SoftKeyEntry &k = keys[i];
        SendSoftKey(static_cast<uint8_t>(i + 1), k.press, k.repeat, kSourceTarget, k.argument, k.symbol, k.label);
    }
    SendText(72, "Listening:");
    // The buffer is zero-filled and as large as the stored name, so the converted copy stays
    // terminated.
    char listening[sizeof sourceName_] = {};
    // In local mode the name comes from the status byte, and a value of 3 or more leaves nothing
    // after "Listening:".
    if (roomStatus_[kLocalModeByte] != 0) {
        const uint8_t n = roomStatus_[kLocalSourceByte];
        if (n < 3) strcpy(listening, kLocalSourceNames[n]);
    } else {
        // The name arrives in the host code page; the display speaks the panel's set.
        for (size_t i = 0; sourceName_[i] != 0; ++i)
            listening[i] = static_cast<char>(TKelControl::ToPanelChar(static_cast<uint8_t>(sourceName_[i])));
    }
    SendText(73, listening);
}
