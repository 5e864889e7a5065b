/*
 * Converts colours from the configuration's 0x00BBGGRR form to the file's RRGGBB text, lists the
 * keys that differ between two configurations as edits the settings window writes, and holds the
 * ready colour schemes.
 */
#include "settingsdata.h"

std::string FormatColor(uint32_t bgr) {
    static const char digits[] = "0123456789ABCDEF";
    // Swaps the red and blue bytes and drops the top byte: 0x00336699 becomes 0x996633, then
    // written one hex digit at a time from the highest nibble down, giving "996633".
    const uint32_t rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    std::string out(6, '0');
    for (int i = 0; i < 6; ++i) out[size_t(i)] = digits[(rgb >> (20 - 4 * i)) & 0xF];
    return out;
}

std::vector<ConfigEdit> ChangedKeys(const AppConfig &b, const AppConfig &a) {
    std::vector<ConfigEdit> out;
    // Each helper appends an edit only when the value changed, carrying the new value in its text
    // form; the calls run in file layout order, so the result keeps that order.
    auto num = [&](const char *section, const char *key, int32_t before, int32_t after) {
        if (before != after) out.push_back({section, key, std::to_string(after)});
    };
    auto text = [&](const std::string &section, const char *key, const std::string &before,
                    const std::string &after) {
        if (before != after) out.push_back({section, key, after});
    };
    auto color = [&](const char *key, uint32_t before, uint32_t after) {
        if (before != after) out.push_back({"COLORS", key, FormatColor(after)});
    };
    num("STARTUP", "ZOOM", b.zoom, a.zoom);
    num("STARTUP", "X", b.x, a.x);
    num("STARTUP", "Y", b.y, a.y);
    num("STARTUP", "RCX", b.rcx, a.rcx);
    num("STARTUP", "RCY", b.rcy, a.rcy);
    num("STARTUP", "ROOM", b.room, a.room);
    num("STARTUP", "STAY_ON_TOP", b.stayOnTop, a.stayOnTop);
    num("CONTROL", "PORT", b.controlPort, a.controlPort);
    text("CONTROL", "PROTOCOL", b.controlProtocol, a.controlProtocol);
    text("CONTROL", "ADDRESS", b.controlAddress, a.controlAddress);
    text("CONTROL", "ALLOW", b.controlAllow, a.controlAllow);
    color("BACKGROUND", b.background, a.background);
    color("BUTTON", b.button, a.button);
    color("BORDER", b.border, a.border);
    color("PIXEL_ON", b.pixelOn, a.pixelOn);
    color("PIXEL_OFF", b.pixelOff, a.pixelOff);
    // Only each room's address is compared, room 0 included; no other room field is ever emitted.
    for (int n = 0; n < kRoomCount; ++n)
        text(RoomSection(n), "ADDRESS", b.rooms[size_t(n)].address, a.rooms[size_t(n)].address);
    return out;
}

// Built once on first call; the settings window shows the schemes in this order, two per row.
const std::vector<ColorScheme> &ColorSchemes() {
    static const std::vector<ColorScheme> schemes = {
        {"Blue", 0x00C0C0C0, 0x00808080, 0x00000000, 0x00000000, 0x00FFC0C0},
        {"Green", 0x00B8C0B8, 0x00708070, 0x00000000, 0x00203018, 0x008CD09C},
        {"Amber", 0x00A0B0B8, 0x00506070, 0x00000000, 0x00002040, 0x0000B0FF},
        {"White on black", 0x00404040, 0x00606060, 0x00000000, 0x00FFFFFF, 0x00000000},
    };
    return schemes;
}
