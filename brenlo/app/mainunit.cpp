/*
 * Runs the panel window. It builds the scaled controls, opens the panel library on a host
 * structure whose callbacks repaint the window and fill the clipboard, and hands the library and
 * the link to a PanelController that does the panel's work. A one-shot start timer picks the
 * configuration file, wires the link's packets and status into the controller, and applies the
 * file. The settings window later applies changes through ApplySettings, which compares them with
 * the configuration applied last. A second timer refreshes the tray icon's mark and tip each
 * second, and painting goes through an image kept in the library's device pixels.
 */
#include "mainunit.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <exception>

#include "accessibility.h"
#include "ansitext.h"
#include "command.h"
#include "desktopintegration.h"
#include "configlog.h"
#include "logcategories.h"
#include "packettrace.h"
#include "infounit.h"
#include "inieditor.h"
#include "kelcomform.h"
#include "linkhealth.h"
#include "remoteunit.h"
#include "settingsdata.h"
#include "settingsform.h"
#include "windowcommands.h"
#include "windowhelpers.h"
#include "windowmove.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#ifndef BRENLO_VERSION
#define BRENLO_VERSION 2, 3, 0, 110
#endif

namespace {

constexpr uint32_t kGrey = 0x00808080;
constexpr uint32_t kMaroon = 0x00000080;

QPalette SolidPalette(const QPalette &base, QColor window, QColor text) {
    QPalette pal = base;
    pal.setColor(QPalette::Window, window);
    pal.setColor(QPalette::WindowText, text);
    return pal;
}

// Whether the icon runs over the D-Bus tray (single activations only).
bool DBusTray() {
    // Called only from BuildTray, so the answer found then holds for the rest of the run.
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

QIcon TrayPicture(bool linkDown = false) {
    // The program's icon; while the link is down, a red mark in its lower
    // right corner, drawn at each size so it stays sharp.
    const QIcon base = ProgramIcon();
    if (!linkDown) return base;
    QIcon marked;
    // Only the sizes the base icon yields are marked; a size with no pixmap is skipped, and if
    // none yields one the unmarked icon is returned.
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        QPixmap pm = base.pixmap(size, size);
        if (pm.isNull()) continue;
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The mark's diameter is 45% of the width: at 32 px, d is 14.4 and the circle spans 17.1
        // to 31.5 on each axis.
        const qreal d = pm.width() * 0.45;
        p.setPen(QPen(Qt::white, std::max<qreal>(1.0, pm.width() / 16.0)));
        p.setBrush(QColor(0xD0, 0x10, 0x10));
        p.drawEllipse(QRectF(pm.width() - d - 0.5, pm.height() - d - 0.5, d, d));
        p.end();
        marked.addPixmap(pm);
    }
    return marked.isNull() ? base : marked;
}

}  // namespace

// The controls and the zoom are set up before the library is opened, because the opener may
// already call back during the call; the controller and display view get the library only after it
// returns.
TMainForm::TMainForm(KelClock &clock, LibraryOpener opener, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      clock_(clock),
      controller_(clock, *this),
      timerStart_(clock.CreateTimer()),
      healthTimer_(clock.CreateTimer()) {
    BuildControls();
    ShowRoomInTitle(LabelRoomName->text());
    // Dragging the logo or the background moves the frameless window; the
    // display keeps its presses as touches.
    mover_ = new TWindowMover(this);
    mover_->Watch(this);
    mover_->Watch(OrvantaLabel);
    mover_->excluded = [this](const QPoint &p) { return OnDisplay(p); };
    ApplyZoom(100);  // design geometry and outline, before the library exists (no call reaches it)

    // The host structure carries this window as its context; HostInvalidate and HostSetClipboard
    // are static and recover the window from it.
    host_.context = this;
    host_.invalidate = &TMainForm::HostInvalidate;
    host_.setClipboard = &TMainForm::HostSetClipboard;
    // The controller's address is the user data the thunk receives, and the library is placed at
    // the display's design position.
    lib_ = opener(&host_, &PanelController::LibraryEventThunk, reinterpret_cast<intptr_t>(&controller_),
                  kDisplayDesign.x, kDisplayDesign.y);
    controller_.SetLibrary(lib_.get());
    DisplayView->SetLibrary(lib_.get());

    controlPort_.SetOnCommand([this](const char *data, size_t size) { ExecuteCommand(data, size); });
    // Built without a remote here; SetPeers builds it again with the remote window.
    commands_ = std::make_unique<TWindowCommands>(*this, nullptr, clock_);

    // The start timer fires 100 ms later, once the event loop runs, and TimerStartTimer disables
    // it on its first run.
    timerStart_->SetInterval(100);
    timerStart_->OnTimer = [this] { TimerStartTimer(); };
    timerStart_->SetEnabled(true);

    controller_.OnRoomSelected = [this](int room, bool ownUnit) { TraceRoomSelected(room, ownUnit); };

    BuildTray();
    healthTimer_->SetInterval(1000);
    healthTimer_->OnTimer = [this] {
        RefreshHealth();
        if (info_ && info_->isVisible()) info_->RefreshLink();
    };
    healthTimer_->SetEnabled(true);
    panelMenu_ = BuildPanelMenu();
    // Right-click on the logo or the panel's background; on the display a
    // press stays a touch only.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (!OnDisplay(at)) panelMenu_->popup(mapToGlobal(at));
    });
    OrvantaLabel->setContextMenuPolicy(Qt::CustomContextMenu);  // the logo keeps its presses to itself
    connect(OrvantaLabel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { panelMenu_->popup(OrvantaLabel->mapToGlobal(at)); });
}

