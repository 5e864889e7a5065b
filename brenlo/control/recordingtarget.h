// A command target for tests: records every call as text, e.g. "SwitchRoom(3)".
#pragma once
#include <string>
#include <vector>

#include "commandtarget.h"

class RecordingTarget : public ICommandTarget {
public:
    // Calls in the order they were made. A call without a value is stored as its bare name, for
    // example "Exit".
    std::vector<std::string> calls;

    void ShowPanel() override { calls.push_back("ShowPanel"); }
    void HidePanel() override { calls.push_back("HidePanel"); }
    void SetPanelLeft(int32_t x) override { Add("SetPanelLeft", x); }
    void SetPanelTop(int32_t y) override { Add("SetPanelTop", y); }
    void ZoomPanel(int32_t percent) override { Add("ZoomPanel", percent); }
    void SwitchRoom(int32_t index) override { Add("SwitchRoom", index); }
    void Party(int32_t number) override { Add("Party", number); }
    void SystemOff() override { calls.push_back("SystemOff"); }
    void Setup() override { calls.push_back("Setup"); }
    void ShowRemote() override { calls.push_back("ShowRemote"); }
    void HideRemote() override { calls.push_back("HideRemote"); }
    void SetRemoteLeft(int32_t x) override { Add("SetRemoteLeft", x); }
    void SetRemoteTop(int32_t y) override { Add("SetRemoteTop", y); }
    void Exit() override { calls.push_back("Exit"); }

private:
    void Add(const char *name, int32_t value) {
        // The value is written in decimal with a minus sign where needed, so a negative position
        // is recorded as "SetPanelLeft(-20)", which tests can compare as plain strings.
        calls.push_back(std::string(name) + "(" + std::to_string(value) + ")");
    }
};
