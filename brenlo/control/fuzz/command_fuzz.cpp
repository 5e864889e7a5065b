// Feeds arbitrary bytes to the command interpreter as one received text and
// checks that only values the panel can take reach it.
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

void Require(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

bool IsCoordinate(int32_t v) { return v >= kMinCoordinate && v <= kMaxCoordinate; }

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CheckingTarget target;
    ExecuteCommand(reinterpret_cast<const char *>(data), size, target);

    // Tokens joined with colons give the text back.
    const std::string_view original(reinterpret_cast<const char *>(data), size);
    std::string_view text = original;
    std::string joined;
    bool first = true;
    while (!text.empty()) {
        if (!first) joined += ':';
        joined += NextToken(text);
        first = false;
    }
    if (!original.empty() && original.back() == ':') joined += ':';
    Require(joined == original, "tokens rebuild the text");

    // Every 32-bit value reads back from its decimal and hexadecimal forms.
    if (size >= 4) {
        int32_t value;
        std::memcpy(&value, data, 4);
        Require(ParseNumber(std::to_string(value)) == value, "decimal round trip");
        char hex[16];
        std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(value));
        Require(ParseNumber(hex) == value, "hexadecimal round trip");
    }
    return 0;
}
