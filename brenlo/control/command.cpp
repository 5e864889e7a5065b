/*
 * Turns one received text into calls on an ICommandTarget, in two passes. NextToken splits the
 * text at colons and ParseNumber reads numeric arguments. ParseCommands walks the tokens, checks
 * each value and fills a fixed-size ParsedText. ExecuteCommand then reports the skipped tokens
 * through Ignored, leaves out each settable command that a later one of the same kind overrides,
 * and hands the rest to RunCommand in order. The raw-bytes overload cuts the text at its first
 * zero byte before all of this.
 */
#include "command.h"

#include <algorithm>

#include "commandtarget.h"

// An empty text gives an empty token. A text such as "A::B" yields "A", then an empty token, then
// "B"; ParseCommands passes over the empty one without a trace.
std::string_view NextToken(std::string_view &text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        const std::string_view token = text;
        text = {};
        return token;
    }
    const std::string_view token = text.substr(0, colon);
    // The colon is dropped together with the token, so "ROOM:3" leaves exactly "3" for the next
    // call.
    text.remove_prefix(colon + 1);
    return token;
}

namespace {

// Returns -1 for any non-digit, which makes ParseNumber reject the whole token.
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
    // A token made only of blanks, a sign or a prefix has no digits: "-", "$" and "0x" all end
    // here.
    if (i == token.size()) return std::nullopt;

