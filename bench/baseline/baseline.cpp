// The baseline for the panel's measurements: a minimal Qt program of the
// same shape. A frameless 320 x 211 window paints an image of the display's
// size, and a 110 ms timer changes a column of it and asks for a repaint of
// that part, as the panel's tick does for a running text.
//
//   kel_baseline [--hidden]     --hidden: shown once, then hidden after 100 ms
//                                (as the panel does at start)
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstring>

namespace {

class BaselineWindow : public QWidget {
public:
    BaselineWindow() : QWidget(nullptr, Qt::FramelessWindowHint), image_(240, 128, QImage::Format_RGB32) {
        setFixedSize(320, 211);
        image_.fill(QColor(0xC0, 0xC0, 0xFF));
        QPainter p(&image_);
        p.setPen(Qt::black);
        p.drawText(image_.rect(), Qt::AlignCenter, QStringLiteral("baseline"));
        timer_.setInterval(110);
        connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start();
    }

private:
    void Tick() {
        const int x = column_;
        column_ = (column_ + 1) % image_.width();
        for (int y = 120; y < 128; ++y) image_.setPixel(x, y, (y + x) % 2 ? 0xFF000000u : 0xFFC0C0FFu);
        update(kLeft + x, kTop + 120, 1, 8);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xC0, 0xC0, 0xC0));
        p.drawImage(kLeft, kTop, image_);
    }

    static constexpr int kLeft = 41, kTop = 24;
    QImage image_;
    QTimer timer_;
    int column_ = 0;
};

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    bool hidden = false;
    for (int i = 1; i < argc; ++i) hidden = hidden || std::strcmp(argv[i], "--hidden") == 0;
    BaselineWindow window;
    window.show();
    if (hidden) QTimer::singleShot(100, &window, [&window] { window.hide(); });
    return app.exec();
}
