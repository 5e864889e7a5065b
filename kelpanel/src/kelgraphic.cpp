// The renderer. The surface holds 0xFFRRGGBB pixels; colours arrive as
// 0x00BBGGRR and are converted once when they are set.
//
// Outline mode draws with FreeType from the embedded font: three sizes (small
// 12, bold 14, big 42 em pixels, scaled by the zoom), sub-pixel (LCD) smoothing
// below zoom 1.8 and greyscale from 1.8 on, bold as a synthetic bold (outline
// widened by ppem/24, one pixel added to each advance). The outlines are fitted
// to the pixel grid here (rows snapped to whole pixels, columns stretched to
// the rounded advance) instead of by FreeType's hinter. Texts are aligned on
// the ascent round(winAscent * ppem / upem) and measured as the sum of their
// rounded advances. Big numbers use the font's big-digit glyphs (U+F100 on).
//
// Rendered glyphs and decoded pictures are cached; the caches only hold what
// would be drawn anyway and are dropped whenever the zoom changes. A cached
// glyph keeps its rows as runs of covered pixels, so that fully covered runs
// are filled and only the antialiased edges are blended.
#include "kelgraphic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_LCD_FILTER_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kelresources.h"

namespace {

using Rect = TKelGraphic::Rect;

constexpr int64_t kCoordLimit = int64_t(1) << 40;  // keeps scaled coordinates far from overflow

Rect Intersect(const Rect &a, const Rect &b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}
bool Empty(const Rect &r) { return r.left >= r.right || r.top >= r.bottom; }

int32_t Saturate32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

size_t TextLength(const uint8_t *text) {
    if (text == nullptr) return 0;
    const void *end = std::memchr(text, 0, TKelGraphic::kMaxText);
    return end ? static_cast<size_t>(static_cast<const uint8_t *>(end) - text) : TKelGraphic::kMaxText;
}

// Sets n pixels to v. The scalar loop the compiler makes of std::fill_n stores
// one pixel at a time; fills of large boxes dominate drawing at high zoom.
inline void FillPixels(uint32_t *p, size_t n, uint32_t v) {
#if defined(__SSE2__)
    const __m128i q = _mm_set1_epi32(static_cast<int>(v));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i), q);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i + 4), q);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i + 8), q);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i + 12), q);
    }
    if (n >= 4) {
        for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i), q);
        // The last 1 to 3 pixels as one store that overlaps pixels just set.
        if (i < n) _mm_storeu_si128(reinterpret_cast<__m128i *>(p + n - 4), q);
        return;
    }
    for (; i < n; ++i) p[i] = v;
#else
    std::fill_n(p, n, v);
#endif
}

// Blends channel coverage `a` (0..255) of `src` over `dst`.
inline uint32_t MixChannel(uint32_t dst, uint32_t src, uint32_t a, int shift) {
    const uint32_t d = dst >> shift & 0xFF, s = src >> shift & 0xFF;
    return ((d * (255 - a) + s * a + 127) / 255) << shift;
}

enum FontIndex { kSmall = 0, kBoldFont = 1, kBig = 2, kFontCount = 3 };
constexpr int32_t kFontHeights[kFontCount] = {12, 14, 42};
// U+F100 to U+F109: big digits 0 to 9, U+F10A the big dash, U+F10B the big blank.
constexpr uint32_t kBigGlyphs = 0xF100u;
constexpr uint32_t kBigGlyphCount = 12;

}  // namespace

struct TKelGraphic::Impl {
    struct Glyph {
        bool loaded = false;
        int32_t left = 0, top = 0;      // bitmap origin relative to pen and baseline
        int32_t width = 0, rows = 0;    // in pixels
        int32_t advance = 0;            // in pixels
        int32_t channels = 1;           // 3 for sub-pixel coverage (R, G, B)
        std::vector<uint8_t> coverage;  // rows * width * channels
        // Each row as runs of covered pixels: zero coverage is left out, and a
        // run is either fully covered in every channel or partly covered.
        struct Run {
            int32_t start = 0, length = 0;
            bool full = false;
        };
        std::vector<Run> runs;
        std::vector<int32_t> rowRuns;  // runs of row r: rowRuns[r] .. rowRuns[r + 1]
    };

    // Blend results for one colour drawn over one known pixel (the box colour
    // a text is drawn on), for every coverage value; other pixels are blended
    // one by one. The two slots hold text on the background and symbols on
    // the tab colour.
    struct Blend {
        bool valid = false;
        uint32_t colour = 0, under = 0;
        std::array<uint32_t, 256> grey{}, red{}, green{}, blue{};
    };

