#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;

namespace quorin::host {

// One instance per user: the running instance listens on a local socket in the user's
// runtime folder; a second launch connects, hands over its arguments and ends.
namespace instance {

// What a later launch asks of the running instance.
enum class Request : quint8 {
    HandOver = 1, // deliver the arguments as an incoming link, then bring the window up
    Show = 2,     // show the window normally and raise it; nothing is handed over
};
// The bytes on the socket are the message of host/common/hand_over.h.

struct Message {
    Request request = Request::HandOver;
    QStringList arguments;
};

enum class Decoded { Complete, Incomplete, Invalid };

inline constexpr qsizetype kMaxMessageBytes = 1 << 20;

QByteArray encodeMessage(const Message &message);
// Arguments that are not valid UTF-8 become empty strings; they are not dropped.
Decoded decodeMessage(const QByteArray &bytes, Message *message);

// UTF-8 text of a byte string, or an empty string when it is not valid UTF-8.
QString strictUtf8(const QByteArray &bytes);
// The program's arguments after the program path, each as strict UTF-8.
QStringList commandLineArguments(int argc, char **argv);

// $XDG_RUNTIME_DIR/quorin-<uid>.sock, or the same name in /tmp without a runtime folder.
QString socketPath();

// A connection to the running instance of this user. Closed on destruction.
class Connection {
public:
    explicit Connection(int fd) : m_fd(fd) {}
    ~Connection();
    Connection(Connection &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    Connection &operator=(Connection &&) = delete;

    // Writes the whole message and closes the sending side; false when it could not.
    bool send(const QByteArray &bytes);

private:
    int m_fd;
};

// Connects to the running instance at `path`. None when nothing listens there or when
// the listener belongs to another user.
std::optional<Connection> connectToRunningInstance(const QString &path);

// Removes `path` when it is a socket of ours that nobody listens on any more; anything
// else is left alone.
bool removeStaleSocket(const QString &path);

// The uid of the process at the other end of a connected local socket, if known.
std::optional<uint> peerUid(int fd);

// An exclusive advisory lock held from the second lookup until the server listens, so
// two launches at the same moment cannot both become the running instance.
class StartLock {
public:
    explicit StartLock(const QString &path);
    ~StartLock();
    StartLock(const StartLock &) = delete;
    StartLock &operator=(const StartLock &) = delete;

    bool acquire(std::chrono::milliseconds timeout);
    void release();

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace instance

// The running instance's end: accepts connections of the same user only and reports
// each complete request. It keeps listening, and keeps its socket file, whatever the
// connections do: at most kMaxConnections are read at once (a new one closes the oldest),
// an idle one is closed after kIdleTimeoutMs, and when the process runs out of
// descriptors the waiting connection is shed instead of the server.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 16;
    static constexpr int kIdleTimeoutMs = 2000;

    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;

    // Listens on a new socket file at `path` (owner only); false when that fails, for
    // instance because a file is already there.
    bool listen(const QString &path);
    QString errorString() const;
    // How many connections are being read now.
    int openConnections() const { return int(m_open.size()); }

Q_SIGNALS:
    void handOverReceived(const QStringList &arguments);
    void showRequested();

private:
    void acceptPending();
    void shedOneConnection();
    void accept(QLocalSocket *socket);
    void consume(QLocalSocket *socket, bool finished);

    QString m_path;
    QString m_error;
    int m_listenFd = -1;
    // Held in reserve, given up for a moment to shed a connection when descriptors run out.
    int m_spareFd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QSocketNotifier *m_notifier = nullptr;
    QList<QLocalSocket *> m_open;
};

} // namespace quorin::host
