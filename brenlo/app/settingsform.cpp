/*
 * Runs the settings window: four tabs of fields filled from the configuration file when the window
 * opens, then checked, compared and written back by Save. Open keeps the file's bytes and the
 * values the fields first showed; Save refuses bad addresses and allow-list entries, refuses once
 * more if the file changed on disk since, then edits only the keys whose fields differ from those
 * first shown and hands the written configuration to the panel. It also draws scheme previews
 * through the display library, probes the main unit's port and can start a local simulator.
 */
#include "settingsform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>
#include <sys/prctl.h>

#include <csignal>
#include <cstring>

#include "allowlist.h"
#include "ansitext.h"
#include "inieditor.h"
#include "inifile.h"
#include "ipv4.h"
#include "kelbutton.h"
#include "kelpanel.h"
#include "mainunit.h"
#include "remoteunit.h"
#include "windowhelpers.h"

namespace {

// Indexed like colors_, ColorButtons and SetColor: 0 background, 1 buttons, 2 borders, 3 pixels
// on, 4 pixels off, the order Fill and FieldValues use.
const char *const kColorNames[5] = {"Background", "Buttons", "Button borders", "Display pixels on",
                                    "Display pixels off"};
// How long TestConnection waits for the TCP connect before it reports no answer.
constexpr int kProbeMs = 1000;

// A 32×16 icon filled with the colour and outlined in black along its outermost pixels.
QIcon Swatch(uint32_t bgr) {
    QPixmap pm(32, 16);
    pm.fill(ColorFromBgr(bgr));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 31, 15);
    return QIcon(pm);
}

// Lays the head bytes, the text without its terminating zero and the tail bytes end to end in a
// zeroed 256-byte block and hands the first n bytes to the library; callers keep the total within
// 256.
void Packet(void *lib, std::initializer_list<uint8_t> head, const char *text = nullptr,
            std::initializer_list<uint8_t> tail = {}) {
    uint8_t block[256] = {};
    size_t n = 0;
    for (uint8_t b : head) block[n++] = b;
    if (text) {
        const size_t len = std::strlen(text);
        std::memcpy(block + n, text, len);
        n += len;
    }
    for (uint8_t b : tail) block[n++] = b;
    KELLIB_Packet(lib, block, int32_t(n));
}

// Room 0 is labelled as the main unit, others by number, with the reported name appended once
// known: room 3 named Kitchen gives "3 – Kitchen".
QString RoomLabel(int n, const std::string &name) {
    QString label = n == 0 ? QStringLiteral("0: main unit") : QStringLiteral("%1").arg(n);
    if (!name.empty()) label += QStringLiteral(" – ") + FromAnsi(name);
    return label;
}

}  // namespace

// Draws a scheme's 164×84 preview: the background, the display rendered by a library instance of
// its own, and four buttons on each side. If the library cannot be opened, only background and
// buttons appear.
QImage DrawSchemePreview(const ColorScheme &s) {
    constexpr int kW = 164, kH = 84, kDx = 22, kDy = 10;  // the display at half size, inside the panel
    QImage out(kW, kH, QImage::Format_RGB32);
    out.fill(ColorFromBgr(s.background));
    // A handle of its own with a callback that does nothing, closed again below once the display
    // is painted.
    void *lib = KELLIB_Open(nullptr, [](intptr_t, intptr_t, const void *, intptr_t) {}, 0, 0, 0);
    if (lib) {
        KELLIB_Exec(lib, OP_ZOOM, 50, 100);
        KELLIB_Exec(lib, OP_SET_COLORS, intptr_t(s.pixelOn), intptr_t(s.pixelOff));
        Packet(lib, {0x81, 0xFF, 0xA3, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0});          // room status: power on
        Packet(lib, {0xFF, 0xFF, 0x82, 0x22}, "Living Room", {0x00});              // header title
        Packet(lib, {0xFF, 0xFF, 0x82, 0x11}, "Track 7", {0x01, '3', ':', '4', '5', 0x00});  // a list row
        Packet(lib, {0xFF, 0xFF, 0x80, 0x01, 0, 0, 0, 0, 0x40}, "Balance", {0x00});  // soft key 1
        QImage display(120, 64, QImage::Format_RGB32);
        display.fill(Qt::black);
        // The library paints straight into the QImage's 32-bit pixels, given width, height and the
        // row stride in bytes.
        KelImage img{reinterpret_cast<uint32_t *>(display.bits()), display.width(), display.height(),
                     int32_t(display.bytesPerLine())};
        const int32_t area[4] = {0, 0, 120, 64};
        KELLIB_Exec(lib, OP_PAINT, reinterpret_cast<intptr_t>(&img), reinterpret_cast<intptr_t>(area));
        // Closed before drawing, since the painted pixels already sit in display.
        KELLIB_Close(lib);
        QPainter p(&out);
        // 22 + 120 + 22 = 164 and 10 + 64 + 10 = 84, so the display sits centred in the preview.
        p.drawImage(kDx, kDy, display);
    }
    // The painter in the if block ended at its closing brace, so only one painter works on out at
    // a time.
    QPainter p(&out);
    p.setPen(ColorFromBgr(s.border));
    p.setBrush(ColorFromBgr(s.button));
    for (int i = 0; i < 4; ++i) {
        // Rows start at y 12 and step 16, so the fourth (i = 3) spans y 60 to 72 of 84; left
        // buttons sit at x 4, right ones at x 146.
        p.drawRect(4, kDy + 2 + 16 * i, 13, 12);
        p.drawRect(kW - 18, kDy + 2 + 16 * i, 13, 12);
    }
    return out;
}

