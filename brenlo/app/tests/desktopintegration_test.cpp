/*
 * Tests the desktop side of the program: the autostart entry that AutostartEntry writes into a
 * folder it is given, the program icon, and the checkable "Start at login" menu item that drives
 * that entry. Entries go into temporary folders, or under Qt's test-mode config folder, so the
 * user's own autostart folder is not touched. Written files are read back as bytes and matched by
 * whole lines, which is why the expected strings carry their leading and trailing newlines. The
 * theme test points Qt's process-wide icon lookup at a temporary theme and puts the old search
 * paths and theme name back at the end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "desktopintegration.h"
#include "mainunit.h"
#include "testsupport.h"

namespace {

// Returns an empty array when the file cannot be opened, so a missing entry makes the contains()
// checks fail instead of stopping the test.
QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE inside a void helper returns only from this helper on failure; the calling test goes
// on, and a failed write shows up as later failed expectations.
void Write(const QString &path, const QByteArray &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace

// Each case pairs a command list with its expected Exec= value: a part with spaces is quoted, a %
// becomes %%, and an empty argument becomes "" so it is not lost.
TEST(AutostartEntry, ExecLineQuotesWhatTheEntryFormatReserves) {
    const struct {
        QStringList command;
        QString exec;
    } cases[] = {
        {{"/usr/bin/brenlo"}, "/usr/bin/brenlo"},
        {{"/usr/bin/brenlo", "office.ini"}, "/usr/bin/brenlo office.ini"},
        {{"/opt/my apps/brenlo", "room 2.ini"}, R"("/opt/my apps/brenlo" "room 2.ini")"},
        {{"/opt/brenlo", "50%.ini"}, "/opt/brenlo 50%%.ini"},
        // Inside quotes " ` $ \ get a backslash, and every backslash is doubled
        // once more by the string escapes of the file.
        {{"/opt/brenlo", "a\"b$c\\d`e"}, R"(/opt/brenlo "a\\"b\\$c\\\\d\\`e")"},
        {{"/opt/brenlo", ""}, R"(/opt/brenlo "")"},
    };
    // The command parts, joined with |, are printed on failure so the failing case can be told
    // apart.
    for (const auto &c : cases) EXPECT_EQ(AutostartEntry::ExecLine(c.command), c.exec) << c.command.join('|').toStdString();
}

TEST(AutostartEntry, WritesAValidEntryAndRemovesIt) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dir = home.filePath("config/autostart");  // created on the first write
    AutostartEntry entry(dir);
    // The file name is fixed by the entry and does not depend on the command.
    EXPECT_EQ(entry.FilePath(), dir + "/org.orvanta.brenlo.desktop");
    // Before any write neither the folder nor the file exists, so the entry reads as off.
    EXPECT_FALSE(entry.Enabled());

    QString error;
    // The program path has a space, so Exec quotes it while office.ini stays bare.
    ASSERT_TRUE(entry.SetEnabled(true, {"/opt/my apps/brenlo", "office.ini"}, &error)) << error.toStdString();
    EXPECT_TRUE(entry.Enabled());
    const QByteArray text = ReadAll(entry.FilePath());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/my apps/brenlo\" office.ini\n"));
    EXPECT_TRUE(text.contains("\nIcon=org.orvanta.brenlo\n"));
    // The validator runs only when it is on the PATH; otherwise the line checks above are all that
    // is tested. The 30 s wait bounds a validator that hangs.
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        QProcess validate;
        validate.start("desktop-file-validate", {entry.FilePath()});
        ASSERT_TRUE(validate.waitForFinished(30000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }

    // Turned off by the desktop's own settings: not enabled, and writing it
    // again turns it back on.
    Write(entry.FilePath(), "[Desktop Entry]\nType=Application\nExec=brenlo\nHidden=true\n");
    // Hidden=true and X-GNOME-Autostart-enabled=false each count as off, but only inside [Desktop
    // Entry]; the same key under [Desktop Action x] leaves the entry on.
    EXPECT_FALSE(entry.Enabled());
    Write(entry.FilePath(), "[Desktop Entry]\nExec=brenlo\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_FALSE(entry.Enabled());
    Write(entry.FilePath(), "[Desktop Entry]\nExec=brenlo\n[Desktop Action x]\nHidden=true\n");
    EXPECT_TRUE(entry.Enabled());

    // Turning it off deletes the file rather than marking it hidden, and turning it off again with
    // nothing there still succeeds.
    EXPECT_TRUE(entry.SetEnabled(false, {}, &error));
    EXPECT_FALSE(QFile::exists(entry.FilePath()));
    EXPECT_FALSE(entry.Enabled());
    EXPECT_TRUE(entry.SetEnabled(false, {}, &error));  // already gone
}

// A plain file sits where the folder should be, so the folder cannot be made: SetEnabled must fail
// with a message and leave that file's bytes unchanged.
TEST(AutostartEntry, AFolderThatCannotBeMadeIsReported) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    Write(home.filePath("autostart"), "a file where the folder should be");
    AutostartEntry entry(home.filePath("autostart"));
    QString error;
    EXPECT_FALSE(entry.SetEnabled(true, {"/usr/bin/brenlo"}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(entry.Enabled());
    EXPECT_EQ(ReadAll(home.filePath("autostart")), "a file where the folder should be");
}

// Every requested size comes back at exactly that size; 24 is checked only this way, since the
// second loop lists the drawn sizes without it.
TEST(ProgramIcon, BuiltInPicturesAreSharpAtEverySize) {
    const QIcon icon = BuiltInProgramIcon();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QPixmap pm = icon.pixmap(QSize(size, size));
        EXPECT_EQ(pm.size(), QSize(size, size)) << size;
    }
    // Each packaged size is drawn for that size, not scaled from another.
    for (int size : {16, 32, 48, 64, 128, 256}) EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
}

TEST(ProgramIcon, TheInstalledThemeIconWinsOverTheBuiltInOne) {
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    QDir(themes.path()).mkpath("testtheme/48x48/apps");
    // The theme declares one fixed 48 px folder; the program icon is looked up once before that
    // folder holds its picture and once after.
    Write(themes.filePath("testtheme/index.theme"),
          "[Icon Theme]\nName=testtheme\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName("testtheme");

    // Not in the theme: the built-in pictures.
    EXPECT_TRUE(ProgramIcon().availableSizes().contains(QSize(256, 256)));

    // A solid red picture lets the colour at the centre pixel, (24,24), tell the theme's picture
    // from the built-in one.
    QImage red(48, 48, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(themes.filePath("testtheme/48x48/apps/org.orvanta.brenlo.png")));
    QIcon::setThemeName("testtheme");  // drops what was looked up before
    const QIcon icon = ProgramIcon();
    EXPECT_EQ(icon.name(), "org.orvanta.brenlo");
    EXPECT_EQ(icon.pixmap(QSize(48, 48)).toImage().pixelColor(24, 24), QColor(Qt::red));

    // Theme paths and name are process-wide, so they are put back for the tests that follow.
    QIcon::setThemeSearchPaths(oldPaths);
    QIcon::setThemeName(oldTheme);
}

TEST(StartAtLogin, TheMenuItemWritesAndRemovesTheUsersEntry) {
    QStandardPaths::setTestModeEnabled(true);  // ~/.qttest/config instead of the user's own
    const QString dir = UserAutostartDir();
    ASSERT_FALSE(dir.isEmpty());
    AutostartEntry entry(dir);
    // Any entry left from an earlier run is removed so the item starts unchecked.
    QFile::remove(entry.FilePath());

    QMenu menu;
    QStringList command{"/usr/bin/brenlo", "office.ini"};
    // The item is given a function that returns command, captured by reference, rather than a list
    // fixed here.
    QAction *item = AddStartAtLoginAction(&menu, [&] { return command; });
    EXPECT_EQ(item->text(), "Start at login");
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());

    // Each trigger flips the check and writes or removes the file to match it.
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(ReadAll(entry.FilePath()).contains("\nExec=/usr/bin/brenlo office.ini\n"));
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(QFile::exists(entry.FilePath()));

    // Changed behind the program's back: the item shows it when the menu opens.
    ASSERT_TRUE(entry.SetEnabled(true, command, nullptr));
    // Emitting aboutToShow opens the menu as far as the item can tell, without showing it; the
    // check then follows the file on disk.
    emit menu.aboutToShow();
    EXPECT_TRUE(item->isChecked());
    ASSERT_TRUE(entry.SetEnabled(false, {}, nullptr));
    emit menu.aboutToShow();
    EXPECT_FALSE(item->isChecked());
}

// The form builds its own tray menu; the entry's command is the program path with only the first
// argument, so kitchen.ini is written and ignored is not.
TEST(StartAtLogin, ThePanelsTrayMenuHasTheItemForItsOwnCommand) {
    QStandardPaths::setTestModeEnabled(true);
    AutostartEntry entry(UserAutostartDir());
    QFile::remove(entry.FilePath());
    ManualClock clock;
    RecordingLibrary lib(&clock);
    ForwardCallsTo(&lib);
    TMainForm form(clock, &OpenForwardingLibrary);
    form.TimerStart().SetEnabled(false);
    StartOptions o;
    o.programPath = "/opt/brenlo/bin/brenlo";
    o.args = {"kitchen.ini", "ignored"};
    form.SetStartOptions(o);

    QAction *item = nullptr;
    // The item is found by its text among all the form's actions; if several match, the last one
    // is kept.
    for (QAction *a : form.findChildren<QAction *>())
        if (a->text() == "Start at login") item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(ReadAll(entry.FilePath()).contains("\nExec=/opt/brenlo/bin/brenlo kitchen.ini\n"));
    item->trigger();
    EXPECT_FALSE(QFile::exists(entry.FilePath()));
}
