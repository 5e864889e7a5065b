/*
 * Tests the command language end to end through RecordingTarget, which records each target call as
 * a string such as "SwitchRoom(3)". The Execute helper feeds a std::string through the raw-bytes
 * overload, so embedded zero bytes reach the interpreter. The tests cover token splitting, number
 * parsing, keyword-to-call mapping, dropped and clamped values, the command limit with large and
 * binary input, and collapsing of repeated settings.
 */
#include "command.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "recordingtarget.h"

namespace {

using Calls = std::vector<std::string>;

// Passing data and size keeps embedded zeros; a C-string overload would stop at the first one
// before the code under test sees it.
Calls Execute(const std::string &text) {
    RecordingTarget target;
    ExecuteCommand(text.data(), text.size(), target);
    return target.calls;
}

TEST(NextToken, TakesTokenAndColon) {
    struct Case {
        std::string_view text, token, rest;
    };
    // ":" gives an empty token and an empty rest, and "A::B" leaves ":B". A line end after the
    // colon stays in the rest rather than in the token.
    for (const Case &c : {Case{"ROOM:3", "ROOM", "3"}, Case{"ROOM", "ROOM", ""}, Case{":", "", ""},
                          Case{"", "", ""}, Case{"A::B", "A", ":B"}, Case{"SHOW:\r\n", "SHOW", "\r\n"}}) {
        std::string_view text = c.text;
        EXPECT_EQ(NextToken(text), c.token) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(ParseNumber, AcceptsDecimalAndHexWithinThirtyTwoBits) {
    struct Case {
        std::string_view token;
        int32_t value;
    };
    // "0000000000000000042" passes because leading zeros keep the value at 0 and never near the
    // limit. "0x80000000" reads as INT_MIN because hexadecimal may use all 32 bits.
    for (const Case &c : {Case{"0", 0}, Case{"42", 42}, Case{"  42", 42}, Case{"-7", -7}, Case{"+7", 7},
                          Case{" -0", 0}, Case{"0000000000000000042", 42}, Case{"$1F", 31}, Case{"$ff", 255},
                          Case{"0x10", 16}, Case{"0X10", 16}, Case{"-$10", -16}, Case{"2147483647", INT_MAX},
                          Case{"-2147483648", INT_MIN}, Case{"$7FFFFFFF", INT_MAX}, Case{"$FFFFFFFF", -1},
                          Case{"0x80000000", INT_MIN}}) {
        EXPECT_EQ(ParseNumber(c.token), std::optional<int32_t>(c.value)) << c.token;
    }
}

TEST(ParseNumber, RejectsEverythingElse) {
    // "$-1" fails because a sign is accepted only before the prefix. "$100000000" exceeds
    // 0xFFFFFFFF at its ninth digit, and "42 " fails on the trailing blank.
    for (std::string_view token :
         {"", " ", "-", "+", "$", "0x", "-$", "42 ", "3\r\n", "4 2", "\t5", "x10", "1e3", "$G", "0x1g", "--1", "+-1",
          "2147483648", "-2147483649", "99999999999999999999", "$100000000", "0x1FFFFFFFF", "$-1", "3.0"}) {
        EXPECT_EQ(ParseNumber(token), std::nullopt) << token;
    }
    // ParseNumberOr returns the fallback unchanged when the token is no number.
    EXPECT_EQ(ParseNumberOr("nope", 100), 100);
}

struct CommandCase {
    std::string text;
    Calls calls;
};

TEST(ExecuteCommand, CarriesOutEachCommandAsListed) {
    // In "ROOM:3\r\n" the argument token is "3\r\n", which is no number, so the room defaults to
    // 0. In "RC:RC:SHOW" the second RC is used up as an unknown sub token, which leaves SHOW for
    // the panel.
    const std::vector<CommandCase> cases = {
        {"SHOW", {"ShowPanel"}},
        {"HIDE", {"HidePanel"}},
        {"show", {}},
        {"Show", {}},
        {" SHOW", {}},
        // The line end belongs to the token unless a colon separates it.
        {"SHOW\r\n", {}},
        {"SHOW\n", {}},
        {"SHOW:\r\n", {"ShowPanel"}},
        {"ROOM:3", {"SwitchRoom(3)"}},
        {"ROOM:3\r\n", {"SwitchRoom(0)"}},
        {"ROOM:3:\r\n", {"SwitchRoom(3)"}},
        {"ROOM", {"SwitchRoom(0)"}},
        {"ROOM:", {"SwitchRoom(0)"}},
        {"ROOM: 3", {"SwitchRoom(3)"}},
        {"ROOM:$20", {"SwitchRoom(32)"}},
        {"ZOOM", {"ZoomPanel(100)"}},
        {"ZOOM:abc", {"ZoomPanel(100)"}},
        {"ZOOM:150:X:10:Y:20", {"ZoomPanel(150)", "SetPanelLeft(10)", "SetPanelTop(20)"}},
        {"X", {"SetPanelLeft(0)"}},
        {"Y:-40", {"SetPanelTop(-40)"}},
        {"RC:SHOW:RC:X:500:RC:Y:0", {"ShowRemote", "SetRemoteLeft(500)", "SetRemoteTop(0)"}},
        {"RC:HIDE", {"HideRemote"}},
        {"RC:X", {"SetRemoteLeft(0)"}},
        {"RC:ZOOM", {}},
        // The sub token is used up: "ZOOM" is not read as a command afterwards.
        {"RC:ZOOM:150", {}},
        {"RC:RC:SHOW", {"ShowPanel"}},
        {"RC", {}},
        {"RC:", {}},
        {"PARTY:2", {"Party(2)"}},
        {"PARTY", {"Party(0)"}},
        {"PARTY:-9", {"Party(-9)"}},
        {"SYSOFF", {"SystemOff"}},
        {"SETUP", {"Setup"}},
        {"EXIT:HIDE", {"Exit", "HidePanel"}},
        {"::", {}},
        {"", {}},
        {"RO", {}},
        {"OM:3", {}},
        // An argument token is always consumed, even when it is a keyword.
        {"ROOM:SHOW", {"SwitchRoom(0)"}},
        {"FOO:HIDE:BAR:SETUP", {"HidePanel", "Setup"}},
        {std::string("SHOW\0HIDE", 9), {"ShowPanel"}},
        {std::string("\0SHOW", 5), {}},
    };
    for (const CommandCase &c : cases) EXPECT_EQ(Execute(c.text), c.calls) << "text: " << c.text;
}

TEST(ExecuteCommand, DropsValuesThePanelCannotTake) {
    // "ROOM:$FFFFFFFF" reads as -1 and is dropped. "ROOM:4294967299" overflows, so the default 0
    // applies and lies in range. "ZOOM:2147483648" likewise falls back to 100, which is accepted.
    const std::vector<CommandCase> cases = {
        {"ROOM:32", {"SwitchRoom(32)"}},
        {"ROOM:0", {"SwitchRoom(0)"}},
        {"ROOM:33", {}},
        {"ROOM:-1", {}},
        {"ROOM:$FFFFFFFF", {}},
        // Overflowing numbers are no numbers: the default applies.
        {"ROOM:4294967299", {"SwitchRoom(0)"}},
        {"ZOOM:10", {"ZoomPanel(10)"}},
        {"ZOOM:500", {"ZoomPanel(500)"}},
        {"ZOOM:9", {}},
        {"ZOOM:0", {}},
        {"ZOOM:-150", {}},
        {"ZOOM:501", {}},
        {"ZOOM:2147483647", {}},
        {"ZOOM:2147483648", {"ZoomPanel(100)"}},
        {"ZOOM:0:SHOW", {"ShowPanel"}},
        {"X:99999:Y:-99999", {"SetPanelLeft(32767)", "SetPanelTop(-32768)"}},
        {"RC:X:-2147483648:RC:Y:2147483647", {"SetRemoteLeft(-32768)", "SetRemoteTop(32767)"}},
    };
    for (const CommandCase &c : cases) EXPECT_EQ(Execute(c.text), c.calls) << "text: " << c.text;
}

TEST(ExecuteCommand, HandlesLargeAndBinaryTexts) {
    // A full read of repeated commands is cut at the command limit; one of
    // every byte value does nothing.
    std::string many;
    while (many.size() + 5 <= 65536) many += "HIDE:";
    // The loop stops at 65535 bytes, which is 13107 "HIDE:" pieces. The first 64 run and 13107 -
    // 64 = 13043 are reported as ignored.
    RecordingTarget full;
    const CommandResult result = ExecuteCommand(many.data(), many.size(), full);
    EXPECT_EQ(full.calls.size(), std::size_t(kMaxCommandsPerText));
    EXPECT_EQ(result.executed, kMaxCommandsPerText);
    EXPECT_EQ(result.ignored, int(many.size() / 5) - kMaxCommandsPerText);

    std::string bytes;
    for (int i = 1; i < 256; ++i) bytes += static_cast<char>(i);
    // The bytes start at 1, so nothing is cut at a zero. The colon byte inside each copy splits
    // the text into long tokens, none of which equals a keyword.
    EXPECT_TRUE(Execute(bytes + ":" + bytes).empty());

    RecordingTarget target;
    // A null pointer with size 0 must make no call at all.
    ExecuteCommand(nullptr, 0, target);
    EXPECT_TRUE(target.calls.empty());
}

TEST(ExecuteCommand, RepeatedSettingsCollapseToTheirLastValue) {
    // "RC:ZOOM:1:RC:ZOOM:2" makes no call: each RC consumes ZOOM as its sub token, and 1 and 2 are
    // then skipped as no commands.
    const std::vector<CommandCase> cases = {
        {"ZOOM:100:ZOOM:500:ZOOM:150", {"ZoomPanel(150)"}},
        {"X:1:Y:2:X:3:Y:4", {"SetPanelLeft(3)", "SetPanelTop(4)"}},
        {"RC:X:1:RC:Y:2:RC:X:3:RC:Y:4", {"SetRemoteLeft(3)", "SetRemoteTop(4)"}},
        {"ROOM:1:ROOM:2:ROOM:3", {"SwitchRoom(3)"}},
        // Each is carried out at the place of its last occurrence.
        {"ZOOM:150:SHOW:ZOOM:200:HIDE", {"ShowPanel", "ZoomPanel(200)", "HidePanel"}},
        {"ROOM:1:PARTY:2:ROOM:3:PARTY:4", {"Party(2)", "SwitchRoom(3)", "Party(4)"}},
        // Dropped values are no occurrence; panel and remote coordinates are apart.
        {"ROOM:3:ROOM:99", {"SwitchRoom(3)"}},
        {"ZOOM:150:ZOOM:0", {"ZoomPanel(150)"}},
        {"X:5:RC:X:6", {"SetPanelLeft(5)", "SetRemoteLeft(6)"}},
        // Commands without a value are all kept.
        {"SHOW:SHOW:PARTY:1:PARTY:1:SYSOFF:SYSOFF", {"ShowPanel", "ShowPanel", "Party(1)", "Party(1)", "SystemOff",
                                                      "SystemOff"}},
        {"RC:ZOOM:1:RC:ZOOM:2", {}},
    };
    for (const CommandCase &c : cases) EXPECT_EQ(Execute(c.text), c.calls) << "text: " << c.text;
}

TEST(ExecuteCommand, ALongTextIsCutAtTheCommandLimitBeforeCollapsing) {
    // 3,000 zoom pairs: the first 64 commands count, the last of them wins.
    std::string pairs;
    // This gives 6000 ZOOM commands. The 64 kept alternate 100 and 500, so the 64th is ZOOM:500
    // and wins; 63 are collapsed and 5936 are ignored.
    for (int i = 0; i < 3000; ++i) pairs += "ZOOM:100:ZOOM:500:";
    RecordingTarget target;
    const CommandResult result = ExecuteCommand(pairs, target);
    EXPECT_EQ(target.calls, Calls{"ZoomPanel(500)"});
    EXPECT_EQ(result.executed, 1);
    EXPECT_EQ(result.collapsed, kMaxCommandsPerText - 1);
    EXPECT_EQ(result.ignored, 6000 - kMaxCommandsPerText);

    // Junk tokens do not count; the 65th command is the first one ignored.
    std::string text;
    // The 500 junk tokens use no command slots, and only 8 of them are recorded. The 64 PARTY
    // commands fill the limit, so EXIT is the first one ignored. PARTY does not collapse, so all
    // 64 calls run, ending with Party(63).
    for (int i = 0; i < 500; ++i) text += "junk:";
    for (int i = 0; i < kMaxCommandsPerText; ++i) text += "PARTY:" + std::to_string(i) + ":";
    text += "EXIT";
    EXPECT_EQ(Execute(text).size(), std::size_t(kMaxCommandsPerText));
    EXPECT_EQ(Execute(text).back(), "Party(63)");
}

}  // namespace
