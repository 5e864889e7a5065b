// For the link's tests: the one application object and a unit on loopback.
#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

// The process's QCoreApplication, made on first use.
inline QCoreApplication &App() {
    static int argc = 1;
    static char name[] = "brenlo_link_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A unit on loopback: accepts connections, keeps the newest, records what it
// receives.
class Peer {
public:
    explicit Peer(const char *ip = "127.0.0.1") {
        server_.listen(QHostAddress(QString::fromLatin1(ip)), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                ++accepted_;
                conn_ = s;
                QObject::connect(s, &QIODevice::readyRead, [this, s] { received_ += s->readAll(); });
            }
        });
    }
    bool listening() const { return server_.isListening(); }
    int port() const { return server_.serverPort(); }
    int accepted() const { return accepted_; }
    QTcpSocket *conn() const { return conn_; }
    QByteArray &received() { return received_; }
    void Send(const QByteArray &bytes) {
        conn_->write(bytes);
        conn_->flush();
    }
    void Close() { server_.close(); }

private:
    QTcpServer server_;
    QTcpSocket *conn_ = nullptr;
    int accepted_ = 0;
    QByteArray received_;
};
