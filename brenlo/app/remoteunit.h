// The infrared remote window: 25 buttons, the room name, a logo. Presses go to
// the RemoteController; the window only lays out and shows.
#pragma once
#include <QLabel>
#include <QWidget>
#include <vector>

#include "kelbutton.h"
#include "remotecontroller.h"

class TKeyboardShortcuts;

class TRemoteForm : public QWidget {
    Q_OBJECT
public:
    explicit TRemoteForm(KelClock &clock, QWidget *parent = nullptr);

    void SetLibraryHandle(KelLibrary *library) { controller_.SetLibrary(library); }
    RemoteController &Controller() { return controller_; }

    void SetRoomName(const QString &name);
    void SetPartyVisible(bool visible);
    void SetBackground(uint32_t bgr);
    void SetStayOnTop(bool onTop);
    // Shows the window in front of others, its stay-on-top style unchanged.
    void BringToFront();

    TKelButton *Button(const QString &caption) const;  // by caption, null if none
    QLabel *RoomLabel() const { return labelRoomName_; }
    TKelButton *PartyButton() const { return party_; }
    TKeyboardShortcuts *Shortcuts() const { return shortcuts_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    RemoteController controller_;
    QLabel *image1_ = nullptr;
    QLabel *labelRoomName_ = nullptr;
    TKelButton *party_ = nullptr;
    std::vector<TKelButton *> buttons_;
    TKeyboardShortcuts *shortcuts_ = nullptr;
};
