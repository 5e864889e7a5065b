// Scrolling texts: slot handling, the step rhythm and bounded fields, against a
// display stand-in that cuts texts to a number of characters per item.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../tools/kelrender_script.h"
#include "keldisplay.h"
#include "kelgraphic.h"
#include "kelscroll.h"

namespace {

struct Shown {
    int tick;
    int item;
    std::string text;  // what was drawn, after cutting
};

// Cuts a text to `capacity[item]` characters the way the display model does:
// the last kept character becomes the truncation mark.
struct FakeDisplay {
    std::map<int, size_t> capacity;
    std::vector<Shown> shown;
    int tick = 0;

    static void Show(void *context, int32_t item, uint8_t *text) {
        auto *self = static_cast<FakeDisplay *>(context);
        size_t cap = self->capacity.count(item) ? self->capacity[item] : 255;
        size_t n = strnlen(reinterpret_cast<char *>(text), 255);
        if (n > 0 && text[n - 1] == 0x01) text[--n] = 0;  // the marker takes no room
        if (n > cap) {
            text[cap - 1] = 0xDF;
            text[cap] = 0;
        }
        self->shown.push_back({self->tick, item, reinterpret_cast<char *>(text)});
    }
};

class ScrollTest : public ::testing::Test {
protected:
    FakeDisplay display;
    TKelScroll scroll{&FakeDisplay::Show, &display};

    void Define(uint8_t item, uint8_t delay, const char *prefix, uint8_t marker = 0) {
        scroll.Define(item, delay, marker, reinterpret_cast<const uint8_t *>(prefix), strlen(prefix) + 1);
    }
    void Append(uint8_t item, const std::string &text) {
        scroll.Append(item, reinterpret_cast<const uint8_t *>(text.c_str()), text.size() + 1);
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            ++display.tick;
            scroll.Tick();
        }
    }
    std::vector<int> TicksShown() const {
        std::vector<int> t;
        for (const auto &s : display.shown) t.push_back(s.tick);
        return t;
    }
};

TEST_F(ScrollTest, LongTextAdvancesWithHeldFirstAndLastViews) {
    display.capacity[73] = 5;
    Define(73, 2, "");
    Append(73, "ABCDEFG");  // needs two steps until its end fits
    Ticks(20);
    ASSERT_GE(display.shown.size(), 5u);
    // From 0 at once, from 1 five ticks later, from 2 (fits) two ticks later,
    // from 0 again five ticks after that.
    EXPECT_EQ(display.shown[0].tick, 1);
    EXPECT_EQ(display.shown[0].text, "ABCD\xDF");
    EXPECT_EQ(display.shown[1].tick, 6);
    EXPECT_EQ(display.shown[1].text, "BCDE\xDF");
    EXPECT_EQ(display.shown[2].tick, 8);
    EXPECT_EQ(display.shown[2].text, "CDEFG");
    EXPECT_EQ(display.shown[3].tick, 13);
    EXPECT_EQ(display.shown[3].text, "ABCD\xDF");
    EXPECT_EQ(display.shown[4].tick, 18);
}

TEST_F(ScrollTest, FittingTextIsRedrawnEveryDelayPlusThreeTicksAndNeverAdvances) {
    display.capacity[73] = 20;
    Define(73, 4, "> ");
    Append(73, "short");
    Ticks(22);
    EXPECT_EQ(TicksShown(), (std::vector<int>{1, 8, 15, 22}));
    for (const auto &s : display.shown) EXPECT_EQ(s.text, "> short");
    EXPECT_EQ(scroll.GetSlot(0).position, 0);
}

TEST_F(ScrollTest, DefineTwiceReusesTheSlotAndRestartsIt) {
    display.capacity[73] = 3;
    Define(73, 1, "");
    Append(73, "ABCDEFGH");
    Ticks(6);
    ASSERT_GT(scroll.GetSlot(0).position, 0);
    Define(73, 1, "P");
    const auto &slot = scroll.GetSlot(0);
    EXPECT_EQ(slot.itemId, 73);
    EXPECT_EQ(slot.position, 0);
    EXPECT_EQ(slot.text[0], 0);
    EXPECT_EQ(scroll.GetSlot(1).itemId, 0);
    // Without text nothing is shown.
    display.shown.clear();
    Ticks(10);
    EXPECT_TRUE(display.shown.empty());
    Append(73, "xy");
    Ticks(1);
    ASSERT_EQ(display.shown.size(), 1u);
    EXPECT_EQ(display.shown[0].text, "Pxy");
}

TEST_F(ScrollTest, SlotsAreLimitedAndStopFreesThem) {
    for (uint8_t item : {11, 12, 13, 14, 15}) Define(item, 1, "");
    for (uint8_t item : {11, 12, 13, 14, 15, 16}) Append(item, "t");
    Ticks(1);
    std::vector<int> items;
    for (const auto &s : display.shown) items.push_back(s.item);
    EXPECT_EQ(items, (std::vector<int>{11, 12, 13, 14}));  // the fifth was ignored

    scroll.Stop(12);
    EXPECT_EQ(scroll.GetSlot(1).itemId, 0);
    Define(15, 1, "");  // takes the freed slot
    EXPECT_EQ(scroll.GetSlot(1).itemId, 15);
    scroll.Stop(0);
    for (int i = 0; i < TKelScroll::kSlots; ++i) EXPECT_EQ(scroll.GetSlot(i).itemId, 0);
    display.shown.clear();
    Ticks(10);
    EXPECT_TRUE(display.shown.empty());
}

