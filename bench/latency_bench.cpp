// Latency of the two paths the user feels, in one process over loopback:
//  - FrameToInvalidate: a frame's last byte written on the central unit's
//    socket until the library asks the window to repaint (the link reads the
//    socket on the event loop, decodes the frame, the library interprets the
//    packet and draws);
//  - PressToFrame: a button press (OP_STEP +1, as the "Volume +" button sends
//    it) until the framed key packet has arrived on the central unit's socket.
// The event loop waits in poll() between iterations, as the idle program does,
// so the wake-up is part of the figure. Each iteration is one sample; the
// median and the 90th percentile are reported beside Google Benchmark's mean.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kelframe.h"
#include "kellink.h"
#include "kelpanel.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

[[noreturn]] void Die(const char *what) {
    std::perror(what);
    std::exit(1);
}

// The library and the link wired as the program wires them: EV_SEND goes to
// the link's SendPacket, every decoded frame to KELLIB_Packet. `unit` is the
// central unit's end of the connection, a plain non-blocking socket.
class Rig {
public:
    Rig() {
        host_.context = this;
        host_.invalidate = [](void *context, int32_t, int32_t, int32_t, int32_t) {
            auto *rig = static_cast<Rig *>(context);
            if (!rig->invalidated_) rig->invalidatedAt_ = Clock::now();
            rig->invalidated_ = true;
        };
        host_.setClipboard = nullptr;
        lib_ = KELLIB_Open(&host_, &Rig::Event, reinterpret_cast<intptr_t>(this), 41, 24);
        if (!lib_) Die("KELLIB_Open");
        link_.OnPacket = [this](const uint8_t *data, int count, bool ignore) {
            if (!ignore) KELLIB_Packet(lib_, data, count);
        };
        link_.OnStatus = [](const QString &) {};

        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            Die("listen");
        link_.ConnectTcp(QStringLiteral("127.0.0.1"), ntohs(address.sin_port));
        pollfd p{listener, POLLIN, 0};
        for (int i = 0; i < 500 && ::poll(&p, 1, 0) == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        unit_ = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        if (unit_ < 0) Die("accept");
        const int one = 1;
        ::setsockopt(unit_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::fcntl(unit_, F_SETFL, O_NONBLOCK);
        while (link_.LinkState() != TKelLink::State::Connected) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

        // The room is on, so the display shows what the unit sends.
        const uint8_t powerOn[] = {0x81, 0xFF, 0xA3, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0};
        SendFromUnit(kel::FrameText(powerOn, sizeof powerOn));
        Settle();
    }
    ~Rig() {
        link_.Disconnect();
        ::close(unit_);
        KELLIB_Close(lib_);
    }

    // Writes text on the unit's socket in one call.
    void SendFromUnit(const std::string &text) {
        if (::send(unit_, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size())) Die("send");
        lastKeepAlive_ = Clock::now();
    }
    // Runs the event loop until nothing has arrived for a while, and drains
    // what the panel sent.
    void Settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Drain();
    }
    // Reads what the panel sent; true when it held the end of a frame.
    bool Drain() {
        char buffer[4096];
        bool end = false;
        ssize_t n;
        while ((n = ::recv(unit_, buffer, sizeof buffer, 0)) > 0) end = end || std::memchr(buffer, 0x03, size_t(n));
        return end;
    }
    // The unit says it is alive now and then, or the link's watchdog would
    // rebuild the connection in the middle of a run.
    void KeepAlive() {
        if (Clock::now() - lastKeepAlive_ > std::chrono::milliseconds(500)) {
            SendFromUnit("!");
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }

    static void Event(intptr_t user, intptr_t event, const void *data, intptr_t value) {
        auto *rig = reinterpret_cast<Rig *>(user);
        if (event == EV_SEND) rig->link_.SendPacket(static_cast<const uint8_t *>(data), int(value));
    }

    void *lib_ = nullptr;
    TKelLink link_;
    int unit_ = -1;
    KelHostWindow host_{};
    bool invalidated_ = false;
    Clock::time_point invalidatedAt_;
    Clock::time_point lastKeepAlive_;
};

QCoreApplication &App() {
    static int argc = 1;
    static char name[] = "kel_latency_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void Report(benchmark::State &state, std::vector<double> &samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p90_us"] = samples[samples.size() * 9 / 10];
    state.counters["max_us"] = samples.back();
}

void BM_FrameToInvalidate(benchmark::State &state) {
    App();
    Rig rig;
    // Two texts in turn in the header title, so every frame changes the display.
    const uint8_t a[] = {0xFF, 0xFF, 0x82, 22, 'T', 'r', 'a', 'c', 'k', ' ', '1', 0};
    const uint8_t b[] = {0xFF, 0xFF, 0x82, 22, 'T', 'r', 'a', 'c', 'k', ' ', '2', 0};
    const std::string frames[2] = {kel::FrameText(a, sizeof a), kel::FrameText(b, sizeof b)};
    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    size_t which = 0;
    for (auto _ : state) {
        rig.invalidated_ = false;
        const Clock::time_point sent = Clock::now();
        rig.SendFromUnit(frames[which ^= 1]);
        while (!rig.invalidated_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double us = Micros(rig.invalidatedAt_ - sent);
        state.SetIterationTime(us / 1e6);
        samples.push_back(us);
        state.PauseTiming();
        rig.Drain();
        state.ResumeTiming();
    }
    Report(state, samples);
}
BENCHMARK(BM_FrameToInvalidate)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_PressToFrame(benchmark::State &state) {
    App();
    Rig rig;
    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        state.PauseTiming();
        rig.KeepAlive();
        rig.Drain();
        state.ResumeTiming();
        const Clock::time_point pressed = Clock::now();
        KELLIB_Exec(rig.lib_, OP_STEP, 1, 0);
        // The link writes at once; poll the unit's end until the frame is there.
        bool arrived = rig.Drain();
        pollfd p{rig.unit_, POLLIN, 0};
        while (!arrived) {
            if (::poll(&p, 1, 0) == 0) QCoreApplication::processEvents(QEventLoop::AllEvents);
            arrived = rig.Drain();
        }
        const double us = Micros(Clock::now() - pressed);
        state.SetIterationTime(us / 1e6);
        samples.push_back(us);
    }
    Report(state, samples);
}
BENCHMARK(BM_PressToFrame)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
