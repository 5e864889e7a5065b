// The panel window on a screen with device pixel ratio 2: the library draws
// the display in device pixels, while the window's layout stays logical.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include "mainunit.h"
#include "testsupport.h"
#include "zoomgeometry.h"

namespace {

// Set before main() creates the application: every screen gets ratio 2.
const bool g_scaled = qputenv("QT_SCALE_FACTOR", "2");

RecordingLibrary *g_lib = nullptr;
const KelHostWindow *g_host = nullptr;

class ForwardingLibrary : public KelLibrary {
public:
    intptr_t Exec(int op, intptr_t p1, intptr_t p2) override { return g_lib->Exec(op, p1, p2); }
    void Packet(const uint8_t *b, int32_t n) override { g_lib->Packet(b, n); }
};

std::unique_ptr<KelLibrary> FakeOpen(const KelHostWindow *window, HostCallback, intptr_t, int32_t, int32_t) {
    g_host = window;
    return std::make_unique<ForwardingLibrary>();
}

// Records the rectangles the window is asked to paint.
class PaintRecorder : public QObject {
public:
    std::vector<QRect> rects;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent *>(e)->rect());
        return false;
    }
};

class HiDpiFormTest : public ::testing::Test {
protected:
    HiDpiFormTest() : lib(&clock) {
        g_lib = &lib;
        form = std::make_unique<TMainForm>(clock, &FakeOpen);
        form->TimerStart().SetEnabled(false);
    }
    void Show() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QApplication::processEvents();
    }
    ManualClock clock;
    RecordingLibrary lib;
    std::unique_ptr<TMainForm> form;
};

}  // namespace

TEST(SurfaceScale, LibraryZoomIsTheWindowZoomTimesTheRatioUpToTheLimit) {
    struct Case {
        int zoom;
        double ratio;
        SurfaceScale want;
    } cases[] = {
        {100, 1.0, {100, 100, 1, 1}},  // ratio 1: exactly the zoom in percent
        {150, 1.0, {150, 100, 1, 1}},
        {100, 2.0, {200, 100, 2, 1}},
        {150, 1.5, {450, 200, 3, 2}},
        {100, 1.25, {500, 400, 5, 4}},
        {250, 2.0, {500, 100, 2, 1}},  // exactly at the limit
        {300, 2.0, {500, 100, 5, 3}},  // past it: the surface stays at 5
        {500, 1.25, {500, 100, 1, 1}},
        {100, 0.0, {100, 100, 1, 1}},  // no usable ratio: 1
        {100, std::nan(""), {100, 100, 1, 1}},
    };
    for (const Case &c : cases) {
        const SurfaceScale s = SurfaceScaleFor(c.zoom, c.ratio);
        EXPECT_EQ(s, c.want) << c.zoom << " at " << c.ratio << ": got " << s.zoomNum << "/" << s.zoomDen << ", "
                             << s.num << "/" << s.den;
    }
    const SurfaceScale s = SurfaceScaleFor(150, 1.5);
    EXPECT_EQ(FromSurfaceFloor(4, s), 2);  // 4 / 1.5 = 2.67
    EXPECT_EQ(FromSurfaceCeil(4, s), 3);
    EXPECT_EQ(FromSurfaceFloor(-4, s), -3);
    EXPECT_EQ(ToSurfaceFloor(3, s), 4);  // 3 * 1.5 = 4.5
    EXPECT_EQ(ToSurfaceCeil(3, s), 5);
}

