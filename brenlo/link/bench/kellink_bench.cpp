// SendPacket of the link on a loopback connection: framing, the write into
// the socket and the flush, per packet.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTest>

#include "linkbench.h"

namespace {

void BM_LinkSendPacket(benchmark::State &state) {
    LoopbackLink loop;
    if (!loop.Connect()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    TKelLink &link = loop.link;
    const uint8_t key[8] = {0x12, 0xFF, 0x50, 0x02, 0x01, 0x11, 0x05, 0x12};
    int64_t sent = 0;
    for (auto _ : state) {
        link.SendPacket(key, 8);
        if (++sent % 512 == 0) {
            // Let the peer read so that nothing is dropped for a full buffer.
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    const bool all = QTest::qWaitFor([&] { return loop.received >= sent * 28; }, 3000);
    (void)all;  // the counter below shows what arrived
    state.SetItemsProcessed(state.iterations());
    state.counters["delivered"] = double(loop.received) / double(sent * 28);
}
BENCHMARK(BM_LinkSendPacket);

}  // namespace