// Looks for an executable unitsim beside the program, then in a build tree two levels up; the
// first hit wins, as a canonical path, and without one both paths stay empty.
SimulatorFiles FindSimulator(const QString &programDir) {
    SimulatorFiles f;
    const QDir dir(programDir);
    for (const QString &candidate : {dir.filePath(QStringLiteral("unitsim")),
                                     dir.filePath(QStringLiteral("../../unitsim/unitsim"))}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            f.program = info.canonicalFilePath();
            break;
        }
    }
    if (f.program.isEmpty()) return f;
    // Its demo: installed under share/, in a build tree copied beside it.
    const QDir simDir = QFileInfo(f.program).dir();
    // The scenario is searched relative to the simulator found, not to the program; it stays empty
    // if neither file exists, and the simulator then starts without one.
    for (const QString &s : {simDir.filePath(QStringLiteral("../share/unitsim/demo.txt")),
                             simDir.filePath(QStringLiteral("scenarios/demo.txt"))}) {
        if (QFileInfo(s).isFile()) {
            f.scenario = QFileInfo(s).canonicalFilePath();
            break;
        }
    }
    return f;
}

// The tabs are added in the order whose indices Save, Open and TrySimulator use: 0 connection, 2
// control port. The Build functions create the fields, so the connections below that name them
// must come after.
TSettingsForm::TSettingsForm(TMainForm &panel, QWidget *parent) : QWidget(parent, Qt::Window), panel_(panel) {
    setWindowTitle(QStringLiteral("Brenlo Settings"));
    auto *top = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->addTab(BuildConnection(), QStringLiteral("&Connection"));
    Tabs->addTab(BuildDisplay(), QStringLiteral("&Display"));
    Tabs->addTab(BuildControl(), QStringLiteral("Control &port"));
    Tabs->addTab(BuildWindows(), QStringLiteral("&Windows"));
    top->addWidget(Tabs, 1);

    Status = new QLabel(this);
    Status->setWordWrap(true);
    Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(Status);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    SaveButton = new QPushButton(QStringLiteral("&Save"), this);
    SaveButton->setDefault(true);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CloseButton);
    top->addLayout(buttons);
    connect(SaveButton, &QPushButton::clicked, this, [this] { Save(); });
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    // Enter in a text field saves, as the default button of a dialog would.
    for (QLineEdit *edit : {MainAddress, ControlAddress, ControlAllow})
        connect(edit, &QLineEdit::returnPressed, this, [this] { Save(); });

    // Room names arrive from the central unit while the window is open.
    auto *names = new QTimer(this);
    names->setInterval(1000);
    // The timer runs for the window's whole life, but refreshes only while the window is shown.
    connect(names, &QTimer::timeout, this, [this] {
        if (isVisible()) RefreshRoomNames();
    });
    names->start();
    resize(560, 520);
}

TSettingsForm::~TSettingsForm() {
    // Only a simulator this window started and that still runs is stopped: terminate first, then
    // kill if it has not ended within a second, each wait blocking at most 1 s.
    if (simulator_ && simulator_->state() != QProcess::NotRunning) {
        simulator_->disconnect(this);  // its end is expected now
        simulator_->terminate();
        if (!simulator_->waitForFinished(1000)) {
            simulator_->kill();
            simulator_->waitForFinished(1000);
        }
    }
}

