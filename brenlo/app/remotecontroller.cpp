/*
 * Turns remote presses into library calls: a press sends its key or source at once with the
 * first-press flag set, then the 130 ms timer resends it with the flag cleared until Release stops
 * the timer.
 */
#include "remotecontroller.h"

RemoteController::RemoteController(KelClock &clock) : irTimer_(clock.CreateTimer()) {
    irTimer_->SetInterval(130);
    irTimer_->OnTimer = [this] { IrTimerTimer(); };
}

void RemoteController::KeyDown(int code) {
    pendingKey_ = code;
    firstPress_ = true;
    Press();
}

void RemoteController::SourceDown(int source) {
    pendingSource_ = source;
    pendingKey_ = kSourceSelectKey;
    firstPress_ = true;
    Press();
}

void RemoteController::Press() {
    irTimer_->SetEnabled(false);
    IrTimerTimer();
    irTimer_->SetEnabled(true);
}

void RemoteController::Release() { irTimer_->SetEnabled(false); }

void RemoteController::IrTimerTimer() {
    if (lib_) {
        // Source buttons all set the pending key to kSourceSelectKey, which sends OP_SOURCE_KEY
        // with the source number instead of OP_KEY.
        if (pendingKey_ == kSourceSelectKey) lib_->Exec(OP_SOURCE_KEY, pendingSource_, firstPress_ ? 1 : 0);
        else lib_->Exec(OP_KEY, pendingKey_, firstPress_ ? 1 : 0);
    }
    firstPress_ = false;
}

void RemoteController::PartyClick() {
    if (lib_) lib_->Exec(OP_PARTY, 0, 0);
}

void RemoteController::OffClick() {
    if (lib_) lib_->Exec(OP_POWER, 0, 0);
}
