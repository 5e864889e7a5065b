/*
 * Gives the program its icon and manages the per-user autostart entry behind the tray menu's
 * "Start at login" item. AddStartAtLoginAction finds the autostart folder with UserAutostartDir
 * and builds an AutostartEntry on it. It reads the entry's state through Enabled, or writes or
 * removes the file through SetEnabled, which escapes the command with ExecLine. Nothing is cached
 * between calls: each check reads the file on disk again, so the menu item also follows changes
 * made outside the program.
 */
#include "desktopintegration.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>

QIcon BuiltInProgramIcon() {
    QIcon icon;
    // Each picture is registered under its own pixel size, so Qt can pick the nearest one instead
    // of scaling a single picture; size 48, for example, loads brenlo-48.png.
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/brenlo/icons/brenlo-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The theme's icon under the desktop ID wins; the built-in set is used only when the theme has
// none.
QIcon ProgramIcon() { return QIcon::fromTheme(QLatin1String(kDesktopId), BuiltInProgramIcon()); }

AutostartEntry::AutostartEntry(QString dir) : dir_(std::move(dir)) {}

QString AutostartEntry::FilePath() const {
    return QDir(dir_).filePath(QLatin1String(kDesktopId) + QStringLiteral(".desktop"));
}

// A missing or unreadable file counts as off; a readable file with neither switch-off key counts
// as on, even when it is empty.
bool AutostartEntry::Enabled() const {
    QFile f(FilePath());
    if (!f.open(QIODevice::ReadOnly)) return false;
    // Only the [Desktop Entry] group counts; actions and other groups follow it.
    bool inEntry = false;
    while (!f.atEnd()) {
        // Reads at most 4096 bytes per call, so a longer line comes back in pieces, each judged as
        // its own line.
        const QByteArray line = f.readLine(4096).trimmed();
        if (line.startsWith('[')) {
            // Only an exact [Desktop Entry] header opens the group; any other header closes it
            // again.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const int eq = line.indexOf('=');
        if (eq < 0) continue;
        // Blanks around the key and value are ignored, so "Hidden = true" matches, but values
        // compare exactly: "Hidden=True" does not switch the entry off.
        const QByteArray key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return true;
}

QString AutostartEntry::ExecLine(const QStringList &command) {
    QStringList parts;
    for (const QString &arg : command) {
        QString a = arg;
        // A single % would start a field code in Exec, so it is doubled: 50% becomes 50%%.
        a.replace(QLatin1Char('%'), QStringLiteral("%%"));  // field codes
        static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
        // An empty argument is quoted so that it stays an argument; any reserved character (blank,
        // quote, shell metacharacter) also forces quotes.
        bool quote = a.isEmpty();
        for (QChar c : a) quote = quote || reserved.contains(c);
        if (quote) {
            // Inside double quotes, these four are escaped with a backslash.
            QString q;
            for (QChar c : a) {
                if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                    c == QLatin1Char('\\'))
                    q += QLatin1Char('\\');
                q += c;
            }
            a = QLatin1Char('"') + q + QLatin1Char('"');
        }
        parts << a;
    }
    // The value is a string of the entry format too: its own backslashes are
    // escaped once more, and a line end cannot stand in it.
    QString line = parts.join(QLatin1Char(' '));
    // Backslashes are doubled before \n and \t become escapes; the other order would double the
    // backslashes of those escapes too. An argument a\b becomes "a\\b" after quoting and "a\\\\b"
    // in the file.
    line.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    line.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return line;
}

bool AutostartEntry::SetEnabled(bool on, const QStringList &command, QString *error) {
    const QString path = FilePath();
    if (!on) {
        // Turning off succeeds when there is no file to remove.
        if (!QFile::exists(path) || QFile::remove(path)) return true;
        if (error) *error = QStringLiteral("Could not remove %1.").arg(path);
        return false;
    }
    if (command.isEmpty()) {
        if (error) *error = QStringLiteral("No program to start.");
        return false;
    }
    // mkpath also creates missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(dir_)) {
        if (error) *error = QStringLiteral("Could not create the folder %1.").arg(dir_);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so an earlier
    // entry survives a failed write.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        // The autostart key is written as true, so rewriting an entry that the desktop had
        // switched off turns it on again.
        const QString text = QStringLiteral(
                                 "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=Orvanta Brenlo\n"
                                 "Comment=Control the rooms of the multi-room audio installation from the desktop\n"
                                 "Exec=%1\n"
                                 "Icon=%2\n"
                                 "Terminal=false\n"
                                 "X-GNOME-Autostart-enabled=true\n")
                                 .arg(ExecLine(command), QLatin1String(kDesktopId));
        f.write(text.toUtf8());
        if (f.commit()) return true;
    }
    // Reached when either open or commit fails; errorString tells which.
    if (error) *error = QStringLiteral("Could not write %1: %2").arg(path, f.errorString());
    return false;
}

QString UserAutostartDir() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // With no writable configuration location there is no autostart folder, and the menu item is
    // disabled.
    return config.isEmpty() ? QString() : QDir(config).filePath(QStringLiteral("autostart"));
}

QAction *AddStartAtLoginAction(QMenu *menu, std::function<QStringList()> command) {
    QAction *action = menu->addAction(QStringLiteral("Start at login"));
    action->setCheckable(true);
    // Reads the disk every time, so a change made in the desktop's own settings shows the next
    // time the menu opens.
    auto refresh = [action] {
        const QString dir = UserAutostartDir();
        action->setEnabled(!dir.isEmpty());
        action->setChecked(!dir.isEmpty() && AutostartEntry(dir).Enabled());
    };
    refresh();
    QObject::connect(menu, &QMenu::aboutToShow, action, refresh);
    // command() is called only when the item is chosen, so the program and its arguments are taken
    // at that moment; with action as the context, the connection ends when the action is
    // destroyed.
    QObject::connect(action, &QAction::triggered, action, [action, command = std::move(command), refresh](bool on) {
        QString error;
        const QString dir = UserAutostartDir();
        if (dir.isEmpty()) error = QStringLiteral("There is no configuration folder for the autostart entry.");
        else if (AutostartEntry(dir).SetEnabled(on, command(), &error)) error.clear();
        refresh();  // the item shows what is on disk, also after a failure
        if (!error.isEmpty())
            QMessageBox::warning(nullptr, QStringLiteral("Start at login"), error);
    });
    return action;
}