QWidget *TSettingsForm::BuildConnection() {
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    // Hidden until Open is called with firstStart; a successful Save hides it again.
    FirstStartNote = new QLabel(
        QStringLiteral("No central unit is set up yet: enter the address of the main unit and press Save."), page);
    FirstStartNote->setWordWrap(true);
    QFont bold = FirstStartNote->font();
    bold.setBold(true);
    FirstStartNote->setFont(bold);
    FirstStartNote->hide();
    v->addWidget(FirstStartNote);

    auto *form = new QFormLayout;
    auto *row = new QHBoxLayout;
    MainAddress = new QLineEdit(page);
    MainAddress->setPlaceholderText(QStringLiteral("e.g. 192.168.1.20"));
    TestButton = new QPushButton(QStringLiteral("&Test"), page);
    row->addWidget(MainAddress, 1);
    row->addWidget(TestButton);
    form->addRow(QStringLiteral("Main unit address:"), row);
    TestResult = new QLabel(page);
    TestResult->setWordWrap(true);
    form->addRow(QString(), TestResult);
    connect(TestButton, &QPushButton::clicked, this, &TSettingsForm::TestConnection);

    SimulatorButton = new QPushButton(QStringLiteral("Try the si&mulator"), page);
    SimulatorButton->setToolTip(QStringLiteral("Start the central-unit simulator on this computer with its demo "
                                               "installation and connect to it"));
    // Shown only when a simulator is found as the page is built; TrySimulator searches again on
    // every click.
    SimulatorButton->setVisible(!FindSimulator(QCoreApplication::applicationDirPath()).program.isEmpty());
    connect(SimulatorButton, &QPushButton::clicked, this, &TSettingsForm::TrySimulator);
    form->addRow(QString(), SimulatorButton);

    StartRoom = new QComboBox(page);
    // Items are added in room order, so FieldValues reads the index as the room; RefreshRoomNames
    // later adds the reported names to the texts.
    for (int n = 0; n < kRoomCount; ++n) StartRoom->addItem(RoomLabel(n, std::string()), n);
    form->addRow(QStringLiteral("Start room:"), StartRoom);
    v->addLayout(form);

    v->addWidget(new QLabel(QStringLiteral("Rooms with a central unit of their own (empty: served through the main "
                                           "unit):"),
                            page));
    // Row r holds room r + 1, since room 0's address is the MainAddress field; column 1 only shows
    // names.
    Rooms = new QTableWidget(kRoomCount - 1, 2, page);
    Rooms->setHorizontalHeaderLabels({QStringLiteral("Address"), QStringLiteral("Room name reported by the unit")});
    Rooms->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Rooms->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int r = 0; r < kRoomCount - 1; ++r) {
        Rooms->setVerticalHeaderItem(r, new QTableWidgetItem(QStringLiteral("Room %1").arg(r + 1)));
        Rooms->setItem(r, 0, new QTableWidgetItem);
        auto *name = new QTableWidgetItem;
        // Only enabled: the name cell can be neither edited nor selected, as the names come from
        // the unit.
        name->setFlags(Qt::ItemIsEnabled);
        Rooms->setItem(r, 1, name);
    }
    v->addWidget(Rooms, 1);
    return page;
}

