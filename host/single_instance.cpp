#include "host/single_instance.h"

#include "host/common/hand_over.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QSocketNotifier>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "quorin.host.instance", QtInfoMsg)

namespace quorin::host {
namespace instance {

static bool fillAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.size() >= qsizetype(sizeof(address->sun_path)))
        return false;
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
    return true;
}

QByteArray encodeMessage(const Message &message)
{
    handover::Message plain{handover::Request(message.request), {}};
    plain.arguments.reserve(size_t(message.arguments.size()));
    for (const QString &argument : message.arguments)
        plain.arguments.push_back(argument.toStdString());
    const std::string bytes = handover::encode(plain);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

Decoded decodeMessage(const QByteArray &bytes, Message *message)
{
    handover::Message plain;
    switch (handover::decode(std::string_view(bytes.constData(), size_t(bytes.size())), &plain)) {
    case handover::Decoded::Incomplete:
        return Decoded::Incomplete;
    case handover::Decoded::Invalid:
        return Decoded::Invalid;
    case handover::Decoded::Complete:
        break;
    }
    QStringList arguments;
    arguments.reserve(qsizetype(plain.arguments.size()));
    for (const std::string &argument : plain.arguments)
        arguments << QString::fromStdString(argument);
    message->request = Request(plain.request);
    message->arguments = arguments;
    return Decoded::Complete;
}

QString strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    return text;
}

QStringList commandLineArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << strictUtf8(QByteArray(argv[i]));
    return arguments;
}

QString socketPath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStringLiteral("/tmp");
    return QDir(folder).filePath(QStringLiteral("quorin-%1.sock").arg(::getuid()));
}

Connection::~Connection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Connection::send(const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    ::shutdown(m_fd, SHUT_WR);
    return true;
}

std::optional<uint> peerUid(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return std::nullopt;
    return uint(credentials.uid);
}

std::optional<Connection> connectToRunningInstance(const QString &path)
{
    sockaddr_un address;
    if (!fillAddress(path, &address))
        return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    Connection connection(fd);
    // A running instance that has stopped accepting must not hang this launch.
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return std::nullopt;
    // The link may carry an authorisation code: it goes to our own user's instance only.
    const std::optional<uint> uid = peerUid(fd);
    if (!uid || *uid != ::getuid()) {
        qCWarning(lcInstance, "the process listening on %s belongs to another user; ignored", qPrintable(path));
        return std::nullopt;
    }
    return connection;
}

bool removeStaleSocket(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())
        return false;
    sockaddr_un address;
    if (!fillAddress(path, &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
        && errno == ECONNREFUSED;
    ::close(fd);
    return refused && QLocalServer::removeServer(path);
}

StartLock::StartLock(const QString &path) : m_path(path) {}

StartLock::~StartLock() { release(); }

bool StartLock::acquire(std::chrono::milliseconds timeout)
{
    if (m_fd >= 0)
        return true;
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        QThread::msleep(5);
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(m_fd);
    m_fd = -1;
    return false;
}

void StartLock::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace instance

InstanceServer::InstanceServer(QObject *parent) : QObject(parent) {}

InstanceServer::~InstanceServer()
{
    if (m_listenFd < 0)
        return;
    ::close(m_listenFd);
    // The file goes with the server, unless another has taken its place meanwhile.
    struct stat info;
    const QByteArray native = QFile::encodeName(m_path);
    if (::lstat(native.constData(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
        ::unlink(native.constData());
    if (m_spareFd >= 0)
        ::close(m_spareFd);
}

bool InstanceServer::listen(const QString &path)
{
    sockaddr_un address;
    if (m_listenFd >= 0 || !instance::fillAddress(path, &address)) {
        m_error = QStringLiteral("the socket path is not usable: ") + path;
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
        || ::chmod(native.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0
        || ::lstat(native.constData(), &info) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_path = path;
    m_listenFd = fd;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceServer::acceptPending);
    return true;
}

QString InstanceServer::errorString() const { return m_error; }

void InstanceServer::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                shedOneConnection();
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                qCWarning(lcInstance, "accepting a hand-over failed: %s", std::strerror(errno));
            return;
        }
        if (m_open.size() >= kMaxConnections) {
            qCWarning(lcInstance, "too many hand-overs at once; the oldest is dropped");
            m_open.takeFirst()->abort();
        }
        auto *socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        m_open.append(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_open.removeOne(socket); });
        accept(socket);
    }
}

// Out of descriptors: the waiting connection is taken with the spare descriptor and closed
// at once (its launch then finds this instance busy, not gone), and accepting pauses a
// moment rather than spinning on a queue it cannot take.
void InstanceServer::shedOneConnection()
{
    qCWarning(lcInstance, "out of file descriptors; a hand-over is dropped");
    if (m_spareFd >= 0) {
        ::close(m_spareFd);
        m_spareFd = -1;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    m_notifier->setEnabled(false);
    QTimer::singleShot(100, this, [this] {
        m_notifier->setEnabled(true);
        acceptPending();
    });
}

void InstanceServer::accept(QLocalSocket *socket)
{
    const std::optional<uint> uid = instance::peerUid(int(socket->socketDescriptor()));
    if (!uid || *uid != ::getuid()) {
        qCWarning(lcInstance, "refused a hand-over from another user");
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] {
        qCWarning(lcInstance, "a hand-over did not complete in time; dropped");
        socket->abort();
    });
    timer->start(kIdleTimeoutMs);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { consume(socket, false); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { consume(socket, true); });
    // Data may have arrived with the connection itself.
    consume(socket, socket->state() != QLocalSocket::ConnectedState);
}

void InstanceServer::consume(QLocalSocket *socket, bool finished)
{
    if (socket->property("quorinDone").toBool())
        return;
    QByteArray buffer = socket->property("quorinBuffer").toByteArray() + socket->readAll();
    instance::Message message;
    const instance::Decoded decoded = instance::decodeMessage(buffer, &message);
    if (decoded == instance::Decoded::Incomplete && !finished) {
        socket->setProperty("quorinBuffer", buffer);
        return;
    }
    socket->setProperty("quorinDone", true);
    socket->setProperty("quorinBuffer", QVariant());
    socket->abort();
    socket->deleteLater();
    if (decoded != instance::Decoded::Complete) {
        qCWarning(lcInstance, "dropped a malformed hand-over");
        return;
    }
    if (message.request == instance::Request::HandOver)
        Q_EMIT handOverReceived(message.arguments);
    else
        Q_EMIT showRequested();
}

} // namespace quorin::host
