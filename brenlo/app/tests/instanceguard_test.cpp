/*
 * Checks that one instance runs per session and per file name. Each guard takes a session's
 * runtime folder and display, and Claim(name, timeout) tries to hold a socket under that folder.
 * If an older guard already holds it, the newer one sends a close request, and the older guard's
 * OnCloseRequest decides whether to call Release. All guards here share one thread, so the older
 * guard's callback can only run while the newer Claim is still waiting. The last test drives the
 * tray activation timing on a manual clock.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "instanceguard.h"
#include "trayactivation.h"

namespace {
// A random 128-bit id in each name keeps tests and repeated runs from meeting on one socket path.
QString UniqueName() { return QStringLiteral("test-%1.ini").arg(QUuid::createUuid().toString(QUuid::Id128)); }

// A session of its own: a private runtime folder and a display.
class InstanceGuardTest : public ::testing::Test {
protected:
    InstanceGuardTest() { session.runtimeDir = folder.path(); session.display = QStringLiteral(":7"); }
    QTemporaryDir folder;  // created with mode 0700
    InstanceSession session;
};
}  // namespace

TEST_F(InstanceGuardTest, ANewerInstanceClosesTheOlderOneWithTheSameFileName) {
    // The temporary folder must pass the private check, because without it Claim gives up at once
    // (see the skip test below).
    ASSERT_TRUE(InstanceGuard::IsPrivateFolder(folder.path()));
    const QString name = UniqueName();
    InstanceGuard older(session), newer(session), other(session);
    int closeRequests = 0;
    // Releasing inside the callback is what lets the waiting newer Claim succeed; the stubborn
    // test shows a guard that never releases.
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
    // The waiting Claim sends exactly one request, and the holder of the other file name never
    // gets one.
    EXPECT_EQ(closeRequests, 1);
    EXPECT_FALSE(older.Holding());
    EXPECT_TRUE(newer.Holding());
    EXPECT_TRUE(other.Holding());
    EXPECT_FALSE(otherAsked);
}

TEST_F(InstanceGuardTest, AnOlderInstanceThatDoesNotLetGoLeavesTheNewerRunningWithoutTheName) {
    const QString name = UniqueName();
    InstanceGuard stubborn(session), newer(session);
    int asked = 0;
    stubborn.OnCloseRequest = [&] { ++asked; };
    ASSERT_TRUE(stubborn.Claim(name, 3000));
    // With only 300 ms to wait, Claim asks once, then reports failure while the older guard keeps
    // the name.
    EXPECT_FALSE(newer.Claim(name, 300));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(stubborn.Holding());
}

TEST_F(InstanceGuardTest, OnlyTheExactRequestCloses) {
    const QString name = UniqueName();
    InstanceGuard guard(session);
    int asked = 0;
    guard.OnCloseRequest = [&] { ++asked; };
    ASSERT_TRUE(guard.Claim(name, 3000));
    // None of these may close: an uppercase word with a newline, a lowercase word, and 200 bytes
    // of 'x' are each near misses of the accepted request.
    for (const QByteArray &bytes : {QByteArray("CLOSE\n"), QByteArray("close"), QByteArray(200, 'x')}) {
        QLocalSocket s;
        s.connectToServer(guard.ServerName(name));
        ASSERT_TRUE(s.waitForConnected(1000));
        s.write(bytes);
        s.flush();
        // Twenty short event passes, about 100 ms, give the guard's server time to read and judge
        // the bytes before the socket is dropped.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        s.abort();
    }
    EXPECT_EQ(asked, 0);
}

TEST_F(InstanceGuardTest, TheKeyIsTheSessionAndTheFileName) {
    const QString name = UniqueName();
    InstanceSession same = session, screen = session, other = session, elsewhere = session;
    screen.display = QStringLiteral(":7.0");
    other.display = QStringLiteral(":8");
    elsewhere.runtimeDir = QStringLiteral("/run/user/4242");
    // The path comes from the runtime folder, the display key and the file name together, and
    // changing any one of them gives a different path.
    const QString path = InstanceGuard::SocketPath(session, name);
    EXPECT_TRUE(path.startsWith(folder.path() + "/"));
    EXPECT_EQ(InstanceGuard::SocketPath(same, name), path);
    // DisplayKey drops the screen number, so ":7.0" and ":7" share a path, just as "host:10.0"
    // becomes "host:10"; a name without a screen part, such as "wayland-0", stays as it is.
    EXPECT_EQ(InstanceGuard::SocketPath(screen, name), path);
    EXPECT_NE(InstanceGuard::SocketPath(other, name), path);
    EXPECT_NE(InstanceGuard::SocketPath(elsewhere, name), path);
    EXPECT_NE(InstanceGuard::SocketPath(session, name + "x"), path);
    EXPECT_EQ(InstanceGuard::DisplayKey("host:10.0"), "host:10");
    EXPECT_EQ(InstanceGuard::DisplayKey("wayland-0"), "wayland-0");

    // An instance on another display of the same user is left alone.
    InstanceGuard first(session), second(other);
    bool asked = false;
    first.OnCloseRequest = [&] { asked = true; };
    ASSERT_TRUE(first.Claim(name, 3000));
    // A different display means a different path, so both guards hold at once and nobody is asked
    // to close.
    ASSERT_TRUE(second.Claim(name, 3000));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(first.Holding());
}

TEST_F(InstanceGuardTest, AListenerOfAnotherUserIsNeitherAskedNorWaitedFor) {
    const QString name = UniqueName();
    InstanceGuard squatter(session), newer(session);
    int asked = 0;
    squatter.OnCloseRequest = [&] { ++asked; };
    ASSERT_TRUE(squatter.Claim(name, 3000));
    // To the newer instance, the listener's credentials are another user's.
    newer.SetOwnUid(getuid() + 1);
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(newer.Claim(name, 8000));
    // The refusal has to come well inside the 8000 ms wait, so the test sets a limit of 4000 ms.
    EXPECT_LT(took.elapsed(), 4000);  // not the full wait
    // Running events after Claim returns lets any stray request arrive before the count is
    // checked.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(squatter.Holding());
    EXPECT_FALSE(newer.Holding());
}

TEST_F(InstanceGuardTest, ARequestFromAnotherUserIsRefused) {
    const QString name = UniqueName();
    InstanceGuard older(session), newer(session);
    int asked = 0;
    older.OnCloseRequest = [&] { ++asked; };
    // Here the older guard is the one with the false uid, so the incoming request's credentials
    // don't match and it ignores the request.
    older.SetOwnUid(getuid() + 1);  // the newer instance's credentials are not its user's
    ASSERT_TRUE(older.Claim(name, 3000));
    EXPECT_FALSE(newer.Claim(name, 500));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(older.Holding());
}

TEST_F(InstanceGuardTest, WithoutAPrivateRuntimeFolderTheCheckIsSkippedAtOnce) {
    QTemporaryDir open;
    // Owner rwx and others rx, like mode 0705, so others can look into this folder and it is not
    // private.
    ASSERT_TRUE(QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
    // Four folders that must all fail the check: empty, open to others, absent, and /tmp.
    for (const QString &dir : {QString(), open.path(), folder.path() + "/absent", QStringLiteral("/tmp")}) {
        InstanceSession s = session;
        s.runtimeDir = dir;
        EXPECT_FALSE(InstanceGuard::IsPrivateFolder(dir)) << dir.toStdString();
        InstanceGuard guard(s);
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(guard.Claim(UniqueName(), 8000)) << dir.toStdString();
        EXPECT_LT(took.elapsed(), 4000);
        EXPECT_TRUE(guard.Skipped());
        EXPECT_FALSE(guard.Holding());
    }
    // A skipped claim must not create a socket file in the open folder.
    EXPECT_TRUE(QDir(open.path()).isEmpty());  // nothing was left in a shared folder
}

TEST_F(InstanceGuardTest, AFileLeftByAnInstanceThatDiedIsTakenOver) {
    const QString name = UniqueName();
    const QString path = InstanceGuard::SocketPath(session, name);
    // A bound socket nobody listens on any more.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // The zero-initialised address keeps a terminating zero after the copied path, provided the
    // path is shorter than sun_path.
    std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ::close(fd);
    InstanceGuard guard(session);
    // Claim has to replace the dead file rather than treat it as a live holder.
    EXPECT_TRUE(guard.Claim(name, 3000));
}

// The window is 400 ms; the false/true argument picks the two ways of activating: without D-Bus a
// lone activation never toggles and only a double-click does, while with D-Bus a lone activation
// toggles after the full 400 ms (not at 399), and an activation followed 100 ms later by a
// double-click still counts as one toggle, taking the count from 1 to 2.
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