    struct Font {
        FT_Face face = nullptr;
        bool bold = false;
        int32_t em = 0;
        int32_t ascent = 0;
        int32_t height = 0;  // ascent + descent: the text cell of one line
        FT_Pos drop = 0;     // bold: how far the glyphs are set below the ascent, 26.6
        std::array<Glyph, 256> bytes;  // codes 0..255
        std::unordered_map<uint32_t, Glyph> others;
    };

    FT_Library library = nullptr;
    kel::Resource fontData;
    std::array<Font, kFontCount> fonts;
    bool subpixel = false;
    bool snapRows = true;  // rows of the outlines on whole pixels (zoom 1 and above)
    bool haveFonts = false;
    Glyph scratch;
    std::array<Blend, 2> blends;
    size_t nextBlend = 0;

    std::array<kel::Picture, kel::kLastPictureId - kel::kFirstPictureId + 1> pictures{};
    std::array<int8_t, kel::kLastPictureId - kel::kFirstPictureId + 1> pictureState{};  // 0 unread, 1 ok, -1 none
    std::vector<int32_t> colFrom, colTo;  // column ranges of a stretched picture, reused
    std::vector<uint8_t> sourceLit, targetLit;  // lit columns of the rows being merged, reused

    Impl() {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        FT_Library_SetLcdFilter(library, FT_LCD_FILTER_DEFAULT);  // falls back quietly where unsupported
        fontData = kel::FindResource(kel::kFontResourceId);
        for (Font &f : fonts) {
            if (fontData.data == nullptr ||
                FT_New_Memory_Face(library, fontData.data, static_cast<FT_Long>(fontData.size), 0, &f.face) != 0)
                f.face = nullptr;
        }
        fonts[kBoldFont].bold = true;
    }
    ~Impl() {
        for (Font &f : fonts)
            if (f.face) FT_Done_Face(f.face);
        if (library) FT_Done_FreeType(library);
    }

    void ReleaseFonts() {
        haveFonts = false;
        for (Font &f : fonts) {
            f.em = f.ascent = f.height = 0;
            for (Glyph &g : f.bytes) g = Glyph{};
            f.others.clear();
        }
    }

