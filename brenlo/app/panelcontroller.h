// The panel window's logic without the widgets: key repeat and the library
// tick, the Power button's short and long press, the room table, room
// switching, the library's events and the link's packets and status texts,
// and the reconnect supervision. The window forwards its mouse events here and
// shows what the PanelView calls tell it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "kellibrary.h"
#include "keltimer.h"

// What the controller changes on the windows.
class PanelView {
public:
    virtual ~PanelView() = default;
    virtual void SetRoomName(const std::string &name) = 0;      // panel and remote labels
    virtual void SetPartyVisible(bool visible) = 0;              // remote's PARTY button
    virtual void ShowPowerState(bool on) = 0;                    // false: black panel covers the display
    virtual void SetErrorVisible(bool visible) = 0;              // "Not Connected"
    virtual void SetSourceCaption(const std::string &text) = 0;  // texts in the host code page
    virtual void SetJogCaptions(const std::string &left, const std::string &right) = 0;
    virtual void LinkStatusText(const std::string &text) = 0;    // refreshes the info window
};

// The link to the central unit as the panel uses it.
class PanelLink {
public:
    virtual ~PanelLink() = default;
    virtual void Disconnect() = 0;
    virtual void ConnectTcp(const std::string &address) = 0;  // always port 5524
    virtual std::string TcpAddress() const = 0;
    virtual void SendPacket(const uint8_t *bytes, int count) = 0;
};

struct RoomEntry {
    std::string address;
    int32_t port = 0;
    std::string protocol;
    std::string name;
};

class PanelController {
public:
    PanelController(KelClock &clock, PanelView &view);
    ~PanelController();
    PanelController(const PanelController &) = delete;
    PanelController &operator=(const PanelController &) = delete;

    // The host callback for KELLIB_Open; userData is the controller.
    static void LibraryEventThunk(intptr_t userData, intptr_t event, const void *data, intptr_t value);
    void LibraryEvent(int event, const void *data, intptr_t value);

    void SetLibrary(KelLibrary *library) { lib_ = library; }
    KelLibrary *Library() const { return lib_; }
    void SetLink(PanelLink *link) { link_ = link; }

    // Every call into the library goes through here: it keeps link events that
    // arrive during a library call (the link may report from inside SendPacket)
    // until the call has returned, so the library is never re-entered.
    intptr_t Exec(int op, intptr_t p1 = 0, intptr_t p2 = 0);

    // Buttons.
    void JogDown(int direction);  // -1 left, +1 right
    void JogUp(int direction);
    void SoftkeyDown(int tag);
    void SoftkeyUp();
    void PowerDown();
    void PowerUp();
    void LocalClick() { Exec(OP_LOCAL); }
    void TimerClick() { Exec(OP_TIMER); }
    void SourceClick() { Exec(OP_SOURCE); }
    void MenuClick() { Exec(OP_MENU); }
    void MuteClick() { Exec(OP_KEY, 13, 1); }
    void Touch(int x, int y) { Exec(OP_TOUCH, x, y); }
    // OP_ZOOM(num, den) then OP_RESTART_POLLS; a zoom of z % is (z, 100).
    void ZoomChanged(intptr_t num, intptr_t den = 100);

    // Rooms and link.
    void ApplyRoomConfig(const std::array<RoomConfig, kRoomCount> &rooms);
    // Puts the panel on room a; an index outside 0..32 is ignored (returns false).
    bool SwitchRoom(int a);
    void ShowRoomName(int a);
    void LinkPacket(const uint8_t *data, int count, bool ignore);
    void LinkStatus(const std::string &text);
    // An index outside 0..32 is ignored: the wanted room stays as it was.
    void SetWantedRoom(int room);
    int WantedRoom() const { return wantedRoom_; }
    const RoomEntry &Room(int n) const { return rooms_.at(size_t(n)); }

    // State, for the window and tests.
    int HeldSoftkey() const { return heldSoftkey_; }
    bool JogLeftHeld() const { return jogLeftHeld_; }
    bool JogRightHeld() const { return jogRightHeld_; }
    bool SysOffSent() const { return sysOffSent_; }
    // Inside a library call (its callback runs): the library must not be called.
    bool InLibraryCall() const { return libDepth_ > 0; }
    KelTimer &RepeatTimer() { return *repeatTimer_; }
    KelTimer &SysOffTimer() { return *sysOffTimer_; }
    KelTimer &ReconnectTimer() { return *reconnectTimer_; }

    // Called after the library was put on a room by SwitchRoom; ownUnit: the
    // room has an address of its own (not served through the main unit).
    std::function<void(int room, bool ownUnit)> OnRoomSelected;

private:
    void RepeatTimerTimer();
    void SysOffTimerTimer();
    void ReconnectTimerTimer();
    void RunDeferred();

    KelClock &clock_;
    PanelView &view_;
    KelLibrary *lib_ = nullptr;
    PanelLink *link_ = nullptr;

    std::array<RoomEntry, kRoomCount> rooms_;
    int heldSoftkey_ = -1;
    bool jogLeftHeld_ = false, jogRightHeld_ = false;
    int wantedRoom_ = 0;
    bool sysOffSent_ = false;

    std::unique_ptr<KelTimer> repeatTimer_, sysOffTimer_, reconnectTimer_;
    int libDepth_ = 0;
    std::vector<std::function<void()>> deferred_;
};
