#include "config.h"

uint32_t ParseColor(std::string_view text) {
    // The text is read as the digits of a hexadecimal number: empty, too long,
    // or anything but hex digits (a "0x" prefix included) gives black.
    if (text.empty() || text.size() > 8) return 0;
    uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return 0;
        v = (v << 4) | uint32_t(d);
    }
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

std::string RoomSection(int n) { return n == 0 ? std::string("NETWORK") : "SLAVE" + std::to_string(n); }

AppConfig ReadConfig(const IniFile &ini) {
    AppConfig c;
    c.zoom = ini.ReadInteger("STARTUP", "ZOOM", 100);
    c.x = ini.ReadInteger("STARTUP", "X", 0);
    c.y = ini.ReadInteger("STARTUP", "Y", 0);
    c.rcx = ini.ReadInteger("STARTUP", "RCX", 0);
    c.rcy = ini.ReadInteger("STARTUP", "RCY", 0);
    c.room = ini.ReadInteger("STARTUP", "ROOM", 0);
    c.stayOnTop = ini.ReadInteger("STARTUP", "STAY_ON_TOP", 1);
    c.controlPort = ini.ReadInteger("CONTROL", "PORT", 0);
    c.controlProtocol = ini.ReadString("CONTROL", "PROTOCOL", "UDP");
    c.controlAddress = ini.ReadString("CONTROL", "ADDRESS", "");
    c.controlAllow = ini.ReadString("CONTROL", "ALLOW", "");
    c.background = ParseColor(ini.ReadString("COLORS", "BACKGROUND", "C0C0C0"));
    c.button = ParseColor(ini.ReadString("COLORS", "BUTTON", "808080"));
    c.border = ParseColor(ini.ReadString("COLORS", "BORDER", "000000"));
    c.pixelOn = ParseColor(ini.ReadString("COLORS", "PIXEL_ON", "000000"));
    c.pixelOff = ParseColor(ini.ReadString("COLORS", "PIXEL_OFF", "C0C0FF"));
    for (int n = 0; n < kRoomCount; ++n) {
        const std::string s = RoomSection(n);
        c.rooms[n].address = ini.ReadString(s, "ADDRESS", "");
        c.rooms[n].port = ini.ReadInteger(s, "PORT", kLinkPort);
        c.rooms[n].protocol = ini.ReadString(s, "PROTOCOL", "TCP");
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
    std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                           ? programPath.substr(0, dot)
                           : programPath;
    const std::string beside = stem + ".ini";
    if (!userDir.empty() && !isFile(beside)) {
        const std::string own = userDir + BaseName(beside);
        if (isFile(own)) return own;
    }
    return beside;
}