    // Accumulated as a magnitude; anything above the limit is no number.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    const uint64_t base = hex ? 16 : 10;
    uint64_t value = 0;
    for (; i < token.size(); ++i) {
        const int digit = hex ? HexDigit(token[i]) : (token[i] >= '0' && token[i] <= '9' ? token[i] - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * base + static_cast<uint64_t>(digit);
        // The limit is checked after every digit, so value never exceeds 0xFFFFFFFF before the
        // next multiply and cannot wrap in 64 bits. "-2147483648" reaches 0x80000000, which equals
        // the negative limit and is accepted; "2147483648" without a sign exceeds 0x7FFFFFFF and
        // is refused.
        if (value > limit) return std::nullopt;
    }
    // Two's complement in unsigned arithmetic: hexadecimal uses all 32 bits.
    uint32_t bits = static_cast<uint32_t>(value);
    // For "-$10" the bits are 16 and 0u - 16 is 0xFFFFFFF0, which reads as -16. For "-2147483648",
    // 0u - 0x80000000 stays 0x80000000, which is INT32_MIN.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

int32_t ParseNumberOr(std::string_view token, int32_t fallback) {
    return ParseNumber(token).value_or(fallback);
}

namespace {

int32_t Coordinate(std::string_view &text) {
    // A missing or non-numeric coordinate becomes 0 before clamping; 99999 becomes 32767 and
    // -99999 becomes -32768.
    return std::clamp(ParseNumberOr(NextToken(text), 0), kMinCoordinate, kMaxCoordinate);
}

}  // namespace

void ParseCommands(std::string_view text, ParsedText &out) {
    // Only the counts are reset, so a reused ParsedText starts empty; entries beyond count are
    // never read.
    out.count = 0;
    out.ignored = 0;
    out.skippedCount = 0;
    const auto skip = [&out](std::string_view token, const char *why) {
        // Only the first kMaxSkipped tokens are recorded. Each token views the caller's text and
        // is valid only while that text lives.
        if (out.skippedCount < ParsedText::kMaxSkipped) out.skipped[out.skippedCount++] = {token, why};
    };
    const auto add = [&out](ParsedCommand::Kind kind, int32_t value = 0) {
        // Past the limit a command only raises ignored. Its argument token has already been
        // consumed, so later tokens are still read in step.
        if (out.count < kMaxCommandsPerText) out.commands[out.count++] = {kind, value};
        else ++out.ignored;
    };
    while (!text.empty()) {
        const std::string_view token = NextToken(text);
        if (token == "HIDE") {
            add(ParsedCommand::kHide);
        } else if (token == "SHOW") {
            add(ParsedCommand::kShow);
        } else if (token == "ROOM") {
            const int32_t room = ParseNumberOr(NextToken(text), 0);
            // An out-of-range room is skipped, not added. It takes no slot and cannot override an
            // earlier ROOM, so "ROOM:3:ROOM:99" still switches to 3.
            if (room >= kMinRoom && room <= kMaxRoom) add(ParsedCommand::kRoom, room);
            else skip(token, "room outside 0..32");
        } else if (token == "PARTY") {
            // Any 32-bit value passes through, including negative ones.
            add(ParsedCommand::kParty, ParseNumberOr(NextToken(text), 0));
        } else if (token == "SYSOFF") {
            add(ParsedCommand::kSystemOff);
        } else if (token == "SETUP") {
            add(ParsedCommand::kSetup);
        } else if (token == "X") {
            add(ParsedCommand::kPanelLeft, Coordinate(text));
        } else if (token == "Y") {
            add(ParsedCommand::kPanelTop, Coordinate(text));
        } else if (token == "ZOOM") {
            // The default of 100 lies inside the zoom range, so "ZOOM" alone or "ZOOM:abc" is
            // carried out at 100.
            const int32_t zoom = ParseNumberOr(NextToken(text), 100);
            if (zoom >= kMinZoomPercent && zoom <= kMaxZoomPercent) add(ParsedCommand::kZoom, zoom);
            else skip(token, "zoom outside 10..500 percent");
        } else if (token == "EXIT") {
            add(ParsedCommand::kExit);
        } else if (token == "RC") {
            // The sub token is consumed even when unknown. In "RC:ZOOM:150" the "150" is then read
            // as a keyword and skipped.
            const std::string_view sub = NextToken(text);
            if (sub == "HIDE") {
                add(ParsedCommand::kRemoteHide);
            } else if (sub == "SHOW") {
                add(ParsedCommand::kRemoteShow);
            } else if (sub == "X") {
                add(ParsedCommand::kRemoteLeft, Coordinate(text));
            } else if (sub == "Y") {
                add(ParsedCommand::kRemoteTop, Coordinate(text));
            } else {
                skip(sub, "not a command for the remote window (SHOW, HIDE, X or Y)");
            }
        } else if (!token.empty()) {
            skip(token, "not a command");
        }
    }
}

void RunCommand(const ParsedCommand &command, ICommandTarget &target) {
    // Every Kind has one case. The value is passed only to kinds that carry one.
    switch (command.kind) {
    case ParsedCommand::kShow: target.ShowPanel(); break;
    case ParsedCommand::kHide: target.HidePanel(); break;
    case ParsedCommand::kRoom: target.SwitchRoom(command.value); break;
    case ParsedCommand::kParty: target.Party(command.value); break;
    case ParsedCommand::kSystemOff: target.SystemOff(); break;
    case ParsedCommand::kSetup: target.Setup(); break;
    case ParsedCommand::kPanelLeft: target.SetPanelLeft(command.value); break;
    case ParsedCommand::kPanelTop: target.SetPanelTop(command.value); break;
    case ParsedCommand::kZoom: target.ZoomPanel(command.value); break;
    case ParsedCommand::kExit: target.Exit(); break;
    case ParsedCommand::kRemoteShow: target.ShowRemote(); break;
    case ParsedCommand::kRemoteHide: target.HideRemote(); break;
    case ParsedCommand::kRemoteLeft: target.SetRemoteLeft(command.value); break;
    case ParsedCommand::kRemoteTop: target.SetRemoteTop(command.value); break;
    }
}

namespace {

// Commands that set a value: only the last one of a text counts.
bool Collapses(ParsedCommand::Kind kind) {
    switch (kind) {
    case ParsedCommand::kRoom:
    case ParsedCommand::kPanelLeft:
    case ParsedCommand::kPanelTop:
    case ParsedCommand::kZoom:
    case ParsedCommand::kRemoteLeft:
    case ParsedCommand::kRemoteTop:
        return true;
    default:
        return false;
    }
}

}  // namespace

CommandResult ExecuteCommand(std::string_view text, ICommandTarget &target) {
    ParsedText parsed;
    ParseCommands(text, parsed);
    CommandResult result;
    result.ignored = parsed.ignored;
    // All Ignored reports reach the target before the first command runs.
    for (int i = 0; i < parsed.skippedCount; ++i) target.Ignored(parsed.skipped[i].token, parsed.skipped[i].why);
    for (int i = 0; i < parsed.count; ++i) {
        const ParsedCommand &command = parsed.commands[i];
        bool later = false;
        // Panel and remote coordinates are different kinds and do not override each other. The
        // forward scan costs at most 64 by 64 comparisons.
        if (Collapses(command.kind))
            for (int j = i + 1; j < parsed.count && !later; ++j) later = parsed.commands[j].kind == command.kind;
        // In "ZOOM:150:SHOW:ZOOM:200:HIDE" the first ZOOM finds a later ZOOM and is counted as
        // collapsed. What runs is ShowPanel, ZoomPanel(200), HidePanel.
        if (later) {
            ++result.collapsed;
            continue;
        }
        RunCommand(command, target);
        ++result.executed;
    }
    return result;
}

CommandResult ExecuteCommand(const char *data, std::size_t size, ICommandTarget &target) {
    // A null pointer gives all-zero counts and no calls, whatever size says.
    if (data == nullptr) return {};
    std::string_view text(data, size);
    const std::size_t zero = text.find('\0');
    // Bytes after the first zero are never parsed, so "SHOW\0HIDE" only shows the panel.
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    return ExecuteCommand(text, target);
}
