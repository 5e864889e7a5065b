// Decoder throughput on a large burst of frames beside a plain memory copy of
// the same bytes, and the cost of framing one packet.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelframe.h"

namespace {

// A burst as the unit sends it: display texts, room states and marks.
const std::string &Burst() {
    // Built once on first use and shared by every benchmark below.
    static const std::string burst = [] {
        std::string s;
        uint8_t text[40] = {0xFF, 0xFF, 0x82, 0x64};
        for (int i = 4; i < 40; ++i) text[i] = uint8_t('A' + i % 26);
        const uint8_t status[12] = {0xFF, 0xFF, 0xA3, 0x10, 1, 0, 40, 0, 0, 0, 3, 0};
        // Each round adds 124 + 40 + 1 = 165 bytes, so the loop stops after 25421 rounds at
        // 4194465 bytes, just past 4 MiB.
        while (s.size() < (4u << 20)) {
            s += kel::FrameText(text, 40);
            s += kel::FrameText(status, 12);
            s += '!';
        }
        return s;
    }();
    return burst;
}

void BM_DecodeReceived(benchmark::State &state) {
    const std::string &burst = Burst();
    TKelFrame frame;
    int64_t packets = 0;
    // Deliveries are counted so that the decoder does its callback work; the counter runs on
    // across iterations.
    frame.OnPacket = [&](const uint8_t *, int, bool) { ++packets; };
    for (auto _ : state) {
        // Chunks of 65536 bytes, as the link hands them over.
        for (size_t at = 0; at < burst.size(); at += 65536)
            frame.DecodeReceived(burst.data() + at, std::min<size_t>(65536, burst.size() - at));
        benchmark::DoNotOptimize(packets);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(burst.size()));
    // packets accumulates over all iterations, so dividing gives the packets per pass: two per
    // round, 50842.
    state.counters["packets"] = double(packets) / double(state.iterations());
}
BENCHMARK(BM_DecodeReceived);

void BM_MemcpySameBytes(benchmark::State &state) {
    const std::string &burst = Burst();
    std::vector<char> target(burst.size());
    for (auto _ : state) {
        std::memcpy(target.data(), burst.data(), burst.size());
        // ClobberMemory keeps the copy from being dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(burst.size()));
}
BENCHMARK(BM_MemcpySameBytes);

void BM_SendPacketFrameText(benchmark::State &state) {
    const uint8_t key[8] = {0x12, 0xFF, 0x50, 0x02, 0x01, 0x11, 0x05, 0x12};
    for (auto _ : state) {
        std::string text = kel::FrameText(key, 8);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendPacketFrameText);

void BM_SendPacketEncodeInPlace(benchmark::State &state) {
    const uint8_t key[8] = {0x12, 0xFF, 0x50, 0x02, 0x01, 0x11, 0x05, 0x12};
    // FrameTextLength is constexpr, so the 28-byte buffer for 8 payload bytes is sized at compile
    // time. The loop therefore measures encoding without the string allocation of FrameText.
    char out[kel::FrameTextLength(8)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(kel::EncodeFrame(key, 8, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendPacketEncodeInPlace);

}  // namespace