TEST_F(ScrollTest, FieldsAreCutAndTheMarkerIsAppended) {
    Define(73, 1, "0123456789ABCDEFGHIJ", 1);  // prefix of 20 characters
    Append(73, std::string(40, 'a'));
    Append(73, std::string(40, 'b'));  // 80 characters in all
    const auto &slot = scroll.GetSlot(0);
    EXPECT_STREQ(reinterpret_cast<const char *>(slot.prefix), "0123456789ABCDEF");
    EXPECT_EQ(strlen(reinterpret_cast<const char *>(slot.text)), 63u);

    uint8_t seen[256];
    struct Capture {
        uint8_t *out;
        static void Show(void *c, int32_t, uint8_t *text) { memcpy(static_cast<Capture *>(c)->out, text, 256); }
    } capture{seen};
    TKelScroll raw(&Capture::Show, &capture);
    raw.Define(73, 1, 1, reinterpret_cast<const uint8_t *>("P:"), 3);
    raw.Append(73, reinterpret_cast<const uint8_t *>("abc"), 4);
    raw.Tick();
    EXPECT_EQ(std::string(reinterpret_cast<char *>(seen)), "P:abc\x01");

    // Texts without a terminator are read only as far as they are allowed.
    const uint8_t noTerminator[4] = {'w', 'x', 'y', 'z'};
    raw.Define(74, 1, 0, noTerminator, sizeof noTerminator);
    raw.Append(74, noTerminator, 2);
    EXPECT_STREQ(reinterpret_cast<const char *>(raw.GetSlot(1).prefix), "wxyz");
    EXPECT_STREQ(reinterpret_cast<const char *>(raw.GetSlot(1).text), "wx");
}

TEST_F(ScrollTest, PrefixThatNeverFitsKeepsThePositionInsideTheText) {
    display.capacity[73] = 4;
    Define(73, 0, "0123456789");
    Append(73, "abc");
    for (int i = 0; i < 300; ++i) {
        Ticks(1);
        const auto &slot = scroll.GetSlot(0);
        ASSERT_GE(slot.position, 0);
        ASSERT_LE(slot.position, 3);
    }
}

TEST_F(ScrollTest, LongDelayDoesNotWrapTheCountdown) {
    display.capacity[73] = 2;
    Define(73, 254, "");
    Append(73, "abcdef");
    Ticks(1);
    EXPECT_EQ(scroll.GetSlot(0).countdown, 255);  // 254 + 3 held ticks, kept at the field's limit
}

TEST(ScrollOnDisplay, CutByTheDisplayModelMovesOn) {
    TKelGraphic graphic(nullptr, 0, 0, nullptr, nullptr);
    graphic.SetZoom(0, 100);
    TKelDisplay display(graphic);
    TKelScroll scroll(display);
    const std::string longText(60, 'W');
    scroll.Define(73, 1, 0, reinterpret_cast<const uint8_t *>(""), 1);
    scroll.Append(73, reinterpret_cast<const uint8_t *>(longText.c_str()), longText.size() + 1);
    scroll.Tick();
    EXPECT_EQ(scroll.GetSlot(0).position, 1);
    // A short text fits and stays at the start.
    scroll.Define(74, 1, 0, reinterpret_cast<const uint8_t *>(""), 1);
    scroll.Append(74, reinterpret_cast<const uint8_t *>("ok"), 3);
    scroll.Tick();
    EXPECT_EQ(scroll.GetSlot(1).position, 0);
}

TEST(ScrollThroughTheLibrary, TicksMoveTheTextWithItsRhythm) {
    kelrender::Session session;
    session.SetZoom(0);
    std::string error;
    ASSERT_TRUE(kelrender::RunScript(session,
                                     "power on\n"
                                     "FF FF 87 49 02 00 \"> \" 00\n"
                                     "FF FF 88 49 \"A song title that does not fit its row\" 00\n",
                                     error))
        << error;
    std::vector<std::string> screens;
    for (int tick = 1; tick <= 8; ++tick) {
        session.Exec(OP_TICK);
        screens.push_back(kelrender::Dump(session.Grab()));
    }
    // Drawn at the first tick, held five ticks, then one step every two ticks.
    EXPECT_NE(screens[0].find('#', 44 * 241), std::string::npos);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(screens[i], screens[0]) << "tick " << i + 1;
    EXPECT_NE(screens[5], screens[0]);
    EXPECT_EQ(screens[6], screens[5]);
    EXPECT_NE(screens[7], screens[5]);

    // A text item for the same item stops it.
    ASSERT_TRUE(kelrender::RunScript(session, "text 73 \"Stopped\"\n", error)) << error;
    const std::string stopped = kelrender::Dump(session.Grab());
    for (int i = 0; i < 12; ++i) session.Exec(OP_TICK);
    EXPECT_EQ(kelrender::Dump(session.Grab()), stopped);
}

}  // namespace
