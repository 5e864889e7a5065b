// The display model: a fixed table of display items, each drawn from a short
// byte string in the panel's character set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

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
    // What an item shows now, kept beside the pixels so that a host can read
    // the display as text. Kinds match the KEL_ITEM_ codes of the public header.
    enum Kind : uint8_t { kEmpty = 0, kText, kSoftKey, kNumber, kDial, kLayout, kMeter, kBar, kTicker };
    struct Content {
        Kind kind;
        uint8_t symbol;      // soft keys: the symbol number as sent
        int8_t barPosition;  // centred bar: the marker's offset from the centre
        uint8_t value;       // number, dial and meter: the byte shown
        int32_t box[4];      // left, top, right, bottom (exclusive) in display pixels
        uint8_t text[256];   // text, soft-key label, ticker: panel characters, 0x01 as split
    };

    // Texts handed to ShowItem live in buffers of this many bytes.
    static constexpr int kTextBufferSize = 256;

    // Codes with a meaning inside item strings.
    static constexpr uint8_t kSplit = 0x01;        // plain text: left part, right part
    static constexpr uint8_t kTickerCommand = 0x02;
    static constexpr uint8_t kBarCommand = 0x03;
    static constexpr uint8_t kTruncationMark = 0xDF;

    // Largest half range of a centred bar; larger ones draw nothing (the box is cleared).
    static constexpr int kMaxHalfRange = 126;

    explicit TKelDisplay(TKelGraphic &graphic);  // draws the frame at once

    void RedrawFrame();
    void ClearPageArea();

    // Shows `text` in item `id`. `text` is the caller's writable buffer of
    // kTextBufferSize bytes; it may be shortened in place (truncation mark 0xDF),
    // a 0x01 split byte is overwritten with 0, and its last byte is always set to 0
    // so that a buffer without a terminator is read as 255 characters.
    // Unknown ids draw nothing.
    void ShowItem(int32_t id, uint8_t *text);

    // Item id under host-window pixel (x, y) among ids first..last, or 0.
    // Where two boxes share a border row the earlier row of the table wins.
    int32_t HitTestItem(int32_t first, int32_t last, int32_t x, int32_t y) const;

    // Shortens `text` (at most 255 characters are looked at) in place until it
    // fits maxWidth display pixels; a shortened text ends in the truncation mark.
    void FitText(uint8_t *text, int32_t maxWidth, bool bold);

    // The fitting rule with any width measure: keeps the longest start of the
    // text that, followed by the truncation mark, is at most maxWidth wide (at
    // least one character, the mark alone). Widths must not shrink when a text
    // grows, which holds for sums of advances.
    using MeasureFn = int32_t (*)(void *context, const uint8_t *text);
    static void FitTextWith(uint8_t *text, int32_t maxWidth, MeasureFn measure, void *context);

    // The content of item `id`, or null for an id that is not in the table.
    const Content *ContentOf(int32_t id) const;
    // A scrolling text shows a moving part of `text` in item `id`: the item's
    // content becomes the whole text (at most maxLen bytes, 255 kept).
    void NoteWholeText(int32_t id, const uint8_t *text, size_t maxLen);

    TKelGraphic &Graphic() { return graphic_; }
    const uint8_t *TickerText() const { return tickerText_; }

    static const TDisplayItem *FindItem(int32_t id);
    // The whole table in its search order.
    static const TDisplayItem *Items(int *count);

private:
    void ShowText(const TDisplayItem &row, uint8_t *text);
    void ShowSoftKey(const TDisplayItem &row, uint8_t *text);
    void ShowBigNumber(const TDisplayItem &row, uint8_t value);
    void ShowDialPicture(const TDisplayItem &row, uint8_t position);
    void ShowLayoutPicture(const TDisplayItem &row, uint8_t b0, uint8_t b1);
    void ShowLevelMeter(const TDisplayItem &row, uint8_t level);
    void ShowCenteredBar(const TDisplayItem &row, int8_t position, uint8_t halfRange);
    void ShowTicker(const TDisplayItem &row, uint8_t c);
    int Flags(const TDisplayItem &row) const;
    // Records what item `row` shows now in the box given, and forgets the
    // content of every other item whose box the drawing covers.
    Content &Record(const TDisplayItem &row, Kind kind, int32_t x, int32_t y, int32_t w, int32_t h);
    void Forget(int index);
    void ForgetWithin(int32_t x, int32_t y, int32_t w, int32_t h, const Content *keep);

    uint8_t workText_[kTextBufferSize + 8] = {};
    uint8_t tickerText_[kTextBufferSize] = {};
    TKelGraphic &graphic_;
    std::unique_ptr<Content[]> contents_;  // one per table row, in table order
};
