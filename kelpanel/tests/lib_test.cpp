// The library frame: opening and closing, the repaint hook, window mode and the
// dispatch of KELLIB_Exec.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kelgraphic.h"
#include "kellib.h"
#include "kelpanel.h"
#include "kelresources.h"

namespace {

// One callback invocation as Host records it. data keeps the raw pointer so tests can compare it
// with the surface's address, while text holds copied bytes for later checks.
struct Event {
    intptr_t code;
    const void *data;
    std::string text;  // texts and packets copied while they are valid
    intptr_t value;
};

// Receives the library callback through the user value, which is the Host's own address.
// beforeOpen runs parallel to events, with one flag per event telling whether it arrived before
// KELLIB_Open returned.
struct Host {
    std::vector<Event> events;
    bool open = false;  // set once KELLIB_Open has returned
    std::vector<bool> beforeOpen;
    // For EV_SEND, value is the packet length and exactly that many bytes are copied, so zero
    // bytes inside a packet survive. Any other event with data, except EV_REPAINT whose data is an
    // image, is copied as a zero-terminated string.
    static void Callback(intptr_t user, intptr_t event, const void *data, intptr_t value) {
        auto *h = reinterpret_cast<Host *>(user);
        std::string copy;
        if (event == EV_SEND && data)
            copy.assign(static_cast<const char *>(data), size_t(value));
        else if (data && event != EV_REPAINT)
            copy = static_cast<const char *>(data);
        h->events.push_back({event, data, copy, value});
        h->beforeOpen.push_back(!h->open);
    }
    // Returns copies of the recorded events with the given code, in arrival order.
    std::vector<Event> Of(intptr_t code) const {
        std::vector<Event> v;
        for (const Event &e : events)
            if (e.code == code) v.push_back(e);
        return v;
    }
};

// Opens one library instance for the test's lifetime and closes it in the destructor. The default
// position 41,24 is the display's origin in window coordinates, which the invalidate and paint
// checks rely on.
struct Lib {
    Host host;
    void *handle;
    // host is declared before handle, so it is already constructed when KELLIB_Open runs in this
    // initializer and can take the events raised during the open.
    explicit Lib(const KelHostWindow *window = nullptr, int32_t x = 41, int32_t y = 24)
        : handle(KELLIB_Open(window, &Host::Callback, reinterpret_cast<intptr_t>(&host), x, y)) {
        host.open = true;
    }
    ~Lib() { KELLIB_Close(handle); }
    // Casts the opaque handle back, so the handle is taken to be the TKelLib object's address.
    TKelLib &lib() { return *static_cast<TKelLib *>(handle); }
    intptr_t exec(intptr_t op, intptr_t p1 = 0, intptr_t p2 = 0) { return KELLIB_Exec(handle, op, p1, p2); }
};

TEST(LibOpen, WindowlessRaisesRepaintWithTheSurfaceFromConstructionOn) {
    Lib l;
    ASSERT_NE(l.handle, nullptr);
    const auto repaints = l.host.Of(EV_REPAINT);
    ASSERT_FALSE(repaints.empty());
    EXPECT_EQ(l.host.events.front().code, EV_REPAINT);  // the renderer's first request
    // The first event arrives while KELLIB_Open is still running, so a host must accept callbacks
    // before it holds the handle.
    EXPECT_TRUE(l.host.beforeOpen.front());
    for (const Event &e : repaints) {
        ASSERT_EQ(e.data, &l.lib().Graphic().Surface());
        EXPECT_EQ(e.value, 0);
    }
    const auto *img = static_cast<const KelImage *>(repaints.front().data);
    // 1200 x 640 is the 240 x 128 display five times over.
    EXPECT_EQ(img->width, 1200);
    EXPECT_EQ(img->height, 640);
    // The state machine's opening events follow, still before the call returns.
    const auto cleared = l.host.Of(EV_ROOMS_CLEARED);
    ASSERT_EQ(cleared.size(), 1u);
    // The last recorded event still came before the open returned, so every opening event is
    // raised inside KELLIB_Open.
    EXPECT_TRUE(l.host.beforeOpen.back());

    // Every later repaint request raises the event again.
    const size_t before = l.host.Of(EV_REPAINT).size();
    // A single FillArea raises exactly one more repaint.
    l.lib().Graphic().FillArea(0, 0, 1, 1);
    EXPECT_EQ(l.host.Of(EV_REPAINT).size(), before + 1);
}

TEST(LibOpen, WindowModeInvalidatesAndRaisesNoRepaint) {
    struct Win {
        std::vector<std::array<int32_t, 4>> rects;
    } win;
    // The three fields are the context, the invalidate callback and the clipboard callback. This
    // test leaves the clipboard callback null.
    KelHostWindow record{&win,
                         [](void *c, int32_t l, int32_t t, int32_t r, int32_t b) {
                             static_cast<Win *>(c)->rects.push_back({l, t, r, b});
                         },
                         nullptr};
    Lib l(&record);
    ASSERT_NE(l.handle, nullptr);
    EXPECT_TRUE(l.host.Of(EV_REPAINT).empty());
    ASSERT_FALSE(win.rects.empty());
    // Left, top, right, bottom at zoom 1: 41 + 240 = 281 and 24 + 128 = 152.
    EXPECT_EQ(win.rects.front(), (std::array<int32_t, 4>{41, 24, 281, 152}));
    EXPECT_FALSE(l.host.Of(EV_ROOMS_CLEARED).empty());  // the callback still gets the other events
    l.exec(OP_ZOOM, 200, 100);
    win.rects.clear();
    l.lib().Graphic().FillArea(1, 2, 3, 4);
    ASSERT_EQ(win.rects.size(), 1u);
    // The window origin is scaled along with the area: (41+1)*2 = 84, (24+2)*2 = 52, (41+1+3)*2 =
    // 90 and (24+2+4)*2 = 60, with the last two FillArea arguments acting as width and height.
    EXPECT_EQ(win.rects[0], (std::array<int32_t, 4>{84, 52, 90, 60}));
}

TEST(LibOpen, CloseRaisesNothingAndNullIsHarmless) {
    Host host;
    void *h = KELLIB_Open(nullptr, &Host::Callback, reinterpret_cast<intptr_t>(&host), 0, 0);
    ASSERT_NE(h, nullptr);
    const size_t n = host.events.size();
    KELLIB_Close(h);
    // Closing raises no callback at all.
    EXPECT_EQ(host.events.size(), n);
    // Close, Exec and Packet all accept a null handle, and Exec then returns 0.
    KELLIB_Close(nullptr);
    EXPECT_EQ(KELLIB_Exec(nullptr, OP_GET_ROOM, 0, 0), 0);
    KELLIB_Packet(nullptr, nullptr, 0);

    void *quiet = KELLIB_Open(nullptr, nullptr, 0, 0, 0);  // no callback at all
    ASSERT_NE(quiet, nullptr);
    // Without a callback, an op that would normally raise a repaint must still run.
    KELLIB_Exec(quiet, OP_SET_COLORS, 0, 0xFFFFFF);
    KELLIB_Packet(quiet, nullptr, 0);
    KELLIB_Close(quiet);
}

TEST(LibExec, UnknownOpsReturnZeroAndChangeNothing) {
    Lib l;
    const auto *s = &l.lib().Graphic().Surface();
    // Snapshot of the whole 1200 x 640 surface, compared again after the unknown ops.
    const std::vector<uint32_t> before(s->pixels, s->pixels + 1200 * 640);
    const size_t events = l.host.events.size();
    // These cover negatives, values above 255 and gaps below 255.
    for (intptr_t op : {intptr_t(33), intptr_t(99), intptr_t(255), intptr_t(-1), intptr_t(0x1FF), intptr_t(1000)})
        EXPECT_EQ(l.exec(op, 5, 5), 0) << op;
    EXPECT_EQ(l.host.events.size(), events);
    EXPECT_EQ(std::vector<uint32_t>(s->pixels, s->pixels + 1200 * 640), before);
}

TEST(LibExec, OnlyTheLowEightBitsSelectTheOperation) {
    Lib l;
    // 0x100 + OP_ZOOM is handled as OP_ZOOM, giving 150/100 = 1.5.
    l.exec(0x100 + OP_ZOOM, 150, 100);
    EXPECT_FLOAT_EQ(l.lib().Graphic().Zoom(), 1.5f);
    // Every bit above the low eight is set here, yet the op still acts as OP_SET_COLORS, with p1
    // as the foreground and p2 as the background.
    l.exec(~intptr_t(0xFF) | OP_SET_COLORS, 0x0000FF, 0xFF0000);
    EXPECT_EQ(l.lib().Graphic().Foreground(), 0x0000FFu);
    EXPECT_EQ(l.lib().Graphic().Background(), 0xFF0000u);
}

// Ops that send a packet: the packet's command byte shows that the op arrived.
TEST(LibExec, KeypadOperationsReachTheStateMachine) {
    // An op with its two parameters and the command byte expected at index 2 of the last packet
    // sent.
    struct Case {
        intptr_t op, p1, p2;
        uint8_t command;
    } cases[] = {
        {OP_KEY, 0x10, 1, 0x50},     {0x100 + OP_KEY, 0x10, 1, 0x50}, {OP_COMMAND_2D, 0, 0, 0x2D},
        {OP_TIMER, 0, 0, 0x27},      {OP_SETUP, 0, 0, 0x21},          {OP_SOURCE, 0, 0, 0x24},
        {OP_AMPLIFIER, 0, 0, 0x26},  // room 0 is in group 1
    };
    // A fresh instance per case keeps earlier ops from changing the state. Clearing the events
    // afterwards leaves only the packets of this op.
    for (const Case &c : cases) {
        Lib l;
        l.host.events.clear();
        EXPECT_EQ(l.exec(c.op, c.p1, c.p2), 0);
        const auto sent = l.host.Of(EV_SEND);
        ASSERT_FALSE(sent.empty()) << "op " << c.op;
        ASSERT_GE(sent.back().text.size(), 3u);
        // Byte 1 is 0xFF in every packet checked here.
        EXPECT_EQ(uint8_t(sent.back().text[1]), 0xFF);
        EXPECT_EQ(uint8_t(sent.back().text[2]), c.command) << "op " << c.op;
    }
}

TEST(LibExec, QueriesReturnTheirResultsAndOutOfRangeWordsDoNotWrap) {
    Lib l;
    EXPECT_EQ(l.exec(OP_GET_ROOM), 0);
    EXPECT_EQ(l.exec(OP_GET_ROOM_TYPE, 0), 2);
    // 1 << 32 is not cut to 32 bits, which would have meant room 0 of type 2; it counts as out of
    // range.
    EXPECT_EQ(l.exec(OP_GET_ROOM_TYPE, intptr_t(1) << 32), 0);  // not room 0
    EXPECT_EQ(l.exec(OP_GET_ROOM_ADDRESS, -1), 0);
    // Truncation would turn this into room 1, whose address is nonzero, as the next line shows.
    EXPECT_EQ(l.exec(OP_GET_ROOM_ADDRESS, (intptr_t(1) << 32) + 1), 0);
    EXPECT_NE(l.exec(OP_GET_ROOM_ADDRESS, 1), 0);
    // The parameter is a C string pointer. The result is the room's index, or -1 when no room has
    // that name.
    EXPECT_EQ(l.exec(OP_FIND_ROOM, reinterpret_cast<intptr_t>("Main Room")), 0);
    EXPECT_EQ(l.exec(OP_FIND_ROOM, reinterpret_cast<intptr_t>("Nowhere")), -1);
    EXPECT_EQ(l.exec(OP_GET_POWER), 0);
    // An out-of-range selection leaves the current room unchanged.
    EXPECT_EQ(l.exec(OP_SELECT_ROOM, intptr_t(1) << 32), l.exec(OP_GET_ROOM));
}

TEST(LibExec, RendererOperations) {
    Lib l;
    TKelGraphic &g = l.lib().Graphic();
    // Zoom 0 turns outline mode off, and any real zoom such as 200 turns it on.
    l.exec(OP_ZOOM, 0, 100);
    EXPECT_FALSE(g.OutlineMode());
    l.exec(OP_ZOOM, 200, 100);
    EXPECT_TRUE(g.OutlineMode());
    EXPECT_FLOAT_EQ(g.Zoom(), 2.0f);
    l.exec(OP_ZOOM, intptr_t(1) << 40, 1);  // huge: clamped, not wrapped to 0
    EXPECT_FLOAT_EQ(g.Zoom(), 5.0f);
    // Zoom 1 again, so the paint below works in unscaled window pixels.
    l.exec(OP_ZOOM, 100, 100);

    const size_t repaints = l.host.Of(EV_REPAINT).size();
    l.exec(OP_SET_COLORS, 0x000000, 0xFFFFFF);
    // White in 0x00BBGGRR becomes a pixel with alpha set.
    EXPECT_EQ(g.BackgroundPixel(), 0xFFFFFFFFu);
    EXPECT_GT(l.host.Of(EV_REPAINT).size(), repaints);

    // OP_PAINT with the display off: black over the display, in window pixels.
    std::vector<uint32_t> host(400 * 200, 0xFF123456u);
    // Pixels, width, height and stride in bytes.
    KelImage img{host.data(), 400, 200, 400 * 4};
    const int32_t rect[4] = {0, 0, 400, 200};
    l.exec(OP_PAINT, reinterpret_cast<intptr_t>(&img), reinterpret_cast<intptr_t>(rect));
    // With the display off, only x 41..280 and y 24..151 turn black. The pixels just outside keep
    // the host's fill.
    EXPECT_EQ(host[24 * 400 + 41], 0xFF000000u);
    EXPECT_EQ(host[151 * 400 + 280], 0xFF000000u);
    EXPECT_EQ(host[24 * 400 + 40], 0xFF123456u);
    EXPECT_EQ(host[152 * 400 + 280], 0xFF123456u);
    // A null image or a null rect is accepted.
    l.exec(OP_PAINT, 0, reinterpret_cast<intptr_t>(rect));
    l.exec(OP_PAINT, reinterpret_cast<intptr_t>(&img), 0);
    l.exec(OP_COPY);  // window-less: no clipboard, nothing happens
}

TEST(LibExec, CopyGoesToTheHostWindowsClipboard) {
    struct Win {
        int calls = 0;
        int32_t w = 0, h = 0;
    } win;
    KelHostWindow record{&win, nullptr, [](void *c, const KelImage *img) {
                             auto *w = static_cast<Win *>(c);
                             ++w->calls;
                             w->w = img->width, w->h = img->height;
                         }};
    Lib l(&record);
    l.exec(OP_COPY);
    EXPECT_EQ(win.calls, 1);
    // The copy is the display at its 240 x 128 panel size, not the surface.
    EXPECT_EQ(win.w, 240);
    EXPECT_EQ(win.h, 128);
}

TEST(LibInstances, LiveSideBySide) {
    Lib a, b;
    a.exec(OP_ZOOM, 300, 100);
    b.exec(OP_ZOOM, 0, 1);
    EXPECT_FLOAT_EQ(a.lib().Graphic().Zoom(), 3.0f);
    EXPECT_FALSE(b.lib().Graphic().OutlineMode());
    EXPECT_TRUE(a.lib().Graphic().OutlineMode());
    // Each instance owns its own surface and zoom.
    EXPECT_NE(&a.lib().Graphic().Surface(), &b.lib().Graphic().Surface());
}

TEST(LibResource, HandsOutTheEmbeddedBytes) {
    int32_t size = -1;
    const uint8_t *font = KELLIB_Resource(kel::kFontResourceId, &size);
    ASSERT_NE(font, nullptr);
    ASSERT_GE(size, 12);
    EXPECT_EQ(std::memcmp(font, "\x00\x01\x00\x00", 4), 0);  // a TrueType file
    const uint8_t *pic = KELLIB_Resource(11000, &size);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic[0], 40);
    // An unknown id returns null and sets the size to 0.
    EXPECT_EQ(KELLIB_Resource(12345, &size), nullptr);
    EXPECT_EQ(size, 0);
    // The size pointer may be null.
    EXPECT_NE(KELLIB_Resource(11767, nullptr), nullptr);
}

}  // namespace