QWidget *TSettingsForm::BuildDisplay() {
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    ZoomBox = new QSpinBox(page);
    ZoomBox->setRange(10, 500);
    ZoomBox->setSuffix(QStringLiteral(" %"));
    form->addRow(QStringLiteral("Zoom:"), ZoomBox);
    // The visibility check keeps value changes made while the window is hidden from reaching the
    // panel; closeEvent and Save later restore or replace a tried zoom.
    connect(ZoomBox, &QSpinBox::valueChanged, this, [this](int z) {
        if (isVisible()) panel_.ApplyZoom(z);  // shown on the panel while the window is open
    });
    for (int i = 0; i < 5; ++i) {
        ColorButtons[size_t(i)] = new QPushButton(page);
        form->addRow(QString::fromLatin1(kColorNames[i]) + QLatin1Char(':'), ColorButtons[size_t(i)]);
        // i is copied into the lambda so each button edits its own colour; an invalid colour means
        // the dialog was cancelled, and nothing changes.
        connect(ColorButtons[size_t(i)], &QPushButton::clicked, this, [this, i] {
            const QColor c = QColorDialog::getColor(ColorFromBgr(colors_[size_t(i)]), this,
                                                    QString::fromLatin1(kColorNames[i]));
            if (c.isValid()) SetColor(i, ToBgr(c));
        });
    }
    StayOnTop = new QCheckBox(QStringLiteral("Keep the panel and the remote above other windows"), page);
    form->addRow(QStringLiteral("Stay on top:"), StayOnTop);
    v->addLayout(form);

    auto *schemes = new QGroupBox(QStringLiteral("Colour schemes"), page);
    auto *grid = new QGridLayout(schemes);
    int i = 0;
    for (const ColorScheme &s : ColorSchemes()) {
        auto *b = new QPushButton(schemes);
        const QImage preview = DrawSchemePreview(s);
        b->setIcon(QIcon(QPixmap::fromImage(preview)));
        b->setIconSize(preview.size());
        b->setToolTip(QString::fromLatin1(s.name));
        b->setAccessibleName(QString::fromLatin1(s.name));
        auto *cell = new QVBoxLayout;
        cell->addWidget(b);
        cell->addWidget(new QLabel(QString::fromLatin1(s.name), schemes), 0, Qt::AlignHCenter);
        // Two schemes per row: the third (i = 2) goes to row 1, column 0.
        grid->addLayout(cell, i / 2, i % 2);
        // The scheme is captured by value; a click sets all five colours through SetColor, which
        // also refreshes each button.
        connect(b, &QPushButton::clicked, this, [this, s] {
            SetColor(0, s.background);
            SetColor(1, s.button);
            SetColor(2, s.border);
            SetColor(3, s.pixelOn);
            SetColor(4, s.pixelOff);
        });
        SchemeButtons.push_back(b);
        ++i;
    }
    v->addWidget(schemes);
    v->addStretch(1);
    return page;
}

QWidget *TSettingsForm::BuildControl() {
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    ControlPort = new QSpinBox(page);
    // 0 is the range minimum, so the spin box shows it as "0 (off)".
    ControlPort->setRange(0, 65535);
    ControlPort->setSpecialValueText(QStringLiteral("0 (off)"));
    form->addRow(QStringLiteral("Port:"), ControlPort);
    ControlProtocol = new QComboBox(page);
    ControlProtocol->addItems({QStringLiteral("UDP"), QStringLiteral("TCP")});
    form->addRow(QStringLiteral("Protocol:"), ControlProtocol);
    ControlAddress = new QLineEdit(page);
    ControlAddress->setPlaceholderText(QStringLiteral("all interfaces"));
    ControlAddress->setToolTip(QStringLiteral("The address to listen on; 127.0.0.1 keeps the port to this computer"));
    form->addRow(QStringLiteral("Listen on:"), ControlAddress);
    ControlAllow = new QLineEdit(page);
    ControlAllow->setPlaceholderText(QStringLiteral("everyone"));
    ControlAllow->setToolTip(QStringLiteral("Addresses or networks whose commands are accepted, e.g. "
                                            "127.0.0.1, 192.168.1.0/24"));
    form->addRow(QStringLiteral("Accept commands from:"), ControlAllow);
    ControlStatus = new QLabel(page);
    ControlStatus->setWordWrap(true);
    form->addRow(QStringLiteral("Status:"), ControlStatus);
    auto *exposure = new QLabel(
        QStringLiteral("With \"Listen on\" and \"Accept commands from\" left empty, any computer that can reach "
                       "this one may send commands, EXIT and SYSOFF included. Enter 127.0.0.1 in both to keep the "
                       "port to programs on this computer."),
        page);
    exposure->setWordWrap(true);
    form->addRow(exposure);
    return page;
}

QWidget *TSettingsForm::BuildWindows() {
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    auto spin = [page] {
        auto *s = new QSpinBox(page);
        s->setRange(-1000000, 1000000);
        return s;
    };
    X = spin();
    Y = spin();
    RCX = spin();
    RCY = spin();
    form->addRow(QStringLiteral("Panel left (X):"), X);
    form->addRow(QStringLiteral("Panel top (Y):"), Y);
    form->addRow(QStringLiteral("Remote left (RCX):"), RCX);
    form->addRow(QStringLiteral("Remote top (RCY):"), RCY);
    UsePositions = new QPushButton(QStringLiteral("&Use the current positions"), page);
    form->addRow(QString(), UsePositions);
    // Copies where the panel and, if one exists, the remote window now are; only the fields change
    // until Save.
    connect(UsePositions, &QPushButton::clicked, this, [this] {
        X->setValue(panel_.x());
        Y->setValue(panel_.y());
        if (TRemoteForm *remote = panel_.Remote()) {
            RCX->setValue(remote->x());
            RCY->setValue(remote->y());
        }
    });
    return page;
}