bool TMainForm::OnDisplay(const QPoint &p) const {
    // The display view covers the display exactly, at every zoom.
    return DisplayView->geometry().contains(p);
}

// The settings window and both timers go first so that nothing calls in during teardown. Then the
// trace is closed, and the controller drops its link and library before lib_ is reset, which
// closes the library handle.
TMainForm::~TMainForm() {
    settings_.reset();
    timerStart_->SetEnabled(false);
    healthTimer_->SetEnabled(false);
    StopTrace();
    controller_.SetLink(nullptr);
    controller_.SetLibrary(nullptr);
    lib_.reset();
}

// Receives the peer windows, each of which may be null. The link is given the current trace, and
// the info window reads its link block from this window.
void TMainForm::SetPeers(TRemoteForm *remote, TKelComForm *kelCom, TInfoForm *info) {
    remote_ = remote;
    kelCom_ = kelCom;
    info_ = info;
    commands_ = std::make_unique<TWindowCommands>(*this, remote, clock_);
    if (kelCom_) kelCom_->Link().SetTrace(trace_.get());
    if (info_) info_->LinkLines = [this] { return LinkLines(); };
}

TKelButton *TMainForm::AddButton(const char *caption, DesignRect r) {
    auto *b = new TKelButton(QString::fromLatin1(caption), this);
    b->SetBackgroundColor(kGrey);
    // Every control is recorded in scaled_ with its design rectangle so that ApplyZoom can place
    // it at each zoom; a font size of zero leaves the control with the window's font.
    scaled_.push_back({b, r, 0, false});
    return b;
}

QLabel *TMainForm::AddLabel(QWidget *parent, const char *text, DesignRect r, int fontPx, QColor color) {
    auto *l = new QLabel(QString::fromLatin1(text), parent);
    l->setAlignment(Qt::AlignCenter);
    l->setPalette(SolidPalette(l->palette(), Qt::black, color));
    scaled_.push_back({l, r, fontPx, false});
    return l;
}

void TMainForm::BuildControls() {
    setAttribute(Qt::WA_OpaquePaintEvent);

    OrvantaLabel = new TLogoLabel(this);
    OrvantaLabel->setAlignment(Qt::AlignCenter);
    OrvantaLabel->setAttribute(Qt::WA_NoMousePropagation);
    // The logo's font is 24 design pixels in the display font; FitLogo then shrinks it to fit the
    // label's width.
    scaled_.push_back({OrvantaLabel, {113, 2, 97, 20}, 24, true});
    connect(OrvantaLabel, &TLogoLabel::doubleClicked, this, &QWidget::hide);

    KelButtonPower = AddButton("Power", {8, 159, 73, 21});
    KelButtonPower->SetBorderColor(kMaroon);
    KelButtonLocal = AddButton("Local", {8, 184, 73, 21});
    KelButtonJogLeft = AddButton("- Volume", {85, 159, 73, 21});
    KelButtonTimer = AddButton("Timer", {85, 184, 73, 21});
    KelButtonJogRight = AddButton("Volume +", {162, 159, 73, 21});
    KelButtonMenu = AddButton("Source", {162, 184, 73, 21});
    KelButtonMute = AddButton("Mute", {240, 159, 73, 21});
    KelButtonSource = AddButton("", {240, 184, 73, 21});

    // Soft keys in their design order: left column, then right column.
    const struct { int tag, x, y; } soft[8] = {{0, 8, 32},   {2, 8, 60},   {4, 8, 88},   {6, 8, 116},
                                                {1, 286, 32}, {3, 286, 60}, {5, 286, 88}, {7, 286, 116}};
    // Softkeys is indexed by tag, so the left column takes the even tags and the right column the
    // odd tags, each from the top.
    for (const auto &s : soft) {
        TKelButton *b = AddButton("", {s.x, s.y, 27, 25});
        b->SetTag(s.tag);
        Softkeys[size_t(s.tag)] = b;
        // The press passes the key's tag to the controller; the release carries no tag.
        connect(b, &TKelButton::mouseDown, this, [this](TKelButton *k) { controller_.SoftkeyDown(k->Tag()); });
        connect(b, &TKelButton::mouseUp, this, [this] { controller_.SoftkeyUp(); });
    }

    // Panel is a black cover over the display holding the OFF, room and error labels;
    // ShowPowerState shows it while the power is off.
    Panel = new QWidget(this);
    Panel->setAutoFillBackground(true);
    Panel->setPalette(SolidPalette(Panel->palette(), Qt::black, Qt::black));
    Panel->setAttribute(Qt::WA_NoMousePropagation);
    scaled_.push_back({Panel, kDisplayDesign, 0, false});
    LabelOff = AddLabel(Panel, "OFF", {72, 56, 97, 29}, 24, QColor(0x80, 0x80, 0x80));
    LabelOff->setAutoFillBackground(true);
    LabelRoomName = AddLabel(Panel, "Main Room", {40, 40, 165, 21}, 16, QColor(0x80, 0x80, 0x80));
    LabelError = AddLabel(Panel, "Not Connected", {72, 82, 97, 21}, 13, Qt::red);

    // Power and volume act on both press and release, so holding them down can last; the other
    // buttons act only on a completed click.
    connect(KelButtonPower, &TKelButton::mouseDown, this, [this] { controller_.PowerDown(); });
    connect(KelButtonPower, &TKelButton::mouseUp, this, [this] { controller_.PowerUp(); });
    connect(KelButtonJogLeft, &TKelButton::mouseDown, this, [this] { controller_.JogDown(-1); });
    connect(KelButtonJogLeft, &TKelButton::mouseUp, this, [this] { controller_.JogUp(-1); });
    connect(KelButtonJogRight, &TKelButton::mouseDown, this, [this] { controller_.JogDown(1); });
    connect(KelButtonJogRight, &TKelButton::mouseUp, this, [this] { controller_.JogUp(1); });
    connect(KelButtonLocal, &QAbstractButton::clicked, this, [this] { controller_.LocalClick(); });
    connect(KelButtonTimer, &QAbstractButton::clicked, this, [this] { controller_.TimerClick(); });
    connect(KelButtonMenu, &QAbstractButton::clicked, this, [this] { controller_.MenuClick(); });
    connect(KelButtonMute, &QAbstractButton::clicked, this, [this] { controller_.MuteClick(); });
    connect(KelButtonSource, &QAbstractButton::clicked, this, [this] { controller_.SourceClick(); });
    BuildKeyboardAndReader();
}

