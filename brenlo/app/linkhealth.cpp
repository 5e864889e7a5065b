/*
 * Turns the link's state and health record into text for display. LinkIsDown and LinkStateWords
 * judge silence by the same rule: the time since the last received frame, or since the connection
 * when there is none, is compared with kSilentAfterMs. LinkHealthLines builds the info block from
 * the record together with LinkStateWords. Each function takes the current time from the caller as
 * a millisecond count.
 */
#include "linkhealth.h"

#include <QDateTime>

namespace {

// "2 h 5 min", "3 min 20 s", "12 s", "0.4 s".
QString Duration(int64_t ms) {
    // Below ten seconds one decimal is kept: 400 ms gives "0.4 s", and 9999 ms rounds to "10.0 s".
    if (ms < 10000) return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1);
    const int64_t s = ms / 1000;
    if (s < 60) return QStringLiteral("%1 s").arg(s);
    if (s < 3600) return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    // Seconds are dropped at an hour or more: 7500000 ms is 7500 s, which gives "2 h 5 min".
    return QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60);
}

// Time since the last sign of the unit on this connection: its last frame or
// keep-alive, or the connection itself.
int64_t QuietForMs(const LinkHealth &h, int64_t now) {
    // A negative lastReceivedMs counts as no frame yet, so the connection time is used instead.
    return now - (h.lastReceivedMs >= 0 ? h.lastReceivedMs : h.connectedSinceMs);
}

}  // namespace

bool LinkIsDown(const TKelLink &link, int64_t now) {
    if (link.LinkState() != TKelLink::State::Connected) return true;
    return QuietForMs(link.Health(), now) > kSilentAfterMs;  // half the watchdog without a sign of the unit
}

QString LinkStateWords(const TKelLink &link, int64_t now) {
    const LinkHealth &h = link.Health();
    switch (link.LinkState()) {
    case TKelLink::State::Idle: return QStringLiteral("not connected");
    case TKelLink::State::Connecting:
        if (h.silent) return QStringLiteral("connecting again (the unit fell silent)");
        // failuresInRow counts the failed attempts, so the attempt under way is shown as one more:
        // after two failures the text reads "attempt 3".
        return h.failuresInRow > 0 ? QStringLiteral("connecting (attempt %1)").arg(h.failuresInRow + 1)
                                   : QStringLiteral("connecting");
    case TKelLink::State::Connected: {
        const int64_t quiet = QuietForMs(h, now);
        if (quiet > kSilentAfterMs) return QStringLiteral("silent (nothing received for %1)").arg(Duration(quiet));
        return QStringLiteral("connected");
    }
    case TKelLink::State::Failed:
        return h.refused ? QStringLiteral("refused, waiting to retry") : QStringLiteral("waiting to retry");
    }
    // Reached only for a state value outside the switch.
    return QString();
}

QStringList LinkHealthLines(const TKelLink &link, int64_t now) {
    QStringList lines{QStringLiteral("Link")};
    const LinkHealth &h = link.Health();
    // Zero attempts means no unit has been tried yet, so no address or port is shown.
    lines << (h.attempts == 0 ? QStringLiteral("Unit: none yet")
              : h.address.isEmpty() ? QStringLiteral("Unit: no address, port %1").arg(h.port)
                                    : QStringLiteral("Unit: %1, port %2").arg(h.address).arg(h.port));
    lines << QStringLiteral("State: ") + LinkStateWords(link, now);
    if (link.LinkState() == TKelLink::State::Connected && h.connectedSinceMs >= 0) {
        // connectedSinceMs is on the program's clock, so the wall time is found by moving the
        // current date back by the connection's age.
        const QDateTime since = QDateTime::currentDateTime().addMSecs(h.connectedSinceMs - now);
        lines << QStringLiteral("Connected since: %1 (%2)")
                     .arg(since.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), Duration(now - h.connectedSinceMs));
    } else {
        lines << QStringLiteral("Connected since: not connected");
    }
    lines << (h.lastReceivedMs >= 0 ? QStringLiteral("Last frame received: %1 ago").arg(Duration(now - h.lastReceivedMs))
                                    : QStringLiteral("Last frame received: none on this connection"));
    lines << QStringLiteral("Traffic: %1 frames (%2 bytes) received, %3 sent on this connection%4")
                 .arg(h.framesIn)
                 .arg(h.bytesIn)
                 .arg(h.framesOut)
                 .arg(h.badChecksums ? QStringLiteral("; %1 with a wrong checksum").arg(h.badChecksums) : QString());
    lines << QStringLiteral("Reconnects since start: %1").arg(h.reconnects);
    lines << QStringLiteral("Last error: ") + (h.lastError.isEmpty() ? QStringLiteral("none") : h.lastError);
    return lines;
}

