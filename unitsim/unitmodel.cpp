/*
 * Reads scenario text into rooms, sources, soft keys, list entries and timed commands, and
 * simulates the central unit that serves them. Scenario::Parse builds a full scenario from the
 * built-in default and commits it only on success. UnitModel keeps that scenario as live room
 * state, plus one Panel record per connection in panels_, keyed by panel id. Receive decodes each
 * incoming packet and dispatches it to KeyPacket, DoAction, Touch, Char, Jog or the unit commands.
 * These change Room fields, then call RoomChanged or SendStatus to push status and Draw to rebuild
 * pages, and every packet leaves through Send to the Emit callback. Tick advances the clock, the
 * sleep timers and the ticker. Receive drops packets for ids that were not opened with OpenPanel.
 */
#include "unitmodel.h"

#include "packetdecode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace unitsim {

// Symbol numbers of the panel's soft-key tabs used on the simulator's pages.
namespace sym {
// These numbers travel as the symbol byte of a soft-key definition built by SoftKeyDef.
constexpr uint8_t kMinus = 64;      // step down / left
constexpr uint8_t kPlus = 65;       // step up / right
constexpr uint8_t kSource = 59;     // source input
constexpr uint8_t kPlay = 10;       // play / pause
constexpr uint8_t kNextTrack = 5;
constexpr uint8_t kPrevTrack = 6;
constexpr uint8_t kUp = 13, kDown = 14, kLeft = 15, kRight = 16;
constexpr uint8_t kBack = 22;
constexpr uint8_t kMenu = 24;
constexpr uint8_t kSave = 25;       // check mark
constexpr uint8_t kCancel = 26;     // cross
constexpr uint8_t kVolumeDown = 29, kVolumeUp = 30;
constexpr uint8_t kMute = 31;
constexpr uint8_t kPower = 32;
constexpr uint8_t kShuffle = 12;
constexpr uint8_t kOk = 62;
constexpr uint8_t kNone = 90;       // a tab without symbol
}  // namespace sym

// Display items of the panel used here.
namespace item {
// These ids are the first data byte of the 0x82 item packets sent through Text and SendGroup.
constexpr uint8_t kHeaderLeft = 21, kTitle = 22, kHeaderRight = 23;
constexpr uint8_t kBig = 41, kDial = 42;
constexpr uint8_t kLine1 = 51, kLine2 = 52, kLine3 = 53, kLine4 = 54;
constexpr uint8_t kFooterRight = 123;
}  // namespace item

// Rooms 1..32 come in groups of eight, and group g gets addresses 16*g to 16*g+7. Room 1 gives
// 0x10, room 9 gives g=2 and 0x20, and room 32 gives g=4 and 0x47. Room 0 and out-of-range indexes
// give 0.
uint8_t RoomAddress(int i) {
    if (i <= 0 || i > 32) return 0;
    const int g = (i - 1) / 8 + 1;
    return uint8_t(16 * g + (i - 1) % 8);
}

// Returns the bit of the room's group. Rooms 1..8 give 2, rooms 9..16 give 4 and rooms 25..32 give
// 16. Room 0 and out-of-range indexes give 1.
uint8_t RoomGroupMask(int i) {
    if (i <= 0 || i > 32) return 1;
    return uint8_t(1 << ((i - 1) / 8 + 1));
}

// Does a linear search over all room indexes. Address 0 resolves to index 0, since RoomAddress(0)
// is 0 and is checked first. An address no room has gives -1.
int RoomIndexOfAddress(uint8_t a) {
    for (int i = 0; i < kRoomCount; ++i)
        if (RoomAddress(i) == a) return i;
    return -1;
}

namespace {

// Host code (Latin-1) to panel code for 0x80..0xFF; 0 where the panel has none.
uint8_t PanelCodeOf(unsigned c) {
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

std::string Num(int v) { return std::to_string(v); }

// A text as packet data: its bytes and the terminating zero.
Bytes Z(const std::string &text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

// Base 0 lets strtol accept 0x-prefixed hex and leading-zero octal as well as decimal. Trailing
// characters and values beyond ±1e9 are rejected, which keeps the result within int.
bool ParseInt(const std::string &s, int &v) {
    if (s.empty()) return false;
    char *end = nullptr;
    const long x = std::strtol(s.c_str(), &end, 0);
    if (*end != '\0' || x < -1000000000L || x > 1000000000L) return false;
    v = int(x);
    return true;
}

bool ParseOnOff(const std::string &s, bool &v) {
    // The comma expression stores the flag and then returns true.
    if (s == "on" || s == "1" || s == "yes") return v = true, true;
    if (s == "off" || s == "0" || s == "no") return v = false, true;
    return false;
}

bool ParseIPv4(const std::string &s, std::array<uint8_t, 4> &out) {
    int parts[4];
    char tail;
    if (std::sscanf(s.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) return false;
    for (int i = 0; i < 4; ++i) {
        if (parts[i] < 0 || parts[i] > 255) return false;
        out[size_t(i)] = uint8_t(parts[i]);
    }
    return true;
}

// Splits a scenario line into words; "quoted text" is one word (a backslash
// takes the next character as it is), # starts a comment outside quotes.
bool SplitWords(const std::string &line, std::vector<std::string> &words, std::string *error) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Space, tab and carriage return separate words. Skipping \r lets files with CRLF line
        // ends read the same.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string w;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // A backslash as the very last character is not treated as an escape. It is kept
                // as text, and the quote is then reported as unterminated.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    w += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    w += line[i++];
                }
            }
            if (!closed) {
                *error = "unterminated quoted text";
                return false;
            }
            // An empty pair of quotes still yields a word, an empty one.
            words.push_back(w);
        } else {
            // An unquoted word runs up to the next separator, so quotes inside it are kept
            // literally.
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
            words.push_back(line.substr(i, j - i));
            i = j;
        }
    }
    return true;
}

// ActionFromName turns a position in this table into Action(i), so the table order must match the
// Action enum.
const char *const *const kActionNames = kel::kSimActionNames;
const int kActionCount = kel::kSimActionCount;

}  // namespace

// Decodes UTF-8 by hand from the length of each lead byte. For example, C3 A9 gives cp = (0x03 <<
// 6) | 0x29 = 0xE9, which PanelCodeOf then looks up. Continuation bytes are not checked, and an
// invalid lead byte counts as one replacement character.
std::string ToPanelText(const std::string &utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = uint8_t(utf8[i]);
        unsigned cp;
        size_t len;
        if (c < 0x80) cp = c, len = 1;
        else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, len = 2;
        else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, len = 3;
        else if ((c & 0xF8) == 0xF0) cp = c & 0x07, len = 4;
        else cp = 0xFFFD, len = 1;
        // A sequence cut off by the end of the string uses only the bytes left and becomes U+FFFD.
        // That is above 0xFF, so it comes out as '_'.
        if (i + len > utf8.size()) len = utf8.size() - i, cp = 0xFFFD;
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (uint8_t(utf8[i + k]) & 0x3F);
        i += len;
        if (cp < 0x20) continue;  // no control bytes: they format item strings
        if (cp < 0x80) {
            out += char(cp);
        } else {
            // Code points above 0xFF, and Latin-1 ones without a panel code, become '_'.
            const uint8_t p = cp <= 0xFF ? PanelCodeOf(cp) : 0;
            out += p ? char(p) : '_';
        }
    }
    return out;
}

std::string FromPanelText(const std::string &panel) { return kel::PanelTextToUtf8(panel); }

// The search is linear. ok may be null, and an unknown name yields Action::None.
Action ActionFromName(const std::string &name, bool *ok) {
    for (int i = 0; i < kActionCount; ++i) {
        if (name == kActionNames[i]) {
            if (ok) *ok = true;
            return Action(i);
        }
    }
    if (ok) *ok = false;
    return Action::None;
}

