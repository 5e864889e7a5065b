#include "windowcommands.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "mainunit.h"
#include "remoteunit.h"
#include "windowhelpers.h"
#include "zoomgeometry.h"

TWindowCommands::TWindowCommands(TMainForm &panel, TRemoteForm *remote, KelClock &clock)
    : panel_(panel), remote_(remote), roomGap_(clock.CreateTimer()) {
    roomGap_->SetInterval(kRoomSwitchGapMs);
    roomGap_->OnTimer = [this] { RoomGapOver(); };
}

void TWindowCommands::ShowPanel() { panel_.BringToFront(); }
void TWindowCommands::HidePanel() { panel_.hide(); }
void TWindowCommands::SetPanelLeft(int32_t x) { panel_.PlaceAt(x, panel_.y()); }
void TWindowCommands::SetPanelTop(int32_t y) { panel_.PlaceAt(panel_.x(), y); }

void TWindowCommands::ZoomPanel(int32_t percent) {
    if (laidOutThisTurn_) {
        pendingZoom_ = percent;
        return;
    }
    ZoomNow(percent);
}

void TWindowCommands::ZoomNow(int32_t percent) {
    if (EffectiveZoom(percent, panel_.Zoom()) == panel_.Zoom()) return;
    panel_.ApplyZoom(percent);
    laidOutThisTurn_ = true;
    QMetaObject::invokeMethod(&turn_, [this] { EndOfTurn(); }, Qt::QueuedConnection);
}

void TWindowCommands::EndOfTurn() {
    laidOutThisTurn_ = false;
    if (!pendingZoom_) return;
    const int32_t percent = *pendingZoom_;
    pendingZoom_.reset();
    ZoomNow(percent);
}

void TWindowCommands::SwitchRoom(int32_t index) {
    if (roomGap_->Enabled()) {
        pendingRoom_ = index;
        return;
    }
    SwitchRoomNow(index);
}

void TWindowCommands::SwitchRoomNow(int32_t index) {
    panel_.Controller().SwitchRoom(index);
    roomGap_->SetEnabled(true);
}

void TWindowCommands::RoomGapOver() {
    roomGap_->SetEnabled(false);
    if (!pendingRoom_) return;
    const int32_t index = *pendingRoom_;
    pendingRoom_.reset();
    SwitchRoomNow(index);
}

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

void TWindowCommands::Exit() {
    // Queued: the rest of the text is carried out first.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
