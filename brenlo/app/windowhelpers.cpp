/*
 * Helpers shared by the program's windows: fonts, the logo picture, rounded window shapes,
 * stacking and focus, button colours, and the clamping and placing of window positions.
 * DisplayFontFamily loads a font from a library resource once per process, and LogoPixmap uses it
 * when it loads, falling back to a bold system font otherwise. ShrinkToWidth is used by LogoPixmap
 * to make the text fit the logo's width.
 */
#include "windowhelpers.h"

#include <QBitmap>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "kelbutton.h"
#include "kelpanel.h"

QFont DesignFont(int pixelHeight) {
    QFont f;
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    // The pixel size is at least 1.
    f.setPixelSize(pixelHeight > 0 ? pixelHeight : 1);
    return f;
}

QString DisplayFontFamily() {
    // Runs only once; a failed load is cached as an empty name too, so it is never tried again.
    static const QString family = [] {
        int32_t size = 0;
        const uint8_t *bytes = KELLIB_Resource(24000, &size);
        if (!bytes || size <= 0) return QString();
        const int id = QFontDatabase::addApplicationFontFromData(
            QByteArray(reinterpret_cast<const char *>(bytes), size));
        if (id < 0) return QString();
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.front();
    }();
    return family;
}

QPixmap LogoPixmap(const QSize &size) {
    // Drawn at the design size of the two-colour logo, then scaled to fit.
    QPixmap logo(142, 34);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setPen(Qt::black);
    const QString family = DisplayFontFamily();
    QFont f;
    QString text;
    // An empty family means the resource font failed to load, so plain bold text is drawn instead.
    if (!family.isEmpty()) {
        f.setFamily(family);
        f.setPixelSize(32);
        text = QString(QChar(0xFF));
    } else {
        f = DesignFont(26);
        f.setBold(true);
        text = QStringLiteral("ORVANTA");
    }
    // The logotype glyph is wider than the picture at the design height: set
    // it smaller until it fits instead of cutting it at both ends.
    ShrinkToWidth(f, text, logo.width());
    p.setFont(f);
    p.drawText(logo.rect(), Qt::AlignCenter, text);
    p.end();
    // Keeping the aspect ratio can leave the result smaller than size in one dimension.
    return logo.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void ShrinkToWidth(QFont &f, const QString &text, int width) {
    const int advance = QFontMetrics(f).horizontalAdvance(text);
    // The size is scaled by width over advance using integer division. Example: advance 200, width
    // 142, size 32 gives 32 * 142 / 200 = 22, and never less than 1.
    if (advance > width && width > 0 && f.pixelSize() > 0) f.setPixelSize(qMax(1, f.pixelSize() * width / advance));
}

QRegion RoundedWindowRegion(int width, int height, int corner) {
    if (width <= 0 || height <= 0) return QRegion();
    // A corner of 1 or less gives a plain rectangle.
    if (corner <= 1) return QRegion(0, 0, width, height);
    QBitmap bits(width, height);
    bits.fill(Qt::color0);
    QPainter p(&bits);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::color1);
    // corner is used as the diameter of the rounding, so the radius is half of it.
    p.drawRoundedRect(QRectF(0, 0, width, height), corner / 2.0, corner / 2.0);
    p.end();
    return QRegion(bits);
}

void SetWindowStayOnTop(QWidget *window, bool onTop) {
    const Qt::WindowFlags flags = window->windowFlags();
    const Qt::WindowFlags wanted = onTop ? (flags | Qt::WindowStaysOnTopHint) : (flags & ~Qt::WindowStaysOnTopHint);
    // setWindowFlags hides the window and can lose its position and mask, so these are saved first
    // and restored afterwards.
    if (wanted == flags) return;
    const bool visible = window->isVisible();
    const QPoint pos = window->pos();
    const QRegion mask = window->mask();
    window->setWindowFlags(wanted);
    window->move(pos);
    if (!mask.isEmpty()) window->setMask(mask);
    if (visible) window->show();
}

void BringWindowToFront(QWidget *window) {
    window->show();
    window->raise();
    window->activateWindow();
}

void ColorButtons(QWidget *window, uint32_t background, uint32_t border) {
    for (TKelButton *b : window->findChildren<TKelButton *>()) {
        b->SetBackgroundColor(background);
        b->SetBorderColor(border);
    }
}

// Clamps to the signed 16-bit range, for example 40000 becomes 32767.
int ClampCoordinate(int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : int(v)); }

QPoint ReachablePosition(const QPoint &wanted, const QSize &size) {
    const QRect window(wanted, size);
    // At least 32 by 32 pixels, or the whole window when it is smaller, must lie on one screen.
    const int needW = qMin(32, size.width()), needH = qMin(32, size.height());
    for (QScreen *s : QGuiApplication::screens()) {
        const QRect part = s->geometry().intersected(window);
        // Each screen is checked on its own, so a window split across two screens with too little
        // on each is moved.
        if (part.width() >= needW && part.height() >= needH) return wanted;
    }
    QScreen *primary = QGuiApplication::primaryScreen();
    // The fallback is the top-left corner of the primary screen's available area, or the origin if
    // there is no primary screen.
    return primary ? primary->availableGeometry().topLeft() : QPoint(0, 0);
}
