// The renderer: scaling, fills, pictures, dotted lines, symbol tabs, texts in
// both modes, painting into a host image, invalidation and the clipboard.
// Exact pixels where drawing is exact; properties where smoothing is involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kelgraphic.h"
#include "kelresources.h"

namespace {

using Rect = TKelGraphic::Rect;

// The colours are given with red in the low byte. Surface pixels are 0xAARRGGBB with an opaque
// alpha, so black and white read the same either way but other colours swap ends, as the colour
// tests show.
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;
constexpr uint32_t kBlackPixel = 0xFF000000u, kWhitePixel = 0xFFFFFFFFu;

// Texts are passed to the renderer as unsigned bytes, so that codes above 0x7F, such as the meter
// pieces, are not negative chars.
const uint8_t *T(const char *s) { return reinterpret_cast<const uint8_t *>(s); }

// A 1-bit picture from rows of '#' (lit) and '.' (dark), stored as the DIB
// layout of the embedded pictures.
struct TestPicture {
    // The whole encoded picture: a 40-byte header, a two-entry palette of 4 bytes each, then the
    // rows.
    std::vector<uint8_t> data;
    // Filled by ParsePicture from `data`, so `data` must outlive every use of `pic`.
    kel::Picture pic;
    // Every row must be as long as the first; the width is taken from row 0 only.
    explicit TestPicture(const std::vector<std::string> &rows) {
        const int32_t w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
        // Rows are padded to whole 32-bit words; for example, a width of 4 gives (4 + 31) / 32 * 4
        // = 4 bytes, and a width of 33 gives 8.
        const int32_t stride = (w + 31) / 32 * 4;
        data.assign(48 + size_t(stride) * h, 0);
        // Writes a little-endian 32-bit value, as the header fields are stored.
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) data[at + i] = uint8_t(v >> (8 * i));
        };
        put32(0, 40);
        put32(4, uint32_t(w));
        put32(8, uint32_t(h));
        // One colour plane at offset 12 and one bit per pixel at offset 14; the compression field
        // at offset 16 stays zero.
        data[12] = 1;
        data[14] = 1;
        // Two palette entries in use, which the reader insists on (a palette of 3 is rejected).
        put32(32, 2);
        data[44] = data[45] = data[46] = 0xFF;  // palette: 0 black, 1 white
        // A positive height means rows are stored bottom-up, so text row y lands at stored row h -
        // 1 - y.
        for (int32_t y = 0; y < h; ++y) {
            uint8_t *row = data.data() + 48 + size_t(h - 1 - y) * stride;
            // Every bit starts as 1, that is palette entry 1 (white), and is shown as dark.
            std::memset(row, 0xFF, size_t(stride));
            // A '#' clears its bit, selecting entry 0, which the reader reports as lit; the
            // leftmost pixel is the high bit of each byte.
            for (int32_t x = 0; x < w; ++x)
                if (rows[size_t(y)][size_t(x)] == '#') row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
        }
        EXPECT_TRUE(kel::ParsePicture(data.data(), data.size(), pic));
    }
};

// Reads one pixel by row length in pixels (bytesPerLine / 4), not by width. Nothing is checked, so
// x and y must lie inside the image.
uint32_t At(const KelImage &img, int64_t x, int64_t y) { return img.pixels[y * (img.bytesPerLine / 4) + x]; }

// The pixels of `r` as text: '#' foreground, '.' background, '?' anything else.
std::string Dump(const TKelGraphic &g, Rect r) {
    // Each row ends with '\n', so a dump of a W-wide area has W + 1 characters per row.
    std::string s;
    for (int64_t y = r.top; y < r.bottom; ++y) {
        for (int64_t x = r.left; x < r.right; ++x) {
            const uint32_t p = At(g.Surface(), x, y);
            // Compares against the renderer's current colours, so a dump taken after SetColors
            // reads old pixels by the new meaning.
            s += p == g.ForegroundPixel() ? '#' : p == g.BackgroundPixel() ? '.' : '?';
        }
        s += '\n';
    }
    return s;
}

