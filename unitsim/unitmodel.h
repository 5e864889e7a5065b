// The central unit as the simulator plays it: rooms with their state, the
// sources, and one conversation per connected panel. Free of Qt and of
// sockets: packets go in through Receive and come out through Emit, time
// through Tick, so that tests drive it from bytes.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "packetdecode.h"

namespace unitsim {

using Bytes = std::vector<uint8_t>;

constexpr int kRoomCount = 33;  // main room 0 and rooms 1..32

// Bus address and group mask of a room index (0..32).
uint8_t RoomAddress(int index);
uint8_t RoomGroupMask(int index);
// Room index of a bus address, or -1.
int RoomIndexOfAddress(uint8_t address);

// UTF-8 text to the panel's character set (accented letters to their panel
// codes, what the panel cannot show to "_").
std::string ToPanelText(const std::string &utf8);
// Panel text to printable UTF-8 for traces.
std::string FromPanelText(const std::string &panel);

// What a soft key of a source page does.
enum class Action : uint8_t {
    None = 0, VolumeDown, VolumeUp, Mute, Previous, Next, PlayPause, Menu, Back, Sources, PowerOff,
    MenuUp, MenuDown, MenuSelect, BalanceDown, BalanceUp, BassDown, BassUp, TrebleDown, TrebleUp,
    TimerDown, TimerUp, TimerOff, RenameSave, RenameErase, Shuffle, RoomsMore,
};
// Scenario names of the actions ("volup", "next", ...); None for an unknown name.
Action ActionFromName(const std::string &name, bool *ok = nullptr);

struct SoftKey {
    uint8_t symbol = 90;  // a tab without symbol
    Action action = Action::None;
    std::string label;      // panel character set
};

struct Entry {  // a preset of the tuner, a track of a player
    std::string line1, line2, title;  // panel character set
};

struct Source {
    uint8_t code = 0;
    std::string name;  // panel character set
    bool video = false;  // video sources show the volume as a dial
    std::array<SoftKey, 8> keys{};
    std::vector<Entry> entries;
};

struct Room {
    std::string name;  // panel character set, at most 16 characters
    int type = 0;      // 0: no room
    bool hasAddress = false;
    std::array<uint8_t, 4> address{};
    bool power = false;
    bool local = false;
    uint8_t localSource = 0;  // 0..2
    int volume = 20;          // 0..40
    int balance = 0;          // -9..9
    int bass = 0, treble = 0; // -7..7
    uint8_t source = 17;
    bool mute = false;
    int entry = 0;            // current preset or track (index into the source's entries)
    bool playing = true;
    bool shuffle = false;
    int sleepMinutes = 0;
    int64_t sleepMsLeft = 0;
};

// A misbehaviour or state change at a point in time (scenario "at" lines)
// or typed on the simulator's console.
struct Command {
    int64_t atMs = 0;
    std::vector<std::string> words;  // the command and its arguments
    int line = 0;
};

struct Scenario {
    std::string unitName = "Demo";
    uint8_t partner = 0x05;
    std::string ticker;  // panel character set
    std::array<Room, kRoomCount> rooms{};
    std::vector<Source> sources;
    std::vector<Command> timeline;

    // Parses the text of a scenario file; on failure returns false with
    // "line N: message" in *error. Starts from the built-in defaults.
    bool Parse(const std::string &text, std::string *error);
    // The built-in installation used without a scenario file.
    static Scenario Default();
    const Source *FindSource(uint8_t code) const;
};

// Parses one room setting "key=value" into a room; false on a bad key or value.
bool ApplyRoomSetting(const std::string &setting, Room &room, std::string *error);

class UnitModel {
public:
    explicit UnitModel(Scenario scenario);

    // Every packet for a panel (no framing): the panel id and the bytes.
    std::function<void(int panel, const Bytes &packet)> Emit;

