// Up to four scrolling texts, advanced one step per tick.
#pragma once
#include <cstddef>
#include <cstdint>

class TKelDisplay;

class TKelScroll {
public:
    static constexpr int kSlots = 4;

    explicit TKelScroll(TKelDisplay &display);

    // Texts are read up to their zero byte but never beyond maxLen bytes.
    void Define(uint8_t item, uint8_t delay, uint8_t marker, const uint8_t *prefix, size_t maxLen);
    void Append(uint8_t item, const uint8_t *text, size_t maxLen);
    void Stop(uint8_t item);  // 0 stops every slot
    void Tick();

    struct Slot {
        char prefix[17];
        uint8_t text[64];
        uint8_t itemId;
        int8_t position;
        uint8_t delay;
        uint8_t countdown;
        uint8_t appendMarker;
    };
    const Slot &GetSlot(int i) const { return slots_[i]; }

private:
    uint8_t composeBuffer_[256] = {};
    TKelDisplay &display_;
    Slot slots_[kSlots] = {};
};
