// The embedded artwork: the 768 display pictures and the display font, read
// through the library's resource lookup as the renderer reads them.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kelpanel.h"
#include "kelresources.h"

namespace {

uint32_t U32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
int32_t I32(const uint8_t *p) { return static_cast<int32_t>(U32(p)); }
uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Expected size of every picture, by id: the picture-group table.
struct Group {
    int32_t first, last, w, h;
};
const Group kGroups[] = {
    {11000, 11139, 15, 10}, {11140, 11159, 7, 1},   {11160, 11161, 15, 10}, {11162, 11177, 7, 1},
    {11178, 11179, 15, 10}, {11180, 11191, 24, 31}, {11192, 11192, 155, 40}, {11193, 11193, 155, 12},
    {11194, 11197, 7, 1},   {11198, 11201, 240, 16}, {11202, 11203, 7, 1},   {11204, 11235, 77, 16},
    {11236, 11237, 77, 42}, {11238, 11239, 7, 1},   {11240, 11251, 53, 31}, {11252, 11255, 7, 1},
};

// Decodes a picture independently of kel::LoadPicture, checking its layout.
struct Dib {
    int32_t w = 0, h = 0;
    std::vector<std::string> rows;  // top row first, '#' lit
};

::testing::AssertionResult Decode(int32_t id, Dib &out) {
    kel::Resource r = kel::FindResource(id);
    if (r.data == nullptr) return ::testing::AssertionFailure() << id << " not found";
    if (r.size < 48) return ::testing::AssertionFailure() << id << " too short";
    const uint8_t *p = r.data;
    int32_t w = I32(p + 4), h = I32(p + 8);
    if (U32(p) != 40 || w <= 0 || h <= 0 || U16(p + 12) != 1 || U16(p + 14) != 1 || U32(p + 16) != 0)
        return ::testing::AssertionFailure() << id << ": not a 40-byte header, 1 plane, 1 bpp, uncompressed, bottom-up";
    const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    if (std::memcmp(p + 40, palette, 8) != 0) return ::testing::AssertionFailure() << id << ": palette not black, white";
    size_t stride = static_cast<size_t>((w + 31) / 32) * 4;
    if (r.size != 48 + stride * h) return ::testing::AssertionFailure() << id << ": size " << r.size;
    out.w = w;
    out.h = h;
    out.rows.assign(h, std::string(w, '.'));
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = p + 48 + (h - 1 - y) * stride;
        for (int32_t x = 0; x < w; ++x)
            if (((row[x >> 3] >> (7 - (x & 7))) & 1) == 0) out.rows[y][x] = '#';
    }
    return ::testing::AssertionSuccess();
}

int32_t Width(int32_t id) {
    Dib d;
    return Decode(id, d) ? d.w : -1;
}

int32_t NormalWidth(const std::vector<uint8_t> &text) {
    int32_t w = 0;
    for (uint8_t c : text) w += Width(11256 + c);
    return w;
}

bool AllDark(const Dib &d) {
    for (const auto &r : d.rows)
        if (r.find('#') != std::string::npos) return false;
    return true;
}

TEST(Artwork, EveryPictureHasTheSizeOfItsGroup) {
    for (int32_t id = 10990; id < 11780; ++id) {
        Dib d;
        if (id < kel::kFirstPictureId || id > kel::kLastPictureId) {
            EXPECT_EQ(kel::FindResource(id).data, nullptr) << id;
            continue;
        }
        ASSERT_TRUE(Decode(id, d));
        if (id >= 11256) {
            EXPECT_EQ(d.h, id < 11512 ? 10 : 12) << id;
            EXPECT_GE(d.w, 1) << id;
            EXPECT_LE(d.w, 9) << id;
            continue;
        }
        bool found = false;
        for (const Group &g : kGroups) {
            if (id < g.first || id > g.last) continue;
            found = true;
            EXPECT_EQ(d.w, g.w) << id;
            EXPECT_EQ(d.h, g.h) << id;
            if (g.w == 7 && g.h == 1) {
                EXPECT_TRUE(AllDark(d)) << id << " placeholder is not blank";
            }
        }
        EXPECT_TRUE(found) << id;
    }
    EXPECT_EQ(kel::FindResource(0).data, nullptr);
    EXPECT_EQ(kel::FindResource(-1).data, nullptr);
}

