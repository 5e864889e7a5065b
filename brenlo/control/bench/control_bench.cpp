// Speed of the command interpreter and of the control port's hand-over, and
// the memory that many busy TCP clients cost.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "command.h"
#include "commandtarget.h"
#include "controlport.h"

namespace {

// Counts every call so the interpreter's dispatch has an observable effect; none of the commands
// is carried out.
class NullTarget : public ICommandTarget {
public:
    int calls = 0;
    void ShowPanel() override { ++calls; }
    void HidePanel() override { ++calls; }
    void SetPanelLeft(int32_t) override { ++calls; }
    void SetPanelTop(int32_t) override { ++calls; }
    void ZoomPanel(int32_t) override { ++calls; }
    void SwitchRoom(int32_t) override { ++calls; }
    void Party(int32_t) override { ++calls; }
    void SystemOff() override { ++calls; }
    void Setup() override { ++calls; }
    void ShowRemote() override { ++calls; }
    void HideRemote() override { ++calls; }
    void SetRemoteLeft(int32_t) override { ++calls; }
    void SetRemoteTop(int32_t) override { ++calls; }
    void Exit() override { ++calls; }
};

// Each iteration interprets the same text into one target, so calls keeps growing across
// iterations. Bytes processed is the iteration count times the text length.
void RunText(benchmark::State &state, const std::string &text) {
    NullTarget target;
    for (auto _ : state) {
        ExecuteCommand(text.data(), text.size(), target);
        benchmark::DoNotOptimize(target.calls);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ExecuteTypicalCommand(benchmark::State &state) { RunText(state, "ZOOM:150:X:10:Y:20"); }
BENCHMARK(BM_ExecuteTypicalCommand);

void BM_ExecuteFullReadOfCommands(benchmark::State &state) {
    std::string text;
    while (text.size() + 10 <= TControlPort::kChunkSize) text += "ROOM:$1F:";
    RunText(state, text);
}
BENCHMARK(BM_ExecuteFullReadOfCommands);

void BM_ExecuteFullReadOfNoise(benchmark::State &state) {
    // The fixed seed gives the same noise on every run. Bytes are drawn from 1..255, so the text
    // has no zero byte.
    std::mt19937 random(7);
    std::string text(TControlPort::kChunkSize, '\0');
    for (char &c : text) c = static_cast<char>(1 + random() % 255);
    RunText(state, text);
}
BENCHMARK(BM_ExecuteFullReadOfNoise);

// One QCoreApplication, created on first use, is shared by all the benchmarks. Qt allows only one
// application object, and the ports below are served through processEvents.
QCoreApplication &App() {
    static int argc = 1;
    static char name[] = "brenlo_control_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The IPv4 loopback address, with the port converted to network byte order.
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Datagrams sent in bursts of state.range(0), timed until all are handed over.
void BM_UdpDatagramsHandedOver(benchmark::State &state) {
    App();
    std::size_t received = 0;
    // The port is opened with port 0, and the port actually bound is read back through LocalPort.
    TControlPort port([&](const char *, std::size_t) { ++received; });
    port.Open(0, "UDP");
    const sockaddr_in to = Loopback(port.LocalPort());
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const auto burst = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        received = 0;
        for (std::size_t i = 0; i < burst; ++i)
            ::sendto(fd, "ROOM:3", 6, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        while (received < burst) QCoreApplication::processEvents();
    }
    ::close(fd);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * burst));
}
BENCHMARK(BM_UdpDatagramsHandedOver)->Arg(1)->Arg(64);

// One TCP client: a command sent, timed until it is handed over.
void BM_TcpChunkHandedOver(benchmark::State &state) {
    App();
    std::size_t received = 0;
    TControlPort port([&](const char *, std::size_t) { ++received; });
    port.Open(0, "TCP");
    const sockaddr_in to = Loopback(port.LocalPort());
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    while (port.ClientCount() == 0) QCoreApplication::processEvents();
    for (auto _ : state) {
        const std::size_t before = received;
        ::send(fd, "ROOM:3", 6, 0);
        while (received == before) QCoreApplication::processEvents();
    }
    ::close(fd);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TcpChunkHandedOver);

// Resident set size in KiB from the VmRSS line of /proc/self/status; 0 when the file cannot be
// opened or has no such line.
long RssKb() {
    long kb = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
        std::fclose(f);
    }
    return kb;
}

// kMaxClients clients, each sending 256 KiB: reports the resident memory the
// port grew by (counter rss_growth_kb) and how long it took.
void BM_ManyBusyClientsMemory(benchmark::State &state) {
    App();
    std::size_t bytes = 0;
    TControlPort port([&](const char *, std::size_t size) { bytes += size; });
    port.Open(0, "TCP");
    const sockaddr_in to = Loopback(port.LocalPort());
    const std::string payload(256 * 1024, 'H');
    const int clients = TControlPort::kMaxClients;
    long growth = 0;
    for (auto _ : state) {
        const long before = RssKb();
        std::vector<int> fds;
        for (int i = 0; i < clients; ++i) {
            // Non-blocking sockets let connect return at once while the port accepts the
            // connections during processEvents.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            fds.push_back(fd);
            // After every 32 connects, waits until all of them so far have been accepted, so at
            // most 32 connections are waiting at a time.
            if (i % 32 == 31) while (port.ClientCount() < i + 1) QCoreApplication::processEvents();
        }
        while (port.ClientCount() < clients) QCoreApplication::processEvents();
        bytes = 0;
        std::vector<std::size_t> sent(fds.size(), 0);
        std::size_t total = 0;
        long peak = 0;
        // Runs until every byte has been sent and the port has handed over at least as many bytes
        // as were sent.
        while (total < fds.size() * payload.size() || bytes < total) {
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (sent[i] == payload.size()) continue;
                // MSG_DONTWAIT returns at once when a client's socket buffer is full, so the other
                // clients keep sending; a short write resumes from sent[i].
                const ssize_t n = ::send(fds[i], payload.data() + sent[i], payload.size() - sent[i], MSG_DONTWAIT);
                if (n > 0) {
                    sent[i] += static_cast<std::size_t>(n);
                    total += static_cast<std::size_t>(n);
                }
            }
            QCoreApplication::processEvents();
            // RSS is sampled after each round of event processing, so growth reports the peak
            // rather than the size at the end.
            peak = std::max(peak, RssKb());
        }
        // Only the last iteration's growth reaches the counter; the benchmark is registered for
        // one iteration.
        growth = peak - before;
        for (int fd : fds) ::close(fd);
        while (port.ClientCount() > 0) QCoreApplication::processEvents();
    }
    state.counters["rss_growth_kb"] = static_cast<double>(growth);
    state.counters["clients"] = clients;
}
BENCHMARK(BM_ManyBusyClientsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
