// Keyboard operation of both windows and what a screen reader gets from them,
// on the offscreen platform: keys against the packets of the mouse presses
// (real library), hold and repeat on the manual clock (recorded library), and
// the accessible names, roles, actions and display text through QAccessible.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <set>

#include "accessibility.h"
#include "keyboardshortcuts.h"
#include "mainunit.h"
#include "remoteunit.h"
#include "testsupport.h"

namespace {

using Packet = std::vector<uint8_t>;

// Key events as X11 delivers a held key: the first press, auto-repeated
// release and press pairs, the last release.
void SendKey(QWidget *w, QEvent::Type type, int key, bool autoRepeat, const QString &text = {}) {
    QKeyEvent e(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(w, &e);
}
void HoldKey(QWidget *w, int key, ManualClock &clock, int64_t ms, int repeatEveryMs = 30) {
    SendKey(w, QEvent::KeyPress, key, false);
    int64_t t = 0;
    while (t + repeatEveryMs < ms) {
        clock.Advance(repeatEveryMs);
        t += repeatEveryMs;
        SendKey(w, QEvent::KeyRelease, key, true);
        SendKey(w, QEvent::KeyPress, key, true);
    }
    clock.Advance(ms - t);
    SendKey(w, QEvent::KeyRelease, key, false);
}

// Polls of the library: sent on ticks whatever the keys do.
bool IsPoll(const Packet &p) {
    return p.size() <= 4 && p.size() >= 3 && (p[2] == 0x07 || p[2] == 0x02 || p[2] == 0x34 || p[2] == 0x23);
}

// The panel on the real library, its packets to the unit recorded.
class RealPanel : public ::testing::Test {
protected:
    RealPanel() {
        form = std::make_unique<TMainForm>(clock, &OpenKelLibrary);
        form->Controller().SetLink(&link);
        form->DisplayView->SetAlwaysRead(true);  // no bridge listens offscreen
        clock.Advance(1000);  // the repeat timer now ticks every 110 ms
        // Room 0 on; eight soft keys with their own press and repeat commands.
        Unit({0x81, 0xFF, 0xA3, 0x00, 1, 0, 22});
        for (int n = 1; n <= 8; ++n) {
            Packet p = {0x81, 0xFF, 0x80, uint8_t(n), uint8_t(0x40 + n), uint8_t(0x60 + n), 0x10, uint8_t(n),
                        uint8_t(n == 3 ? 1 : 0)};
            const std::string label = n == 3 ? "" : "Key" + std::to_string(n);
            p.insert(p.end(), label.begin(), label.end());
            p.push_back(0);
            Unit(p);
        }
    }
    void Unit(Packet p) {
        p.resize(std::max<size_t>(p.size(), 8));
        form->Controller().LinkPacket(p.data(), int(p.size()), false);
    }
    std::vector<Packet> Sent() {
        std::vector<Packet> out;
        for (const Packet &p : link.sent)
            if (!IsPoll(p)) out.push_back(p);
        link.sent.clear();
        return out;
    }
    // The packets of one press and release, with one tick after it (the menu
    // request goes out on the next tick).
    std::vector<Packet> ByKey(int key) {
        link.sent.clear();
        SendKey(form.get(), QEvent::KeyPress, key, false);
        SendKey(form.get(), QEvent::KeyRelease, key, false);
        clock.Advance(110);
        return Sent();
    }
    std::vector<Packet> ByMouse(TKelButton *b) {
        link.sent.clear();
        QTest::mousePress(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton);
        clock.Advance(110);
        return Sent();
    }

    ManualClock clock;
    RecordingLink link;
    std::unique_ptr<TMainForm> form;
};

TEST_F(RealPanel, EveryShortcutSendsThePacketsOfItsButtonsMousePress) {
    TMainForm &f = *form;
    const struct {
        int key;
        TKelButton *button;
    } table[] = {
        {Qt::Key_F1, f.Softkeys[0]},     {Qt::Key_F2, f.Softkeys[2]},    {Qt::Key_F3, f.Softkeys[4]},
        {Qt::Key_F4, f.Softkeys[6]},     {Qt::Key_F5, f.Softkeys[1]},    {Qt::Key_F6, f.Softkeys[3]},
        {Qt::Key_F7, f.Softkeys[5]},     {Qt::Key_F8, f.Softkeys[7]},    {Qt::Key_Plus, f.KelButtonJogRight},
        {Qt::Key_Minus, f.KelButtonJogLeft}, {Qt::Key_P, f.KelButtonPower}, {Qt::Key_M, f.KelButtonMute},
        {Qt::Key_L, f.KelButtonLocal},   {Qt::Key_T, f.KelButtonTimer},  {Qt::Key_S, f.KelButtonSource},
        {Qt::Key_Menu, f.KelButtonMenu}, {Qt::Key_F10, f.KelButtonMenu},
    };
    std::set<Packet> firsts;
    for (const auto &row : table) {
        const std::vector<Packet> key = ByKey(row.key), mouse = ByMouse(row.button);
        ASSERT_FALSE(mouse.empty()) << row.key;
        EXPECT_EQ(key, mouse) << "key " << row.key;
        firsts.insert(mouse.front());
    }
    // The soft keys are told apart: each sends its own command.
    EXPECT_GE(firsts.size(), 8u + 5u);

    // Space and Enter on the focused button do what its mouse press does.
    for (int key : {int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        link.sent.clear();
        SendKey(f.Softkeys[5], QEvent::KeyPress, key, false);
        SendKey(f.Softkeys[5], QEvent::KeyRelease, key, false);
        clock.Advance(110);
        const std::vector<Packet> byKey = Sent();
        EXPECT_EQ(byKey, ByMouse(f.Softkeys[5])) << key;
    }
    // Letters with Ctrl belong to others.
    link.sent.clear();
    QKeyEvent ctrlP(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
    QApplication::sendEvent(form.get(), &ctrlP);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(RealPanel, ButtonsAreNamedAndPressedThroughTheirAccessibleInterface) {
    TMainForm &f = *form;
    for (TKelButton *b : {f.KelButtonPower, f.KelButtonLocal, f.KelButtonJogLeft, f.KelButtonJogRight,
                          f.KelButtonTimer, f.KelButtonMenu, f.KelButtonMute}) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), b->text());
        EXPECT_EQ(a->role(), QAccessible::Button);
        ASSERT_NE(a->actionInterface(), nullptr);
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        EXPECT_TRUE(a->state().focusable);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.KelButtonSource)->text(QAccessible::Name), "Current source");

    // Soft keys: "Soft key n" with the label beside them, or the symbol's meaning.
    clock.Advance(TDisplayView::kSettleMs);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.Softkeys[0])->text(QAccessible::Name), "Soft key 1: Key1");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.Softkeys[1])->text(QAccessible::Name), "Soft key 5: Key2");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.Softkeys[2])->text(QAccessible::Name), "Soft key 2: Play");

    // The press action is a whole press: a soft key acting on mouse down
    // sends its command, volume steps once.
    for (auto [button, expected] : {std::pair{f.Softkeys[2], Packet{0x10, 0xFF, 0x43, 0x03}},
                                    std::pair{f.KelButtonJogRight, Packet{0x00, 0xFF, 0x50, 0x01, 0x01, 0x10, 0x10, 0x00}}}) {
        link.sent.clear();
        QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        EXPECT_EQ(Sent(), std::vector<Packet>{expected});
        EXPECT_FALSE(button->isDown());
    }
}

