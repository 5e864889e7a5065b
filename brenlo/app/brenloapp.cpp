#include "brenloapp.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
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

int RunBrenlo(int argc, char **argv) {
    // Windows are placed by coordinates and shaped by masks, which Wayland
    // ignores: run on X11 (XWayland) unless the user chose a platform. A
    // Wayland session without XWayland still gets a working (unplaced) panel.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb;wayland");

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
