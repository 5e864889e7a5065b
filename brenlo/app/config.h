// The program's configuration: what the INI file holds, read with the
// defaults and lenient number rules of the file format. Qt-free.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "inifile.h"

constexpr int kRoomCount = 33;  // 0 = main unit, 1..32 = slaves
constexpr int kLinkPort = 5524;

// Colours are 0x00BBGGRR; the file writes them as RRGGBB: one to eight hex
// digits, nothing else. Nothing for any other text.
std::optional<uint32_t> TryParseColor(std::string_view text);
// The same, black for a text that is not a colour.
uint32_t ParseColor(std::string_view text);

// Section of room n: "NETWORK" for 0, "SLAVE<n>" for 1..32.
std::string RoomSection(int n);

struct RoomConfig {
    std::string address;
    int32_t port = kLinkPort;
    std::string protocol = "TCP";
};

// Every key of the file, as read (no range checks: the windows decide what an
// out-of-range value does).
struct AppConfig {
    int32_t zoom = 100;
    int32_t x = 0, y = 0;
    int32_t rcx = 0, rcy = 0;
    int32_t room = 0;
    int32_t stayOnTop = 1;
    int32_t controlPort = 0;
    std::string controlProtocol = "UDP";
    // Address the control port listens on; empty: all interfaces.
    std::string controlAddress;
    // Addresses or networks ("127.0.0.1, 192.168.1.0/24") whose commands are
    // accepted; empty: everyone.
    std::string controlAllow;
    uint32_t background = 0x00C0C0C0;
    uint32_t button = 0x00808080;
    uint32_t border = 0;
    uint32_t pixelOn = 0;
    uint32_t pixelOff = 0x00FFC0C0;
    std::array<RoomConfig, kRoomCount> rooms;
};

AppConfig ReadConfig(const IniFile &ini);

// The configuration file to use: the program's folder followed by the first
// argument when that names an existing file, else the program's own path with
// its extension replaced by ".ini". programDir ends with '/'.
// userDir (ending with '/', or empty for none) is the user's own folder, for
// a program installed where the user cannot write: a named file that is not
// in the program's folder is looked for there, and when the default file is
// not beside the program, a file of its name there is used.
std::string ChooseIniFile(const std::string &programDir, const std::string &programPath, const std::string *firstArg,
                          const std::function<bool(const std::string &)> &isFile,
                          const std::string &userDir = std::string());

// Last path component.
std::string BaseName(const std::string &path);
