// The panel's local pages (Amplifier, local source, source), built as display
// packets and fed to a display-packet handler.
#pragma once
#include <cstddef>
#include <cstdint>

class TKelLocal {
public:
    // Receives one display packet, command byte first, `length` bytes readable
    // (the last of them a zero byte).
    using Sink = void (*)(void *context, const uint8_t *packet, size_t length);

    enum : int32_t { kNoPage = 0, kAmplifierPage = 1, kLocalSourcePage = 2, kSourcePage = 3 };

    TKelLocal(Sink sink, void *context);

    void SetMode(int32_t mode);  // 0 none, 1 Amplifier, 2 local source, 3 source; others ignored
    int32_t Mode() const { return mode_; }
    void SetRoomAddress(uint8_t address);
    void SetRoomStatus(const uint8_t *bytes);  // the eight bytes [4]..[11] of a room status
    void SetSourceName(const char *hostText);  // read up to 16 characters
    // True when a display packet of the central unit (command byte first, at
    // least two bytes readable) is to be dropped because a page is showing.
    bool Blocks(const uint8_t *displayPacket) const;
    void Refresh();

private:
    void SendPageClear();
    void SendText(uint8_t item, const char *text);
    void SendBar(uint8_t item, uint8_t position, uint8_t halfRange);
    void SendSoftKey(uint8_t number, uint8_t press, uint8_t repeat, uint8_t target, uint8_t argument,
                     uint8_t symbol, const char *label);
    void Emit(size_t length);

    uint8_t packet_[256] = {};
    uint8_t roomStatus_[8] = {};
    uint8_t roomAddress_ = 0;
    int32_t mode_ = 0;
    char sourceName_[17] = {};
    Sink sink_;
    void *context_;
};