// ---------------------------------------------------------------- scenario

const Source *Scenario::FindSource(uint8_t code) const {
    // Returns the first source with this code. Parse rejects duplicate codes, so there is at most
    // one. The pointer lives only as long as sources is left unchanged.
    for (const Source &s : sources)
        if (s.code == code) return &s;
    return nullptr;
}

// Builds the installation used when no scenario file is given. Parse also starts from it. The main
// room has type 2, rooms 1..4 have type 1, and only room 1 starts powered, at volume 18.
Scenario Scenario::Default() {
    Scenario s;
    s.unitName = "Demo House";
    s.ticker = "Welcome home - today sunny, up to 21 degrees - news at every full hour";
    s.rooms[0].type = 2;
    s.rooms[0].name = "Main Room";
    const char *names[] = {"Living Room", "Kitchen", "Bedroom", "Office"};
    for (int i = 1; i <= 4; ++i) {
        s.rooms[size_t(i)].name = names[i - 1];
        s.rooms[size_t(i)].type = 1;
    }
    s.rooms[1].power = true;
    s.rooms[1].volume = 18;

    // Positional initialisation in the SoftKey order used throughout: symbol, action, label.
    auto key = [](uint8_t symbol, Action a, const char *label) { return SoftKey{symbol, a, label}; };
    const SoftKey none{};
    // Code 17 is also the code for which DrawMain shows a preset number in the header.
    Source tuner{17, "Tuner", false, {}, {}};
    tuner.keys = {key(sym::kLeft, Action::Previous, "Preset"), key(sym::kRight, Action::Next, "Preset"),
                  key(sym::kVolumeDown, Action::VolumeDown, "Volume"), key(sym::kVolumeUp, Action::VolumeUp, "Volume"),
                  key(sym::kMute, Action::Mute, "Mute"), key(sym::kSource, Action::Sources, "Sources"),
                  key(sym::kMenu, Action::Menu, "Menu"), key(sym::kPower, Action::PowerOff, "Off")};
    tuner.entries = {{"Radio Nova", "FM 98.40", "Morning show with news, weather and traffic every half hour"},
                     {"Classic 1", "FM 101.20", "Symphony No. 7 in A major, second movement: Allegretto"},
                     {"Jazz Lounge", "DAB 11C", "Late night jazz with live recordings from the old harbour club"}};
    Source player{7, "Server", false, {}, {}};
    player.keys = {key(sym::kPrevTrack, Action::Previous, "Track"), key(sym::kNextTrack, Action::Next, "Track"),
                   key(sym::kVolumeDown, Action::VolumeDown, "Volume"), key(sym::kVolumeUp, Action::VolumeUp, "Volume"),
                   key(sym::kPlay, Action::PlayPause, "Play"), key(sym::kShuffle, Action::Shuffle, "Shuffle"),
                   key(sym::kMenu, Action::Menu, "Menu"), key(sym::kPower, Action::PowerOff, "Off")};
    player.entries = {{"The Blue Notes", "Harbour Lights", "A very long title that does not fit on the panel"},
                      {"Anna Field", "Northern Sky", "Walking home through the rain on a summer evening"},
                      {"Trio Sol", "Live at Noon", "Improvisation on a theme"}};
    // CD reuses the server player's soft keys and changes only its code, name and list.
    Source cd = player;
    cd.code = 20;
    cd.name = "CD";
    cd.entries = {{"Track 1", "Disc 1", "Overture and opening scene of the first act"},
                  {"Track 2", "Disc 1", "Aria"}};
    Source tv{0, "TV", true, {}, {}};
    tv.keys = {key(sym::kVolumeDown, Action::VolumeDown, "Volume"), key(sym::kVolumeUp, Action::VolumeUp, "Volume"),
               key(sym::kMute, Action::Mute, "Mute"), key(sym::kSource, Action::Sources, "Sources"),
               none, none, key(sym::kMenu, Action::Menu, "Menu"), key(sym::kPower, Action::PowerOff, "Off")};
    tv.entries = {{"Channel 1", "HDMI 1", "Evening news followed by the weather forecast for the week"}};
    Source video = tv;
    video.code = 3;
    video.name = "Video";
    video.entries = {{"Player", "HDMI 2", "Feature film"}};
    Source aux2 = tuner;
    aux2.code = 21;
    aux2.name = "Aux2";
    // The preset keys of the copied tuner become empty tabs, because a line input has no presets.
    aux2.keys[0] = aux2.keys[1] = none;
    aux2.entries = {{"Line in", "Aux 2", "External input"}};
    Source aux3 = aux2;
    aux3.code = 22;
    aux3.name = "Aux3";
    aux3.entries = {{"Line in", "Aux 3", "External input"}};
    // The first source listed is the fallback for any room whose source code is not defined.
    s.sources = {tuner, cd, player, tv, video, aux2, aux3};
    return s;
}

// Parses one key=value room setting into room. It splits at the first '=', so a value may contain
// further '=' signs, and error must not be null. For example, "volume=41" fails with "volume must
// be a number from 0 to 40".
bool ApplyRoomSetting(const std::string &setting, Room &room, std::string *error) {
    const size_t eq = setting.find('=');
    if (eq == std::string::npos) {
        *error = "expected key=value, got \"" + setting + "\"";
        return false;
    }
    const std::string key = setting.substr(0, eq), value = setting.substr(eq + 1);
    int n = 0;
    bool b = false;
    auto range = [&](int lo, int hi) {
        if (!ParseInt(value, n) || n < lo || n > hi) {
            *error = key + " must be a number from " + Num(lo) + " to " + Num(hi);
            return false;
        }
        return true;
    };
    auto flag = [&]() {
        if (!ParseOnOff(value, b)) {
            *error = key + " must be on or off";
            return false;
        }
        return true;
    };
    if (key == "type") {
        if (!range(0, 255)) return false;
        room.type = n;
    } else if (key == "address") {
        // An empty address removes the room's address, so no address packet is sent for it.
        if (value.empty()) {
            // A failed parse returns at once, so the caller must drop or replace the room it
            // passed in.
            room.hasAddress = false;
        } else if (!ParseIPv4(value, room.address)) {
            *error = "address must be a dotted IPv4 address";
            return false;
        } else {
            room.hasAddress = true;
        }
    } else if (key == "power") {
        if (!flag()) return false;
        room.power = b;
    } else if (key == "local") {
        if (!flag()) return false;
        room.local = b;
    } else if (key == "mute") {
        if (!flag()) return false;
        room.mute = b;
    } else if (key == "localsource") {
        if (!range(0, 2)) return false;
        room.localSource = uint8_t(n);
    } else if (key == "volume") {
        if (!range(0, 40)) return false;
        room.volume = n;
    } else if (key == "balance") {
        if (!range(-9, 9)) return false;
        room.balance = n;
    } else if (key == "bass") {
        if (!range(-7, 7)) return false;
        room.bass = n;
    } else if (key == "treble") {
        if (!range(-7, 7)) return false;
        room.treble = n;
    } else if (key == "source") {
        if (!range(0, 255)) return false;
        // The source code is not checked here. Parse and the constructor move unknown codes to the
        // first source, and SetRoom rejects them.
        room.source = uint8_t(n);
        // A new source starts at its first list entry.
        room.entry = 0;
    } else if (key == "sleep") {
        if (!range(0, 99)) return false;
        room.sleepMinutes = n;
        // Sets the countdown Tick runs down. For example, sleep=5 gives 300000 ms.
        room.sleepMsLeft = int64_t(n) * 60000;
    } else {
        *error = "unknown room setting \"" + key + "\"";
        return false;
    }
    return true;
}

