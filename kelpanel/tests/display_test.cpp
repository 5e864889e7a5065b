// The display model: item table, text fitting, hit testing, and every item kind
// drawn exactly as the same renderer calls made by hand would draw it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tools/kelrender_script.h"
#include "keldisplay.h"
#include "kelgraphic.h"

namespace {

using Text = std::vector<uint8_t>;

// A writable 256-byte item buffer holding `s`.
Text Buffer(const std::string &s) {
    // Zero-filled, so any shorter string is terminated; a string of the full size or longer fills
    // every byte and has no terminator.
    Text b(TKelDisplay::kTextBufferSize, 0);
    memcpy(b.data(), s.data(), std::min(s.size(), b.size()));
    return b;
}
// Reads up to the first zero byte, so only the text before a fitted end or a split separator comes
// back.
std::string Str(const uint8_t *t) { return reinterpret_cast<const char *>(t); }
// The pointer is only valid while s lives.
const uint8_t *U(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.c_str()); }

// ----------------------------------------------------------------------------
// Item table

TEST(ItemTable, OrderAndBoxes) {
    int count = 0;
    // Items returns the table and its length; ids are compared in table order, which is not
    // sorted: 21 to 23 follow 86, and 124 comes before 123.
    const TDisplayItem *items = TKelDisplay::Items(&count);
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(items[i].Id);
    const std::vector<int> expected{1,  2,  3,  4,  5,  6,  7,  8,  11, 12, 13, 14, 15, 16, 17, 18, 19,
                                    31, 32, 33, 34, 35, 36, 37, 38, 51, 52, 53, 54, 61, 62, 71, 72, 73,
                                    74, 75, 76, 77, 81, 82, 83, 84, 85, 86, 21, 22, 23, 41, 42, 44, 45,
                                    121, 124, 123, 111};
    EXPECT_EQ(ids, expected);

    struct Row { int id, x, y, w, align; bool bold; };
    // Boxes are in display units; each row is checked field by field so a failure names the id.
    const Row rows[] = {
        {2, 164, 17, 58, TKelGraphic::kRight, false},  {7, 18, 101, 58, 0, false},
        {19, 77, 99, 86, TKelGraphic::kCentre, false}, {38, 77, 94, 86, TKelGraphic::kCentre, false},
        {53, 77, 82, 86, TKelGraphic::kCentre, true},  {62, 77, 89, 86, TKelGraphic::kCentre, true},
        {77, 77, 96, 86, TKelGraphic::kCentre, true},  {86, 77, 89, 86, TKelGraphic::kCentre, true},
        {22, 67, 2, 106, TKelGraphic::kCentre, true},  {23, 174, 2, 64, TKelGraphic::kRight, false},
        {44, 81, 27, 86, TKelGraphic::kCentre, false}, {45, 89, 48, 61, TKelGraphic::kCentre, false},
        {124, 164, 116, 8, TKelGraphic::kRight, false}, {111, 76, 116, 88, TKelGraphic::kCentre, false},
    };
    for (const auto &r : rows) {
        const TDisplayItem *item = TKelDisplay::FindItem(r.id);
        ASSERT_NE(item, nullptr) << r.id;
        EXPECT_EQ(item->X, r.x) << r.id;
        EXPECT_EQ(item->Y, r.y) << r.id;
        EXPECT_EQ(item->Width, r.w) << r.id;
        EXPECT_EQ(item->Align, r.align) << r.id;
        EXPECT_EQ(item->Bold, r.bold) << r.id;
    }
    // Ids missing from the table, 9 and 0 here, give a null pointer.
    EXPECT_EQ(TKelDisplay::FindItem(9), nullptr);
    EXPECT_EQ(TKelDisplay::FindItem(0), nullptr);
}

// ----------------------------------------------------------------------------
// Fitting, against the plain rule: cut one character at a time from the end.

int32_t WidthBy(void *context, const uint8_t *text) {
    // Measure callback for FitTextWith: the context is a table of 256 widths, one per byte value,
    // summed up to the terminator.
    const auto *widths = static_cast<const std::vector<int32_t> *>(context);
    int32_t w = 0;
    for (; *text; ++text) w += (*widths)[*text];
    return w;
}

