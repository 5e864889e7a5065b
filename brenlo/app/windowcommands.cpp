#include "windowcommands.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "logcategories.h"
#include "mainunit.h"
#include "remoteunit.h"
#include "windowhelpers.h"

void TWindowCommands::ShowPanel() { panel_.BringToFront(); }
void TWindowCommands::HidePanel() { panel_.hide(); }
void TWindowCommands::SetPanelLeft(int32_t x) { panel_.PlaceAt(x, panel_.y()); }
void TWindowCommands::SetPanelTop(int32_t y) { panel_.PlaceAt(panel_.x(), y); }
void TWindowCommands::ZoomPanel(int32_t percent) { panel_.ApplyZoom(percent); }
void TWindowCommands::SwitchRoom(int32_t index) { panel_.Controller().SwitchRoom(index); }
void TWindowCommands::Party(int32_t number) { panel_.Controller().Exec(OP_PARTY, number, 0); }
void TWindowCommands::SystemOff() { panel_.Controller().Exec(OP_SYSTEM_OFF); }
void TWindowCommands::Setup() { panel_.Controller().Exec(OP_SETUP); }

void TWindowCommands::ShowRemote() {
    if (remote_) remote_->BringToFront();
}
void TWindowCommands::HideRemote() {
    if (remote_) remote_->hide();
}
void TWindowCommands::SetRemoteLeft(int32_t x) {
    if (remote_) remote_->move(ClampCoordinate(x), remote_->y());
}
void TWindowCommands::SetRemoteTop(int32_t y) {
    if (remote_) remote_->move(remote_->x(), ClampCoordinate(y));
}

void TWindowCommands::Ignored(std::string_view command, const char *why) {
    qCWarning(lcControl).noquote() << QStringLiteral("command \"%1\" ignored: %2")
                                          .arg(QString::fromLatin1(command.data(), qsizetype(std::min<size_t>(command.size(), 80))),
                                               QLatin1String(why));
}

void TWindowCommands::Exit() {
    // Queued: the rest of the text is carried out first.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
