// The renderer: draws the 240 x 128 display into a 1200 x 640 off-screen surface
// scaled by the zoom, and copies it into the host's image on request.
#pragma once
#include <cstdint>
#include <memory>

#include "kelpanel.h"

class TKelGraphic {
public:
    // Called instead of invalidating a window when there is none (window-less mode).
    using RepaintHook = void (*)(void *context, const KelImage *surface);

    static constexpr int32_t kSurfaceWidth = 1200;
    static constexpr int32_t kSurfaceHeight = 640;

    // Text flags of DrawText and TextWidth.
    static constexpr int kRight = 2;
    static constexpr int kCentre = 4;
    static constexpr int kBold = 16;

    // `window` may be null; then `hook` (which may also be null) gets every repaint
    // request, from the first one made during construction on.
    TKelGraphic(const KelHostWindow *window, int32_t originX, int32_t originY, RepaintHook hook,
                void *hookContext);
    ~TKelGraphic();
    TKelGraphic(const TKelGraphic &) = delete;
    TKelGraphic &operator=(const TKelGraphic &) = delete;

    // Host-facing operations.
    void SetColors(uint32_t foreground, uint32_t background);  // 0x00BBGGRR
    void SetZoom(int32_t numerator, int32_t denominator);
    void SetDisplayOn(bool on);
    void Paint(const KelImage *target, const int32_t *rect);  // rect: left, top, right, bottom
    void CopyToClipboard();

    // Primitives in display coordinates; each requests a repaint of what it changed.
    void FillArea(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawText(int32_t x, int32_t y, int32_t w, int flags, const uint8_t *text);
    int32_t TextWidth(int flags, const uint8_t *text);
    void DrawGlyph(int32_t glyph, int32_t x, int32_t y);
    void DrawSymbolTab(int32_t x, int32_t y, int32_t glyph);
    void DrawBigChar(int32_t x, int32_t y, uint8_t c);
    void DrawDottedLine(int32_t y);
    int32_t DrawPicture(int32_t x, int32_t y, int32_t pictureId);

    // Coordinate mapping.
    int32_t Scale(int32_t v) const;
    int32_t ToHostX(int32_t x) const { return Scale(x + originX_); }
    int32_t ToHostY(int32_t y) const { return Scale(y + originY_); }

    // State, for the display model and for tests.
    float Zoom() const { return zoom_; }
    bool OutlineMode() const { return outlineMode_; }
    bool DisplayOn() const { return displayOn_; }
    uint32_t Foreground() const { return foreground_; }
    uint32_t Background() const { return background_; }
    const KelImage &Surface() const { return surface_; }

private:
    struct Impl;  // fonts, glyph caches
    void RequestRepaint(int32_t left, int32_t top, int32_t right, int32_t bottom);

    std::unique_ptr<Impl> impl_;
    const KelHostWindow *window_ = nullptr;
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
};