    // The time of day for the header, "HH:MM"; unset: a clock that starts
    // at 12:00 and follows Tick.
    std::function<std::string()> ClockText;

    void OpenPanel(int panel);
    void ClosePanel(int panel);
    // One packet from a panel.
    void Receive(int panel, const uint8_t *data, int count);
    // Time passes: ticker characters, sleep timers.
    void Tick(int64_t ms);
    // Changes a room from a scenario command ("room 3 power=on"); false on error.
    bool SetRoom(int index, const std::vector<std::string> &settings, std::string *error);

    // Switches every room off and tells every panel (the "system off").
    void SystemOffAll() { SystemOff(); }
    // Sends the room list and room addresses to every panel again.
    void ResendRooms() {
        for (auto &entry : panels_) SendRooms(entry.first);
    }

    const Room &RoomAt(int index) const { return scenario_.rooms[size_t(index)]; }
    const Scenario &GetScenario() const { return scenario_; }
    // Room index a panel is known to be on, or -1.
    int PanelRoom(int panel) const;

    // A readable line for a packet, for the trace.
    static std::string Describe(const uint8_t *data, int count, bool fromPanel) {
        return kel::DescribePacket(data, count, fromPanel);
    }

    // Commands of the pages the simulator draws (soft keys, touch, characters
    // and jog steps of its own pages are sent to this address).
    static constexpr uint8_t kPageTarget = kel::kSimPageTarget;
    static constexpr uint8_t kCmdAction = kel::kSimCmdAction;
    static constexpr uint8_t kCmdTouch = kel::kSimCmdTouch;
    static constexpr uint8_t kCmdChar = kel::kSimCmdChar;
    static constexpr uint8_t kCmdJog = kel::kSimCmdJog;

private:
    enum class Page { None, Main, Menu, Setup, Amplifier, Timer, Rename, Rooms, About };
    struct Panel {
        int room = -1;       // room index, -1 until known
        uint8_t mask = 0;    // group mask, 0 until known
        Page page = Page::None;
        int selected = 0;    // highlighted row of a list page
        int roomsFirst = 1;  // first room shown on the rooms page
        bool announced = false;
        bool awaitingGroupAnswer = false;
        std::string rename;
        size_t tickerPos = 0;
    };

    void Send(int panel, Bytes packet);
    void SendGroup(int panel, uint8_t command, const Bytes &data);
    void Announce(int panel);
    void SendRooms(int panel);
    void SendStatus(int room);
    void SendStatusTo(int panel, int room);
    void RoomChanged(int room);  // status to everyone, pages of panels on the room
    void Draw(int panel);
    void DrawMain(int panel, Panel &p, Room &r);
    void PageFrame(int panel, const std::string &title);
    void DrawList(int panel, Panel &p, const char *title, const std::vector<std::string> &rows);
    void DrawAmplifier(int panel, Panel &p, Room &r);
    void DrawTimer(int panel, Panel &p, Room &r);
    void DrawRename(int panel, Panel &p);
    void DrawRooms(int panel, Panel &p);
    void DrawAbout(int panel, Panel &p);
    void SoftKeyDef(int panel, int n, const SoftKey &key);
    void Text(int panel, uint8_t item, const std::string &text);
    void ShowPage(int panel, Page page);
    void SetPanelRoom(int panel, int room);
    void KeyPacket(int panel, const uint8_t *d);
    void SelectSource(int panel, int room, uint8_t source);
    void DoAction(int panel, Action action, bool repeat);
    void ListSelect(int panel, int row);
    void Touch(int panel, int n);
    void Char(int panel, uint8_t c);
    void Jog(int panel, int8_t direction);
    void SystemOff();
    std::vector<std::string> ListRows(Page page) const;
    Room *PanelRoomState(int panel);
    std::string Clock() const;

    Scenario scenario_;
    std::map<int, Panel> panels_;
    int64_t tickerMs_ = 0;
    int64_t clockMs_ = 0;
};

}  // namespace unitsim
