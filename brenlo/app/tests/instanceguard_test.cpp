#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QUuid>
#include <unistd.h>

#include "instanceguard.h"
#include "trayactivation.h"

namespace {
QString UniqueName() { return QStringLiteral("test-%1.ini").arg(QUuid::createUuid().toString(QUuid::Id128)); }
}  // namespace

TEST(InstanceGuard, ANewerInstanceClosesTheOlderOneWithTheSameFileName) {
    const QString name = UniqueName();
    InstanceGuard older, newer, other;
    int closeRequests = 0;
    older.OnCloseRequest = [&] {
        ++closeRequests;
        older.Release();  // what the program does on its way out
    };
    ASSERT_TRUE(older.Claim(name, 3000));
    EXPECT_TRUE(older.Holding());

    // Another file name runs beside it.
    bool otherAsked = false;
    other.OnCloseRequest = [&] { otherAsked = true; };
    ASSERT_TRUE(other.Claim(UniqueName(), 3000));

    ASSERT_TRUE(newer.Claim(name, 5000));
    EXPECT_EQ(closeRequests, 1);
    EXPECT_FALSE(older.Holding());
    EXPECT_TRUE(newer.Holding());
    EXPECT_TRUE(other.Holding());
    EXPECT_FALSE(otherAsked);
}

TEST(InstanceGuard, AnOlderInstanceThatDoesNotLetGoLeavesTheNewerRunningWithoutTheName) {
    const QString name = UniqueName();
    InstanceGuard stubborn, newer;
    int asked = 0;
    stubborn.OnCloseRequest = [&] { ++asked; };
    ASSERT_TRUE(stubborn.Claim(name, 3000));
    EXPECT_FALSE(newer.Claim(name, 300));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(stubborn.Holding());
}

TEST(InstanceGuard, OnlyTheExactRequestCloses) {
    const QString name = UniqueName();
    InstanceGuard guard;
    int asked = 0;
    guard.OnCloseRequest = [&] { ++asked; };
    ASSERT_TRUE(guard.Claim(name, 3000));
    for (const QByteArray &bytes : {QByteArray("CLOSE\n"), QByteArray("close"), QByteArray(200, 'x')}) {
        QLocalSocket s;
        s.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        s.connectToServer(InstanceGuard::ServerName(name));
        ASSERT_TRUE(s.waitForConnected(1000));
        s.write(bytes);
        s.flush();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        s.abort();
    }
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(InstanceGuard::ServerName(name).contains(QString::number(getuid())));
    EXPECT_NE(InstanceGuard::ServerName(name), InstanceGuard::ServerName(name + "x"));
}

TEST(TrayActivation, DoubleClickTogglesAndASingleActivationOnlyOverDBus) {
    ManualClock clock;
    int toggles = 0;
    TrayActivation xembed(clock, 400, false);
    xembed.OnToggle = [&] { ++toggles; };
    xembed.Activated();
    clock.Advance(1000);
    EXPECT_EQ(toggles, 0);
    xembed.Activated();
    xembed.DoubleClicked();
    clock.Advance(1000);
    EXPECT_EQ(toggles, 1);

    toggles = 0;
    TrayActivation dbus(clock, 400, true);
    dbus.OnToggle = [&] { ++toggles; };
    dbus.Activated();
    clock.Advance(399);
    EXPECT_EQ(toggles, 0);
    clock.Advance(1);
    EXPECT_EQ(toggles, 1);
    dbus.Activated();
    clock.Advance(100);
    dbus.DoubleClicked();  // followed by a double-click: one toggle, not two
    clock.Advance(1000);
    EXPECT_EQ(toggles, 2);
}