// The reference rule: if the text is too wide, its last character becomes the 0xDF mark, and the
// mark then moves one place left, dropping a character each time, until the text fits or only the
// mark remains.
void FitOneAtATime(uint8_t *text, int32_t max, const std::vector<int32_t> &widths) {
    // WidthBy takes a non-const context, so it is given a local copy and the caller's table is
    // only read.
    std::vector<int32_t> w = widths;
    int n = static_cast<int>(strnlen(reinterpret_cast<char *>(text), 255));
    // Caps the length at 255 and terminates there, so a buffer with no zero byte still ends inside
    // its 256 bytes.
    text[n] = 0;
    if (n == 0 || WidthBy(&w, text) <= max) return;
    text[n - 1] = 0xDF;
    // n - 1 > 0 stops at a text of one character, the mark alone, even if that is still too wide.
    while (n - 1 > 0 && WidthBy(&w, text) > max) {
        --n;
        text[n] = 0;
        text[n - 1] = 0xDF;
    }
}

TEST(FitText, KeepsTheLongestStartThatFitsWithTheMark) {
    // Every byte is 6 wide except the ones set below; with M at 8 and i at 2, "Main Room" measures
    // 8+6+2+6+6+6+6+6+6 = 52.
    std::vector<int32_t> widths(256, 6);
    widths['i'] = 2;
    widths['M'] = 8;
    widths[0xDF] = 6;
    struct Case { std::string in; int32_t max; std::string out; };
    // For "iiiiiiM" at 14 the widths go 20, then 18 with the mark, 16 with five i's, and 14 with
    // four, which fits. At 51, "Main Ro" plus the mark measures 46.
    const Case cases[] = {
        {"", 0, ""},                        // empty stays empty
        {"Main Room", 52, "Main Room"},     // fits exactly
        {"Main Room", 51, "Main Ro\xDF"},   // one pixel too narrow
        {"M", 5, "\xDF"},                   // a single character becomes the mark
        {"MMMM", -40, "\xDF"},              // never less than the mark
        {"iiiiiiM", 14, "iiii\xDF"},
    };
    for (const auto &c : cases) {
        Text b = Buffer(c.in);
        TKelDisplay::FitTextWith(b.data(), c.max, WidthBy, &widths);
        EXPECT_EQ(Str(b.data()), c.out) << c.in << " in " << c.max;
    }

    // Random texts and widths give the same result as the plain rule, and
    // nothing is left behind the new end.
    std::mt19937 rng(7);
    // Widths run from 0 to 9, bytes from 1 to 255 so the length is exactly len, and max from -20
    // to 379 so negative widths are covered.
    for (int round = 0; round < 2000; ++round) {
        for (auto &w : widths) w = static_cast<int32_t>(rng() % 10);
        Text a(256, 0);
        const size_t len = rng() % 256;  // 255: the whole buffer without a terminator
        for (size_t i = 0; i < len && i < 256; ++i) a[i] = static_cast<uint8_t>(1 + rng() % 255);
        Text b = a;
        const int32_t max = static_cast<int32_t>(rng() % 400) - 20;
        TKelDisplay::FitTextWith(a.data(), max, WidthBy, &widths);
        FitOneAtATime(b.data(), max, widths);
        ASSERT_EQ(Str(a.data()), Str(b.data())) << "round " << round;
        const size_t end = strlen(reinterpret_cast<char *>(a.data()));
        // Comparing strings only sees up to the new end; this loop checks that every cut byte up
        // to the old length was zeroed.
        for (size_t i = end; i < std::min<size_t>(len, 255); ++i) ASSERT_EQ(a[i], 0) << i;
    }
}

// ----------------------------------------------------------------------------
// Drawing: a display and a reference renderer on which the expected calls are
// made by hand; both surfaces must match pixel for pixel.

