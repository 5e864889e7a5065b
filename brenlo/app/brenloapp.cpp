#include "brenloapp.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "infounit.h"
#include "kelcomform.h"
#include "mainunit.h"
#include "remoteunit.h"

namespace {

void ShowFailure(const QString &message) {
    if (QApplication::instance()) QMessageBox::critical(nullptr, QStringLiteral("Orvanta Brenlo"), message);
}

}  // namespace

void InstallLogFormat() {
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{category} %{type}: %{message}"));
}

void EnableVerboseLogging() {
    // Rules set here come before QT_LOGGING_RULES, so the environment can
    // still quieten a category.
    QLoggingCategory::setFilterRules(QStringLiteral("brenlo.*=true"));
}

int RunBrenlo(int argc, char **argv) {
    // Answered without a display; any other first argument names the
    // configuration file.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        const int v[4] = {BRENLO_VERSION};
        std::printf("brenlo %d.%d.%d.%d\n", v[0], v[1], v[2], v[3]);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "Usage: brenlo [CONFIG]\n"
            "The wall display keypad of a multi-room audio installation, on the desktop.\n\n"
            "  CONFIG     configuration file name, relative to the program's folder; when it\n"
            "             is not there, it is looked for in ~/.config/brenlo/. Default:\n"
            "             brenlo.ini beside the program, else ~/.config/brenlo/brenlo.ini.\n"
            "  --verbose  log every detail of the configuration, the link, the rooms and\n"
            "             the control port on standard error\n"
            "  --trace FILE  record every packet both ways and the link's events to FILE\n"
            "             (replay it with kelrender --replay FILE)\n"
            "  --help     show this text\n"
            "  --version  show the version\n\n"
            "The program starts hidden in the notification area. See brenlo(1).\n");
        return 0;
    }
    // Windows are placed by coordinates and shaped by masks, which Wayland
    // ignores: run on X11 (XWayland) unless the user chose a platform. A
    // Wayland session without XWayland still gets a working (unplaced) panel.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    InstallLogFormat();

    // --verbose and --trace FILE, taken out before the configuration argument.
    QString tracePath;
    {
        int kept = 1;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--verbose") == 0) {
                EnableVerboseLogging();
            } else if (std::strcmp(argv[i], "--trace") == 0) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "brenlo: --trace needs a file name\n");
                    return 2;
                }
                tracePath = QFile::decodeName(argv[++i]);
            } else {
                argv[kept++] = argv[i];
            }
        }
        argc = kept;
    }

    std::unique_ptr<QApplication> app;
    try {
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("brenlo"));
        QApplication::setApplicationDisplayName(QStringLiteral("Orvanta Brenlo"));
        QApplication::setQuitOnLastWindowClosed(false);  // the panel runs hidden in the tray

        KelClock &clock = QtClock();
        TMainForm mainForm(clock);
        TRemoteForm remoteForm(clock);
        TKelComForm kelComForm(clock);
        TInfoForm infoForm;
        mainForm.SetPeers(&remoteForm, &kelComForm, &infoForm);

        StartOptions options;
        const QFileInfo self(QApplication::applicationFilePath());
        options.programPath = QFile::encodeName(self.absoluteFilePath()).toStdString();
        options.programDir = QFile::encodeName(self.absolutePath()).toStdString() + "/";
        for (int i = 1; i < argc; ++i) options.args.emplace_back(argv[i]);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (!config.isEmpty()) options.userDir = QFile::encodeName(config).toStdString() + "/brenlo/";
        mainForm.SetStartOptions(std::move(options));
        if (!tracePath.isEmpty()) mainForm.StartTrace(tracePath);  // an unwritable path is logged; no trace

        mainForm.show();
        return QApplication::exec();
    } catch (const std::exception &e) {
        ShowFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowFailure(QString());
    }
    return 1;
}
