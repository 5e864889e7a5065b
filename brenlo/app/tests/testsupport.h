// Recorders and fixtures shared by the program's tests.
#pragma once
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "infounit.h"
#include "kelcomform.h"
#include "kellibrary.h"
#include "keltimer.h"
#include "mainunit.h"
#include "panelcontroller.h"
#include "remoteunit.h"

struct LibCall {
    int op;
    intptr_t p1, p2;
    int64_t at;  // clock time of the call
    bool operator==(const LibCall &o) const { return op == o.op && p1 == o.p1 && p2 == o.p2; }
};
inline void PrintTo(const LibCall &c, std::ostream *os) {
    *os << "{op " << c.op << ", " << c.p1 << ", " << c.p2 << " @" << c.at << "}";
}

// A library that records every call; onExec may answer or raise events.
class RecordingLibrary : public KelLibrary {
public:
    explicit RecordingLibrary(const KelClock *clock = nullptr) : clock_(clock) {}
    intptr_t Exec(int op, intptr_t p1, intptr_t p2) override;
    void Packet(const uint8_t *bytes, int32_t length) override;

    std::vector<LibCall> Calls(int op) const;  // calls of one operation
    std::vector<LibCall> CallsExcept(std::initializer_list<int> ops) const;
    int Count(int op) const { return int(Calls(op).size()); }

    std::vector<LibCall> calls;
    std::vector<std::vector<uint8_t>> packets;  // first 257 bytes of each block
    std::function<intptr_t(int op, intptr_t p1, intptr_t p2)> onExec;
    std::function<void(const uint8_t *, int32_t)> onPacket;

private:
    const KelClock *clock_;
};

class RecordingView : public PanelView {
public:
    void SetRoomName(const std::string &name) override { roomName = name; }
    void SetPartyVisible(bool visible) override { partyVisible = visible; }
    void ShowPowerState(bool on) override { powerOn = on; }
    void SetErrorVisible(bool visible) override { errorVisible = visible; }
    void SetSourceCaption(const std::string &text) override { source = text; }
    void SetJogCaptions(const std::string &left, const std::string &right) override {
        jogLeft = left;
        jogRight = right;
    }
    void LinkStatusText(const std::string &text) override { statusTexts.push_back(text); }

    std::string roomName, source, jogLeft, jogRight;
    bool partyVisible = false, powerOn = false, errorVisible = true;
    std::vector<std::string> statusTexts;
};

class RecordingLink : public PanelLink {
public:
    void Disconnect() override {
        log.push_back("disconnect");
        address.clear();
    }
    void ConnectTcp(const std::string &a) override {
        log.push_back("connect " + a);
        address = a;
        if (onConnect) onConnect(a);
    }
    std::string TcpAddress() const override { return address; }
    void SendPacket(const uint8_t *bytes, int count) override { sent.emplace_back(bytes, bytes + count); }

    std::vector<std::string> log;
    std::string address;
    std::vector<std::vector<uint8_t>> sent;
    std::function<void(const std::string &)> onConnect;
};

// A library opener for forms under test: every library it opens forwards its
// calls to the recorder last given to ForwardCallsTo.
void ForwardCallsTo(RecordingLibrary *recorder);
std::unique_ptr<KelLibrary> OpenForwardingLibrary(const KelHostWindow *, HostCallback, intptr_t, int32_t, int32_t);

// How a panel under test is started: the program "brenlo" in the folder dir,
// with arg as its configuration argument (none when empty) and no claim on
// other instances of the same file.
StartOptions OptionsIn(const QString &dir, const std::string &arg = std::string());

// The panel window with its three peers, bound as the program binds them, on a
// manual clock; the library is what `opener` opens (by default one that
// forwards to `lib`). The panel goes first, so that its peers outlive its binding.
class PanelFixture : public ::testing::Test {
protected:
    explicit PanelFixture(LibraryOpener opener = &OpenForwardingLibrary);
    ~PanelFixture() override;

    ManualClock clock;
    RecordingLibrary lib;
    QTemporaryDir dir;
    std::unique_ptr<TRemoteForm> remote;
    std::unique_ptr<TKelComForm> kelCom;
    std::unique_ptr<TInfoForm> info;
    std::unique_ptr<TMainForm> form;
};
