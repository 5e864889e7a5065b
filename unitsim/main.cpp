// unitsim: a central unit for panels to talk to, on the command line.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "unitmodel.h"
#include "unitserver.h"

namespace {

// Splits a console line on runs of whitespace. Unlike the scenario reader it has no quoting and no
// # comments. A blank line yields an empty list, which is still passed to the server's Execute.
std::vector<std::string> Words(const std::string &line) {
    // The console takes scenario commands without the "at" time.
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("unitsim");
    QCoreApplication::setApplicationVersion(UNITSIM_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "A simulated central unit: panels connect to it over TCP and it answers like the real one.\n"
        "Commands typed on the console act at once (see README.md): silent, keepalive, close, refuse,\n"
        "accept, pieces on|off, garbage on|off, send HEX.., marked HEX.., room N key=value.., systemoff, rooms.");
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption listen("listen", "Addresses to listen on, separated by commas (default 127.0.0.1).", "addresses",
                              "127.0.0.1");
    QCommandLineOption port("port", "TCP port (default 5524; 0 picks a free one).", "port", "5524");
    QCommandLineOption scenario("scenario", "Scenario file (default: the built-in installation).", "file");
    QCommandLineOption trace("trace", "Print every packet in both directions, decoded.");
    QCommandLineOption traceAll("trace-all", "As --trace, and also every keep-alive mark and ticker character.");
    QCommandLineOption check("check", "Only read the scenario file, report problems and exit.");
    parser.addOptions({listen, port, scenario, trace, traceAll, check});
    parser.process(app);

    // Parse works on its own copy started from the default scenario, so sc is replaced only when
    // the whole file reads without error.
    unitsim::Scenario sc = unitsim::Scenario::Default();
    if (parser.isSet(scenario)) {
        QFile file(parser.value(scenario));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "unitsim: cannot read %s: %s\n", qPrintable(file.fileName()),
                         qPrintable(file.errorString()));
            // Exit status 2 marks bad input or bad options. Status 1 is kept for a failure to
            // listen.
            return 2;
        }
        std::string error;
        if (!sc.Parse(file.readAll().toStdString(), &error)) {
            std::fprintf(stderr, "unitsim: %s: %s\n", qPrintable(file.fileName()), error.c_str());
            return 2;
        }
    }
    // Counts the rooms that have a nonzero type, leaving out index 0 (the main room). The banner
    // below adds one back for it.
    int rooms = 0;
    for (int i = 1; i < unitsim::kRoomCount; ++i) rooms += sc.rooms[size_t(i)].type ? 1 : 0;
    if (parser.isSet(check)) {
        std::printf("scenario ok: %d rooms, %d sources, %d timed commands\n", rooms, int(sc.sources.size()),
                    int(sc.timeline.size()));
        return 0;
    }

    bool portOk = false;
    // toUInt fails on signs and other non-digits, so only the upper bound needs its own check. A
    // value of 0 passes, and the port actually bound is read back later through Port().
    const uint portValue = parser.value(port).toUInt(&portOk);
    if (!portOk || portValue > 65535) {
        std::fprintf(stderr, "unitsim: --port must be a number from 0 to 65535\n");
        return 2;
    }
    QList<QHostAddress> addresses;
    for (const QString &text : parser.value(listen).split(',', Qt::SkipEmptyParts)) {
        QHostAddress address;
        if (!address.setAddress(text.trimmed())) {
            std::fprintf(stderr, "unitsim: not an address: %s\n", qPrintable(text));
            return 2;
        }
        addresses.push_back(address);
    }
    if (addresses.isEmpty()) {
        std::fprintf(stderr, "unitsim: --listen needs at least one address\n");
        return 2;
    }

    unitsim::UnitModel model(sc);
    unitsim::UnitServer server(model);
    const bool tracing = parser.isSet(trace) || parser.isSet(traceAll);
    server.traceAll = parser.isSet(traceAll);
    // Without --trace or --trace-all, only lines that start with "command" get through. Each
    // printed line is stamped with the local time to the millisecond and flushed at once.
    server.Trace = [tracing](const QString &line) {
        if (!tracing && !line.startsWith("command")) return;
        std::printf("%s %s\n", qPrintable(QDateTime::currentDateTime().toString("HH:mm:ss.zzz")), qPrintable(line));
        std::fflush(stdout);
    };
    QString error;
    if (!server.Listen(addresses, quint16(portValue), &error)) {
        std::fprintf(stderr, "unitsim: cannot listen: %s\n", qPrintable(error));
        return 1;
    }
    QStringList where;
    // The port is taken from the server rather than from portValue, so --port 0 shows the port
    // that was really chosen.
    for (const QHostAddress &a : addresses) where << a.toString() + ":" + QString::number(server.Port());
    std::printf("unitsim: \"%s\" with %d rooms and %d sources, listening on %s\n",
                unitsim::FromPanelText(sc.unitName).c_str(), rooms + 1, int(sc.sources.size()),
                qPrintable(where.join(", ")));
    std::fflush(stdout);
    // Starts the scenario's timed commands before the event loop runs.
    server.RunTimeline(sc.timeline);

    // Console commands, one a line; end of input just ends the console.
    QSocketNotifier console(STDIN_FILENO, QSocketNotifier::Read);
    // Keeps the bytes after the last newline between reads, so a command split over two reads
    // still arrives whole. A last line without a newline is never run.
    std::string partial;
    QObject::connect(&console, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // End of input or a read error disables the notifier. Otherwise it would keep firing on a
        // stdin that stays readable at EOF.
        if (n <= 0) {
            console.setEnabled(false);
            return;
        }
        partial.append(buffer, size_t(n));
        size_t end;
        while ((end = partial.find('\n')) != std::string::npos) {
            const std::string line = partial.substr(0, end);
            partial.erase(0, end + 1);
            std::string problem;
            // A rejected command is reported on stderr only when tracing is off.
            if (!server.Execute(Words(line), &problem) && !tracing)
                std::fprintf(stderr, "unitsim: %s\n", problem.c_str());
        }
    });
    return app.exec();
}
