// A host that knows the library only through its public header and links the
// shared library: opens it without a window, watches EV_REPAINT, switches
// modes, sets colours, paints into its own image, and checks the export table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "kelpanel.h"

extern "C" int kel_c_host_run(void);

namespace {

constexpr uint32_t kMark = 0xFF123456u, kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

struct Host {
    const KelImage *surface = nullptr;
    int repaints = 0;
    int powerEvents = 0;
    intptr_t power = -1;
    void *lib = nullptr;
    std::vector<uint32_t> image;
    KelImage target{};

    static void Callback(intptr_t user, intptr_t event, const void *data, intptr_t value) {
        auto *h = reinterpret_cast<Host *>(user);
        if (event == EV_REPAINT) {
            ++h->repaints;
            h->surface = static_cast<const KelImage *>(data);
        } else if (event == EV_POWER) {
            ++h->powerEvents;
            h->power = value;
        }
    }
    Host(int32_t x, int32_t y) : image(size_t(700) * 400, kMark), target{image.data(), 700, 400, 700 * 4} {
        lib = KELLIB_Open(nullptr, &Callback, reinterpret_cast<intptr_t>(this), x, y);
    }
    ~Host() { KELLIB_Close(lib); }
    intptr_t exec(intptr_t op, intptr_t p1 = 0, intptr_t p2 = 0) { return KELLIB_Exec(lib, op, p1, p2); }
    void paint(int32_t l, int32_t t, int32_t r, int32_t b) {
        const int32_t rect[4] = {l, t, r, b};
        exec(OP_PAINT, reinterpret_cast<intptr_t>(&target), reinterpret_cast<intptr_t>(rect));
    }
    uint32_t at(int x, int y) const { return image[size_t(y) * 700 + size_t(x)]; }
    uint32_t surfaceAt(int x, int y) const { return surface->pixels[y * (surface->bytesPerLine / 4) + x]; }
    // Room status of room 0 (bus address 0): power on or off, not in local mode.
    void setPower(bool on) {
        uint8_t packet[256] = {0x81, 0xFF, 0xA3, 0x00, uint8_t(on ? 1 : 0), 0x00, 20};
        KELLIB_Packet(lib, packet, 7);
    }
    // The painted area: the bounding box of pixels that are no longer the mark.
    std::array<int, 4> painted() const {
        std::array<int, 4> b{700, 400, 0, 0};
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 700; ++x)
                if (at(x, y) != kMark) {
                    b[0] = std::min(b[0], x), b[1] = std::min(b[1], y);
                    b[2] = std::max(b[2], x + 1), b[3] = std::max(b[3], y + 1);
                }
        return b;
    }
    void clear() { std::fill(image.begin(), image.end(), kMark); }
};

// The black pixels of the display on the surface, as (x, y) pairs.
std::set<std::pair<int, int>> BlackOnDisplay(const Host &h) {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 240; ++x)
            if (h.surfaceAt(x, y) == kBlack) s.insert({x, y});
    return s;
}

std::set<std::pair<int, int>> Dots(int firstX, int row) {
    std::set<std::pair<int, int>> s;
    for (int x = firstX; x < 240; x += 2) s.insert({x, row});
    return s;
}

TEST(HostWithoutWindow, RepaintsModesColoursAndPainting) {
    Host h(41, 24);
    ASSERT_NE(h.lib, nullptr);
    ASSERT_GT(h.repaints, 0);  // already while opening
    ASSERT_NE(h.surface, nullptr);
    EXPECT_EQ(h.surface->width, 1200);
    EXPECT_EQ(h.surface->height, 640);
    EXPECT_GE(h.surface->bytesPerLine, 1200 * 4);

    // Switched off: black on the display part of what is asked, nothing else.
    h.paint(0, 0, 700, 400);
    EXPECT_EQ(h.painted(), (std::array<int, 4>{41, 24, 281, 152}));
    EXPECT_EQ(h.at(41, 24), kBlack);
    EXPECT_EQ(h.at(280, 151), kBlack);
    h.clear();
    h.paint(100, 100, 120, 300);
    EXPECT_EQ(h.painted(), (std::array<int, 4>{100, 100, 120, 152}));

    // Black on white: a white display with the two dotted separators.
    const int before = h.repaints;
    h.exec(OP_SET_COLORS, 0x000000, 0xFFFFFF);
    EXPECT_GT(h.repaints, before);
    std::set<std::pair<int, int>> outline = Dots(2, 14), lower = Dots(2, 114);
    outline.insert(lower.begin(), lower.end());
    EXPECT_EQ(BlackOnDisplay(h), outline);
    EXPECT_EQ(h.surfaceAt(0, 0), kWhite);

    // Bitmap mode draws the separators from their pictures: x 0..238, rows 14 and 113.
    h.exec(OP_ZOOM, 0, 100);
    std::set<std::pair<int, int>> bitmap = Dots(0, 14), lowerBitmap = Dots(0, 113);
    bitmap.insert(lowerBitmap.begin(), lowerBitmap.end());
    EXPECT_EQ(BlackOnDisplay(h), bitmap);
    h.exec(OP_ZOOM, 100, 100);
    EXPECT_EQ(BlackOnDisplay(h), outline);

    // At zoom 2 the display covers Scale(41)..Scale(281) by Scale(24)..Scale(152).
    h.exec(OP_ZOOM, 200, 100);
    h.clear();
    h.paint(0, 0, 700, 400);
    EXPECT_EQ(h.painted(), (std::array<int, 4>{82, 48, 562, 304}));
    EXPECT_EQ(h.at(300, 200), kBlack);  // still off

    // Switched on: the surface itself, at the origin.
    h.setPower(true);
    EXPECT_EQ(h.power, 1);
    h.clear();
    h.paint(0, 0, 700, 400);
    EXPECT_EQ(h.painted(), (std::array<int, 4>{82, 48, 562, 304}));
    for (int y = 48; y < 304; y += 7)
        for (int x = 82; x < 562; x += 5) ASSERT_EQ(h.at(x, y), h.surfaceAt(x - 82, y - 48)) << x << "," << y;
    EXPECT_EQ(h.at(82 + 20, 48 + 2 * 14), kBlack);  // a dot of the upper separator
    EXPECT_EQ(h.at(82 + 21, 48 + 2 * 14), kWhite);

    h.setPower(false);
    EXPECT_EQ(h.power, 0);
    h.paint(0, 0, 700, 400);
    EXPECT_EQ(h.at(82 + 21, 48 + 2 * 14), kBlack);
}

TEST(HostWithoutWindow, CHost) { EXPECT_EQ(kel_c_host_run(), 0); }

TEST(SharedLibrary, ExportsOnlyTheLibraryInterface) {
    const std::string command = std::string("nm -D --defined-only '") + KEL_LIBRARY_FILE + "'";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char type = 0;
        char name[400] = {};
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) names.insert(name);
    }
    ASSERT_EQ(pclose(p), 0) << command;
    const std::set<std::string> expected = {"KELLIB_Open", "KELLIB_Close", "KELLIB_Packet", "KELLIB_Exec",
                                            "KELLIB_Resource"};
    EXPECT_EQ(names, expected);
}

}  // namespace
