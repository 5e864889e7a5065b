// The control commands acting on the program's windows and library.
#pragma once
#include "commandtarget.h"

class TMainForm;
class TRemoteForm;

class TWindowCommands : public ICommandTarget {
public:
    TWindowCommands(TMainForm &panel, TRemoteForm *remote) : panel_(panel), remote_(remote) {}

    void ShowPanel() override;
    void HidePanel() override;
    void SetPanelLeft(int32_t x) override;
    void SetPanelTop(int32_t y) override;
    void ZoomPanel(int32_t percent) override;
    void SwitchRoom(int32_t index) override;
    void Party(int32_t number) override;
    void SystemOff() override;
    void Setup() override;
    void ShowRemote() override;
    void HideRemote() override;
    void SetRemoteLeft(int32_t x) override;
    void SetRemoteTop(int32_t y) override;
    void Exit() override;
    void Ignored(std::string_view command, const char *why) override;

private:
    TMainForm &panel_;
    TRemoteForm *remote_;
};