TEST(Artwork, LoaderAgreesWithTheBitmaps) {
    for (int32_t id : {11000, 11139, 11180, 11192, 11198, 11204, 11240, 11256, 11321, 11577, 11767}) {
        Dib d;
        ASSERT_TRUE(Decode(id, d));
        kel::Picture pic;
        ASSERT_TRUE(kel::LoadPicture(id, pic)) << id;
        ASSERT_EQ(pic.width, d.w);
        ASSERT_EQ(pic.height, d.h);
        for (int32_t y = 0; y < d.h; ++y)
            for (int32_t x = 0; x < d.w; ++x) ASSERT_EQ(pic.lit(x, y), d.rows[y][x] == '#') << id << " " << x << "," << y;
    }
}

TEST(Artwork, TellingTextWidths) {
    struct Row {
        int code, normal, bold;
    };
    const Row rows[] = {
        {0x00, 1, 1}, {0x01, 1, 2}, {0x04, 4, 5}, {0x07, 7, 8}, {0x20, 3, 4}, {0x30, 6, 7}, {0x39, 6, 7},
        {0x41, 8, 9}, {0x4D, 8, 9}, {0x57, 8, 9}, {0x49, 2, 3}, {0x69, 2, 3}, {0xA3, 3, 8}, {0xA7, 3, 8},
        {0xA8, 3, 8}, {0xA9, 3, 8}, {0xAA, 8, 8}, {0xAE, 8, 8}, {0xAF, 2, 8}, {0xDF, 6, 9},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(Width(11256 + r.code), r.normal) << std::hex << r.code;
        EXPECT_EQ(Width(11512 + r.code), r.bold) << std::hex << r.code;
    }
    for (int c = 0x30; c <= 0x39; ++c) EXPECT_EQ(Width(11256 + c), 6) << c;
}

TEST(Artwork, LevelMeterAndCentredBarWidths) {
    std::vector<uint8_t> meter{0xA9};
    for (int i = 0; i < 10; ++i) meter.push_back(static_cast<uint8_t>(0xAA + i % 5));
    meter.push_back(0xAF);
    EXPECT_EQ(NormalWidth(meter), 85);

    std::vector<uint8_t> bar{0xA8};
    for (int i = 0; i <= 18; ++i) bar.push_back(i == 9 ? 0xA7 : 0xA3);
    bar.push_back(0xA8);
    EXPECT_EQ(NormalWidth(bar), 63);
}

TEST(Artwork, BarAndMeterPiecesAsDrawn) {
    auto lit = [](const Dib &d) {
        int n = 0;
        for (const auto &r : d.rows)
            for (char c : r) n += c == '#';
        return n;
    };
    Dib d;
    ASSERT_TRUE(Decode(11256 + 0xA3, d));
    EXPECT_EQ(lit(d), 3);  // 1 x 3 tick
    ASSERT_TRUE(Decode(11256 + 0xA8, d));
    EXPECT_EQ(lit(d), 5);  // 1 x 5 cap
    ASSERT_TRUE(Decode(11256 + 0xA7, d));
    EXPECT_EQ(lit(d), 3 * 7 - 5);  // hollow 3 x 7 box
    for (int k = 0; k <= 4; ++k) {
        ASSERT_TRUE(Decode(11256 + 0xAA + k, d));
        EXPECT_EQ(lit(d), 8 * k) << k;  // k columns of 8 rows
    }
    // The bold set has no bar pieces.
    for (int c = 0xA3; c <= 0xAF; ++c) {
        ASSERT_TRUE(Decode(11512 + c, d));
        EXPECT_TRUE(AllDark(d)) << std::hex << c;
    }
}