void TSettingsForm::SetColor(int index, uint32_t bgr) {
    // The stored colour keeps the low 24 bits only: 0xFF336699 is kept as 0x00336699.
    colors_[size_t(index)] = bgr & 0x00FFFFFF;
    QPushButton *b = ColorButtons[size_t(index)];
    b->setIcon(Swatch(bgr));
    b->setText(QString::fromStdString(FormatColor(bgr)));
}

void TSettingsForm::Fill(const AppConfig &c) {
    // Room 0's address goes to MainAddress, rooms 1 and up to table row n - 1.
    MainAddress->setText(QString::fromLatin1(c.rooms[0].address.c_str()));
    for (int n = 1; n < kRoomCount; ++n)
        Rooms->item(n - 1, 0)->setText(QString::fromLatin1(c.rooms[size_t(n)].address.c_str()));
    // A start room outside 0..kRoomCount-1 shows as room 0.
    StartRoom->setCurrentIndex(c.room >= 0 && c.room < kRoomCount ? c.room : 0);
    {
        // Blocked so that filling the spin box does not call ApplyZoom on the panel.
        const QSignalBlocker block(ZoomBox);
        ZoomBox->setValue(c.zoom);
    }
    SetColor(0, c.background);
    SetColor(1, c.button);
    SetColor(2, c.border);
    SetColor(3, c.pixelOn);
    SetColor(4, c.pixelOff);
    StayOnTop->setChecked(c.stayOnTop != 0);
    ControlPort->setValue(c.controlPort >= 0 && c.controlPort <= 65535 ? c.controlPort : 0);
    // "tcp" in any letter case shows as TCP, anything else as UDP.
    ControlProtocol->setCurrentText(QString::fromLatin1(c.controlProtocol.c_str()).toUpper() == QStringLiteral("TCP")
                                        ? QStringLiteral("TCP")
                                        : QStringLiteral("UDP"));
    ControlAddress->setText(QString::fromLatin1(c.controlAddress.c_str()));
    ControlAllow->setText(QString::fromLatin1(c.controlAllow.c_str()));
    X->setValue(c.x);
    Y->setValue(c.y);
    RCX->setValue(c.rcx);
    RCY->setValue(c.rcy);
}

AppConfig TSettingsForm::FieldValues() const {
    AppConfig c = shown_;  // keys the window does not show keep their values
    // Addresses are trimmed, so surrounding spaces reach neither the checks nor the file.
    c.rooms[0].address = MainAddress->text().trimmed().toStdString();
    for (int n = 1; n < kRoomCount; ++n)
        c.rooms[size_t(n)].address = Rooms->item(n - 1, 0)->text().trimmed().toStdString();
    c.room = StartRoom->currentIndex();
    c.zoom = ZoomBox->value();
    c.background = colors_[0];
    c.button = colors_[1];
    c.border = colors_[2];
    c.pixelOn = colors_[3];
    c.pixelOff = colors_[4];
    c.stayOnTop = StayOnTop->isChecked() ? 1 : 0;
    c.controlPort = ControlPort->value();
    c.controlProtocol = ControlProtocol->currentText().toStdString();
    c.controlAddress = ControlAddress->text().trimmed().toStdString();
    c.controlAllow = ControlAllow->text().trimmed().toStdString();
    c.x = X->value();
    c.y = Y->value();
    c.rcx = RCX->value();
    c.rcy = RCY->value();
    return c;
}

// Room(n) reads through at(), so n must stay within the room table; room 0's name appears only in
// the start-room list.
void TSettingsForm::RefreshRoomNames() {
    for (int n = 0; n < kRoomCount; ++n) {
        const std::string &name = panel_.Controller().Room(n).name;
        StartRoom->setItemText(n, RoomLabel(n, name));
        if (n > 0) Rooms->item(n - 1, 1)->setText(FromAnsi(name));
    }
    ControlStatus->setText(FromAnsi(panel_.ControlPort().StatusText()));
}