// Bounding box of the pixels that differ from `pixel`; empty when there are none.
Rect BoxOfOthers(const KelImage &img, uint32_t pixel) {
    // Starts inverted (left at the width, right at 0) so that no match leaves a box IsEmpty
    // reports as empty.
    Rect b{img.width, img.height, 0, 0};
    for (int64_t y = 0; y < img.height; ++y)
        for (int64_t x = 0; x < img.width; ++x)
            if (At(img, x, y) != pixel) {
                b.left = std::min(b.left, x), b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}
bool IsEmpty(const Rect &r) { return r.left >= r.right || r.top >= r.bottom; }

std::vector<uint32_t> PixelsIn(const TKelGraphic &g, Rect r) {
    std::vector<uint32_t> v;
    for (int64_t y = r.top; y < r.bottom; ++y)
        for (int64_t x = r.left; x < r.right; ++x) v.push_back(At(g.Surface(), x, y));
    return v;
}

// Copies width * height pixels in one run. That holds only while each line is exactly width * 4
// bytes, as the lifecycle test checks for the surface.
std::vector<uint32_t> Pixels(const TKelGraphic &g) {
    const KelImage &s = g.Surface();
    return {s.pixels, s.pixels + size_t(s.width) * s.height};
}

// A renderer in window-less mode that counts its repaint requests, in black on
// white for readable dumps.
struct Renderer {
    // Counts calls of the repaint hook. The constructor resets it after its own setup, so tests
    // see only their own requests.
    int repaints = 0;
    // The surface most recently passed to the hook.
    const KelImage *lastSurface = nullptr;
    // A null window selects window-less mode, in which every request goes to the hook instead of
    // invalidating a window.
    TKelGraphic g;
    explicit Renderer(int32_t zoomPercent = 100, int32_t ox = 0, int32_t oy = 0)
        : g(nullptr, ox, oy, &Renderer::Hook, this) {
        g.SetColors(kBlack, kWhite);
        // A percent of 0 becomes SetZoom(0, 0), which selects bitmap mode; any other value is a
        // percentage over 100.
        g.SetZoom(zoomPercent, zoomPercent == 0 ? 0 : 100);
        repaints = 0;
    }
    // Called with the context given at construction and the surface to show.
    static void Hook(void *self, const KelImage *surface) {
        auto *r = static_cast<Renderer *>(self);
        ++r->repaints;
        r->lastSurface = surface;
    }
};

// Scale multiplies by the zoom and rounds halves towards plus infinity. So 150 % of 1 is 1.5 and
// gives 2, 150 % of -1 is -1.5 and gives -1, and 150 % of -3 is -4.5 and gives -4. Results beyond
// the int32 range stop at its limits.
TEST(GraphicScale, RoundsHalvesUpAndSaturates) {
    struct Case {
        int32_t percent, v, expected;
    } cases[] = {
        {100, 7, 7},     {100, -7, -7},  {150, 1, 2},     {150, 3, 5},    {150, 240, 360},
        {150, -1, -1},   {150, -3, -4},  {50, 1, 1},      {50, 3, 2},     {500, 240, 1200},
        {500, 128, 640}, {125, 12, 15},  {175, 14, 25},   {500, INT32_MAX, INT32_MAX},
        {500, INT32_MIN, INT32_MIN},
    };
    // A fresh renderer per case, so that no earlier zoom carries over.
    for (const Case &c : cases) {
        TKelGraphic g(nullptr, 0, 0, nullptr, nullptr);
        g.SetZoom(c.percent, 100);
        EXPECT_EQ(g.Scale(c.v), c.expected) << c.percent << "% of " << c.v;
    }
}

// A display coordinate is first offset by the origin and then scaled as a whole. Scaling the two
// parts apart could round twice: ToHostX(239) is Scale(239 + 41) = Scale(280) = 420.
TEST(GraphicScale, HostMappingScalesOriginAndPoint) {
    TKelGraphic g(nullptr, 41, 24, nullptr, nullptr);
    g.SetZoom(150, 100);
    EXPECT_EQ(g.ToHostX(0), 62);    // Scale(41)
    EXPECT_EQ(g.ToHostY(0), 36);    // Scale(24)
    EXPECT_EQ(g.ToHostX(239), 420);  // Scale(280)
    EXPECT_EQ(g.ToHostY(127), 227);  // Scale(151)
    // The sum with the origin overflows int32 and still saturates instead of wrapping.
    EXPECT_EQ(g.ToHostX(INT32_MAX), INT32_MAX);
}

TEST(GraphicLifecycle, StartsOffInOutlineModeWithDefaultColoursAndRepaintsFromTheFirstRequest) {
    int repaints = 0;
    const KelImage *seen = nullptr;
    struct Ctx {
        int *count;
        const KelImage **seen;
    } ctx{&repaints, &seen};
    // The hook is already called during construction, which is why the counter and pointer must
    // exist before the renderer does.
    TKelGraphic g(
        nullptr, 41, 24,
        [](void *c, const KelImage *s) {
            ++*static_cast<Ctx *>(c)->count;
            *static_cast<Ctx *>(c)->seen = s;
        },
        &ctx);
    EXPECT_GE(repaints, 1);
    ASSERT_EQ(seen, &g.Surface());
    // The surface is allocated at its largest, 240 × 128 display pixels times the maximum zoom of
    // 5. Zoom changes reuse it, and only its top-left part is shown.
    EXPECT_EQ(seen->width, 1200);
    EXPECT_EQ(seen->height, 640);
    EXPECT_EQ(seen->bytesPerLine, 1200 * 4);
    EXPECT_FALSE(g.DisplayOn());
    EXPECT_TRUE(g.OutlineMode());
    EXPECT_EQ(g.Zoom(), 1.0f);
    EXPECT_EQ(g.Foreground(), 0x000000u);
    EXPECT_EQ(g.Background(), 0xFFC0C0u);
    EXPECT_EQ(g.BackgroundPixel(), 0xFFC0C0FFu);  // red 192, green 192, blue 255
    // The new surface is wiped with the default background and holds no other pixel.
    EXPECT_TRUE(IsEmpty(BoxOfOthers(g.Surface(), 0xFFC0C0FFu)));
}

// Zoom is num / den, clamped to at most 5. A zero numerator or denominator selects bitmap mode at
// zoom 1. Sub-pixel smoothing applies in outline mode below 1.8, and from 1.8 on it is greyscale.
TEST(GraphicZoom, ModesClampingAndWipe) {
    struct Case {
        int32_t num, den;
        float zoom;
        bool outline, subpixel;
    } cases[] = {
        {150, 100, 1.5f, true, true},   {179, 100, 1.79f, true, true}, {180, 100, 1.8f, true, false},
        {200, 100, 2.0f, true, false},  {0, 100, 1.0f, false, false},  {100, 0, 1.0f, false, false},
        {0, 0, 1.0f, false, false},     {500, 100, 5.0f, true, false}, {1000, 100, 5.0f, true, false},
        {INT32_MIN, -1, 5.0f, true, false}, {-150, -100, 1.5f, true, true}, {1, 1000, 0.001f, true, true},
    };
    // A fresh renderer per case, so each zoom starts from the same state.
    for (const Case &c : cases) {
        Renderer r;
        r.g.SetColors(0x0000FF, 0x00FF00);  // something drawn in the old colours stays until the wipe
        // Every successful SetZoom wipes the whole surface with the current background, here
        // green, 0xFF00FF00.
        r.g.SetZoom(c.num, c.den);
        EXPECT_FLOAT_EQ(r.g.Zoom(), c.zoom) << c.num << "/" << c.den;
        EXPECT_EQ(r.g.OutlineMode(), c.outline) << c.num << "/" << c.den;
        EXPECT_EQ(r.g.SubpixelSmoothing(), c.subpixel) << c.num << "/" << c.den;
        EXPECT_TRUE(IsEmpty(BoxOfOthers(r.g.Surface(), 0xFF00FF00u))) << "surface wiped";
        if (!c.outline) {
            // In bitmap mode no outline font is in use, so every font size reads 0.
            EXPECT_EQ(r.g.FontPixels(0), 0);
        } else if (c.num == 150) {
            EXPECT_EQ(r.g.FontPixels(0), 18);
            EXPECT_EQ(r.g.FontPixels(1), 21);
            EXPECT_EQ(r.g.FontPixels(2), 63);
        } else if (c.num == 1) {
            // At zoom 0.001 the size is held at a minimum of one pixel rather than rounding to 0.
            EXPECT_EQ(r.g.FontPixels(0), 1);  // never below one pixel
        } else if (c.zoom == 5.0f) {
            EXPECT_EQ(r.g.FontPixels(2), 210);
        }
    }
}

// A negative result of num / den is rejected as a whole: zoom, mode and pixels all stay, and there
// is no wipe.
TEST(GraphicZoom, NegativeRatioChangesNothing) {
    Renderer r(150);
    r.g.SetColors(kWhite, kBlack);
    const auto before = Pixels(r.g);
    r.g.SetZoom(-100, 100);
    r.g.SetZoom(100, -3);
    EXPECT_FLOAT_EQ(r.g.Zoom(), 1.5f);
    EXPECT_TRUE(r.g.OutlineMode());
    EXPECT_EQ(Pixels(r.g), before);
}

// Colours are converted to pixel form when set. Changing them later repaints nothing already
// drawn.
TEST(GraphicColours, ConvertedOnceAndOldPixelsKeepTheirColour) {
    Renderer r;
    r.g.SetColors(0x0000FF, 0xFF0000);  // red on blue
    EXPECT_EQ(r.g.ForegroundPixel(), 0xFFFF0000u);
    EXPECT_EQ(r.g.BackgroundPixel(), 0xFF0000FFu);
    EXPECT_GE(r.repaints, 1);
    // Only the low 24 bits are used: 0x12345678 keeps 0x345678, which is blue 0x34, green 0x56 and
    // red 0x78, giving the pixel 0xFF785634.
    r.g.SetColors(0xAB00FF00, 0x12345678);  // the top byte is not a colour
    EXPECT_EQ(r.g.Foreground(), 0x00FF00u);
    EXPECT_EQ(r.g.ForegroundPixel(), 0xFF00FF00u);
    EXPECT_EQ(r.g.BackgroundPixel(), 0xFF785634u);
    EXPECT_EQ(At(r.g.Surface(), 0, 0), kWhitePixel);  // drawn before, kept
}

// FillArea draws in the background colour. It scales both corners, not the width: at 150 % the
// fill (1, 1, 1, 1) runs from Scale(1) = 2 to Scale(2) = 3. Scaling its width of 1 to 2 would give
// two pixels.
TEST(GraphicFill, ConvertsCornerByCornerAndClipsToTheSurface) {
    Renderer r(150);
    r.g.SetColors(kWhite, kBlack);  // fills now draw black on the white surface
    // The constructor and SetColors have already called the hook, so the count restarts here to
    // see exactly one repaint per fill.
    r.repaints = 0;
    r.g.FillArea(1, 1, 1, 1);       // (2, 2) to (3, 3)
    // x runs Scale(3) = 5 to Scale(4) = 6 and y runs Scale(0) = 0 to Scale(2) = 3: a column one
    // pixel wide and three tall.
    r.g.FillArea(3, 0, 1, 2);       // (5, 0) to (6, 3)
    EXPECT_EQ(Dump(r.g, {0, 0, 7, 4}), "#####.#\n"
                                      "#####.#\n"
                                      "##.##.#\n"
                                      "#######\n");
    EXPECT_EQ(r.repaints, 2);

    Renderer big(500);
    big.g.SetColors(kWhite, kBlack);
    // Huge or overflowing areas are clipped to the surface. Together the first two cover all of
    // it, leaving only black.
    big.g.FillArea(-1000, -1000, 5000, 5000);
    big.g.FillArea(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    big.g.FillArea(INT32_MAX, INT32_MAX, INT32_MAX, 5);
    EXPECT_TRUE(IsEmpty(BoxOfOthers(big.g.Surface(), kBlackPixel)));
}

// A picture's lit pixels take the foreground and its dark pixels the background. The result is
// returned as the width in display pixels.
TEST(GraphicPicture, StretchesExactly) {
    const TestPicture pic({"#..#", "....", ".#.."});
    struct Case {
        int32_t percent, x, y;
        Rect area;
        const char *dump;
    } cases[] = {
        {100, 2, 1, {0, 0, 7, 5}, ".......\n..#..#.\n.......\n...#...\n.......\n"},
        {200, 1, 0, {0, 0, 11, 6},
         "..##....##.\n..##....##.\n...........\n...........\n....##.....\n....##.....\n"},
        // 1.5: columns 0, 0, 1, 2, 2, 3 from Scale(0)..Scale(4) = 0..6
        {150, 0, 0, {0, 0, 6, 5}, "##...#\n##...#\n......\n......\n..#...\n"},
        // 0.5: a target pixel is lit when any merged source pixel is lit
        {50, 0, 0, {0, 0, 3, 2}, "##.\n#..\n"},
    };
    for (const Case &c : cases) {
        Renderer r(c.percent);
        r.g.SetColors(kWhite, kBlack);
        // Paints the whole surface black first, so the picture's own box can be told from what lay
        // around it.
        r.g.FillArea(-1, -1, 100, 100);  // all black: the picture box shows as fill
        r.g.SetColors(kBlack, kWhite);
        r.repaints = 0;
        // Returns the picture width, 4, in display pixels at any zoom.
        EXPECT_EQ(r.g.DrawBits(c.x, c.y, pic.pic), 4);
        // Outside the box the surface stays as it was (foreground-black here).
        const Rect box = {r.g.Scale(c.x), r.g.Scale(c.y), r.g.Scale(c.x + 4), r.g.Scale(c.y + 3)};
        std::string expected = c.dump;
        std::string got = Dump(r.g, c.area);
        // Outside the box the expected text is forced to '#', since there the black fill shows and
        // black is now the foreground.
        for (int64_t y = c.area.top, i = 0; y < c.area.bottom; ++y, ++i)
            for (int64_t x = c.area.left; x < c.area.right; ++x) {
                // Each dump row has one extra character for its newline, hence the width plus 1.
                const size_t at = size_t(i * (c.area.right - c.area.left + 1) + (x - c.area.left));
                if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) expected[at] = '#';
            }
        EXPECT_EQ(got, expected) << c.percent << "%";
        // DrawBits first fills its box in the background and then draws the lit pixels, and each
        // step is a separate request.
        EXPECT_EQ(r.repaints, 2);  // the box fill and the picture
    }
}

// Positions near the int32 limits must not overflow in the corner arithmetic. A picture partly off
// the surface still draws the part that is on it.
TEST(GraphicPicture, ClippedAtEveryEdge) {
    const TestPicture pic({"##", "##"});
    Renderer r(500);
    for (int32_t x : {-3, -1, 239, 240, 500, INT32_MIN, INT32_MAX - 1})
        for (int32_t y : {-3, -1, 127, 128, INT32_MIN, INT32_MAX - 1}) r.g.DrawBits(x, y, pic.pic);
    // At zoom 5 the picture at (239, 127) covers 1195 to 1204 on each axis, so its first column
    // and row reach the last surface pixel, (1199, 639).
    EXPECT_EQ(At(r.g.Surface(), 1199, 639), kBlackPixel);  // (239, 127) at zoom 5
    EXPECT_EQ(At(r.g.Surface(), 0, 0), kBlackPixel);       // (-1, -1) reaches (0, 0)
}

// Has no expectations: it passes when every drawing call at these extreme positions, in bitmap
// mode and at zoom 1 and 5, returns without fault.
TEST(GraphicClipping, EveryPrimitiveStaysOnTheSurfaceAtAnyPosition) {
    const int32_t places[] = {INT32_MIN, -100000, -30, -1, 0, 100, 239, 250, 100000, INT32_MAX};
    for (int32_t percent : {0, 100, 500}) {
        Renderer r(percent);
        for (int32_t x : places)
            for (int32_t y : places) {
                r.g.DrawText(x, y, 50, TKelGraphic::kCentre, T("Edge"));
                // The box width equals x here, so it is negative or huge at the extreme positions
                // as well.
                r.g.DrawText(x, y, x, TKelGraphic::kRight | TKelGraphic::kBold, T("Edge"));
                for (int32_t glyph : {1, 2, 180, 185, 191, 205, 241, 300})
                    r.g.DrawGlyph(glyph, x, y);
                r.g.DrawBigChar(x, y, 8);
            }
        // The glyph number is also tried at the int32 limits and at ids with no picture.
        for (int32_t glyph : {INT32_MIN, -1, 0, 181, 1000, INT32_MAX}) r.g.DrawSymbolTab(3, 3, glyph);
        for (int32_t y : places) r.g.DrawDottedLine(y);
    }
}

// ParsePicture accepts only this one layout and rejects the rest, leaving `bits` null on failure.
// Lengths are checked against the buffer size before anything is read.
TEST(GraphicPicture, ReaderRejectsMalformedData) {
    const TestPicture good({"#."});
    kel::Picture p;
    ASSERT_TRUE(kel::ParsePicture(good.data.data(), good.data.size(), p));
    EXPECT_EQ(p.width, 2);
    EXPECT_TRUE(p.lit(0, 0));
    EXPECT_FALSE(p.lit(1, 0));
    // Returns a copy of the good data with `bytes` written at offset `at`.
    auto broken = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> d = good.data;
        for (size_t i = 0; i < bytes.size(); ++i) d[at + i] = bytes[i];
        return d;
    };
    const std::vector<std::vector<uint8_t>> bad = {
        broken(0, {39, 0, 0, 0}),            // header too short
        broken(0, {0xFF, 0xFF, 0, 0}),       // header longer than the data
        broken(4, {0, 0, 0, 0}),             // width 0
        broken(4, {0xFF, 0xFF, 0xFF, 0xFF}), // width -1
        broken(8, {0xFE, 0xFF, 0xFF, 0xFF}), // top-down rows
        broken(4, {0, 0, 1, 0}),             // 65536 wide
        broken(8, {0, 4, 0, 0}),             // 1024 rows: more than the data holds
        broken(12, {2, 0}),                  // planes
        broken(14, {8, 0}),                  // bits per pixel
        broken(16, {1, 0, 0, 0}),            // compressed
        broken(32, {3, 0, 0, 0}),            // palette of 3
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(kel::ParsePicture(bad[i].data(), bad[i].size(), p)) << "case " << i;
        EXPECT_EQ(p.bits, nullptr);
    }
    // Cutting off even the last byte of the rows fails, so each stored row must be complete.
    for (size_t n : {size_t(0), size_t(39), good.data.size() - 1})
        EXPECT_FALSE(kel::ParsePicture(good.data.data(), n, p)) << n << " bytes";
    EXPECT_FALSE(kel::ParsePicture(nullptr, 100, p));
}