namespace {

// Checks a timed command's words when the file is read, without running it. w must not be empty;
// Parse guarantees at least one word.
bool CheckCommand(const std::vector<std::string> &w, std::string *error) {
    const std::string &c = w[0];
    if (c == "silent" || c == "keepalive" || c == "close" || c == "refuse" || c == "accept" || c == "systemoff" ||
        c == "rooms")
        return w.size() == 1 || (*error = c + " takes no argument", false);
    if (c == "pieces" || c == "garbage") {
        bool b;
        if (w.size() == 2 && ParseOnOff(w[1], b)) return true;
        *error = c + " needs on or off";
        return false;
    }
    if (c == "send" || c == "marked") {
        if (w.size() < 2) {
            *error = c + " needs the bytes of a packet in hex";
            return false;
        }
        for (size_t i = 1; i < w.size(); ++i) {
            int v;
            // Each byte is written in bare hex, so "7f" becomes "0x7f", which is 127. A word
            // already starting with 0x fails, because it turns into "0x0x..".
            if (!ParseInt("0x" + w[i], v) || v < 0 || v > 255) {
                *error = "\"" + w[i] + "\" is not a hex byte";
                return false;
            }
        }
        return true;
    }
    if (c == "room") {
        int idx;
        if (w.size() < 3 || !ParseInt(w[1], idx) || idx < 0 || idx > 32) {
            *error = "room needs a room index 0..32 and settings";
            return false;
        }
        // The settings are tried on a scratch room, so checking them changes no scenario state.
        Room scratch;
        for (size_t i = 2; i < w.size(); ++i)
            if (!ApplyRoomSetting(w[i], scratch, error)) return false;
        return true;
    }
    *error = "unknown command \"" + c + "\"";
    return false;
}

}  // namespace

// Reads a scenario line by line on top of a copy of Default. The first room line clears rooms
// 1..32, and the first source line clears the default sources. *this changes only on success.
// error may be null, and messages carry the line number.
bool Scenario::Parse(const std::string &text, std::string *error) {
    std::string dummy;
    if (!error) error = &dummy;
    Scenario s = Default();
    bool sawRoom = false, sawSource = false;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string &msg) {
        *error = "line " + Num(lineNo) + ": " + msg;
        return false;
    };
    std::vector<std::string> w;
    while (std::getline(in, line)) {
        ++lineNo;
        std::string err;
        if (!SplitWords(line, w, &err)) return fail(err);
        if (w.empty()) continue;
        const std::string &k = w[0];
        int n = 0;
        if (k == "name") {
            if (w.size() != 2) return fail("name needs one text");
            s.unitName = ToPanelText(w[1]);
        } else if (k == "partner") {
            if (w.size() != 2 || !ParseInt(w[1], n) || n < 0 || n > 255) return fail("partner needs an address 0..255");
            s.partner = uint8_t(n);
        } else if (k == "ticker") {
            if (w.size() != 2) return fail("ticker needs one text");
            s.ticker = ToPanelText(w[1]);
        } else if (k == "room") {
            if (w.size() < 3 || !ParseInt(w[1], n) || n < 0 || n > 32) return fail("room needs an index 0..32 and a name");
            if (!sawRoom) {
                for (int i = 1; i < kRoomCount; ++i) s.rooms[size_t(i)] = Room{};
                sawRoom = true;
            }
            Room &r = s.rooms[size_t(n)];
            // Room 0 keeps its name and type; a room 0 line only applies its settings. For other
            // rooms the name is cut to 16 panel bytes, and an empty name gives type 0, so the room
            // is absent unless a later type= setting says otherwise.
            if (n > 0) {
                r.name = ToPanelText(w[2]).substr(0, 16);
                r.type = r.name.empty() ? 0 : 1;
            }
            for (size_t i = 3; i < w.size(); ++i)
                if (!ApplyRoomSetting(w[i], r, &err)) return fail(err);
        } else if (k == "source") {
            // Code 19 and 0xFE are refused because SelectSource reads them as local mode and power
            // on, so no source could be chosen under them.
            if (w.size() < 3 || w.size() > 4 || !ParseInt(w[1], n) || n < 0 || n > 255 || n == 0xFE || n == 19)
                return fail("source needs a code 0..255 (not 19 or 254), a name and optionally \"video\"");
            if (w.size() == 4 && w[3] != "video") return fail("unknown source option \"" + w[3] + "\"");
            if (!sawSource) {
                s.sources.clear();
                sawSource = true;
            }
            if (s.FindSource(uint8_t(n))) return fail("source " + Num(n) + " defined twice");
            Source src;
            src.code = uint8_t(n);
            src.name = ToPanelText(w[2]);
            src.video = w.size() == 4;
            // A new source starts with volume, menu and power on keys 1, 2, 7 and 8. Softkey lines
            // can replace any of these keys.
            src.keys[0] = {sym::kVolumeDown, Action::VolumeDown, "Volume"};
            src.keys[1] = {sym::kVolumeUp, Action::VolumeUp, "Volume"};
            src.keys[6] = {sym::kMenu, Action::Menu, "Menu"};
            src.keys[7] = {sym::kPower, Action::PowerOff, "Off"};
            s.sources.push_back(src);
        } else if (k == "softkey") {
            int key = 0, symbol = 0;
            if (w.size() != 6 || !ParseInt(w[1], n) || !ParseInt(w[2], key) || key < 1 || key > 8 ||
                !ParseInt(w[3], symbol) || symbol < 1 || symbol > 90)
                return fail("softkey needs: source code, key 1..8, symbol 1..90, action, label");
            Source *src = nullptr;
            for (Source &x : s.sources)
                if (x.code == n) src = &x;
            // sawSource limits softkey lines to sources defined earlier in this file, not to the
            // built-in ones.
            if (!src || !sawSource) return fail("softkey for a source not defined above");
            bool ok = false;
            const Action a = ActionFromName(w[4], &ok);
            if (!ok) return fail("unknown action \"" + w[4] + "\"");
            // Keys are numbered 1..8 in the file and stored at positions 0..7.
            src->keys[size_t(key - 1)] = {uint8_t(symbol), a, ToPanelText(w[5])};
        } else if (k == "entry") {
            if (w.size() != 5 || !ParseInt(w[1], n)) return fail("entry needs: source code, line 1, line 2, title");
            Source *src = nullptr;
            for (Source &x : s.sources)
                if (x.code == n) src = &x;
            if (!src || !sawSource) return fail("entry for a source not defined above");
            src->entries.push_back({ToPanelText(w[2]), ToPanelText(w[3]), ToPanelText(w[4])});
        } else if (k == "at") {
            if (w.size() < 3 || !ParseInt(w[1], n) || n < 0) return fail("at needs a time in ms and a command");
            Command c;
            c.atMs = n;
            c.line = lineNo;
            // Keeps only the command words after "at" and the time, and c.line records where the
            // command came from.
            c.words.assign(w.begin() + 2, w.end());
            if (!CheckCommand(c.words, &err)) return fail(err);
            s.timeline.push_back(c);
        } else {
            return fail("unknown keyword \"" + k + "\"");
        }
    }
    if (s.sources.empty()) return fail("no source defined");
    // Rooms whose source code no longer exists, such as default rooms after the sources were
    // redefined, move to the first source.
    for (Room &r : s.rooms)
        if (!s.FindSource(r.source)) r.source = s.sources[0].code;
    // stable_sort keeps commands with the same time in file order.
    std::stable_sort(s.timeline.begin(), s.timeline.end(),
                     [](const Command &a, const Command &b) { return a.atMs < b.atMs; });
    *this = std::move(s);
    return true;
}

// ---------------------------------------------------------------- model

UnitModel::UnitModel(Scenario scenario) : scenario_(std::move(scenario)) {
    // Does the same source fallback as Parse, for scenarios built in code, and skips it when there
    // are no sources at all.
    for (Room &r : scenario_.rooms)
        if (!scenario_.FindSource(r.source) && !scenario_.sources.empty()) r.source = scenario_.sources[0].code;
}