void TSettingsForm::Open(bool firstStart) {
    // The file is reread only when the window is not already shown, so a second Open keeps edits
    // not yet saved.
    if (!isVisible()) {
        std::string bytes, error;
        bool missing = false;
        const std::string path = QFile::encodeName(panel_.IniFileName()).toStdString();
        // A missing file is not an error; any other read failure is reported in red.
        if (!ReadFileBytes(path, &bytes, kMaxConfigBytes, &error, &missing) && !missing) {
            SetStatus(QStringLiteral("Cannot read the configuration file: %1").arg(QString::fromLocal8Bit(error)),
                      true);
        } else {
            SetStatus(QString::fromLatin1(missing ? "Settings file: %1 (not written yet)" : "Settings file: %1")
                          .arg(panel_.IniFileName()),
                      false);
        }
        // These bytes are the baseline Save compares the file with, and shown_ is what the fields
        // display after Fill, so Save later writes only the fields the user changed.
        fileBytes_ = bytes;
        ClearRefusals();
        Fill(ReadConfig(IniFile::Parse(bytes)));
        shown_ = FieldValues();
    }
    // Names are refreshed on each Open, shown or not, since the timer skips a hidden window.
    RefreshRoomNames();
    FirstStartNote->setVisible(firstStart);
    if (firstStart) {
        Tabs->setCurrentIndex(0);
        MainAddress->setFocus();
    }
    show();
    raise();
    activateWindow();
}

void TSettingsForm::SetStatus(const QString &text, bool error) {
    Status->setText(text);
    Status->setStyleSheet(error ? QStringLiteral("color: #b00000;") : QString());
}

QString TSettingsForm::StatusMessage() const { return Status->text(); }

// Marks a field pink with the reason as its tooltip; ClearRefusals undoes this for the three line
// edits and the table's address column.
void TSettingsForm::Refuse(QWidget *field, const QString &reason) {
    field->setStyleSheet(QStringLiteral("background: #ffd8d8;"));
    field->setToolTip(reason);
}

void TSettingsForm::ClearRefusals() {
    for (QWidget *w : {static_cast<QWidget *>(MainAddress), static_cast<QWidget *>(ControlAddress),
                       static_cast<QWidget *>(ControlAllow)}) {
        w->setStyleSheet(QString());
        w->setToolTip(QString());
    }
    for (int r = 0; r < Rooms->rowCount(); ++r) {
        Rooms->item(r, 0)->setBackground(QBrush());
        Rooms->item(r, 0)->setToolTip(QString());
    }
}

