/*
 * Carries out control commands on the panel, the remote window and the panel's controller. Zooms
 * are limited to one layout per event-loop turn: later ones wait in pendingZoom_ and a queued
 * end-of-turn call applies the last of them. Room switches are spaced by the roomGap_ timer, and
 * the last request made during a gap runs when the timer fires. Warnings about ignored commands
 * are limited per minute of clock time, and the rest are counted and logged at debug level.
 */
#include "windowcommands.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "logcategories.h"
#include "mainunit.h"
#include "remoteunit.h"
#include "windowhelpers.h"
#include "zoomgeometry.h"

TWindowCommands::TWindowCommands(TMainForm &panel, TRemoteForm *remote, KelClock &clock)
    : panel_(panel), remote_(remote), clock_(clock), roomGap_(clock.CreateTimer()) {
    roomGap_->SetInterval(kRoomSwitchGapMs);
    roomGap_->OnTimer = [this] { RoomGapOver(); };
}

void TWindowCommands::ShowPanel() { panel_.BringToFront(); }
void TWindowCommands::HidePanel() { panel_.hide(); }
void TWindowCommands::SetPanelLeft(int32_t x) { panel_.PlaceAt(x, panel_.y()); }
void TWindowCommands::SetPanelTop(int32_t y) { panel_.PlaceAt(panel_.x(), y); }

void TWindowCommands::ZoomPanel(int32_t percent) {
    // A later zoom in the same turn overwrites the earlier pending one, so only the last is
    // applied.
    if (laidOutThisTurn_) {
        pendingZoom_ = percent;
        return;
    }
    ZoomNow(percent);
}

void TWindowCommands::ZoomNow(int32_t percent) {
    // The layout is skipped when EffectiveZoom of the request yields the zoom the panel already
    // has.
    if (EffectiveZoom(percent, panel_.Zoom()) == panel_.Zoom()) return;
    panel_.ApplyZoom(percent);
    laidOutThisTurn_ = true;
    // Queued so that it runs after the current events; turn_ is the context, so the call is
    // dropped if this object is destroyed first.
    QMetaObject::invokeMethod(&turn_, [this] { EndOfTurn(); }, Qt::QueuedConnection);
}

void TWindowCommands::EndOfTurn() {
    laidOutThisTurn_ = false;
    if (!pendingZoom_) return;
    const int32_t percent = *pendingZoom_;
    pendingZoom_.reset();
    // If this zoom lays out again, the flag is set anew and yet another turn is queued.
    ZoomNow(percent);
}

void TWindowCommands::SwitchRoom(int32_t index) {
    // A running timer means a switch took place less than the gap ago. Example: requests at 0, 50
    // and 100 ms switch at 0, and the room from the 100 ms request is switched in when the timer
    // fires at 150 ms.
    if (roomGap_->Enabled()) {
        pendingRoom_ = index;
        return;
    }
    SwitchRoomNow(index);
}

void TWindowCommands::SwitchRoomNow(int32_t index) {
    panel_.Controller().SwitchRoom(index);
    // Each switch starts a new gap, including one made from the timer.
    roomGap_->SetEnabled(true);
}

void TWindowCommands::RoomGapOver() {
    // Stops the timer so it does not fire again when nothing is pending.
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
    // The coordinate is clamped to the signed 16-bit range before moving the window.
    if (remote_) remote_->move(ClampCoordinate(x), remote_->y());
}
void TWindowCommands::SetRemoteTop(int32_t y) {
    if (remote_) remote_->move(remote_->x(), ClampCoordinate(y));
}

void TWindowCommands::Ignored(std::string_view command, const char *why) {
    // At most kIgnoredPerMinute warnings a minute, so that a flood of
    // nonsense cannot fill the log; the rest at the debug level.
    const int64_t now = clock_.NowMs();
    // A minute-long window opens at the first ignored command after the previous window ran out;
    // the number of commands kept quiet in the previous window is reported then.
    if (ignoredWindowAt_ < 0 || now - ignoredWindowAt_ >= 60000) {
        if (ignoredQuiet_ > 0)
            qCWarning(lcControl).noquote() << ignoredQuiet_ << "more commands were ignored in the last minute";
        ignoredWindowAt_ = now;
        ignoredInWindow_ = 0;
        ignoredQuiet_ = 0;
    }
    // At most 80 bytes of the command are shown, each read as Latin-1.
    const QString shown = QString::fromLatin1(command.data(), qsizetype(std::min<size_t>(command.size(), 80)));
    // With a limit of 10, the 11th and later commands in a window only raise ignoredQuiet_.
    if (++ignoredInWindow_ > kIgnoredPerMinute) {
        ++ignoredQuiet_;
        qCDebug(lcControl).noquote() << "command" << shown << "ignored:" << why;
        return;
    }
    qCWarning(lcControl).noquote() << QStringLiteral("command \"%1\" ignored: %2").arg(shown, QLatin1String(why));
}

void TWindowCommands::Exit() {
    // Queued: the rest of the text is carried out first.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