std::string UnitModel::Clock() const {
    // ClockText, when set, replaces the simulated clock.
    if (ClockText) return ClockText();
    // For example, clockMs_ = 90 min gives 720 + 90 = 810 minutes, which prints as "13:30". The
    // hours wrap at 24.
    const int64_t minutes = 12 * 60 + clockMs_ / 60000;  // a day that starts at noon
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", int(minutes / 60 % 24), int(minutes % 60));
    return text;
}

// Opening an id that is already open resets that panel to a fresh state.
void UnitModel::OpenPanel(int panel) { panels_[panel] = Panel{}; }

void UnitModel::ClosePanel(int panel) { panels_.erase(panel); }

int UnitModel::PanelRoom(int panel) const {
    auto it = panels_.find(panel);
    return it == panels_.end() ? -1 : it->second.room;
}

Room *UnitModel::PanelRoomState(int panel) {
    const int r = PanelRoom(panel);
    return r < 0 ? nullptr : &scenario_.rooms[size_t(r)];
}

void UnitModel::Send(int panel, Bytes packet) {
    // Without an Emit callback, packets are dropped.
    if (Emit) Emit(panel, packet);
}

// The first byte addresses the panel's group as 0x80 | mask, so mask 2 gives 0x82. A mask of 0
// becomes 0xFF. panels_[panel] creates an empty record for an unknown id.
void UnitModel::SendGroup(int panel, uint8_t command, const Bytes &data) {
    const Panel &p = panels_[panel];
    Bytes b = {uint8_t(0x80 | (p.mask ? p.mask : 0x7F)), 0xFF, command};
    b.insert(b.end(), data.begin(), data.end());
    Send(panel, std::move(b));
}

void UnitModel::Text(int panel, uint8_t id, const std::string &text) {
    Bytes d = {id};
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0);
    SendGroup(panel, 0x82, d);
}

// The data holds the key number, the command sent on press (0 for an empty tab), the command
// repeated while held, the target, the action number, the symbol and the label. The panel sends
// the action number back as a kCmdAction packet to kPageTarget, which Receive hands to DoAction.
void UnitModel::SoftKeyDef(int panel, int n, const SoftKey &k) {
    // Repeating actions send the same packet again while the key is held.
    const bool repeats = k.action == Action::VolumeDown || k.action == Action::VolumeUp ||
                         (k.action >= Action::BalanceDown && k.action <= Action::TrebleUp);
    const uint8_t press = k.action == Action::None ? 0 : kCmdAction;
    Bytes d = {uint8_t(n), press, uint8_t(repeats ? kCmdAction : 0), kPageTarget, uint8_t(k.action), k.symbol};
    d.insert(d.end(), k.label.begin(), k.label.end());
    d.push_back(0);
    SendGroup(panel, 0x80, d);
}

// Goes through rooms 1..32, sending even absent ones with type 0 and no name. Room addresses
// follow only for present rooms that have one. Room 0 is not sent.
void UnitModel::SendRooms(int panel) {
    for (int i = 1; i <= 32; ++i) {
        const Room &r = scenario_.rooms[size_t(i)];
        Bytes d = {uint8_t(i), uint8_t(r.type)};
        if (r.type) d.insert(d.end(), r.name.begin(), r.name.end());
        d.push_back(0);
        Bytes b = {0xFF, 0xFF, 0x83};
        b.insert(b.end(), d.begin(), d.end());
        Send(panel, b);
    }
    for (int i = 1; i <= 32; ++i) {
        const Room &r = scenario_.rooms[size_t(i)];
        if (r.type && r.hasAddress)
            Send(panel, {0x7F, 0xFF, 0x09, 12, RoomAddress(i), r.address[0], r.address[1], r.address[2], r.address[3]});
    }
}

// The panel is marked announced before anything is sent, so Receive calls this only once per
// connection.
void UnitModel::Announce(int panel) {
    Panel &p = panels_[panel];
    p.announced = true;
    SendRooms(panel);
    // A partner of 0xFF means there is none.
    if (scenario_.partner != 0xFF) Send(panel, {0xFF, scenario_.partner, 0xF6});
    // Ask for the panel's group; its answer comes as a menu request with the bits.
    p.awaitingGroupAnswer = true;
    Send(panel, {0xFF, 0xFF, 0xA2, 0x1F});
    if (p.room >= 0) {
        SendStatusTo(panel, p.room);
        Draw(panel);
    }
}

// Signed settings go out as two's-complement bytes, so a balance of -3 is sent as 0xFD.
void UnitModel::SendStatusTo(int panel, int index) {
    const Room &r = scenario_.rooms[size_t(index)];
    Send(panel, {0xFF, 0xFF, 0xA3, RoomAddress(index), uint8_t(r.power), uint8_t(r.local), uint8_t(r.volume),
                 uint8_t(int8_t(r.balance)), uint8_t(int8_t(r.bass)), uint8_t(int8_t(r.treble)), r.localSource,
                 uint8_t(r.mute)});
}

void UnitModel::SendStatus(int index) {
    // Status goes to every panel bound to any room, not only to the panels in this room.
    for (auto &[id, p] : panels_)
        if (p.room >= 0) SendStatusTo(id, index);
}

// Pushes the room's status to every bound panel, then redraws the panels that show this room.
void UnitModel::RoomChanged(int index) {
    SendStatus(index);
    std::vector<int> ids;
    for (auto &[id, p] : panels_)
        if (p.room == index) ids.push_back(id);
    for (int id : ids) Draw(id);
}

// Choosing the same room again does nothing, so repeated key packets cause no redraw. A move to
// room 10 sets the mask to 4 and returns the page to Main.
void UnitModel::SetPanelRoom(int panel, int index) {
    Panel &p = panels_[panel];
    if (index < 0 || index >= kRoomCount || p.room == index) return;
    p.room = index;
    // A room of type 2 may be served with group 1 (the panel then says so).
    if (!(p.mask == 1 && scenario_.rooms[size_t(index)].type == 2)) p.mask = RoomGroupMask(index);
    p.page = Page::Main;
    SendStatusTo(panel, index);
    Draw(panel);
}

void UnitModel::ShowPage(int panel, Page page) {
    Panel &p = panels_[panel];
    Room *r = PanelRoomState(panel);
    if (!r) return;
    // Leave a page the panel shows by itself, so that this page is visible.
    if (!r->local) Send(panel, {0x7F, 0xFF, 0x03, p.mask});
    p.page = page;
    p.selected = 0;
    // The rename buffer starts from the room's current name.
    if (page == Page::Rename) p.rename = r->name;
    Draw(panel);
}

// ListSelect matches these exact texts, so a row renamed here must also be renamed there.
std::vector<std::string> UnitModel::ListRows(Page page) const {
    if (page == Page::Menu) return {"Sources", "Rooms", "Sleep timer", "Amplifier", "Rename", "About", "Back"};
    if (page == Page::Setup) return {"Amplifier", "Rename", "Sleep timer", "About", "Back"};
    return {};
}

// Checks run in order: no room means nothing is drawn, a room that is off blanks the panel, and a
// local room leaves the panel's own page alone. Only then is the current page drawn.
void UnitModel::Draw(int panel) {
    Panel &p = panels_[panel];
    Room *r = PanelRoomState(panel);
    if (!r) return;
    if (!r->power) {
        SendGroup(panel, 0x89, {});  // the panel goes dark; nothing to draw
        return;
    }
    if (r->local) return;  // the panel shows its own local page
    switch (p.page) {
    case Page::None:
    case Page::Main: p.page = Page::Main; DrawMain(panel, p, *r); break;
    case Page::Menu: DrawList(panel, p, "Menu", ListRows(Page::Menu)); break;
    case Page::Setup: DrawList(panel, p, "Setup", ListRows(Page::Setup)); break;
    case Page::Amplifier: DrawAmplifier(panel, p, *r); break;
    case Page::Timer: DrawTimer(panel, p, *r); break;
    case Page::Rename: DrawRename(panel, p); break;
    case Page::Rooms: DrawRooms(panel, p); break;
    case Page::About: DrawAbout(panel, p); break;
    }
}

