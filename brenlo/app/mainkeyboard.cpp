// The panel window's keyboard operation and its reader of the display.
#include <QLabel>

#include "accessibility.h"
#include "keyboardshortcuts.h"
#include "mainunit.h"
#include "remoteunit.h"

void TMainForm::BuildKeyboardAndReader() {
    // Over the display, above the "OFF" panel; mouse presses pass through.
    DisplayView = new TDisplayView(clock_, this);
    scaled_.push_back({DisplayView, kDisplayDesign, 0, false});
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

    // The soft keys in the order of their numbers: F1..F4 the left column,
    // F5..F8 the right column, each from the top.
    std::array<TKelButton *, 8> softByNumber{};
    for (size_t tag = 0; tag < Softkeys.size(); ++tag)
        softByNumber[size_t(DisplayReader::SoftKeyNumber(int(tag)) - 1)] = Softkeys[tag];

    // Tab order: the soft keys by column, the display, the function buttons by row.
    QList<QWidget *> order(softByNumber.begin(), softByNumber.end());
    order << DisplayView << KelButtonPower << KelButtonJogLeft << KelButtonJogRight << KelButtonMute << KelButtonLocal
          << KelButtonTimer << KelButtonMenu << KelButtonSource;
    for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    Shortcuts = new TKeyboardShortcuts(this);
    for (size_t i = 0; i < softByNumber.size(); ++i) Shortcuts->AddButton(Qt::Key_F1 + int(i), softByNumber[i]);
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