// Letters and signs keep their last column dark, the gap to the next
// character. Exceptions by design: the bar, meter and framed pieces, which join
// their neighbours, and the accented i, whose marks are wider than its stem.
TEST(Artwork, TextGlyphsKeepTheGapColumnDark) {
    for (int32_t base : {11256, 11512}) {
        for (int code = 0x21; code <= 0xF0; ++code) {
            if ((code >= 0xA0 && code <= 0xDF) || code == 0x84 || code == 0x94 || code == 0x95) continue;
            Dib d;
            ASSERT_TRUE(Decode(base + code, d));
            for (int32_t y = 0; y < d.h; ++y)
                EXPECT_EQ(d.rows[y].back(), '.') << (base == 11256 ? "normal" : "bold") << " 0x" << std::hex << code
                                                 << std::dec << " row " << y;
        }
    }
}

// Accented capitals keep the whole letter (rows 1 to 7 of the normal set) under
// a mark on row 0.
TEST(Artwork, AccentedCapitalsAtFullHeight) {
    for (auto [accented, plain] : {std::pair{0x8A, 0x4E}, std::pair{0x8C, 0x41}, std::pair{0x8E, 0x4F},
                                   std::pair{0x8F, 0x55}, std::pair{0x9C, 0x45}}) {
        Dib a, p;
        ASSERT_TRUE(Decode(11256 + accented, a));
        ASSERT_TRUE(Decode(11256 + plain, p));
        ASSERT_EQ(a.w, p.w) << std::hex << accented;
        for (int y = 1; y < 10; ++y) EXPECT_EQ(a.rows[y], p.rows[y]) << std::hex << accented << " row " << y;
        EXPECT_NE(a.rows[0].find('#'), std::string::npos) << std::hex << accented;
    }
}

TEST(Artwork, TabsSeparatorsAndBlanks) {
    Dib d;
    // Glyph 1 (picture 11000) touches the right screen edge: rounded on its left.
    ASSERT_TRUE(Decode(11000, d));
    EXPECT_EQ(d.rows[0][0], '.');
    EXPECT_EQ(d.rows[0][14], '#');
    EXPECT_EQ(d.rows[9][14], '#');
    ASSERT_TRUE(Decode(11001, d));  // glyph 2: open to the left edge
    EXPECT_EQ(d.rows[0][0], '#');
    EXPECT_EQ(d.rows[0][14], '.');
    // Every symbol shows in its tab as dark pixels inside the lit area; symbol
    // 90's tab has none.
    for (int32_t id : {11000, 11001, 11138, 11139, 11160, 11161}) {
        ASSERT_TRUE(Decode(id, d));
        int dark = 0;
        for (int y = 2; y < 8; ++y)
            for (int x = 3; x < 12; ++x) dark += d.rows[y][x] == '.';
        EXPECT_GT(dark, 3) << id;
    }
    ASSERT_TRUE(Decode(11178, d));
    for (int y = 2; y < 8; ++y) EXPECT_EQ(d.rows[y], std::string(15, '#'));

    // Dotted separators: even x from 0 to 238 on row 14 and on row 1.
    for (auto [id, row] : {std::pair{11198, 14}, std::pair{11199, 1}}) {
        ASSERT_TRUE(Decode(id, d));
        std::string dots;
        for (int x = 0; x < 240; ++x) dots += x % 2 ? '.' : '#';
        for (int y = 0; y < 16; ++y) EXPECT_EQ(d.rows[y], y == row ? dots : std::string(240, '.')) << id << " row " << y;
    }
    for (auto [id, top, bottom] : {std::tuple{11200, 0, 13}, std::tuple{11201, 2, 15}}) {
        ASSERT_TRUE(Decode(id, d));
        for (int y = 0; y < 16; ++y)
            EXPECT_EQ(d.rows[y], std::string(240, y >= top && y <= bottom ? '#' : '.')) << id << " row " << y;
    }
    ASSERT_TRUE(Decode(11191, d));  // big blank cell
    EXPECT_TRUE(AllDark(d));
    for (int32_t id : {11180, 11189, 11190, 11192, 11193, 11204, 11220, 11236, 11240, 11251}) {
        ASSERT_TRUE(Decode(id, d));
        EXPECT_FALSE(AllDark(d)) << id;
    }
}