// Each full redraw restarts the ticker from its first character. The entry index is taken modulo
// the list size, and an empty list shows blank lines.
void UnitModel::DrawMain(int panel, Panel &p, Room &r) {
    const Source *src = scenario_.FindSource(r.source);
    if (!src) return;
    p.tickerPos = 0;
    PageFrame(panel, src->name);
    Text(panel, item::kHeaderLeft, Clock());
    for (int i = 0; i < 8; ++i) SoftKeyDef(panel, i + 1, src->keys[size_t(i)]);
    const Entry none{};
    const Entry &e = src->entries.empty() ? none : src->entries[size_t(r.entry) % src->entries.size()];
    std::string right;
    // The tuner shows its preset, so entry 2 gives "P3". Other audio sources with more than one
    // entry show the play state and the entry number.
    if (src->code == 17) right = "P" + Num(r.entry + 1);
    else if (!src->video && src->entries.size() > 1) right = (r.playing ? "Play " : "Pause ") + Num(r.entry + 1);
    if (r.shuffle && !src->video) right = "Shuffle " + right;
    Text(panel, item::kHeaderRight, right);
    Text(panel, item::kLine1, e.line1);
    Text(panel, item::kLine2, e.line2);
    // A video source shows volume on a dial of 0..11. For example, volume 18 gives 18*11/40 = 4.
    // Audio shows the raw 0..40 value.
    if (src->video)
        SendGroup(panel, 0x82, {item::kDial, uint8_t(r.volume * 11 / 40), 0});
    else
        SendGroup(panel, 0x82, {item::kBig, uint8_t(r.volume), 0});
    // The title scrolls when it does not fit its line.
    Bytes def = {item::kLine3, 2, 0};
    def.push_back(0);  // no prefix
    SendGroup(panel, 0x87, def);
    Bytes title = {item::kLine3};
    // The title is cut to 63 bytes before it is sent.
    const std::string t = e.title.substr(0, 63);
    title.insert(title.end(), t.begin(), t.end());
    title.push_back(0);
    SendGroup(panel, 0x88, title);
    SendGroup(panel, 0x82, {item::kLine4, 0x02, 0x00});  // empty ticker
    Text(panel, item::kFooterRight, r.sleepMinutes ? "Sleep " + Num(r.sleepMinutes) : std::string());
    SendGroup(panel, 0xF0, Z(src->name));
}

void UnitModel::PageFrame(int panel, const std::string &title) {
    // Sends the same 0x89 command Draw uses for a room that is off, ahead of the page's items.
    SendGroup(panel, 0x89, {});
    Text(panel, item::kTitle, title);
    Text(panel, item::kHeaderRight, "");
}

// Draws up to seven rows as items 71..77 and marks the selected one with "> ". rows must not be
// empty, or the clamp range below would be inverted.
void UnitModel::DrawList(int panel, Panel &p, const char *title, const std::vector<std::string> &rows) {
    PageFrame(panel, title);
    const int n = int(std::min<size_t>(rows.size(), 7));
    p.selected = std::clamp(p.selected, 0, n - 1);
    for (int i = 0; i < n; ++i) Text(panel, uint8_t(71 + i), (i == p.selected ? "> " : "") + rows[size_t(i)]);
    SoftKeyDef(panel, 1, {sym::kUp, Action::MenuUp, "Up"});
    SoftKeyDef(panel, 2, {sym::kOk, Action::MenuSelect, "Select"});
    SoftKeyDef(panel, 3, {sym::kDown, Action::MenuDown, "Down"});
    for (int k = 4; k <= 7; ++k) SoftKeyDef(panel, k, {});
    SoftKeyDef(panel, 8, {sym::kBack, Action::Back, "Back"});
    // Enables touch on items 71..71+n-1 and the jog wheel, which come back as Touch and Jog.
    SendGroup(panel, 0x85, {kPageTarget, kCmdTouch, 71, uint8_t(71 + n - 1)});
    SendGroup(panel, 0x81, {kPageTarget, kCmdJog});
}

void UnitModel::DrawAmplifier(int panel, Panel &, Room &r) {
    PageFrame(panel, "Amplifier");
    SoftKeyDef(panel, 1, {sym::kMinus, Action::BalanceDown, "Balance"});
    SoftKeyDef(panel, 2, {sym::kPlus, Action::BalanceUp, "Balance"});
    SoftKeyDef(panel, 3, {sym::kMinus, Action::BassDown, "Bass"});
    SoftKeyDef(panel, 4, {sym::kPlus, Action::BassUp, "Bass"});
    SoftKeyDef(panel, 5, {sym::kMinus, Action::TrebleDown, "Treble"});
    SoftKeyDef(panel, 6, {sym::kPlus, Action::TrebleUp, "Treble"});
    SoftKeyDef(panel, 7, {});
    SoftKeyDef(panel, 8, {sym::kBack, Action::Back, "Back"});
    Text(panel, 31, "Balance");
    // Each bar sends its value and then its limit: 9 for balance and 7 for bass and treble, the
    // same bounds DoAction clamps to.
    SendGroup(panel, 0x82, {32, 0x03, uint8_t(int8_t(r.balance)), 9, 0});
    Text(panel, 14, "Bass");
    SendGroup(panel, 0x82, {15, 0x03, uint8_t(int8_t(r.bass)), 7, 0});
    Text(panel, 36, "Treble");
    SendGroup(panel, 0x82, {37, 0x03, uint8_t(int8_t(r.treble)), 7, 0});
}

void UnitModel::DrawTimer(int panel, Panel &, Room &r) {
    PageFrame(panel, "Sleep timer");
    Text(panel, 61, "Switch off in");
    SendGroup(panel, 0x82, {item::kBig, uint8_t(r.sleepMinutes), 0});
    Text(panel, 62, r.sleepMinutes ? "minutes" : "Timer off");
    // The timer moves in 15-minute steps. DoAction caps it at 90.
    SoftKeyDef(panel, 1, {sym::kMinus, Action::TimerDown, "-15 min"});
    SoftKeyDef(panel, 2, {sym::kPlus, Action::TimerUp, "+15 min"});
    for (int k = 3; k <= 6; ++k) SoftKeyDef(panel, k, {});
    SoftKeyDef(panel, 7, {sym::kCancel, Action::TimerOff, "Timer off"});
    SoftKeyDef(panel, 8, {sym::kBack, Action::Back, "Back"});
}

void UnitModel::DrawRename(int panel, Panel &p) {
    PageFrame(panel, "Rename room");
    Text(panel, 72, "Type a name:");
    Text(panel, 74, p.rename + "_");
    Text(panel, 76, "then press Save");
    SoftKeyDef(panel, 1, {sym::kLeft, Action::RenameErase, "Erase"});
    SoftKeyDef(panel, 2, {sym::kSave, Action::RenameSave, "Save"});
    for (int k = 3; k <= 7; ++k) SoftKeyDef(panel, k, {});
    SoftKeyDef(panel, 8, {sym::kBack, Action::Back, "Back"});
    // Turns on character input, so typed characters come back through Char.
    SendGroup(panel, 0x86, {kPageTarget, kCmdChar});
}