// Returns true when the file already matched or was written; on false the file is untouched and
// the status line says why.
bool TSettingsForm::Save() {
    ClearRefusals();
    const AppConfig wanted = FieldValues();
    QStringList reasons;
    QWidget *firstBad = nullptr;
    int firstBadTab = -1;
    // An empty address passes; anything else must be a dotted IPv4 address. Returns the refusal
    // text, or an empty string when it passes.
    auto check = [&](const std::string &address, const QString &what) {
        if (address.empty() || IsDottedIpv4(address)) return QString();
        return QStringLiteral("%1: \"%2\" is not an IPv4 address like 192.168.1.20")
            .arg(what, QString::fromLatin1(address.c_str()));
    };
    // Every field is checked so all bad ones are marked at once; the first one found decides tab
    // and focus, with tab indices as added in the constructor.
    if (QString r = check(wanted.rooms[0].address, QStringLiteral("Main unit")); !r.isEmpty()) {
        Refuse(MainAddress, r);
        reasons << r;
        firstBad = MainAddress;
        firstBadTab = 0;
    }
    for (int n = 1; n < kRoomCount; ++n) {
        if (QString r = check(wanted.rooms[size_t(n)].address, QStringLiteral("Room %1").arg(n)); !r.isEmpty()) {
            Rooms->item(n - 1, 0)->setBackground(QColor(0xFF, 0xD8, 0xD8));
            Rooms->item(n - 1, 0)->setToolTip(r);
            reasons << r;
            if (!firstBad) {
                firstBad = Rooms;
                firstBadTab = 0;
                // Selects the first bad room's address cell.
                Rooms->setCurrentCell(n - 1, 0);
            }
        }
    }
    if (QString r = check(wanted.controlAddress, QStringLiteral("Control port address")); !r.isEmpty()) {
        Refuse(ControlAddress, r);
        reasons << r;
        if (!firstBad) {
            firstBad = ControlAddress;
            firstBadTab = 2;
        }
    }
    std::vector<ControlTextError> allowErrors;
    // Only the reported errors are used here, each bad entry with its reason; the parsed list
    // itself is dropped.
    ParseAllowList(wanted.controlAllow, &allowErrors);
    if (!allowErrors.empty()) {
        QStringList why;
        for (const ControlTextError &bad : allowErrors)
            why << QStringLiteral("\"%1\": %2").arg(QString::fromLatin1(bad.entry.c_str()),
                                                    QString::fromLatin1(bad.reason.c_str()));
        const QString r = QStringLiteral("Accept commands from: ") + why.join(QStringLiteral(", "));
        Refuse(ControlAllow, r);
        reasons << r;
        if (!firstBad) {
            firstBad = ControlAllow;
            firstBadTab = 2;
        }
    }
    if (!reasons.isEmpty()) {
        SetStatus(QStringLiteral("Nothing was saved. ") + reasons.join(QStringLiteral("; ")) + QLatin1Char('.'), true);
        Tabs->setCurrentIndex(firstBadTab);
        firstBad->setFocus();
        return false;
    }

    // The file as it is now: another program may have written it meanwhile.
    const QString fileName = panel_.IniFileName();
    const std::string path = QFile::encodeName(fileName).toStdString();
    std::string current, error;
    bool missing = false;
    // Read fresh at each Save; a missing file passes on as in Open.
    if (!ReadFileBytes(path, &current, kMaxConfigBytes, &error, &missing) && !missing) {
        SetStatus(QStringLiteral("Nothing was saved: %1").arg(QString::fromLocal8Bit(error)), true);
        return false;
    }
    // The new bytes become the baseline but shown_ stays, so the next Save applies the same field
    // changes to the file as it now is, leaving keys the window did not change as the other
    // program wrote them.
    if (current != fileBytes_) {
        fileBytes_ = current;  // the next Save edits the file as it is now
        SetStatus(QStringLiteral("Nothing was saved: %1 was changed by another program while this window was open. "
                                 "Press Save again to write your changes into it as it is now.")
                      .arg(fileName),
                  true);
        return false;
    }

    // Only what was changed in the window is written: a value the file holds
    // in another spelling, or outside a field's range, stays as it is.
    const std::vector<ConfigEdit> edits = ChangedKeys(shown_, wanted);
    // Nothing to write still counts as success; the panel is reset from the file's bytes, not from
    // the fields.
    if (edits.empty()) {
        panel_.ApplySettings(ReadConfig(IniFile::Parse(fileBytes_)));  // a zoom only tried out goes back
        SetStatus(QStringLiteral("Nothing to save: the settings are those of %1.").arg(fileName), false);
        return true;
    }
    IniEditor editor(fileBytes_);
    // All edits are applied in memory first; one that IniEditor refuses stops Save before anything
    // is written.
    for (const ConfigEdit &e : edits) {
        if (!editor.Set(e.section, e.key, e.value)) {
            SetStatus(QStringLiteral("Nothing was saved: [%1] %2 cannot be written as \"%3\".")
                          .arg(QString::fromStdString(e.section), QString::fromStdString(e.key),
                               QString::fromStdString(e.value)),
                      true);
            return false;
        }
    }
    const SaveResult saved = SaveWithFallback(path, editor.Text(), panel_.UserDir());
    if (!saved.ok) {
        SetStatus(QStringLiteral("Nothing was saved: %1. The file is unchanged.").arg(QString::fromLocal8Bit(saved.error)),
                  true);
        return false;
    }
    const QString savedName = QFile::decodeName(saved.path.c_str());
    if (saved.fallback) {
        // If the original file still exists it is read first at the next start, so the message
        // adds how to start with the new file; the panel then uses the file actually written.
        const bool shadowed = QFileInfo(fileName).isFile();
        QString text = QStringLiteral("Saved to %1, since %2 cannot be written.").arg(savedName, fileName);
        if (shadowed)
            text += QStringLiteral(" At the next start %1 is read first; start the program with \"%2\" to use "
                                   "these settings.")
                        .arg(fileName, savedName);
        SetStatus(text, false);
        panel_.SetIniFileName(savedName);
    } else {
        SetStatus(QStringLiteral("Saved to %1.").arg(savedName), false);
    }
    // The written text becomes the new baseline and the current fields the new shown values, so an
    // immediate second Save finds nothing to change.
    fileBytes_ = editor.Text();
    shown_ = wanted;
    FirstStartNote->hide();
    // The panel takes the settings parsed from the written text, the same it would read at the
    // next start.
    panel_.ApplySettings(ReadConfig(IniFile::Parse(fileBytes_)));
    RefreshRoomNames();
    return true;
}

