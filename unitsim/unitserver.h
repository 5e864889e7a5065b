// The simulator's network side: listens for panels, frames what the model
// says, decodes what the panels send, sends the keep-alive mark every second,
// and misbehaves on command for tests.
#pragma once
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kelframe.h"
#include "unitmodel.h"

class QTcpServer;
class QTcpSocket;

namespace unitsim {

class UnitServer : public QObject {
public:
    explicit UnitServer(UnitModel &model, QObject *parent = nullptr);
    ~UnitServer() override;

    // Listens on every address at `port` (0: any free port, the same for all).
    bool Listen(const QList<QHostAddress> &addresses, quint16 port, QString *error);
    quint16 Port() const { return port_; }
    int PanelCount() const { return int(sessions_.size()); }

    // Runs a command (the words of a scenario "at" line or a console line):
    //   silent | keepalive            stop / resume sending "!" every second
    //   close                         close every panel connection
    //   refuse | accept               stop / resume listening (connections refused)
    //   pieces on|off                 send everything one byte at a time
    //   garbage on|off                send noise between frames
    //   send HEX..  | marked HEX..    send a packet, plain or marked with "%"
    //   room N key=value..            change a room's state
    //   systemoff | rooms             all rooms off / announce the rooms again
    bool Execute(const std::vector<std::string> &words, std::string *error);
    // Schedules the scenario's timeline from now on.
    void RunTimeline(const std::vector<Command> &timeline);

    // Trace lines (packets both ways, connections, commands); unset: none.
    std::function<void(const QString &line)> Trace;
    bool traceAll = false;  // also every "!" and ticker character

private:
    struct Session {
        int id = 0;
        QTcpSocket *socket = nullptr;
        TKelFrame frame;
        QByteArray pending;  // bytes still to go out one at a time
        QString peer;
        bool stalled = false;  // closed for not reading; nothing more is written
    };
    static constexpr qint64 kMaxUnread = 1 << 20;

    void Accept(QTcpServer *server);
    void Drop(int id);
    void Write(Session &s, const QByteArray &bytes);
    void SendPacket(int id, const Bytes &packet, bool marked);
    void KeepAlive();
    void Pieces();
    void Log(const QString &line);
    bool StartListening(QString *error);

    UnitModel &model_;
    QList<QHostAddress> addresses_;
    quint16 port_ = 0;
    std::vector<QTcpServer *> servers_;
    std::map<int, std::unique_ptr<Session>> sessions_;
    int nextId_ = 1;
    bool silent_ = false, pieces_ = false, garbage_ = false;
    QTimer keepAliveTimer_, tickTimer_, pieceTimer_;
    QElapsedTimer elapsed_;
    int64_t lastTick_ = 0;
    uint32_t noise_ = 0x2545F491u;
};

}  // namespace unitsim
