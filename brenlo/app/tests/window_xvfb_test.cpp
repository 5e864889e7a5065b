// Window behaviour that needs a real X server: the rounded outline and a
// click of the real pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include "mainunit.h"
#include "remoteunit.h"
#include "testsupport.h"

namespace {

// Reads one pixel of the whole screen; the mask drops the alpha byte so that results compare as
// plain RGB.
QRgb ScreenPixel(int x, int y) {
    return QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage().pixel(0, 0) & 0xFFFFFF;
}

class XWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Screen grabs and real pointer clicks are only meaningful on X, so other platforms skip
        // every test here.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
        ForwardCallsTo(&lib);
        form = std::make_unique<TMainForm>(clock, &OpenForwardingLibrary);
        // Disabling the start timer keeps it from calling into the library while the test runs.
        form->TimerStart().SetEnabled(false);
        form->move(100, 100);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Gives the window manager time to map the window and apply its shape before any pixel is
        // read.
        QTest::qWait(200);
    }
    ManualClock clock;
    RecordingLibrary lib;
    std::unique_ptr<TMainForm> form;
};

}  // namespace

TEST_F(XWindowTest, TheOutlineIsRoundedAtEveryZoom) {
    for (int zoom : {100, 150}) {
        form->ApplyZoom(zoom);
        QTest::qWait(200);
        const QPoint at = form->geometry().topLeft();
        const int w = form->width(), h = form->height();
        // The root window is black (-br); the panel is silver.
        EXPECT_EQ(ScreenPixel(at.x(), at.y()), 0x000000u) << zoom;
        EXPECT_EQ(ScreenPixel(at.x() + w - 1, at.y() + h - 1), 0x000000u) << zoom;
        // Mid-points of the top and left edges lie inside the outline and must be panel-coloured.
        EXPECT_EQ(ScreenPixel(at.x() + w / 2, at.y()), 0xC0C0C0u) << zoom;
        EXPECT_EQ(ScreenPixel(at.x(), at.y() + h / 2), 0xC0C0C0u) << zoom;
        EXPECT_EQ(ScreenPixel(at.x() + w, at.y() + h / 2), 0x000000u) << zoom;  // right edge exclusive
    }
}

TEST_F(XWindowTest, ARealClickOnMuteSendsTheMuteKey) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool is not installed";
    const QPoint centre = form->KelButtonMute->mapToGlobal(form->KelButtonMute->rect().center());
    // Drops calls made while the window was being set up, so that the count covers only the click.
    lib.calls.clear();
    ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("mousemove"), QString::number(centre.x()),
                                          QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}),
              0);
    // Waits up to 3000 ms for the click to arrive through the X server.
    QTRY_COMPARE_WITH_TIMEOUT(lib.Count(OP_KEY), 1, 3000);
    // LibCall equality ignores the time, so the 0 given here is not compared.
    EXPECT_EQ(lib.Calls(OP_KEY).front(), (LibCall{OP_KEY, 13, 1, 0}));

    // A press on the display while the panel is switched on is a touch.
    form->ShowPowerState(true);
    // A point in panel coordinates; the expected touch carries the same 100, 70.
    const QPoint display = form->mapToGlobal(QPoint(100, 70));
    QProcess::execute(xdotool, {QStringLiteral("mousemove"), QString::number(display.x()),
                                QString::number(display.y()), QStringLiteral("click"), QStringLiteral("1")});
    QTRY_COMPARE_WITH_TIMEOUT(lib.Count(OP_TOUCH), 1, 3000);
    EXPECT_EQ(lib.Calls(OP_TOUCH).front(), (LibCall{OP_TOUCH, 100, 70, 0}));
}

TEST_F(XWindowTest, TheRemoteWindowHasRoundedCorners) {
    TRemoteForm remote(clock);
    remote.move(600, 100);
    remote.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&remote));
    QTest::qWait(200);
    const QPoint at = remote.geometry().topLeft();
    EXPECT_EQ(ScreenPixel(at.x(), at.y()), 0x000000u);
    // One pixel below the top edge and 100 pixels in, clear of the rounded corner.
    EXPECT_EQ(ScreenPixel(at.x() + 100, at.y() + 1), 0xC0C0C0u);
}