TEST_F(RealPanel, TheDisplayReadsLineByLineAndFollowsPageChanges) {
    TMainForm &f = *form;
    Unit({0x81, 0xFF, 0x82, 22, 'M', 'e', 'n', 'u', 0});
    Unit({0x81, 0xFF, 0x82, 11, 'R', 'a', 'd', 'i', 'o', 0});
    Unit({0x81, 0xFF, 0x82, 12, 'C', 'D', 0x01, '2', 0});
    clock.Advance(TDisplayView::kSettleMs);
    QAccessibleInterface *d = QAccessible::queryAccessibleInterface(f.DisplayView);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->role(), QAccessible::StaticText);
    EXPECT_EQ(d->text(QAccessible::Name), "Display");
    ASSERT_NE(d->textInterface(), nullptr);
    const QString text = d->textInterface()->text(0, d->textInterface()->characterCount());
    // Header, then soft key 1 beside list row 1 and soft key 2, ..., the footer with the volume.
    const QStringList lines = text.split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "Menu");
    EXPECT_EQ(lines[1], "Key1   Radio   Key2");
    EXPECT_EQ(lines[2], "CD 2");
    EXPECT_EQ(lines.last(), "Main Room   Volume 22");
    EXPECT_TRUE(text.contains("Play"));  // soft key 3 has no label but symbol 1

    // A page change: the list is cleared and redrawn.
    Unit({0x81, 0xFF, 0x89});
    Unit({0x81, 0xFF, 0x82, 11, 'T', 'u', 'n', 'e', 'r', 0});
    clock.Advance(TDisplayView::kSettleMs);
    const QString after = d->textInterface()->text(0, -1);
    EXPECT_TRUE(after.contains("Tuner"));
    EXPECT_FALSE(after.contains("Radio"));
    EXPECT_FALSE(after.contains("CD"));

    // Power off: the covered display reads as the "OFF" panel.
    Unit({0x81, 0xFF, 0xA3, 0x00, 0, 0, 22});
    clock.Advance(TDisplayView::kSettleMs);
    EXPECT_EQ(d->textInterface()->text(0, -1), "OFF\nMain Room\nNot Connected");
}