// Lists the main room and every room with a type, nine rows per page, as items 11..19. A \x01
// separates name and state.
void UnitModel::DrawRooms(int panel, Panel &p) {
    PageFrame(panel, "Rooms");
    std::vector<int> rooms;
    for (int i = 0; i < kRoomCount; ++i)
        if (i == 0 || scenario_.rooms[size_t(i)].type) rooms.push_back(i);
    // A start past the end wraps to the top, so "More" cycles. For example, with 12 rooms the
    // start goes 0, then 9, then 18, which wraps to 0.
    if (p.roomsFirst >= int(rooms.size())) p.roomsFirst = 0;
    int row = 0;
    for (size_t k = size_t(p.roomsFirst); k < rooms.size() && row < 9; ++k, ++row) {
        const Room &r = scenario_.rooms[size_t(rooms[k])];
        const std::string state = r.power ? (r.mute ? "mute" : "vol " + Num(r.volume)) : "off";
        Text(panel, uint8_t(11 + row), r.name + "\x01" + state);
    }
    SoftKeyDef(panel, 1, rooms.size() > 9 ? SoftKey{sym::kRight, Action::RoomsMore, "More"} : SoftKey{});
    for (int k = 2; k <= 7; ++k) SoftKeyDef(panel, k, {});
    SoftKeyDef(panel, 8, {sym::kBack, Action::Back, "Back"});
    if (row > 0) SendGroup(panel, 0x85, {kPageTarget, kCmdTouch, 11, uint8_t(11 + row - 1)});
}

void UnitModel::DrawAbout(int panel, Panel &) {
    PageFrame(panel, "About");
    int rooms = 0;
    // Counts rooms 1..32 that have a type. The row below adds one for the main room.
    for (int i = 1; i < kRoomCount; ++i) rooms += scenario_.rooms[size_t(i)].type ? 1 : 0;
    Text(panel, 71, scenario_.unitName);
    Text(panel, 72, "Simulated unit");
    Text(panel, 73, "Rooms\x01" + Num(rooms + 1));
    Text(panel, 74, "Sources\x01" + Num(int(scenario_.sources.size())));
    Text(panel, 75, "Panels\x01" + Num(int(panels_.size())));
    for (int k = 1; k <= 7; ++k) SoftKeyDef(panel, k, {});
    SoftKeyDef(panel, 8, {sym::kBack, Action::Back, "Back"});
    // The same in a long text, in three parts.
    const char *parts[] = {"This central unit is simulated. ", "It serves the rooms of its scenario ",
                           "and answers like the real one."};
    for (int i = 0; i < 3; ++i) {
        // The first byte is 1 while more parts follow and 0 on the last part.
        Bytes d = {uint8_t(i < 2 ? 1 : 0)};
        d.insert(d.end(), parts[i], parts[i] + std::strlen(parts[i]));
        d.push_back(0);
        SendGroup(panel, 0x9F, d);
    }
}

// Handles a source choice for room index. 0xFE powers the room on and leaves local mode. 19 and
// 0x1A..0x1C enter local mode with local source 0, 0, 1 and 2. A known code plays that source. Any
// other code changes nothing. The panel argument is unused.
void UnitModel::SelectSource(int panel, int index, uint8_t source) {
    Room &r = scenario_.rooms[size_t(index)];
    if (source == 0xFE) {
        // Power on: also the way out of local mode (the panel sends it before
        // its menu and source requests in local mode).
        r.power = true;
        r.local = false;
    } else if (source == 19 || (source >= 0x1A && source <= 0x1C)) {
        r.power = true;
        r.local = true;
        r.localSource = source == 19 ? 0 : uint8_t(source - 0x1A);
    } else if (const Source *src = scenario_.FindSource(source)) {
        r.power = true;
        r.local = false;
        // The list position resets only when the source really changes.
        if (r.source != source) r.entry = 0;
        r.source = source;
        for (auto &[id, p] : panels_)
            if (p.room == index) SendGroup(id, 0xF0, Z(src->name));
    } else {
        return;  // a source this unit does not have
    }
    // The status first: a panel leaves its own source page only once it
    // knows that the room is no longer in local mode.
    SendStatus(index);
    std::vector<int> ids;
    for (auto &[id, p] : panels_) {
        if (p.room != index) continue;
        ids.push_back(id);
        p.page = Page::Main;
        if (!r.local) Send(id, {0x7F, 0xFF, 0x03, p.mask});
    }
    for (int id : ids) Draw(id);
    (void)panel;
}

// Powers off every room, cancels its timer, sends 0x12 to every panel, then pushes status and
// redraws for the main room and each present room.
void UnitModel::SystemOff() {
    for (Room &r : scenario_.rooms) {
        r.power = false;
        r.sleepMinutes = 0;
        r.sleepMsLeft = 0;
    }
    for (auto &[id, p] : panels_) Send(id, {0x7F, 0xFF, 0x12, 0x00});
    for (int i = 0; i < kRoomCount; ++i)
        if (i == 0 || scenario_.rooms[size_t(i)].type) RoomChanged(i);
}

// Reads an 8-byte key packet: d[0] is the room address, d[3] the group mask, d[4] nonzero on the
// first press, d[5] the source and d[6] the key. Callers must supply at least 8 bytes.
void UnitModel::KeyPacket(int panel, const uint8_t *d) {
    Panel &p = panels_[panel];
    const uint8_t address = d[0], mask = d[3], first = d[4], source = d[5], key = d[6];
    // A mask of 0 leaves the known group unchanged.
    if (mask) p.mask = mask;
    int index = RoomIndexOfAddress(address);
    // Address 0 from a panel in a type-2 room stays in that room instead of moving to the main
    // room.
    if (address == 0 && p.room > 0 && scenario_.rooms[size_t(p.room)].type == 2) index = p.room;
    if (index < 0) return;
    SetPanelRoom(panel, index);
    Room &r = scenario_.rooms[size_t(index)];
    const Source *src = scenario_.FindSource(r.source);
    const int entries = src ? int(src->entries.size()) : 0;
    if (key == 0x3F) {
        if (first) SelectSource(panel, index, source);
        return;
    }
    // Volume steps act on repeats too. Only the volume item is resent to panels on the main page,
    // not the whole page.
    if (key == 0x10 || key == 0x11) {  // volume step, also repeated while held
        if (!r.power) return;
        r.volume = std::clamp(r.volume + (key == 0x10 ? 1 : -1), 0, 40);
        SendStatus(index);
        for (auto &[id, q] : panels_)
            if (q.room == index && q.page == Page::Main && src && !r.local)
                SendGroup(id, 0x82, src->video ? Bytes{item::kDial, uint8_t(r.volume * 11 / 40), 0}
                                               : Bytes{item::kBig, uint8_t(r.volume), 0});
        return;
    }
    // The remaining keys act on the first press only, and only while the room is on.
    if (!first || !r.power) return;
    if (key == 0x0C) {
        r.power = false;
        r.sleepMinutes = 0;
        r.sleepMsLeft = 0;
    } else if (key == 13) {
        r.mute = !r.mute;
        SendStatus(index);
        return;
    } else if (key <= 9 && entries > 0) {
        // Digit keys choose an entry directly: key 1 gives entry 0 and key 0 gives entry 9. Digits
        // past the end of the list are ignored.
        const int n = key == 0 ? 9 : key - 1;
        if (n >= entries) return;
        r.entry = n;
    } else if ((key == 32 || key == 33) && entries > 0) {
        // Keys 32 and 33 step forward and back with wrap. With 3 entries at entry 0, key 33 gives
        // (0+2)%3 = 2.
        r.entry = (r.entry + (key == 32 ? 1 : entries - 1)) % entries;
    } else {
        return;
    }
    RoomChanged(index);
}

