// Replay of a one-hour packet trace (about 50 000 frames, written here) to its
// final screen, beside a plain read and hex-decode of the same file: what the
// library and the ticks add to reading the trace.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "kelrender_replay.h"
#include "packetdecode.h"
#include "packettrace.h"

namespace {

constexpr int64_t kHourMs = 3600 * 1000;
constexpr int kFrames = 50000;

// A central unit's hour: room status, header and list texts, soft keys,
// ticker characters and bars, as a unit sends them to a panel in use.
// The file, removed when the benchmark program ends.
struct TempFile {
    std::string path;
    ~TempFile() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

const std::string &TraceFile() {
    static const TempFile file{[] {
        const char *dir = std::getenv("TMPDIR");
        std::string p = std::string(dir && *dir ? dir : "/tmp") + "/kelrender_replay_bench." + std::to_string(getpid());
        kel::TraceWriter w;
        w.WallClock = [] { return std::string("12:00:00.000"); };
        if (!w.Open(p, nullptr)) std::abort();
        w.Event(0, "panel colours 000000 C0C0FF");
        w.Event(0, "room 0 selected");
        w.Event(100, "connected to 127.0.0.1:5524");
        uint32_t noise = 12345;
        auto next = [&] { return noise = noise * 1664525u + 1013904223u; };
        for (int i = 0; i < kFrames; ++i) {
            const int64_t ms = 200 + int64_t(i) * (kHourMs - 400) / kFrames;
            std::vector<uint8_t> p;
            switch (i % 10) {
            case 0: p = {0x82, 0xFF, 0xA3, 0x00, 1, 0, uint8_t(next() % 40), 0, 0, 0, 0, 0}; break;
            case 1:
            case 2: {
                const std::string text = "Track " + std::to_string(next() % 1000) + " - Artist";
                p = {0xFF, 0xFF, 0x82, uint8_t(51 + i % 4)};
                p.insert(p.end(), text.begin(), text.end());
                p.push_back(0);
                break;
            }
            case 3: p = {0xFF, 0xFF, 0x82, 22, 'L', 'i', 'v', 'i', 'n', 'g', 0}; break;
            case 4:
                p = {0xFF, 0xFF, 0x80, uint8_t(1 + next() % 8), 0x40, 0, 1, 0, 0x40, 'V', 'o', 'l', 0};
                break;
            case 5: p = {0xFF, 0xFF, 0x82, 32, 0x03, uint8_t(next() % 19 - 9), 9, 0}; break;
            default: p = {0xFF, 0xFF, 0x82, 90, 0x02, uint8_t('A' + next() % 26)}; break;
            }
            p.push_back(kel::FrameChecksum(p.data(), int(p.size())));
            w.Frame(ms, kel::TraceKind::Received, p.data(), int(p.size()));
        }
        return p;
    }()};
    return file.path;
}

void BM_PlainReadAndDecode(benchmark::State &state) {
    const std::string &path = TraceFile();
    for (auto _ : state) {
        std::ifstream in(path);
        std::string line;
        kel::TraceRecord r;
        size_t bytes = 0;
        while (std::getline(in, line)) {
            kel::ParseTraceLine(line, r, nullptr);
            bytes += r.bytes.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_PlainReadAndDecode)->Unit(benchmark::kMillisecond);

void BM_ReplayToFinalScreen(benchmark::State &state) {
    const std::string &path = TraceFile();
    for (auto _ : state) {
        kelrender::Session session;
        kelrender::ReplayOptions options;
        options.onChange = false;
        kelrender::Replayer replay(session, options, [](int64_t) {});
        std::ifstream in(path);
        replay.Run(in);
        replay.Finish();
        const kelrender::Capture c = session.Grab();
        benchmark::DoNotOptimize(kelrender::CaptureHash(c));
        state.counters["frames"] = replay.Stats().frames;
        state.counters["ticks"] = replay.Stats().ticks;
    }
}
BENCHMARK(BM_ReplayToFinalScreen)->Unit(benchmark::kMillisecond);

}  // namespace
