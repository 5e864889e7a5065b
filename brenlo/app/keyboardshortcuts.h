// Shortcut keys of a window: a key held down holds a button down, as the
// primary mouse button would (first key-down and key-up count, the keyboard's
// auto-repeat is ignored); other keys run an action once per press. The keys
// reach the window when the focused control does not use them.
#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

class QKeyEvent;
class QWidget;
class TKelButton;

class TKeyboardShortcuts : public QObject {
public:
    // Watches the key events that reach `window`.
    explicit TKeyboardShortcuts(QWidget *window);

    void AddButton(int key, TKelButton *button);
    void AddAction(int key, std::function<void()> action);
    // The button bound to a key (null if none), for tests and the key table.
    TKelButton *ButtonFor(int key) const;
    // Lets go of every button held by a key.
    void ReleaseAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool KeyDown(QKeyEvent *event);
    bool KeyUp(QKeyEvent *event);

    struct Binding {
        QPointer<TKelButton> button;
        std::function<void()> action;
    };
    struct Held {
        int key;
        quint32 scanCode;  // the release of a shifted key may carry another key code
        QPointer<TKelButton> button;
    };
    std::map<int, Binding> bindings_;
    std::vector<Held> held_;
};