void TMainForm::AddInfoSettingsExit(QMenu *menu) {
    QAction *info = menu->addAction(QStringLiteral("Info"));
    QAction *settings = menu->addAction(QStringLiteral("Settings..."));
    // The start-at-login entry is given StartCommand, so a login start uses this same
    // configuration.
    AddStartAtLoginAction(menu, [this] { return StartCommand(); });
    menu->addSeparator();
    QAction *exit = menu->addAction(QStringLiteral("Exit"));
    connect(info, &QAction::triggered, this, [this] {
        // exec shows the info window modally and returns when it closes.
        if (info_) info_->exec();
    });
    connect(settings, &QAction::triggered, this, [this] { OpenSettings(); });
    connect(exit, &QAction::triggered, qApp, &QCoreApplication::quit);
}

QMenu *TMainForm::BuildTrayMenu() {
    auto *menu = new QMenu(this);
    AddInfoSettingsExit(menu);
    // The packet trace on and off, above the separator before "Exit".
    traceAction_ = new QAction(Tracing() ? QStringLiteral("Stop Packet Trace") : QStringLiteral("Record Packet Trace..."),
                               menu);
    connect(traceAction_, &QAction::triggered, this, [this] { TraceMenuClicked(); });
    const QList<QAction *> actions = menu->actions();
    // Inserted before the second-last action, which is the separator before Exit; with fewer than
    // two actions, the null position appends it.
    menu->insertAction(actions.size() >= 2 ? actions.at(actions.size() - 2) : nullptr, traceAction_);
    return menu;
}

QMenu *TMainForm::BuildPanelMenu() {
    auto *menu = new QMenu(this);
    QAction *remote = menu->addAction(QStringLiteral("Show remote"));
    connect(remote, &QAction::triggered, this, [this] {
        if (remote_) remote_->BringToFront();
    });
    AddInfoSettingsExit(menu);
    return menu;
}

void TMainForm::OpenSettings(bool firstStart) {
    // The settings window is created on first use and then kept; the destructor resets it first.
    if (!settings_) settings_ = std::make_unique<TSettingsForm>(*this);
    settings_->Open(firstStart);
}

void TMainForm::SetIniFileName(const QString &fileName) {
    iniFileName_ = fileName;
    if (info_)
        info_->Refresh(GetVersionText(), iniFileName_, info_->Line(3), FromAnsi(controlPort_.StatusText()));
}

void TMainForm::BuildTray() {
    popupMenu_ = BuildTrayMenu();

    trayIcon_ = new QSystemTrayIcon(ProgramIcon(), this);
    trayIcon_->setToolTip(QStringLiteral("Orvanta Brenlo"));
    trayIcon_->setContextMenu(popupMenu_);
    // TrayActivation uses the desktop's double-click interval to tell a single activation from a
    // double click, and DBusTray tells it whether only single activations arrive.
    trayActivation_ =
        std::make_unique<TrayActivation>(clock_, QApplication::doubleClickInterval(), DBusTray());
    trayActivation_->OnToggle = [this] { ToggleVisible(); };
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) trayActivation_->DoubleClicked();
        else if (reason == QSystemTrayIcon::Trigger) trayActivation_->Activated();
    });
    // Without a tray the icon is not shown, and TimerStartTimer keeps the panel visible instead.
    if (QSystemTrayIcon::isSystemTrayAvailable()) trayIcon_->show();
}

