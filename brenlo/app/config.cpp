/*
 * Reads the program's settings out of a parsed IniFile into AppConfig and decides which INI file
 * to read. ReadConfig starts from AppConfig's own values, so a missing key keeps its default, and
 * colours are turned from the file's RRGGBB text into 0x00BBGGRR. ChooseIniFile prefers a named
 * file in the program's folder, then one in the user's folder, then a default named after the
 * program.
 */
#include "config.h"

std::optional<uint32_t> TryParseColor(std::string_view text) {
    // The text is read as the digits of a hexadecimal number: empty, too long,
    // or anything but hex digits (a "0x" prefix included) is not a colour.
    if (text.empty() || text.size() > 8) return std::nullopt;
    // Eight digits at most fill the 32 bits of v exactly, so the shifts never push digits out.
    uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = (v << 4) | uint32_t(d);
    }
    // Swaps the low and third bytes: "FF8000" gives v = 0xFF8000 and returns 0x000080FF; the top
    // byte of an eight-digit text is dropped.
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

uint32_t ParseColor(std::string_view text) { return TryParseColor(text).value_or(0); }

std::string RoomSection(int n) { return n == 0 ? std::string("NETWORK") : "SLAVE" + std::to_string(n); }

AppConfig ReadConfig(const IniFile &ini) {
    AppConfig c;  // its values are the defaults for missing keys
    c.zoom = ini.ReadInteger("STARTUP", "ZOOM", c.zoom);
    c.x = ini.ReadInteger("STARTUP", "X", c.x);
    c.y = ini.ReadInteger("STARTUP", "Y", c.y);
    c.rcx = ini.ReadInteger("STARTUP", "RCX", c.rcx);
    c.rcy = ini.ReadInteger("STARTUP", "RCY", c.rcy);
    c.room = ini.ReadInteger("STARTUP", "ROOM", c.room);
    c.stayOnTop = ini.ReadInteger("STARTUP", "STAY_ON_TOP", c.stayOnTop);
    c.controlPort = ini.ReadInteger("CONTROL", "PORT", c.controlPort);
    c.controlProtocol = ini.ReadString("CONTROL", "PROTOCOL", c.controlProtocol);
    c.controlAddress = ini.ReadString("CONTROL", "ADDRESS", c.controlAddress);
    c.controlAllow = ini.ReadString("CONTROL", "ALLOW", c.controlAllow);
    const auto color = [&ini](const char *key, uint32_t &value) {
        // Only a present key replaces the default, and a present key that is not a colour gives
        // black, not the default.
        if (const auto text = ini.Value("COLORS", key)) value = ParseColor(*text);
    };
    color("BACKGROUND", c.background);
    color("BUTTON", c.button);
    color("BORDER", c.border);
    color("PIXEL_ON", c.pixelOn);
    color("PIXEL_OFF", c.pixelOff);
    for (int n = 0; n < kRoomCount; ++n) {
        const std::string s = RoomSection(n);
        RoomConfig &r = c.rooms[size_t(n)];
        r.address = ini.ReadString(s, "ADDRESS", r.address);
        r.port = ini.ReadInteger(s, "PORT", r.port);
        r.protocol = ini.ReadString(s, "PROTOCOL", r.protocol);
    }
    return c;
}

std::string BaseName(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ChooseIniFile(const std::string &programDir, const std::string &programPath, const std::string *firstArg,
                          const std::function<bool(const std::string &)> &isFile, const std::string &userDir) {
    if (firstArg && !firstArg->empty()) {
        std::string candidate = programDir + *firstArg;
        if (isFile(candidate)) return candidate;
        if (!userDir.empty()) {
            candidate = userDir + *firstArg;
            if (isFile(candidate)) return candidate;
        }
    }
    // Replace the extension of the last component (if any) by ".ini".
    size_t slash = programPath.find_last_of('/');
    size_t dot = programPath.find_last_of('.');
    // The dot must come after the last slash: "/opt/b.d/brenlo" has no extension and gets
    // "/opt/b.d/brenlo.ini", while "/opt/brenlo.exe" gives "/opt/brenlo.ini".
    std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                           ? programPath.substr(0, dot)
                           : programPath;
    const std::string beside = stem + ".ini";
    // The user's folder is tried only when the file beside the program is missing; if neither
    // exists, the path beside the program is still returned.
    if (!userDir.empty() && !isFile(beside)) {
        const std::string own = userDir + BaseName(beside);
        if (isFile(own)) return own;
    }
    return beside;
}