    void CreateFonts(const TKelGraphic &g) {
        ReleaseFonts();
        subpixel = g.zoom_ < 1.8f;
        snapRows = g.zoom_ >= 1.0f;
        bool all = true;
        for (int i = 0; i < kFontCount; ++i) {
            Font &f = fonts[i];
            if (!f.face) {
                all = false;
                continue;
            }
            f.em = std::clamp<int64_t>(g.Scale64(kFontHeights[i]), 1, 4096);
            if (FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(f.em)) != 0) {
                all = false;
                continue;
            }
            const int32_t upem = f.face->units_per_EM > 0 ? f.face->units_per_EM : 2048;
            int32_t winAscent = f.face->ascender, winDescent = -f.face->descender;
            if (auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2));
                os2 && os2->version != 0xFFFF) {
                winAscent = os2->usWinAscent;
                winDescent = os2->usWinDescent;
            }
            f.ascent = static_cast<int32_t>(std::lround(double(winAscent) * f.em / upem));
            f.height = f.ascent + static_cast<int32_t>(std::lround(double(winDescent) * f.em / upem));
            f.drop = 0;
            if (f.bold) {
                // The bold pictures have a dark row above the letters: the
                // top of the font's cell goes 0.6 of a pixel (at zoom 1) below
                // the top of the 12-row box, as far as the descenders' last
                // row still fits into the box.
                const double exactAscent = double(winAscent) * f.em / upem;
                const double cell = double(winAscent + winDescent) * f.em / upem;
                const double below = std::min(0.6 * f.em / kFontHeights[kBoldFont], g.Scale64(12) - cell + 0.45);
                f.drop = static_cast<FT_Pos>(std::lround((below + exactAscent - f.ascent) * 64));
            }
        }
        haveFonts = all;
    }

    // The returned glyph is valid until the next call: codes outside the
    // display set, the symbol block and the big digits are rendered into a scratch slot, so
    // that no input can grow the cache.
    const Glyph &GetGlyph(Font &f, uint32_t code) {
        const bool cached =
            code < 256 || (code >= 0xF000u && code < 0xF080u) || (code >= kBigGlyphs && code < kBigGlyphs + kBigGlyphCount);
        Glyph &slot = code < 256 ? f.bytes[code] : cached ? f.others[code] : scratch;
        if (!slot.loaded || !cached) Render(f, code, slot);
        return slot;
    }

    void Render(Font &f, uint32_t code, Glyph &out) {
        out = Glyph{};
        out.loaded = true;
        FT_Face face = f.face;
        if (!face || !haveFonts) return;
        // Unhinted outlines, fitted to the pixel grid here: FreeType's
        // automatic hinter (which it applies to fonts without instructions)
        // moves the font's pixel rows by different amounts at fractional
        // sizes, so that rows of neighbouring glyphs disagree.
        const FT_Int32 flags = FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), flags) != 0) return;
        FT_GlyphSlot slot = face->glyph;
        // linearHoriAdvance is the unrounded advance in 16.16 pixels.
        const FT_Pos exact = slot->linearHoriAdvance >> 10;  // 26.6
        int32_t advance = static_cast<int32_t>((slot->linearHoriAdvance + 0x8000) >> 16);
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline &outline = slot->outline;
            // Grid fit: every edge of the font is a pixel edge of its design.
            // The columns are stretched to the rounded advance, so that the
            // rules of framed glyphs and bar pieces join without a seam, and
            // the rows are snapped to whole pixels: the same rows in every
            // glyph, as the baseline is on a pixel.
            const FT_Pos fitted = static_cast<FT_Pos>(advance) * 64;
            if (exact > 0)
                for (short i = 0; i < outline.n_points; ++i)
                    outline.points[i].x =
                        static_cast<FT_Pos>((int64_t(outline.points[i].x) * fitted + exact / 2) / exact);
            if (f.bold) {
                // Synthetic bold widens the strokes to the right only, so that
                // the rows keep their height, and sets the glyph `drop` lower.
                const FT_Pos strength = static_cast<FT_Pos>(f.em) * 64 / 24;
                FT_Outline_EmboldenXY(&outline, strength, 0);
                FT_Outline_Translate(&outline, strength / 2, -f.drop);
            }
            // Below zoom 1 a design row is less than a pixel: snapping would
            // drop rows, smoothing keeps them.
            if (snapRows)
                for (short i = 0; i < outline.n_points; ++i)
                    outline.points[i].y = (outline.points[i].y + 32) & ~FT_Pos(63);
        }
        if (f.bold) advance += 1;
        out.advance = advance;
        if (FT_Render_Glyph(slot, subpixel ? FT_RENDER_MODE_LCD : FT_RENDER_MODE_NORMAL) != 0) return;
        const FT_Bitmap &bm = slot->bitmap;
        const bool lcd = bm.pixel_mode == FT_PIXEL_MODE_LCD;
        if (!lcd && bm.pixel_mode != FT_PIXEL_MODE_GRAY) return;
        out.channels = lcd ? 3 : 1;
        out.width = static_cast<int32_t>(lcd ? bm.width / 3 : bm.width);
        out.rows = static_cast<int32_t>(bm.rows);
        out.left = slot->bitmap_left;
        out.top = slot->bitmap_top;
        const size_t rowBytes = static_cast<size_t>(out.width) * out.channels;
        out.coverage.resize(rowBytes * out.rows);
        for (int32_t r = 0; r < out.rows; ++r) {
            const uint8_t *src = bm.pitch >= 0 ? bm.buffer + static_cast<size_t>(r) * bm.pitch
                                               : bm.buffer + static_cast<ptrdiff_t>(out.rows - 1 - r) * -bm.pitch;
            std::memcpy(out.coverage.data() + r * rowBytes, src, rowBytes);
        }
        BuildRuns(out);
    }

    static void BuildRuns(Glyph &gl) {
        gl.runs.clear();
        gl.rowRuns.assign(static_cast<size_t>(gl.rows) + 1, 0);
        const int32_t ch = gl.channels;
        for (int32_t r = 0; r < gl.rows; ++r) {
            const uint8_t *cov = gl.coverage.data() + static_cast<size_t>(r) * gl.width * ch;
            // 0: not covered, 1: partly, 2: fully covered.
            auto kind = [&](int32_t i) {
                const uint8_t *c = cov + static_cast<size_t>(i) * ch;
                bool any = false, all = true;
                for (int32_t k = 0; k < ch; ++k) {
                    any = any || c[k] != 0;
                    all = all && c[k] == 255;
                }
                return all ? 2 : any ? 1 : 0;
            };
            int32_t x = 0;
            while (x < gl.width) {
                const int k = kind(x);
                int32_t end = x + 1;
                while (end < gl.width && kind(end) == k) ++end;
                if (k != 0) gl.runs.push_back({x, end - x, k == 2});
                x = end;
            }
            gl.rowRuns[static_cast<size_t>(r) + 1] = static_cast<int32_t>(gl.runs.size());
        }
    }

    const Blend &GetBlend(uint32_t colour, uint32_t under) {
        for (const Blend &b : blends)
            if (b.valid && b.colour == colour && b.under == under) return b;
        Blend &b = blends[nextBlend];
        nextBlend = (nextBlend + 1) % blends.size();
        b.valid = true;
        b.colour = colour;
        b.under = under;
        for (uint32_t a = 0; a < 256; ++a) {
            b.red[a] = MixChannel(under, colour, a, 16);
            b.green[a] = MixChannel(under, colour, a, 8);
            b.blue[a] = MixChannel(under, colour, a, 0);
            b.grey[a] = 0xFF000000u | b.red[a] | b.green[a] | b.blue[a];
        }
        return b;
    }

    int64_t Width(Font &f, const uint32_t *codes, size_t n) {
        int64_t w = 0;
        for (size_t i = 0; i < n; ++i) w += GetGlyph(f, codes[i]).advance;
        return w;
    }

    // Draws the characters with the pen starting at penX on baseline baseY,
    // in `colour` blended over what is there, clipped to `clip` and the surface.
    // `under` is the colour the text is expected to lie on; any other pixel
    // gives the same result, only more slowly.
    void DrawRun(TKelGraphic &g, Font &f, const uint32_t *codes, size_t n, int64_t penX, int64_t baseY,
                 Rect clip, uint32_t colour, uint32_t under) {
        clip = Intersect(clip, {0, 0, kSurfaceWidth, kSurfaceHeight});
        if (Empty(clip)) return;
        const Blend &blend = GetBlend(colour, under);
        const uint32_t solid = 0xFF000000u | (colour & 0xFFFFFFu);  // the blend at full coverage
        uint32_t *pixels = g.pixels_.get();
        for (size_t i = 0; i < n; ++i) {
            const Glyph &gl = GetGlyph(f, codes[i]);
            const int64_t gx = penX + gl.left, gy = baseY - gl.top;
            penX += gl.advance;
            const Rect area = Intersect(clip, {gx, gy, gx + gl.width, gy + gl.rows});
            if (Empty(area)) continue;
            const bool wholeRows = area.left == gx && area.right == gx + gl.width;  // no run is clipped
            for (int64_t y = area.top; y < area.bottom; ++y) {
                uint32_t *row = pixels + y * kSurfaceWidth;
                const size_t r = static_cast<size_t>(y - gy);
                const uint8_t *covRow = gl.coverage.data() + r * gl.width * gl.channels;
                for (int32_t k = gl.rowRuns[r]; k < gl.rowRuns[r + 1]; ++k) {
                    const Glyph::Run &run = gl.runs[static_cast<size_t>(k)];
                    int64_t x0 = gx + run.start, x1 = x0 + run.length;
                    if (!wholeRows) {
                        x0 = std::max(x0, area.left);
                        x1 = std::min(x1, area.right);
                        if (x0 >= x1) continue;
                    }
                    if (run.full) {
                        FillPixels(row + x0, static_cast<size_t>(x1 - x0), solid);
                        continue;
                    }
                    const uint8_t *cov = covRow + (x0 - gx) * gl.channels;
                    if (gl.channels == 1) {
                        for (int64_t x = x0; x < x1; ++x, ++cov) {
                            const uint32_t d = row[x], a = cov[0];
                            row[x] = d == under ? blend.grey[a]
                                                : 0xFF000000u | MixChannel(d, colour, a, 16) |
                                                      MixChannel(d, colour, a, 8) | MixChannel(d, colour, a, 0);
                        }
                    } else {
                        for (int64_t x = x0; x < x1; ++x, cov += 3) {
                            const uint32_t d = row[x];
                            row[x] = d == under ? 0xFF000000u | blend.red[cov[0]] | blend.green[cov[1]] |
                                                      blend.blue[cov[2]]
                                                : 0xFF000000u | MixChannel(d, colour, cov[0], 16) |
                                                      MixChannel(d, colour, cov[1], 8) |
                                                      MixChannel(d, colour, cov[2], 0);
                        }
                    }
                }
            }
        }
    }

    const kel::Picture *GetPicture(int32_t id) {
        if (id < kel::kFirstPictureId || id > kel::kLastPictureId) return nullptr;
        const size_t i = static_cast<size_t>(id - kel::kFirstPictureId);
        if (pictureState[i] == 0) pictureState[i] = kel::LoadPicture(id, pictures[i]) ? 1 : -1;
        return pictureState[i] > 0 ? &pictures[i] : nullptr;
    }
};

