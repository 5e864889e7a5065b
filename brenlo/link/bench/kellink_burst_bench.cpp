// The receive budget of the link: a unit sends one frame and then 1 MiB of
// frame ends (each re-delivers the packet, which is answered). Reports the
// longest turn of the event loop (max_turn_ms): what a timer due meanwhile
// waits at most.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

#include "kellink.h"

namespace {

void BM_LinkFrameEndBurst(benchmark::State &state) {
    static int argc = 1;
    static char name[] = "brenlo_link_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    QTcpServer server;
    server.listen(QHostAddress("127.0.0.1"), 0);
    QTcpSocket *peer = nullptr;
    qint64 answers = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QIODevice::readyRead, [&] { answers += peer->readAll().size(); });
    });
    TKelLink link;
    bool up = false;
    int64_t packets = 0;
    QElapsedTimer turn;
    double maxTurnMs = 0;
    link.OnStatus = [&](const QString &t) { up = t.contains("Connected"); };
    link.OnPacket = [&](const uint8_t *, int, bool) {
        ++packets;
        const uint8_t answer = 0x40;
        link.SendPacket(&answer, 1);
    };
    link.ConnectTcp("127.0.0.1", server.serverPort());
    if (!QTest::qWaitFor([&] { return up && peer; }, 3000)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const int64_t ends = 1 << 20;
    QByteArray burst("\x02" "01 01\x03");
    burst += QByteArray(int(ends), '\x03');
    for (auto _ : state) {
        packets = 0;
        peer->write(burst);
        while (packets < ends + 1) {
            turn.start();
            QCoreApplication::processEvents();
            maxTurnMs = std::max(maxTurnMs, double(turn.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["max_turn_ms"] = maxTurnMs;
    state.counters["answer_bytes"] = double(answers);
    link.Disconnect();
}
BENCHMARK(BM_LinkFrameEndBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