// Every id from kFirstPictureId to kLastPictureId loads. A width of -1 in the table means only the
// height is checked for that id.
TEST(GraphicPicture, LookupByIdAndUnknownIdsDrawNothing) {
    kel::Picture p;
    struct Case {
        int32_t id, w, h;
    } sizes[] = {{11000, 15, 10}, {11139, 15, 10}, {11140, 7, 1},   {11180, 24, 31},
                 {11198, 240, 16}, {11204, 77, 16}, {11240, 53, 31}, {11321, -1, 10}, {11577, -1, 12}};
    for (const Case &c : sizes) {
        ASSERT_TRUE(kel::LoadPicture(c.id, p)) << c.id;
        if (c.w > 0) {
            EXPECT_EQ(p.width, c.w) << c.id;
        }
        EXPECT_EQ(p.height, c.h) << c.id;
    }
    for (int32_t id = kel::kFirstPictureId; id <= kel::kLastPictureId; ++id)
        EXPECT_TRUE(kel::LoadPicture(id, p)) << id;

    Renderer r;
    const auto before = Pixels(r.g);
    // Ids with no picture return a width of 0 and draw nothing, and no box fill either, since the
    // surface stays unchanged.
    for (int32_t id : {0, 10999, 11768, -11000, INT32_MAX}) EXPECT_EQ(r.g.DrawPicture(5, 5, id), 0) << id;
    // Glyph numbers with no picture are ignored in outline mode and in bitmap mode alike.
    for (int32_t glyph : {0, -1, 769, INT32_MIN, INT32_MAX}) r.g.DrawGlyph(glyph, 5, 5);
    r.g.SetZoom(0, 0);
    for (int32_t glyph : {0, -1, 769, INT32_MIN, INT32_MAX}) r.g.DrawGlyph(glyph, 5, 5);
    r.g.SetZoom(100, 100);
    EXPECT_EQ(Pixels(r.g), before);
}

