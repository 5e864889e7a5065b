// The display model: a fixed table of display items, each drawn from a short
// byte string in the panel's character set.
#pragma once
#include <cstdint>

class TKelGraphic;

struct TDisplayItem {
    int32_t Id;
    int32_t X;
    int32_t Y;
    int32_t Width;
    uint8_t Align;  // 0 left, 2 right, 4 centre (the renderer's text flags)
    bool Bold;
};

class TKelDisplay {
public:
    // Texts handed to ShowItem live in buffers of this many bytes.
    static constexpr int kTextBufferSize = 256;

    explicit TKelDisplay(TKelGraphic &graphic);  // draws the frame at once

    void RedrawFrame();
    void ClearPageArea();

    // Shows `text` in item `id`. `text` is the caller's writable buffer of
    // kTextBufferSize bytes; it may be shortened in place (truncation mark 0xDF)
    // and a 0x01 split byte is overwritten with 0. Unknown ids draw nothing.
    void ShowItem(int32_t id, uint8_t *text);

    // Item id under host-window pixel (x, y) among ids first..last, or 0.
    int32_t HitTestItem(int32_t first, int32_t last, int32_t x, int32_t y) const;

    // Shortens `text` in place until it fits maxWidth display pixels.
    void FitText(uint8_t *text, int32_t maxWidth, bool bold);

    TKelGraphic &Graphic() { return graphic_; }
    const uint8_t *TickerText() const { return tickerText_; }

    static const TDisplayItem *FindItem(int32_t id);

private:
    uint8_t workText_[kTextBufferSize + 8] = {};
    uint8_t tickerText_[kTextBufferSize] = {};
    TKelGraphic &graphic_;
};