void TSettingsForm::closeEvent(QCloseEvent *event) {
    // A zoom tried out but not saved goes back to what the panel runs with.
    panel_.ApplyZoom(panel_.Applied().zoom);
    if (probe_) probe_->abort();
    event->accept();
}

void TSettingsForm::TestConnection() {
    const std::string address = MainAddress->text().trimmed().toStdString();
    // Checked before any socket work, so an invalid address never starts a probe.
    if (!IsDottedIpv4(address)) {
        TestResult->setText(QStringLiteral("Not an IPv4 address: enter four numbers separated by dots, "
                                           "like 192.168.1.20."));
        return;
    }
    // The socket, its single-shot timer and their handlers are made once and reused by every later
    // test.
    if (!probe_) {
        probe_ = new QTcpSocket(this);
        probeTimer_ = new QTimer(this);
        probeTimer_->setSingleShot(true);
        connect(probe_, &QTcpSocket::connected, this, [this] {
            // Stopping the timer first keeps the timeout text from replacing the result; the
            // socket is closed at once, since the test only needs the connect.
            probeTimer_->stop();
            TestResult->setText(QStringLiteral("Connected: %1 accepts connections on port %2.")
                                    .arg(probe_->peerAddress().toString())
                                    .arg(kLinkPort));
            probe_->abort();
        });
        connect(probe_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            // An inactive timer means this attempt already ended by timeout or success, so an
            // error raised by the following abort is not shown over that result.
            if (!probeTimer_->isActive()) return;  // aborted
            probeTimer_->stop();
            // peerName is the host given to connectToHost, so it names the target even when no
            // connection was made.
            const QString a = probe_->peerName();
            if (e == QAbstractSocket::ConnectionRefusedError)
                TestResult->setText(QStringLiteral("Refused: nothing accepts connections on port %1 at %2.")
                                        .arg(kLinkPort)
                                        .arg(a));
            else
                TestResult->setText(QStringLiteral("No connection to %1: %2.").arg(a, probe_->errorString()));
            probe_->abort();
        });
        connect(probeTimer_, &QTimer::timeout, this, [this] {
            TestResult->setText(QStringLiteral("No answer from %1 within 1 s.").arg(probe_->peerName()));
            probe_->abort();
        });
    }
    // Drops any earlier attempt before the timer and a new connect start.
    probe_->abort();
    TestResult->setText(QStringLiteral("Trying %1, port %2 ...").arg(QString::fromLatin1(address.c_str())).arg(kLinkPort));
    probeTimer_->start(kProbeMs);
    probe_->connectToHost(QString::fromLatin1(address.c_str()), quint16(kLinkPort));
}

void TSettingsForm::TrySimulator() {
    const SimulatorFiles files = FindSimulator(QCoreApplication::applicationDirPath());
    if (files.program.isEmpty()) {
        SetStatus(QStringLiteral("The simulator is not installed beside the program."), true);
        return;
    }
    // A simulator that still runs is reused; only a missing or ended process is started, and the
    // QProcess object is made once.
    if (!simulator_ || simulator_->state() == QProcess::NotRunning) {
        if (!simulator_) {
            simulator_ = new QProcess(this);
            // Its output goes to this program's own stdout and stderr.
            simulator_->setProcessChannelMode(QProcess::ForwardedChannels);
            // The simulator ends with the program, also when the program is killed.
            simulator_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
            // Every end of the simulator that this window did not cause is reported here; the
            // destructor disconnects before it terminates the process.
            connect(simulator_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus) {
                SetStatus(QStringLiteral("The simulator ended (exit status %1); is another program using port %2 "
                                         "on 127.0.0.1?")
                              .arg(code)
                              .arg(kLinkPort),
                          true);
            });
        }
        // It listens only on the loopback address, on the same port the panel and the test connect
        // to.
        QStringList args = {QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                            QString::number(kLinkPort)};
        if (!files.scenario.isEmpty()) args << QStringLiteral("--scenario") << files.scenario;
        simulator_->start(files.program, args);
        // Waits up to 3 s for the process to start; on failure the main address is left unchanged
        // and nothing is saved.
        if (!simulator_->waitForStarted(3000)) {
            SetStatus(QStringLiteral("The simulator could not be started: %1").arg(simulator_->errorString()), true);
            return;
        }
    }
    // Save then runs its usual checks and file write with the loopback address and hands the panel
    // the new configuration.
    MainAddress->setText(QStringLiteral("127.0.0.1"));
    Tabs->setCurrentIndex(0);
    Save();
}
