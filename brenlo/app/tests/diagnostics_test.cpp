// What the program tells a person: its log lines for configuration and
// control-port faults, the info window's text in full with its "Link" block,
// the tray icon's tooltip, and a trace path that cannot be written. Time runs
// on a ManualClock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "infounit.h"
#include "kelcomform.h"
#include "logcapture.h"
#include "mainunit.h"
#include "remoteunit.h"
#include "testsupport.h"

namespace {

// The program's four windows on a manual clock with a recording library,
// started from a configuration file of the given text.
class Diagnostics : public ::testing::Test {
protected:
    // Members are built in declaration order, so clock_ exists before the library and every form
    // that take it; ForwardCallsTo routes the forwarding library's calls to lib_ before the forms
    // are linked to each other.
    Diagnostics() : lib_(&clock_), kelCom_(clock_), remote_(clock_), form_(clock_, &OpenForwardingLibrary) {
        ForwardCallsTo(&lib_);
        form_.SetPeers(&remote_, &kelCom_, &info_);
    }
    // Closes the control port before the forms are destroyed in reverse declaration order.
    ~Diagnostics() override {
        form_.ControlPort().Close();
    }
    // A null ini writes nothing, so the named file is missing; an empty non-null one writes an
    // empty file. The 100 ms advance after SetStartOptions is what lets the form go through its
    // start-up before the test checks anything.
    void Start(const QByteArray &ini, const char *name = "diag.ini") {
        ASSERT_TRUE(dir_.isValid());
        if (!ini.isNull()) {
            QFile f(dir_.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        form_.SetStartOptions(OptionsIn(dir_.path(), name));
        clock_.Advance(100);
    }
    // Lines of a category at warning level or above.
    std::vector<std::string> Warnings(const char *category) const {
        // Keeps only each line's text, in the order the lines were captured.
        std::vector<std::string> out;
        for (const LogLine &l : log_)
            if (l.category == category && l.type >= QtWarningMsg) out.push_back(l.text);
        return out;
    }
    // Matches a substring, so an expected text need not carry whatever else the log line holds.
    bool Logged(const char *category, const std::string &part) const {
        for (const std::string &w : Warnings(category))
            if (w.find(part) != std::string::npos) return true;
        return false;
    }
    // Every captured line of any category and level, one per line, for failure messages.
    std::string All() const {
        std::string s;
        for (const LogLine &l : log_) s += l.category + ": " + l.text + "\n";
        return s;
    }

    ManualClock clock_;
    RecordingLibrary lib_;
    TInfoForm info_;
    TKelComForm kelCom_;
    TRemoteForm remote_;
    TMainForm form_;
    QTemporaryDir dir_;
    LogCapture capture_;
    // A reference to the capture's own list, so clearing log_ clears what capture_ holds.
    std::vector<LogLine> &log_ = capture_.lines;
};

}  // namespace

TEST_F(Diagnostics, BadConfigurationLinesAndValuesAreLoggedWithWhatIsUsedInstead) {
    Start("[STARTUP]\n"
          "ZOOM=900\n"
          "ROOM=40\n"
          "X=abc\n"
          "zoom=50\n"
          "STAY ON TOP\n"
          "[COLORS\n"
          "[COLORS]\n"
          "PIXEL_ON=#000000\n"
          "[NETWORK]\n"
          "ADDRESS=192.168.1\n"
          "ADRESS=192.168.1.2\n"
          "[CONTROL]\n"
          "PORT=70000\n");
    const char *expected[] = {
        "line 5 ignored: repeated key: the one on line 2 is used (\"zoom=50\")",
        "line 6 ignored: neither a [section], a comment nor a KEY=value line (\"STAY ON TOP\")",
        "line 7 ignored: a section name without its closing ']' (\"[COLORS\")",
        "[STARTUP] ZOOM=900 is outside 10..500 percent; 500 is used",
        "[STARTUP] ROOM=40 is outside 0..32; the panel stays on room 0 (the main unit)",
        "[STARTUP] X=abc is not a number; 0 is used",
        "[COLORS] PIXEL_ON=#000000 is not a colour as RRGGBB; black (000000) is used",
        "[NETWORK] ADDRESS=192.168.1 is not a numeric IPv4 address",
        "unknown key ADRESS in [NETWORK]: ignored",
        "[CONTROL] PORT=70000 is outside 0..65535; the control port cannot be opened",
    };
    // Each text must appear in some brenlo.config warning, in any order; the full log is printed
    // on failure.
    for (const char *e : expected) EXPECT_TRUE(Logged("brenlo.config", e)) << e << "\n" << All();
    // The file itself is named at the info level.
    QLoggingCategory::setFilterRules(QStringLiteral("brenlo.config.info=true"));
    log_.clear();
    TMainForm second(clock_, &OpenForwardingLibrary);
    second.LoadConfig(dir_.filePath("diag.ini"));
    QLoggingCategory::setFilterRules(QString());
    bool named = false;
    // The line must name the full path and that the file sits beside the program, matched exactly.
    for (const LogLine &l : log_)
        named |= l.text == "reading " + dir_.filePath("diag.ini").toStdString() + " (beside the program)";
    EXPECT_TRUE(named) << All();
}

TEST_F(Diagnostics, MissingConfigurationFileSaysWhereItLooked) {
    // A null text writes nothing, so absent.ini does not exist when the form starts.
    Start(QByteArray(), "absent.ini");
    EXPECT_TRUE(Logged("brenlo.config", "no configuration file"));
    EXPECT_TRUE(Logged("brenlo.config", "running with the defaults, which connect to nothing")) << All();
}

TEST_F(Diagnostics, ControlPortInUseIsLoggedWithTheSystemsReason) {
    QTcpServer holder;
    // Port 0 lets the system choose a free port; holder keeps it bound, so the form's own listen
    // on that port fails and the system's reason ends up in the log.
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    Start(QStringLiteral("[CONTROL]\nPORT=%1\nPROTOCOL=TCP\n").arg(holder.serverPort()).toLatin1());
    EXPECT_TRUE(Logged("brenlo.control", QStringLiteral("the control port (TCP port %1) could not be opened: Address "
                                                        "already in use")
                                             .arg(holder.serverPort())
                                             .toStdString()))
        << All();
}

TEST_F(Diagnostics, IgnoredCommandsAreLoggedWithTheReason) {
    Start("");
    // Clears start-up lines so only the command's warnings remain.
    log_.clear();
    form_.ExecuteCommand("SHOW:FOO:ROOM:40:RC:BLINK", 25);
    const std::vector<std::string> expected = {
        "command \"FOO\" ignored: not a command",
        "command \"ROOM\" ignored: room outside 0..32",
        "command \"BLINK\" ignored: not a command for the remote window (SHOW, HIDE, X or Y)",
    };
    // An exact vector: these three warnings in this order and no others, so SHOW and RC raise
    // none.
    EXPECT_EQ(Warnings("brenlo.control"), expected);
}

TEST_F(Diagnostics, UnwritableTracePathIsAnErrorAndTheProgramGoesOnWithoutATrace) {
    QString error;
    // The trace is started before any configuration is loaded; error carries the system's text for
    // the missing folder.
    EXPECT_FALSE(form_.StartTrace("/nonexistent-folder/trace.txt", &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(form_.Tracing());
    EXPECT_TRUE(Logged("brenlo.link", "cannot write the packet trace to /nonexistent-folder/trace.txt (No such file "
                                      "or directory); going on without a trace"));
    Start("[NETWORK]\nADDRESS=127.0.0.1\n");  // the program starts as usual
    // The link still starts connecting while no trace is written.
    EXPECT_EQ(kelCom_.Link().LinkState(), TKelLink::State::Connecting);
}

// The trace names the panel's colours when it starts and again whenever the
// settings change them.
TEST_F(Diagnostics, TheTraceRecordsTheColoursInForceAfterASettingsChange) {
    Start("[COLORS]\nPIXEL_ON=000000\n");
    const QString path = dir_.filePath("colours-trace.txt");
    ASSERT_TRUE(form_.StartTrace(path));
    AppConfig c = form_.Applied();
    // 0x00563412 shows as 123456 in the trace: the three low bytes, 12, 34 and 56, are written
    // lowest first. The second colour, C0C0FF, is unchanged in both lines.
    c.pixelOn = 0x00563412;
    form_.ApplySettings(c);
    form_.StopTrace();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<std::string> colours;
    // Only the part from "panel colours" on is kept, dropping whatever comes before it on each
    // trace line.
    for (const QString &line : QString::fromUtf8(f.readAll()).split('\n'))
        if (line.contains("panel colours")) colours.push_back(line.mid(line.indexOf("panel colours")).toStdString());
    EXPECT_EQ(colours, (std::vector<std::string>{"panel colours 000000 C0C0FF", "panel colours 123456 C0C0FF"}));
}

// The info window at the default font: every line is as wide as its text and
// inside the window, however long; the link block follows the link.
TEST_F(Diagnostics, InfoWindowShowsEveryLineInFullAndTheLinkInWords) {
    // Listening on port 0 and closing again gives a local port that nothing holds, so a connection
    // to it is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString longName = QStringLiteral("a-configuration-file-with-a-rather-long-name-for-the-kitchen.ini");
    Start("[NETWORK]\nADDRESS=127.0.0.1\n", longName.toLatin1().constData());
    // Refused: the unit's port is closed (the link's own port is the fixed 5524;
    // connect the link to the probe's port directly).
    kelCom_.Link().ConnectTcp("127.0.0.1", port);
    // qWaitFor runs the event loop for up to 3 s until the refused connection sets the Failed
    // state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kelCom_.Link().LinkState() == TKelLink::State::Failed; }, 3000));

    const QFontMetrics fm(info_.font());
    // Each label is at least as wide as its text in the window's font and ends inside the window.
    for (QLabel *l : {info_.LabelLine1, info_.LabelLine2, info_.LabelLine3, info_.LabelLine4}) {
        EXPECT_GE(l->width(), fm.horizontalAdvance(l->text())) << l->text().toStdString();
        EXPECT_LE(l->geometry().right(), info_.width()) << l->text().toStdString();
    }
    EXPECT_EQ(info_.LabelLine2->text(), QDir(dir_.path()).filePath(longName));
    EXPECT_EQ(info_.LabelLine2->pos(), QPoint(8, 27));
    EXPECT_GT(info_.width(), 237);
    ASSERT_TRUE(info_.LabelLink->isVisibleTo(&info_));
    EXPECT_GE(info_.LabelLink->width(), info_.LabelLink->sizeHint().width());
    EXPECT_LE(info_.LabelLink->geometry().bottom(), info_.ButtonCopy->geometry().top());
    EXPECT_LE(info_.ButtonCopy->geometry().bottom(), info_.height());

    const QString where = QStringLiteral("127.0.0.1:%1").arg(port);
    const QStringList link = info_.LinkText().split('\n');
    // A heading and seven fields; the whole block is printed if the count differs.
    ASSERT_EQ(link.size(), 8) << info_.LinkText().toStdString();
    EXPECT_EQ(link[0], "Link");
    EXPECT_EQ(link[1], QStringLiteral("Unit: 127.0.0.1, port %1").arg(port));
    EXPECT_EQ(link[2], "State: refused, waiting to retry");
    EXPECT_EQ(link[3], "Connected since: not connected");
    EXPECT_EQ(link[4], "Last frame received: none on this connection");
    EXPECT_EQ(link[5], "Traffic: 0 frames (0 bytes) received, 0 sent on this connection");
    EXPECT_EQ(link[6], "Reconnects since start: 0");
    EXPECT_EQ(link[7], "Last error: could not connect to " + where + ": refused by the unit (Connection refused)");
    // The recording library reports no rooms: the panel's room is unnamed.
    EXPECT_EQ(form_.TrayIcon()->toolTip().toStdString(), "Orvanta Brenlo\nUnknown Room: refused, waiting to retry");

    // A silent unit: connected, then nothing for more than 1.5 s; the shown
    // window follows once a second.
    info_.show();
    QTcpServer unit;
    ASSERT_TRUE(unit.listen(QHostAddress::LocalHost, 0));
    kelCom_.Link().ConnectTcp("127.0.0.1", unit.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return kelCom_.Link().LinkState() == TKelLink::State::Connected; }, 3000));
    // One second after connecting, nothing received is still within 1.5 s, so the state reads
    // connected.
    clock_.Advance(1000);
    EXPECT_EQ(info_.LinkText().split('\n').value(2), "State: connected");
    clock_.Advance(1000);  // the once-a-second refresh
    EXPECT_TRUE(info_.LinkText().split('\n').value(2).startsWith("State: silent (nothing received for "))
        << info_.LinkText().toStdString();
    // The form counts a silent link as down, and the tooltip carries the same state text as the
    // info window.
    EXPECT_TRUE(form_.LinkDown());
    EXPECT_TRUE(form_.TrayIcon()->toolTip().startsWith("Orvanta Brenlo\nUnknown Room: silent (nothing received for "))
        << form_.TrayIcon()->toolTip().toStdString();

    // "Copy" puts the whole window's text on the clipboard.
    info_.ButtonCopy->click();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, info_.Text());
    // The copied text starts with the title and version lines and holds the Link block after them.
    EXPECT_TRUE(copied.startsWith("Orvanta Brenlo Information\nVersion 2.3.0, Build 110\n")) << copied.toStdString();
    EXPECT_TRUE(copied.contains("\nLink\nUnit: 127.0.0.1")) << copied.toStdString();
}
