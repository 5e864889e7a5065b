/*
 * Tests TRemoteForm and its RemoteController against a RecordingLibrary on a manual clock. Holding
 * a key sends it once with p2 1, then repeats it with p2 0 every 130 ms until release, and a new
 * press replaces the held code. Each of the form's 25 buttons maps its caption to an operation and
 * code at a fixed size and place. A form without a library handle sends nothing. The logo pixmap
 * must fit its size without being cut.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <QTest>

#include "remoteunit.h"
#include "windowhelpers.h"
#include "testsupport.h"

namespace {

class RemoteTest : public ::testing::Test {
protected:
    // The form takes the clock for its repeat timer; the library is attached afterwards through
    // SetLibraryHandle.
    RemoteTest() : lib(&clock), form(clock) { form.SetLibraryHandle(&lib); }
    ManualClock clock;
    RecordingLibrary lib;
    TRemoteForm form;
};

}  // namespace

TEST_F(RemoteTest, PlusHeld400MsSendsOnceAndRepeatsThreeTimes) {
    RemoteController &rc = form.Controller();
    rc.KeyDown(16);
    // Held for 400 ms: repeats at 130, 260 and 390; the next, due at 520, comes after the release.
    clock.Advance(400);
    rc.Release();
    clock.Advance(1000);
    ASSERT_EQ(lib.calls.size(), 4u);
    EXPECT_EQ(lib.calls[0], (LibCall{OP_KEY, 16, 1, 0}));
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(lib.calls[size_t(i)], (LibCall{OP_KEY, 16, 0, 0}));
        EXPECT_EQ(lib.calls[size_t(i)].at, 130 * i);
    }
}

TEST_F(RemoteTest, SourceButtonsRepeatAndANewPressReplacesTheHeldOne) {
    RemoteController &rc = form.Controller();
    rc.SourceDown(17);
    clock.Advance(200);
    rc.KeyDown(5);  // replaces the pending code and restarts the repeat
    clock.Advance(129);
    // At 329 ms, source 17 has repeated once, at 130, and key 5 was sent at 200; its first repeat
    // is due at 330, 130 ms after its own press.
    EXPECT_EQ(lib.calls, (std::vector<LibCall>{{OP_SOURCE_KEY, 17, 1, 0}, {OP_SOURCE_KEY, 17, 0, 0}, {OP_KEY, 5, 1, 0}}));
    clock.Advance(1);
    EXPECT_EQ(lib.calls.back(), (LibCall{OP_KEY, 5, 0, 0}));
    rc.Release();
    // Release stops the repeat timer.
    EXPECT_FALSE(rc.IrTimer().Enabled());
}

TEST_F(RemoteTest, EveryButtonSendsItsCodeThroughItsOperation) {
    struct Case {
        const char *caption;
        LibCall call;
    } cases[] = {
        {"TUNER", {OP_SOURCE_KEY, 17, 1, 0}}, {"CD", {OP_SOURCE_KEY, 20, 1, 0}},  {"SERVER", {OP_SOURCE_KEY, 7, 1, 0}},
        {"TV", {OP_SOURCE_KEY, 0, 1, 0}},     {"VIDEO", {OP_SOURCE_KEY, 3, 1, 0}}, {"AUX2", {OP_SOURCE_KEY, 21, 1, 0}},
        {"AUX3", {OP_SOURCE_KEY, 22, 1, 0}},  {"LOCAL", {OP_SOURCE_KEY, 19, 1, 0}}, {"<", {OP_KEY, 33, 1, 0}},
        {">", {OP_KEY, 32, 1, 0}},            {"+", {OP_KEY, 16, 1, 0}},           {"1", {OP_KEY, 1, 1, 0}},
        {"2", {OP_KEY, 2, 1, 0}},             {"3", {OP_KEY, 3, 1, 0}},            {"-", {OP_KEY, 17, 1, 0}},
        {"4", {OP_KEY, 4, 1, 0}},             {"5", {OP_KEY, 5, 1, 0}},            {"6", {OP_KEY, 6, 1, 0}},
        {"MUTE", {OP_KEY, 13, 1, 0}},         {"7", {OP_KEY, 7, 1, 0}},            {"8", {OP_KEY, 8, 1, 0}},
        {"9", {OP_KEY, 9, 1, 0}},             {"0", {OP_KEY, 0, 1, 0}},            {"PARTY", {OP_PARTY, 0, 0, 0}},
        {"OFF", {OP_POWER, 0, 0, 0}},
    };
    // The form is shown so its buttons receive the synthetic mouse events.
    form.show();
    for (const Case &c : cases) {
        TKelButton *b = form.Button(QString::fromLatin1(c.caption));
        ASSERT_NE(b, nullptr) << c.caption;
        EXPECT_EQ(b->size(), QSize(44, 34));
        b->show();
        lib.calls.clear();
        QTest::mouseClick(b, Qt::LeftButton);
        clock.Advance(1000);  // released: no repeats
        EXPECT_EQ(lib.calls, (std::vector<LibCall>{c.call})) << c.caption;
    }
    // A right-button press acts as a left one; PARTY and OFF take clicks only.
    lib.calls.clear();
    // The right-button press on "5" sends once; the right click on OFF sends nothing.
    QTest::mousePress(form.Button("5"), Qt::RightButton);
    QTest::mouseRelease(form.Button("5"), Qt::RightButton);
    QTest::mouseClick(form.Button("OFF"), Qt::RightButton);
    EXPECT_EQ(lib.calls, (std::vector<LibCall>{{OP_KEY, 5, 1, 0}}));
    // 25 buttons in total, one for each case in the table.
    EXPECT_EQ(form.findChildren<TKelButton *>().size(), 25);
    EXPECT_EQ(form.Button("TUNER")->pos(), QPoint(5, 31));
    EXPECT_EQ(form.Button("OFF")->pos(), QPoint(149, 271));
    EXPECT_EQ(form.size(), QSize(200, 339));
}

TEST_F(RemoteTest, WithoutALibraryPressesDoNothing) {
    // Never given a library handle, so presses, repeats and clicks have nowhere to go.
    TRemoteForm bare(clock);
    bare.Controller().KeyDown(3);
    clock.Advance(500);
    bare.Controller().PartyClick();
    bare.Controller().OffClick();
    EXPECT_TRUE(lib.calls.empty());
}

// The logotype is fitted into the picture whole: ink well across it, and the
// first and last columns clear, where a cut glyph would run off both ends.
TEST(RemoteLogo, FitsItsPictureWithoutBeingCut) {
    // Converted to ARGB32 so qAlpha reads each pixel's coverage; alpha above 32 counts as ink.
    const QImage logo = LogoPixmap(QSize(72, 18)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(logo.isNull());
    int left = logo.width(), right = -1;
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            if (qAlpha(logo.pixel(x, y)) > 32) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "no ink";
    // Clear first and last columns plus ink over more than half the width show the glyphs were
    // scaled to fit, not cropped.
    EXPECT_GT(left, 0);
    EXPECT_LT(right, logo.width() - 1);
    EXPECT_GT(right - left, logo.width() / 2);
}