TEST_F(RealPanel, ChangesAreAnnouncedAtMostTwiceASecond) {
    // What is spoken, and when (the bridge itself is not there offscreen).
    std::vector<std::pair<QString, int64_t>> log;
    QObject::connect(form->DisplayView, &TDisplayView::announced,
                     [&](const QString &text) { log.push_back({text, clock.NowMs()}); });
    clock.Advance(1000);
    log.clear();

    const int64_t start = clock.NowMs();
    // The volume moves every 110 ms for a second.
    for (int v = 23; v <= 32; ++v) {
        Unit({0x81, 0xFF, 0xA3, 0x00, 1, 0, uint8_t(v)});
        clock.Advance(110);
    }
    clock.Advance(1000);
    ASSERT_GE(log.size(), 2u);
    for (size_t i = 1; i < log.size(); ++i) EXPECT_GE(log[i].second - log[i - 1].second, 500) << i;
    EXPECT_LE(log.size(), size_t((clock.NowMs() - start) / 500 + 1));
    EXPECT_EQ(log.back().first, "Volume 32");  // the newest value is the one read last

    // A ticker is read with the display but not announced as it grows.
    log.clear();
    for (char c : std::string("News at ten")) {
        Unit({0x81, 0xFF, 0x82, 45, 0x02, uint8_t(c), 0});
        clock.Advance(200);
    }
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(form->DisplayView->Text().contains("News at ten"));

    // The room name and the link's state are announced when they change.
    log.clear();
    form->Controller().LibraryEvent(EV_ROOM_NAME, "Kitchen", 2);
    form->Controller().ShowRoomName(2);
    form->Controller().LinkStatus("Connected to 127.0.0.1");
    clock.Advance(1000);
    QStringList said;
    for (const auto &e : log) said << e.first;
    EXPECT_TRUE(said.join(" ").contains("Kitchen")) << said.join("|").toStdString();
    EXPECT_TRUE(said.join(" ").contains("Connected")) << said.join("|").toStdString();
    log.clear();
    form->Controller().LinkStatus("Error: refused");
    clock.Advance(1000);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.front().first.startsWith("Not Connected")) << log.front().first.toStdString();
    // The announcement element carries the last one as its name.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(form->DisplayView->AnnouncementElement());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Notification);
    EXPECT_EQ(a->text(QAccessible::Name), log.back().first);
}

// Hold and repeat, on the recorded library.
class RecordedPanel : public ::testing::Test {
protected:
    RecordedPanel() : lib(&clock) {
        ForwardCallsTo(&lib);
        form = std::make_unique<TMainForm>(clock, &OpenForwardingLibrary);
        remote = std::make_unique<TRemoteForm>(clock);
        remote->SetLibraryHandle(&lib);
        form->SetPeers(remote.get(), nullptr, nullptr);
        clock.Advance(1000);
        lib.calls.clear();
    }
    ~RecordedPanel() override { form.reset(); }
    std::vector<LibCall> Keys() const { return lib.CallsExcept({OP_TICK, OP_GET_ITEM_TEXT, OP_GET_SOFTKEY}); }

