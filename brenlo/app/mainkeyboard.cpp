// The panel window's keyboard operation and its reader of the display.
#include <QLabel>

#include "accessibility.h"
#include "keyboardshortcuts.h"
#include "mainunit.h"
#include "remoteunit.h"

void TMainForm::BuildKeyboardAndReader() {
    // Over the display, above the "OFF" panel; mouse presses pass through.
    DisplayView = new TDisplayView(clock_, this);
    scaled_.push_back({DisplayView, {41, 24, 240, 128}, 0, false});
    DisplayView->SetSoftKeys(Softkeys);
    DisplayView->SetBusy([this] { return controller_.InLibraryCall(); });
    DisplayView->SetCover([this] {
        QStringList lines;
        if (!Panel->isVisibleTo(this)) return lines;
        for (QLabel *l : {LabelOff, LabelRoomName, LabelError})
            if (l->isVisibleTo(this) && !l->text().isEmpty()) lines << l->text();
        return lines;
    });
    KelButtonSource->SetEmptyCaptionName(QStringLiteral("Current source"));

    // Tab order: the soft keys by column, the display, the function buttons by row.
    const QList<QWidget *> order = {Softkeys[0],       Softkeys[2],     Softkeys[4],       Softkeys[6],
                                    Softkeys[1],       Softkeys[3],     Softkeys[5],       Softkeys[7],
                                    DisplayView,       KelButtonPower,  KelButtonJogLeft,  KelButtonJogRight,
                                    KelButtonMute,     KelButtonLocal,  KelButtonTimer,    KelButtonMenu,
                                    KelButtonSource};
    for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    Shortcuts = new TKeyboardShortcuts(this);
    const int softKeyByF[8] = {0, 2, 4, 6, 1, 3, 5, 7};  // F1..F4 left column, F5..F8 right column
    for (int i = 0; i < 8; ++i) Shortcuts->AddButton(Qt::Key_F1 + i, Softkeys[size_t(softKeyByF[i])]);
    Shortcuts->AddButton(Qt::Key_Plus, KelButtonJogRight);
    Shortcuts->AddButton(Qt::Key_Minus, KelButtonJogLeft);
    Shortcuts->AddButton(Qt::Key_P, KelButtonPower);
    Shortcuts->AddButton(Qt::Key_M, KelButtonMute);
    Shortcuts->AddButton(Qt::Key_L, KelButtonLocal);
    Shortcuts->AddButton(Qt::Key_T, KelButtonTimer);
    Shortcuts->AddButton(Qt::Key_S, KelButtonSource);
    Shortcuts->AddButton(Qt::Key_Menu, KelButtonMenu);
    Shortcuts->AddButton(Qt::Key_F10, KelButtonMenu);
    Shortcuts->AddAction(Qt::Key_R, [this] {
        if (!remote_) return;
        remote_->BringToFront();
        remote_->activateWindow();
    });
}
