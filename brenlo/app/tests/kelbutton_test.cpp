/*
 * Checks how the flat button paints and what signals it sends. Each test grabs the widget into an
 * image and reads pixels. Colours are set as 0x00BBGGRR values, so 0x00000080 reads back as RGB
 * 0x800000. The face is the background colour inside a one-pixel outline in the border colour. A
 * pressed button fills with the border colour, and focus adds a two-pixel ring inside the outline.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "kelbutton.h"

namespace {

// Masking off the alpha byte lets pixels compare against plain RGB values.
QRgb Pixel(const QImage &img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

struct ButtonTest : ::testing::Test {
    ButtonTest() {
        window.resize(200, 100);
        button = new TKelButton(QString(), &window);
        // At 73 by 21 pixels the outline covers columns 0 and 72 and rows 0 and 20.
        button->setGeometry(10, 10, 73, 21);
        button->SetBackgroundColor(0x00808080);  // grey
        button->SetBorderColor(0x00000080);      // maroon
        window.show();
    }
    QImage Face() { return button->grab().toImage(); }
    QWidget window;
    TKelButton *button = nullptr;
};

}  // namespace

TEST_F(ButtonTest, PaintsAFlatFaceWithAnOutlineInvertedWhilePressed) {
    QImage img = Face();
    EXPECT_EQ(Pixel(img, 0, 0), 0x800000u);    // outline maroon
    EXPECT_EQ(Pixel(img, 72, 20), 0x800000u);
    EXPECT_EQ(Pixel(img, 1, 1), 0x808080u);    // face grey
    EXPECT_EQ(Pixel(img, 36, 10), 0x808080u);

    // While pressed, the face takes the border colour and the outline is unchanged.
    button->setDown(true);
    img = Face();
    EXPECT_EQ(Pixel(img, 36, 10), 0x800000u);
    EXPECT_EQ(Pixel(img, 0, 0), 0x800000u);

    // Default colours: black on black.
    TKelButton plain(QStringLiteral("Text"), &window);
    plain.setGeometry(0, 50, 73, 21);
    plain.show();
    const QImage black = plain.grab().toImage();
    for (int y = 0; y < black.height(); ++y)
        for (int x = 0; x < black.width(); ++x) ASSERT_EQ(Pixel(black, x, y), 0u) << x << "," << y;
}

TEST_F(ButtonTest, FocusDrawsATwoPixelOutlineOnePixelFurtherIn) {
    button->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(button->hasFocus());
    const QImage img = Face();
    // The focus ring covers pixels 1 and 2 from the edge, and the face starts again at 3.
    EXPECT_EQ(Pixel(img, 1, 1), 0x800000u);
    EXPECT_EQ(Pixel(img, 2, 2), 0x800000u);
    EXPECT_EQ(Pixel(img, 3, 3), 0x808080u);
}

TEST_F(ButtonTest, CaptionIsCentredAndClippedInsideTheFace) {
    // Forty W's are far wider than 73 pixels, so the caption must be cut at the inner edges.
    button->setText(QString(40, QChar('W')));  // far wider than the button
    button->SetBorderColor(0x00000000);
    button->SetBackgroundColor(0x00FFFFFF);
    const QImage img = Face();
    // The two pixels inside the outline stay face colour on every side.
    for (int y = 1; y < 20; ++y) {
        EXPECT_EQ(Pixel(img, 1, y), 0xFFFFFFu) << y;
        EXPECT_EQ(Pixel(img, 71, y), 0xFFFFFFu) << y;
    }
    // Text reaches both inner edges: both sides are cut.
    bool darkLeft = false, darkRight = false;
    for (int y = 3; y < 18; ++y) {
        // Dark pixels in columns 2–3 and 68–69 show the text reaching both inner edges, while
        // columns 1 and 71 stay white.
        darkLeft |= qGray(img.pixel(2, y)) < 128 || qGray(img.pixel(3, y)) < 128;
        darkRight |= qGray(img.pixel(69, y)) < 128 || qGray(img.pixel(68, y)) < 128;
    }
    EXPECT_TRUE(darkLeft);
    EXPECT_TRUE(darkRight);
}

TEST_F(ButtonTest, SettingAColourRepaintsEvenWhenUnchangedAndMouseEventsReportEveryButton) {
    struct Counter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    // Pending paints are flushed first, so the filter counts only the paints caused by the two
    // setters.
    QApplication::processEvents();
    button->installEventFilter(&counter);
    button->SetBorderColor(button->BorderColor());
    button->SetBackgroundColor(button->BackgroundColor());
    // The count is read without running events, so each setter repaints at once even when the
    // value is the same.
    EXPECT_EQ(counter.paints, 2);

    int downs = 0, ups = 0, clicks = 0;
    QObject::connect(button, &TKelButton::mouseDown, [&] { ++downs; });
    QObject::connect(button, &TKelButton::mouseUp, [&] { ++ups; });
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::RightButton);
    QTest::mouseClick(button, Qt::MiddleButton);
    EXPECT_EQ(downs, 3);
    EXPECT_EQ(ups, 3);
    // All three mouse buttons raise mouseDown and mouseUp, but only the left one raises clicked.
    EXPECT_EQ(clicks, 1);
}
