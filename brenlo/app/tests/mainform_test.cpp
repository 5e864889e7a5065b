/*
 * Tests the main panel window against a recording fake library. FakeOpen keeps the host record and
 * callback, raises the library's start-up events and then returns the forwarding library, so every
 * call the window makes lands in the fixture's recorder `lib`. Each test drives the window through
 * zooms, configuration text, raised library events, mouse input or control commands, then checks
 * geometry, colours, titles and the exact calls and their order. The clock is manual, so the
 * window's timers run only when a test advances it. Start writes the configuration and advances
 * 100 ms, which lets the 100 ms start timer run the start-up before the checks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QMouseEvent>
#include <QWindow>

#include "infounit.h"
#include "kelcomform.h"
#include "mainunit.h"
#include "remoteunit.h"
#include "testsupport.h"
#include "windowmove.h"
#include "windowcommands.h"

#include <sys/stat.h>

namespace {

// The library the window opens: every call goes to the test's recorder; the
// host callback is kept so that the test can raise events.
struct FakeLibraryState {
    // Host record the window passed to open; tests call its invalidate and setClipboard directly,
    // as the library would.
    const KelHostWindow *host = nullptr;
    // Callback and its user data are kept so Raise can deliver events exactly as the library does.
    HostCallback callback = nullptr;
    intptr_t userData = 0;
    // Display origin the window asked the library for; at zoom 100 it is 41,24, the same top-left
    // as the black panel.
    int32_t x = 0, y = 0;
} g_fake;

// Fills g_fake before raising any event, because Raise and the events below both depend on the
// stored callback.
std::unique_ptr<KelLibrary> FakeOpen(const KelHostWindow *window, HostCallback callback, intptr_t userData, int32_t x,
                                     int32_t y) {
    g_fake.host = window;
    g_fake.callback = callback;
    g_fake.userData = userData;
    g_fake.x = x;
    g_fake.y = y;
    // As the library does: events before the handle exists.
    callback(userData, EV_ROOMS_CLEARED, nullptr, 0);
    callback(userData, EV_ROOM_NAME, "Main Room", 0);
    callback(userData, EV_ROOM_SELECTED, "Main Room", 0);
    // The value 2 is passed with the room type event for the same room that was just named and
    // selected.
    callback(userData, EV_ROOM_TYPE, "Main Room", 2);
    // Returns the forwarding handle, so later calls reach the recorder the tests read back.
    return OpenForwardingLibrary(window, callback, userData, x, y);
}

class MainFormTest : public PanelFixture {
protected:
    // Every form the fixture builds opens its library through FakeOpen, so g_fake is set before
    // any test body runs.
    MainFormTest() : PanelFixture(&FakeOpen) {}
    // Requires FakeOpen to have run; text may be null, as for the power and jog events.
    void Raise(int ev, const char *text, intptr_t value) { g_fake.callback(g_fake.userData, ev, text, value); }

    // Starts the window with a configuration file of the given text (null: no file).
    void Start(const char *iniText, const char *fileName = "room2.ini") {
        // dir is the fixture's temporary directory; a failed one would leave no place for the
        // file.
        ASSERT_TRUE(dir.isValid());
        // A null text writes no file, so the options name a file that does not exist.
        if (iniText) {
            QFile f(dir.filePath(QString::fromLatin1(fileName)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(iniText);
        }
        // The options point at the temporary directory and the chosen file name.
        form->SetStartOptions(OptionsIn(dir.path(), fileName));
        // 100 ms matches the start timer's interval, so the start-up runs inside this call and
        // later checks see its results.
        clock.Advance(100);
    }
};

// Takes width and height, not a second corner, matching the expected geometries below.
QRect R(int x, int y, int w, int h) { return QRect(x, y, w, h); }

}  // namespace

TEST_F(MainFormTest, OpensTheLibraryOnTheWindowAndTakesItsFirstEvents) {
    // 41,24 at zoom 100 is where the display starts inside the 320 x 211 window.
    EXPECT_EQ(g_fake.x, 41);
    EXPECT_EQ(g_fake.y, 24);
    ASSERT_NE(g_fake.host, nullptr);
    EXPECT_EQ(g_fake.host->context, form.get());
    EXPECT_EQ(form->Controller().Room(0).name, "Main Room");
    EXPECT_EQ(form->size(), QSize(320, 211));
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Brenlo \u2014 Main Room"));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->TimerStart().Enabled());
    EXPECT_EQ(form->TimerStart().Interval(), 100);
    EXPECT_TRUE(form->Controller().RepeatTimer().Enabled());
    EXPECT_FALSE(form->Controller().SysOffTimer().Enabled());
    EXPECT_FALSE(form->Controller().ReconnectTimer().Enabled());
    EXPECT_TRUE(form->Panel->isVisibleTo(form.get()));
    EXPECT_EQ(form->LabelOff->text(), "OFF");
    EXPECT_EQ(form->LabelError->text(), "Not Connected");
    // Before any start-up the Power button has its maroon border.
    EXPECT_EQ(form->KelButtonPower->BorderColor(), 0x00000080u);

    // The host record invalidates the window and places images on the clipboard.
    form->show();
    // Lets the shown window settle before the host record is used on it.
    QApplication::processEvents();
    // Coordinates are left, top, right, bottom with right and bottom exclusive: 41 + 240 = 281 and
    // 24 + 128 = 152 cover the display exactly.
    g_fake.host->invalidate(g_fake.host->context, 41, 24, 281, 152);
    // Right and bottom lie before left and top, so the rectangle is empty.
    g_fake.host->invalidate(g_fake.host->context, 50, 50, 40, 40);  // empty: ignored
    uint32_t px[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    // Two pixels of four bytes give 8 bytes per line; fields are pixels, width, height, bytes per
    // line.
    KelImage img{px, 2, 2, 8};
    g_fake.host->setClipboard(g_fake.host->context, &img);
    const QImage got = QApplication::clipboard()->image();
    ASSERT_EQ(got.size(), QSize(2, 2));
    // Pixel 1,0 is the second word, 0xFF00FF00, so only green remains after masking off alpha.
    EXPECT_EQ(got.pixel(1, 0) & 0xFFFFFF, 0x00FF00u);
}

// Every size scales from zoom 100: at 150, 211 x 1.5 = 316.5 gives 316, so fractions are dropped;
// the corner is a tenth of the zoom and the OFF font 24 pixels per 100 %.
TEST_F(MainFormTest, GeometryFollowsTheZoom) {
    struct Case {
        int zoom;
        QSize size;
        int corner;
        QRect power, softkey5, panel, mute;
        int offPx;
    } cases[] = {
        {50, {160, 105}, 5, R(4, 80, 37, 11), R(143, 44, 14, 13), R(21, 12, 120, 64), R(120, 80, 37, 11), 12},
        {100, {320, 211}, 10, R(8, 159, 73, 21), R(286, 88, 27, 25), R(41, 24, 240, 128), R(240, 159, 73, 21), 24},
        {150, {480, 316}, 15, R(12, 239, 110, 32), R(429, 132, 41, 38), R(62, 36, 360, 192), R(360, 239, 110, 32), 36},
        {200, {640, 422}, 20, R(16, 318, 146, 42), R(572, 176, 54, 50), R(82, 48, 480, 256), R(480, 318, 146, 42), 48},
    };
    for (const Case &c : cases) {
        // Cleared each round so only this zoom's calls are compared at the end.
        lib.calls.clear();
        form->ApplyZoom(c.zoom);
        EXPECT_EQ(form->Zoom(), c.zoom);
        EXPECT_EQ(form->size(), c.size) << c.zoom;
        EXPECT_EQ(form->KelButtonPower->geometry(), c.power) << c.zoom;
        EXPECT_EQ(form->Softkeys[5]->geometry(), c.softkey5) << c.zoom;
        EXPECT_EQ(form->Panel->geometry(), c.panel) << c.zoom;
        EXPECT_EQ(form->KelButtonMute->geometry(), c.mute) << c.zoom;
        EXPECT_EQ(form->LabelOff->font().pixelSize(), c.offPx) << c.zoom;
        // Rounded outline: corners cut by the ellipses, edges exclusive.
        const QRegion mask = form->mask();
        const int w = c.size.width(), h = c.size.height();
        EXPECT_EQ(mask.boundingRect(), QRect(0, 0, w, h)) << c.zoom;
        // The three corners lie outside the rounded outline, while points a corner radius along an
        // edge are inside.
        EXPECT_FALSE(mask.contains(QPoint(0, 0)));
        EXPECT_FALSE(mask.contains(QPoint(w - 1, h - 1)));
        EXPECT_FALSE(mask.contains(QPoint(w - 1, 0)));
        EXPECT_TRUE(mask.contains(QPoint(c.corner, 0)));
        EXPECT_TRUE(mask.contains(QPoint(0, c.corner)));
        EXPECT_TRUE(mask.contains(QPoint(w / 2, h - 1)));
        EXPECT_TRUE(mask.contains(QPoint(w - 1, h / 2)));
        // On a screen with ratio 1 the library gets the zoom as a fraction over 100.
        EXPECT_EQ(lib.CallsExcept({OP_PAINT}), (std::vector<LibCall>{{OP_ZOOM, c.zoom, 100, 0}, {OP_RESTART_POLLS, 0, 0, 0}}));
    }
}

TEST_F(MainFormTest, ZoomsOutsideTheUsableRangeAreHeldOrIgnored) {
    form->ApplyZoom(150);
    // Zero and negative zooms are ignored and leave 150 in place.
    form->ApplyZoom(0);
    EXPECT_EQ(form->Zoom(), 150);
    form->ApplyZoom(-20);
    EXPECT_EQ(form->Zoom(), 150);
    // Large values are held at 500: 320 x 5 = 1600 and 211 x 5 = 1055.
    form->ApplyZoom(100000);
    EXPECT_EQ(form->Zoom(), 500);
    EXPECT_EQ(form->size(), QSize(1600, 1055));
    // Small values are raised to 10: 320 x 0.1 = 32 and 211 x 0.1 = 21.1, giving 21.
    form->ApplyZoom(3);
    EXPECT_EQ(form->Zoom(), 10);
    EXPECT_EQ(form->size(), QSize(32, 21));
    form->ApplyZoom(100);
    // After the extremes, zoom 100 gives the same geometry as before, so scaling starts from the
    // base layout each time.
    EXPECT_EQ(form->KelButtonPower->geometry(), QRect(8, 159, 73, 21));
}

TEST_F(MainFormTest, PressesOnButtonsAndTheSurfaceReachTheLibrary) {
    form->show();
    QApplication::processEvents();
    // Press and release on Jog Right give one step call with 1.
    QTest::mousePress(form->KelButtonJogRight, Qt::LeftButton);
    QTest::mouseRelease(form->KelButtonJogRight, Qt::LeftButton);
    // The right button on a softkey still reaches the library as softkey 5.
    QTest::mousePress(form->Softkeys[5], Qt::RightButton);
    QTest::mouseRelease(form->Softkeys[5], Qt::RightButton);
    QTest::mouseClick(form->KelButtonMute, Qt::LeftButton);
    QTest::mouseClick(form->KelButtonMute, Qt::RightButton);  // a click is the primary button's
    QTest::mouseClick(form->KelButtonLocal, Qt::LeftButton);
    QTest::mouseClick(form->KelButtonTimer, Qt::LeftButton);
    QTest::mouseClick(form->KelButtonMenu, Qt::LeftButton);
    QTest::mouseClick(form->KelButtonSource, Qt::LeftButton);
    // Eight clicks give seven calls because the right click on Mute sends nothing.
    EXPECT_EQ(lib.CallsExcept({OP_PAINT}), (std::vector<LibCall>{{OP_STEP, 1, 0, 0},
                                               {OP_SOFTKEY, 5, 0, 0},
                                               {OP_KEY, 13, 1, 0},
                                               {OP_LOCAL, 0, 0, 0},
                                               {OP_TIMER, 0, 0, 0},
                                               {OP_MENU, 0, 0, 0},
                                               {OP_SOURCE, 0, 0, 0}}));
    // The releases leave no jog or softkey held, so nothing repeats afterwards.
    EXPECT_FALSE(form->Controller().JogRightHeld());
    EXPECT_EQ(form->Controller().HeldSoftkey(), -1);

    // The black panel takes presses on the display; without it they are touches.
    // (Sent to the window, so that the press finds its widget as a real one does.)
    QWindow *window = form->windowHandle();
    ASSERT_NE(window, nullptr);
    lib.calls.clear();
    // With the panel shown, neither the display nor the logo produces a library call.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(150, 80));
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(150, 10));  // the logo
    EXPECT_TRUE(lib.CallsExcept({OP_PAINT}).empty());
    // Power on hides the black panel, so the display starts taking presses.
    Raise(EV_POWER, nullptr, 1);
    EXPECT_FALSE(form->Panel->isVisibleTo(form.get()));
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(150, 80));
    // Touches carry window coordinates unchanged, even at 3,100, which lies left of the display.
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(3, 100));
    EXPECT_EQ(lib.CallsExcept({OP_PAINT}), (std::vector<LibCall>{{OP_TOUCH, 150, 80, 0}, {OP_TOUCH, 3, 100, 0}}));

    // Power: a held press becomes system-off on the window's clock.
    form->TimerStart().SetEnabled(false);  // no start-up in this test
    lib.calls.clear();
    // Holding the press across 1000 ms on the manual clock makes the release a system-off; the
    // clock advance also sends ticks, which are left out of the comparison.
    QTest::mousePress(form->KelButtonPower, Qt::LeftButton);
    clock.Advance(1000);
    QTest::mouseRelease(form->KelButtonPower, Qt::LeftButton);
    EXPECT_EQ(lib.CallsExcept({OP_TICK, OP_PAINT}), (std::vector<LibCall>{{OP_SYSTEM_OFF, 0, 0, 0}}));

    // Double-clicking the logo hides the window.
    QTest::mouseDClick(form->OrvantaLabel, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, PaintsTheLibrarysImageAtTheDisplay) {
    // Fake paint: p1 is the whole window surface and p2 the area as left, top, right, bottom with
    // right and bottom exclusive; it paints red only inside the display.
    lib.onExec = [](int op, intptr_t p1, intptr_t p2) -> intptr_t {
        if (op != OP_PAINT) return 0;
        const KelImage *img = reinterpret_cast<const KelImage *>(p1);
        const int32_t *r = reinterpret_cast<const int32_t *>(p2);
        const QRect clip = QRect(QPoint(r[0], r[1]), QPoint(r[2] - 1, r[3] - 1)) & QRect(41, 24, 240, 128);
        for (int y = clip.top(); y <= clip.bottom(); ++y)
            for (int x = clip.left(); x <= clip.right(); ++x)
                img->pixels[y * (img->bytesPerLine / 4) + x] = 0xFFFF0000;
        return 0;
    };
    // Power on hides the panel so the library's image is visible in the grab.
    form->ShowPowerState(true);
    form->show();
    const QImage shot = form->grab().toImage();
    // 41,24 and 280,151 are the display's first and last pixels, both red.
    EXPECT_EQ(shot.pixel(41, 24) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.pixel(280, 151) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.pixel(40, 24) & 0xFFFFFF, 0xC0C0C0u);  // background outside the display
    // y 153 lies below the display's last row, 151, so the background shows.
    EXPECT_EQ(shot.pixel(150, 153) & 0xFFFFFF, 0xC0C0C0u);
    EXPECT_GE(lib.Count(OP_PAINT), 1);

    // Power off brings back the black panel over the library's image.
    form->ShowPowerState(false);
    const QImage off = form->grab().toImage();
    EXPECT_EQ(off.pixel(45, 28) & 0xFFFFFF, 0x000000u);  // the black panel covers the display
}

TEST_F(MainFormTest, StartUpAppliesTheConfiguration) {
    Start("[STARTUP]\nZOOM=150\nX=10\nY=20\nRCX=300\nRCY=40\nROOM=3\nSTAY_ON_TOP=0\n"
          "[COLORS]\nBACKGROUND=0000FF\nBUTTON=FF0000\nBORDER=00FF00\nPIXEL_ON=112233\nPIXEL_OFF=445566\n"
          "[NETWORK]\nADDRESS=127.0.0.1\n[SLAVE3]\nADDRESS=127.0.0.3\n");
    // The start timer is off once the start-up has run.
    EXPECT_FALSE(form->TimerStart().Enabled());
    // The title names the configuration file in brackets.
    EXPECT_EQ(form->ApplicationTitle(), "Orvanta Brenlo [room2.ini]");
    EXPECT_EQ(form->IniFileName(), dir.filePath("room2.ini"));
    EXPECT_TRUE(form->isVisible());  // no notification area here: the panel is shown
    EXPECT_EQ(form->pos(), QPoint(10, 20));
    EXPECT_EQ(form->size(), QSize(480, 316));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(remote->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(remote->pos(), QPoint(300, 40));
    // Colours in the file read as RRGGBB and are kept as 0x00BBGGRR: BACKGROUND 0000FF becomes
    // 0x00FF0000 and PIXEL_ON 112233 becomes 0x00332211.
    EXPECT_EQ(form->BackgroundColor(), 0x00FF0000u);
    for (QWidget *w : {static_cast<QWidget *>(form.get()), static_cast<QWidget *>(remote.get())})
        for (TKelButton *b : w->findChildren<TKelButton *>()) {
            EXPECT_EQ(b->BackgroundColor(), 0x000000FFu);
            EXPECT_EQ(b->BorderColor(), 0x0000FF00u);  // the Power button's maroon replaced too
        }
    EXPECT_EQ(remote->palette().color(QPalette::Window), QColor(0, 0, 0xFF));
    EXPECT_EQ(lib.Calls(OP_SET_COLORS), (std::vector<LibCall>{{OP_SET_COLORS, 0x00332211, 0x00665544, 0}}));
    // The library is asked for room 0 here, while the controller keeps room 3 as the wanted room.
    EXPECT_EQ(lib.Calls(OP_SELECT_ROOM), (std::vector<LibCall>{{OP_SELECT_ROOM, 0, 0, 0}}));
    EXPECT_EQ(form->Controller().WantedRoom(), 3);
    // A SLAVE section numbered 3 gives room 3 its address.
    EXPECT_EQ(form->Controller().Room(3).address, "127.0.0.3");
    EXPECT_EQ(kelCom->TcpAddress(), "127.0.0.1");
    EXPECT_EQ(form->LabelRoomName->text(), "Main Room");
    EXPECT_EQ(remote->RoomLabel()->text(), "Main Room");
    // With no CONTROL section the control port does not listen.
    EXPECT_FALSE(form->ControlPort().IsListening());
    // Zoom and colours reach the library in this order, then the room.
    std::vector<int> order;
    // Ticks and paints are left out so only the start-up's own calls are compared.
    for (const LibCall &c : lib.CallsExcept({OP_TICK, OP_PAINT})) order.push_back(c.op);
    EXPECT_EQ(order, (std::vector<int>{OP_ZOOM, OP_RESTART_POLLS, OP_SET_COLORS, OP_SELECT_ROOM, OP_APPLY_ROOM_TYPE}));

    // The link's first status text refreshed the info window.
    EXPECT_EQ(info->Line(1), "Version 2.3.0, Build 110");
    EXPECT_EQ(info->Line(2), dir.filePath("room2.ini"));
    EXPECT_EQ(info->Line(3), "TCP/IP: Connecting to 127.0.0.1:5524");
    EXPECT_EQ(info->Line(4), "");

    // The remote window has the library.
    lib.calls.clear();
    // A key down and release on the remote yield one key call with 1; the release adds no call.
    remote->Controller().KeyDown(5);
    remote->Controller().Release();
    EXPECT_EQ(lib.CallsExcept({OP_PAINT}), (std::vector<LibCall>{{OP_KEY, 5, 1, 0}}));
}

TEST_F(MainFormTest, MissingOrBadConfigurationStillGivesAUsableWindow) {
    Start(nullptr, "absent.ini");
    // When the named file is absent the title names brenlo.ini instead.
    EXPECT_EQ(form->ApplicationTitle(), "Orvanta Brenlo [brenlo.ini]");
    EXPECT_EQ(form->size(), QSize(320, 211));
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // Defaults without a file: pixel-on colour 0 and pixel-off 0x00FFC0C0.
    EXPECT_EQ(lib.Calls(OP_SET_COLORS), (std::vector<LibCall>{{OP_SET_COLORS, 0, 0x00FFC0C0, 0}}));
    EXPECT_EQ(form->KelButtonMute->BackgroundColor(), 0x00808080u);
    // Even without a BORDER entry the start-up replaces the Power button's maroon, here with 0.
    EXPECT_EQ(form->KelButtonPower->BorderColor(), 0u);
    EXPECT_EQ(kelCom->TcpAddress(), "");  // no address: the link reports its failure
    // With no address the link reports a TCP/IP error in the info window and the error label
    // shows.
    EXPECT_EQ(info->Line(3).left(12), "TCP/IP Error");
    EXPECT_TRUE(form->LabelError->isVisibleTo(form.get()));
}

TEST_F(MainFormTest, OutOfRangeValuesAreHeldToWhatTheWindowsCanShow) {
    Start("[STARTUP]\nZOOM=100000\nX=-99999999\nY=99999\nRCX=-5000\nRCY=-5000\nROOM=99\n"
          "[COLORS]\nBACKGROUND=123456789ABC\nBUTTON=zz\n[CONTROL]\nPORT=70000\nPROTOCOL=TCP\n");
    // A zoom of 100000 in the file is held at 500, as with ApplyZoom.
    EXPECT_EQ(form->Zoom(), 500);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Positions far off screen are moved so both windows still overlap the primary screen.
    EXPECT_TRUE(screen.intersects(form->geometry()));
    EXPECT_TRUE(screen.intersects(remote->geometry()));
    // Room 99 falls back to room 0.
    EXPECT_EQ(form->Controller().WantedRoom(), 0);
    // A colour with twelve digits and one that is not hexadecimal both read as 0.
    EXPECT_EQ(form->BackgroundColor(), 0u);
    EXPECT_EQ(form->KelButtonMute->BackgroundColor(), 0u);
    // Port 70000 lies above 65535, so the port cannot open and its status text reports an error.
    EXPECT_FALSE(form->ControlPort().IsListening());
    EXPECT_NE(form->ControlPort().StatusText().find("Error"), std::string::npos);

    // Garbage bytes read as an empty file.
    std::string junk(4096, '\0');
    // Each byte is the low byte of i x 7919, so the content is fixed from run to run.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = char((i * 7919) & 0xFF);
    QFile f(dir.filePath("junk.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(junk.data(), qint64(junk.size()));
    f.close();
    // LoadConfig on unreadable content falls back to defaults: zoom 100 and background 0x00C0C0C0.
    form->LoadConfig(dir.filePath("junk.ini"));
    EXPECT_EQ(form->Zoom(), 100);
    EXPECT_EQ(form->BackgroundColor(), 0x00C0C0C0u);
}

TEST_F(MainFormTest, LibraryEventsChangeTheWindows) {
    form->show();
    // Byte 0x80 arrives as U+20AC, so library texts are read neither as UTF-8 nor as Latin-1.
    Raise(EV_SOURCE_NAME, "CD \x80", 0);
    EXPECT_EQ(form->KelButtonSource->text(), QString::fromUtf8("CD \u20AC"));
    // Jog mode 1 relabels both jog buttons.
    Raise(EV_JOG_MODE, nullptr, 1);
    EXPECT_EQ(form->KelButtonJogLeft->text(), "- Jog");
    EXPECT_EQ(form->KelButtonJogRight->text(), "Jog +");
    Raise(EV_POWER, nullptr, 1);
    EXPECT_FALSE(form->Panel->isVisibleTo(form.get()));
    // Power off brings back the panel with its OFF label.
    Raise(EV_POWER, nullptr, 0);
    EXPECT_TRUE(form->Panel->isVisibleTo(form.get()));
    EXPECT_TRUE(form->LabelOff->isVisibleTo(form.get()));

    // The value is the room number the name belongs to.
    Raise(EV_ROOM_NAME, "Garden", 12);
    form->Controller().SwitchRoom(12);
    EXPECT_EQ(form->LabelRoomName->text(), "Garden");
    EXPECT_EQ(remote->RoomLabel()->text(), "Garden");
    // Room 12 shows the remote's party button; room 2, which has no name, hides it and reads
    // Unknown Room.
    EXPECT_TRUE(remote->PartyButton()->isVisibleTo(remote.get()));
    form->Controller().SwitchRoom(2);
    EXPECT_EQ(form->LabelRoomName->text(), "Unknown Room");
    EXPECT_FALSE(remote->PartyButton()->isVisibleTo(remote.get()));
}

TEST_F(MainFormTest, TitlesTellThePanelsApartAndTheRemoteStaysOutOfTheTaskbar) {
    // A tool window keeps the remote out of the taskbar.
    EXPECT_EQ(remote->windowType(), Qt::Tool);
    EXPECT_TRUE(remote->windowFlags() & Qt::FramelessWindowHint);
    Raise(EV_ROOM_NAME, "Garden", 12);
    form->Controller().SwitchRoom(12);
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Brenlo \u2014 Garden"));
    EXPECT_EQ(remote->windowTitle(), QString::fromUtf8("Brenlo Remote \u2014 Garden"));
    form->Controller().SwitchRoom(2);  // a room the unit has not named
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Brenlo \u2014 Unknown Room"));
    // Changing its stay-on-top style keeps it a tool window.
    remote->SetStayOnTop(false);
    EXPECT_EQ(remote->windowType(), Qt::Tool);
    remote->SetStayOnTop(true);
    EXPECT_EQ(remote->windowType(), Qt::Tool);
}

TEST_F(MainFormTest, DraggingTheLogoOrTheBackgroundMovesTheWindows) {
    form->TimerStart().SetEnabled(false);  // no start-up in this test
    form->show();
    remote->show();
    QApplication::processEvents();
    std::vector<QWindow *> asked;
    auto record = [&](QWindow *w) {
        asked.push_back(w);
        return true;
    };
    // Returning true means the window system took over the move; each call records which window
    // asked.
    form->Mover().startSystemMove = record;
    remote->Mover().startSystemMove = record;
    auto drag = [](QWindow *w, QPoint from) {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QTest::mouseMove(w, from + QPoint(1, 1));  // within the drag distance: still a click
        QTest::mouseMove(w, from + QPoint(30, 20));
        QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(30, 20));
    };
    // Drags are sent to the native windows so the press finds its child widget as real input
    // would.
    QWindow *panel = form->windowHandle(), *rc = remote->windowHandle();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(rc, nullptr);
    const struct {
        QWindow *window;
        QPoint at;
        bool moves;
        const char *what;
    } cases[] = {
        {panel, QPoint(150, 10), true, "panel logo"},
        {panel, QPoint(300, 10), true, "panel background"},
        {panel, QPoint(150, 80), false, "display, covered"},
        {panel, QPoint(120, 195), false, "a button"},
        {rc, QPoint(100, 12), true, "remote logo"},
        {rc, QPoint(196, 100), true, "remote background"},
        {rc, QPoint(100, 325), true, "remote room name"},
        {rc, QPoint(20, 45), false, "remote button"},
    };
    // Logo, background and the remote's room name start a move; the covered display and buttons do
    // not.
    for (const auto &c : cases) {
        asked.clear();
        drag(c.window, c.at);
        // A moving drag asks exactly once, for its own window.
        EXPECT_EQ(asked, c.moves ? std::vector<QWindow *>{c.window} : std::vector<QWindow *>{}) << c.what;
    }

    // The display, shown: presses stay touches and never move the window.
    Raise(EV_POWER, nullptr, 1);
    lib.calls.clear();
    asked.clear();
    // On the shown display a drag gives a single touch at the press point and no move.
    drag(panel, QPoint(150, 80));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(lib.Calls(OP_TOUCH), (std::vector<LibCall>{{OP_TOUCH, 150, 80, 0}}));
    // A press on the background is still a touch for the library too, as before.
    lib.calls.clear();
    // The background press reaches the library as a touch at 300,10 as well.
    drag(panel, QPoint(300, 10));
    EXPECT_EQ(lib.Calls(OP_TOUCH), (std::vector<LibCall>{{OP_TOUCH, 300, 10, 0}}));

    // Where the window system cannot move it, the window follows the mouse.
    // (Events with their screen positions: the test's own mapping of window
    // points would follow the moving window.)
    form->Mover().startSystemMove = [](QWindow *) { return false; };
    form->move(100, 100);
    // Builds each event with its screen position so the moved window does not shift the test's own
    // points.
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = form->mapFromGlobal(QPointF(global));
        QMouseEvent e(type, local, local, QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &e);
    };
    const QPoint start = form->mapToGlobal(QPoint(300, 10));
    // Press at window point 300,10 with the window at 100,100.
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    // Moving by 30,20 moves the window from 100,100 to 130,120.
    EXPECT_EQ(form->pos(), QPoint(130, 120));
    send(QEvent::MouseMove, start + QPoint(-50, 5), Qt::NoButton, Qt::LeftButton);
    // Positions follow the start point, not the last one: -50,5 from 100,100 gives 50,105.
    EXPECT_EQ(form->pos(), QPoint(50, 105));
    send(QEvent::MouseButtonRelease, start + QPoint(-50, 5), Qt::LeftButton, Qt::NoButton);
    // After release a move without buttons leaves the window where it is.
    send(QEvent::MouseMove, start + QPoint(0, 0), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(form->pos(), QPoint(50, 105));
    // A double-click on the logo still hides the panel.
    QTest::mouseDClick(form->OrvantaLabel, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, ControlCommandsActOnTheWindows) {
    Start("[NETWORK]\nADDRESS=127.0.0.1\n");
    lib.calls.clear();
    // Commands are colon-separated names and values; one text may hold several.
    auto run = [&](const char *text) { form->ExecuteCommand(text, strlen(text)); };
    // One text sets the zoom and both coordinates of the panel.
    run("ZOOM:150:X:10:Y:20");
    EXPECT_EQ(form->Zoom(), 150);
    EXPECT_EQ(form->pos(), QPoint(10, 20));
    // The RC prefix applies the next command to the remote window.
    run("RC:SHOW:RC:X:500:RC:Y:0");
    EXPECT_TRUE(remote->isVisible());
    EXPECT_EQ(remote->pos(), QPoint(500, 0));
    run("RC:HIDE");
    EXPECT_FALSE(remote->isVisible());
    lib.calls.clear();
    // Room, party, system-off and setup reach the library in the order written.
    run("ROOM:3:PARTY:2:SYSOFF:SETUP");
    EXPECT_EQ(lib.CallsExcept({OP_TICK, OP_PAINT}), (std::vector<LibCall>{{OP_SELECT_ROOM, 3, 0, 0},
                                                               {OP_PARTY, 2, 0, 0},
                                                               {OP_SYSTEM_OFF, 0, 0, 0},
                                                               {OP_SETUP, 0, 0, 0}}));
    EXPECT_EQ(form->Controller().WantedRoom(), 3);
    // HIDE and SHOW act on the panel window.
    run("HIDE");
    EXPECT_FALSE(form->isVisible());
    run("SHOW");
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainFormTest, AFloodOfZoomsLaysTheWindowOutAtMostOncePerTurn) {
    Start("[NETWORK]\nADDRESS=127.0.0.1\n");
    auto run = [&](const std::string &text) { form->ExecuteCommand(text.data(), text.size()); };
    // Counts are compared against the layouts the start-up already made.
    const int before = form->LayoutCount();

    // One datagram of 3,000 zoom pairs: one layout.
    std::string pairs;
    // 6000 zooms in one text end at 500 and still give a single layout.
    for (int i = 0; i < 3000; ++i) pairs += "ZOOM:100:ZOOM:500:";
    run(pairs);
    EXPECT_EQ(form->LayoutCount(), before + 1);
    EXPECT_EQ(form->Zoom(), 500);
    QCoreApplication::processEvents();
    // Nothing is left waiting for the next event turn.
    EXPECT_EQ(form->LayoutCount(), before + 1);

    // Texts handed over in one turn: the first is laid out at once, the last
    // of the others in the next turn, nothing in between.
    for (const char *text : {"ZOOM:150", "ZOOM:200", "ZOOM:250", "ZOOM:300"}) run(text);
    EXPECT_EQ(form->LayoutCount(), before + 2);
    EXPECT_EQ(form->Zoom(), 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->LayoutCount(), before + 3);
    // Only the last waiting zoom, 300, is laid out in that turn.
    EXPECT_EQ(form->Zoom(), 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->LayoutCount(), before + 3);

    // The zoom the window already has does nothing.
    for (int i = 0; i < 100; ++i) run("ZOOM:300");
    QCoreApplication::processEvents();
    EXPECT_EQ(form->LayoutCount(), before + 3);
}

TEST_F(MainFormTest, RoomSwitchesWithinTheGapCollapseToTheLast) {
    Start("[NETWORK]\nADDRESS=127.0.0.1\n[SLAVE1]\nADDRESS=127.0.0.2\n");
    auto run = [&](const char *text) { form->ExecuteCommand(text, strlen(text)); };
    auto selected = [&] {
        std::vector<intptr_t> rooms;
        for (const LibCall &c : lib.Calls(OP_SELECT_ROOM)) rooms.push_back(c.p1);
        return rooms;
    };
    lib.calls.clear();
    // The first switch reaches the library at once.
    run("ROOM:1");
    EXPECT_EQ(selected(), (std::vector<intptr_t>{1}));
    // Three more switches follow 40 ms apart, 120 ms in all, within the gap.
    for (const char *text : {"ROOM:2", "ROOM:3", "ROOM:4"}) {
        clock.Advance(40);
        run(text);
    }
    EXPECT_EQ(selected(), (std::vector<intptr_t>{1}));
    // 120 + (gap - 120) is one full gap after ROOM:1; by then room 4, the last asked, has been
    // selected, so later requests do not restart the wait.
    clock.Advance(TWindowCommands::kRoomSwitchGapMs - 120);
    EXPECT_EQ(selected(), (std::vector<intptr_t>{1, 4}));
    EXPECT_EQ(form->Controller().WantedRoom(), 4);
    clock.Advance(1000);
    // Rooms 2 and 3 were dropped and nothing further arrives.
    EXPECT_EQ(selected(), (std::vector<intptr_t>{1, 4}));
    run("ROOM:5");  // after a quiet gap: at once
    EXPECT_EQ(selected(), (std::vector<intptr_t>{1, 4, 5}));
}

TEST_F(MainFormTest, ANamedPipeAsConfigurationFileCountsAsMissing) {
    ASSERT_TRUE(dir.isValid());
    // The pipe takes the name the window falls back to when the named file is absent.
    const QByteArray fifo = QFile::encodeName(dir.filePath("brenlo.ini"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The start-up must finish without reading the pipe, shown by the start timer being off
    // afterwards.
    Start(nullptr, "absent.ini");  // would wait forever for a writer if the pipe were opened for reading
    EXPECT_FALSE(form->TimerStart().Enabled());
    // The name still points at the pipe, yet the defaults below are used as for a missing file.
    EXPECT_EQ(form->IniFileName(), dir.filePath("brenlo.ini"));
    EXPECT_EQ(form->size(), QSize(320, 211));
    EXPECT_EQ(lib.Calls(OP_SET_COLORS), (std::vector<LibCall>{{OP_SET_COLORS, 0, 0x00FFC0C0, 0}}));
}

TEST(MainFormWithoutLibrary, AWindowWhoseLibraryCouldNotBeOpenedStillWorks) {
    ManualClock clock;
    TMainForm form(clock, [](const KelHostWindow *, HostCallback, intptr_t, int32_t, int32_t) {
        // The window gets a handle made from null, and each step below must complete with it.
        return std::unique_ptr<KelLibrary>(std::make_unique<KelLibraryHandle>(nullptr));
    });
    form.TimerStart().SetEnabled(false);
    form.show();
    form.ApplyZoom(200);
    // The grab at zoom 200 is 640 x 422 even with no library image.
    const QImage shot = form.grab().toImage();  // paints the background where the display would be
    EXPECT_EQ(shot.size(), QSize(640, 422));
    form.Controller().PowerDown();
    // Power down, 2500 ms on the clock and power up must pass with no library.
    clock.Advance(2500);
    form.Controller().PowerUp();
    // A short link packet is handed to the controller without a library to take it.
    form.Controller().LinkPacket(reinterpret_cast<const uint8_t *>("\x01\xFF\x50"), 3, false);
    // The room switch still reports success and the label reads Unknown Room.
    EXPECT_TRUE(form.Controller().SwitchRoom(4));
    EXPECT_EQ(form.LabelRoomName->text(), "Unknown Room");
}

// "Start at login" starts the program with the configuration of this start:
// options and their values stay behind, a relative path becomes absolute.
TEST(MainFormStartAtLogin, NamesTheConfigurationOnly) {
    ManualClock clock;
    RecordingLibrary lib(&clock);
    // Routes the forwarding library's calls to this test's own recorder.
    ForwardCallsTo(&lib);
    TMainForm form(clock, &OpenForwardingLibrary);
    form.TimerStart().SetEnabled(false);
    const QString self = QStringLiteral("/opt/brenlo/bin/brenlo");
    const struct {
        std::vector<std::string> args;
        QStringList expected;
    } cases[] = {
        {{}, {self}},
        {{"--settings", "--verbose"}, {self}},
        {{"--show", "office.ini"}, {self, "office.ini"}},
        {{"--trace", "t.txt", "room.ini"}, {self, "room.ini"}},
        {{"--show", "conf/room.ini"}, {self, "/home/user/conf/room.ini"}},
        {{"/etc/brenlo/hall.ini", "--show"}, {self, "/etc/brenlo/hall.ini"}},
        {{"--", "-odd.ini"}, {self, "--", "-odd.ini"}},
    };
    for (const auto &c : cases) {
        std::string joined;
        for (const std::string &a : c.args) joined += a + " ";
        const CommandLine cmd = ParseCommandLine(c.args);
        ASSERT_EQ(cmd.action, CommandLine::Action::Run) << joined;
        // The existence check returns true, so every named file counts as present; the relative
        // conf/room.ini is made absolute against /home/user, given here.
        const ConfigChoice choice = ChooseConfigFile(cmd, "/opt/brenlo/bin/", "/opt/brenlo/bin/brenlo", "",
                                                     "/home/user", [](const std::string &) { return true; });
        StartOptions o;
        o.programPath = "/opt/brenlo/bin/brenlo";
        // Only the arguments naming the configuration are kept: --trace and its value t.txt are
        // dropped, while -- stays so that -odd.ini is not read as an option.
        o.args = ConfigArguments(cmd, choice);
        form.SetStartOptions(o);
        // The start command is the program path followed by those arguments.
        EXPECT_EQ(form.StartCommand(), c.expected) << joined;
    }
}