    ManualClock clock;
    RecordingLibrary lib;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TRemoteForm> remote;
};

TEST_F(RecordedPanel, HeldKeysRepeatAsHeldMouseButtonsAndAutoRepeatAddsNothing) {
    // Volume +: at once, after 300 ms, then every 110 ms: 8 steps in a second.
    HoldKey(form.get(), Qt::Key_Plus, clock, 1000);
    EXPECT_EQ(lib.Count(OP_STEP), 8);
    for (const LibCall &c : lib.Calls(OP_STEP)) EXPECT_EQ(c.p1, 1);
    lib.calls.clear();

    // F6 is the right column's second soft key (tag 3).
    HoldKey(form.get(), Qt::Key_F6, clock, 400);
    const std::vector<LibCall> soft = lib.Calls(OP_SOFTKEY);
    ASSERT_EQ(soft.size(), 2u);
    EXPECT_EQ(soft[0], (LibCall{OP_SOFTKEY, 3, 0, 0}));
    EXPECT_EQ(soft[1], (LibCall{OP_SOFTKEY, 3, 1, 0}));
    lib.calls.clear();

    // Power held 2.5 s: two system-offs, no toggle at the release.
    HoldKey(form.get(), Qt::Key_P, clock, 2500);
    EXPECT_EQ(lib.Count(OP_SYSTEM_OFF), 2);
    EXPECT_EQ(lib.Count(OP_POWER), 0);
    lib.calls.clear();

    // R brings the remote window up.
    ASSERT_FALSE(remote->isVisible());
    SendKey(form.get(), QEvent::KeyPress, Qt::Key_R, false);
    SendKey(form.get(), QEvent::KeyRelease, Qt::Key_R, false);
    EXPECT_TRUE(remote->isVisible());

    // Mute and Space on a focused button: one press however long the key is held.
    HoldKey(form.get(), Qt::Key_M, clock, 700);
    HoldKey(form->KelButtonMute, Qt::Key_Space, clock, 700);
    EXPECT_EQ(Keys(), (std::vector<LibCall>{{OP_KEY, 13, 1, 0}, {OP_KEY, 13, 1, 0}}));
    EXPECT_FALSE(form->KelButtonMute->isDown());
}

TEST_F(RecordedPanel, TabReachesEveryButtonOfBothWindows) {
    TMainForm &f = *form;
    const std::vector<QWidget *> expected = {
        f.Softkeys[0],  f.Softkeys[2],       f.Softkeys[4],      f.Softkeys[6],     f.Softkeys[1],  f.Softkeys[3],
        f.Softkeys[5],  f.Softkeys[7],       f.DisplayView,      f.KelButtonPower,  f.KelButtonJogLeft,
        f.KelButtonJogRight, f.KelButtonMute, f.KelButtonLocal,  f.KelButtonTimer,  f.KelButtonMenu,
        f.KelButtonSource};
    auto chain = [](QWidget *first, size_t n) {
        std::vector<QWidget *> out;
        for (QWidget *w = first; out.size() < n; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus) out.push_back(w);
        return out;
    };
    EXPECT_EQ(chain(f.Softkeys[0], expected.size()), expected);
    // The remote: its buttons row by row, PARTY only while it is shown.
    std::vector<TKelButton *> remoteButtons;
    for (QWidget *w : chain(remote->Button("TUNER"), 25)) remoteButtons.push_back(qobject_cast<TKelButton *>(w));
    EXPECT_EQ(remoteButtons.front()->text(), "TUNER");
    EXPECT_EQ(remoteButtons[8]->text(), "<");
    EXPECT_EQ(remoteButtons[24]->text(), "OFF");
}

TEST_F(RecordedPanel, AKeyHeldWhileTheWindowLosesFocusIsLetGo) {
    SendKey(form.get(), QEvent::KeyPress, Qt::Key_Plus, false);
    EXPECT_TRUE(form->KelButtonJogRight->isDown());
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(form.get(), &deactivate);
    EXPECT_FALSE(form->KelButtonJogRight->isDown());
    EXPECT_FALSE(form->Controller().JogRightHeld());
    // The late release changes nothing.
    SendKey(form.get(), QEvent::KeyRelease, Qt::Key_Plus, false);
    EXPECT_FALSE(form->Controller().JogRightHeld());
}