struct Screen {
    TKelGraphic graphic{nullptr, 0, 0, nullptr, nullptr};
    std::unique_ptr<TKelDisplay> display;
    // The zoom is set before the display is made because the display draws its frame as soon as it
    // is constructed, and both screens of a test must draw it at one zoom.
    explicit Screen(int zoom) {
        graphic.SetZoom(zoom, 100);
        display = std::make_unique<TKelDisplay>(graphic);
    }
    uint32_t BackgroundPixel() const {
        // Surface pixels hold the colour's low and high bytes swapped with alpha set: 0x123456
        // becomes 0xFF563412.
        const uint32_t c = graphic.Background();
        return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    // Pixels that are not background inside a display box.
    int Lit(int32_t x, int32_t y, int32_t w, int32_t h) const {
        const KelImage &s = graphic.Surface();
        const uint32_t bg = BackgroundPixel();
        int lit = 0;
        // Box edges are scaled to surface pixels and clipped to the surface; bytesPerLine / 4 is
        // the row stride in 32-bit pixels.
        for (int32_t sy = std::max(0, graphic.Scale(y)); sy < std::min(s.height, graphic.Scale(y + h)); ++sy)
            for (int32_t sx = std::max(0, graphic.Scale(x)); sx < std::min(s.width, graphic.Scale(x + w)); ++sx)
                lit += s.pixels[static_cast<size_t>(sy) * (s.bytesPerLine / 4) + sx] != bg;
        return lit;
    }
    // The plain fitting rule measured by this renderer.
    std::string Fit(const std::string &in, int32_t max, bool bold) {
        // Same rule as FitOneAtATime, but measured with this renderer's font, bold when asked.
        Text b = Buffer(in);
        int n = static_cast<int>(strnlen(reinterpret_cast<char *>(b.data()), 255));
        const int flags = bold ? TKelGraphic::kBold : 0;
        if (n == 0 || graphic.TextWidth(flags, b.data()) <= max) return Str(b.data());
        b[n - 1] = 0xDF;
        while (n - 1 > 0 && graphic.TextWidth(flags, b.data()) > max) {
            --n;
            b[n] = 0;
            b[n - 1] = 0xDF;
        }
        return Str(b.data());
    }
};

bool SameSurface(const Screen &a, const Screen &b) {
    // Compares height × bytesPerLine bytes taken from the first surface; both screens of a
    // DrawTest share one zoom, so their sizes agree.
    const KelImage &x = a.graphic.Surface(), &y = b.graphic.Surface();
    return memcmp(x.pixels, y.pixels, static_cast<size_t>(x.height) * x.bytesPerLine) == 0;
}

class DrawTest : public ::testing::TestWithParam<int> {
protected:
    // shown is driven through the display; expected gets, by hand, the renderer calls the display
    // should make.
    Screen shown{GetParam()};
    Screen expected{GetParam()};