// For example, "room2.ini" is passed on as "room2.ini", while "./room2.ini" becomes choice.path;
// an empty configuration gives no arguments.
std::vector<std::string> ConfigArguments(const CommandLine &cmd, const ConfigChoice &choice) {
    if (cmd.config.empty()) return {};
    // A path is the one chosen (made absolute there); a plain name is looked up again.
    return {cmd.config.find('/') != std::string::npos ? choice.path : cmd.config};
}

QStringList TMainForm::StartCommand() const {
    // Login starts the program as this one was started: the same configuration.
    QStringList command{QFile::decodeName(options_.programPath.c_str())};
    if (!options_.args.empty()) {
        const std::string &config = options_.args.front();
        if (!config.empty() && config.front() == '-') command << QStringLiteral("--");  // a name, not an option
        command << QFile::decodeName(config.c_str());
    }
    return command;
}

void TMainForm::ToggleVisible() {
    if (isVisible()) hide();
    else BringToFront();
}

// Any exception while choosing or loading the configuration is shown in a message box, titled with
// the file name once it is known, and ends the program with exit code 1.
void TMainForm::TimerStartTimer() {
    timerStart_->SetEnabled(false);  // runs once; stopped first so that waiting below cannot run it again
    QString title = QStringLiteral("Orvanta Brenlo");
    try {
        const std::string *arg = options_.args.empty() ? nullptr : &options_.args.front();
        // An explicit configPath wins. Otherwise ChooseIniFile chooses among the program's
        // directory, the user's directory and the first argument, testing each candidate for being
        // a regular file.
        const std::string ini =
            !options_.configPath.empty()
                ? options_.configPath
                : ChooseIniFile(
                      options_.programDir, options_.programPath, arg,
                      [](const std::string &p) { return QFileInfo(QFile::decodeName(p.c_str())).isFile(); },
                      options_.userDir);
        iniFileName_ = QFile::decodeName(ini.c_str());
        const QString fileName = QFileInfo(iniFileName_).fileName();
        title = QStringLiteral("Orvanta Brenlo [%1]").arg(fileName);

        if (options_.singleInstance) {
            instance_.OnCloseRequest = [this] { close(); };
            // Claiming by file name makes the single-instance check apply per configuration; a
            // close request arriving through the claim closes this window.
            instance_.Claim(fileName);
        }
        // Kept as the program's own name for this instance, not as Qt's
        // display name: Qt would append that to every window title, and the
        // taskbar is to show "Brenlo — <room>".
        applicationTitle_ = title;

        // Runs hidden in the notification area; where there is none, the
        // panel stays shown, since nothing else could reach it.
        if (QSystemTrayIcon::isSystemTrayAvailable()) hide();
        else show();

        if (kelCom_) {
            TKelLink &link = kelCom_->Link();
            // The link's packets and status go to the controller, and the controller sends through
            // this dialog's link; this wiring is done only when the dialog exists.
            link.OnPacket = [this](const uint8_t *data, int count, bool ignore) {
                controller_.LinkPacket(data, count, ignore);
            };
            link.OnStatus = [this](const QString &text) { controller_.LinkStatus(ToAnsi(text)); };
            controller_.SetLink(kelCom_);
        }
        if (remote_) remote_->SetLibraryHandle(lib_.get());

        const QString family = DisplayFontFamily();
        // Without a display font the logo is spelled out as a word; with one it is a single glyph
        // of that font.
        OrvantaLabel->setText(family.isEmpty() ? QStringLiteral("ORVANTA") : QString(QChar(0xFF)));
        FitLogo();

        LoadConfig(iniFileName_);

        // Without any configuration file nothing is set up yet: show the panel
        // and the settings window.
        const bool firstStart = !QFileInfo(iniFileName_).exists();
        if (firstStart || options_.showPanel) BringToFront();
        if (firstStart || options_.openSettings) OpenSettings(firstStart);
    } catch (const std::exception &e) {
        QMessageBox::critical(nullptr, title, QString::fromLocal8Bit(e.what()));
        QCoreApplication::exit(1);
    } catch (...) {
        // An exception of unknown type gives a message box with no text.
        QMessageBox::critical(nullptr, title, QString());
        QCoreApplication::exit(1);
    }
}

void TMainForm::LoadConfig(const QString &fileName) {
    std::string data;  // missing, unreadable or not a regular file: empty
    // At most kMaxConfigBytes are read. A missing file leaves readError empty, while any other
    // failed read records its reason for the log; in both cases data stays empty.
    const IniFileRead read = ReadIniFile(QFile::encodeName(fileName).toStdString(), size_t(kMaxConfigBytes), data);
    ConfigSource source{fileName, options_.programDir, options_.userDir, read == IniFileRead::kRead, QString()};
    if (read != IniFileRead::kRead && read != IniFileRead::kMissing)
        source.readError = QString::fromLatin1(IniFileReadText(read));
    LogConfiguration(source, data);
    const AppConfig c = ReadConfig(IniFile::Parse(data));

    PlaceAt(c.x, c.y);
    SetStayOnTop(c.stayOnTop != 0);
    if (remote_) remote_->SetStayOnTop(c.stayOnTop != 0);
    background_ = c.background;
    update();
    ColorButtons(this, c.button, c.border);
    if (remote_) {
        remote_->move(ClampCoordinate(c.rcx), ClampCoordinate(c.rcy));
        remote_->SetBackground(c.background);
        ColorButtons(remote_, c.button, c.border);
    }
    controller_.ApplyRoomConfig(c.rooms);
    // The zoom is applied before the reachability checks because it sets the window's size.
    ApplyZoom(c.zoom);
    // A place where no part of a window can be seen would leave it unusable.
    move(ReachablePosition(pos(), size()));
    if (remote_) remote_->move(ReachablePosition(remote_->pos(), remote_->size()));
    controller_.Exec(OP_SET_COLORS, intptr_t(c.pixelOn), intptr_t(c.pixelOff));
    applied_ = c;
    TraceColours();
    // The controller first switches to room 0, whose address also serves the rooms without one,
    // and then records the room wanted in the file.
    controller_.SwitchRoom(0);
    controller_.SetWantedRoom(c.room);  // an index outside the room table is ignored
    // A zero control port leaves the port as it is here; ApplyControlPort would close it.
    if (c.controlPort != 0) ApplyControlPort(c);
}

