// The remote window's logic: a pressed key or source button is sent at once
// with the first-press flag and repeated every 130 ms without it until the
// release; PARTY and OFF are single calls.
#pragma once
#include <memory>

#include "kellibrary.h"
#include "keltimer.h"

class RemoteController {
public:
    static constexpr int kSourceSelectKey = 63;

    explicit RemoteController(KelClock &clock);
    void SetLibrary(KelLibrary *library) { lib_ = library; }

    void KeyDown(int code);
    void SourceDown(int source);
    void Release();
    void PartyClick();
    void OffClick();

    KelTimer &IrTimer() { return *irTimer_; }
    int PendingKey() const { return pendingKey_; }

private:
    void Press();
    void IrTimerTimer();

    KelLibrary *lib_ = nullptr;
    std::unique_ptr<KelTimer> irTimer_;
    int pendingKey_ = 0;
    int pendingSource_ = 0;
    bool firstPress_ = false;
};
