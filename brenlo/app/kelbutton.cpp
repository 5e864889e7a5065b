/*
 * Paints and drives a two-colour button that reports mouse down and up for any mouse button while
 * leaving clicks to the primary one. Colours are stored as 0x00BBGGRR and converted with
 * ColorFromBgr on each paint. Keyboard activation runs through KeyPress and KeyRelease, guarded by
 * keyHeld_. activationKey_ remembers which focused key started the hold, so only its release, or a
 * loss of focus, ends it.
 */
#include "kelbutton.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "accessibility.h"

// Example: 0x00112233 gives red 0x33, green 0x22 and blue 0x11.
QColor ColorFromBgr(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

TKelButton::TKelButton(QWidget *parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // StrongFocus lets Tab and clicks focus the button, which the key handling and the focus
    // outline rely on.
    setFocusPolicy(Qt::StrongFocus);
    InstallAccessibleFactory();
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
    // Right and bottom are exclusive, so a 73x21 face gives right = 73 and bottom = 21.
    int left = r.left(), top = r.top(), right = r.right() + 1, bottom = r.bottom() + 1;

    // The caption's place is measured on the whole face and kept below.
    const QFontMetrics fm(font());
    const int textW = fm.horizontalAdvance(text());
    const int textH = fm.height();
    // For a 73-pixel face and a 30-pixel caption, x = 36 - 15 = 21.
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
    // Focus shifts the outline's top-left by one pixel and doubles its width, while the caption
    // position taken above stays put.
    if (hasFocus()) {
        left += 1;
        top += 1;
        penWidth = 2;
    }

    // Outline inside the rectangle, filled with the brush.
    p.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), pen);
    // Unfocused at 73x21, the outline fills (0,0)-(72,20) and the inner part (1,1)-(71,19).
    // Focused, they are (1,1)-(72,20) and (3,3)-(70,18).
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
    // mouseDown is emitted before any handling, for every mouse button.
    emit mouseDown(this);
    // Other buttons are accepted, so their press goes no further to the parent.
    if (event->button() == Qt::LeftButton) QAbstractButton::mousePressEvent(event);
    else event->accept();
}

void TKelButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) QAbstractButton::mouseReleaseEvent(event);
    else event->accept();
    // mouseUp comes after the base class, so for the primary button it follows clicked().
    emit mouseUp(this);
}

namespace {

bool ActivationKey(const QKeyEvent *event) {
    // Only Shift or the keypad flag may be held, so Ctrl+Space is not an activation key.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select: return true;
    default: return false;
    }
}

}  // namespace

void TKelButton::KeyPress() {
    if (keyHeld_) return;
    keyHeld_ = true;
    emit mouseDown(this);
    setDown(true);
    emit pressed();
}

void TKelButton::KeyRelease() {
    if (!keyHeld_) return;
    keyHeld_ = false;
    setDown(false);
    emit released();
    emit clicked(isChecked());
    emit mouseUp(this);
}

void TKelButton::keyPressEvent(QKeyEvent *event) {
    if (!ActivationKey(event)) {
        event->ignore();  // on to the window's shortcuts
        return;
    }
    event->accept();
    // Auto-repeat, and a hold already started (also one started by KeyPress from a shortcut), are
    // accepted but do nothing.
    if (event->isAutoRepeat() || keyHeld_) return;
    activationKey_ = event->key();
    KeyPress();
}

void TKelButton::keyReleaseEvent(QKeyEvent *event) {
    // A release when no key of its own is recorded, or of another key, is passed on.
    if (event->key() != activationKey_ || activationKey_ == 0) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->isAutoRepeat()) return;
    activationKey_ = 0;
    KeyRelease();
}

void TKelButton::focusOutEvent(QFocusEvent *event) {
    // The key's release would go to another widget: let go now.
    if (activationKey_ != 0) {
        activationKey_ = 0;
        KeyRelease();
    }
    QAbstractButton::focusOutEvent(event);
}
