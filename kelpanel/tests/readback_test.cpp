// Reading the display back as text through the shared library's exports: item texts
// with their boxes and kinds (OP_GET_ITEM_TEXT) and soft-key labels with their
// symbols (OP_GET_SOFTKEY), as a host that presents the display in words sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kelpanel.h"

namespace {

struct Panel {
    void *h = KELLIB_Open(nullptr, nullptr, 0, 41, 24);
    ~Panel() { KELLIB_Close(h); }

    // One packet of the central unit for room 0 (group 1), address byte first.
    void packet(std::initializer_list<int> head, const std::string &text = {}, bool terminate = true) {
        uint8_t block[256] = {};
        size_t n = 0;
        for (int b : head) block[n++] = uint8_t(b);
        std::memcpy(block + n, text.data(), text.size());
        n += text.size();
        if (terminate) block[n] = 0;
        KELLIB_Packet(h, block, int32_t(n));
    }
    void text(int item, const std::string &t) { packet({0x81, 0xFF, 0x82, item}, t); }
    void softKey(int n, int symbol, const std::string &label) { packet({0x81, 0xFF, 0x80, n, 0, 0, 0, 0, symbol}, label); }

    // Null stays distinguishable from "".
    struct Read {
        bool exists;
        std::string text;
        KelItemInfo info;
    };
    Read item(intptr_t id) {
        KelItemInfo info{-1, -1, -1, -1, -1};
        const auto *t = reinterpret_cast<const char *>(KELLIB_Exec(h, OP_GET_ITEM_TEXT, id, reinterpret_cast<intptr_t>(&info)));
        return {t != nullptr, t ? t : "", info};
    }
    std::string itemText(intptr_t id) { return item(id).text; }
    int kind(intptr_t id) { return item(id).info.kind; }
};

TEST(ReadBack, IdsOutsideTheTableGiveNullAndTouchNothing) {
    Panel p;
    KelItemInfo info{7, 7, 7, 7, 7};
    for (intptr_t id : {intptr_t(0), intptr_t(9), intptr_t(20), intptr_t(43), intptr_t(125), intptr_t(-1),
                        intptr_t(0x100 + 22), intptr_t(INT32_MAX) + 22}) {
        EXPECT_EQ(KELLIB_Exec(p.h, OP_GET_ITEM_TEXT, id, reinterpret_cast<intptr_t>(&info)), 0) << id;
        EXPECT_EQ(info.left + info.top + info.right + info.bottom + info.kind, 35) << id;
    }
    int32_t symbol = 99;
    for (intptr_t k : {intptr_t(-1), intptr_t(8), intptr_t(0x100)})
        EXPECT_EQ(KELLIB_Exec(p.h, OP_GET_SOFTKEY, k, reinterpret_cast<intptr_t>(&symbol)), 0) << k;
    EXPECT_EQ(symbol, 99);
    // Null out-pointers are allowed; a null handle reads nothing.
    EXPECT_NE(KELLIB_Exec(p.h, OP_GET_ITEM_TEXT, 22, 0), 0);
    EXPECT_NE(KELLIB_Exec(p.h, OP_GET_SOFTKEY, 0, 0), 0);
    EXPECT_EQ(KELLIB_Exec(nullptr, OP_GET_ITEM_TEXT, 22, 0), 0);
    // Codes after the new ones are still unknown.
    EXPECT_EQ(KELLIB_Exec(p.h, 33, 22, 0), 0);
}

TEST(ReadBack, ANewPanelShowsNothingAndGivesTheFixedBoxes) {
    Panel p;
    const struct {
        int id;
        KelItemInfo box;  // kind left out
    } cases[] = {{22, {67, 2, 173, 14, 0}}, {121, {2, 116, 76, 126, 0}}, {11, {77, 19, 163, 29, 0}}};
    for (const auto &c : cases) {
        const Panel::Read r = p.item(c.id);
        EXPECT_TRUE(r.exists);
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(r.info.kind, KEL_ITEM_EMPTY);
        EXPECT_EQ(r.info.left, c.box.left);
        EXPECT_EQ(r.info.top, c.box.top);
        EXPECT_EQ(r.info.right, c.box.right);
        EXPECT_EQ(r.info.bottom, c.box.bottom);
    }
    int32_t symbol = -1;
    EXPECT_STREQ(reinterpret_cast<const char *>(KELLIB_Exec(p.h, OP_GET_SOFTKEY, 3, reinterpret_cast<intptr_t>(&symbol))), "");
    EXPECT_EQ(symbol, 0);
}

TEST(ReadBack, TextsAreWholeInTheHostCodePageWithTheirBoxes) {
    Panel p;
    p.text(22, "Hello");
    Panel::Read r = p.item(22);
    EXPECT_EQ(r.text, "Hello");
    EXPECT_EQ(r.info.kind, KEL_ITEM_TEXT);
    EXPECT_EQ(r.info.left, 67);
    EXPECT_EQ(r.info.top, 2);
    EXPECT_EQ(r.info.right, 173);
    EXPECT_EQ(r.info.bottom, 14);  // bold row

    // Longer than the box: drawn shortened, read whole.
    const std::string longText = "A text far too long for the footer field";
    p.text(121, longText);
    EXPECT_EQ(p.itemText(121), longText);
    EXPECT_EQ(p.item(121).info.bottom, 126);

    // The split byte becomes a tab; panel characters become host characters (0x82 is e acute).
    p.text(11, "Track 7\x01" "3:45");
    EXPECT_EQ(p.itemText(11), "Track 7\t3:45");
    p.text(12, "Caf\x82");
    EXPECT_EQ(p.itemText(12), "Caf\xE9");

    // An empty text clears the item.
    p.text(22, "");
    EXPECT_EQ(p.kind(22), KEL_ITEM_EMPTY);
}

TEST(ReadBack, SoftKeysGiveLabelAndSymbol) {
    Panel p;
    p.softKey(3, 64, "Bass");
    p.softKey(4, 0x1E, "");
    int32_t symbol = -1;
    EXPECT_STREQ(reinterpret_cast<const char *>(KELLIB_Exec(p.h, OP_GET_SOFTKEY, 2, reinterpret_cast<intptr_t>(&symbol))), "Bass");
    EXPECT_EQ(symbol, 64);
    EXPECT_STREQ(reinterpret_cast<const char *>(KELLIB_Exec(p.h, OP_GET_SOFTKEY, 3, reinterpret_cast<intptr_t>(&symbol))), "");
    EXPECT_EQ(symbol, 0x1E);
    // The item of a soft key is its whole row: tab at the edge and label.
    const Panel::Read left = p.item(3), right = p.item(4);
    EXPECT_EQ(left.text, "Bass");
    EXPECT_EQ(left.info.kind, KEL_ITEM_SOFTKEY);
    EXPECT_EQ(left.info.left, 0);
    EXPECT_EQ(left.info.right, 76);
    EXPECT_EQ(left.info.top, 45);
    EXPECT_EQ(right.info.left, 164);
    EXPECT_EQ(right.info.right, 240);
    // A symbol without a picture reads as none.
    p.softKey(5, 91, "Odd");
    KELLIB_Exec(p.h, OP_GET_SOFTKEY, 4, reinterpret_cast<intptr_t>(&symbol));
    EXPECT_EQ(symbol, 0);
}

TEST(ReadBack, PicturesAndBarsReadAsTheirValues) {
    Panel p;
    const struct {
        int item;
        std::vector<int> bytes;
        const char *text;
        int kind;
    } cases[] = {
        {41, {7}, "07", KEL_ITEM_NUMBER},   {41, {100}, "--", KEL_ITEM_NUMBER},
        {41, {131}, "3-", KEL_ITEM_NUMBER}, {41, {0}, "", KEL_ITEM_NUMBER},
        {42, {5}, "5", KEL_ITEM_DIAL},      {44, {0x21, 1}, "", KEL_ITEM_LAYOUT},
        {111, {22}, "22", KEL_ITEM_METER},  {23, {3, 0xFD, 9}, "-3", KEL_ITEM_BAR},
        {23, {3, 0, 200}, "", KEL_ITEM_EMPTY},  // too wide a bar draws nothing
    };
    for (const auto &c : cases) {
        uint8_t block[256] = {0x81, 0xFF, 0x82, uint8_t(c.item)};
        for (size_t i = 0; i < c.bytes.size(); ++i) block[4 + i] = uint8_t(c.bytes[i]);
        KELLIB_Packet(p.h, block, 256);
        EXPECT_EQ(p.itemText(c.item), c.text) << c.item << " " << c.bytes[0];
        EXPECT_EQ(p.kind(c.item), c.kind) << c.item << " " << c.bytes[0];
    }
    // The room status's volume shows in the meter.
    p.packet({0x81, 0xFF, 0xA3, 0x00, 1, 0, 33}, {}, false);
    EXPECT_EQ(p.itemText(111), "33");
    // The ticker reads as it is shown.
    for (char c : std::string("News")) p.packet({0x81, 0xFF, 0x82, 45, 0x02, c});
    EXPECT_EQ(p.itemText(45), "News");
    EXPECT_EQ(p.kind(45), KEL_ITEM_TICKER);
}

TEST(ReadBack, ClearedAndCoveredItemsReadEmpty) {
    Panel p;
    p.text(22, "Title");
    p.softKey(1, 3, "Play");
    p.text(11, "Row one");
    p.text(12, "Row two");
    p.text(13, "Row three");
    // A row of the 8-row list covers parts of rows 11 and 12 of the 9-row list.
    p.text(31, "Other list");
    EXPECT_EQ(p.kind(11), KEL_ITEM_EMPTY);
    EXPECT_EQ(p.kind(12), KEL_ITEM_EMPTY);
    EXPECT_EQ(p.itemText(13), "Row three");
    // The page clear empties the list column only.
    p.packet({0x81, 0xFF, 0x89});
    EXPECT_EQ(p.kind(31), KEL_ITEM_EMPTY);
    EXPECT_EQ(p.kind(13), KEL_ITEM_EMPTY);
    EXPECT_EQ(p.itemText(22), "Title");
    EXPECT_EQ(p.itemText(1), "Play");
    // A new zoom redraws the frame: nothing is left.
    KELLIB_Exec(p.h, OP_ZOOM, 150, 100);
    EXPECT_EQ(p.kind(22), KEL_ITEM_EMPTY);
    EXPECT_EQ(p.kind(1), KEL_ITEM_EMPTY);
}

TEST(ReadBack, AScrollingTextReadsWhole) {
    Panel p;
    p.packet({0x81, 0xFF, 0x87, 45, 1, 0}, "In: ");  // item 45, one tick a step, no marker
    p.packet({0x81, 0xFF, 0x88, 45}, "a long scrolling text that cannot fit");
    for (int i = 0; i < 12; ++i) KELLIB_Exec(p.h, OP_TICK, 0, 0);
    EXPECT_EQ(p.itemText(45), "In: a long scrolling text that cannot fit");
}

TEST(ReadBack, TextsBelongToTheirInstance) {
    Panel a, b;
    a.text(22, "First");
    b.text(22, "Second");
    const char *ta = reinterpret_cast<const char *>(KELLIB_Exec(a.h, OP_GET_ITEM_TEXT, 22, 0));
    const char *tb = reinterpret_cast<const char *>(KELLIB_Exec(b.h, OP_GET_ITEM_TEXT, 22, 0));
    EXPECT_STREQ(ta, "First");
    EXPECT_STREQ(tb, "Second");
}

}  // namespace