// Runs the row at index row on the current list page. Out-of-range rows are ignored, and any row
// not named below, such as Back, returns to Main.
void UnitModel::ListSelect(int panel, int row) {
    Panel &p = panels_[panel];
    const std::vector<std::string> rows = ListRows(p.page);
    if (row < 0 || row >= int(rows.size())) return;
    const std::string &what = rows[size_t(row)];
    if (what == "Sources") {
        // Asks the panel's group to open its own source selection. Only the page is set to Main,
        // with no redraw.
        Send(panel, {uint8_t(0x80 | p.mask), 0xFF, 0xFB});
        p.page = Page::Main;
    } else if (what == "Rooms") {
        p.roomsFirst = 0;
        ShowPage(panel, Page::Rooms);
    } else if (what == "Sleep timer") {
        ShowPage(panel, Page::Timer);
    } else if (what == "Amplifier") {
        ShowPage(panel, Page::Amplifier);
    } else if (what == "Rename") {
        ShowPage(panel, Page::Rename);
    } else if (what == "About") {
        ShowPage(panel, Page::About);
    } else {
        ShowPage(panel, Page::Main);
    }
}

// Runs a soft-key action for the panel's room. A panel without a room is ignored, and the bool
// argument is unused.
void UnitModel::DoAction(int panel, Action a, bool) {
    Panel &p = panels_[panel];
    const int index = p.room;
    if (index < 0) return;
    Room &r = scenario_.rooms[size_t(index)];
    const Source *src = scenario_.FindSource(r.source);
    const int entries = src ? int(src->entries.size()) : 0;
    auto adjust = [&](int &v, int delta, int limit) {
        v = std::clamp(v + delta, -limit, limit);
        RoomChanged(index);
    };
    switch (a) {
    case Action::VolumeDown:
    case Action::VolumeUp: {
        // Volume is routed through KeyPacket as a first press of key 0x10 or 0x11, so the clamping
        // and partial redraw stay in one place.
        const uint8_t step[8] = {RoomAddress(index), 0xFF, 0x50, p.mask, 1, 0x10, uint8_t(a == Action::VolumeUp ? 0x10 : 0x11),
                                 RoomAddress(index)};
        KeyPacket(panel, step);
        break;
    }
    // Mute only pushes status; the page is not redrawn.
    case Action::Mute: r.mute = !r.mute; SendStatus(index); break;
    case Action::Previous:
    case Action::Next:
        if (entries > 0) {
            r.entry = (r.entry + (a == Action::Next ? 1 : entries - 1)) % entries;
            RoomChanged(index);
        }
        break;
    case Action::PlayPause: r.playing = !r.playing; RoomChanged(index); break;
    case Action::Shuffle: r.shuffle = !r.shuffle; RoomChanged(index); break;
    case Action::Menu: ShowPage(panel, Page::Menu); break;
    case Action::Back: ShowPage(panel, Page::Main); break;
    case Action::Sources: Send(panel, {uint8_t(0x80 | p.mask), 0xFF, 0xFB}); break;
    case Action::PowerOff:
        r.power = false;
        r.sleepMinutes = 0;
        r.sleepMsLeft = 0;
        RoomChanged(index);
        break;
    case Action::MenuUp:
    case Action::MenuDown: Jog(panel, a == Action::MenuUp ? -1 : 1); break;
    case Action::MenuSelect: ListSelect(panel, p.selected); break;
    case Action::BalanceDown: adjust(r.balance, -1, 9); break;
    case Action::BalanceUp: adjust(r.balance, 1, 9); break;
    case Action::BassDown: adjust(r.bass, -1, 7); break;
    case Action::BassUp: adjust(r.bass, 1, 7); break;
    case Action::TrebleDown: adjust(r.treble, -1, 7); break;
    case Action::TrebleUp: adjust(r.treble, 1, 7); break;
    case Action::TimerDown:
    case Action::TimerUp:
    case Action::TimerOff:
        // For example, 80 minutes plus 15 clamps to 90. The countdown restarts at the full minute
        // count.
        r.sleepMinutes = a == Action::TimerOff ? 0 : std::clamp(r.sleepMinutes + (a == Action::TimerUp ? 15 : -15), 0, 90);
        r.sleepMsLeft = int64_t(r.sleepMinutes) * 60000;
        RoomChanged(index);
        break;
    case Action::RenameErase:
        if (!p.rename.empty()) p.rename.pop_back();
        Draw(panel);
        break;
    case Action::RenameSave:
        // The main room's name cannot be changed. An empty buffer leaves the name as it was.
        if (index == 0) {
            SendGroup(panel, 0xF1, Z("The main room keeps its name"));
        } else if (!p.rename.empty()) {
            r.name = p.rename.substr(0, 16);
            // Names appear in every panel's room list, so the room table is resent to all panels.
            for (auto &[id, q] : panels_) SendRooms(id);
        }
        ShowPage(panel, Page::Main);
        break;
    // DrawRooms wraps the start back to 0 once it passes the last room.
    case Action::RoomsMore: p.roomsFirst += 9; Draw(panel); break;
    case Action::None: break;
    }
}

// Only the sign of direction counts, and pages without a list ignore it.
void UnitModel::Jog(int panel, int8_t direction) {
    Panel &p = panels_[panel];
    const int rows = int(ListRows(p.page).size());
    if (rows == 0) return;
    p.selected = std::clamp(p.selected + (direction > 0 ? 1 : -1), 0, std::min(rows, 7) - 1);
    Draw(panel);
}

// n is the touched row. On list pages it selects and runs that row. On the rooms page it toggles
// that room's power.
void UnitModel::Touch(int panel, int n) {
    Panel &p = panels_[panel];
    if (p.page == Page::Menu || p.page == Page::Setup) {
        p.selected = n;
        ListSelect(panel, n);
    } else if (p.page == Page::Rooms) {
        std::vector<int> rooms;
        for (int i = 0; i < kRoomCount; ++i)
            if (i == 0 || scenario_.rooms[size_t(i)].type) rooms.push_back(i);
        const size_t k = size_t(p.roomsFirst + n);
        if (n < 0 || n >= 9 || k >= rooms.size()) return;
        Room &r = scenario_.rooms[size_t(rooms[k])];
        r.power = !r.power;
        RoomChanged(rooms[k]);
        // RoomChanged redraws only panels showing the touched room, so this panel's room list is
        // redrawn here to show the new state.
        if (rooms[k] != p.room) Draw(panel);
    }
}

void UnitModel::Char(int panel, uint8_t c) {
    Panel &p = panels_[panel];
    if (p.page != Page::Rename) return;
    if (c == 0x08) {
        if (!p.rename.empty()) p.rename.pop_back();
    } else if (c >= 0x20 && c != 0x7F && p.rename.size() < 16 && (c < 0xA0)) {
        p.rename += char(c);
    } else {
        return;
    }
    Text(panel, 74, p.rename + "_");
}