void TMainForm::ApplyControlPort(const AppConfig &c) {
    if (c.controlPort == 0) {
        controlPort_.Close();
        return;
    }
    // Each allow-list entry that cannot be used is logged and left out, and the remaining entries
    // still apply.
    for (const ControlTextError &bad : controlPort_.SetAllowList(c.controlAllow))
        qCWarning(lcControl) << "[CONTROL] ALLOW: entry" << bad.entry.c_str() << "left out:" << bad.reason.c_str();
    controlPort_.Open(c.controlPort, c.controlProtocol, c.controlAddress);
    if (controlPort_.IsListening())
        qCInfo(lcControl).noquote() << QStringLiteral("listening for commands on %1 port %2")
                                           .arg(FromAnsi(c.controlProtocol))
                                           .arg(c.controlPort);
    else
        qCWarning(lcControl).noquote() << QStringLiteral("the control port (%1 port %2) could not be opened: %3 "
                                                         "(%4); commands from other programs will not arrive")
                                              .arg(FromAnsi(c.controlProtocol))
                                              .arg(c.controlPort)
                                              .arg(FromAnsi(controlPort_.SystemError()),
                                                   FromAnsi(controlPort_.StatusText()));
}

// Only what differs from the configuration applied last is applied, so an unchanged setting costs
// no call. applied_ is updated first because TraceColours reads it.
void TMainForm::ApplySettings(const AppConfig &c) {
    const AppConfig old = applied_;
    applied_ = c;
    if (c.x != old.x || c.y != old.y) {
        PlaceAt(c.x, c.y);
        // The coordinates are clamped when placing, then the window is pulled back wherever none
        // of it could be seen.
        move(ReachablePosition(pos(), size()));
    }
    if (remote_ && (c.rcx != old.rcx || c.rcy != old.rcy)) {
        remote_->move(ClampCoordinate(c.rcx), ClampCoordinate(c.rcy));
        remote_->move(ReachablePosition(remote_->pos(), remote_->size()));
    }
    if ((c.stayOnTop != 0) != (old.stayOnTop != 0)) {
        SetStayOnTop(c.stayOnTop != 0);
        if (remote_) remote_->SetStayOnTop(c.stayOnTop != 0);
    }
    if (c.background != old.background || c.button != old.button || c.border != old.border) {
        background_ = c.background;
        update();
        ColorButtons(this, c.button, c.border);
        if (remote_) {
            remote_->SetBackground(c.background);
            ColorButtons(remote_, c.button, c.border);
        }
    }
    // The resolved zoom is compared with the current one, so a value that resolves to the same
    // zoom causes no relayout.
    if (EffectiveZoom(c.zoom, zoom_) != zoom_) ApplyZoom(c.zoom);
    if (c.pixelOn != old.pixelOn || c.pixelOff != old.pixelOff) {
        controller_.Exec(OP_SET_COLORS, intptr_t(c.pixelOn), intptr_t(c.pixelOff));
        TraceColours();
    }

    // A room without an address of its own is served through the main unit.
    controller_.ApplyRoomConfig(c.rooms);
    // The address the link uses for a room is its own, or room 0's when its own is empty; room 3
    // with no address therefore follows any change of room 0's address.
    auto linkAddress = [](const AppConfig &k, int r) {
        return k.rooms[size_t(r)].address.empty() ? k.rooms[0].address : k.rooms[size_t(r)].address;
    };
    // The room shown now is asked of the library. Its link is rebuilt only if its effective
    // address changed, and a result outside 0..kRoomCount-1 is ignored.
    const int room = int(controller_.Exec(OP_GET_ROOM));
    if (room >= 0 && room < kRoomCount && linkAddress(c, room) != linkAddress(old, room))
        controller_.SwitchRoom(room);

    if (c.controlPort != old.controlPort || c.controlProtocol != old.controlProtocol ||
        c.controlAddress != old.controlAddress || c.controlAllow != old.controlAllow)
        ApplyControlPort(c);
}