TKelGraphic::TKelGraphic(const KelHostWindow *window, int32_t originX, int32_t originY, RepaintHook hook,
                         void *hookContext)
    : impl_(new Impl), hook_(window ? nullptr : hook), hookContext_(hookContext),
      pixels_(new uint32_t[size_t(kSurfaceWidth) * kSurfaceHeight]()) {
    outlineMode_ = true;
    zoom_ = 1.0f;
    if (window) {
        window_ = *window;
        hasWindow_ = true;
    }
    surface_ = {pixels_.get(), kSurfaceWidth, kSurfaceHeight, kSurfaceWidth * 4};
    std::fill_n(pixels_.get(), size_t(kSurfaceWidth) * kSurfaceHeight, 0xFF000000u);
    originX_ = originX;
    originY_ = originY;
    SetColors(0x000000, 0xFFC0C0);
    SetDisplayOn(false);
    SetZoom(100, 100);
}

TKelGraphic::~TKelGraphic() = default;

bool TKelGraphic::HasFont() const { return impl_->haveFonts; }
bool TKelGraphic::SubpixelSmoothing() const { return outlineMode_ && impl_->subpixel; }
int32_t TKelGraphic::FontPixels(int font) const {
    return font >= 0 && font < kFontCount && impl_->haveFonts ? impl_->fonts[size_t(font)].em : 0;
}

