// One-line meanings of the packets on the link to the central unit, for the
// simulator's trace, the program's packet trace and the render tool's replay.
// Free of Qt.
#pragma once
#include <cstdint>
#include <string>

namespace kel {

// Commands of the pages the simulator draws: soft keys, touches, characters
// and jog steps of its own pages are sent to this address.
constexpr uint8_t kSimPageTarget = 0x01;
constexpr uint8_t kSimCmdAction = 0x40;
constexpr uint8_t kSimCmdTouch = 0x42;
constexpr uint8_t kSimCmdChar = 0x43;
constexpr uint8_t kSimCmdJog = 0x44;

// Names of the simulator's page actions by number ("none", "voldown", ...).
extern const char *const kSimActionNames[];
extern const int kSimActionCount;

// A readable line for one packet (`count` bytes, the checksum byte not
// included). fromPanel: sent by the panel to the central unit; otherwise the
// central unit's packet for the panel.
std::string DescribePacket(const uint8_t *data, int count, bool fromPanel);

// Panel text (the panel's character set) as printable UTF-8: accented panel
// codes to their letters, other bytes outside the printable range as \xHH.
std::string PanelTextToUtf8(const std::string &panel);

// XOR of the first `count` bytes: the checksum byte a frame carries after them.
uint8_t FrameChecksum(const uint8_t *data, int count);

// Appends `b` as two upper-case hex digits.
void AppendHexByte(std::string &out, uint8_t b);

}  // namespace kel
