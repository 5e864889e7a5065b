// The renderer: draws the 240 x 128 display into a 1200 x 640 off-screen surface
// scaled by the zoom, and copies it into the host's image on request.
//
// Two modes: outline mode draws texts and most glyphs with the embedded outline
// font at the scaled size; bitmap mode (zoom 1) draws everything from the 1-bit
// display pictures, pixel for pixel. Every drawing operation is clipped to the
// surface, and no text is read beyond kMaxText bytes.
#pragma once
#include <cstdint>
#include <memory>

#include "kelpanel.h"

namespace kel {
struct Picture;
}

class TKelGraphic {
public:
    // Called instead of invalidating a window when there is none (window-less mode).
    using RepaintHook = void (*)(void *context, const KelImage *surface);

    static constexpr int32_t kSurfaceWidth = 1200;
    static constexpr int32_t kSurfaceHeight = 640;
    static constexpr int32_t kDisplayWidth = 240;
    static constexpr int32_t kDisplayHeight = 128;
    static constexpr float kMaxZoom = 5.0f;
    static constexpr int kMaxText = 256;  // texts end at a zero byte or after this many bytes

    // Text flags of DrawText and TextWidth.
    static constexpr int kRight = 2;
    static constexpr int kCentre = 4;
    static constexpr int kBold = 16;

    // `window` may be null; then `hook` (which may also be null) gets every repaint
    // request, from the first one made during construction on. The window record
    // is copied.
    TKelGraphic(const KelHostWindow *window, int32_t originX, int32_t originY, RepaintHook hook,
                void *hookContext);
    ~TKelGraphic();
    TKelGraphic(const TKelGraphic &) = delete;
    TKelGraphic &operator=(const TKelGraphic &) = delete;

    // Host-facing operations.
    void SetColors(uint32_t foreground, uint32_t background);  // 0x00BBGGRR, top byte ignored
    // Zoom numerator / denominator. Either 0: bitmap mode at zoom 1. A ratio above
    // 5 is clamped to 5; a ratio below 0 is ignored (nothing changes). Wipes the
    // surface with the background colour otherwise.
    void SetZoom(int32_t numerator, int32_t denominator);
    void SetDisplayOn(bool on);
    // Copies the part of the display that lies in `rect` (left, top, right, bottom
    // exclusive, window pixels) into `target`, clipped to the target's bounds;
    // black while the display is off. A null or malformed target or rect does nothing.
    void Paint(const KelImage *target, const int32_t *rect);
    void CopyToClipboard();

    // Primitives in display coordinates; each requests a repaint of what it changed.
    void FillArea(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawText(int32_t x, int32_t y, int32_t w, int flags, const uint8_t *text);
    int32_t TextWidth(int flags, const uint8_t *text);
    void DrawGlyph(int32_t glyph, int32_t x, int32_t y);
    void DrawSymbolTab(int32_t x, int32_t y, int32_t glyph);
    // Big-digit cell `index`: 0..9 the digits, 10 the dash, 11 the blank.
    void DrawBigChar(int32_t x, int32_t y, int32_t index);
    void DrawDottedLine(int32_t y);
    // Draws picture `pictureId` (11000..11767) stretched to the zoom; returns its
    // width in display pixels, 0 (and draws nothing) when the id has no picture.
    int32_t DrawPicture(int32_t x, int32_t y, int32_t pictureId);
    // The same for a picture already decoded.
    int32_t DrawBits(int32_t x, int32_t y, const kel::Picture &picture);

    // Coordinate mapping: floor(v * zoom + 0.5), saturated to the int32 range.
    int32_t Scale(int32_t v) const;
    int32_t ToHostX(int32_t x) const;
    int32_t ToHostY(int32_t y) const;

    // State, for the display model and for tests.
    float Zoom() const { return zoom_; }
    bool OutlineMode() const { return outlineMode_; }
    bool DisplayOn() const { return displayOn_; }
    uint32_t Foreground() const { return foreground_; }
    uint32_t Background() const { return background_; }
    uint32_t ForegroundPixel() const { return fgPixel_; }
    uint32_t BackgroundPixel() const { return bgPixel_; }
    const KelImage &Surface() const { return surface_; }
    bool HasFont() const;
    bool SubpixelSmoothing() const;  // outline mode below zoom 1.8
    // Em height in surface pixels of the small (0), bold (1) and big (2) font;
    // 0 in bitmap mode or without the font.
    int32_t FontPixels(int font) const;

    // 0x00BBGGRR -> 0xFFRRGGBB.
    static uint32_t ToPixel(uint32_t colour) {
        return 0xFF000000u | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
    }

    struct Rect {
        int64_t left, top, right, bottom;
    };

private:
    struct Impl;  // fonts, glyph and picture caches
    friend struct Impl;

    int64_t Scale64(int64_t v) const;
    Rect SurfaceRect(int64_t x, int64_t y, int64_t w, int64_t h) const;
    void FillRect(Rect r, uint32_t pixel);
    void RequestRepaint(Rect surfaceRect);

    std::unique_ptr<Impl> impl_;
    KelHostWindow window_{};
    bool hasWindow_ = false;
    RepaintHook hook_ = nullptr;
    void *hookContext_ = nullptr;
    std::unique_ptr<uint32_t[]> pixels_;
    KelImage surface_{};
    float zoom_ = 1.0f;
    bool displayOn_ = false;
    bool outlineMode_ = true;
    int32_t originX_ = 0;
    int32_t originY_ = 0;
    uint32_t background_ = 0;
    uint32_t foreground_ = 0;
    uint32_t bgPixel_ = 0xFF000000u;
    uint32_t fgPixel_ = 0xFF000000u;
};