TEST(Artwork, DialsAndLayoutVariantsDiffer) {
    std::vector<std::vector<std::string>> seen;
    auto distinct = [&seen](int32_t first, int32_t count) {
        seen.clear();
        for (int32_t id = first; id < first + count; ++id) {
            Dib d;
            if (!Decode(id, d)) return false;
            for (const auto &s : seen)
                if (s == d.rows) return false;
            seen.push_back(d.rows);
        }
        return true;
    };
    EXPECT_TRUE(distinct(11240, 12));  // twelve needle positions
    EXPECT_TRUE(distinct(11205, 15));  // top variants 1..15 all show something different
    EXPECT_TRUE(distinct(11221, 15));
    EXPECT_TRUE(distinct(11236, 2));
    EXPECT_TRUE(distinct(11180, 12));  // big digits, dash and blank
}

std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The embedded display font opened with FreeType, closed again however the
// test ends (an ASSERT returns early). face is null when it cannot be opened,
// with the reason in error.
struct EmbeddedFont {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    std::string error;

    EmbeddedFont() {
        const kel::Resource r = kel::FindResource(kel::kFontResourceId);
        if (!r.data) {
            error = "no font resource";
        } else if (const FT_Error e = FT_Init_FreeType(&lib); e != 0) {
            lib = nullptr;
            error = "FT_Init_FreeType failed: " + std::to_string(e);
        } else if (const FT_Error e2 = FT_New_Memory_Face(lib, r.data, static_cast<FT_Long>(r.size), 0, &face);
                   e2 != 0) {
            face = nullptr;
            error = "FT_New_Memory_Face failed: " + std::to_string(e2);
        }
    }
    ~EmbeddedFont() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
    EmbeddedFont(const EmbeddedFont &) = delete;
    EmbeddedFont &operator=(const EmbeddedFont &) = delete;
};

// A glyph rendered without smoothing or hinting, as rows of '#' (lit) and '.'
// in a w x h box whose top lies `ascent` pixels above the baseline and whose
// left edge is the pen position. outside: a lit pixel fell beyond the box.
struct MonoGlyph {
    bool loaded = false;
    bool outside = false;
    std::vector<std::string> rows;
};

MonoGlyph RenderMono(FT_Face face, FT_ULong code, int ascent, int w, int h) {
    MonoGlyph m;
    m.rows.assign(h, std::string(w, '.'));
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING) != 0) return m;
    m.loaded = true;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap &bm = g->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row)
        for (unsigned col = 0; col < bm.width; ++col) {
            if (!((bm.buffer[row * bm.pitch + (col >> 3)] >> (7 - (col & 7))) & 1)) continue;
            const int x = g->bitmap_left + static_cast<int>(col), y = ascent - g->bitmap_top + static_cast<int>(row);
            if (x < 0 || x >= w || y < 0 || y >= h)
                m.outside = true;
            else
                m.rows[y][x] = '#';
        }
    return m;
}

TEST(Artwork, EmbeddedFontReadsAsTheDisplayFont) {
    kel::Resource r = kel::FindResource(kel::kFontResourceId);
    ASSERT_NE(r.data, nullptr);
    std::vector<uint8_t> file = ReadFile(std::string(KEL_BINARY_DIR) + "/art/display.ttf");
    EXPECT_EQ(std::vector<uint8_t>(r.data, r.data + r.size), file);

    EmbeddedFont font;
    ASSERT_NE(font.face, nullptr) << font.error;
    const FT_Face face = font.face;
    EXPECT_STREQ(face->family_name, "Orvanta Dunmar");
    EXPECT_STREQ(face->style_name, "Regular");
    EXPECT_EQ(face->num_glyphs, 364);  // 352 and the twelve big-digit glyphs
    EXPECT_EQ(face->units_per_EM, 2048);
    auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    EXPECT_EQ(os2->usWinAscent, 1500);
    EXPECT_EQ(os2->usWinDescent, 200);
    EXPECT_EQ(os2->usWidthClass, 3);

    struct Adv {
        FT_ULong code;
        FT_Pos advance;
    };
    for (Adv a : {Adv{0xA3, 450}, Adv{0xA9, 500}, Adv{0xAC, 1400}, Adv{0xAF, 300}, Adv{0xDF, 1000}, Adv{0xF000, 1500},
                  Adv{0xF045, 1500}}) {
        FT_UInt g = FT_Get_Char_Index(face, a.code);
        ASSERT_NE(g, 0u) << std::hex << a.code;
        ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE), 0);
        EXPECT_EQ(face->glyph->metrics.horiAdvance, a.advance) << std::hex << a.code;
    }
    // The map starts at '!': a space falls back to glyph 0, which is blank.
    EXPECT_EQ(FT_Get_Char_Index(face, 0x20), 0u);
    ASSERT_EQ(FT_Load_Glyph(face, 0, FT_LOAD_NO_SCALE), 0);
    EXPECT_EQ(face->glyph->outline.n_contours, 0);
    EXPECT_GT(face->glyph->metrics.horiAdvance, 0);
    EXPECT_NE(FT_Get_Char_Index(face, 0xFF), 0u);
    EXPECT_NE(FT_Get_Char_Index(face, 0xF07F), 0u);
}

