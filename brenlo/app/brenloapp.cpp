#include "brenloapp.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "desktopintegration.h"
#include "infounit.h"
#include "kelcomform.h"
#include "mainunit.h"
#include "remoteunit.h"

namespace {

void ShowFailure(const QString &message) {
    if (QApplication::instance()) QMessageBox::critical(nullptr, QStringLiteral("Orvanta Brenlo"), message);
}

}  // namespace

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
            "  --help     show this text\n"
            "  --version  show the version\n\n"
            "The program starts hidden in the notification area. See brenlo(1).\n");
        return 0;
    }
    // Windows are placed by coordinates and shaped by masks, which Wayland
    // ignores: run on X11 (XWayland) unless the user chose a platform. A
    // Wayland session without XWayland still gets a working (unplaced) panel.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb;wayland");

    std::unique_ptr<QApplication> app;
    try {
        // The desktop entry's name: docks and the window manager match the
        // windows to the entry and its icon by it.
        QGuiApplication::setDesktopFileName(QLatin1String(kDesktopId));
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("brenlo"));
        QApplication::setWindowIcon(ProgramIcon());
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

        mainForm.show();
        return QApplication::exec();
    } catch (const std::exception &e) {
        ShowFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowFailure(QString());
    }
    return 1;
}