int64_t TKelGraphic::Scale64(int64_t v) const {
    const double r = std::floor(double(v) * double(zoom_) + 0.5);
    return static_cast<int64_t>(std::clamp(r, double(-kCoordLimit), double(kCoordLimit)));
}
int32_t TKelGraphic::Scale(int32_t v) const { return Saturate32(Scale64(v)); }
int32_t TKelGraphic::ToHostX(int32_t x) const { return Saturate32(Scale64(int64_t(x) + originX_)); }
int32_t TKelGraphic::ToHostY(int32_t y) const { return Saturate32(Scale64(int64_t(y) + originY_)); }

TKelGraphic::Rect TKelGraphic::SurfaceRect(int64_t x, int64_t y, int64_t w, int64_t h) const {
    return {Scale64(x), Scale64(y), Scale64(x + w), Scale64(y + h)};
}

void TKelGraphic::FillRect(Rect r, uint32_t pixel) {
    r = Intersect(r, {0, 0, kSurfaceWidth, kSurfaceHeight});
    if (Empty(r)) return;
    const size_t n = static_cast<size_t>(r.right - r.left);
    for (int64_t y = r.top; y < r.bottom; ++y) FillPixels(pixels_.get() + y * kSurfaceWidth + r.left, n, pixel);
}

void TKelGraphic::RequestRepaint(Rect r) {
    if (!hasWindow_) {
        if (hook_) hook_(hookContext_, &surface_);
        return;
    }
    r = Intersect(r, {0, 0, kSurfaceWidth, kSurfaceHeight});
    if (Empty(r) || !window_.invalidate) return;
    const int64_t dx = Scale64(originX_), dy = Scale64(originY_);
    window_.invalidate(window_.context, Saturate32(r.left + dx), Saturate32(r.top + dy), Saturate32(r.right + dx),
                       Saturate32(r.bottom + dy));
}

void TKelGraphic::SetColors(uint32_t foreground, uint32_t background) {
    foreground_ = foreground & 0xFFFFFFu;
    background_ = background & 0xFFFFFFu;
    fgPixel_ = ToPixel(foreground_);
    bgPixel_ = ToPixel(background_);
    SetDisplayOn(displayOn_);
}

void TKelGraphic::SetDisplayOn(bool on) {
    displayOn_ = on;
    RequestRepaint(SurfaceRect(0, 0, kDisplayWidth, kDisplayHeight));
}

void TKelGraphic::SetZoom(int32_t numerator, int32_t denominator) {
    if (numerator != 0 && denominator != 0) {
        const double ratio = double(numerator) / double(denominator);
        if (ratio < 0) return;  // no meaning: keep the current zoom
        zoom_ = std::min(static_cast<float>(ratio), kMaxZoom);
        outlineMode_ = true;
        impl_->CreateFonts(*this);
    } else {
        zoom_ = 1.0f;
        outlineMode_ = false;
        impl_->ReleaseFonts();
    }
    FillRect({0, 0, kSurfaceWidth, kSurfaceHeight}, bgPixel_);
}

