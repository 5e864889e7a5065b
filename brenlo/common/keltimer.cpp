/*
 * Supplies two clocks. One uses QTimer and QElapsedTimer for the running program. The other is a
 * manual clock whose timers register with it and fire only inside Advance. Each manual timer keeps
 * its next due time in clock time; Advance keeps picking the earliest due enabled timer, moves the
 * clock to that time and reschedules the timer before calling its handler. The manual clock and
 * its timers clear their links to each other in their destructors, so either may be destroyed
 * first.
 */
#include "keltimer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace {

class QtTimer : public KelTimer {
public:
    QtTimer() {
        // PreciseTimer keeps millisecond accuracy instead of allowing Qt to coarsen the interval.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (OnTimer) OnTimer();
        });
    }
    void SetInterval(int ms) override {
        if (ms == interval_) return;
        interval_ = ms;
        timer_.setInterval(ms);  // restarts a running timer, as wanted on a change
    }
    int Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override {
        // Calling QTimer::start on an active timer would restart it, so start is called only when
        // the timer is stopped.
        if (enabled && !timer_.isActive()) {
            timer_.start(interval_);
        } else if (!enabled) {
            timer_.stop();
        }
    }
    bool Enabled() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    int interval_ = 1000;
};

class RealClock : public KelClock {
public:
    RealClock() { elapsed_.start(); }
    std::unique_ptr<KelTimer> CreateTimer() override { return std::make_unique<QtTimer>(); }
    // Milliseconds since the static clock was built, which happens on the first call to QtClock.
    int64_t NowMs() const override { return elapsed_.elapsed(); }

private:
    QElapsedTimer elapsed_;
};

}  // namespace

KelClock &QtClock() {
    static RealClock clock;
    return clock;
}

class ManualClock::Timer : public KelTimer {
public:
    explicit Timer(ManualClock &clock) : clock_(&clock) { clock_->timers_.push_back(this); }
    ~Timer() override {
        if (clock_) {
            auto &v = clock_->timers_;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
    }
    void SetInterval(int ms) override {
        if (ms == interval_) return;
        interval_ = ms;
        // A change while enabled reschedules from the current time; a disabled timer picks up the
        // new interval when it is enabled.
        if (enabled_) due_ = clock_->now_ + interval_;
    }
    int Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override {
        if (enabled && !enabled_) due_ = clock_->now_ + interval_;
        enabled_ = enabled;
    }
    bool Enabled() const override { return enabled_; }

    ManualClock *clock_;
    int interval_ = 1000;
    bool enabled_ = false;
    int64_t due_ = 0;
};

ManualClock::ManualClock() = default;

ManualClock::~ManualClock() {
    for (Timer *t : timers_) t->clock_ = nullptr;
}

std::unique_ptr<KelTimer> ManualClock::CreateTimer() { return std::make_unique<Timer>(*this); }

void ManualClock::Advance(int64_t ms) {
    const int64_t end = now_ + ms;
    for (;;) {
        // The earliest due timer fires next; ties go to the one created first.
        Timer *next = nullptr;
        for (Timer *t : timers_) {
            // A timer with an interval of 0 or less never fires here. Without this, its due time
            // would stay at the same instant and the loop would never end.
            if (t->enabled_ && t->interval_ > 0 && t->due_ <= end && (!next || t->due_ < next->due_)) next = t;
        }
        if (!next) break;
        now_ = next->due_;
        // The timer is rescheduled before its handler runs, so a handler that disables it or
        // changes its interval overrides this due time.
        next->due_ = now_ + next->interval_;
        if (next->OnTimer) next->OnTimer();  // may delete or restart any timer
    }
    // The clock always ends at now + ms, past the last firing, even when nothing was due.
    now_ = end;
}
