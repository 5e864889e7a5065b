/*
 * Sits between the keypad library, the panel view and the network link. Every library call goes
 * through a depth counter, so work that arrives while the library is running is queued and run
 * once the outermost call returns. That work is room switches, incoming packets and link status
 * texts. Library events become view updates and changes to the room table. Timers repeat held jog
 * and softkey presses, turn a long power press into "system off" and, after room events, check
 * that the link reaches the wanted room's unit.
 */
#include "panelcontroller.h"

#include <cstring>

#include "logcategories.h"

namespace {

// Texts from the library are zero-terminated; names and source texts fit in
// its 256-byte text buffer. Read no further than that.
std::string CopyText(const void *data, size_t limit = 256) {
    // A null pointer gives an empty string; strnlen stops at the limit, so a text without its
    // terminating zero yields at most limit bytes.
    if (!data) return {};
    const char *s = static_cast<const char *>(data);
    return std::string(s, strnlen(s, limit));
}

// Event values arrive as intptr_t, so they are range-checked before they index rooms_.
bool ValidRoom(intptr_t n) { return n >= 0 && n < kRoomCount; }

QString RoomText(int n, const std::string &name) {
    // Room 3 named Kitchen gives: room 3 "Kitchen"; an empty name gives just: room 3.
    return QStringLiteral("room %1%2").arg(n).arg(name.empty() ? QString() : QStringLiteral(" \"%1\"").arg(QString::fromLatin1(name.c_str())));
}

}  // namespace

PanelController::PanelController(KelClock &clock, PanelView &view)
    : clock_(clock),
      view_(view),
      repeatTimer_(clock.CreateTimer()),
      sysOffTimer_(clock.CreateTimer()),
      reconnectTimer_(clock.CreateTimer()) {
    // Runs from construction and also drives the library's tick. After the first firing it stays
    // at 110 ms; a press sets 300 ms once, giving a longer pause before the first repeat.
    repeatTimer_->SetInterval(1000);
    repeatTimer_->OnTimer = [this] { RepeatTimerTimer(); };
    repeatTimer_->SetEnabled(true);
    // Enabled only by PowerDown and disabled by PowerUp, so it fires only while the power key is
    // held.
    sysOffTimer_->SetInterval(1000);
    sysOffTimer_->OnTimer = [this] { SysOffTimerTimer(); };
    // Started by room events and stopped when it fires, so it checks the room only after those
    // events.
    reconnectTimer_->SetInterval(2000);
    reconnectTimer_->OnTimer = [this] { ReconnectTimerTimer(); };
}

PanelController::~PanelController() = default;

// The next deferred action runs once the counter returns to zero; a nested Exec from inside a
// library callback leaves the queue alone. Without a library the result is 0, which PowerUp reads
// as "power off".
intptr_t PanelController::Exec(int op, intptr_t p1, intptr_t p2) {
    if (!lib_) return 0;
    ++libDepth_;
    intptr_t r = lib_->Exec(op, p1, p2);
    --libDepth_;
    RunDeferred();
    return r;
}

void PanelController::RunDeferred() {
    // Front first keeps the queue in arrival order; the loop re-checks because an action may queue
    // further actions.
    while (libDepth_ == 0 && !deferred_.empty()) {
        auto next = std::move(deferred_.front());
        deferred_.erase(deferred_.begin());
        next();
    }
}

// userData carries the controller's address; zero drops the event.
void PanelController::LibraryEventThunk(intptr_t userData, intptr_t event, const void *data, intptr_t value) {
    if (userData) reinterpret_cast<PanelController *>(userData)->LibraryEvent(int(event), data, value);
}