void TKelGraphic::Paint(const KelImage *target, const int32_t *rect) {
    if (target == nullptr || rect == nullptr || target->pixels == nullptr || target->width <= 0 ||
        target->height <= 0 || target->bytesPerLine % 4 != 0 || int64_t(target->bytesPerLine) < int64_t(target->width) * 4)
        return;
    const int64_t ox = Scale64(originX_), oy = Scale64(originY_);
    Rect d = {ox, oy, Scale64(int64_t(originX_) + kDisplayWidth), Scale64(int64_t(originY_) + kDisplayHeight)};
    d = Intersect(d, {rect[0], rect[1], rect[2], rect[3]});
    d = Intersect(d, {0, 0, target->width, target->height});
    d = Intersect(d, {ox, oy, ox + kSurfaceWidth, oy + kSurfaceHeight});
    if (Empty(d)) return;
    const size_t stride = static_cast<size_t>(target->bytesPerLine) / 4;
    for (int64_t y = d.top; y < d.bottom; ++y) {
        uint32_t *dst = target->pixels + y * stride + d.left;
        if (displayOn_)
            std::memcpy(dst, pixels_.get() + (y - oy) * kSurfaceWidth + (d.left - ox),
                        static_cast<size_t>(d.right - d.left) * 4);
        else
            std::fill_n(dst, d.right - d.left, 0xFF000000u);
    }
}

void TKelGraphic::CopyToClipboard() {
    if (!hasWindow_ || !window_.setClipboard) return;
    std::vector<uint32_t> copy(size_t(kDisplayWidth) * kDisplayHeight);
    for (int32_t y = 0; y < kDisplayHeight; ++y)
        std::memcpy(copy.data() + y * kDisplayWidth, pixels_.get() + y * kSurfaceWidth, kDisplayWidth * 4);
    const KelImage image{copy.data(), kDisplayWidth, kDisplayHeight, kDisplayWidth * 4};
    window_.setClipboard(window_.context, &image);
}

void TKelGraphic::FillArea(int32_t x, int32_t y, int32_t w, int32_t h) {
    const Rect r = SurfaceRect(x, y, w, h);
    FillRect(r, bgPixel_);
    RequestRepaint(r);
}

int32_t TKelGraphic::TextWidth(int flags, const uint8_t *text) {
    const size_t n = TextLength(text);
    const bool bold = (flags & kBold) != 0;
    int64_t width = 0;
    if (outlineMode_) {
        Impl::Font &f = impl_->fonts[bold ? kBoldFont : kSmall];
        for (size_t i = 0; i < n; ++i) width += impl_->GetGlyph(f, text[i]).advance;
        width = static_cast<int64_t>(std::ceil(double(width) / double(zoom_)));
    } else {
        const int32_t base = bold ? kel::kFirstPictureId + 512 : kel::kFirstPictureId + 256;
        for (size_t i = 0; i < n; ++i)
            if (const kel::Picture *p = impl_->GetPicture(base + text[i])) width += p->width;
    }
    return Saturate32(width);
}

void TKelGraphic::DrawText(int32_t x, int32_t y, int32_t w, int flags, const uint8_t *text) {
    const bool bold = (flags & kBold) != 0;
    const int32_t h = bold ? 12 : 10;
    const size_t n = TextLength(text);
    if (!outlineMode_) {
        const int64_t width = TextWidth(flags, text);
        int64_t offset = 0;
        if (flags & kRight)
            offset = int64_t(w) - width;
        else if (flags & kCentre)
            offset = (int64_t(w) - width) / 2;
        FillArea(x, y, w, h);
        const int32_t base = bold ? kel::kFirstPictureId + 512 : kel::kFirstPictureId + 256;
        int64_t px = int64_t(x) + offset;
        for (size_t i = 0; i < n; ++i) {
            const kel::Picture *p = impl_->GetPicture(base + text[i]);
            if (!p) continue;
            if (px >= INT32_MIN && px <= INT32_MAX) DrawBits(static_cast<int32_t>(px), y, *p);
            px += p->width;
        }
        return;
    }
    const Rect box = SurfaceRect(x, y, w, h);
    FillRect(box, bgPixel_);
    Impl::Font &f = impl_->fonts[bold ? kBoldFont : kSmall];
    uint32_t codes[kMaxText];
    for (size_t i = 0; i < n; ++i) codes[i] = text[i];
    const int64_t width = impl_->Width(f, codes, n);
    int64_t penX = box.left;
    if (flags & kRight)
        penX = box.right - width;
    else if (flags & kCentre)
        penX = box.left + (box.right - box.left - width) / 2;
    impl_->DrawRun(*this, f, codes, n, penX, box.top + f.ascent, box, fgPixel_, bgPixel_);
    RequestRepaint(box);
}