TEST_F(HiDpiFormTest, DisplayIsDrawnInDevicePixelsAndPressesAndUpdatesAreConverted) {
    ASSERT_TRUE(g_scaled);
    ASSERT_EQ(form->devicePixelRatioF(), 2.0);
    EXPECT_EQ(form->size(), QSize(320, 211));  // the layout stays logical

    // Zoom 100 % reaches the library as 2.
    lib.calls.clear();
    form->ApplyZoom(100);
    EXPECT_EQ(lib.CallsExcept({OP_PAINT}), (std::vector<LibCall>{{OP_ZOOM, 200, 100, 0}, {OP_RESTART_POLLS, 0, 0, 0}}));

    // The library paints a one-pixel checkerboard over its 480 x 256 display.
    QSize surface;
    std::vector<QRect> paintAreas;
    lib.onExec = [&](int op, intptr_t p1, intptr_t p2) -> intptr_t {
        if (op != OP_PAINT) return 0;
        const KelImage *img = reinterpret_cast<const KelImage *>(p1);
        const int32_t *r = reinterpret_cast<const int32_t *>(p2);
        surface = QSize(img->width, img->height);
        paintAreas.push_back(QRect(QPoint(r[0], r[1]), QPoint(r[2] - 1, r[3] - 1)));
        const QRect clip = paintAreas.back() & QRect(82, 48, 480, 256);
        for (int y = clip.top(); y <= clip.bottom(); ++y)
            for (int x = clip.left(); x <= clip.right(); ++x)
                img->pixels[y * (img->bytesPerLine / 4) + x] = (x + y) % 2 ? 0xFF0000FF : 0xFFFF0000;
        return 0;
    };
    form->ShowPowerState(true);
    Show();
    const QPixmap grabbed = form->grab();
    EXPECT_EQ(grabbed.devicePixelRatio(), 2.0);
    const QImage shot = grabbed.toImage();
    ASSERT_EQ(shot.size(), QSize(640, 422));
    EXPECT_EQ(surface, QSize(640, 422));
    const struct { int x, y; uint32_t rgb; } px[] = {
        {82, 48, 0xFF0000},   {83, 48, 0x0000FF},  {82, 49, 0x0000FF},  {83, 49, 0xFF0000},
        {561, 303, 0xFF0000}, {560, 303, 0x0000FF}, {81, 48, 0xC0C0C0},  {562, 303, 0xC0C0C0},
        {300, 47, 0xC0C0C0},  {300, 304, 0xC0C0C0},
    };
    for (const auto &p : px)
        EXPECT_EQ(shot.pixel(p.x, p.y) & 0xFFFFFF, p.rgb) << p.x << "," << p.y;

    // A device rectangle from the library updates the logical one that covers it,
    // and the library is asked to paint that one in device pixels.
    PaintRecorder rec;
    form->installEventFilter(&rec);
    paintAreas.clear();
    g_host->invalidate(g_host->context, 83, 49, 99, 51);
    QTRY_VERIFY(!rec.rects.empty());
    EXPECT_EQ(rec.rects.front(), QRect(41, 24, 9, 2));
    ASSERT_FALSE(paintAreas.empty());
    EXPECT_EQ(paintAreas.front(), QRect(82, 48, 18, 4));
    form->removeEventFilter(&rec);

    // Touches reach the library in device pixels.
    form->ShowPowerState(false);
    form->Panel->hide();
    lib.calls.clear();
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, QPoint(150, 80));
    EXPECT_EQ(lib.CallsExcept({OP_PAINT}), (std::vector<LibCall>{{OP_TOUCH, 300, 160, 0}}));
}

TEST_F(HiDpiFormTest, PastTheLibrarysLimitTheSurfaceStaysAtFiveAndTheWindowScalesTheRest) {
    Show();
    QSize surface;
    lib.onExec = [&](int op, intptr_t p1, intptr_t) -> intptr_t {
        if (op == OP_PAINT) {
            const KelImage *img = reinterpret_cast<const KelImage *>(p1);
            surface = QSize(img->width, img->height);
        }
        return 0;
    };
    lib.calls.clear();
    form->ApplyZoom(400);  // 4 x 2 would be 8
    EXPECT_EQ(lib.CallsExcept({OP_PAINT}), (std::vector<LibCall>{{OP_ZOOM, 500, 100, 0}, {OP_RESTART_POLLS, 0, 0, 0}}));
    EXPECT_EQ(form->size(), QSize(1280, 844));
    form->grab();
    EXPECT_EQ(surface, QSize(1600, 1055));  // 5/4 library pixels per logical pixel

    form->Panel->hide();
    lib.calls.clear();
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, QPoint(400, 200));
    EXPECT_EQ(lib.CallsExcept({OP_PAINT}), (std::vector<LibCall>{{OP_TOUCH, 500, 250, 0}}));
}