// At em 12 one design pixel is about one screen pixel, so a plain rendering
// of the outlines (pixel centres inside the outline) must give back the
// pixels of the normal text set: the two modes show the same glyphs.
TEST(Artwork, FontOutlinesFollowTheNormalTextPictures) {
    EmbeddedFont font;
    ASSERT_NE(font.face, nullptr) << font.error;
    ASSERT_EQ(FT_Set_Pixel_Sizes(font.face, 0, 12), 0);
    const int ascent = 9;  // round(1500 * 12 / 2048): the text box's top above the baseline
    int checked = 0;
    for (int c = 0x21; c <= 0xF0; ++c) {
        Dib d;
        ASSERT_TRUE(Decode(11256 + c, d));
        const MonoGlyph got = RenderMono(font.face, c, ascent, d.w, 10);
        ASSERT_TRUE(got.loaded) << std::hex << c;
        EXPECT_FALSE(got.outside) << std::hex << c;
        EXPECT_EQ(got.rows, d.rows) << "code 0x" << std::hex << c;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The big-digit glyphs (U+F100 to U+F109, the dash U+F10A, the blank U+F10B)
// are drawn from the big-digit pictures: at em 42, the big font at zoom 1, a
// plain rendering gives back the 24 x 31 pictures with the cell's top on the
// ascent, and every glyph advances by one 24-pixel cell.
TEST(Artwork, BigDigitGlyphsFollowTheBigDigitPictures) {
    EmbeddedFont font;
    ASSERT_NE(font.face, nullptr) << font.error;
    ASSERT_EQ(FT_Set_Pixel_Sizes(font.face, 0, 42), 0);
    const int ascent = 31;  // round(1500 * 42 / 2048)
    for (int k = 0; k < 12; ++k) {
        const FT_ULong code = 0xF100 + k;
        Dib d;
        ASSERT_TRUE(Decode(11180 + k, d));
        ASSERT_NE(FT_Get_Char_Index(font.face, code), 0u) << std::hex << code;
        const MonoGlyph got = RenderMono(font.face, code, ascent, 24, 31);
        ASSERT_TRUE(got.loaded) << std::hex << code;
        EXPECT_EQ((font.face->glyph->advance.x + 32) >> 6, 24) << std::hex << code;
        EXPECT_FALSE(got.outside) << std::hex << code;
        EXPECT_EQ(got.rows, d.rows) << "code 0x" << std::hex << code;
    }
}

TEST(Artwork, ExportedLookupHandsOutTheSameBytes) {
    for (int32_t id : {24000, 11000, 11767}) {
        int32_t size = -1;
        const uint8_t *p = KELLIB_Resource(id, &size);
        kel::Resource r = kel::FindResource(id);
        EXPECT_EQ(p, r.data) << id;
        EXPECT_EQ(size, static_cast<int32_t>(r.size)) << id;
    }
    int32_t size = -1;
    EXPECT_EQ(KELLIB_Resource(12345, &size), nullptr);
}

}  // namespace