// Every layout goes through here. In turn it sets the fixed window size, the window font, each
// scaled control's geometry and font, the logo fit and the rounded mask. Last comes the library's
// surface scale, so the library draws at the new zoom; layouts_ counts each run.
void TMainForm::ApplyZoom(int z) {
    ++layouts_;
    // The requested value is resolved against the current zoom, and the result is stored before
    // anything is scaled.
    zoom_ = EffectiveZoom(z, zoom_);
    const PanelShape shape = ShapeForZoom(zoom_);
    setFixedSize(shape.width, shape.height);
    setFont(DesignFont(ScaleValue(11, zoom_)));
    const QString display = DisplayFontFamily();
    for (const Scaled &s : scaled_) {
        const DesignRect r = ScaleRect(s.design, zoom_);
        s.widget->setGeometry(r.x, r.y, r.w, r.h);
        if (s.fontPx > 0) {
            QFont f = DesignFont(ScaleValue(s.fontPx, zoom_));
            // Only controls marked displayFont take the display font, and only when one is
            // available.
            if (s.displayFont && !display.isEmpty()) f.setFamilies({display});
            s.widget->setFont(f);
        }
    }
    FitLogo();
    setMask(RoundedWindowRegion(shape.width, shape.height, shape.corner));
    // The surface scale combines the zoom with the screen's device pixel ratio.
    surface_ = SurfaceScaleFor(zoom_, devicePixelRatioF());
    controller_.ZoomChanged(intptr_t(surface_.zoomNum), intptr_t(surface_.zoomDen));
    update();
}

void TMainForm::FollowDeviceRatio() {
    // On a screen with another ratio the library draws at the zoom that suits it.
    const SurfaceScale s = SurfaceScaleFor(zoom_, devicePixelRatioF());
    // An unchanged scale costs no call, which matters because paintEvent runs this on every paint.
    if (s == surface_) return;
    surface_ = s;
    controller_.Exec(OP_ZOOM, intptr_t(surface_.zoomNum), intptr_t(surface_.zoomDen));
    update();
}

bool TMainForm::event(QEvent *event) {
    // A move to another screen can change the device pixel ratio.
    if (event->type() == QEvent::ScreenChangeInternal) FollowDeviceRatio();
    return QWidget::event(event);
}

void TMainForm::FitLogo() {
    // The logotype is one wide glyph: where it is wider than its label at the
    // design height, it is set smaller instead of being cut at both ends.
    QFont f = OrvantaLabel->font();
    const int px = ScaleValue(24, zoom_);
    // A scaled size of zero is not a valid pixel size, so at least 1 is used.
    f.setPixelSize(px > 0 ? px : 1);
    ShrinkToWidth(f, OrvantaLabel->text(), OrvantaLabel->width());
    OrvantaLabel->setFont(f);
}

void TMainForm::ShowPowerState(bool on) {
    // Panel and two of its labels show only while the power is off; the error label keeps its own
    // visibility.
    Panel->setVisible(!on);
    LabelOff->setVisible(!on);
    LabelRoomName->setVisible(!on);
    // The display view's cover text reads these labels, so it is told of the change.
    DisplayView->Invalidated();
}

void TMainForm::SetStayOnTop(bool onTop) {
    stayOnTop_ = onTop;
    SetWindowStayOnTop(this, onTop);
}

void TMainForm::BringToFront() { BringWindowToFront(this); }

void TMainForm::PlaceAt(int32_t x, int32_t y) { move(ClampCoordinate(x), ClampCoordinate(y)); }

void TMainForm::ExecuteCommand(const char *data, size_t size) {
    // qCDebug evaluates its arguments only when debug output is on.
    qCDebug(lcControl).noquote() << "command received:"
                                 << QString::fromLatin1(data, qsizetype(std::min<size_t>(size, 200))).toHtmlEscaped();
    // The text is run against commands_, and the result reports how many commands beyond
    // kMaxCommandsPerText were ignored.
    const CommandResult result = ::ExecuteCommand(data, size, *commands_);
    if (result.ignored == 0) return;
    // Reported at most once a minute, so that a flood cannot fill the log.
    ++cutTexts_;
    const int64_t now = clock_.NowMs();
    // For example, texts cut at 0 s, 30 s and 70 s give a warning at 0 s; the one at 30 s is only
    // counted, and the warning at 70 s reports 2 such texts.
    if (cutReportedAt_ >= 0 && now - cutReportedAt_ < 60000) return;
    qCWarning(lcControl).nospace() << "control text with more than " << kMaxCommandsPerText << " commands: "
                                   << result.ignored << " ignored (" << cutTexts_ << " such text(s) this minute)";
    cutReportedAt_ = now;
    cutTexts_ = 0;
}

bool TMainForm::Tracing() const { return trace_ != nullptr; }

bool TMainForm::StartTrace(const QString &path, QString *error) {
    // Any running trace is closed first. If opening fails, no trace runs afterwards, and the
    // reason is both logged and passed back.
    StopTrace();
    auto trace = std::make_unique<kel::TraceWriter>();
    std::string why;
    if (!trace->Open(QFile::encodeName(path).toStdString(), &why)) {
        const QString reason = QString::fromLocal8Bit(why.c_str());
        qCWarning(lcLink).noquote() << QStringLiteral("cannot write the packet trace to %1 (%2); going on without a trace")
                                           .arg(path, reason);
        if (error) *error = reason;
        return false;
    }
    trace_ = std::move(trace);
    qCInfo(lcLink).noquote() << "recording the packet trace to" << path;
    // A new trace begins with the version and configuration, the current colours and, when a valid
    // room is selected, that room, so it can be read on its own.
    trace_->Event(clock_.NowMs(), (GetVersionText() + QStringLiteral(", configuration ") + iniFileName_).toStdString());
    TraceColours();
    if (lib_) {
        const int room = int(controller_.Exec(OP_GET_ROOM));
        // ownUnit means the room has an address of its own.
        if (room >= 0 && room < kRoomCount) TraceRoomSelected(room, !controller_.Room(room).address.empty());
    }
    // The link is given the trace only after these opening events.
    if (kelCom_) kelCom_->Link().SetTrace(trace_.get());
    if (traceAction_) traceAction_->setText(QStringLiteral("Stop Packet Trace"));
    return true;
}

