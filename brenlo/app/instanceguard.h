// One running instance per configuration file name in each desktop session.
//
// A session is the user's own runtime folder (XDG_RUNTIME_DIR) together with
// the display the program shows its windows on, so the same user on another
// display (another seat, a remote desktop) runs an instance of their own.
// Each instance listens on a local socket in that folder whose name is made
// from the display and the configuration file's name. A newer instance asks
// the one listening there to close, waits until it has let go of the name,
// and takes it over. A lock file beside it serialises the whole hand-over, so
// that of two instances started at once exactly one survives.
//
// Both ends check who is on the other side: the close request is sent only
// to a listener running as the same user, and only a peer running as the
// same user can ask an instance to close. The runtime folder must belong to
// the user and be closed to everyone else (mode 0700); without such a folder
// the check is skipped with a warning and the program runs, rather than
// using a shared folder where another user could block or steer it.
#pragma once
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <sys/types.h>

struct InstanceSession {
    QString runtimeDir;  // the user's own runtime folder; empty: none known
    QString display;     // the display the windows are shown on ("" for none)

    // XDG_RUNTIME_DIR (else /run/user/<uid> where it exists) and DISPLAY
    // (else WAYLAND_DISPLAY).
    static InstanceSession FromEnvironment();
};

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(QObject *parent = nullptr);
    InstanceGuard(const InstanceSession &session, QObject *parent = nullptr);
    ~InstanceGuard() override;

    // The display as a key: the screen number is dropped (":0.0" is ":0").
    static QString DisplayKey(const QString &display);
    // The socket path for a configuration file name (its last path component)
    // in a session: equal for equal sessions and names, different otherwise.
    static QString SocketPath(const InstanceSession &session, const QString &fileName);
    // The socket path of this guard's session.
    QString ServerName(const QString &fileName) const { return SocketPath(session_, fileName); }
    // Whether dir is a folder (not a link) owned by this user and closed to
    // everyone else; otherwise false and why.
    static bool IsPrivateFolder(const QString &dir, QString *reason = nullptr);

    // Asks an older instance of this session with the same file name to close
    // and waits (the event loop keeps running) until it is gone or timeoutMs
    // have passed, then listens. Returns true when this instance now holds
    // the name; false when the older one did not let go in time, when the
    // listener there is not this user's, or when the session has no private
    // runtime folder (Skipped()); the program then runs anyway.
    bool Claim(const QString &fileName, int timeoutMs = 10000);

    // Stops listening and drops every connection (a waiting newer instance
    // then goes on).
    void Release();

    bool Holding() const { return server_.isListening(); }
    // The last Claim found no private runtime folder and checked nothing.
    bool Skipped() const { return skipped_; }

    // The user id a peer must have to count as this user (tests stand in for
    // another user with it).
    void SetOwnUid(uid_t uid) { ownUid_ = uid; }

    // Called when a newer instance asks this one to close.
    std::function<void()> OnCloseRequest;

private:
    enum class Older { None, Closed, Stayed, Foreign };
    void AcceptPending();
    Older AskOlderToClose(const QString &path, int timeoutMs);
    bool PeerIsOwnUser(int fd) const;

    InstanceSession session_;
    uid_t ownUid_;
    bool skipped_ = false;
    QLocalServer server_;
};