// Decodes a packet: d[0] is the address, d[2] the command and d[3] the optional argument. The
// checks run in a fixed order, and the first match handles the packet and returns.
void UnitModel::Receive(int panel, const uint8_t *d, int count) {
    if (count < 3 || !panels_.count(panel)) return;
    Panel &p = panels_[panel];
    const uint8_t a = d[0], c = d[2];
    const uint8_t arg = count > 3 ? d[3] : 0;
    // Echoes the 0x07 packet. The first time a panel sends it, the panel also gets the room table
    // and setup through Announce.
    if (a == 0x7F && c == 0x07) {
        Send(panel, {0x7F, 0xFF, 0x07});
        if (!p.announced) Announce(panel);
        return;
    }
    if (a == 0x7F && c == 0x02) {
        Send(panel, {0x7F, 0xFF, 0x02});
        return;
    }
    // A bare 3-byte 0x23 from a room address other than 0 is acknowledged and binds the panel to
    // that room.
    if (c == 0x23 && count == 3 && RoomIndexOfAddress(a) > 0) {
        Send(panel, {a, 0xFF, 0x23});
        SetPanelRoom(panel, RoomIndexOfAddress(a));
        return;
    }
    if (c == 0x34 && a == scenario_.partner) {
        Send(panel, {a, 0xFF, 0x34});
        return;
    }
    // The group in the argument selects rooms by (i-1)/8+1, so group 1 means rooms 1..8. The main
    // room counts as group 0. Without a room of its own, the caller changes power but no sources.
    if (c == 0x3D && a == scenario_.partner && count >= 4) {
        // Party: every room of the group joins the source of the caller's room.
        const Room *own = PanelRoomState(panel);
        const int group = arg;
        for (int i = 0; i < kRoomCount; ++i) {
            Room &r = scenario_.rooms[size_t(i)];
            if ((i == 0 ? 0 : (i - 1) / 8 + 1) != group || (i && !r.type)) continue;
            r.power = true;
            r.local = false;
            if (own) r.source = own->source;
            RoomChanged(i);
        }
        const std::string info = "Party " + Num(group);
        SendGroup(panel, 0xF1, Z(info));
        return;
    }
    if (c == 0x50 && count >= 8) {
        KeyPacket(panel, d);
        return;
    }
    if (a == kPageTarget && count >= 4) {
        // Action numbers outside the name table are ignored.
        if (c == kCmdAction && arg < kActionCount) DoAction(panel, Action(arg), false);
        else if (c == kCmdTouch) Touch(panel, arg);
        else if (c == kCmdChar) Char(panel, arg);
        else if (c == kCmdJog) Jog(panel, int8_t(arg));
        return;
    }
    // The argument selects balance, bass or treble, and 0x22 raises or 0x21 lowers it. Only status
    // is sent. A 0x21 with address 0 skips this branch and opens the setup page below.
    if ((c == 0x21 || c == 0x22) && a != 0 && count >= 4) {  // the panel's own amplifier page
        const int index = RoomIndexOfAddress(a);
        if (index < 0) return;
        Room &r = scenario_.rooms[size_t(index)];
        const int delta = c == 0x22 ? 1 : -1;
        if (arg == 1) r.balance = std::clamp(r.balance + delta, -9, 9);
        else if (arg == 2) r.bass = std::clamp(r.bass + delta, -7, 7);
        else if (arg == 3) r.treble = std::clamp(r.treble + delta, -7, 7);
        else return;
        SendStatus(index);
        return;
    }
    if (a != 0) return;
    // Commands to the unit itself; group 1 powers the panel's room.
    int index = p.room >= 0 && (p.room == 0 || scenario_.rooms[size_t(p.room)].type == 2) ? p.room : 0;
    switch (c) {
    case 0x20:
        // The first 0x20 after Announce carries the group bits. A panel without a room that
        // answers group 1 is bound to the main room. Later 0x20 packets open the menu.
        if (p.awaitingGroupAnswer) {
            p.awaitingGroupAnswer = false;
            if (arg) p.mask = arg;
            if (p.room < 0 && arg == 1) SetPanelRoom(panel, 0);
        } else {
            ShowPage(panel, Page::Menu);
        }
        break;
    case 0x21: ShowPage(panel, Page::Setup); break;
    case 0x24: {
        Room *r = PanelRoomState(panel);
        // Powers the panel's room on if it was off, then asks the panel to show its source
        // selection.
        if (r && !r->power) {
            r->power = true;
            RoomChanged(p.room);
        }
        Send(panel, {uint8_t(0x80 | (p.mask ? p.mask : 0x7F)), 0xFF, 0xFB});
        break;
    }
    case 0x26: ShowPage(panel, Page::Amplifier); break;
    case 0x27: ShowPage(panel, Page::Timer); break;
    case 0x2D: ShowPage(panel, Page::About); break;
    case 0x2F:
        if (p.room < 0) SetPanelRoom(panel, index);
        scenario_.rooms[size_t(index)].power = true;
        RoomChanged(index);
        break;
    case 0x31:
        // An argument of 0x7F switches the whole system off. Any other argument switches off only
        // the room chosen above.
        if (arg == 0x7F) {
            SystemOff();
        } else {
            Room &r = scenario_.rooms[size_t(index)];
            r.power = false;
            r.sleepMinutes = 0;
            r.sleepMsLeft = 0;
            RoomChanged(index);
        }
        break;
    default: break;
    }
}

// Advances simulated time by ms. Zero or negative steps are ignored.
void UnitModel::Tick(int64_t ms) {
    if (ms <= 0) return;
    const int64_t minuteBefore = clockMs_ / 60000;
    clockMs_ += ms;
    for (int i = 0; i < kRoomCount; ++i) {
        Room &r = scenario_.rooms[size_t(i)];
        if (r.sleepMsLeft <= 0) continue;
        r.sleepMsLeft -= ms;
        // The remaining time is rounded up to whole minutes. For example, 299000 ms gives 5, and
        // the count drops to 4 only at 240000 ms. Redraws happen only when the count changes, and
        // 0 powers the room off.
        const int minutes = r.sleepMsLeft <= 0 ? 0 : int((r.sleepMsLeft + 59999) / 60000);
        if (minutes != r.sleepMinutes) {
            r.sleepMinutes = minutes;
            if (minutes == 0) r.power = false;
            RoomChanged(i);
        }
    }
    // The header clock is refreshed only when a minute boundary is crossed, and only on main pages
    // of powered rooms that are not local.
    if (clockMs_ / 60000 != minuteBefore) {
        for (auto &[id, p] : panels_)
            if (p.page == Page::Main && PanelRoomState(id) && PanelRoomState(id)->power && !PanelRoomState(id)->local)
                Text(id, item::kHeaderLeft, Clock());
    }
    // The ticker runs one character every 200 ms.
    tickerMs_ += ms;
    // The three spaces separate one pass of the ticker from the next.
    const std::string text = scenario_.ticker.empty() ? std::string() : scenario_.ticker + "   ";
    // Each full 200 ms sends one character. A 1000 ms tick therefore sends five per panel. With no
    // ticker text, the time is still used up.
    while (tickerMs_ >= 200) {
        tickerMs_ -= 200;
        if (text.empty()) continue;
        for (auto &[id, p] : panels_) {
            const Room *r = PanelRoomState(id);
            if (p.page != Page::Main || !r || !r->power || r->local) continue;
            const char ch = text[p.tickerPos % text.size()];
            ++p.tickerPos;
            SendGroup(id, 0x82, {item::kLine4, 0x02, uint8_t(ch), 0});
        }
    }
}

// Applies console room settings to a copy, so a bad setting or an unknown source leaves the room
// unchanged. An address packet goes out only when the address changed on a room other than 0, and
// a source change sends the new source name to that room's panels.
bool UnitModel::SetRoom(int index, const std::vector<std::string> &settings, std::string *error) {
    if (index < 0 || index >= kRoomCount) {
        *error = "no such room";
        return false;
    }
    Room r = scenario_.rooms[size_t(index)];
    for (const std::string &s : settings)
        if (!ApplyRoomSetting(s, r, error)) return false;
    const bool addressChanged = r.hasAddress != scenario_.rooms[size_t(index)].hasAddress ||
                                r.address != scenario_.rooms[size_t(index)].address;
    const bool sourceChanged = r.source != scenario_.rooms[size_t(index)].source;
    if (!scenario_.FindSource(r.source)) {
        *error = "no such source";
        return false;
    }
    scenario_.rooms[size_t(index)] = r;
    if (addressChanged && index > 0 && r.hasAddress)
        for (auto &[id, p] : panels_)
            Send(id, {0x7F, 0xFF, 0x09, 12, RoomAddress(index), r.address[0], r.address[1], r.address[2], r.address[3]});
    if (sourceChanged) {
        const Source *src = scenario_.FindSource(r.source);
        for (auto &[id, p] : panels_)
            if (p.room == index) SendGroup(id, 0xF0, Z(src->name));
    }
    RoomChanged(index);
    return true;
}

}  // namespace unitsim
