/*
 * Test doubles and shared setup for the program's tests. RecordingLibrary logs each Exec call with
 * the clock time and hands calls on to the optional onExec and onPacket hooks. ForwardingLibrary
 * objects hold no state of their own and pass every call to the one recorder named by
 * ForwardCallsTo, so that recorder must be set before a form calls its library. PanelFixture
 * registers its own recorder in this way, then builds the panel and binds it to its three peers.
 */
#include "testsupport.h"

#include <QFile>
#include <algorithm>

intptr_t RecordingLibrary::Exec(int op, intptr_t p1, intptr_t p2) {
    // Without a clock the time is recorded as 0.
    calls.push_back({op, p1, p2, clock_ ? clock_->NowMs() : 0});
    // With no onExec hook, every operation answers 0.
    return onExec ? onExec(op, p1, p2) : 0;
}

void RecordingLibrary::Packet(const uint8_t *bytes, int32_t length) {
    packets.emplace_back(bytes, bytes + 257);
    if (onPacket) onPacket(bytes, length);
}

std::vector<LibCall> RecordingLibrary::Calls(int op) const {
    std::vector<LibCall> out;
    // Keeps the calls in the order they were made.
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [op](const LibCall &c) { return c.op == op; });
    return out;
}

std::vector<LibCall> RecordingLibrary::CallsExcept(std::initializer_list<int> ops) const {
    std::vector<LibCall> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [ops](const LibCall &c) {
        // Keeps only calls whose operation is not among ops.
        return std::find(ops.begin(), ops.end(), c.op) == ops.end();
    });
    return out;
}

#include <QApplication>
#include <gtest/gtest.h>

// Widget tests need an application object; they run on the offscreen
// platform unless told otherwise (test discovery runs without the test's
// environment).
int main(int argc, char **argv) {
    // Set before QApplication is constructed, because the platform plugin is chosen then; a
    // platform already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

RecordingLibrary *g_forwardTarget = nullptr;

class ForwardingLibrary : public KelLibrary {
public:
    // The target is looked up on each call, so a later ForwardCallsTo redirects libraries that are
    // already open.
    intptr_t Exec(int op, intptr_t p1, intptr_t p2) override { return g_forwardTarget->Exec(op, p1, p2); }
    void Packet(const uint8_t *b, int32_t n) override { g_forwardTarget->Packet(b, n); }
};

}  // namespace

void ForwardCallsTo(RecordingLibrary *recorder) { g_forwardTarget = recorder; }

// The window, callback, user data and position are ignored.
std::unique_ptr<KelLibrary> OpenForwardingLibrary(const KelHostWindow *, HostCallback, intptr_t, int32_t, int32_t) {
    return std::make_unique<ForwardingLibrary>();
}

StartOptions OptionsIn(const QString &dir, const std::string &arg) {
    StartOptions o;
    // The folder in the local file-name encoding with a trailing slash, so that for "/tmp/x" the
    // program path becomes "/tmp/x/brenlo".
    o.programDir = QFile::encodeName(dir).toStdString() + "/";
    o.programPath = o.programDir + "brenlo";
    if (!arg.empty()) o.args = {arg};
    o.singleInstance = false;
    return o;
}

PanelFixture::PanelFixture(LibraryOpener opener) : lib(&clock) {
    ForwardCallsTo(&lib);
    form = std::make_unique<TMainForm>(clock, opener);
    remote = std::make_unique<TRemoteForm>(clock);
    kelCom = std::make_unique<TKelComForm>(clock);
    info = std::make_unique<TInfoForm>();
    form->SetPeers(remote.get(), kelCom.get(), info.get());
}

// Destroys the panel first, while its peers and the recorder still exist.
PanelFixture::~PanelFixture() { form.reset(); }
