// The receive budget of the link: a unit sends one frame and then 1 MiB of
// frame ends (each re-delivers the packet, which is answered). Reports the
// longest turn of the event loop (max_turn_ms): what a timer due meanwhile
// waits at most.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

#include "linkbench.h"

namespace {

void BM_LinkFrameEndBurst(benchmark::State &state) {
    LoopbackLink loop;
    TKelLink &link = loop.link;
    int64_t packets = 0;
    QElapsedTimer turn;
    double maxTurnMs = 0;
    link.OnPacket = [&](const uint8_t *, int, bool) {
        ++packets;
        const uint8_t answer = 0x40;
        link.SendPacket(&answer, 1);
    };
    if (!loop.Connect()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const int64_t ends = 1 << 20;
    QByteArray burst("\x02" "01 01\x03");
    burst += QByteArray(int(ends), '\x03');
    for (auto _ : state) {
        packets = 0;
        loop.peer->write(burst);
        while (packets < ends + 1) {
            turn.start();
            QCoreApplication::processEvents();
            maxTurnMs = std::max(maxTurnMs, double(turn.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["max_turn_ms"] = maxTurnMs;
    state.counters["answer_bytes"] = double(loop.received);
}
BENCHMARK(BM_LinkFrameEndBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