TEST_F(RecordedPanel, RemoteKeys) {
    // Digits, + and -, and sources by a first letter no other source shares.
    const struct {
        int key;
        LibCall first;  // null op: the key is not bound
    } table[] = {
        {Qt::Key_5, {OP_KEY, 5, 1, 0}},          {Qt::Key_0, {OP_KEY, 0, 1, 0}},
        {Qt::Key_Plus, {OP_KEY, 16, 1, 0}},      {Qt::Key_Minus, {OP_KEY, 17, 1, 0}},
        {Qt::Key_C, {OP_SOURCE_KEY, 20, 1, 0}},  {Qt::Key_S, {OP_SOURCE_KEY, 7, 1, 0}},
        {Qt::Key_V, {OP_SOURCE_KEY, 3, 1, 0}},   {Qt::Key_L, {OP_SOURCE_KEY, 19, 1, 0}},
        {Qt::Key_T, {-1, 0, 0, 0}},              {Qt::Key_A, {-1, 0, 0, 0}},  // TUNER/TV, AUX2/AUX3
    };
    for (const auto &row : table) {
        lib.calls.clear();
        SendKey(remote.get(), QEvent::KeyPress, row.key, false);
        SendKey(remote.get(), QEvent::KeyRelease, row.key, false);
        const std::vector<LibCall> calls = Keys();
        if (row.first.op < 0) {
            EXPECT_TRUE(calls.empty()) << row.key;
        } else {
            EXPECT_EQ(calls, std::vector<LibCall>{row.first}) << row.key;
        }
    }
    // Held 400 ms: at once and at 130, 260 and 390 ms, auto-repeat or not.
    lib.calls.clear();
    HoldKey(remote.get(), Qt::Key_Plus, clock, 400);
    EXPECT_EQ(Keys(), (std::vector<LibCall>{{OP_KEY, 16, 1, 0}, {OP_KEY, 16, 0, 0}, {OP_KEY, 16, 0, 0},
                                            {OP_KEY, 16, 0, 0}}));
    // Remote buttons carry their captions as names.
    QAccessibleInterface *five = QAccessible::queryAccessibleInterface(remote->Button("5"));
    EXPECT_EQ(five->text(QAccessible::Name), "5");
    EXPECT_EQ(five->role(), QAccessible::Button);
}

TEST(SoftKeySymbols, EverySymbolOfTheArtworkHasAMeaning) {
    for (int s : {1, 2, 3, 5, 6, 11, 12, 22, 24, 30, 32}) EXPECT_NE(SoftKeySymbolMeaning(s), nullptr) << s;
    EXPECT_STREQ(SoftKeySymbolMeaning(1), "Play");
    EXPECT_STREQ(SoftKeySymbolMeaning(6), "Previous");
    EXPECT_EQ(SoftKeySymbolMeaning(0), nullptr);
    EXPECT_EQ(SoftKeySymbolMeaning(91), nullptr);
}

TEST(DisplayWords, ItemKindsReadAsWords) {
    EXPECT_EQ(DisplayReader::ItemWords(111, KEL_ITEM_METER, "22", 0), "Volume 22");
    EXPECT_EQ(DisplayReader::ItemWords(11, KEL_ITEM_TEXT, "Track 7\t3:45", 0), "Track 7 3:45");
    EXPECT_EQ(DisplayReader::ItemWords(3, KEL_ITEM_SOFTKEY, "", 2), "Pause");
    EXPECT_EQ(DisplayReader::ItemWords(3, KEL_ITEM_SOFTKEY, "Bass", 64), "Bass");
    EXPECT_EQ(DisplayReader::ItemWords(3, KEL_ITEM_SOFTKEY, "", 0), "");
    EXPECT_EQ(DisplayReader::ItemWords(23, KEL_ITEM_BAR, "-3", 0), "Position -3");
    EXPECT_EQ(DisplayReader::ItemWords(44, KEL_ITEM_LAYOUT, "", 0), "");
    // Soft-key numbers follow F1..F8: left column first.
    const int numbers[8] = {1, 5, 2, 6, 3, 7, 4, 8};
    for (int tag = 0; tag < 8; ++tag) EXPECT_EQ(DisplayReader::SoftKeyNumber(tag), numbers[tag]);
}

}  // namespace
