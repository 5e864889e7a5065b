// The info window: four read-only lines (the program's version, the
// configuration file in use, the link's last status text, the control port's
// status), then the "Link" block (the unit's address, the link's state and
// history) and a "Copy" button. Created hidden, refreshed on every status text
// of the link, shown modally from the tray menu and placed near the
// bottom-right corner of the desktop each time it is shown. The window grows
// to fit its text, so no line is ever cut at its edge.
#pragma once
#include <QDialog>
#include <QLabel>
#include <QRect>
#include <QStringList>
#include <array>
#include <functional>

class QPushButton;

class TInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget *parent = nullptr);

    // Sets the caption and all four lines.
    void Refresh(const QString &version, const QString &iniFileName, const QString &linkStatus,
                 const QString &controlStatus);
    QString Line(int n) const { return lines_.at(size_t(n - 1))->text(); }  // n = 1..4

    // The lines of the "Link" block (set by the owner; unset: no block), read
    // when the window is shown and on RefreshLink, which the owner calls once
    // a second while the window is shown.
    std::function<QStringList()> LinkLines;
    void RefreshLink();
    QString LinkText() const;
    // Everything the window shows, as the "Copy" button puts it on the clipboard.
    QString Text() const;

    // Top-left corner for a window of this outer size on this desktop (the
    // area all screens cover together): 10 pixels from its right edge and 40
    // from its bottom edge.
    static QPoint PlaceOnDesktop(const QRect &desktop, const QSize &window);

    QLabel *LabelLine1 = nullptr, *LabelLine2 = nullptr, *LabelLine3 = nullptr, *LabelLine4 = nullptr;
    QLabel *LabelLink = nullptr;
    QPushButton *ButtonCopy = nullptr;

protected:
    void showEvent(QShowEvent *event) override;  // FormShow: places the window
    void moveEvent(QMoveEvent *event) override;

private:
    void Place();
    void FitToText();

    QSize placedOuter_;  // outer size the last placement was made for
    std::array<QLabel *, 4> lines_{};
};
