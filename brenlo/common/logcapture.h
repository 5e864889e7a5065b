// For tests: collects the log lines written while an instance lives, in place
// of the installed message handler.
#pragma once
#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

struct LogLine {
    QtMsgType type;
    std::string category, text;
};

class LogCapture {
public:
    // The static pointer is set before the handler is installed, so a message logged during
    // installation already has a target.
    LogCapture() {
        Current() = this;
        previous_ = qInstallMessageHandler(&Capture);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        Current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogLine> lines;

private:
    // A QtMessageHandler is a plain function pointer with no user data, so a function-local static
    // is how Capture reaches the live instance.
    static LogCapture *&Current() {
        static LogCapture *current = nullptr;
        return current;
    }
    static void Capture(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        // While no capture is live, messages are dropped rather than passed to previous_. A null
        // category is stored as an empty string.
        if (LogCapture *c = Current())
            c->lines.push_back({type, context.category ? context.category : "", message.toStdString()});
    }
    QtMessageHandler previous_ = nullptr;
};