// In bitmap mode glyph n is the picture with id 10999 + n, drawn at the same position.
TEST(GraphicGlyph, BitmapModeDrawsGlyphPictures) {
    for (int32_t glyph : {1, 2, 140, 181, 191, 199, 200, 205, 256, 257, 512, 768}) {
        Renderer a(0), b(0);
        a.g.DrawGlyph(glyph, 3, 2);
        b.g.DrawPicture(3, 2, 10999 + glyph);
        EXPECT_EQ(Pixels(a.g), Pixels(b.g)) << "glyph " << glyph;
    }
}

// Glyphs 199 and 200 draw a full-width dotted line on a fixed row scaled by the zoom, ignoring the
// position given. Dots fall on even x, from 2 up to the last dot in the table, with a single
// repaint.
TEST(GraphicGlyph, DottedLinesAtTwoPixelPitchOnTheScaledRow) {
    struct Case {
        int32_t percent, glyph, row, firstDot, lastDot;
    } cases[] = {
        {100, 199, 14, 2, 240}, {100, 200, 114, 2, 240}, {150, 199, 21, 2, 360},
        {150, 200, 171, 2, 360}, {500, 199, 70, 2, 1198}, {500, 200, 570, 2, 1198},
    };
    for (const Case &c : cases) {
        // Each case starts with a fresh surface so that only the line shows up in BoxOfOthers.
        Renderer r(c.percent);
        r.g.DrawGlyph(c.glyph, 77, 99);  // the position is not used
        const Rect box = BoxOfOthers(r.g.Surface(), kWhitePixel);
        EXPECT_EQ(box.top, c.row);
        EXPECT_EQ(box.bottom, c.row + 1);
        EXPECT_EQ(box.left, c.firstDot);
        EXPECT_EQ(box.right, c.lastDot + 1);
        for (int64_t x = box.left; x < box.right; ++x)
            EXPECT_EQ(At(r.g.Surface(), x, c.row), (x % 2 == 0) ? kBlackPixel : kWhitePixel) << x;
        EXPECT_EQ(r.repaints, 1);
    }
    Renderer r;
    // A row off the surface, above it or far below, draws nothing.
    r.g.DrawDottedLine(-1);
    r.g.DrawDottedLine(INT32_MAX);
    EXPECT_TRUE(IsEmpty(BoxOfOthers(r.g.Surface(), kWhitePixel)));
}

// Odd tabs reach 6 pixels right of the glyph cell and even tabs 6 pixels left. The symbol inside
// the cell is the same either way.
TEST(GraphicGlyph, SymbolTabsAreRoundedOnlyOnTheirInnerSide) {
    Renderer odd, even;
    odd.g.DrawGlyph(127, 10, 10);   // cell (9, 9)-(26, 21), extended 6 to the right
    even.g.DrawGlyph(128, 10, 10);  // extended 6 to the left
    // Row 9 is the top edge: the frame starts one column in from each end, so x runs 10 to 30 and
    // the corner columns 9 and 31 stay clear.
    EXPECT_EQ(Dump(odd.g, {8, 8, 33, 10}), ".........................\n"
                                           "..#####################..\n");
    EXPECT_EQ(Dump(odd.g, {8, 20, 33, 22}), "..#####################..\n"
                                            ".........................\n");
    EXPECT_EQ(Dump(even.g, {2, 9, 27, 10}), "..#####################..\n");
    // The side columns are solid on rows 10 to 19, between the shortened top and bottom rows.
    for (int64_t y = 10; y < 20; ++y) {
        EXPECT_EQ(At(odd.g.Surface(), 9, y), kBlackPixel);
        EXPECT_EQ(At(odd.g.Surface(), 31, y), kBlackPixel);
        EXPECT_EQ(At(even.g.Surface(), 3, y), kBlackPixel);
        EXPECT_EQ(At(even.g.Surface(), 25, y), kBlackPixel);
    }
    // The same symbol inside the cell, the corners aside.
    EXPECT_EQ(Dump(odd.g, {10, 9, 25, 21}), Dump(even.g, {10, 9, 25, 21}));
    EXPECT_EQ(odd.repaints, 1);

    // A tab at the left edge at zoom 5 reaches off the surface. It is clipped there and still
    // draws the part that falls on the surface.
    Renderer edge(500);  // glyph 2 at the left edge: extension lies off the surface
    edge.g.DrawGlyph(2, 0, 0);
    EXPECT_EQ(At(edge.g.Surface(), 0, 0), kBlackPixel);
}

// Bitmap text is the per-character pictures from base + code: 11256 for normal text and 11512 for
// bold. They are placed left to right, each advancing by its width, after the text box is cleared.
TEST(GraphicText, BitmapModeIsPicturesSideBySide) {
    const uint8_t text[] = "AMi 0&\xA9\xAA\xAF";
    for (int flags : {0, TKelGraphic::kBold}) {
        Renderer r(0);
        int32_t sum = 0;
        kel::Picture p;
        const int32_t base = flags ? 11512 : 11256;
        for (const uint8_t *c = text; *c; ++c) {
            ASSERT_TRUE(kel::LoadPicture(base + *c, p));
            sum += p.width;
        }
        EXPECT_EQ(r.g.TextWidth(flags, text), sum);

        Renderer expect(0);
        // The clear DrawText makes first: a background fill of the box, 10 rows high for normal
        // text and 12 for bold.
        expect.g.FillArea(20, 30, 100, flags ? 12 : 10);
        int32_t x = 20;
        // DrawPicture returns the width of what it drew, which moves x on to the next character.
        for (const uint8_t *c = text; *c; ++c) x += expect.g.DrawPicture(x, 30, base + *c);
        r.g.DrawText(20, 30, 100, flags, text);
        EXPECT_EQ(Pixels(r.g), Pixels(expect.g));
    }
}

