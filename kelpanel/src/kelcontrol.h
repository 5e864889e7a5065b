// The panel's state machine: interprets the central unit's packets, keeps the
// room table, and turns keys, soft keys, touches and ticks into packets.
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

    // Raises EV_ROOMS_CLEARED, EV_ROOM_NAME, EV_ROOM_SELECTED and EV_ROOM_TYPE.
    TKelControl(TKelDisplay &display, HostCallback callback, intptr_t userData);
    ~TKelControl();  // raises nothing
    TKelControl(const TKelControl &) = delete;
    TKelControl &operator=(const TKelControl &) = delete;

    // Received packets: a block of kPacketSize bytes is read from `bytes`.
    void HandlePacket(const uint8_t *bytes);
    // One display packet, command byte first, `length` bytes readable.
    void HandleDisplayPacket(const uint8_t *d, size_t length);

    // Room table.
    void ResetRooms();
    void DefineRoom(int32_t index, int32_t type, const uint8_t *name, size_t maxLen);
    int32_t SelectRoom(int32_t index);
    int32_t SelectRoomByName(const char *hostText);
    int32_t FindRoom(const char *hostText);
    void ApplyRoomType();
    int32_t GetRoom() const;
    int32_t GetRoomType(int32_t index) const;
    const char *GetRoomAddress(int32_t index) const;  // null outside 0..32
    int32_t GetPower() const;

    void PowerChanged();
    void RestartPolls();
    void StartPartnerPoll();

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

    // Character conversions (panel set <-> host code page).
    static uint8_t ToPanelChar(uint8_t c);
    static const char *ToHostText(const uint8_t *text, size_t maxLen);

private:
    struct State;
    std::unique_ptr<State> s_;  // the data model, laid out by the implementation
};
