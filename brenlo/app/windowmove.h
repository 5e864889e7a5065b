// Moving a frameless window with the mouse: a press on its background (or on
// a watched part such as the logo) followed by a drag hands the move to the
// window manager (QWindow::startSystemMove), which also snaps and keeps it on
// the screens. Where the window system cannot move it, the window follows the
// mouse itself. A press without a drag does nothing here, so clicks and
// double-clicks keep their meaning.
#pragma once
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <functional>

class QWidget;
class QWindow;

class TWindowMover : public QObject {
public:
    explicit TWindowMover(QWidget *window);

    // Presses on w may start a move: the window itself and children that keep
    // their presses from it (Qt::WA_NoMousePropagation). Children that pass
    // presses on to the window are covered by watching the window.
    void Watch(QWidget *w);

    // Points of the window (its own coordinates) where a press never starts
    // a move, such as the display. Empty: none.
    std::function<bool(const QPoint &)> excluded;
    // Asks the window system to take over the move; true when it did.
    std::function<bool(QWindow *)> startSystemMove;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    bool pressed_ = false;
    bool following_ = false;  // moving the window itself
    QPointF pressGlobal_;
    QPoint startPos_;
};