void PanelController::LibraryEvent(int event, const void *data, intptr_t value) {
    switch (event) {
    case EV_SEND:
        // Packets with no link, no data, or a size outside 1..256 are dropped.
        if (link_ && data && value > 0 && value <= 256)
            link_->SendPacket(static_cast<const uint8_t *>(data), int(value));
        break;
    case EV_SOURCE_NAME:
        view_.SetSourceCaption(CopyText(data));
        break;
    case EV_JOG_MODE:
        if (value != 0) view_.SetJogCaptions("- Jog", "Jog +");
        else view_.SetJogCaptions("- Volume", "Volume +");
        break;
    case EV_POWER:
        view_.ShowPowerState(value != 0);
        break;
    case EV_ROOM_NAME:
        if (ValidRoom(value)) rooms_[size_t(value)].name = CopyText(data);
        break;
    case EV_ROOMS_CLEARED:
        for (auto &r : rooms_) r.name.clear();
        // After clearing, room 0 keeps a fixed name, so it never shows "Unknown Room".
        rooms_[0].name = "Main Room";
        break;
    case EV_ROOMS_COMPLETE:
        if (ValidRoom(value)) ShowRoomName(int(value));
        reconnectTimer_->SetEnabled(true);
        break;
    case EV_ROOM_ADDRESS:
        // Room 0's address is never taken from the library; it keeps the one from the
        // configuration.
        if (value >= 1 && value < kRoomCount) {
            RoomEntry &r = rooms_[size_t(value)];
            r.address = CopyText(data, 64);
            r.port = kLinkPort;
            r.protocol = "TCP";
        }
        reconnectTimer_->SetEnabled(true);
        break;
    default:
        break;
    }
}

// The second argument 1 marks a softkey repeat; the first press in SoftkeyDown sends 0.
void PanelController::RepeatTimerTimer() {
    if (jogLeftHeld_) Exec(OP_STEP, -1, 0);
    if (jogRightHeld_) Exec(OP_STEP, 1, 0);
    if (heldSoftkey_ >= 0) Exec(OP_SOFTKEY, heldSoftkey_, 1);
    Exec(OP_TICK);
    repeatTimer_->SetInterval(110);
}

void PanelController::JogDown(int direction) {
    if (direction < 0) {
        Exec(OP_STEP, -1, 0);
        jogLeftHeld_ = true;
    } else {
        Exec(OP_STEP, 1, 0);
        jogRightHeld_ = true;
    }
    repeatTimer_->SetInterval(300);
}

void PanelController::JogUp(int direction) {
    if (direction < 0) jogLeftHeld_ = false;
    else jogRightHeld_ = false;
}

void PanelController::SoftkeyDown(int tag) {
    // Tags outside the eight softkeys 0..7 are ignored and leave any held key as it is.
    if (tag < 0 || tag > 7) return;
    heldSoftkey_ = tag;
    Exec(OP_SOFTKEY, tag, 0);
    repeatTimer_->SetInterval(300);
}

void PanelController::SoftkeyUp() { heldSoftkey_ = -1; }

void PanelController::PowerDown() {
    sysOffTimer_->SetEnabled(true);
    sysOffSent_ = false;
}

void PanelController::SysOffTimerTimer() {
    Exec(OP_SYSTEM_OFF);
    sysOffSent_ = true;
}

void PanelController::PowerUp() {
    sysOffTimer_->SetEnabled(false);
    // Released within a second: toggle power from the current state. Released after "system off"
    // was sent: do nothing more.
    if (!sysOffSent_) {
        intptr_t s = Exec(OP_GET_POWER);
        Exec(OP_POWER, s == 0 ? 1 : 0, 0);
    }
    // A release without a press (the press went elsewhere) must not toggle twice.
    sysOffSent_ = true;
}

void PanelController::ZoomChanged(intptr_t num, intptr_t den) {
    Exec(OP_ZOOM, num, den);
    Exec(OP_RESTART_POLLS);
}

void PanelController::ApplyRoomConfig(const std::array<RoomConfig, kRoomCount> &rooms) {
    for (int n = 0; n < kRoomCount; ++n) {
        rooms_[n].address = rooms[n].address;
        rooms_[n].port = rooms[n].port;
        rooms_[n].protocol = rooms[n].protocol;
    }
}

void PanelController::ShowRoomName(int a) {
    if (!ValidRoom(a)) return;
    const std::string &name = rooms_[size_t(a)].name;
    view_.SetRoomName(name.empty() ? std::string("Unknown Room") : name);
    // Rooms 9 and above show the party indicator.
    view_.SetPartyVisible(a > 8);
}

