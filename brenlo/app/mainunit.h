// The panel window: the emulated wall keypad. It lays out its controls at any
// zoom, paints the library's display, forwards presses to the PanelController
// and carries out start-up: choosing the configuration file, replacing an
// older instance, applying the configuration and opening the control port.
#pragma once
#include <QImage>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "cmdline.h"
#include "config.h"
#include "controlport.h"
#include "instanceguard.h"
#include "kelbutton.h"
#include "kellibrary.h"
#include "panelcontroller.h"
#include "trayactivation.h"
#include "zoomgeometry.h"

class QMenu;
class QAction;
namespace kel {
class TraceWriter;
}
class TDisplayView;
class TKeyboardShortcuts;
class TRemoteForm;
class TKelComForm;
class TInfoForm;
class TWindowCommands;
class TSettingsForm;
class TWindowMover;

// A label that reports double-clicks (the logo).
class TLogoLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override { emit doubleClicked(); }
};

// How the program was started.
struct StartOptions {
    std::string programPath;  // the program's own full path
    std::string programDir;   // its folder, ending in '/'
    // The configuration argument as given on the command line, a relative path
    // made absolute (see ConfigArguments); empty: none was given.
    std::vector<std::string> args;
    std::string userDir;            // the user's configuration folder, ending in '/' (empty: none)
    bool singleInstance = true;     // replace an older instance with the same file name
    std::string configPath;         // the configuration file, when already chosen (else from args)
    bool showPanel = false;         // show the panel at start (else it starts in the notification area)
    bool openSettings = false;      // open the settings window at start
};

// The configuration argument of a command line, for StartOptions::args: a
// plain name as given, a path (one with a '/') as chosen, made absolute, so
// that a start from another folder finds the same file.
std::vector<std::string> ConfigArguments(const CommandLine &cmd, const ConfigChoice &choice);

