#include "command.h"

#include <algorithm>

#include "commandtarget.h"

std::string_view NextToken(std::string_view &text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        const std::string_view token = text;
        text = {};
        return token;
    }
    const std::string_view token = text.substr(0, colon);
    text.remove_prefix(colon + 1);
    return token;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<int32_t> ParseNumber(std::string_view token) {
    std::size_t i = 0;
    while (i < token.size() && token[i] == ' ') ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < token.size() && token[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < token.size() && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == token.size()) return std::nullopt;

    // Accumulated as a magnitude; anything above the limit is no number.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    const uint64_t base = hex ? 16 : 10;
    uint64_t value = 0;
    for (; i < token.size(); ++i) {
        const int digit = hex ? HexDigit(token[i]) : (token[i] >= '0' && token[i] <= '9' ? token[i] - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * base + static_cast<uint64_t>(digit);
        if (value > limit) return std::nullopt;
    }
    // Two's complement in unsigned arithmetic: hexadecimal uses all 32 bits.
    uint32_t bits = static_cast<uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

int32_t ParseNumberOr(std::string_view token, int32_t fallback) {
    return ParseNumber(token).value_or(fallback);
}

namespace {

int32_t Coordinate(std::string_view &text) {
    return std::clamp(ParseNumberOr(NextToken(text), 0), kMinCoordinate, kMaxCoordinate);
}

}  // namespace

void ExecuteCommand(std::string_view text, ICommandTarget &target) {
    while (!text.empty()) {
        const std::string_view token = NextToken(text);
        if (token == "HIDE") {
            target.HidePanel();
        } else if (token == "SHOW") {
            target.ShowPanel();
        } else if (token == "ROOM") {
            const int32_t room = ParseNumberOr(NextToken(text), 0);
            if (room >= kMinRoom && room <= kMaxRoom) target.SwitchRoom(room);
            else target.Ignored(token, "room outside 0..32");
        } else if (token == "PARTY") {
            target.Party(ParseNumberOr(NextToken(text), 0));
        } else if (token == "SYSOFF") {
            target.SystemOff();
        } else if (token == "SETUP") {
            target.Setup();
        } else if (token == "X") {
            target.SetPanelLeft(Coordinate(text));
        } else if (token == "Y") {
            target.SetPanelTop(Coordinate(text));
        } else if (token == "ZOOM") {
            const int32_t zoom = ParseNumberOr(NextToken(text), 100);
            if (zoom >= kMinZoomPercent && zoom <= kMaxZoomPercent) target.ZoomPanel(zoom);
            else target.Ignored(token, "zoom outside 10..500 percent");
        } else if (token == "EXIT") {
            target.Exit();
        } else if (token == "RC") {
            const std::string_view sub = NextToken(text);
            if (sub == "HIDE") {
                target.HideRemote();
            } else if (sub == "SHOW") {
                target.ShowRemote();
            } else if (sub == "X") {
                target.SetRemoteLeft(Coordinate(text));
            } else if (sub == "Y") {
                target.SetRemoteTop(Coordinate(text));
            } else {
                target.Ignored(sub, "not a command for the remote window (SHOW, HIDE, X or Y)");
            }
        } else if (!token.empty()) {
            target.Ignored(token, "not a command");
        }
    }
}

void ExecuteCommand(const char *data, std::size_t size, ICommandTarget &target) {
    if (data == nullptr) return;
    std::string_view text(data, size);
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    ExecuteCommand(text, target);
}
