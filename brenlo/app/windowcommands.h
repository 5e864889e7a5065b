// The control commands acting on the program's windows and library.
//
// Bounds on what a stream of commands can cost (each command keeps its
// meaning):
//  - a zoom equal to the panel's current one does nothing;
//  - the panel is laid out again at most once per turn of the event loop: a
//    zoom that comes after one in the same turn waits for the next turn, and
//    only the last such zoom is applied;
//  - a room switch comes into effect at once, unless another one came less
//    than kRoomSwitchGapMs before; then the last one asked for within that
//    time is carried out when it is up (timed on the given clock).
#pragma once
#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>

#include "commandtarget.h"
#include "keltimer.h"

class TMainForm;
class TRemoteForm;

class TWindowCommands : public ICommandTarget {
public:
    static constexpr int kRoomSwitchGapMs = 150;
    static constexpr int kIgnoredPerMinute = 10;  // ignored commands warned about a minute

    TWindowCommands(TMainForm &panel, TRemoteForm *remote, KelClock &clock);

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
    void ZoomNow(int32_t percent);
    void EndOfTurn();
    void SwitchRoomNow(int32_t index);
    void RoomGapOver();

    TMainForm &panel_;
    TRemoteForm *remote_;
    KelClock &clock_;
    int64_t ignoredWindowAt_ = -1;
    int ignoredInWindow_ = 0, ignoredQuiet_ = 0;
    QObject turn_;  // context of the end-of-turn call: it is dropped with this object
    bool laidOutThisTurn_ = false;
    std::optional<int32_t> pendingZoom_;
    std::unique_ptr<KelTimer> roomGap_;
    std::optional<int32_t> pendingRoom_;
};