bool PanelController::SwitchRoom(int a) {
    if (!ValidRoom(a)) return false;
    // The queued switch runs after the library returns, yet true is returned at once.
    if (libDepth_ > 0) {  // never switch from inside a library call
        deferred_.push_back([this, a] { SwitchRoom(a); });
        return true;
    }
    ShowRoomName(a);
    if (rooms_[size_t(a)].name.empty()) view_.ShowPowerState(false);
    const std::string &own = rooms_[size_t(a)].address;
    qCInfo(lcRooms).noquote() << "switching to" << RoomText(a, rooms_[size_t(a)].name)
                              << (a == 0 ? QStringLiteral("at the main unit %1")
                                             .arg(QString::fromLatin1(own.empty() ? "(no address)" : own.c_str()))
                  : own.empty() ? QStringLiteral("through the main unit at %1")
                                                    .arg(QString::fromLatin1(rooms_[0].address.empty() ? "(no address)" : rooms_[0].address.c_str()))
                                              : QStringLiteral("at its own unit %1").arg(QString::fromLatin1(own.c_str())));
    Exec(OP_SELECT_ROOM, a, 0);
    if (OnRoomSelected) OnRoomSelected(a, !own.empty());
    if (link_) link_->Disconnect();
    // A room without its own address is reached through the main unit's address; a room with one
    // also has its room type applied.
    if (rooms_[size_t(a)].address.empty()) {
        if (link_) link_->ConnectTcp(rooms_[0].address);
    } else {
        if (link_) link_->ConnectTcp(rooms_[size_t(a)].address);
        Exec(OP_APPLY_ROOM_TYPE);
    }
    // Recording the room as wanted keeps the reconnect timer from switching back.
    wantedRoom_ = a;
    return true;
}

void PanelController::SetWantedRoom(int room) {
    if (room >= 0 && room < kRoomCount) {
        if (room != wantedRoom_) qCInfo(lcRooms).noquote() << "wanted room:" << RoomText(room, rooms_[size_t(room)].name);
        wantedRoom_ = room;
    } else {
        // An out-of-range value leaves the previous wanted room in place.
        qCWarning(lcRooms).noquote() << "wanted room" << room << "is outside 0..32; it stays" << wantedRoom_;
    }
}

void PanelController::ReconnectTimerTimer() {
    reconnectTimer_->SetEnabled(false);  // one-shot; an event during the switch may start it again
    intptr_t r = Exec(OP_GET_ROOM);
    // A mismatch with the library's room triggers a switch. When the room matches, a switch also
    // happens if the room's own unit address differs from the address the link uses.
    if (r != wantedRoom_) {
        qCInfo(lcRooms).noquote() << "reconnect timer: the panel is on room" << r << "but room" << wantedRoom_
                                  << "is wanted; switching";
        SwitchRoom(wantedRoom_);
    } else if (ValidRoom(r) && link_) {
        const std::string &address = rooms_[size_t(r)].address;
        if (!address.empty() && address != link_->TcpAddress()) {
            qCInfo(lcRooms).noquote() << "reconnect timer: room" << r << "has its own unit at"
                                      << QString::fromLatin1(address.c_str()) << "; connecting to it";
            SwitchRoom(int(r));
        } else {
            qCDebug(lcRooms) << "reconnect timer: on the wanted room" << r << ", nothing to do";
        }
    }
}

void PanelController::LinkPacket(const uint8_t *data, int count, bool ignore) {
    if (ignore || !data || count <= 0) return;
    // The library reads a 256-byte block whatever the count: hand it a copy
    // padded with zeros so that it never reads past the link's buffer.
    std::array<uint8_t, 257> block{};
    // Longer packets are cut to 256 bytes. The zero-filled block is captured by value, so a
    // deferred packet no longer depends on the link's buffer.
    const int n = count < 256 ? count : 256;
    std::memcpy(block.data(), data, size_t(n));
    if (libDepth_ > 0) {
        deferred_.push_back([this, block, n] { LinkPacket(block.data(), n, false); });
        return;
    }
    if (!lib_) return;
    ++libDepth_;
    lib_->Packet(block.data(), n);
    --libDepth_;
    RunDeferred();
}

void PanelController::LinkStatus(const std::string &text) {
    if (libDepth_ > 0) {
        deferred_.push_back([this, text] { LinkStatus(text); });
        return;
    }
    view_.LinkStatusText(text);
    // Both checks are substring matches, so a text containing both words applies both, the error
    // last.
    if (text.find("Connected") != std::string::npos) {
        view_.SetErrorVisible(false);
        Exec(OP_RESTART_POLLS);
        Exec(OP_START_PARTNER_POLL);
    }
    if (text.find("Error") != std::string::npos) {
        view_.SetErrorVisible(true);
        view_.ShowPowerState(false);
    }
}
