// Feeds arbitrary bytes to the command interpreter as one received text and
// checks that only values the panel can take reach it, and that the bounded,
// collapsed run of a text ends in the same state as carrying out every one of
// its counted commands in order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "command.h"
#include "commandtarget.h"

namespace {

// Prints which rule broke and then aborts, so the fuzzer keeps the input as a crash and the
// message names the failing check.
void Require(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

// The bounds are inclusive, and the same range applies to the panel's and the remote's positions.
bool IsCoordinate(int32_t v) { return v >= kMinCoordinate && v <= kMaxCoordinate; }

// Checks the range of each value a command passes on, except Party's number. The calls without
// values do nothing.
class CheckingTarget : public ICommandTarget {
public:
    void ShowPanel() override {}
    void HidePanel() override {}
    void SetPanelLeft(int32_t x) override { Require(IsCoordinate(x), "panel x in range"); }
    void SetPanelTop(int32_t y) override { Require(IsCoordinate(y), "panel y in range"); }
    void ZoomPanel(int32_t p) override { Require(p >= kMinZoomPercent && p <= kMaxZoomPercent, "zoom in range"); }
    void SwitchRoom(int32_t i) override { Require(i >= kMinRoom && i <= kMaxRoom, "room in range"); }
    void Party(int32_t) override {}
    void SystemOff() override {}
    void Setup() override {}
    void ShowRemote() override {}
    void HideRemote() override {}
    void SetRemoteLeft(int32_t x) override { Require(IsCoordinate(x), "remote x in range"); }
    void SetRemoteTop(int32_t y) override { Require(IsCoordinate(y), "remote y in range"); }
    void Exit() override {}
};

// The state a text leaves behind, and how often each setting was made.
class StateTarget : public ICommandTarget {
public:
    // Non-setting calls as single letters in call order, with Party's number appended, so
    // comparing the strings checks both order and party numbers.
    std::string events;  // everything that is not a setting, in order
    // The last value each setting received. These start values are kept unless a command sets
    // them.
    int32_t panelX = 1, panelY = 1, zoom = 1, room = -1, remoteX = 1, remoteY = 1;
    // How many times each setting was made, indexed 0 panel x, 1 panel y, 2 zoom, 3 room, 4 remote
    // x, 5 remote y.
    int settings[6] = {};
    // Every call on the target, setting or not.
    int calls = 0;

    void ShowPanel() override { Event('S'); }
    void HidePanel() override { Event('H'); }
    void SetPanelLeft(int32_t x) override { Set(0, panelX, x); }
    void SetPanelTop(int32_t y) override { Set(1, panelY, y); }
    void ZoomPanel(int32_t p) override { Set(2, zoom, p); }
    void SwitchRoom(int32_t i) override { Set(3, room, i); }
    void Party(int32_t n) override {
        Event('P');
        // Appending the number in decimal makes "P3" and "P4" differ, so a party with the wrong
        // number fails the order check.
        events += std::to_string(n);
    }
    void SystemOff() override { Event('O'); }
    void Setup() override { Event('U'); }
    void ShowRemote() override { Event('s'); }
    void HideRemote() override { Event('h'); }
    void SetRemoteLeft(int32_t x) override { Set(4, remoteX, x); }
    void SetRemoteTop(int32_t y) override { Set(5, remoteY, y); }
    void Exit() override { Event('E'); }

private:
    void Event(char c) {
        events += c;
        ++calls;
    }
    void Set(int which, int32_t &field, int32_t value) {
        // Overwriting keeps only the last value, so the final state is the same whether repeated
        // settings were collapsed or all carried out.
        field = value;
        ++settings[which];
        ++calls;
    }
};

void CheckBoundedRun(const char *data, size_t size) {
    std::string_view text(data, size);
    // The reference parse stops at the first zero byte, so for "ab\0cd" only "ab" is parsed. The
    // counts checked below therefore require ExecuteCommand, which gets all `size` bytes, to agree
    // with that shorter text.
    if (const size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);

    StateTarget everything;
    ParsedText parsed;
    ParseCommands(text, parsed);
    // The reference run carries out every parsed command in order, with no limit and no
    // collapsing.
    for (int i = 0; i < parsed.count; ++i) RunCommand(parsed.commands[i], everything);

    StateTarget bounded;
    const CommandResult result = ExecuteCommand(data, size, bounded);
    Require(bounded.calls <= kMaxCommandsPerText, "at most the command limit is carried out");
    Require(result.executed == bounded.calls, "executed counts the calls");
    // Every counted command must be either carried out or dropped by collapsing, so none can be
    // lost silently.
    Require(result.executed + result.collapsed == parsed.count, "every counted command is run or collapsed");
    Require(result.ignored == parsed.ignored, "ignored commands are reported");
    // A setting repeated in one text must reach the target once, with its last value.
    for (int n : bounded.settings) Require(n <= 1, "each setting is made at most once");
    Require(bounded.events == everything.events, "other commands keep their order");
    Require(bounded.panelX == everything.panelX && bounded.panelY == everything.panelY &&
                bounded.zoom == everything.zoom && bounded.room == everything.room &&
                bounded.remoteX == everything.remoteX && bounded.remoteY == everything.remoteY,
            "collapsing keeps the final state");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CheckingTarget target;
    // This run only checks the ranges through CheckingTarget, so its result is not used.
    ExecuteCommand(reinterpret_cast<const char *>(data), size, target);
    CheckBoundedRun(reinterpret_cast<const char *>(data), size);

    // Tokens joined with colons give the text back.
    const std::string_view original(reinterpret_cast<const char *>(data), size);
    std::string_view text = original;
    std::string joined;
    bool first = true;
    // Each NextToken call consumes from `text`, and the loop joins the tokens with one colon
    // between them.
    while (!text.empty()) {
        if (!first) joined += ':';
        joined += NextToken(text);
        first = false;
    }
    // A trailing colon leaves `text` empty after the last token, so its empty final token is never
    // produced. The colon is added back here: for "a:", the check expects the token "a" and then
    // ':'.
    if (!original.empty() && original.back() == ':') joined += ':';
    Require(joined == original, "tokens rebuild the text");

    // Every 32-bit value reads back from its decimal and hexadecimal forms.
    if (size >= 4) {
        int32_t value;
        // The first four bytes are read in host byte order, so every 32-bit pattern, negatives
        // included, gets tested.
        std::memcpy(&value, data, 4);
        Require(ParseNumber(std::to_string(value)) == value, "decimal round trip");
        char hex[16];
        // The cast writes a negative value as its 32-bit pattern, for example -1 as "$FFFFFFFF",
        // so ParseNumber must give that pattern back as the same signed value.
        std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(value));
        Require(ParseNumber(hex) == value, "hexadecimal round trip");
    }
    return 0;
}
