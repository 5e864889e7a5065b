// SendPacket of the link on a loopback connection: framing, the write into
// the socket and the flush, per packet.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "kellink.h"

namespace {

void BM_LinkSendPacket(benchmark::State &state) {
    static int argc = 1;
    static char name[] = "brenlo_link_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    QTcpServer server;
    server.listen(QHostAddress("127.0.0.1"), 0);
    qint64 received = 0;
    QTcpSocket *peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QIODevice::readyRead, [&] { received += peer->readAll().size(); });
    });
    TKelLink link;
    bool up = false;
    link.OnStatus = [&](const QString &t) { up = t.contains("Connected"); };
    link.ConnectTcp("127.0.0.1", server.serverPort());
    if (!QTest::qWaitFor([&] { return up && peer; }, 3000)) {
        state.SkipWithError("no loopback connection");
        return;
    }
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
    const bool all = QTest::qWaitFor([&] { return received >= sent * 28; }, 3000);
    (void)all;  // the counter below shows what arrived
    state.SetItemsProcessed(state.iterations());
    state.counters["delivered"] = double(received) / double(sent * 28);
    link.Disconnect();
}
BENCHMARK(BM_LinkSendPacket);

}  // namespace
