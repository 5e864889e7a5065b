// The panel's local pages (Amplifier, local source, source), built as display
// packets and fed to a display-packet handler.
#pragma once
#include <cstddef>
#include <cstdint>

class TKelLocal {
public:
    // Receives one display packet, command byte first, `length` bytes readable.
    using Sink = void (*)(void *context, const uint8_t *packet, size_t length);

    TKelLocal(Sink sink, void *context);

    void SetMode(int32_t mode);  // 0 none, 1 Amplifier, 2 local source, 3 source
    int32_t Mode() const { return mode_; }
    void SetRoomAddress(uint8_t address);
    void SetRoomStatus(const uint8_t *bytes);  // the eight bytes [4]..[11] of a room status
    void SetSourceName(const char *hostText);
    bool Blocks(const uint8_t *displayPacket) const;
    void Refresh();

private:
    uint8_t packet_[256] = {};
    uint8_t roomStatus_[8] = {};
    uint8_t roomAddress_ = 0;
    int32_t mode_ = 0;
    char sourceName_[17] = {};
    Sink sink_;
    void *context_;
};