// Widths in bitmap mode are picture widths. A -1 in the table checks only that the width is
// positive.
TEST(GraphicText, BitmapWidthsOfTheCharacterSet) {
    Renderer r(0);
    struct Case {
        std::vector<uint8_t> codes;
        int32_t normal, bold;
    } cases[] = {
        {{0x01}, 1, 2},         {{0x07}, 7, 8},       {{0x20}, 3, 4},       {{'0'}, 6, 7},
        {{'9'}, 6, 7},          {{'A'}, 8, 9},        {{'M'}, 8, 9},        {{'W'}, 8, 9},
        {{'I'}, 2, 3},          {{'i'}, 2, 3},        {{0xA3}, 3, 8},       {{0xA7}, 3, 8},
        {{0xA8}, 3, 8},         {{0xA9}, 3, 8},       {{0xAA}, 8, 8},       {{0xAE}, 8, 8},
        {{0xAF}, 2, 8},         {{0xDF}, 6, 9},       {{'&'}, -1, -1},
    };
    for (Case &c : cases) {
        // Each code list is made into a zero-terminated text for TextWidth.
        c.codes.push_back(0);
        const int32_t normal = r.g.TextWidth(0, c.codes.data()), bold = r.g.TextWidth(TKelGraphic::kBold, c.codes.data());
        if (c.normal < 0) {
            EXPECT_GT(normal, 0);
            EXPECT_GT(bold, 0);
        } else {
            EXPECT_EQ(normal, c.normal) << int(c.codes[0]);
            EXPECT_EQ(bold, c.bold) << int(c.codes[0]);
        }
    }
    // A level meter of ten cells fits its 88-pixel item; a centred bar of half range 9.
    std::vector<uint8_t> meter = {0xA9}, bar = {0xA8};
    // The meter is one 0xA9 (3), ten 0xAA (8 each) and one 0xAF (2): 3 + 80 + 2 = 85.
    meter.insert(meter.end(), 10, 0xAA);
    meter.insert(meter.end(), {0xAF, 0});
    // The bar is 0xA8 (3), nineteen 0xA3 (3 each) and 0xA8 (3): 3 + 57 + 3 = 63.
    bar.insert(bar.end(), 19, 0xA3);
    bar.insert(bar.end(), {0xA8, 0});
    EXPECT_EQ(r.g.TextWidth(0, meter.data()), 85);
    EXPECT_EQ(r.g.TextWidth(0, bar.data()), 63);
}

// Right alignment moves the text by the free space, box width minus text width. Centring moves it
// by half of that, with integer division dropping the odd pixel.
TEST(GraphicText, BitmapAlignmentShiftsByTheFreeSpace) {
    const uint8_t *text = T("Abc&1");
    Renderer left(0);
    const int32_t w = left.g.TextWidth(0, text);
    left.g.DrawText(10, 5, 61, 0, text);
    for (auto [flags, shift] : {std::pair{TKelGraphic::kRight, 61 - w}, {TKelGraphic::kCentre, (61 - w) / 2}}) {
        Renderer r(0);
        r.g.DrawText(10, 5, 61, flags, text);
        // The same pixels, moved right by `shift` inside the cleared box.
        EXPECT_EQ(Dump(r.g, {10 + shift, 5, 71, 15}), Dump(left.g, {10, 5, 71 - shift, 15}));
    }
    // Only has to run: a box narrower than the text, with right alignment, gives a negative free
    // space.
    Renderer over(0);  // a text wider than its box starts left of it
    over.g.DrawText(10, 5, 4, TKelGraphic::kRight, text);
}

// A text without a terminating zero is read for at most kMaxText bytes. A null text measures 0 and
// is accepted by DrawText.
TEST(GraphicText, TextsEndAtZeroOrAfter256Bytes) {
    std::vector<uint8_t> unterminated(TKelGraphic::kMaxText, 'W');
    for (int32_t percent : {0, 100, 500}) {
        Renderer r(percent);
        const int32_t w = r.g.TextWidth(0, unterminated.data());
        EXPECT_GT(w, 0);
        r.g.DrawText(0, 0, 240, 0, unterminated.data());
        r.g.DrawText(0, 0, 240, TKelGraphic::kBold | TKelGraphic::kRight, unterminated.data());
        EXPECT_EQ(r.g.TextWidth(0, nullptr), 0);
        r.g.DrawText(0, 0, 240, 0, nullptr);
    }
}

// ---- Outline mode: properties of smoothed text --------------------------------

class OutlineText : public ::testing::Test {
protected:
    // Fails every outline test up front when the font is absent, rather than letting each test
    // fail on a blank surface.
    void SetUp() override {
        TKelGraphic probe(nullptr, 0, 0, nullptr, nullptr);
        ASSERT_TRUE(probe.HasFont()) << "the embedded display font is missing";
    }
};

// DrawText clears a box of the given width, 10 rows high (12 bold), and keeps all ink inside it.
// Across the zooms it is aligned to the box edge or centre within a small slack, and the text sits
// near the top.
TEST_F(OutlineText, StaysInItsBoxAndIsAlignedInIt) {
    for (int32_t percent : {100, 150, 200, 500}) {
        for (int flags : {0, TKelGraphic::kRight, TKelGraphic::kCentre, TKelGraphic::kBold,
                          TKelGraphic::kBold | TKelGraphic::kRight}) {
            Renderer r(percent);
            r.g.SetColors(kWhite, kBlack);
            // A black display makes the white box cleared by DrawText show up against everything
            // outside it.
            r.g.FillArea(0, 0, 240, 128);  // black display, so the cleared box shows
            r.g.SetColors(kBlack, kWhite);
            r.repaints = 0;
            const int32_t h = (flags & TKelGraphic::kBold) ? 12 : 10;
            r.g.DrawText(30, 40, 100, flags, T("Hello"));
            const Rect box = {r.g.Scale(30), r.g.Scale(40), r.g.Scale(130), r.g.Scale(40 + h)};
            // Everything outside the box is untouched; inside, ink sits on white.
            const KelImage &s = r.g.Surface();
            Rect ink{s.width, s.height, 0, 0};
            // Only the display part of the surface is checked; the rest of the 1200 × 640 buffer
            // is not in view at this zoom.
            for (int64_t y = 0; y < r.g.Scale(128); ++y)
                for (int64_t x = 0; x < r.g.Scale(240); ++x) {
                    const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
                    const uint32_t p = At(s, x, y);
                    if (!inside) {
                        ASSERT_EQ(p, kBlackPixel) << percent << "% flags " << flags << " at " << x << "," << y;
                    } else if (p != kWhitePixel) {
                        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
                               std::max(ink.bottom, y + 1)};
                    }
                }
            ASSERT_FALSE(IsEmpty(ink)) << percent << "% flags " << flags;
            // Side bearings and smoothing may keep ink off the exact edge: at 150 % the slack is
            // Scale(2) + 1 = 4.
            const int64_t slack = r.g.Scale(2) + 1;  // side bearings and filter spread
            if (flags & TKelGraphic::kRight) {
                EXPECT_LE(box.right - ink.right, slack) << percent;
            } else if (flags & TKelGraphic::kCentre) {
                // Centred when the gaps on the two sides differ by at most twice the slack.
                EXPECT_LE(std::abs((ink.left - box.left) - (box.right - ink.right)), 2 * slack) << percent;
            } else {
                EXPECT_LE(ink.left - box.left, slack) << percent;
            }
            // Top-aligned: capitals start within the top quarter of the box.
            EXPECT_LE(ink.top - box.top, (box.bottom - box.top) / 4 + 1) << percent;
            EXPECT_EQ(r.repaints, 1);
        }
    }
}