class TMainForm : public QWidget, private PanelView {
    Q_OBJECT
public:
    explicit TMainForm(KelClock &clock, LibraryOpener opener = &OpenKelLibrary, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The other three windows, created after this one; bound by the start timer.
    void SetPeers(TRemoteForm *remote, TKelComForm *kelCom, TInfoForm *info);
    void SetStartOptions(StartOptions options) { options_ = std::move(options); }

    // Start-up, run once 100 ms after construction by TimerStart.
    void TimerStartTimer();
    void LoadConfig(const QString &fileName);
    // Applies a configuration read from the file while running: what differs
    // from the one applied before (positions, stay on top, colours, zoom, the
    // rooms' addresses with a reconnect when the current room's changed, the
    // control port).
    void ApplySettings(const AppConfig &c);
    const AppConfig &Applied() const { return applied_; }
    // Opens or closes the control port as the configuration says.
    void ApplyControlPort(const AppConfig &c);
    // Shows the settings window; firstStart: no configuration file was found.
    void OpenSettings(bool firstStart = false);
    TSettingsForm *Settings() const { return settings_.get(); }
    void SetIniFileName(const QString &fileName);
    const std::string &UserDir() const { return options_.userDir; }
    TRemoteForm *Remote() const { return remote_; }
    // The notification area's menu and the panel's context menu.
    QMenu *TrayMenu() const { return popupMenu_; }
    QMenu *PanelMenu() const { return panelMenu_; }
    void ApplyZoom(int z);
    int Zoom() const { return zoom_; }
    // How often the window has been laid out for a zoom (ApplyZoom calls).
    int LayoutCount() const { return layouts_; }
    // The library's zoom and its pixels per logical pixel, for the screen's ratio.
    const SurfaceScale &Surface() const { return surface_; }
    void ShowPowerState(bool on) override;
    void SetStayOnTop(bool onTop);
    bool StayOnTop() const { return stayOnTop_; }
    void BringToFront();
    void PlaceAt(int32_t x, int32_t y);  // left and top edge, held within the display server's range
    void ExecuteCommand(const char *data, size_t size);
    QString GetVersionText() const;
    // The command "Start at login" writes: this program with its configuration argument.
    QStringList StartCommand() const;

    // Packet trace of the link to `path` (see packettrace.h). False, with the
    // reason logged and in *error, when the file cannot be written; the
    // program then goes on without a trace.
    bool StartTrace(const QString &path, QString *error = nullptr);
    void StopTrace();
    bool Tracing() const;
    // The link's state for people: tray tooltip, info window's "Link" block.
    QString LinkStateWords() const;
    QStringList LinkLines() const;
    bool LinkDown() const;
    // Refreshes the tray icon's tooltip and mark (every second, on every
    // status text of the link and on a new room name).
    void RefreshHealth();
    QSystemTrayIcon *TrayIcon() const { return trayIcon_; }

    PanelController &Controller() { return controller_; }
    KelLibrary *Library() const { return lib_.get(); }
    TControlPort &ControlPort() { return controlPort_; }
    const QString &IniFileName() const { return iniFileName_; }
    // "Orvanta Brenlo [<configuration file name>]" once started.
    const QString &ApplicationTitle() const { return applicationTitle_; }
    KelTimer &TimerStart() { return *timerStart_; }
    TWindowMover &Mover() { return *mover_; }
    uint32_t BackgroundColor() const { return background_; }

    // Controls, by their design names.
    TKelButton *KelButtonPower = nullptr, *KelButtonLocal = nullptr, *KelButtonJogLeft = nullptr,
               *KelButtonTimer = nullptr, *KelButtonJogRight = nullptr, *KelButtonMenu = nullptr,
               *KelButtonMute = nullptr, *KelButtonSource = nullptr;
    std::array<TKelButton *, 8> Softkeys{};  // by tag
    TLogoLabel *OrvantaLabel = nullptr;
    QWidget *Panel = nullptr;
    QLabel *LabelOff = nullptr, *LabelRoomName = nullptr, *LabelError = nullptr;
    // Keyboard and screen reader (mainkeyboard.cpp): the display as text, the shortcut keys.
    TDisplayView *DisplayView = nullptr;
    TKeyboardShortcuts *Shortcuts = nullptr;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Scaled {
        QWidget *widget;
        DesignRect design;
        int fontPx;  // 0: inherits the window's font
        bool displayFont;
    };

    void BuildControls();
    TKelButton *AddButton(const char *caption, DesignRect r);
    QLabel *AddLabel(QWidget *parent, const char *text, DesignRect r, int fontPx, QColor color);
    void BuildTray();
    QMenu *BuildTrayMenu();
    QMenu *BuildPanelMenu();
    void AddInfoSettingsExit(QMenu *menu);
    void BuildKeyboardAndReader();
    void FitLogo();
    void FollowDeviceRatio();
    void ToggleVisible();
    void ShowRoomInTitle(const QString &room);
    void TraceMenuClicked();
    void TraceColours();
    void TraceRoomSelected(int room, bool ownUnit);
    // Whether a point of the window lies on the display (presses there are touches).
    bool OnDisplay(const QPoint &p) const;

    // Where the library draws the display, in design pixels.
    static constexpr DesignRect kDisplayDesign{41, 24, 240, 128};

    // PanelView
    void SetRoomName(const std::string &name) override;
    void SetPartyVisible(bool visible) override;
    void SetErrorVisible(bool visible) override;
    void SetSourceCaption(const std::string &text) override;
    void SetJogCaptions(const std::string &left, const std::string &right) override;
    void LinkStatusText(const std::string &text) override;

    static void HostInvalidate(void *context, int32_t left, int32_t top, int32_t right, int32_t bottom);
    static void HostSetClipboard(void *context, const KelImage *image);

    KelClock &clock_;
    PanelController controller_;
    KelHostWindow host_{};
    std::unique_ptr<KelLibrary> lib_;
    TControlPort controlPort_;
    std::unique_ptr<KelTimer> timerStart_;
    std::unique_ptr<TrayActivation> trayActivation_;
    std::unique_ptr<TWindowCommands> commands_;
    InstanceGuard instance_;
    QSystemTrayIcon *trayIcon_ = nullptr;
    QMenu *popupMenu_ = nullptr;
    QAction *traceAction_ = nullptr;
    std::unique_ptr<kel::TraceWriter> trace_;
    std::unique_ptr<KelTimer> healthTimer_;
    bool trayMarked_ = false;
    QString trayTip_;
    QMenu *panelMenu_ = nullptr;
    std::unique_ptr<TSettingsForm> settings_;
    AppConfig applied_;
    TWindowMover *mover_ = nullptr;

    TRemoteForm *remote_ = nullptr;
    TKelComForm *kelCom_ = nullptr;
    TInfoForm *info_ = nullptr;

    StartOptions options_;
    QString iniFileName_;
    QString applicationTitle_ = QStringLiteral("Orvanta Brenlo");
    std::vector<Scaled> scaled_;
    int zoom_ = 100;
    int layouts_ = 0;
    int64_t cutReportedAt_ = -1;  // when an over-long control text was last reported
    int cutTexts_ = 0;            // over-long control texts since then
    SurfaceScale surface_;
    bool stayOnTop_ = true;
    uint32_t background_ = 0x00C0C0C0;
    QImage image_;
};
