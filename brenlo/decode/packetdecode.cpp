/*
 * Turns the raw packets of the link into one-line readable descriptions for traces, and supplies
 * the small helpers the trace code shares: the XOR frame checksum, upper-case hex bytes and the
 * panel-text-to-UTF-8 conversion. DescribePacket branches first on direction, then on the first
 * byte (the address) and the third byte (the command), and reads every later field through a
 * bounded accessor that yields zero past the end. Text fields go through PacketText, then
 * PanelTextToUtf8, then AppendUtf8. The simulator's soft-key actions are named by indexing
 * kSimActionNames, whose bound is kSimActionCount.
 */
#include "packetdecode.h"

#include <algorithm>

namespace kel {

const char *const kSimActionNames[] = {
    "none", "voldown", "volup", "mute", "prev", "next", "play", "menu", "back", "sources", "off",
    "up", "down", "select", "baldown", "balup", "bassdown", "bassup", "trebledown", "trebleup",
    "timerdown", "timerup", "timeroff", "save", "erase", "shuffle", "more",
};
// The count is taken from the array's size, so adding a name also widens the bound that
// DescribePacket checks before it indexes the array.
const int kSimActionCount = int(sizeof kSimActionNames / sizeof kSimActionNames[0]);

// The XOR does not depend on byte order, and a count of zero gives 0. For example, {0x01, 0x02}
// gives 0x03.
uint8_t FrameChecksum(const uint8_t *data, int count) {
    uint8_t sum = 0;
    for (int i = 0; i < count; ++i) sum ^= data[i];
    return sum;
}

// The high nibble is written first, so 0x5A appends "5A".
void AppendHexByte(std::string &out, uint8_t b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

namespace {

std::string Hex(uint8_t b) {
    std::string s;
    AppendHexByte(s, b);
    return s;
}
std::string Num(int v) { return std::to_string(v); }

// Handles code points below 0x10000 in one to three bytes. The kBack values are all below 0x100,
// so PanelTextToUtf8 reaches only the one-byte and two-byte branches. For example, 0xA9 becomes C2
// A9.
void AppendUtf8(std::string &out, unsigned cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Text of a packet from `from` to its first zero byte or its end, printable.
std::string PacketText(const uint8_t *d, int from, int count) {
    std::string s;
    // Stops at the first zero byte or at `count`, whichever comes first. When `from` is at or past
    // `count`, the result is the empty quoted text "".
    for (int i = from; i < count && d[i]; ++i) s += char(d[i]);
    return "\"" + PanelTextToUtf8(s) + "\"";
}

}  // namespace

std::string PanelTextToUtf8(const std::string &panel) {
    // Panel codes 0x80..0x9B back to Latin-1 letters, as the panel shows them.
    static const unsigned kBack[0x1C] = {0xE1, 0xE0, 0xE9, 0xE8, 0xED, 0xEC, 0xF3, 0xF2, 0xFA, 0xF9, 0xD1,
                                         0xC7, '?',  0xDF, '?',  '?',  0xE2, 0xE4, 0xEA, '?',  0xEE, 0xEF,
                                         0xF4, 0xF6, 0xFB, 0xFC, 0xF1, 0xE7};
    std::string out;
    // Each byte is classified on its own. Printable ASCII is copied as it is, the 28 codes
    // 0x80..0x9B are looked up in kBack (index c - 0x80), and anything else is written as \x with
    // two upper-case hex digits, so 0x0A becomes "\x0A".
    for (unsigned char c : panel) {
        if (c >= 0x20 && c < 0x7F) out += char(c);
        else if (c >= 0x80 && c < 0x9C) AppendUtf8(out, kBack[c - 0x80]);
        else out += "\\x" + Hex(c);
    }
    return out;
}

std::string DescribePacket(const uint8_t *d, int n, bool fromPanel) {
    // With fewer than three bytes there is no command byte to branch on.
    if (n < 3) return "short packet";
    const uint8_t a = d[0], c = d[2];
    // Fields past the end read as 0, so a short packet never reads beyond `n`, and a missing flag
    // byte reads as off (for example, " repeat: " rather than " press: ").
    auto at = [&](int i) -> int { return i < n ? d[i] : 0; };
    // The tests run in order and the first match wins. For example, a panel packet to address 0
    // with command 0x21 returns "setup request" at the switch below, so the amplifier test further
    // down only describes 0x21 and 0x22 for other addresses.
    if (fromPanel) {
        if (a == 0x7F && c == 0x07) return "system poll 07";
        if (a == 0x7F && c == 0x02) return "system poll 02";
        if (c == 0x23 && n == 3) return "room poll from " + Hex(a);
        if (c == 0x34 && n == 3) return "partner poll to " + Hex(a);
        if (c == 0x3D) return "party " + Num(at(3)) + " via partner " + Hex(a);
        if (c == 0x50) {
            const int key = at(6);
            std::string what = key == 0x3F ? "source select " + Num(at(5))
                               : key == 0x10 ? "volume up"
                               : key == 0x11 ? "volume down"
                               : key == 0x0C ? "off"
                               : key == 13 ? "mute"
                               : "key " + Num(key) + " (source " + Num(at(5)) + ")";
            // This overrides the source-select text only when the source byte is 0xFE, which is
            // why it follows the chained choice.
            if (key == 0x3F && at(5) == 0xFE) what = "power on";
            return "key to " + Hex(a) + " mask " + Hex(uint8_t(at(3))) + (at(4) ? " press: " : " repeat: ") + what;
        }
        if (a == kSimPageTarget) {
            // at(3) is a byte, so it is never negative and only the upper bound needs checking.
            if (c == kSimCmdAction) return std::string("page soft key: ") + (at(3) < kSimActionCount ? kSimActionNames[at(3)] : "?");
            if (c == kSimCmdTouch) return "page touch row " + Num(at(3));
            if (c == kSimCmdChar) return "page character " + Hex(uint8_t(at(3)));
            // The cast shows the step as signed, so 0xFE prints as -2.
            if (c == kSimCmdJog) return "page jog " + Num(int8_t(at(3)));
        }
        if (a == 0) {
            switch (c) {
            case 0x20: return "menu request mask " + Hex(uint8_t(at(3))) + " (also the group answer)";
            case 0x21: return "setup request mask " + Hex(uint8_t(at(3)));
            case 0x24: return "source request mask " + Hex(uint8_t(at(3)));
            case 0x26: return "amplifier request";
            case 0x27: return "timer request mask " + Hex(uint8_t(at(3)));
            case 0x2D: return "command 2D";
            case 0x2F: return "power on (group 1)";
            case 0x31: return at(3) == 0x7F ? "system off" : "power off (group 1)";
            }
        }
        if (c == 0x21 || c == 0x22)
            return std::string("amplifier ") + (c == 0x22 ? "up " : "down ") +
                   (at(3) == 1 ? "balance" : at(3) == 2 ? "bass" : at(3) == 3 ? "treble" : "?") + " room " + Hex(a);
        return "command " + Hex(c) + " to " + Hex(a);
    }
    // Packets from the central unit: address 0x7F is a system message, addresses without the high
    // bit are answers, and addresses with it are group messages prefixed with "[AA] ".
    if (a == 0x7F) {
        switch (c) {
        case 0x02: return "answer to system poll 02";
        case 0x03: return "leave local page, groups " + Hex(uint8_t(at(3)));
        case 0x07: return "answer to system poll 07";
        // The room address is printed as four dotted decimals from bytes 5..8, after the hex byte
        // at index 4.
        case 0x09: return "room address " + Hex(uint8_t(at(4))) + " = " + Num(at(5)) + "." + Num(at(6)) + "." +
                          Num(at(7)) + "." + Num(at(8));
        case 0x12: return "power broadcast " + Hex(uint8_t(at(3)));
        case 0x14: return "clear info text";
        }
        return "system message " + Hex(c);
    }
    if (!(a & 0x80)) return "answer " + Hex(c) + " from " + Hex(a);
    const std::string g = "[" + Hex(a) + "] ";
    switch (c) {
    case 0x80:
        return g + "soft key " + Num(at(3)) + " symbol " + Num(at(8)) + " " + PacketText(d, 9, n) +
               (at(4) ? " press " + Hex(uint8_t(at(4))) + " arg " + Num(at(7)) : " (no action)");
    case 0x81: return g + "jog " + (at(4) ? "command " + Hex(uint8_t(at(4))) : std::string("off"));
    case 0x82:
        // Capping the end at 6 limits the text to the single byte at index 5.
        if (at(4) == 0x02) return g + "ticker item " + Num(at(3)) + " char " + PacketText(d, 5, std::min(n, 6));
        if (at(4) == 0x03) return g + "bar item " + Num(at(3)) + " at " + Num(int8_t(at(5))) + " of +-" + Num(at(6));
        // These three item numbers are printed as the number in byte 4 instead of as text.
        if (at(3) == 41 || at(3) == 42 || at(3) == 111) return g + "value item " + Num(at(3)) + " = " + Num(at(4));
        return g + "text item " + Num(at(3)) + " " + PacketText(d, 4, n);
    case 0x83: return g + "room " + Num(at(3)) + " type " + Num(at(4)) + " " + PacketText(d, 5, n);
    case 0x85: return g + "touch items " + Num(at(5)) + ".." + Num(at(6)) + " command " + Hex(uint8_t(at(4)));
    case 0x86: return g + "character entry command " + Hex(uint8_t(at(4)));
    case 0x87: return g + "scrolling item " + Num(at(3)) + " delay " + Num(at(4));
    case 0x88: return g + "scrolling text item " + Num(at(3)) + " " + PacketText(d, 4, n);
    case 0x89: return g + "page clear";
    case 0x9F: return g + "long text part flag " + Num(at(3)) + " " + PacketText(d, 4, n);
    case 0xA2: return g + "group query " + Hex(uint8_t(at(3)));
    case 0xA3:
        // Balance, bass and treble are read as signed bytes, so 0xFF prints as -1. Mute is taken
        // from byte 11, and byte 10 is not shown.
        return g + "room status " + Hex(uint8_t(at(3))) + (at(4) ? " on" : " off") + (at(5) ? " local" : "") +
               " vol " + Num(at(6)) + " bal " + Num(int8_t(at(7))) + " bass " + Num(int8_t(at(8))) + " treble " +
               Num(int8_t(at(9))) + (at(11) ? " mute" : "");
    case 0xF0: return g + "source name " + PacketText(d, 3, n);
    case 0xF1: return g + "info text " + PacketText(d, 3, n);
    case 0xF3: return g + "room marks";
    // d[1] is read directly, because n >= 3 here.
    case 0xF6: return g + "partner " + Hex(d[1]);
    case 0xFB: return g + "show source page";
    }
    // Any other command from a group address falls back to its hex code.
    return g + "group message " + Hex(c);
}

}  // namespace kel
