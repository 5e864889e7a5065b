// Replay of a packet trace (see brenlo/decode/packettrace.h): the packets the
// panel received, fed to the library in their recorded order, with the
// library ticked every 110 ms of recorded time as the panel ticks it (first
// at 1.000 s of the program's clock), so that the display ends as the panel
// showed it. Events of the trace that changed the display on the panel are
// carried out too: "room N selected", "panel colours", "connected to".
// Frames the unit marked to be ignored and the panel's own frames are not fed.
//
// Header-only, like the render script, so that the render command, its tests
// and the benchmark share it.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "kelrender_script.h"
#include "packettrace.h"

namespace kelrender {

constexpr int64_t kReplayFirstTickMs = 1000;
constexpr int64_t kReplayTickMs = 110;

struct ReplayOptions {
    int64_t everyMs = 0;  // > 0: a picture every this many ms of recorded time
    int64_t atMs = -1;    // >= 0: only the screen at this time
    bool onChange = true; // with neither: a picture at each change of the screen
    bool traceColours = true;  // apply the trace's "panel colours"
};

struct ReplayStats {
    int lines = 0, frames = 0, ticks = 0, events = 0, skipped = 0;
    int64_t firstMs = -1, lastMs = -1;
    std::vector<std::string> problems;  // "line N: why" for every line skipped
};

class Replayer {
public:
    // shot(ms): a picture is due now, showing the screen at recorded time ms.
    Replayer(Session &session, ReplayOptions options, std::function<void(int64_t ms)> shot)
        : session_(session), options_(options), shot_(std::move(shot)) {
        if (options_.atMs >= 0) options_.onChange = false, options_.everyMs = 0;
        if (options_.everyMs > 0) options_.onChange = false;
        lastRepaints_ = session_.repaints();
    }

    // One line of the trace, without its line end.
    void Line(std::string_view line) {
        ++stats_.lines;
        kel::TraceRecord r;
        std::string why;
        if (!kel::ParseTraceLine(line, r, &why)) {
            ++stats_.skipped;
            stats_.problems.push_back("line " + std::to_string(stats_.lines) + ": " + why);
            return;
        }
        if (r.kind == kel::TraceKind::None) return;
        if (r.ms < stats_.lastMs) r.ms = stats_.lastMs;  // time never runs backwards
        if (stats_.firstMs < 0) {
            stats_.firstMs = r.ms;
            nextTick_ = kReplayFirstTickMs;
            if (r.ms > nextTick_) nextTick_ += (r.ms - nextTick_ + kReplayTickMs - 1) / kReplayTickMs * kReplayTickMs;
            nextShot_ = options_.everyMs > 0 ? r.ms : options_.atMs;
        }
        RunUntil(r.ms);
        stats_.lastMs = r.ms;
        Apply(r);
        if (options_.onChange) CheckChange(r.ms);
    }

    // Every line of a stream.
    void Run(std::istream &in) {
        std::string line;
        while (std::getline(in, line)) Line(line);
    }

    // After the last line: pictures still due up to the end of the trace (the
    // screen at --at when the trace ends before it). Returns false when the
    // trace held nothing to replay.
    bool Finish() {
        if (stats_.firstMs < 0) return false;
        if (options_.everyMs > 0) {
            while (nextShot_ <= stats_.lastMs) TakeShot();
        } else if (options_.atMs >= 0 && nextShot_ >= 0) {
            shot_(stats_.lastMs);
            nextShot_ = -1;
        }
        return true;
    }

    const ReplayStats &Stats() const { return stats_; }

private:
    void RunUntil(int64_t ms) {
        for (;;) {
            const bool shotDue = nextShot_ >= 0 && nextShot_ < ms && (nextShot_ < nextTick_);
            if (shotDue) {
                TakeShot();
            } else if (nextTick_ <= ms) {
                session_.Exec(OP_TICK);
                ++stats_.ticks;
                const int64_t at = nextTick_;
                nextTick_ += kReplayTickMs;
                if (options_.onChange) CheckChange(at);
            } else {
                break;
            }
        }
    }

    void TakeShot() {
        shot_(nextShot_);
        nextShot_ = options_.everyMs > 0 ? nextShot_ + options_.everyMs : -1;
    }

    void Apply(const kel::TraceRecord &r) {
        switch (r.kind) {
        case kel::TraceKind::Received: {
            session_.Packet(r.bytes);
            ++stats_.frames;
            break;
        }
        case kel::TraceKind::Event: Event(r.text); break;
        default: break;
        }
    }

    void Event(const std::string &text) {
        ++stats_.events;
        long room = 0;
        uint32_t on = 0, off = 0;
        if (text.rfind("room ", 0) == 0) {
            const size_t sp = text.find(' ', 5);
            if (sp != std::string::npos && text.compare(sp, 9, " selected") == 0 &&
                ParseInt(text.substr(5, sp - 5), 0, 32, room)) {
                session_.Exec(OP_SELECT_ROOM, room);
                if (text.find("(own unit)") != std::string::npos) session_.Exec(OP_APPLY_ROOM_TYPE);
            }
        } else if (text.rfind("panel colours ", 0) == 0 && options_.traceColours && text.size() == 14 + 13 &&
                   ParseRgb(text.substr(14, 6), on) && ParseRgb(text.substr(21, 6), off)) {
            session_.SetColors(on, off);
        } else if (text.rfind("connected to ", 0) == 0) {
            session_.Exec(OP_RESTART_POLLS);
            session_.Exec(OP_START_PARTNER_POLL);
        }
    }

    void CheckChange(int64_t ms) {
        if (session_.repaints() == lastRepaints_) return;
        lastRepaints_ = session_.repaints();
        const uint64_t h = CaptureHash(session_.Grab());
        if (h == lastHash_) return;
        lastHash_ = h;
        shot_(ms);
    }

    Session &session_;
    ReplayOptions options_;
    std::function<void(int64_t)> shot_;
    ReplayStats stats_;
    int64_t nextTick_ = kReplayFirstTickMs;
    int64_t nextShot_ = -1;
    int lastRepaints_ = 0;
    uint64_t lastHash_ = 0;
};

}  // namespace kelrender
