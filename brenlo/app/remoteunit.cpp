/*
 * Builds the fixed 200×339 frameless remote window: a logo, two rules, the room label and the 25
 * buttons laid out from a table, each wired to the RemoteController by its kind. Source and key
 * buttons start sending on mouse down and stop on mouse up, so holding one repeats it, while PARTY
 * and OFF act once per click. Keyboard shortcuts are then bound to buttons looked up by caption,
 * and the window's corners are rounded each time it is shown.
 */
#include "remoteunit.h"

#include <QFrame>
#include <QPainter>

#include "keyboardshortcuts.h"
#include "windowhelpers.h"

namespace {

enum class Kind { Source, Key, Party, Off };

// One row of the button table: the position in window pixels, the tag handed to the controller as
// key code or source number, and how the button is wired.
struct RemoteButtonDesign {
    const char *caption;
    int x, y, tag;
    Kind kind;
};

// In tab order: rows top to bottom, left to right.
const RemoteButtonDesign kButtons[] = {
    {"TUNER", 5, 31, 17, Kind::Source},  {"CD", 53, 31, 20, Kind::Source},   {"SERVER", 101, 31, 7, Kind::Source},
    {"TV", 149, 31, 0, Kind::Source},    {"VIDEO", 5, 71, 3, Kind::Source},  {"AUX2", 53, 71, 21, Kind::Source},
    {"AUX3", 101, 71, 22, Kind::Source}, {"LOCAL", 149, 71, 19, Kind::Source}, {"<", 5, 111, 33, Kind::Key},
    {">", 53, 111, 32, Kind::Key},       {"+", 149, 111, 16, Kind::Key},     {"1", 5, 151, 1, Kind::Key},
    {"2", 53, 151, 2, Kind::Key},        {"3", 101, 151, 3, Kind::Key},      {"-", 149, 151, 17, Kind::Key},
    {"4", 5, 191, 4, Kind::Key},         {"5", 53, 191, 5, Kind::Key},       {"6", 101, 191, 6, Kind::Key},
    {"MUTE", 149, 191, 13, Kind::Key},   {"7", 5, 231, 7, Kind::Key},        {"8", 53, 231, 8, Kind::Key},
    {"9", 101, 231, 9, Kind::Key},       {"PARTY", 5, 271, 12, Kind::Party}, {"0", 53, 271, 0, Kind::Key},
    {"OFF", 149, 271, 12, Kind::Off},
};

}  // namespace

TRemoteForm::TRemoteForm(KelClock &clock, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), controller_(clock) {
    setWindowTitle(QStringLiteral("RemoteForm"));
    setFixedSize(200, 339);
    // Captions such as "SERVER" fill the 44-pixel buttons: where Tahoma is
    // missing, a condensed face keeps them inside.
    QFont f = DesignFont(11);
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    setFont(f);
    setAutoFillBackground(true);
    SetBackground(0x00C0C0C0);

    image1_ = new QLabel(this);
    image1_->setGeometry(64, 4, 72, 18);
    image1_->setPixmap(LogoPixmap(QSize(72, 18)));
    image1_->setAlignment(Qt::AlignCenter);

    // Each rule is 233 pixels wide and starts left of the window, so it spans the full 200-pixel
    // width.
    auto line = [this](int x, int y) {
        auto *f = new QFrame(this);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Plain);
        f->setGeometry(x, y, 233, 1);
    };
    line(-9, 24);
    line(-16, 312);

    labelRoomName_ = new QLabel(QStringLiteral("LabelRoomName"), this);
    labelRoomName_->setGeometry(-8, 316, 217, 17);
    labelRoomName_->setAlignment(Qt::AlignCenter);
    labelRoomName_->setFont(DesignFont(16));

    for (const RemoteButtonDesign &d : kButtons) {
        auto *b = new TKelButton(QString::fromLatin1(d.caption), this);
        b->setGeometry(d.x, d.y, 44, 34);
        b->SetTag(d.tag);
        b->SetBackgroundColor(0x00808080);
        buttons_.push_back(b);
        // The tag reaches the controller through the button that mouseDown passes, so one lambda
        // serves every button of a kind; PARTY and OFF never read their tags.
        switch (d.kind) {
        case Kind::Source:
            connect(b, &TKelButton::mouseDown, this, [this](TKelButton *s) { controller_.SourceDown(s->Tag()); });
            connect(b, &TKelButton::mouseUp, this, [this] { controller_.Release(); });
            break;
        case Kind::Key:
            connect(b, &TKelButton::mouseDown, this, [this](TKelButton *s) { controller_.KeyDown(s->Tag()); });
            connect(b, &TKelButton::mouseUp, this, [this] { controller_.Release(); });
            break;
        case Kind::Party:
            party_ = b;
            connect(b, &QAbstractButton::clicked, this, [this] { controller_.PartyClick(); });
            break;
        case Kind::Off:
            connect(b, &QAbstractButton::clicked, this, [this] { controller_.OffClick(); });
            break;
        }
    }

    // Keys: the digits, + and -, < and >, and each source by its first letter
    // where no other source starts with it.
    shortcuts_ = new TKeyboardShortcuts(this);
    // Qt's digit key codes are consecutive, so Key_0 plus the digit's value is that digit's key;
    // Button finds the widget by its caption.
    for (const char *caption : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
        shortcuts_->AddButton(Qt::Key_0 + (caption[0] - '0'), Button(QString::fromLatin1(caption)));
    shortcuts_->AddButton(Qt::Key_Plus, Button(QStringLiteral("+")));
    shortcuts_->AddButton(Qt::Key_Minus, Button(QStringLiteral("-")));
    shortcuts_->AddButton(Qt::Key_Less, Button(QStringLiteral("<")));
    shortcuts_->AddButton(Qt::Key_Greater, Button(QStringLiteral(">")));
    // buttons_ was filled in kButtons order, so index i names the same button in both. A source
    // gets its first letter only when no other source shares it: C, S, V and L qualify, while T
    // (TUNER, TV) and A (AUX2, AUX3) get none.
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (kButtons[i].kind != Kind::Source) continue;
        const char first = kButtons[i].caption[0];
        int sharing = 0;
        for (const RemoteButtonDesign &d : kButtons) sharing += d.kind == Kind::Source && d.caption[0] == first;
        // Captions are upper case, so the offset from 'A' added to Key_A gives the letter's key
        // code.
        if (sharing == 1) shortcuts_->AddButton(Qt::Key_A + (first - 'A'), buttons_[i]);
    }
}

void TRemoteForm::SetRoomName(const QString &name) { labelRoomName_->setText(name); }

void TRemoteForm::SetPartyVisible(bool visible) { party_->setVisible(visible); }

void TRemoteForm::SetBackground(uint32_t bgr) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorFromBgr(bgr));
    setPalette(pal);
}

void TRemoteForm::SetStayOnTop(bool onTop) { SetWindowStayOnTop(this, onTop); }

void TRemoteForm::BringToFront() { BringWindowToFront(this); }

// A linear search over all buttons; with two equal captions, the first in table order would be
// returned.
TKelButton *TRemoteForm::Button(const QString &caption) const {
    for (TKelButton *b : buttons_)
        if (b->text() == caption) return b;
    return nullptr;
}

void TRemoteForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The mask needs the window's final size, so it is set when shown, clipping the frameless
    // window to corners of radius 10.
    setMask(RoundedWindowRegion(width(), height(), 10));
    update();
}
