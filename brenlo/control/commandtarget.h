// The narrow view of the program that control commands act on.
//
// The command interpreter (command.h) calls these methods on the main thread, in
// the order the commands appear in a received text. The program implements them
// on its windows and the panel library; tests implement them with a recorder.
//
// Values are checked by the interpreter before they get here:
//   - SwitchRoom receives only room indices 0 to 32 (the room table's range);
//   - ZoomPanel receives only percentages kMinZoomPercent to kMaxZoomPercent;
//   - the Set*Left / Set*Top coordinates lie in kMinCoordinate to kMaxCoordinate.
// Party numbers are passed through unchanged (the panel library ignores numbers
// it has no party for).
#pragma once
#include <cstdint>
#include <string_view>

class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;

    // "SHOW": show the panel window and bring it in front of other windows,
    // leaving its stay-on-top style as it was. "HIDE": hide it.
    virtual void ShowPanel() = 0;
    virtual void HidePanel() = 0;
    // "X" / "Y": left or top edge of the panel window, in screen pixels.
    virtual void SetPanelLeft(int32_t x) = 0;
    virtual void SetPanelTop(int32_t y) = 0;
    // "ZOOM": rescale the panel window to percent of its design size
    // (100 = design size), then tell the library (ApplyZoom).
    virtual void ZoomPanel(int32_t percent) = 0;

    // "ROOM": put the panel on room index (0 = main unit, 1..32 = slaves);
    // also becomes the wanted room (SwitchRoom).
    virtual void SwitchRoom(int32_t index) = 0;
    // "PARTY": library operation OP_PARTY(number, 0).
    virtual void Party(int32_t number) = 0;
    // "SYSOFF": library operation OP_SYSTEM_OFF(0, 0).
    virtual void SystemOff() = 0;
    // "SETUP": library operation OP_SETUP(0, 0).
    virtual void Setup() = 0;

    // "RC" "SHOW" / "RC" "HIDE": the remote window, shown the same way as the panel.
    virtual void ShowRemote() = 0;
    virtual void HideRemote() = 0;
    // "RC" "X" / "RC" "Y": left or top edge of the remote window, in screen pixels.
    virtual void SetRemoteLeft(int32_t x) = 0;
    virtual void SetRemoteTop(int32_t y) = 0;

    // "EXIT": end the program once the current text has been carried out. The
    // interpreter goes on with the rest of the text after calling this, so the
    // implementation must only request the end (e.g. a queued quit), not end
    // anything at once.
    virtual void Exit() = 0;

    // A token that did nothing: not a command, or a value the panel cannot
    // take (`why` says which, in words). For diagnostics; nothing to do by default.
    virtual void Ignored(std::string_view /*command*/, const char * /*why*/) {}
};