// Outline widths add up per character, and '&' counts like any other character. Widths are in
// display pixels, so every zoom gives close to the zoom-1 width.
TEST_F(OutlineText, WidthIsTheSumOfAdvancesAndAmpersandIsAPlainCharacter) {
    Renderer r;
    for (int flags : {0, TKelGraphic::kBold}) {
        const int32_t a = r.g.TextWidth(flags, T("a")), amp = r.g.TextWidth(flags, T("&")),
                      b = r.g.TextWidth(flags, T("b"));
        EXPECT_GT(amp, 0);
        EXPECT_EQ(r.g.TextWidth(flags, T("a&b")), a + amp + b);
        EXPECT_EQ(r.g.TextWidth(flags, T("a&&b")), a + 2 * amp + b);
    }
    // Bold must be more than 4 pixels wider over four capitals, not just rounded up differently.
    EXPECT_GT(r.g.TextWidth(TKelGraphic::kBold, T("MMMM")), r.g.TextWidth(0, T("MMMM")) + 4);
    // Measured in display pixels at any zoom: close to the zoom-1 width.
    const int32_t w1 = r.g.TextWidth(0, T("Living Room 12"));
    for (int32_t percent : {150, 200, 300, 500}) {
        Renderer z(percent);
        // The tolerance is one pixel plus a tenth of the width.
        EXPECT_NEAR(z.g.TextWidth(0, T("Living Room 12")), w1, 1 + w1 / 10) << percent;
    }
    // An ampersand is drawn, not taken as a mnemonic prefix.
    Renderer d;
    d.g.DrawText(0, 0, 100, 0, T("&"));
    EXPECT_FALSE(IsEmpty(BoxOfOthers(d.g.Surface(), kWhitePixel)));
}

// A pixel counts as coloured when its channels differ, which is sub-pixel smoothing, and as grey
// when they are equal and neither 0 nor 255. Coloured pixels must appear exactly below 180 %, and
// grey ones from there on.
TEST_F(OutlineText, SubpixelBelow18AndGreyscaleFrom18On) {
    for (int32_t percent : {100, 179, 180, 300}) {
        Renderer r(percent);
        r.g.DrawText(0, 0, 200, TKelGraphic::kBold, T("Wave & Volume"));
        bool coloured = false, grey = false;
        for (int64_t y = 0; y < r.g.Scale(12); ++y)
            for (int64_t x = 0; x < r.g.Scale(200); ++x) {
                const uint32_t p = At(r.g.Surface(), x, y);
                const uint32_t red = p >> 16 & 0xFF, green = p >> 8 & 0xFF, blue = p & 0xFF;
                if (red != green || green != blue) coloured = true;
                if (red == green && green == blue && red != 0 && red != 255) grey = true;
            }
        EXPECT_EQ(coloured, percent < 180) << percent;
        if (percent >= 180) {
            EXPECT_TRUE(grey) << percent;
        }
    }
}

// At zoom 1, text drawn at two unrelated positions gives the same pixels relative to its box.
TEST_F(OutlineText, SameShapeWhereverItIsDrawn) {
    Renderer a, b;
    a.g.DrawText(10, 20, 80, 0, T("Radio 3"));
    b.g.DrawText(37, 101, 80, 0, T("Radio 3"));
    EXPECT_EQ(PixelsIn(a.g, {10, 20, 90, 30}), PixelsIn(b.g, {37, 101, 117, 111}));
}

// Glyph 189 is drawn in a cell 24 wide and 32 high at the glyph position. Its ink stays inside the
// cell, and the two side gaps differ by no more than a quarter of the cell width.
TEST_F(OutlineText, BigCharsAreCentredInTheirCell) {
    for (int32_t percent : {100, 250}) {
        Renderer r(percent);
        r.g.DrawGlyph(189, 100, 50);  // digit 8
        const Rect cell = {r.g.Scale(100), r.g.Scale(50), r.g.Scale(124), r.g.Scale(82)};
        const Rect ink = BoxOfOthers(r.g.Surface(), kWhitePixel);
        ASSERT_FALSE(IsEmpty(ink));
        EXPECT_GE(ink.left, cell.left);
        EXPECT_LE(ink.right, cell.right);
        EXPECT_GE(ink.top, cell.top);
        EXPECT_LE(ink.bottom, cell.bottom);
        // Centred by its advance, so only roughly by its ink.
        EXPECT_LE(std::abs((ink.left - cell.left) - (cell.right - ink.right)), (cell.right - cell.left) / 4)
            << percent;
    }
}

// Ink of a pixel drawn black on white: 0 (white) to 1 (black), by its lightest
// channel, so that a sub-pixel fringe does not count as ink.
double Ink(uint32_t p) {
    // Taking the lightest channel makes a pixel tinted by sub-pixel smoothing count as light, so
    // only pixels dark in all channels count as ink.
    const uint32_t light = std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF});
    return 1.0 - light / 255.0;
}

// A big number is two big-digit glyphs drawn from the big-digit design: at
// every zoom its ink fills the two 24-pixel cells side by side at 27 to 31
// rows times the zoom (the digits are 27 rows of the 31-row pictures), and at
// zoom 1 it shows exactly the pictures of bitmap mode.
TEST_F(OutlineText, BigNumbersFollowTheBigDigitPictures) {
    // Both glyphs lie fully on the display, two 24-pixel cells from x = 96 to 144.
    const int32_t x = 96, y = 48;
    for (auto [first, second] : {std::pair{185, 181}, std::pair{189, 189}, std::pair{182, 191}}) {
        // The bitmap-mode pair is the reference whose ink box is scaled and compared against each
        // zoom.
        Renderer bitmap(0);
        bitmap.g.DrawGlyph(first, x, y);
        bitmap.g.DrawGlyph(second, x + 24, y);
        for (int32_t percent : {100, 125, 150, 200, 250, 300}) {
            Renderer r(percent);
            r.g.DrawGlyph(first, x, y);
            r.g.DrawGlyph(second, x + 24, y);
            const double zoom = percent / 100.0;
            Rect ink{r.g.Surface().width, r.g.Surface().height, 0, 0};
            for (int64_t py = 0; py < r.g.Scale(128); ++py)
                for (int64_t px = 0; px < r.g.Scale(240); ++px)
                    if (Ink(At(r.g.Surface(), px, py)) >= 0.5)
                        ink = {std::min(ink.left, px), std::min(ink.top, py), std::max(ink.right, px + 1),
                               std::max(ink.bottom, py + 1)};
            ASSERT_FALSE(IsEmpty(ink)) << percent;
            const std::string what = std::to_string(first) + "," + std::to_string(second) + " at " +
                                     std::to_string(percent) + "%";
            // The height is checked against 27 to 31 rows times the zoom, with a pixel to spare at
            // each end.
            EXPECT_GE(ink.bottom - ink.top, int64_t(27 * zoom) - 1) << what;
            EXPECT_LE(ink.bottom - ink.top, int64_t(31 * zoom + 1)) << what;
            EXPECT_GE(ink.left, r.g.Scale(x)) << what;
            EXPECT_LE(ink.right, r.g.Scale(x + 48)) << what;
            // Where the pictures put ink, scaled: within a pixel and a half.
            const Rect pictureInk = BoxOfOthers(bitmap.g.Surface(), kWhitePixel);
            // The tolerance grows with the zoom: 2 pixels at zoom 1 and 3 at zoom 3.
            EXPECT_NEAR(double(ink.left), pictureInk.left * zoom, 1.5 + zoom / 2) << what;
            EXPECT_NEAR(double(ink.right), pictureInk.right * zoom, 1.5 + zoom / 2) << what;
            EXPECT_NEAR(double(ink.top), pictureInk.top * zoom, 1.5 + zoom / 2) << what;
            EXPECT_NEAR(double(ink.bottom), pictureInk.bottom * zoom, 1.5 + zoom / 2) << what;
            // At zoom 1 a threshold of one half must reproduce the bitmap pixels exactly, row by
            // row over both cells.
            if (percent == 100) {
                const Rect cells = {x, y, x + 48, y + 31};
                std::string got, want = Dump(bitmap.g, cells);
                for (int64_t py = cells.top; py < cells.bottom; ++py) {
                    for (int64_t px = cells.left; px < cells.right; ++px)
                        got += Ink(At(r.g.Surface(), px, py)) >= 0.5 ? '#' : '.';
                    got += '\n';
                }
                EXPECT_EQ(got, want) << what;
            }
        }
    }
}

