#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "infounit.h"
#include "inieditor.h"
#include "kelcomform.h"
#include "mainunit.h"
#include "remoteunit.h"
#include "settingsform.h"
#include "testsupport.h"

namespace {

const char kHandWritten[] =
    "; Our house\r\n"
    "[STARTUP]\r\n"
    "Zoom = 100   \r\n"
    "\r\n"
    "; colours of the hall panel\r\n"
    "[COLORS]\r\n"
    "PIXEL_ON=000000\r\n"
    "[Network]\r\n"
    "address=10.0.0.1\r\n"
    "[OTHER]\r\n"
    "kept=yes\r\n";

class SettingsTest : public PanelFixture {
protected:

    QString Path() const { return dir.filePath(QStringLiteral("brenlo.ini")); }
    std::string Read() const {
        std::string out;
        ReadFileBytes(QFile::encodeName(Path()).toStdString(), &out, kMaxConfigBytes);
        return out;
    }
    void Write(const std::string &text) const {
        ASSERT_TRUE(WriteFileAtomic(QFile::encodeName(Path()).toStdString(), text));
    }

    // Starts the panel on brenlo.ini in a temporary folder (null: no file).
    void Start(const char *iniText, bool show = false, bool settings = false) {
        ASSERT_TRUE(dir.isValid());
        if (iniText) Write(iniText);
        StartOptions o = OptionsIn(dir.path());
        o.configPath = QFile::encodeName(Path()).toStdString();
        o.userDir = o.programDir + "home/.config/brenlo/";
        o.showPanel = show;
        o.openSettings = settings;
        form->SetStartOptions(o);
        clock.Advance(100);
    }

