#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include "infounit.h"
#include "kelcomform.h"
#include "mainunit.h"
#include "remoteunit.h"
#include "testsupport.h"

TEST(InfoWindow, DesignLinesUntilTheFirstRefresh) {
    TInfoForm info;
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(info.windowTitle(), "InfoForm");
    EXPECT_EQ(info.size(), QSize(237, 85));
    EXPECT_EQ(info.minimumSize(), info.maximumSize());
    EXPECT_EQ(info.windowType(), Qt::Tool);
    const struct {
        QLabel *label;
        int top;
        const char *text;
    } lines[] = {{info.LabelLine1, 8, "111111111111111111"},
                 {info.LabelLine2, 27, "222222222222222222"},
                 {info.LabelLine3, 46, "333333333333333333"},
                 {info.LabelLine4, 65, "444444444444444444"}};
    for (const auto &l : lines) {
        EXPECT_EQ(l.label->geometry(), QRect(8, l.top, 219, 13));
        EXPECT_EQ(l.label->text(), l.text);
    }
    info.Refresh("v", "/x/y.ini", "status", "");
    EXPECT_EQ(info.windowTitle(), "Orvanta Brenlo Information");
    EXPECT_EQ(info.Line(1), "v");
    EXPECT_EQ(info.Line(2), "/x/y.ini");
    EXPECT_EQ(info.Line(3), "status");
    EXPECT_EQ(info.Line(4), "");
}

TEST(InfoWindow, SitsTenPixelsFromTheRightAndFortyFromTheBottomOfTheDesktop) {
    EXPECT_EQ(TInfoForm::PlaceOnDesktop(QRect(0, 0, 1920, 1080), QSize(237, 85)), QPoint(1673, 955));
    // Two screens side by side, the left one at negative coordinates.
    EXPECT_EQ(TInfoForm::PlaceOnDesktop(QRect(-1280, 0, 3200, 1200), QSize(245, 110)), QPoint(1665, 1050));

    TInfoForm info;
    info.move(0, 0);
    info.show();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_EQ(info.pos(), QPoint(desktop.right() + 1 - info.frameGeometry().width() - 10,
                                 desktop.bottom() + 1 - info.frameGeometry().height() - 40));
}

// The four lines as the program fills them: from the link's status texts, with
// the control port's text taken at each refresh.
TEST(InfoWindow, ProgramRefreshesTheLinesOnEveryLinkStatus) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    {
        QFile f(dir.filePath("room2.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[CONTROL]\nPORT=%1\nPROTOCOL=TCP\n").arg(port).toLatin1());  // no unit address
    }
    ManualClock clock;
    RecordingLibrary lib(&clock);
    ForwardCallsTo(&lib);
    TInfoForm info;
    TKelComForm kelCom(clock);
    TRemoteForm remote(clock);
    TMainForm form(clock, &OpenForwardingLibrary);
    form.SetPeers(&remote, &kelCom, &info);
    form.SetStartOptions(OptionsIn(dir.path(), "room2.ini"));
    clock.Advance(100);

    // The first attempt has reported (an empty address fails at once) before
    // the control port was opened.
    EXPECT_EQ(info.windowTitle(), "Orvanta Brenlo Information");
    EXPECT_EQ(info.Line(1), "Version 2.3.0, Build 110");
    EXPECT_EQ(info.Line(2), QDir(dir.path()).filePath("room2.ini"));
    EXPECT_EQ(info.Line(3), "TCP/IP Error: Could not connect to :5524");
    EXPECT_EQ(info.Line(4), "");

    clock.Advance(3000);  // the watchdog's next attempt
    EXPECT_EQ(info.Line(3), "TCP/IP Error: Could not connect to :5524");
    EXPECT_EQ(info.Line(4), QStringLiteral("TCP/IP Control Port: Listening to Port %1").arg(port));

    // "Info" in the tray menu shows the window modally; the user closes it.
    QMenu *menu = nullptr;
    for (QMenu *m : form.findChildren<QMenu *>())
        for (QAction *a : m->actions())
            if (a->text() == "Info") menu = m;
    ASSERT_NE(menu, nullptr);
    bool wasModal = false;
    QTimer::singleShot(0, &info, [&] {
        wasModal = QApplication::activeModalWidget() == &info && info.isVisible();
        clock.Advance(3000);  // the lines keep being refreshed while it is open
        info.close();
    });
    for (QAction *a : menu->actions())
        if (a->text() == "Info") a->trigger();
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(info.isVisible());
    form.ControlPort().Close();
}