// The rows of the text font fall on whole pixels: at 150 % no glyph's top
// row is cut or smeared over two pixel rows. Checked on the top ink row of
// every glyph of the normal set against its picture: where the picture's top
// row is lit across a pixel's whole span (and a column either side), the
// pixel is solid; where a stroke goes on down unchanged, the top pixel is as
// dark as the one below it.
TEST_F(OutlineText, NoGlyphHasAPartialTopRowAt150) {
    // For a surface column px, the source columns run from floor((px - left) / 1.5) - 1 to
    // floor((px + 1 - left - 0.01) / 1.5) + 1. The outer terms add one column of margin on each
    // side. For px - left = 2, that is 0 to 2 around column 1.
    const double zoom = 1.5;
    int solid = 0, continued = 0, glyphs = 0;
    // One renderer is reused for all codes, since each DrawText clears its own box before drawing.
    Renderer r(150);  // each DrawText clears its box first
    for (int code = 0x21; code <= 0xF0; ++code) {
        // These codes are skipped along with the meter and bar pieces, whose advances are their
        // own.
        if ((code >= 0xA3 && code <= 0xAF) || code == 0xDF) continue;  // pieces with advances of their own
        kel::Picture pic;
        ASSERT_TRUE(kel::LoadPicture(11256 + code, pic));
        int top = -1;
        // Finds the first picture row holding any lit pixel, which becomes `top`.
        for (int32_t row = 0; row < pic.height && top < 0; ++row)
            for (int32_t col = 0; col < pic.width; ++col)
                if (pic.lit(col, row)) top = row;
        // Glyphs with no lit pixel have no top row to check.
        if (top < 0) continue;
        const uint8_t text[2] = {uint8_t(code), 0};
        r.g.DrawText(20, 20, 100, 0, text);
        const int64_t left = r.g.Scale(20), boxTop = r.g.Scale(20);
        int64_t inkTop = -1;
        for (int64_t py = boxTop; py < r.g.Scale(30) && inkTop < 0; ++py)
            for (int64_t px = left; px < r.g.Scale(120); ++px)
                if (Ink(At(r.g.Surface(), px, py)) > 0.1) inkTop = py;
        ASSERT_GE(inkTop, 0) << std::hex << code;
        ++glyphs;
        auto lit = [&](int32_t row, int32_t col) { return col >= 0 && col < pic.width && pic.lit(col, row); };
        // The one extra column covers a pixel that is only partly inside the scaled picture width.
        for (int64_t px = left; px < left + int64_t(pic.width * zoom) + 1; ++px) {
            // The casts truncate, which equals floor here, since px - left is never negative. The
            // 0.01 keeps a pixel ending exactly on a column boundary from taking in the next
            // column.
            const int32_t from = int32_t((px - left) / zoom) - 1, to = int32_t((px + 1 - left - 0.01) / zoom) + 1;
            // `same` starts false for a one-row picture, since there is no row below to compare.
            bool allLit = true, same = top + 1 < pic.height, any = false;
            for (int32_t col = from; col <= to; ++col) {
                allLit = allLit && lit(top, col);
                same = same && lit(top, col) == lit(top + 1, col);
                any = any || lit(top, col);
            }
            const double here = Ink(At(r.g.Surface(), px, inkTop)), below = Ink(At(r.g.Surface(), px, inkTop + 1));
            // A pixel whose whole span and both neighbours are lit must be solid, at least 0.8
            // ink.
            if (allLit) {
                ++solid;
                EXPECT_GE(here, 0.8) << "code 0x" << std::hex << code << " column " << std::dec << px - left;
            } else if (same && any) {
                ++continued;
                EXPECT_GE(here, below - 0.1) << "code 0x" << std::hex << code << " column " << std::dec << px - left;
            }
        }
    }
    // The counts make sure the checks really ran on many glyphs and columns, not just on a few.
    EXPECT_GT(glyphs, 150);
    EXPECT_GT(solid, 100);
    EXPECT_GT(continued, 100);
}

// ---- Painting into the host ----------------------------------------------------

struct HostImage {
    // Fills the host image at the start, so every pixel Paint did not write still reads as the
    // mark.
    static constexpr uint32_t kMark = 0xFF123456u;
    int32_t width, height, stride;
    std::vector<uint32_t> px;
    KelImage img;
    // Padding adds unused pixels to every line. Paint must leave them as they are, since it has to
    // follow bytesPerLine rather than width.
    HostImage(int32_t w, int32_t h, int32_t padding = 0)
        : width(w), height(h), stride(w + padding), px(size_t(stride) * h, kMark),
          img{px.data(), w, h, stride * 4} {}
    uint32_t at(int64_t x, int64_t y) const { return px[size_t(y * stride + x)]; }
};

// Paint writes only where the given host rectangle meets the display, which sits at the scaled
// origin with the scaled display size. The result is also clipped to the host image. With the
// display on, the surface is copied; with it off, the area is black.
TEST(GraphicPaint, CopiesOnlyTheIntersectionAtOriginAndZoom) {
    struct Case {
        int32_t percent, ox, oy;
        int32_t rect[4];
        Rect expected;  // the changed area in the host image
    } cases[] = {
        {100, 41, 24, {0, 0, 400, 300}, {41, 24, 281, 152}},
        {100, 41, 24, {100, 100, 120, 110}, {100, 100, 120, 110}},
        {150, 41, 24, {0, 0, 1000, 1000}, {62, 36, 422, 228}},
        {500, 0, 0, {700, 400, 5000, 5000}, {700, 400, 800, 500}},   // clipped to the host image
        {100, 41, 24, {0, 0, 41, 300}, {0, 0, 0, 0}},          // misses the display
        {100, 41, 24, {300, 200, 100, 100}, {0, 0, 0, 0}},     // inverted
        {100, -100, -50, {-500, -500, 500, 500}, {0, 0, 140, 78}},  // display partly left of the window
        {200, 200, 100, {0, 0, 2000, 2000}, {400, 200, 800, 456}},  // right part beyond the host image
    };
    for (const Case &c : cases) {
        for (bool on : {true, false}) {
            Renderer r(c.percent, c.ox, c.oy);
            r.g.SetColors(0x0000FF, 0x00FF00);
            r.g.FillArea(0, 0, 240, 128);
            // A temporary picture is enough here, since DrawBits returns before its data goes
            // away.
            r.g.DrawBits(3, 3, TestPicture({"#.#", ".#."}).pic);
            r.g.SetDisplayOn(on);
            HostImage host(800, 500, 7);
            r.g.Paint(&host.img, c.rect);
            // A host pixel on the display shows the surface pixel found by subtracting the scaled
            // origin.
            const int64_t sx = r.g.Scale(c.ox), sy = r.g.Scale(c.oy);
            for (int64_t y = 0; y < host.height; ++y)
                for (int64_t x = 0; x < host.stride; ++x) {
                    const bool inside = x >= c.expected.left && x < c.expected.right && y >= c.expected.top &&
                                        y < c.expected.bottom && x < host.width;
                    const uint32_t want = !inside ? HostImage::kMark
                                          : on    ? At(r.g.Surface(), x - sx, y - sy)
                                                  : kBlackPixel;
                    ASSERT_EQ(host.at(x, y), want) << c.percent << "% on " << on << " at " << x << "," << y;
                }
        }
    }
}

