/*
 * A single activation arms a one-shot timer that toggles when it fires; a double-click disarms it
 * and toggles at once.
 */
#include "trayactivation.h"

TrayActivation::TrayActivation(KelClock &clock, int doubleClickMs, bool singleActivationToggles)
    : singleToggles_(singleActivationToggles), pending_(clock.CreateTimer()) {
    // A non-positive double-click time falls back to 400 ms.
    pending_->SetInterval(doubleClickMs > 0 ? doubleClickMs : 400);
    pending_->OnTimer = [this] {
        pending_->SetEnabled(false);
        if (OnToggle) OnToggle();
    };
}

void TrayActivation::Activated() {
    if (singleToggles_) pending_->SetEnabled(true);
}

void TrayActivation::DoubleClicked() {
    pending_->SetEnabled(false);
    if (OnToggle) OnToggle();
}
