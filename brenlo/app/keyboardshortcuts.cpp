/*
 * Filters the key events of one window. KeyDown looks a plain key up in the bindings, then either
 * runs its action at once or presses its button and records it as held. KeyUp finds the held entry
 * by key code or scan code, drops it and releases the button. ReleaseAll clears every held entry
 * when the window deactivates or hides, because those releases would otherwise be lost.
 */
#include "keyboardshortcuts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "kelbutton.h"

namespace {

// Shortcuts are plain keys: Shift (for + and the like) and the keypad may be
// part of them, Ctrl, Alt and Meta combinations are left to others.
bool PlainKey(const QKeyEvent *event) {
    return (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
}

}  // namespace

TKeyboardShortcuts::TKeyboardShortcuts(QWidget *window) : QObject(window) { window->installEventFilter(this); }

// A later binding for the same key replaces the earlier one, whether it was a button or an action.
void TKeyboardShortcuts::AddButton(int key, TKelButton *button) { bindings_[key] = {button, nullptr}; }

void TKeyboardShortcuts::AddAction(int key, std::function<void()> action) {
    bindings_[key] = {nullptr, std::move(action)};
}

TKelButton *TKeyboardShortcuts::ButtonFor(int key) const {
    const auto it = bindings_.find(key);
    return it == bindings_.end() ? nullptr : it->second.button.data();
}

void TKeyboardShortcuts::ReleaseAll() {
    // The list is emptied before any button is released, so held_ is already clear while the
    // KeyRelease calls run.
    std::vector<Held> held;
    held.swap(held_);
    for (Held &h : held)
        if (h.button) h.button->KeyRelease();
}

bool TKeyboardShortcuts::KeyDown(QKeyEvent *event) {
    if (!PlainKey(event)) return false;
    const auto it = bindings_.find(event->key());
    if (it == bindings_.end()) return false;
    event->accept();
    // Repeats are accepted so that no other control sees them, but they neither run an action
    // again nor press again.
    if (event->isAutoRepeat()) return true;
    const Binding &b = it->second;
    if (b.action) {
        b.action();
        return true;
    }
    // A disabled or hidden button still swallows its key.
    if (!b.button || !b.button->isEnabled() || !b.button->isVisibleTo(b.button->window())) return true;
    for (const Held &h : held_)
        if (h.key == event->key()) return true;  // already held by this key
    held_.push_back({event->key(), event->nativeScanCode(), b.button});
    b.button->KeyPress();
    return true;
}

bool TKeyboardShortcuts::KeyUp(QKeyEvent *event) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        // Matching also by scan code lets the release of a shifted key find its press; a zero scan
        // code is never compared.
        const bool same = it->key == event->key() || (it->scanCode != 0 && it->scanCode == event->nativeScanCode());
        if (!same) continue;
        event->accept();
        if (event->isAutoRepeat()) return true;
        QPointer<TKelButton> button = it->button;
        held_.erase(it);
        if (button) button->KeyRelease();
        return true;
    }
    if (bindings_.count(event->key())) {
        event->accept();  // the release of an action key
        return true;
    }
    return false;
}

bool TKeyboardShortcuts::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress: return KeyDown(static_cast<QKeyEvent *>(event));
    case QEvent::KeyRelease: return KeyUp(static_cast<QKeyEvent *>(event));
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        // The key's release will not come here.
        if (watched == parent()) ReleaseAll();
        return false;
    default: return false;
    }
}