void TMainForm::StopTrace() {
    if (!trace_) return;
    // The link stops writing before the closing event, so no packet follows it.
    if (kelCom_) kelCom_->Link().SetTrace(nullptr);
    trace_->Event(clock_.NowMs(), "trace stopped");
    qCInfo(lcLink).noquote() << "packet trace ended:" << QFile::decodeName(trace_->Path().c_str());
    trace_.reset();
    if (traceAction_) traceAction_->setText(QStringLiteral("Record Packet Trace..."));
}

void TMainForm::TraceColours() {
    if (trace_)
        trace_->Event(clock_.NowMs(),
                      "panel colours " + FormatColor(applied_.pixelOn) + " " + FormatColor(applied_.pixelOff));
}

void TMainForm::TraceRoomSelected(int room, bool ownUnit) {
    if (trace_)
        trace_->Event(clock_.NowMs(), "room " + std::to_string(room) + " selected" + (ownUnit ? " (own unit)" : ""));
}

void TMainForm::TraceMenuClicked() {
    if (trace_) {
        StopTrace();
        return;
    }
    // The suggested file, in the home directory, is named with the current date and time.
    const QString suggested =
        QDir::home().filePath(QStringLiteral("brenlo-trace-%1.txt")
                                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"))));
    const QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Record Packet Trace"), suggested,
                                                      QStringLiteral("Packet traces (*.txt);;All files (*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    QString error;
    if (!StartTrace(path, &error))
        QMessageBox::warning(nullptr, QStringLiteral("Orvanta Brenlo"),
                             QStringLiteral("The packet trace cannot be written to %1:\n%2").arg(path, error));
}

// Without a link dialog the link counts as down.
bool TMainForm::LinkDown() const { return !kelCom_ || LinkIsDown(kelCom_->Link(), clock_.NowMs()); }

QString TMainForm::LinkStateWords() const {
    return kelCom_ ? ::LinkStateWords(kelCom_->Link(), clock_.NowMs()) : QStringLiteral("not connected");
}

QStringList TMainForm::LinkLines() const {
    // Without a link dialog the info block holds only its heading and "no link".
    if (!kelCom_) return {QStringLiteral("Link"), QStringLiteral("State: no link")};
    return LinkHealthLines(kelCom_->Link(), clock_.NowMs());
}

void TMainForm::RefreshHealth() {
    // This runs every second, so the tray's icon and tip are set only when they change.
    const bool down = LinkDown();
    if (trayIcon_) {
        if (down != trayMarked_) {
            trayMarked_ = down;
            trayIcon_->setIcon(TrayPicture(down));
        }
        // The tip's second line names the room from the panel's label and the link state, for
        // example "Main Room: connected".
        const QString tip = QStringLiteral("Orvanta Brenlo\n%1: %2").arg(LabelRoomName->text(), LinkStateWords());
        if (tip != trayTip_) {
            trayTip_ = tip;
            trayIcon_->setToolTip(tip);
        }
    }
}

QString TMainForm::GetVersionText() const {
    // BRENLO_VERSION expands to four comma-separated numbers: the first three form the version and
    // the fourth is the build.
    const int v[4] = {BRENLO_VERSION};
    return QStringLiteral("Version %1.%2.%3, Build %4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

// Paints through image_, which is sized in the library's surface pixels. The damaged rectangle is
// mapped out to surface pixels, filled with the background and drawn over by the library, and the
// result is copied back onto the same logical rectangle.
void TMainForm::paintEvent(QPaintEvent *event) {
    FollowDeviceRatio();  // a ratio that changed without a change of screen
    const QRect r = event->rect() & rect();
    if (r.isEmpty()) return;
    // The image is in the library's pixels: device pixels, so that it is drawn 1:1.
    const QSize surface(int(ToSurfaceCeil(width(), surface_)), int(ToSurfaceCeil(height(), surface_)));
    // The image is reallocated only when the surface size changes.
    if (image_.size() != surface) image_ = QImage(surface, QImage::Format_RGB32);
    const qreal ratio = qreal(surface_.num) / qreal(surface_.den);
    image_.setDevicePixelRatio(ratio);
    // The clip rounds outward, left and top down and right and bottom up, so partly covered
    // surface pixels at the edges are repainted; it is then cut to the image.
    const QRect clip = QRect(QPoint(int(ToSurfaceFloor(r.left(), surface_)), int(ToSurfaceFloor(r.top(), surface_))),
                             QPoint(int(ToSurfaceCeil(r.right() + 1, surface_)) - 1,
                                    int(ToSurfaceCeil(r.bottom() + 1, surface_)) - 1)) &
                       image_.rect();
    if (clip.isEmpty()) return;
    // background_ is in BGR order, and ColorFromBgr turns it into a colour.
    const QRgb fill = ColorFromBgr(background_).rgb();
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image_.scanLine(y));
        std::fill(line + clip.left(), line + clip.right() + 1, fill);
    }
    KelImage img{reinterpret_cast<uint32_t *>(image_.bits()), image_.width(), image_.height(),
                 int32_t(image_.bytesPerLine())};
    // The area is given as left, top, right, bottom, with right and bottom exclusive.
    const int32_t area[4] = {clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1};
    controller_.Exec(OP_PAINT, reinterpret_cast<intptr_t>(&img), reinterpret_cast<intptr_t>(area));
    QPainter p(this);
    // image_ carries the device pixel ratio, so the source rectangle is the logical rectangle
    // times that ratio.
    p.drawImage(QRectF(r), image_, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
}

void TMainForm::mousePressEvent(QMouseEvent *event) {
    const QPointF logical = event->position();
    const qreal ratio = qreal(surface_.num) / qreal(surface_.den);
    // Touches reach the library in its surface pixels: at a ratio of 2, a press at (10, 5) arrives
    // as (20, 10).
    const QPoint at = (logical * ratio).toPoint();
    controller_.Touch(at.x(), at.y());
}

// Closing the panel ends the program, with the control port and the instance claim released first.
void TMainForm::closeEvent(QCloseEvent *event) {
    controlPort_.Close();
    instance_.Release();
    event->accept();
    QCoreApplication::quit();
}

void TMainForm::SetRoomName(const std::string &name) {
    const QString text = FromAnsi(name);
    // A changed room name is announced; setting the same name again is not.
    if (LabelRoomName->text() != text) DisplayView->Announce(text);
    LabelRoomName->setText(text);
    ShowRoomInTitle(text);
    DisplayView->Invalidated();
    if (remote_) remote_->SetRoomName(text);
    RefreshHealth();
}

void TMainForm::ShowRoomInTitle(const QString &room) {
    // Several panels (one a room) are told apart in the taskbar by their room.
    setWindowTitle(room.isEmpty() ? QStringLiteral("Brenlo") : QStringLiteral("Brenlo \u2014 %1").arg(room));
}

void TMainForm::SetPartyVisible(bool visible) {
    if (remote_) remote_->SetPartyVisible(visible);
}

void TMainForm::SetErrorVisible(bool visible) {
    // Announced only on a change: when isHidden equals the new visibility, the label is about to
    // flip.
    if (LabelError->isHidden() == visible)
        DisplayView->Announce(visible ? LabelError->text() : QStringLiteral("Connected"));
    LabelError->setVisible(visible);
    DisplayView->Invalidated();
}

void TMainForm::SetSourceCaption(const std::string &text) { KelButtonSource->setText(FromAnsi(text)); }

void TMainForm::SetJogCaptions(const std::string &left, const std::string &right) {
    KelButtonJogLeft->setText(FromAnsi(left));
    KelButtonJogRight->setText(FromAnsi(right));
}

void TMainForm::LinkStatusText(const std::string &text) {
    if (info_)
        info_->Refresh(GetVersionText(), iniFileName_, FromAnsi(text), FromAnsi(controlPort_.StatusText()));
    // The tray is refreshed at once rather than waiting for the health timer.
    RefreshHealth();
}

void TMainForm::HostInvalidate(void *context, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // No context, or an empty or inverted rectangle, is ignored.
    if (!context || right <= left || bottom <= top) return;
    // The library's rectangle in device pixels; the window is updated in logical
    // pixels, on a rectangle that covers it.
    auto *form = static_cast<TMainForm *>(context);
    const SurfaceScale &s = form->surface_;
    const int64_t w = form->width(), h = form->height();
    // Each edge is mapped back to logical pixels rounding outward, left and top down and right and
    // bottom up, and clamped to the window.
    const int64_t l = std::clamp<int64_t>(FromSurfaceFloor(left, s), 0, w);
    const int64_t t = std::clamp<int64_t>(FromSurfaceFloor(top, s), 0, h);
    const int64_t r = std::clamp<int64_t>(FromSurfaceCeil(right, s), 0, w);
    const int64_t b = std::clamp<int64_t>(FromSurfaceCeil(bottom, s), 0, h);
    if (r > l && b > t) form->update(QRect(int(l), int(t), int(r - l), int(b - t)));
    // The display view is told even when the clamped rectangle is empty.
    form->DisplayView->Invalidated();
}

void TMainForm::HostSetClipboard(void *, const KelImage *image) {
    // A missing image, or rows shorter than the width times four bytes, are refused, since each
    // RGB32 pixel takes four bytes.
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0 ||
        image->bytesPerLine < image->width * 4)
        return;
    const QImage view(reinterpret_cast<const uchar *>(image->pixels), image->width, image->height,
                      image->bytesPerLine, QImage::Format_RGB32);
    // view only wraps the library's pixels, so a copy that outlives them goes to the clipboard.
    if (QClipboard *cb = QGuiApplication::clipboard()) cb->setImage(view.copy());
}
