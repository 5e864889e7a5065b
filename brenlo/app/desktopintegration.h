// How the program meets the desktop: the desktop ID that names its entry,
// metainfo and theme icon; the icon its windows and the tray show; and the
// per-user entry that starts it at login.
#pragma once
#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;

inline constexpr char kDesktopId[] = "org.orvanta.brenlo";

// The installed theme icon (every size the theme has, scalable where the SVG
// engine is there); the pictures built into the program where no theme has it.
QIcon ProgramIcon();
// Only the built-in pictures (16 to 256 pixels).
QIcon BuiltInProgramIcon();

// The entry `dir`/<desktop ID>.desktop that the desktop's session manager
// reads at login (dir is ~/.config/autostart, $XDG_CONFIG_HOME/autostart).
class AutostartEntry {
public:
    explicit AutostartEntry(QString dir);

    QString FilePath() const;
    // The entry is there and not switched off (Hidden=true, or
    // X-GNOME-Autostart-enabled=false, as desktops write when the user turns
    // it off in their own settings).
    bool Enabled() const;
    // Writes the entry starting `command` (program and arguments), or removes
    // it. False with a message in *error when the file could not be written
    // or removed; nothing half-written is left behind.
    bool SetEnabled(bool on, const QStringList &command, QString *error);

    // The Exec value of a desktop entry for the command: each argument quoted
    // where needed, with the escapes of the desktop entry format.
    static QString ExecLine(const QStringList &command);

private:
    QString dir_;
};

// The user's autostart folder; empty when there is no configuration folder.
QString UserAutostartDir();

// Adds the checkable "Start at login" item to a menu. It shows whether the
// entry exists each time the menu opens, and writes (with command()) or
// removes it when chosen; a failure is reported in a message box.
QAction *AddStartAtLoginAction(QMenu *menu, std::function<QStringList()> command);
