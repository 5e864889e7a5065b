// Item strings come from the network: thousands of hostile ones, drawn in every
// drawing mode, must stay inside their buffers (run under the sanitizers) and
// leave the display model in a sound state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "keldisplay.h"
#include "kelgraphic.h"
#include "kellocal.h"
#include "kelscroll.h"

namespace {

// Each string sits in a heap block of exactly 256 bytes, so that a read or write
// past the buffer is caught.
std::unique_ptr<uint8_t[]> RandomItemText(std::mt19937 &rng) {
    std::unique_ptr<uint8_t[]> b(new uint8_t[TKelDisplay::kTextBufferSize]);
    const int shape = static_cast<int>(rng() % 6);
    for (int i = 0; i < TKelDisplay::kTextBufferSize; ++i) {
        uint8_t c = static_cast<uint8_t>(rng());
        if (shape == 0 && c == 0) c = 'W';                        // 256 bytes, no terminator
        if (shape == 1) c = static_cast<uint8_t>(0x01 + rng() % 3);  // split, ticker and bar bytes
        if (shape == 2 && i > 0) c = static_cast<uint8_t>(0xA0 + rng() % 0x60);  // pieces and symbols
        b[i] = c;
    }
    if (shape == 3) b[0] = 0x03;  // centred bar with any position and half range
    if (shape == 4) b[0] = 0x02;  // ticker character
    if (shape == 5) b[rng() % TKelDisplay::kTextBufferSize] = 0;
    return b;
}

class HostileItems : public ::testing::TestWithParam<int> {
protected:
    TKelGraphic graphic{nullptr, 0, 0, nullptr, nullptr};
    std::unique_ptr<TKelDisplay> display;
    void SetUp() override {
        graphic.SetZoom(GetParam(), 100);
        display = std::make_unique<TKelDisplay>(graphic);
    }
};

INSTANTIATE_TEST_SUITE_P(Zooms, HostileItems, ::testing::Values(100, 500, 0),
                         [](const auto &info) { return info.param ? "zoom" + std::to_string(info.param) : std::string("bitmap"); });

TEST_P(HostileItems, RandomStringsInEveryItem) {
    std::mt19937 rng(1234 + GetParam());
    int count = 0;
    const TDisplayItem *items = TKelDisplay::Items(&count);
    for (int round = 0; round < 3000; ++round) {
        const int32_t id = round % 4 == 3 ? static_cast<int32_t>(rng() % 300) - 10 : items[rng() % count].Id;
        auto text = RandomItemText(rng);
        display->ShowItem(id, text.get());
        if (TKelDisplay::FindItem(id)) {
            ASSERT_EQ(text[TKelDisplay::kTextBufferSize - 1], 0) << "a shown buffer ends terminated";
        }
        ASSERT_LT(strlen(reinterpret_cast<const char *>(display->TickerText())), 255u);
    }
}

TEST_P(HostileItems, EveryValueOfTheValueItems) {
    // Soft-key symbols, big numbers, dial positions, layout parts, meter levels
    // and bar half ranges, all 256 values each.
    for (int v = 0; v < 256; ++v) {
        for (int32_t id : {1, 2, 41, 42, 44, 111, 32, 51}) {
            std::unique_ptr<uint8_t[]> b(new uint8_t[TKelDisplay::kTextBufferSize]());
            if (id == 32 || id == 51) {
                b[0] = 0x03;
                b[1] = static_cast<uint8_t>(v * 7);
                b[2] = static_cast<uint8_t>(v);
            } else {
                b[0] = static_cast<uint8_t>(v);
                b[1] = static_cast<uint8_t>(255 - v);
                memset(b.get() + 2, 'M', TKelDisplay::kTextBufferSize - 2);  // no terminator
            }
            display->ShowItem(id, b.get());
        }
    }
}

TEST_P(HostileItems, ScrollingTextsAndLocalPagesWithHostileInput) {
    std::mt19937 rng(99);
    TKelScroll scroll(*display);
    for (int round = 0; round < 2000; ++round) {
        auto bytes = RandomItemText(rng);
        const uint8_t item = static_cast<uint8_t>(rng() % 8 == 0 ? rng() : 70 + rng() % 8);
        switch (rng() % 4) {
        case 0: scroll.Define(item, static_cast<uint8_t>(rng()), bytes[0] & 1, bytes.get(), TKelDisplay::kTextBufferSize); break;
        case 1: scroll.Append(item, bytes.get(), TKelDisplay::kTextBufferSize); break;
        case 2: if (rng() % 16 == 0) scroll.Stop(static_cast<uint8_t>(rng() % 2 ? 0 : item)); break;
        default: break;
        }
        scroll.Tick();
        for (int s = 0; s < TKelScroll::kSlots; ++s) {
            const auto &slot = scroll.GetSlot(s);
            ASSERT_LE(strnlen(reinterpret_cast<const char *>(slot.text), sizeof slot.text), TKelScroll::kTextMax);
            ASSERT_LE(strnlen(reinterpret_cast<const char *>(slot.prefix), sizeof slot.prefix), TKelScroll::kPrefixMax);
            ASSERT_GE(slot.position, 0);
            ASSERT_LE(static_cast<size_t>(slot.position), TKelScroll::kTextMax);
        }
    }

    // Pages drawn straight into the display, as the packet handler would.
    struct Sink {
        TKelDisplay *display;
        static void Take(void *c, const uint8_t *p, size_t length) {
            uint8_t text[TKelDisplay::kTextBufferSize] = {};
            if (length > 2) memcpy(text, p + 2, std::min(length - 2, sizeof text - 1));
            auto *d = static_cast<Sink *>(c)->display;
            if (p[0] == 0x89) d->ClearPageArea();
            if (p[0] == 0x80 && length > 6) {
                memcpy(text, p + 6, std::min(length - 6, sizeof text - 1));
                d->ShowItem(p[1], text);
            }
            if (p[0] == 0x82) d->ShowItem(p[1], text);
        }
    } sink{display.get()};
    TKelLocal local(&Sink::Take, &sink);
    for (int round = 0; round < 500; ++round) {
        uint8_t status[8];
        for (auto &b : status) b = static_cast<uint8_t>(rng());
        local.SetRoomStatus(status);
        local.SetMode(static_cast<int32_t>(rng() % 6) - 1);
        char name[40];
        for (auto &c : name) c = static_cast<char>(1 + rng() % 255);
        name[39] = 0;
        local.SetSourceName(name);
    }
}

}  // namespace