    TSettingsForm &Settings() {
        if (!form->Settings()) form->OpenSettings();
        return *form->Settings();
    }
};

// Zoom, a colour and the main unit's address changed in the window: the zoom
// shows at once, Save writes just those three lines of a hand-written file,
// and the panel applies them (new colours in the library, a reconnect).
TEST_F(SettingsTest, SaveWritesOnlyTheChangedKeysAndAppliesThem) {
    Start(kHandWritten);
    form->OpenSettings();
    TSettingsForm &s = Settings();
    ASSERT_TRUE(s.isVisible());
    EXPECT_EQ(s.MainAddress->text(), "10.0.0.1");
    EXPECT_EQ(s.ZoomBox->value(), 100);

    s.ZoomBox->setValue(150);
    EXPECT_EQ(form->Zoom(), 150);  // live, before Save
    QTest::mouseClick(s.SchemeButtons.at(1), Qt::LeftButton);  // the green scheme
    s.SetColor(3, 0x00123456);                               // then a pixel colour picked by hand
    s.MainAddress->setText(QStringLiteral("127.0.0.2"));
    const int colorCalls = lib.Count(OP_SET_COLORS);
    QTest::mouseClick(s.SaveButton, Qt::LeftButton);

    const ColorScheme &green = ColorSchemes().at(1);
    std::string expected = std::string(kHandWritten);
    auto replace = [&](const std::string &from, const std::string &to) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("Zoom = 100   ", "Zoom = 150   ");
    replace("PIXEL_ON=000000\r\n",
            "PIXEL_ON=563412\r\nBACKGROUND=" + FormatColor(green.background) + "\r\nBUTTON=" +
                FormatColor(green.button) + "\r\nPIXEL_OFF=" + FormatColor(green.pixelOff) + "\r\n");
    replace("address=10.0.0.1", "address=127.0.0.2");
    EXPECT_EQ(Read(), expected) << s.StatusMessage().toStdString();
    EXPECT_TRUE(s.StatusMessage().startsWith("Saved to")) << s.StatusMessage().toStdString();

    EXPECT_EQ(form->Zoom(), 150);
    EXPECT_EQ(form->BackgroundColor(), green.background);
    ASSERT_EQ(lib.Count(OP_SET_COLORS), colorCalls + 1);
    EXPECT_EQ(lib.Calls(OP_SET_COLORS).back(), (LibCall{OP_SET_COLORS, 0x00123456, intptr_t(green.pixelOff), 0}));
    EXPECT_EQ(kelCom->TcpAddress(), "127.0.0.2");
    EXPECT_EQ(form->Applied().rooms[0].address, "127.0.0.2");

    // Saved again without changes: nothing is written.
    QTest::mouseClick(s.SaveButton, Qt::LeftButton);
    EXPECT_EQ(Read(), expected);
}

TEST_F(SettingsTest, ZoomTriedButNotSavedGoesBackOnClose) {
    Start(kHandWritten);
    TSettingsForm &s = Settings();
    s.ZoomBox->setValue(300);
    EXPECT_EQ(form->Zoom(), 300);
    s.close();
    EXPECT_EQ(form->Zoom(), 100);
    EXPECT_EQ(Read(), kHandWritten);
}

// Input that cannot be used is refused in its field; the file stays as it
// was and what was typed stays in the window.
TEST_F(SettingsTest, RefusesAddressesThatAreNotDottedIPv4) {
    Start(kHandWritten);
    TSettingsForm &s = Settings();
    struct Case {
        QLineEdit *field;
        int room;  // table row, or -1
        const char *text;
        int tab;
    };
    const Case cases[] = {
        {s.MainAddress, -1, "192.168.1", 0},
        {s.MainAddress, -1, "host.example", 0},
        {nullptr, 4, "10.0.0.256", 0},
        {s.ControlAddress, -1, "localhost", 2},
    };
    for (const Case &c : cases) {
        s.Tabs->setCurrentIndex(3);
        if (c.field) c.field->setText(QString::fromLatin1(c.text));
        else s.Rooms->item(c.room, 0)->setText(QString::fromLatin1(c.text));
        EXPECT_FALSE(s.Save()) << c.text;
        EXPECT_TRUE(s.StatusMessage().contains("is not an IPv4 address")) << s.StatusMessage().toStdString();
        EXPECT_TRUE(s.StatusMessage().contains(QString::fromLatin1(c.text)));
        EXPECT_EQ(s.Tabs->currentIndex(), c.tab) << c.text;
        if (c.field) {
            EXPECT_FALSE(c.field->toolTip().isEmpty());
            EXPECT_EQ(c.field->text(), QString::fromLatin1(c.text));
            c.field->clear();
        } else {
            s.Rooms->item(c.room, 0)->setText(QString());
        }
        EXPECT_EQ(Read(), kHandWritten);
    }
    s.ControlAllow->setText(QStringLiteral("127.0.0.1, 10.0.0.0/33"));
    EXPECT_FALSE(s.Save());
    EXPECT_TRUE(s.StatusMessage().contains("10.0.0.0/33")) << s.StatusMessage().toStdString();
    EXPECT_EQ(s.Tabs->currentIndex(), 2);
    EXPECT_EQ(Read(), kHandWritten);
    s.ControlAllow->setText(QStringLiteral("127.0.0.1, 10.0.0.0/8"));
    s.MainAddress->setText(QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(s.Save());
}

// Another program rewrote the file while the window was open: nothing is
// saved the first time; the second Save puts the window's changes into the
// file as it is now, keeping the other program's.
TEST_F(SettingsTest, FileReplacedWhileTheWindowWasOpen) {
    Start(kHandWritten);
    TSettingsForm &s = Settings();
    s.MainAddress->setText(QStringLiteral("10.0.0.7"));
    Write("[NETWORK]\nADDRESS=10.0.0.1\n[STARTUP]\nZOOM=120\n");
    EXPECT_FALSE(s.Save());
    EXPECT_TRUE(s.StatusMessage().contains("changed by another program")) << s.StatusMessage().toStdString();
    EXPECT_EQ(Read(), "[NETWORK]\nADDRESS=10.0.0.1\n[STARTUP]\nZOOM=120\n");
    EXPECT_EQ(s.MainAddress->text(), "10.0.0.7");
    EXPECT_TRUE(s.Save());
    EXPECT_EQ(Read(), "[NETWORK]\nADDRESS=10.0.0.7\n[STARTUP]\nZOOM=120\n");
}

// A folder that is not a folder: the write fails, nothing is lost.
TEST_F(SettingsTest, FailedSaveKeepsTheFieldsAndSaysWhy) {
    Start(kHandWritten);
    TSettingsForm &s = Settings();
    s.MainAddress->setText(QStringLiteral("10.0.0.9"));
    form->SetIniFileName(Path() + QStringLiteral("/inside.ini"));  // brenlo.ini is a file, not a folder
    EXPECT_FALSE(s.Save());
    EXPECT_TRUE(s.StatusMessage().startsWith("Nothing was saved")) << s.StatusMessage().toStdString();
    EXPECT_EQ(s.MainAddress->text(), "10.0.0.9");
    EXPECT_EQ(Read(), kHandWritten);
}

TEST_F(SettingsTest, ControlPortReopensOnSave) {
    Start(kHandWritten);
    EXPECT_EQ(form->ControlPort().StatusText(), "");
    QTcpServer probe;  // a port that is free now
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    TSettingsForm &s = Settings();
    s.ControlPort->setValue(port);
    s.ControlProtocol->setCurrentText(QStringLiteral("TCP"));
    s.ControlAddress->setText(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(s.Save()) << s.StatusMessage().toStdString();
    EXPECT_NE(form->ControlPort().StatusText().find(std::to_string(port)), std::string::npos)
        << form->ControlPort().StatusText();
    const std::string text = Read();
    EXPECT_NE(text.find("[CONTROL]\r\nPORT=" + std::to_string(port) + "\r\nPROTOCOL=TCP\r\nADDRESS=127.0.0.1\r\n"),
              std::string::npos)
        << text;
    s.ControlPort->setValue(0);
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(form->Applied().controlPort, 0);
}

// No configuration file anywhere: the panel and the settings window show, on
// the connection group with its note; Save creates the file with the one key.
TEST_F(SettingsTest, FirstStartOpensTheSettingsWindow) {
    Start(nullptr);
    ASSERT_NE(form->Settings(), nullptr);
    TSettingsForm &s = *form->Settings();
    EXPECT_TRUE(s.isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(s.FirstStartNote->isVisible());
    EXPECT_EQ(s.Tabs->currentIndex(), 0);
    s.MainAddress->setText(QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(s.Save()) << s.StatusMessage().toStdString();
    EXPECT_EQ(Read(), "[NETWORK]\nADDRESS=127.0.0.3\n");
    EXPECT_FALSE(s.FirstStartNote->isVisible());
    EXPECT_EQ(kelCom->TcpAddress(), "127.0.0.3");
}

TEST_F(SettingsTest, ExistingFileStartsWithoutTheWindow) {
    Start(kHandWritten);
    EXPECT_EQ(form->Settings(), nullptr);
}

TEST_F(SettingsTest, ShowAndSettingsOptions) {
    Start(kHandWritten, true, true);
    EXPECT_TRUE(form->isVisible());
    ASSERT_NE(form->Settings(), nullptr);
    EXPECT_TRUE(form->Settings()->isVisible());
    EXPECT_FALSE(form->Settings()->FirstStartNote->isVisible());
}

TEST_F(SettingsTest, MenusReachEverything) {
    auto texts = [](QMenu *m) {
        QStringList out;
        for (QAction *a : m->actions())
            if (!a->isSeparator()) out << a->text();
        return out;
    };
    EXPECT_EQ(texts(form->PanelMenu()), (QStringList{"Show remote", "Info", "Settings...", "Start at login", "Exit"}));
    EXPECT_TRUE(texts(form->TrayMenu()).contains("Settings..."));
    Start(kHandWritten);
    for (QAction *a : form->PanelMenu()->actions())
        if (a->text() == "Settings...") a->trigger();
    ASSERT_NE(form->Settings(), nullptr);
    EXPECT_TRUE(form->Settings()->isVisible());
    for (QAction *a : form->PanelMenu()->actions())
        if (a->text() == "Show remote") a->trigger();
    EXPECT_TRUE(remote->isVisible());

    // Right-click on the background or the logo opens the menu; on the display
    // it does not (there a press is a touch).
    struct Click {
        QWidget *target;
        QPoint at;
        bool menu;
    };
    for (const Click &c : {Click{form.get(), QPoint(3, 100), true}, Click{form->OrvantaLabel, QPoint(5, 5), true},
                           Click{form.get(), QPoint(150, 80), false}}) {
        QContextMenuEvent ev(QContextMenuEvent::Mouse, c.at, c.target->mapToGlobal(c.at));
        QApplication::sendEvent(c.target, &ev);
        EXPECT_EQ(form->PanelMenu()->isVisible(), c.menu) << c.at.x() << "," << c.at.y();
        form->PanelMenu()->hide();
    }
}

// The previews are the library's own drawing in the scheme's colours.
TEST(SchemePreview, DrawnByTheLibrary) {
    for (const ColorScheme &s : ColorSchemes()) {
        const QImage img = DrawSchemePreview(s);
        const QColor off(int(s.pixelOff & 0xFF), int((s.pixelOff >> 8) & 0xFF), int((s.pixelOff >> 16) & 0xFF));
        const QColor on(int(s.pixelOn & 0xFF), int((s.pixelOn >> 8) & 0xFF), int((s.pixelOn >> 16) & 0xFF));
        int offCount = 0, onCount = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y) & 0xFFFFFF;
                offCount += p == (off.rgb() & 0xFFFFFF);
                onCount += p == (on.rgb() & 0xFFFFFF);
            }
        EXPECT_GT(offCount, 3000) << s.name;  // the display's background
        EXPECT_GT(onCount, 100) << s.name;    // text on it
    }
}

}  // namespace

namespace {

// The connection test says in words what port 5524 at the address did.
TEST_F(SettingsTest, TestButtonSaysWhatHappened) {
    Start(kHandWritten);
    TSettingsForm &s = Settings();
    s.MainAddress->setText(QStringLiteral("10.0.0"));
    QTest::mouseClick(s.TestButton, Qt::LeftButton);
    EXPECT_TRUE(s.TestResult->text().startsWith("Not an IPv4 address")) << s.TestResult->text().toStdString();

    const QHostAddress local(QStringLiteral("127.0.13.7"));  // an address of its own on the loopback network
    QTcpServer unit;
    if (!unit.listen(local, 5524)) GTEST_SKIP() << "127.0.13.7:5524 is in use";
    s.MainAddress->setText(local.toString());
    QTest::mouseClick(s.TestButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.TestResult->text().startsWith("Connected"); }, 3000))
        << s.TestResult->text().toStdString();
    unit.close();
    QTest::mouseClick(s.TestButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.TestResult->text().startsWith("Refused"); }, 3000))
        << s.TestResult->text().toStdString();
}

