// Up to four scrolling texts, advanced one step per tick.
#pragma once
#include <cstddef>
#include <cstdint>

class TKelDisplay;

class TKelScroll {
public:
    static constexpr int kSlots = 4;
    static constexpr size_t kPrefixMax = 16;
    static constexpr size_t kTextMax = 63;
    // Extra ticks that the first view and the view that fits the end are held.
    static constexpr int kHoldTicks = 3;

    // Shows a composed line in an item; the line is a writable buffer of 256
    // bytes that may be shortened in place and then holds the mark 0xDF.
    using ShowFn = void (*)(void *context, int32_t item, uint8_t *text);

    explicit TKelScroll(TKelDisplay &display);  // shows through the display model
    TKelScroll(ShowFn show, void *context);

    // Texts are read up to their zero byte but never beyond maxLen bytes.
    // Item 0 is no item: its definitions and texts are ignored.
    void Define(uint8_t item, uint8_t delay, uint8_t marker, const uint8_t *prefix, size_t maxLen);
    void Append(uint8_t item, const uint8_t *text, size_t maxLen);
    void Stop(uint8_t item);  // 0 stops every slot
    void Tick();

    struct Slot {
        uint8_t prefix[kPrefixMax + 1];
        uint8_t text[kTextMax + 1];
        uint8_t itemId;
        int8_t position;
        uint8_t delay;
        uint8_t countdown;
        uint8_t appendMarker;
    };
    const Slot &GetSlot(int i) const { return slots_[i]; }

private:
    uint8_t composeBuffer_[256] = {};
    ShowFn show_;
    void *context_;
    TKelDisplay *display_ = nullptr;  // told the whole text of each slot it shows
    Slot slots_[kSlots] = {};
};
