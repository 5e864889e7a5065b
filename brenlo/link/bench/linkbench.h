// For the link's benchmarks: the one application object of the process and a
// link connected to a peer on loopback that counts the bytes it receives.
#pragma once
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "kellink.h"

inline QCoreApplication &App() {
    static int argc = 1;
    static char name[] = "brenlo_link_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct LoopbackLink {
    LoopbackLink() {
        App();
        server.listen(QHostAddress("127.0.0.1"), 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QIODevice::readyRead, [this] { received += peer->readAll().size(); });
        });
        link.OnStatus = [this](const QString &t) { up = t.contains("Connected"); };
    }
    LoopbackLink(const LoopbackLink &) = delete;
    LoopbackLink &operator=(const LoopbackLink &) = delete;
    ~LoopbackLink() { link.Disconnect(); }

    // Connects the link and waits until both ends are up.
    bool Connect() {
        link.ConnectTcp("127.0.0.1", server.serverPort());
        return QTest::qWaitFor([this] { return up && peer; }, 3000);
    }

    QTcpServer server;
    QTcpSocket *peer = nullptr;
    qint64 received = 0;  // bytes the peer has read
    bool up = false;
    TKelLink link;
};
