// One running instance per configuration file name and user.
//
// Each instance listens on a local socket in the abstract namespace whose name
// is made from the user id and the configuration file's name. A newer
// instance asks the one listening there to close, waits until it has let go of
// the name, and takes it over. A lock file serialises the whole hand-over, so
// that of two instances started at once exactly one survives.
//
// Only a peer running as the same user can ask an instance to close: the
// abstract namespace has no file permissions, so the peer's credentials are
// checked on every connection.
#pragma once
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(QObject *parent = nullptr);
    ~InstanceGuard() override;

    // The socket name for a configuration file name (its last path component).
    static QString ServerName(const QString &fileName);

    // Asks an older instance with the same file name to close and waits (the
    // event loop keeps running) until it is gone or timeoutMs have passed, then
    // listens. Returns true when this instance now holds the name; false when
    // the older one did not let go in time (the program then runs anyway).
    bool Claim(const QString &fileName, int timeoutMs = 10000);

    // Stops listening and drops every connection (a waiting newer instance
    // then goes on).
    void Release();

    bool Holding() const { return server_.isListening(); }

    // Called when a newer instance asks this one to close.
    std::function<void()> OnCloseRequest;

private:
    void AcceptPending();
    bool AskOlderToClose(const QString &name, int timeoutMs);

    QLocalServer server_;
};
