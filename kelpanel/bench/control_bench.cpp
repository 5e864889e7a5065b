// The state machine end to end through the exports, window-less: a whole page
// of packets from the central unit, and ticks with four scrolling texts,
// beside a copy of the full surface as the yardstick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelpanel.h"

namespace {

using Block = std::vector<uint8_t>;

void Ignore(intptr_t, intptr_t, const void *, intptr_t) {}

Block Packet(std::initializer_list<uint8_t> head, const std::string &text = {}) {
    Block b(256, 0);
    std::copy(head.begin(), head.end(), b.begin());
    std::memcpy(b.data() + head.size(), text.data(), text.size());
    return b;
}

// A source page as the central unit sends it: page clear, header, eight soft
// keys, a list of nine rows, the footer and a room status with the volume meter.
std::vector<Block> SourcePage() {
    std::vector<Block> page;
    page.push_back(Packet({0xFF, 0xFF, 0x89}));
    page.push_back(Packet({0xFF, 0xFF, 0x82, 22}, "Internet Radio"));
    const char *labels[8] = {"Favourites", "Genres", "Search", "Recent", "Up", "Down", "Back", "Play"};
    for (uint8_t n = 1; n <= 8; ++n)
        page.push_back(Packet({0xFF, 0xFF, 0x80, n, uint8_t(0x30 + n), uint8_t(n > 4 ? 0x30 + n : 0), 0x14, n,
                               uint8_t(0x3B + n)},
                              labels[n - 1]));
    const char *rows[9] = {"Classic FM",      "Jazz Radio\x01" "128k", "BBC Radio 3", "Radio Swiss Pop",
                           "Folk Forward",    "Deep House Lounge",      "Ambient Sleeping Pill",
                           "Lounge FM\x01" "64k", "Some station with a very long name"};
    for (uint8_t i = 0; i < 9; ++i) page.push_back(Packet({0xFF, 0xFF, 0x82, uint8_t(11 + i)}, rows[i]));
    page.push_back(Packet({0xFF, 0xFF, 0x85, 0x21, 0x4A, 11, 19}));
    page.push_back(Packet({0xFF, 0xFF, 0x82, 123}, "Radio"));
    page.push_back(Packet({0xFF, 0xFF, 0xA3, 0x00, 1, 0, 28, 0, 0, 0, 0, 0}));
    return page;
}

void *OpenAtZoom(int64_t zoomPercent) {
    void *h = KELLIB_Open(nullptr, &Ignore, 0, 41, 24);
    KELLIB_Exec(h, OP_ZOOM, zoomPercent, 100);
    return h;
}

void BM_ControlPacketPage(benchmark::State &state) {
    void *h = OpenAtZoom(state.range(0));
    const auto page = SourcePage();
    for (auto _ : state)
        for (const auto &b : page) KELLIB_Packet(h, b.data(), 256);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(page.size()));
    state.SetLabel(std::to_string(page.size()) + " packets a page");
    KELLIB_Close(h);
}
BENCHMARK(BM_ControlPacketPage)->ArgName("zoom%")->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// OP_TICK with four scrolling texts that never fit, each stepping every tick.
void BM_ControlTickFourScrolls(benchmark::State &state) {
    void *h = OpenAtZoom(state.range(0));
    const uint8_t items[4] = {73, 11, 12, 13};
    for (uint8_t item : items) {
        auto def = Packet({0xFF, 0xFF, 0x87, item, 1, 0}, "> ");
        KELLIB_Packet(h, def.data(), 256);
        auto text = Packet({0xFF, 0xFF, 0x88, item}, "A title far too long for its row, scrolling on and on and on");
        KELLIB_Packet(h, text.data(), 256);
    }
    for (auto _ : state) KELLIB_Exec(h, OP_TICK, 0, 0);
    KELLIB_Close(h);
}
BENCHMARK(BM_ControlTickFourScrolls)->ArgName("zoom%")->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// The yardstick: one copy of the whole 1200 x 640 surface.
void BM_ControlSurfaceCopy(benchmark::State &state) {
    std::vector<uint32_t> from(1200 * 640, 0xFFC0C0FF), to(1200 * 640);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(from.size() * sizeof(uint32_t)));
}
BENCHMARK(BM_ControlSurfaceCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
