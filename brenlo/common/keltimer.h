// Timers with the semantics the program relies on, behind a clock that tests
// can replace:
//  - SetInterval restarts a running timer only when the value changes;
//  - SetEnabled(true) starts a stopped timer and leaves a running one alone;
//  - a timer fires every interval until disabled (one-shot users disable it
//    in their handler).
// The Qt clock runs timers on the event loop; the manual clock fires them when
// a test advances it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KelTimer {
public:
    virtual ~KelTimer() = default;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    std::function<void()> OnTimer;
};

class KelClock {
public:
    virtual ~KelClock() = default;
    virtual std::unique_ptr<KelTimer> CreateTimer() = 0;
    virtual int64_t NowMs() const = 0;  // monotonic milliseconds
};

// The real clock on Qt's event loop (one per process is enough).
KelClock &QtClock();

// A clock for tests: time moves only through Advance, which fires every due
// timer in time order (timers created, restarted or stopped by a handler take
// effect at once).
class ManualClock : public KelClock {
public:
    ManualClock();
    ~ManualClock() override;
    std::unique_ptr<KelTimer> CreateTimer() override;
    int64_t NowMs() const override { return now_; }
    void Advance(int64_t ms);

private:
    class Timer;
    friend class Timer;
    int64_t now_ = 0;
    std::vector<Timer *> timers_;
};