void TKelGraphic::DrawGlyph(int32_t glyph, int32_t x, int32_t y) {
    constexpr int32_t kGlyphs = kel::kLastPictureId - kel::kFirstPictureId + 1;
    if (glyph < 1 || glyph > kGlyphs) return;  // no picture, nothing to draw
    if (!outlineMode_) {
        DrawPicture(x, y, kel::kFirstPictureId - 1 + glyph);
        return;
    }
    if (glyph <= 180)
        DrawSymbolTab(x, y, glyph);
    else if (glyph <= 192)
        DrawBigChar(x, y, glyph - 181);
    else if (glyph == 199)
        DrawDottedLine(14);
    else if (glyph == 200)
        DrawDottedLine(114);
    else
        DrawPicture(x, y, kel::kFirstPictureId - 1 + glyph);
}

void TKelGraphic::DrawSymbolTab(int32_t x, int32_t y, int32_t glyph) {
    const Rect cell = {Scale64(int64_t(x) - 1), Scale64(int64_t(y) - 1), Scale64(int64_t(x) + 16),
                       Scale64(int64_t(y) + 11)};
    const int64_t e = Scale64(6);
    const bool odd = (glyph & 1) != 0;
    const Rect tab = {cell.left - (odd ? 0 : e), cell.top, cell.right + (odd ? e : 0), cell.bottom};
    // Filled rounded rectangle with corner ellipses of Scale(5) x Scale(5). In
    // doubled coordinates a pixel centre is 2x + 1 and the left corner centre
    // 2 * left + ew, so the ellipse test stays in integers.
    const int64_t ew = std::min(Scale64(5), tab.right - tab.left), eh = std::min(Scale64(5), tab.bottom - tab.top);
    const Rect area = Intersect(tab, {0, 0, kSurfaceWidth, kSurfaceHeight});
    for (int64_t py = area.top; py < area.bottom; ++py) {
        const int64_t cy = 2 * py + 1;
        int64_t dy = 0;
        if (cy < 2 * tab.top + eh)
            dy = cy - (2 * tab.top + eh);
        else if (cy > 2 * tab.bottom - eh)
            dy = cy - (2 * tab.bottom - eh);
        uint32_t *row = pixels_.get() + py * kSurfaceWidth;
        int64_t from = area.left, to = area.right;
        if (dy != 0 && ew > 0 && eh > 0) {
            auto inside = [&](int64_t px) {
                const int64_t cx = 2 * px + 1;
                int64_t dx = 0;
                if (cx < 2 * tab.left + ew)
                    dx = cx - (2 * tab.left + ew);
                else if (cx > 2 * tab.right - ew)
                    dx = cx - (2 * tab.right - ew);
                return dx == 0 || dx * dx * eh * eh + dy * dy * ew * ew <= ew * ew * eh * eh;
            };
            // The covered pixels of a row are one span: |dx| falls towards the
            // middle in the left corner, is 0 between the corners (ew is at most
            // the tab's width, so the corners do not overlap) and grows in the
            // right corner. Only the corner pixels need the test.
            while (from < to && !inside(from)) ++from;
            while (to > from && !inside(to - 1)) --to;
        }
        if (from < to) FillPixels(row + from, static_cast<size_t>(to - from), fgPixel_);
    }
    if (impl_->haveFonts) {
        Impl::Font &f = impl_->fonts[kSmall];
        const uint32_t code = 0xF000u + static_cast<uint32_t>((int64_t(glyph) - 1) / 2);
        const int64_t width = impl_->Width(f, &code, 1);
        const int64_t penX = cell.left + (cell.right - cell.left - width) / 2;
        const int64_t top = cell.top + (cell.bottom - cell.top - f.height) / 2;
        impl_->DrawRun(*this, f, &code, 1, penX, top + f.ascent, cell, bgPixel_, fgPixel_);
    }
    RequestRepaint(cell);
}

void TKelGraphic::DrawBigChar(int32_t x, int32_t y, int32_t index) {
    FillArea(x, y, 24, 32);
    const Rect cell = SurfaceRect(x, y, 24, 32);
    if (impl_->haveFonts && index >= 0 && index < static_cast<int32_t>(kBigGlyphCount)) {
        // The big digits, dash and blank have glyphs of their own in the font,
        // drawn from the same design as the big-digit pictures.
        Impl::Font &f = impl_->fonts[kBig];
        const uint32_t code = kBigGlyphs + static_cast<uint32_t>(index);
        const int64_t width = impl_->Width(f, &code, 1);
        impl_->DrawRun(*this, f, &code, 1, cell.left + (cell.right - cell.left - width) / 2, cell.top + f.ascent, cell,
                       fgPixel_, bgPixel_);
    }
    RequestRepaint(cell);
}

