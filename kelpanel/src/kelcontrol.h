// The panel's state machine: interprets the central unit's packets, keeps the
// room table, and turns keys, soft keys, touches and ticks into packets.
//
// Received packets are 256-byte blocks from the network: every read of a field
// or a text is bounded by the block, and texts are cut to their fields (names
// 16 characters, network addresses 15, the long text 1024). Nothing here reports
// errors; bad input is ignored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kelpanel.h"

class TKelDisplay;
class TKelScroll;
class TKelLocal;

class TKelControl {
public:
    static constexpr int kRooms = 33;
    static constexpr int kPacketSize = 256;
    static constexpr int kNameLength = 16;
    static constexpr int kLongTextLength = 1024;

    // Raises EV_ROOMS_CLEARED, EV_ROOM_NAME, EV_ROOM_SELECTED and EV_ROOM_TYPE.
    // `callback` may be null (then nothing is reported).
    TKelControl(TKelDisplay &display, HostCallback callback, intptr_t userData);
    ~TKelControl();  // raises nothing
    TKelControl(const TKelControl &) = delete;
    TKelControl &operator=(const TKelControl &) = delete;

    // Received packets: a block of kPacketSize bytes is read from `bytes` (null: nothing).
    void HandlePacket(const uint8_t *bytes);
    // One display packet, command byte first, `length` bytes readable. Bytes
    // beyond `length` read as 0 and texts end at `length` at the latest.
    void HandleDisplayPacket(const uint8_t *d, size_t length);

    // Room table. Indices outside 0..32 change nothing.
    void ResetRooms();
    void DefineRoom(int32_t index, int32_t type, const uint8_t *name, size_t maxLen);
    int32_t SelectRoom(int32_t index);                 // returns the current room
    int32_t SelectRoomByName(const char *hostText);    // returns the current room
    int32_t FindRoom(const char *hostText);            // highest matching index, or -1
    void ApplyRoomType();
    int32_t GetRoom() const;
    int32_t GetRoomType(int32_t index) const;          // 0 outside 0..32
    const char *GetRoomAddress(int32_t index) const;  // null outside 0..32
    int32_t GetPower() const;

    void PowerChanged();
    void RestartPolls();
    void StartPartnerPoll();
    // Reseeds the generator of the poll start countdowns (0..9); by default it
    // is seeded from std::random_device. For reproducible runs and tests.
    void SetPollSeed(uint32_t seed);

    // Keypad operations.
    void PressKey(uint8_t key, uint8_t firstPress);
    void PressSourceKey(uint8_t source, uint8_t firstPress);
    void Step(intptr_t direction);
    void PressSoftKey(intptr_t index, intptr_t repetition);
    void SendCommand2D();
    void RequestTimer();
    void RequestSetup();
    void Amplifier();
    void RequestSource();
    void RequestMenu();
    void SetPower(intptr_t on);
    void Touch(intptr_t x, intptr_t y);
    void EnterChar(uint8_t c);
    void SystemOff();
    void Party(uint8_t number);
    void Tick();
    void LocalButton();

    // Character conversions (panel set <-> host code page). ToHostText converts
    // at most maxLen bytes (and at most 255) into one buffer shared by all
    // instances; the result is valid until the next conversion.
    static uint8_t ToPanelChar(uint8_t c);
    static uint8_t ToHostChar(uint8_t panel);
    static const char *ToHostText(const uint8_t *text, size_t maxLen);

    // Bus address and group mask of a room index 0..32 (0 for other indices).
    static uint8_t RoomAddressOf(int32_t index);
    static int32_t GroupMaskOf(int32_t index);

private:
    struct State;
    std::unique_ptr<State> s_;  // the data model, laid out by the implementation

    void Send(size_t length);
    void SendKey(uint8_t address, uint8_t firstPress, uint8_t source, uint8_t key);
    void Send3(uint8_t target, uint8_t command);
    void Send4(uint8_t target, uint8_t command, uint8_t argument);
    void Raise(intptr_t event, const void *data, intptr_t value);
    void ShowText(int32_t item, const uint8_t *text, size_t maxLen);
    uint8_t RoomAddress() const;
    uint8_t KeyAddress() const;
    int RandomCountdown();
    void RoomStatus();
    void PowerBroadcast();
    void RoomNetworkAddress();
    void LongText();
    void ApplyMarkPrefix();
    static void LocalSink(void *context, const uint8_t *packet, size_t length);
};
