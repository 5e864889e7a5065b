#include "kelbutton.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

QColor ColorFromBgr(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

TKelButton::TKelButton(QWidget *parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

TKelButton::TKelButton(const QString &caption, QWidget *parent) : TKelButton(parent) { setText(caption); }

void TKelButton::SetBorderColor(uint32_t color) {
    borderColor_ = color;
    repaint();
}

void TKelButton::SetBackgroundColor(uint32_t color) {
    backgroundColor_ = color;
    repaint();
}

QSize TKelButton::sizeHint() const { return QSize(73, 21); }

void TKelButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QRect r = rect();  // [left, right) x [top, bottom) as right() + 1, bottom() + 1
    int left = r.left(), top = r.top(), right = r.right() + 1, bottom = r.bottom() + 1;

    // The caption's place is measured on the whole face and kept below.
    const QFontMetrics fm(font());
    const int textW = fm.horizontalAdvance(text());
    const int textH = fm.height();
    const int x = (right - left) / 2 - textW / 2;
    const int y = (bottom - top) / 2 - textH / 2;

    QColor brush = ColorFromBgr(backgroundColor_);
    QColor pen = ColorFromBgr(borderColor_);
    QColor textColor = pen;
    if (isDown()) {
        brush = pen;
        textColor = ColorFromBgr(backgroundColor_);
    }
    int penWidth = 1;
    if (hasFocus()) {
        left += 1;
        top += 1;
        penWidth = 2;
    }

    // Outline inside the rectangle, filled with the brush.
    p.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), pen);
    QRect inner(QPoint(left + penWidth, top + penWidth), QPoint(right - 1 - penWidth, bottom - 1 - penWidth));
    if (inner.isValid()) p.fillRect(inner, brush);

    // Caption clipped to the shrunken rectangle, which is filled first.
    QRect clip(QPoint(left + 2, top + 2), QPoint(right - 3 - 1, bottom - 3 - 1));
    if (!clip.isValid()) return;
    p.fillRect(clip, brush);
    p.setClipRect(clip);
    p.setPen(textColor);
    p.setFont(font());
    p.drawText(QPoint(x, y + fm.ascent()), text());
}

void TKelButton::mousePressEvent(QMouseEvent *event) {
    emit mouseDown(this);
    if (event->button() == Qt::LeftButton) QAbstractButton::mousePressEvent(event);
    else event->accept();
}

void TKelButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) QAbstractButton::mouseReleaseEvent(event);
    else event->accept();
    emit mouseUp(this);
}
