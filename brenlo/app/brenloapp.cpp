#include "brenloapp.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "cmdline.h"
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

void InstallLogFormat() {
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{category} %{type}: %{message}"));
}

void EnableVerboseLogging() {
    // Rules set here come before QT_LOGGING_RULES, so the environment can
    // still quieten a category.
    QLoggingCategory::setFilterRules(QStringLiteral("brenlo.*=true"));
}

int RunBrenlo(int argc, char **argv) {
    // Read before any window or display is needed.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const CommandLine cmd = ParseCommandLine(args);
    switch (cmd.action) {
    case CommandLine::Action::Version: {
        const int v[4] = {BRENLO_VERSION};
        std::printf("brenlo %d.%d.%d.%d\n", v[0], v[1], v[2], v[3]);
        return 0;
    }
    case CommandLine::Action::Help:
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "brenlo: %s\nTry 'brenlo --help' for more information.\n", cmd.error.c_str());
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    // Windows are placed by coordinates and shaped by masks, which Wayland
    // ignores: run on X11 (XWayland) unless the user chose a platform. A
    // Wayland session without XWayland still gets a working (unplaced) panel.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    InstallLogFormat();
    if (cmd.verbose) EnableVerboseLogging();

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
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (!config.isEmpty()) options.userDir = QFile::encodeName(config).toStdString() + "/brenlo/";
        const ConfigChoice choice = ChooseConfigFile(
            cmd, options.programDir, options.programPath, options.userDir,
            QFile::encodeName(QDir::currentPath()).toStdString(),
            [](const std::string &p) { return QFileInfo(QFile::decodeName(p.c_str())).isFile(); });
        if (choice.namedMissing) {
            std::string places;
            for (const std::string &p : choice.lookedIn) places += "\n  " + p;
            std::fprintf(stderr, "brenlo: configuration file %s not found; looked in:%s\n", cmd.config.c_str(),
                         places.c_str());
            if (choice.exists) std::fprintf(stderr, "brenlo: using %s\n", choice.path.c_str());
        }
        options.configPath = choice.path;
        options.args = ConfigArguments(cmd, choice);
        options.showPanel = cmd.show;
        options.openSettings = cmd.settings;
        mainForm.SetStartOptions(std::move(options));
        // An unwritable path is logged; the program goes on without a trace.
        if (!cmd.tracePath.empty()) mainForm.StartTrace(QFile::decodeName(cmd.tracePath.c_str()));

        mainForm.show();
        return QApplication::exec();
    } catch (const std::exception &e) {
        ShowFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowFailure(QString());
    }
    return 1;
}
