// The control command language: texts of colon-separated tokens such as
// "ROOM:3" or "ZOOM:150:X:10:Y:20:SHOW", each received text carried out on its own.
//
// Rules:
//   - A text ends at its first zero byte. It is cut into tokens at every ':'.
//   - Tokens are compared with the keywords exactly: same case, no blanks or line
//     ends removed. A token that is no keyword is skipped silently.
//   - Keywords: HIDE, SHOW, ROOM n, PARTY n, SYSOFF, SETUP, X n, Y n, ZOOM n,
//     EXIT, RC sub. "RC" takes one sub-command token: HIDE, SHOW, X n or Y n;
//     any other sub token is consumed and does nothing.
//   - A keyword with a number takes the next token (empty when the text has
//     ended) and reads it with ParseNumber; what is not a number gives the
//     default: 100 for ZOOM, 0 for the others. The command is carried out.
//   - Values the panel cannot take are dropped, the command does nothing:
//     ROOM outside 0..32, ZOOM outside kMinZoomPercent..kMaxZoomPercent.
//     X and Y are clamped to kMinCoordinate..kMaxCoordinate (the range a window
//     position can have on the display server).
//   - Everything in the text is carried out in order, also after EXIT.
//   - Nothing is kept between texts: a command split over two texts is not
//     recognised.
//   - Bounds, so that one text cannot keep the program busy: a text carries
//     at most kMaxCommandsPerText commands (keywords with their arguments;
//     tokens that are no keyword do not count); the rest is ignored and
//     reported in the result. Among those, repeated ZOOM, X, Y, RC X, RC Y
//     and ROOM collapse to their last value: only the last one of each is
//     carried out, at its own place in the order. Values that are dropped
//     (see above) do not count as an occurrence.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

class ICommandTarget;

inline constexpr int32_t kMinRoom = 0;
inline constexpr int32_t kMaxRoom = 32;
inline constexpr int32_t kMinZoomPercent = 10;
inline constexpr int32_t kMaxZoomPercent = 500;
inline constexpr int32_t kMinCoordinate = -32768;
inline constexpr int32_t kMaxCoordinate = 32767;

// Removes the first token and the ':' after it from text and returns the token.
// Without a ':' the whole text is the token and text becomes empty.
std::string_view NextToken(std::string_view &text);

// Reads a token as a 32-bit signed integer:
//   optional leading spaces, an optional '+' or '-', then either decimal digits,
//   or '$', "0x" or "0X" followed by hexadecimal digits (upper or lower case).
// Nothing may follow the digits (a trailing blank or line end makes it no number).
// Decimal values must lie in INT32_MIN..INT32_MAX; hexadecimal values may use
// all 32 bits (0xFFFFFFFF reads as -1) and are negated after a '-'.
// Returns nullopt for anything else: empty, no digits, other characters, a
// value that does not fit in 32 bits.
std::optional<int32_t> ParseNumber(std::string_view token);

// ParseNumber with a default for what is not a number.
int32_t ParseNumberOr(std::string_view token, int32_t fallback);

inline constexpr int kMaxCommandsPerText = 64;

// One command as read from a text, with its checked value.
struct ParsedCommand {
    enum Kind : uint8_t {
        kShow, kHide, kRoom, kParty, kSystemOff, kSetup, kPanelLeft, kPanelTop, kZoom, kExit,
        kRemoteShow, kRemoteHide, kRemoteLeft, kRemoteTop,
    };
    Kind kind;
    int32_t value;  // 0 for commands without a number
};

// The commands of one text, at most kMaxCommandsPerText, in order; commands
// whose value is dropped are left out. ignored counts the commands that came
// after the limit.
struct ParsedText {
    ParsedCommand commands[kMaxCommandsPerText];
    int count = 0;
    int ignored = 0;
    // The first tokens that did nothing (no keyword, or a value the panel
    // cannot take), for diagnostics; `token` points into the parsed text.
    struct Skipped {
        std::string_view token;
        const char *why;
    };
    static constexpr int kMaxSkipped = 8;
    Skipped skipped[kMaxSkipped];
    int skippedCount = 0;
};

// Reads the commands of a text without carrying them out.
void ParseCommands(std::string_view text, ParsedText &out);

// Carries out one command on target.
void RunCommand(const ParsedCommand &command, ICommandTarget &target);

// What ExecuteCommand did with a text.
struct CommandResult {
    int executed = 0;   // calls made on the target
    int collapsed = 0;  // repeated commands left out in favour of a later one
    int ignored = 0;    // commands beyond kMaxCommandsPerText
};

// Carries out the commands of one received text on target (see the rules above).
CommandResult ExecuteCommand(std::string_view text, ICommandTarget &target);
// The same for raw bytes; the text ends at the first zero byte.
CommandResult ExecuteCommand(const char *data, std::size_t size, ICommandTarget &target);
