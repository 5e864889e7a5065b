/*
 * Filters mouse events on the window and its watched children, turning a left press followed by a
 * drag into a window move. A press only records where it happened and where the window was. The
 * first move past the drag distance offers the move to the window system, and the filter moves the
 * window itself only when that is refused. A new press, a release, or a move without the left
 * button clears both flags, so every drag starts from a fresh press.
 */
#include "windowmove.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

// startSystemMove is a public member, so it can be replaced or cleared; an empty one makes every
// drag fall back to moving the window itself. Parenting the mover to the window ties its lifetime
// to the window.
TWindowMover::TWindowMover(QWidget *window)
    : QObject(window), startSystemMove([](QWindow *w) { return w->startSystemMove(); }), window_(window) {}

void TWindowMover::Watch(QWidget *w) { w->installEventFilter(this); }

bool TWindowMover::eventFilter(QObject *, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        pressed_ = false;
        following_ = false;
        if (e->button() != Qt::LeftButton) return false;
        // The press is tested in the window's own coordinates, whichever watched widget received
        // it, because excluded takes window points.
        const QPoint at = window_->mapFromGlobal(e->globalPosition()).toPoint();
        if (excluded && excluded(at)) return false;
        pressed_ = true;
        pressGlobal_ = e->globalPosition();
        startPos_ = window_->pos();
        return false;  // the press keeps its own meaning (a touch, a double-click)
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!pressed_) return false;
        if (!(e->buttons() & Qt::LeftButton)) {
            pressed_ = following_ = false;
            return false;
        }
        // Global coordinates stay put while the window moves under the pointer. A press at (500,
        // 300) and a move to (510, 296) give a delta of (10, -4), Manhattan length 14.
        const QPointF delta = e->globalPosition() - pressGlobal_;
        if (!following_) {
            if (delta.manhattanLength() < QApplication::startDragDistance()) return false;
            QWindow *handle = window_->windowHandle();
            if (handle && startSystemMove && startSystemMove(handle)) {
                pressed_ = false;  // the window manager has the pointer now
                return true;
            }
            following_ = true;
        }
        // Moving from startPos_ rather than the current position keeps the pointer's offset into
        // the window as it was at the press.
        window_->move(startPos_ + delta.toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease:
        pressed_ = following_ = false;
        return false;
    default:
        return false;
    }
}