TEST(Simulator, FoundBesideTheProgramWithItsDemo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("share/unitsim"))));
    EXPECT_TRUE(FindSimulator(bin).program.isEmpty());
    QFile sim(bin + QStringLiteral("/unitsim"));
    ASSERT_TRUE(sim.open(QIODevice::WriteOnly));
    sim.close();
    EXPECT_TRUE(FindSimulator(bin).program.isEmpty());  // not executable
    sim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile demo(dir.filePath(QStringLiteral("share/unitsim/demo.txt")));
    ASSERT_TRUE(demo.open(QIODevice::WriteOnly));
    demo.close();
    const SimulatorFiles f = FindSimulator(bin);
    EXPECT_EQ(f.program, QFileInfo(sim.fileName()).canonicalFilePath());
    EXPECT_EQ(f.scenario, QFileInfo(demo.fileName()).canonicalFilePath());
}

// In a build tree the program is in brenlo/app/, the simulator in unitsim/
// with a copy of its demo beside it.
TEST(Simulator, FoundInTheBuildTreeWithItsDemo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString app = dir.filePath(QStringLiteral("brenlo/app"));
    ASSERT_TRUE(QDir().mkpath(app));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("unitsim/scenarios"))));
    QFile sim(dir.filePath(QStringLiteral("unitsim/unitsim")));
    ASSERT_TRUE(sim.open(QIODevice::WriteOnly));
    sim.close();
    sim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(FindSimulator(app).scenario.isEmpty());  // no demo yet
    QFile demo(dir.filePath(QStringLiteral("unitsim/scenarios/demo.txt")));
    ASSERT_TRUE(demo.open(QIODevice::WriteOnly));
    demo.close();
    const SimulatorFiles f = FindSimulator(app);
    EXPECT_EQ(f.program, QFileInfo(sim.fileName()).canonicalFilePath());
    EXPECT_EQ(f.scenario, QFileInfo(demo.fileName()).canonicalFilePath());
}

}  // namespace
