/*
 * Builds a fixed-size dialog for choosing how a link connects. The four modes are picked by radio
 * buttons, each with its own inputs, all placed at absolute pixel positions. Every radio click
 * runs RadioBtnCOMModeClick, which enables only the inputs of the checked mode. The dialog also
 * forwards disconnect, TCP connect, address and packet calls to link_, built from the clock passed
 * in, converting strings with FromAnsi and ToAnsi.
 */
#include "kelcomform.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ansitext.h"

namespace {

// Names and places a widget and hands back the same pointer with its own type, so each call can go
// straight into a member assignment.
template <typename W>
W *Named(W *widget, const char *name, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// Labels are moved, not sized, and then fitted to their text in the font they inherit.
QLabel *TextLabel(QWidget *parent, const char *name, const char *text, int x, int y) {
    auto *l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();  // sized to its text
    return l;
}

QFrame *Separator(QWidget *parent, const char *name, int x, int y, int w) {
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    // A 2-pixel-high sunken horizontal line.
    return Named(f, name, x, y, w, 2);
}

}  // namespace

// CustomizeWindowHint limits the frame to the title, system menu and close button listed; no
// minimise or maximise hint is given.
TKelComForm::TKelComForm(KelClock &clock, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      link_(clock) {
    setObjectName(QStringLiteral("KelComForm"));
    setWindowTitle(QStringLiteral("Connection Setup"));
    // The dialog's design font is a narrow 8-point face (11 pixels high); of
    // what Linux desktops carry, condensed faces come closest to its widths.
    QFont f;
    // The families are tried in the order given. A pixel size fixes glyph height whatever the
    // screen resolution, which suits the pixel geometry below.
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                   QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Nimbus Sans Narrow"),
                   QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(11);
    // The font is set before BuildControls, so labels inherit it before adjustSize measures them.
    setFont(f);
    setFixedSize(197, 314);
    BuildControls();
}

void TKelComForm::BuildControls() {
    Panel1 = Named(new QFrame(this), "Panel1", 8, 8, 177, 269);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(1);

    // One group holds all four radios, so checking one unchecks the rest across the separators.
    auto *modes = new QButtonGroup(this);  // exclusive; none selected at first
    const auto radio = [&](const char *name, const char *text, int x, int y, int w) {
        auto *b = Named(new QRadioButton(QString::fromLatin1(text), Panel1), name, x, y, w, 17);
        modes->addButton(b);
        // Every radio shares one handler that refreshes all inputs at once.
        connect(b, &QAbstractButton::clicked, this, &TKelComForm::RadioBtnCOMModeClick);
        return b;
    };

    RadioBtnCOMMode = radio("RadioBtnCOMMode", "Serial Port (Sorel/Hollin/Narbo)", 8, 8, 165);
    ComboBoxCOMPort = Named(new QComboBox(Panel1), "ComboBoxCOMPort", 71, 31, 91, 21);
    Bevel1 = Separator(Panel1, "Bevel1", 8, 61, 161);
    RadioBtnUSBModeDunmar = radio("RadioBtnUSBModeDunmar", "USB Link (Dunmar MK2)", 8, 72, 121);
    RadioBtnUSBModeSorel = radio("RadioBtnUSBModeSorel", "USB Link (Sorel)", 8, 92, 121);
    Label4 = Named(new QLabel(Panel1), "Label4", 168, 104, 3, 13);
    Bevel2 = Separator(Panel1, "Bevel2", 8, 118, 161);
    RadioBtnTCPMode = radio("RadioBtnTCPMode", "TCP/IP (Sorel/Pellam)", 8, 126, 154);
    Label3 = TextLabel(Panel1, "Label3", "Address:", 24, 152);
    EditTCPAddress = Named(new QLineEdit(Panel1), "EditTCPAddress", 71, 149, 91, 21);
    Bevel3 = Separator(Panel1, "Bevel3", 8, 179, 161);
    RadioBtnUDPMode = radio("RadioBtnUDPMode", "UDP/IP (Sorel/Pellam + UDP)", 8, 189, 165);
    Label1 = TextLabel(Panel1, "Label1", "Address:", 24, 215);
    EditUDPAddress = Named(new QLineEdit(Panel1), "EditUDPAddress", 71, 212, 91, 21);
    Label2 = TextLabel(Panel1, "Label2", "Port:", 24, 242);
    ComboBoxUDPPort = Named(new QComboBox(Panel1), "ComboBoxUDPPort", 71, 239, 91, 21);
    ComboBoxUDPPort->addItems({QStringLiteral("4032"), QStringLiteral("5524"), QStringLiteral("6536"),
                               QStringLiteral("7728"), QStringLiteral("8728"), QStringLiteral("10308"),
                               QStringLiteral("18042"), QStringLiteral("24022"), QStringLiteral("27944"),
                               QStringLiteral("31286")});
    // addItems selects the first entry; -1 leaves the port box empty until the user picks one.
    ComboBoxUDPPort->setCurrentIndex(-1);

    ButtonOk = Named(new QPushButton(QStringLiteral("OK"), this), "ButtonOk", 102, 283, 73, 25);
    ButtonOk->setDefault(true);  // Enter
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    ButtonCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "ButtonCancel", 23, 283, 73, 25);
    // Cancel never becomes the default button on focus, so Enter keeps meaning OK.
    ButtonCancel->setAutoDefault(false);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects as well
}

void TKelComForm::RadioBtnCOMModeClick() {
    // The UDP address and port share the UDP radio. With no radio checked, all four inputs end up
    // disabled.
    ComboBoxCOMPort->setEnabled(RadioBtnCOMMode->isChecked());
    EditUDPAddress->setEnabled(RadioBtnUDPMode->isChecked());
    EditTCPAddress->setEnabled(RadioBtnTCPMode->isChecked());
    ComboBoxUDPPort->setEnabled(RadioBtnUDPMode->isChecked());
}

void TKelComForm::Disconnect() { link_.Disconnect(); }

// The address is converted with FromAnsi and always paired with TKelLink::kDefaultPort.
void TKelComForm::ConnectTcp(const std::string &address) { link_.ConnectTcp(FromAnsi(address), TKelLink::kDefaultPort); }

// Returns link_'s address, converted back with ToAnsi.
std::string TKelComForm::TcpAddress() const { return ToAnsi(link_.TcpAddress()); }

// Bytes and count pass to link_ unchanged.
void TKelComForm::SendPacket(const uint8_t *bytes, int count) { link_.SendPacket(bytes, count); }
