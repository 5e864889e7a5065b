// What the program spends on its own work: reading a full configuration file
// and repainting the whole panel window through the library.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <string>

#include "config.h"
#include "inifile.h"
#include "mainunit.h"

namespace {

std::string FullConfiguration() {
    std::string text = "[STARTUP]\nZOOM=150\nX=10\nY=20\nRCX=500\nRCY=40\nROOM=3\nSTAY_ON_TOP=1\n"
                       "[CONTROL]\nPORT=4000\nPROTOCOL=TCP\n"
                       "[COLORS]\nBACKGROUND=C0C0C0\nBUTTON=808080\nBORDER=000000\nPIXEL_ON=000000\nPIXEL_OFF=C0C0FF\n";
    for (int n = 0; n < kRoomCount; ++n)
        text += "[" + RoomSection(n) + "]\nADDRESS=10.0.0." + std::to_string(n + 1) + "\nPORT=5524\nPROTOCOL=TCP\n";
    return text;
}

void BM_ReadConfiguration(benchmark::State &state) {
    const std::string text = FullConfiguration();
    for (auto _ : state) {
        AppConfig c = ReadConfig(IniFile::Parse(text));
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_ReadConfiguration);

// A full repaint of the panel window (switched on, so the display shows) at a zoom.
void BM_RepaintPanel(benchmark::State &state) {
    ManualClock clock;
    TMainForm form(clock);
    form.TimerStart().SetEnabled(false);
    form.ApplyZoom(int(state.range(0)));
    form.ShowPowerState(true);
    QImage target(form.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        form.render(&target);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(form.width()) + "x" + std::to_string(form.height()));
}
BENCHMARK(BM_RepaintPanel)->Arg(100)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);

// One layout of the panel window for a zoom (what every ZOOM command once cost).
void BM_ZoomLayout(benchmark::State &state) {
    ManualClock clock;
    TMainForm form(clock);
    form.TimerStart().SetEnabled(false);
    bool large = false;
    for (auto _ : state) {
        large = !large;
        form.ApplyZoom(large ? 500 : 100);
    }
}
BENCHMARK(BM_ZoomLayout)->Unit(benchmark::kMillisecond);

// One control text of 3,000 zoom pairs (a 54 KB datagram), carried out with
// its end of turn; the window starts at 100.
void BM_ZoomPairsText(benchmark::State &state) {
    ManualClock clock;
    TMainForm form(clock);
    form.TimerStart().SetEnabled(false);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "ZOOM:100:ZOOM:500:";
    for (auto _ : state) {
        state.PauseTiming();
        form.ApplyZoom(100);
        QCoreApplication::processEvents();
        const int layouts = form.LayoutCount();
        state.ResumeTiming();
        form.ExecuteCommand(text.data(), text.size());
        QCoreApplication::processEvents();
        state.counters["layouts"] = form.LayoutCount() - layouts;
    }
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_ZoomPairsText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
