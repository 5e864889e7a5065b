// What an activation of the notification-area icon does. A double-click
// toggles the panel. Over the D-Bus tray a double-click arrives only as single
// activations, so there a single activation that no double-click follows
// within the double-click time toggles too.
#pragma once
#include <functional>
#include <memory>

#include "keltimer.h"

class TrayActivation {
public:
    TrayActivation(KelClock &clock, int doubleClickMs, bool singleActivationToggles);
    void Activated();     // a single activation (click)
    void DoubleClicked();
    std::function<void()> OnToggle;

private:
    bool singleToggles_;
    std::unique_ptr<KelTimer> pending_;
};