    std::string Show(int32_t id, const std::string &text) {
        // Returns the buffer after ShowItem, which may have fitted the text in place.
        Text b = Buffer(text);
        shown.display->ShowItem(id, b.data());
        return Str(b.data());
    }
};

// Zoom 0 names its cases "bitmap"; the others are named after their percentage.
INSTANTIATE_TEST_SUITE_P(Zooms, DrawTest, ::testing::Values(100, 150, 0),
                         [](const auto &info) { return info.param ? "zoom" + std::to_string(info.param) : std::string("bitmap"); });

TEST_P(DrawTest, PlainTextIsFittedIntoItsBox) {
    EXPECT_EQ(Show(121, "Main Room"), "Main Room");
    // Item 121 is drawn at 2,116 in a box 74 wide, with no flags.
    expected.graphic.DrawText(2, 116, 74, 0, U("Main Room"));
    EXPECT_TRUE(SameSurface(shown, expected));
    // Guards against two blank surfaces, which would also compare equal.
    ASSERT_GT(shown.Lit(2, 116, 74, 10), 0) << "the text is drawn";

    const std::string longName = "The Grand Living Room Upstairs";
    // The second text is drawn over the first on both screens, so each comparison covers the whole
    // sequence so far.
    const std::string fitted = Show(121, longName);
    EXPECT_EQ(fitted, expected.Fit(longName, 74, false));
    ASSERT_LT(fitted.size(), longName.size());
    EXPECT_EQ(static_cast<uint8_t>(fitted.back()), 0xDF);
    EXPECT_LE(shown.graphic.TextWidth(0, U(fitted)), 74);
    expected.graphic.DrawText(2, 116, 74, 0, U(fitted));
    EXPECT_TRUE(SameSurface(shown, expected));

    // Bold rows measure with the bold font.
    const std::string title = "Settings and more settings";
    const std::string fittedTitle = Show(22, title);
    EXPECT_EQ(fittedTitle, expected.Fit(title, 106, true));
    expected.graphic.DrawText(67, 2, 106, TKelGraphic::kCentre | TKelGraphic::kBold, U(fittedTitle));
    EXPECT_TRUE(SameSurface(shown, expected));
}

TEST_P(DrawTest, SplitTextKeepsTheRightPartWhole) {
    // Byte 0x01 splits an item's text: the right part is fitted to the whole row and kept at its
    // place after the separator, and the left part gets the width left over.
    auto expectSplit = [&](int32_t id, const std::string &left, const std::string &right) {
        const TDisplayItem &row = *TKelDisplay::FindItem(id);
        const int bold = row.Bold ? TKelGraphic::kBold : 0;
        Text b = Buffer(left + "\x01" + right);
        shown.display->ShowItem(id, b.data());
        const int32_t rightWidth = expected.graphic.TextWidth(bold, U(right));
        // When the right part is wider than the row this width is negative, and the left part
        // shrinks to the lone mark.
        const std::string l = expected.Fit(left, row.Width - rightWidth, row.Bold);
        const std::string r = expected.Fit(right, row.Width, row.Bold);
        EXPECT_EQ(Str(b.data()), l);
        // The right part is read from just after the separator's position, so fitting the left
        // part does not move it.
        EXPECT_EQ(Str(b.data() + left.size() + 1), r);
        const int32_t leftWidth = expected.graphic.TextWidth(bold, U(l));
        expected.graphic.DrawText(row.X, row.Y, leftWidth, bold, U(l));
        // The left part takes exactly its own width; the right part is right-aligned in the rest
        // of the row.
        expected.graphic.DrawText(row.X + leftWidth, row.Y, row.Width - leftWidth, bold | TKelGraphic::kRight, U(r));
        EXPECT_TRUE(SameSurface(shown, expected)) << left << " | " << right;
        return l;
    };
    expectSplit(11, "Track", "3:45");
    expectSplit(72, "A long title of a song", "12:07");      // bold row, left part cut
    EXPECT_EQ(expectSplit(12, "Left", std::string(40, 'W')), "\xDF");  // right part wider than the box
    expectSplit(13, "Scrolling text ending in the marker", "");        // drawn left-aligned
    // Something must be lit where row 11 was drawn, so the comparisons did not pass on blank
    // surfaces.
    ASSERT_GT(shown.Lit(77, 19, 86, 10), 0);
}

TEST_P(DrawTest, SoftKeysDrawLabelAndTab) {
    // The first byte is the tab symbol and stays in the buffer; the label after it is drawn in the
    // key's box and the tab glyph at the screen edge.
    EXPECT_EQ(Show(3, "\x40" "Bass"), "\x40" "Bass");
    expected.graphic.DrawText(18, 45, 58, 0, U("Bass"));
    expected.graphic.DrawGlyph(128, 0, 45);
    Show(4, "\x40" "Bass");
    expected.graphic.DrawText(164, 45, 58, TKelGraphic::kRight, U("Bass"));
    // Item 4 is a right-side key: its label is right-aligned and its tab glyph sits at x 225.
    expected.graphic.DrawGlyph(127, 225, 45);
    EXPECT_TRUE(SameSurface(shown, expected));
    ASSERT_GT(shown.Lit(0, 45, 15, 10), 0) << "the tab is drawn";

    // A long label is cut; a symbol outside 1..90 leaves no tab behind.
    const std::string cut = Show(5, "\x3B" "A label far too long for the key");
    EXPECT_EQ(cut.substr(1), expected.Fit("A label far too long for the key", 58, false));
    // 0x00, 0x5B and 0xFF lie outside 1..90; each time key 3 is first shown with a tab, and the
    // label without a symbol must wipe it.
    for (const char *noSymbol : {"\x00", "\x5B", "\xFF"}) {
        Show(3, "\x40" "Bass");
        Text b = Buffer("xLabel");
        // With 0x00 the text is empty as a C string, yet the label from the second byte is still
        // drawn.
        b[0] = static_cast<uint8_t>(noSymbol[0]);
        shown.display->ShowItem(3, b.data());
        EXPECT_EQ(shown.Lit(0, 45, 16, 10), 0) << int(static_cast<uint8_t>(noSymbol[0]));
        EXPECT_GT(shown.Lit(18, 45, 58, 10), 0);
    }
}

TEST_P(DrawTest, BigNumbersPickTheirDigits) {
    // Each value picks one glyph for each of two fixed places. Both screens keep what was drawn
    // before, so every case is compared on top of all earlier ones.
    const struct { uint8_t value; int first, second; } cases[] = {
        {0, 192, 192}, {7, 181, 188}, {42, 185, 183}, {99, 190, 190},
        {100, 191, 191}, {127, 191, 191}, {131, 184, 191}, {255, 188, 191}};
    for (const auto &c : cases) {
        Text b(256, 0);
        b[0] = c.value;
        shown.display->ShowItem(41, b.data());
        expected.graphic.DrawGlyph(c.first, 98, 48);
        expected.graphic.DrawGlyph(c.second, 122, 48);
        EXPECT_TRUE(SameSurface(shown, expected)) << int(c.value);
    }
}

TEST_P(DrawTest, LevelMeterAndCentredBarAreBuiltFromTheirPieces) {
    // The meter is a start piece, ten cells and an end piece, centred in item 111.
    const std::string empty(1, '\xAA'), full(1, '\xAE');
    auto repeat = [](const std::string &s, int n) { std::string r; while (n-- > 0) r += s; return r; };
    const struct { uint8_t level; std::string cells; } meters[] = {
        {0, repeat(empty, 10)},
        {6, full + "\xAC" + repeat(empty, 8)},
        {41, repeat(full, 10)},
        {255, repeat(full, 10)}};
    // Level 0 gives ten empty cells, 6 gives one full and one partial, and 41 and 255 both give
    // ten full cells, so the meter stops at its top.
    for (const auto &m : meters) {
        Text b(256, 0);
        b[0] = m.level;
        shown.display->ShowItem(111, b.data());
        expected.graphic.DrawText(76, 116, 88, TKelGraphic::kCentre, U("\xA9" + m.cells + "\xAF"));
        EXPECT_TRUE(SameSurface(shown, expected)) << int(m.level);
    }

    const std::string tick = "\xA3", cap = "\xA8", marker = "\xA7";
    // A bar is cap, half ticks, centre cap, half ticks, cap: 2 × half + 3 pieces, 21 for half 9.
    // The marker replaces the piece at its position counted from the centre, so -9 is the first
    // tick and 0 the centre cap; a position beyond half shows no marker, and half 127 would need
    // 257 pieces, so the box stays empty.
    const struct { int id; int8_t position; uint8_t half; std::string bar; } bars[] = {
        {32, 0, 9, cap + repeat(tick, 9) + marker + repeat(tick, 9) + cap},
        {32, -9, 9, cap + marker + repeat(tick, 8) + cap + repeat(tick, 9) + cap},
        {15, 7, 7, cap + repeat(tick, 7) + cap + repeat(tick, 6) + marker + cap},
        {15, 0, 0, cap + marker + cap},
        {51, 2, 3, cap + repeat(tick, 3) + cap + tick + marker + tick + cap},  // bold row
        {32, 20, 9, cap + repeat(tick, 9) + cap + repeat(tick, 9) + cap},  // marker off the bar
        {32, 0, 127, ""},  // more positions than there is room for: an empty box
        {33, -128, 255, ""},
    };
    for (const auto &bar : bars) {
        const TDisplayItem &row = *TKelDisplay::FindItem(bar.id);
        Text b(256, 0);
        // Byte 1 holds the signed position and byte 2 the half width; byte 0 is 0x03 for every
        // bar.
        b[0] = 0x03;
        b[1] = static_cast<uint8_t>(bar.position);
        b[2] = bar.half;
        shown.display->ShowItem(bar.id, b.data());
        // The display draws the bar with the row's own alignment and bold flag.
        expected.graphic.DrawText(row.X, row.Y, row.Width, row.Align | (row.Bold ? TKelGraphic::kBold : 0),
                                  U(bar.bar));
        EXPECT_TRUE(SameSurface(shown, expected)) << bar.id << " " << int(bar.position) << " " << int(bar.half);
    }
    Text b(256, 0);
    b[0] = 0x03;
    b[2] = 126;  // the largest bar still fits its work buffer
    // Half 126 gives 2 × 126 + 3 = 255 pieces; nothing is checked, the call only has to finish.
    shown.display->ShowItem(34, b.data());
}

TEST_P(DrawTest, TickerEntersFromTheRightAndKeepsItsText) {
    // Byte 0 is 0x02 and byte 1 the character to append; a zero character clears the text.
    auto feed = [&](int32_t id, uint8_t c) {
        Text b(256, 0);
        b[0] = 0x02;
        b[1] = c;
        shown.display->ShowItem(id, b.data());
    };
    for (char c : std::string("News")) feed(45, static_cast<uint8_t>(c));
    EXPECT_EQ(Str(shown.display->TickerText()), "News");
    expected.graphic.DrawText(89, 48, 61, TKelGraphic::kRight, U("News"));
    EXPECT_TRUE(SameSurface(shown, expected));

    // Grown past its box the oldest characters drop off; the text is one per display.
    std::string fed = "News";
    // Feeds alternate between items 45 and 21, yet all of them go into one text.
    for (int i = 0; i < 3000; ++i) {
        const uint8_t c = static_cast<uint8_t>('a' + i % 26);
        fed.push_back(static_cast<char>(c));
        feed(i % 2 ? 45 : 21, c);
    }
    const std::string kept = Str(shown.display->TickerText());
    ASSERT_FALSE(kept.empty());
    // The oldest characters are dropped by width, well before the 255-byte limit.
    EXPECT_LT(kept.size(), 255u);
    EXPECT_EQ(fed.substr(fed.size() - kept.size()), kept);
    EXPECT_LE(shown.graphic.TextWidth(0, U(kept)), 61);  // last fed to item 45
    // One more character from the fed stream would be too wide, so the kept tail is the longest
    // that fits.
    EXPECT_GT(shown.graphic.TextWidth(0, U(fed.substr(fed.size() - kept.size() - 1))), 61);

    // Redrawing the frame leaves the ticker text as it was.
    shown.display->RedrawFrame();
    EXPECT_EQ(Str(shown.display->TickerText()), kept);
    feed(45, 0);
    EXPECT_EQ(Str(shown.display->TickerText()), "");
}

TEST_P(DrawTest, PicturesAndValuesWithoutAPicture) {
    for (uint8_t n = 0; n <= 11; ++n) {
        Text b(256, 0);
        b[0] = n;
        shown.display->ShowItem(42, b.data());
        // Needle positions 0 to 11 draw glyphs 241 to 252 in the dial's place.
        expected.graphic.DrawGlyph(241 + n, 93, 48);
    }
    const struct { uint8_t b0, b1; int top, middle, bottom; } layouts[] = {
        {0x00, 0, 205, 237, 221}, {0x21, 1, 206, 238, 223}, {0xFF, 0x11, 220, 238, 236}, {0x5A, 7, 215, 237, 226}};
    // Two bytes pick three glyphs stacked at x 81; the glyph numbers are taken as given.
    for (const auto &l : layouts) {
        Text b(256, 0);
        b[0] = l.b0;
        b[1] = l.b1;
        shown.display->ShowItem(44, b.data());
        expected.graphic.DrawGlyph(l.top, 81, 27);
        expected.graphic.DrawGlyph(l.middle, 81, 43);
        expected.graphic.DrawGlyph(l.bottom, 81, 85);
    }
    EXPECT_TRUE(SameSurface(shown, expected));

    // A needle position without a picture leaves the dial's place empty.
    Text b(256, 0);
    b[0] = 5;
    shown.display->ShowItem(42, b.data());
    ASSERT_GT(shown.Lit(93, 48, 53, 31), 0);
    b[0] = 12;
    shown.display->ShowItem(42, b.data());
    // 12 has no picture, so the glyph drawn for 5 is wiped rather than left behind.
    EXPECT_EQ(shown.Lit(93, 48, 53, 31), 0);
}

TEST_P(DrawTest, FramePageAreaAndUnknownItems) {
    // Both screens drew the frame when their display was made.
    expected.graphic.FillArea(0, 0, 240, 128);
    // The whole 240 × 128 area is filled, then glyphs 199 and 200 are drawn at the top and at y
    // 112.
    expected.graphic.DrawGlyph(199, 0, 0);
    expected.graphic.DrawGlyph(200, 0, 112);
    EXPECT_TRUE(SameSurface(shown, expected));
    // Row 14 has lit pixels, so the frame that matched is not blank.
    EXPECT_GT(shown.Lit(0, 14, 240, 1), 0);

    // Ids outside the table, negative and large ones included, change nothing.
    for (int id : {9, 10, 0, -1, 40, 125, 300}) Show(id, "nothing");
    EXPECT_TRUE(SameSurface(shown, expected));

    for (int id = 11; id <= 19; ++id) Show(id, "Row");
    Show(22, "Title");
    // ClearPageArea empties the list rows' area but leaves the title item 22 above it.
    shown.display->ClearPageArea();
    EXPECT_EQ(shown.Lit(77, 16, 86, 96), 0);
    EXPECT_GT(shown.Lit(67, 2, 106, 12), 0);
}

// ----------------------------------------------------------------------------
// Hit testing in host-window pixels.

TEST(HitTest, ListRowsAtZoomOneWithoutOrigin) {
    TKelGraphic graphic(nullptr, 0, 0, nullptr, nullptr);
    TKelDisplay display(graphic);
    // Arguments are the first and last id of the range and a point in host pixels; at zoom 1 with
    // no origin these equal display units.
    EXPECT_EQ(display.HitTestItem(11, 19, 80, 19), 11);
    EXPECT_EQ(display.HitTestItem(11, 19, 80, 29), 11);  // shared border row: the earlier row
    EXPECT_EQ(display.HitTestItem(11, 19, 80, 30), 12);
    EXPECT_EQ(display.HitTestItem(11, 19, 163, 109), 19);
    // Row 19 starts at x 77 and is 86 wide, so 163 is its last column and 164 lies outside.
    EXPECT_EQ(display.HitTestItem(11, 19, 164, 109), 0);
    EXPECT_EQ(display.HitTestItem(11, 19, 30, 20), 0);   // a soft-key label
    // (30, 20) lies in item 1, which only a range holding 1 finds.
    EXPECT_EQ(display.HitTestItem(1, 8, 30, 20), 1);
    EXPECT_EQ(display.HitTestItem(31, 38, 80, 19), 0);   // outside the range asked for
    // A reversed range finds nothing.
    EXPECT_EQ(display.HitTestItem(19, 11, 80, 19), 0);
}

TEST(HitTest, BoxesScaleWithZoomAndOrigin) {
    for (int zoom : {150, 200, 500, 133}) {
        TKelGraphic graphic(nullptr, 41, 24, nullptr, nullptr);
        graphic.SetZoom(zoom, 100);
        TKelDisplay display(graphic);
        const float z = static_cast<float>(zoom) / 100.0f;
        // Host pixel = (value + origin) × zoom, rounded: at 150, X 77 with origin 41 gives 118 ×
        // 1.5 = 177.
        auto host = [&](int v, int origin) { return static_cast<int>(std::floor(static_cast<float>(v + origin) * z + 0.5f)); };
        int count = 0;
        const TDisplayItem *items = TKelDisplay::Items(&count);
        for (int i = 0; i < count; ++i) {
            const TDisplayItem &r = items[i];
            const int left = host(r.X, 41), right = host(r.X + r.Width, 41);
            // Every box is 10 units high.
            const int top = host(r.Y, 24), bottom = host(r.Y + 10, 24);
            // Corners of the box belong to it unless an earlier row of the range holds them too.
            EXPECT_EQ(display.HitTestItem(r.Id, r.Id, left, top), r.Id) << zoom << " " << r.Id;
            EXPECT_EQ(display.HitTestItem(r.Id, r.Id, right, bottom), r.Id) << zoom << " " << r.Id;
            // One pixel past the right edge or above the top misses.
            EXPECT_EQ(display.HitTestItem(r.Id, r.Id, right + 1, bottom), 0) << zoom << " " << r.Id;
            EXPECT_EQ(display.HitTestItem(r.Id, r.Id, left, top - 1), 0) << zoom << " " << r.Id;
        }
        // Row 11's bottom edge is row 12's top; the earlier row gets it and the next pixel down
        // goes to 12, at every zoom.
        EXPECT_EQ(display.HitTestItem(11, 19, host(80, 41), host(29, 24)), 11) << zoom;
        EXPECT_EQ(display.HitTestItem(11, 19, host(80, 41), host(29, 24) + 1), 12) << zoom;
    }
}

// ----------------------------------------------------------------------------
// Whole screens from scripts of packets, through the library's interface.

const std::string kData = KEL_TEST_DATA;

// Runs a script file on a new session at the given zoom and returns the grabbed screen as text.
// EXPECT rather than ASSERT lets a failed read or run still return a dump, which then fails the
// comparison.
std::string Render(const std::string &scriptName, int zoom) {
    std::string script, error;
    EXPECT_TRUE(kelrender::ReadFile(kData + "/scripts/" + scriptName, script)) << scriptName;
    kelrender::Session session;
    EXPECT_TRUE(session.ok());
    session.SetZoom(zoom);
    EXPECT_TRUE(kelrender::RunScript(session, script, error)) << scriptName << ": " << error;
    return kelrender::Dump(session.Grab());
}

// The kept dumps are made with the render command, after a look at its PNG:
//   kelrender --zoom 0 --dump tests/data/golden_NAME_bitmap.txt tests/data/scripts/NAME.txt
TEST(RenderScripts, BitmapScreensMatchTheirKeptDumps) {
    for (const char *name : {"text_items", "amplifier_page"}) {
        std::string expected;
        ASSERT_TRUE(kelrender::ReadFile(kData + "/golden_" + name + "_bitmap.txt", expected)) << name;
        const std::string actual = Render(std::string(name) + ".txt", 0);
        // On a mismatch the actual dump is written into the build directory for inspection, and
        // the loop goes on to the next script.
        if (actual != expected) {
            const std::string out = std::string(KEL_BINARY_DIR) + "/" + name + "_bitmap.actual.txt";
            std::ofstream(out) << actual;
            ADD_FAILURE() << name << " differs from its kept dump; this run's screen is in " << out;
        }
    }
}

TEST(RenderScripts, EveryScriptDrawsAtEveryZoom) {
    int scripts = 0;
    // Every file in the scripts directory is run, so a new script is covered without editing this
    // test.
    for (const auto &entry : std::filesystem::directory_iterator(kData + "/scripts")) {
        ++scripts;
        for (int zoom : {100, 200, 0}) {
            const std::string dump = Render(entry.path().filename().string(), zoom);
            // The dump has the same size, 241 × 128 characters, at every zoom.
            ASSERT_EQ(dump.size(), 241u * 128u);
            // Both '#' and '.' must appear at least once.
            EXPECT_NE(dump.find('#'), std::string::npos) << entry.path() << " at " << zoom;
            EXPECT_NE(dump.find('.'), std::string::npos) << entry.path() << " at " << zoom << ": display dark";
        }
    }
    // Without this, an empty directory would pass unseen.
    EXPECT_GT(scripts, 0);
}

TEST(RenderScripts, BadStatementsAreReportedWithTheirLine) {
    const struct { const char *script; const char *error; } cases[] = {
        {"tick 1\nfrobnicate\n", "line 2: unknown statement: frobnicate"},
        {"FF FF 82 16 \"open\n", "line 1: string without its closing quote"},
        {"# note\nFF FF 8\n", "line 2: not a string or hexadecimal byte: 8"},
        {"tick -1\n", "line 1: tick wants a count from 0 to 100000"},
        {"zoom 501\n", "line 1: zoom wants a percentage from 0 to 500"},
        {"colors 000000 FFFFF\n", "line 1: colors wants two colours as RRGGBB"},
        {"exec 26 1 2\n", "line 1: exec cannot pass pointers"},
        {"exec 27 2147483647 1\n", "line 1: zoom wants a factor from 0 to 5"},
    };
    for (const auto &c : cases) {
        kelrender::Session session;
        std::string error;
        EXPECT_FALSE(kelrender::RunScript(session, c.script, error)) << c.script;
        EXPECT_EQ(error, c.error);
    }
    // Quoted strings carry any byte, '#' included.
    std::vector<std::string> words;
    // Quotes stay in the word, the \x01 and \" escapes inside them are decoded, and # starts a
    // comment only outside quotes.
    ASSERT_TRUE(kelrender::SplitLine("FF \"a#b\\x01\\\"\" 00 # comment", words));
    EXPECT_EQ(words, (std::vector<std::string>{"FF", "\"a#b\x01\"", "00"}));
}

}  // namespace
