// A push button that paints its whole face in two colours: a flat key with an
// outline, inverted while pressed, with a 2-pixel outline while it has focus.
// It reports mouse down and up for every mouse button (clicked() stays the
// primary button's, or the keyboard's, click). Space, Enter and Return on the
// focused button, and the windows' shortcut keys through KeyPress and
// KeyRelease, act as the primary mouse button held down and let go: the key's
// own auto-repeat adds nothing.
#pragma once
#include <QAbstractButton>
#include <QColor>
#include <cstdint>

// 0x00BBGGRR -> QColor.
QColor ColorFromBgr(uint32_t bgr);
// QColor -> 0x00BBGGRR (the inverse of ColorFromBgr).
inline uint32_t ToBgr(const QColor &c) {
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

class TKelButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TKelButton(QWidget *parent = nullptr);
    TKelButton(const QString &caption, QWidget *parent);

    uint32_t BorderColor() const { return borderColor_; }
    uint32_t BackgroundColor() const { return backgroundColor_; }
    // Store the colour and repaint, also when it did not change.
    void SetBorderColor(uint32_t color);
    void SetBackgroundColor(uint32_t color);

    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    QSize sizeHint() const override;

    // A press and a release as the primary mouse button makes them: mouseDown,
    // the pressed look, then released, clicked() and mouseUp. A second press
    // while held and a release while not held do nothing.
    void KeyPress();
    void KeyRelease();
    bool KeyHeld() const { return keyHeld_; }

    // The name read out while the caption is empty (a screen reader's name).
    QString EmptyCaptionName() const { return emptyCaptionName_; }
    void SetEmptyCaptionName(const QString &name) { emptyCaptionName_ = name; }

signals:
    void mouseDown(TKelButton *button);
    void mouseUp(TKelButton *button);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    uint32_t borderColor_ = 0;
    uint32_t backgroundColor_ = 0;
    int tag_ = 0;
    bool keyHeld_ = false;
    QString emptyCaptionName_;
    int activationKey_ = 0;  // the focused button's own key while it holds the button
};