// Paint ignores a null target or rectangle. It also ignores an image with a null pointer, a size
// that is not positive, or a line length that is negative, shorter than width * 4 or not a whole
// number of pixels.
TEST(GraphicPaint, BadTargetsAndRectanglesPaintNothing) {
    Renderer r;
    r.g.SetDisplayOn(true);
    const int32_t all[4] = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    HostImage host(300, 200);
    r.g.Paint(&host.img, nullptr);
    r.g.Paint(nullptr, all);
    KelImage bad[] = {
        {nullptr, 300, 200, 1200}, {host.px.data(), 0, 200, 1200},    {host.px.data(), -5, 200, 1200},
        {host.px.data(), 300, -1, 1200}, {host.px.data(), 300, 200, 1196}, {host.px.data(), 300, 200, 1202},
        {host.px.data(), 300, 200, -1200},
    };
    for (const KelImage &b : bad) r.g.Paint(&b, all);
    EXPECT_EQ(host.px, std::vector<uint32_t>(host.px.size(), HostImage::kMark));
    // At zoom 1 the display covers only 240 × 128 host pixels; column 240 is already past it.
    r.g.Paint(&host.img, all);  // the whole display, clipped to the image
    EXPECT_EQ(host.at(239, 127), kWhitePixel);
    EXPECT_EQ(host.at(240, 127), HostImage::kMark);
}

// ---- Window mode ------------------------------------------------------------------

struct Window {
    // Each invalidated rectangle, as left, top, right and bottom in host coordinates.
    std::vector<std::array<int32_t, 4>> invalidated;
    std::vector<uint32_t> clipboard;
    int32_t clipW = 0, clipH = 0;
    // KelHostWindow holds the context, the invalidate function and the clipboard function, in that
    // order.
    KelHostWindow record{this,
                         [](void *c, int32_t l, int32_t t, int32_t r, int32_t b) {
                             static_cast<Window *>(c)->invalidated.push_back({l, t, r, b});
                         },
                         [](void *c, const KelImage *img) {
                             auto *w = static_cast<Window *>(c);
                             // The clipboard image is copied at once, following its line length,
                             // since the pointer is only known to be valid during the call.
                             w->clipW = img->width, w->clipH = img->height;
                             w->clipboard.clear();
                             for (int32_t y = 0; y < img->height; ++y)
                                 for (int32_t x = 0; x < img->width; ++x)
                                     w->clipboard.push_back(img->pixels[y * (img->bytesPerLine / 4) + x]);
                         }};
};

// With a window given, each request invalidates the changed area shifted by the scaled origin, and
// the repaint hook is never called. Construction invalidates the whole display at zoom 1.
TEST(GraphicWindow, InvalidatesShiftedRectanglesAndNeverCallsTheHook) {
    Window w;
    int hookCalls = 0;
    TKelGraphic g(&w.record, 41, 24, [](void *c, const KelImage *) { ++*static_cast<int *>(c); }, &hookCalls);
    ASSERT_FALSE(w.invalidated.empty());
    EXPECT_EQ(w.invalidated.front(), (std::array<int32_t, 4>{41, 24, 281, 152}));
    g.SetZoom(150, 100);
    w.invalidated.clear();
    // At 150 %, x runs Scale(10) = 15 to Scale(15) = 23 and y runs Scale(20) = 30 to Scale(26) =
    // 39. Adding (62, 36) gives 77, 66, 85, 75.
    g.FillArea(10, 20, 5, 6);  // surface (15, 30)-(23, 39), shifted by (62, 36)
    // In window mode a request that changes nothing on the surface invalidates nothing.
    g.FillArea(900, 500, 5, 5);  // off the surface: nothing to repaint
    ASSERT_EQ(w.invalidated.size(), 1u);
    EXPECT_EQ(w.invalidated[0], (std::array<int32_t, 4>{77, 66, 85, 75}));
    EXPECT_EQ(hookCalls, 0);

    // A window record with null functions is accepted; fills and clipboard copies then just skip
    // the calls.
    KelHostWindow silent{nullptr, nullptr, nullptr};  // both functions may be null
    TKelGraphic quiet(&silent, 0, 0, nullptr, nullptr);
    quiet.FillArea(0, 0, 10, 10);
    quiet.CopyToClipboard();
}

// CopyToClipboard hands over 240 × 128 pixels from the top-left of the surface, at any zoom, so at
// 200 % it copies only part of the display.
TEST(GraphicWindow, CopiesTheTopLeftOfTheSurfaceToTheClipboard) {
    Window w;
    TKelGraphic g(&w.record, 41, 24, nullptr, nullptr);
    g.SetZoom(200, 100);
    g.SetColors(0x0000FF, 0x00FF00);
    // At 200 % the fill covers surface pixels 20 to 420 across and 20 to 220 down, beyond the
    // copied area.
    g.FillArea(10, 10, 200, 100);  // reaches past the copied part
    g.CopyToClipboard();
    ASSERT_EQ(w.clipW, 240);
    ASSERT_EQ(w.clipH, 128);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 240; ++x)
            ASSERT_EQ(w.clipboard[size_t(y * 240 + x)], At(g.Surface(), x, y)) << x << "," << y;
    EXPECT_EQ(w.clipboard[size_t(20 * 240 + 20)], 0xFF00FF00u);
    // Pixel (0, 0) keeps the default background from the wipe by SetZoom, since SetColors changes
    // no existing pixel.
    EXPECT_EQ(w.clipboard[0], 0xFFC0C0FFu);

    // Without a window, CopyToClipboard has no function to call.
    Renderer windowless;  // no window, no clipboard: nothing happens
    windowless.g.CopyToClipboard();
}

// Window-less, every request calls the hook, including one that changes nothing. DrawPicture
// counts twice, once for its box fill and once for the picture.
TEST(GraphicWindow, WindowlessEveryRequestCallsTheHook) {
    Renderer r;
    r.g.FillArea(0, 0, 1, 1);
    EXPECT_EQ(r.repaints, 1);
    r.g.SetDisplayOn(true);
    EXPECT_EQ(r.repaints, 2);
    r.g.DrawPicture(0, 0, 11000);
    EXPECT_EQ(r.repaints, 4);
    // Unlike window mode, which invalidates nothing for such a fill.
    r.g.FillArea(5000, 5000, 1, 1);  // off the surface, still a request
    EXPECT_EQ(r.repaints, 5);
    EXPECT_EQ(r.lastSurface, &r.g.Surface());
}

}  // namespace