void TKelGraphic::DrawDottedLine(int32_t y) {
    const int64_t r = Scale64(y);
    if (r >= 0 && r < kSurfaceHeight) {
        for (int64_t px = Scale64(kDisplayWidth); px > 0; px -= 2)
            if (px < kSurfaceWidth) pixels_[r * kSurfaceWidth + px] = fgPixel_;
    }
    RequestRepaint({Scale64(0), r, Scale64(kDisplayWidth), r + 1});
}

int32_t TKelGraphic::DrawPicture(int32_t x, int32_t y, int32_t pictureId) {
    const kel::Picture *p = impl_->GetPicture(pictureId);
    return p ? DrawBits(x, y, *p) : 0;
}

int32_t TKelGraphic::DrawBits(int32_t x, int32_t y, const kel::Picture &pic) {
    if (pic.width <= 0 || pic.height <= 0 || pic.bits == nullptr) return 0;
    const int64_t w = pic.width, h = pic.height;
    FillArea(x, y, pic.width, pic.height);
    const Rect target = SurfaceRect(x, y, w, h);
    const int64_t tw = target.right - target.left, th = target.bottom - target.top;
    const Rect area = Intersect(target, {0, 0, kSurfaceWidth, kSurfaceHeight});
    if (!Empty(area) && tw == w && th == h) {
        // Pixel for pixel (bitmap mode, zoom 1).
        for (int64_t ty = area.top; ty < area.bottom; ++ty) {
            uint32_t *row = pixels_.get() + ty * kSurfaceWidth;
            const int64_t sy = ty - target.top;
            const uint8_t *bits = pic.bits + static_cast<size_t>(h - 1 - sy) * static_cast<size_t>(pic.stride);
            for (int64_t tx = area.left; tx < area.right; ++tx) {
                const int64_t sx = tx - target.left;
                if (((bits[sx >> 3] >> (7 - (sx & 7))) & 1) == 0) row[tx] = fgPixel_;
            }
        }
    } else if (!Empty(area)) {
        // Target column i covers source columns [i*w/tw, (i+1)*w/tw); when
        // enlarging that range is empty and column i*w/tw is replicated. A target
        // pixel is lit when any source pixel it covers is lit. Rows are the same
        // with source rows; target rows that cover the same source rows come
        // out alike, so their lit columns are worked out once.
        std::vector<int32_t> &colFrom = impl_->colFrom, &colTo = impl_->colTo;
        const size_t areaWidth = static_cast<size_t>(area.right - area.left);
        colFrom.resize(areaWidth);
        colTo.resize(areaWidth);
        for (int64_t tx = area.left; tx < area.right; ++tx) {
            const int64_t i = tx - target.left;
            const int64_t a = i * w / tw, b = std::max(a + 1, (i + 1) * w / tw);
            colFrom[tx - area.left] = static_cast<int32_t>(a);
            colTo[tx - area.left] = static_cast<int32_t>(std::min(b, w));
        }
        std::vector<uint8_t> &sourceLit = impl_->sourceLit, &targetLit = impl_->targetLit;
        sourceLit.resize(static_cast<size_t>(w));
        targetLit.resize(areaWidth);
        int64_t rowsFrom = -1, rowsTo = -1;  // source rows merged into targetLit
        for (int64_t ty = area.top; ty < area.bottom; ++ty) {
            const int64_t j = ty - target.top;
            const int64_t a = j * h / th, b = std::min(std::max(a + 1, (j + 1) * h / th), h);
            if (a != rowsFrom || b != rowsTo) {
                rowsFrom = a;
                rowsTo = b;
                std::fill(sourceLit.begin(), sourceLit.end(), uint8_t{0});
                for (int64_t sy = a; sy < b; ++sy) {
                    const uint8_t *bits =
                        pic.bits + static_cast<size_t>(h - 1 - sy) * static_cast<size_t>(pic.stride);
                    for (int64_t sx = 0; sx < w; ++sx)
                        sourceLit[static_cast<size_t>(sx)] |= ((bits[sx >> 3] >> (7 - (sx & 7))) & 1) == 0;
                }
                for (size_t k = 0; k < areaWidth; ++k) {
                    uint8_t lit = 0;
                    for (int32_t sx = colFrom[k]; sx < colTo[k] && !lit; ++sx) lit = sourceLit[static_cast<size_t>(sx)];
                    targetLit[k] = lit;
                }
            }
            uint32_t *row = pixels_.get() + ty * kSurfaceWidth + area.left;
            for (size_t k = 0; k < areaWidth;) {
                if (!targetLit[k]) {
                    ++k;
                    continue;
                }
                size_t end = k + 1;
                while (end < areaWidth && targetLit[end]) ++end;
                FillPixels(row + k, end - k, fgPixel_);
                k = end;
            }
        }
    }
    RequestRepaint(target);
    return pic.width;
}
