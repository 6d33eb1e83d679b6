#include "host/deep_link_plugin.h"
#include "host/single_instance.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorin::host;
using namespace quorin::host::instance;

namespace {

const QString kLink = QStringLiteral("com.brinvault.plovet://google?code=4%2F0Ab&state=xyz");

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

} // namespace

TEST(InstanceMessage, RoundTripsEveryArgument)
{
    const QList<Message> messages = {
        {Request::HandOver, {kLink}},
        {Request::HandOver, {}},
        {Request::HandOver, {QString(), QStringLiteral("--flag"), QStringLiteral("tâche ✓ 日本"), QString(70000, QLatin1Char('x'))}},
        {Request::Show, {}},
    };
    for (const Message &message : messages) {
        Message decoded;
        ASSERT_EQ(decodeMessage(encodeMessage(message), &decoded), Decoded::Complete);
        EXPECT_EQ(decoded.request, message.request);
        EXPECT_EQ(decoded.arguments, message.arguments);
    }
}

TEST(InstanceMessage, EveryShorterPrefixIsIncomplete)
{
    const QByteArray whole = encodeMessage({Request::HandOver, {kLink, QStringLiteral("b")}});
    for (qsizetype n = 0; n < whole.size(); ++n) {
        Message decoded;
        EXPECT_EQ(decodeMessage(whole.left(n), &decoded), Decoded::Incomplete) << n;
    }
}

TEST(InstanceMessage, RejectsWhatIsNotAMessage)
{
    const QByteArray valid = encodeMessage({Request::HandOver, {QStringLiteral("a")}});
    QByteArray badRequest = valid;
    badRequest[4] = char(9);
    QByteArray tooMany = encodeMessage({Request::HandOver, {}});
    tooMany.replace(5, 4, bytesOf({0x7f, 0xff, 0xff, 0xff}));
    QByteArray hugeLength = encodeMessage({Request::HandOver, {QStringLiteral("a")}});
    hugeLength.replace(9, 4, bytesOf({0x7f, 0xff, 0xff, 0xff}));
    const QByteArray cases[] = {
        QByteArray("GET / HTTP/1.1\r\n\r\n"),
        badRequest,
        tooMany,
        hugeLength,
        valid + "trailing",
        QByteArray(kMaxMessageBytes + 1, 'Q'),
    };
    int index = 0;
    for (const QByteArray &bytes : cases) {
        Message decoded;
        EXPECT_EQ(decodeMessage(bytes, &decoded), Decoded::Invalid) << index++;
    }
}

TEST(InstanceMessage, InvalidUtf8BecomesAnEmptyArgument)
{
    QByteArray bytes = encodeMessage({Request::HandOver, {QStringLiteral("ab"), QStringLiteral("ok")}});
    const qsizetype first = bytes.indexOf("ab");
    bytes[first] = char(0xff);
    bytes[first + 1] = char(0xfe);
    Message decoded;
    ASSERT_EQ(decodeMessage(bytes, &decoded), Decoded::Complete);
    EXPECT_EQ(decoded.arguments, (QStringList{QString(), QStringLiteral("ok")}));

    EXPECT_EQ(strictUtf8(QByteArray("\xc3\xa9t\xc3\xa9")), QStringLiteral("été"));
    EXPECT_EQ(strictUtf8(QByteArray("\xc3")), QString());
    EXPECT_EQ(strictUtf8(QByteArray("\xed\xa0\x80")), QString()); // an encoded surrogate
}

TEST(InstanceMessage, ArgumentsNeverIncludeTheProgramPath)
{
    char program[] = "/opt/quorin/Quorin";
    char link[] = "com.brinvault.plovet://slack";
    char broken[] = "\xff\xfe";
    char *withArguments[] = {program, link, broken, nullptr};
    EXPECT_EQ(commandLineArguments(3, withArguments), (QStringList{QString::fromLatin1(link), QString()}));
    char *alone[] = {program, nullptr};
    EXPECT_TRUE(commandLineArguments(1, alone).isEmpty());
}

TEST(DeepLinks, TakesTheFirstLinkAmongTheArguments)
{
    struct Case {
        QStringList arguments;
        std::optional<QString> link;
    };
    const Case cases[] = {
        {{kLink}, kLink},
        {{}, std::nullopt},
        {{QStringLiteral("--minimized"), kLink, QStringLiteral("https://example.org")}, kLink},
        {{QString(), QStringLiteral("not a link"), QStringLiteral("relative/path")}, std::nullopt},
        {{QStringLiteral("com.brinvault.plovet.slack://oauth?code=1")}, QStringLiteral("com.brinvault.plovet.slack://oauth?code=1")},
        {{QStringLiteral("http://[broken")}, std::nullopt},
        {{QStringLiteral("http://[::1"), QStringLiteral("http://user@[::1]:80/x")}, QStringLiteral("http://user@[::1]:80/x")},
        {{QStringLiteral("1a://x"), QStringLiteral("a b://x"), QStringLiteral("http://ex ample.org")}, std::nullopt},
        {{QStringLiteral("http://example.org/%zz"), QStringLiteral("http://example.org/a|b"), QStringLiteral("x://a{b")}, std::nullopt},
        {{QStringLiteral("http://example.org:8x/"), QStringLiteral("C:\\path\\file")}, std::nullopt},
        {{QStringLiteral("quorin://auth?code=t\u00e2che&x=%2F")}, QStringLiteral("quorin://auth?code=t\u00e2che&x=%2F")},
        {{QStringLiteral("mailto:a@example.org")}, QStringLiteral("mailto:a@example.org")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DeepLinkPlugin::linkFromArguments(c.arguments), c.link) << c.arguments.join(QLatin1Char('|')).toStdString();
}

TEST(DeepLinks, ListenersMayComeAndGoWhileALinkIsDelivered)
{
    DeepLinkPlugin plugin;
    QStringList seen;
    DeepLinkPlugin::Subscription late;
    DeepLinkPlugin::Subscription second;
    auto first = plugin.listen([&](const QString &link) {
        seen << QStringLiteral("first ") + link;
        second.reset();
        late = plugin.listen([&](const QString &l) { seen << QStringLiteral("late ") + l; });
    });
    second = plugin.listen([&](const QString &link) { seen << QStringLiteral("second ") + link; });

    plugin.deliverArguments({QStringLiteral("x"), QStringLiteral("a://1")});
    EXPECT_EQ(seen, (QStringList{"first a://1", "second a://1"}));

    seen.clear();
    first.reset();
    plugin.deliver(QStringLiteral("a://2"));
    EXPECT_EQ(seen, (QStringList{"late a://2"}));

    seen.clear();
    plugin.deliverArguments({QStringLiteral("no link")});
    EXPECT_TRUE(seen.isEmpty());
}

namespace {

class InstanceServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = socketPath();
        ASSERT_TRUE(path.startsWith(home.path())) << path.toStdString();
        ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    }

    quorin::test::TempHome home;
    QString path;
    InstanceServer server;
};

} // namespace

TEST_F(InstanceServerTest, DeliversEachRequestOfTheSameUser)
{
    QSignalSpy handOvers(&server, &InstanceServer::handOverReceived);
    QSignalSpy shows(&server, &InstanceServer::showRequested);

    std::optional<Connection> connection = connectToRunningInstance(path);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->send(encodeMessage({Request::HandOver, {kLink}})));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return handOvers.size() == 1; }));
    EXPECT_EQ(handOvers.at(0).at(0).toStringList(), QStringList{kLink});

    std::optional<Connection> again = connectToRunningInstance(path);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->send(encodeMessage({Request::Show, {}})));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return shows.size() == 1; }));
    EXPECT_EQ(handOvers.size(), 1);
}

TEST_F(InstanceServerTest, MalformedOrAbandonedConnectionsAreDropped)
{
    QSignalSpy handOvers(&server, &InstanceServer::handOverReceived);
    QSignalSpy shows(&server, &InstanceServer::showRequested);
    QByteArray invalidUtf8 = encodeMessage({Request::HandOver, {QStringLiteral("zz")}});
    invalidUtf8.replace("zz", "\xc0\xaf");
    const QByteArray whole = encodeMessage({Request::HandOver, {kLink}});
    const QByteArray cases[] = {
        QByteArray("\x00\x01\x02garbage", 10),
        whole.left(whole.size() - 3), // the sender went away half-way
        whole + whole,
        QByteArray(),
    };
    for (const QByteArray &bytes : cases) {
        std::optional<Connection> connection = connectToRunningInstance(path);
        ASSERT_TRUE(connection);
        connection->send(bytes);
    }
    quorin::test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(handOvers.size(), 0);
    EXPECT_EQ(shows.size(), 0);

    // Undecodable text arrives as an empty argument, which carries no link.
    {
        std::optional<Connection> connection = connectToRunningInstance(path);
        ASSERT_TRUE(connection);
        connection->send(invalidUtf8);
    }
    ASSERT_TRUE(quorin::test::spinUntil([&] { return handOvers.size() == 1; }));
    EXPECT_EQ(handOvers.at(0).at(0).toStringList(), QStringList{QString()});
}

TEST_F(InstanceServerTest, SocketIsReachableByItsOwnerOnly)
{
    const QFileInfo info(path);
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup
                                    | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
}

// Even with the file opened to everybody, another user's process is refused.
TEST(InstanceServer, RefusesAnotherUsersHandOver)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    QTemporaryDir shared;
    const QString folder = shared.path();
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
    const QString path = QDir(folder).filePath(QStringLiteral("quorin-0.sock"));
    InstanceServer server;
    ASSERT_TRUE(server.listen(path));
    QFile::setPermissions(path, QFileDevice::Permissions(0x7777));
    QSignalSpy handOvers(&server, &InstanceServer::handOverReceived);

    const QByteArray message = encodeMessage({Request::HandOver, {kLink}});
    const QByteArray native = QFile::encodeName(path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            ::_exit(3);
        ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
        ::_exit(0);
    }
    int status = 0;
    quorin::test::spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not even connect";
    quorin::test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(handOvers.size(), 0);
}

TEST(InstanceSocket, OnlyOurOwnDeadSocketIsRemoved)
{
    quorin::test::TempHome home;
    const QString path = socketPath();

    // A socket bound by nobody listening any more, as a crashed instance leaves it.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    EXPECT_FALSE(connectToRunningInstance(path));
    EXPECT_TRUE(removeStaleSocket(path));
    EXPECT_FALSE(QFileInfo::exists(path));

    // A live instance's socket stays.
    {
        InstanceServer live;
        ASSERT_TRUE(live.listen(path));
        EXPECT_FALSE(removeStaleSocket(path));
        EXPECT_TRUE(QFileInfo::exists(path));
    }

    // Anything that is not a socket stays.
    QFile plain(path);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(removeStaleSocket(path));
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(InstanceSocket, StartLockIsExclusive)
{
    quorin::test::TempHome home;
    const QString path = socketPath() + QStringLiteral(".lock");
    StartLock first(path);
    StartLock second(path);
    ASSERT_TRUE(first.acquire(std::chrono::milliseconds(100)));
    EXPECT_FALSE(second.acquire(std::chrono::milliseconds(50)));
    first.release();
    EXPECT_TRUE(second.acquire(std::chrono::milliseconds(100)));
}

TEST(InstanceSocket, LivesInTheUsersRuntimeFolder)
{
    quorin::test::TempHome home;
    EXPECT_EQ(socketPath(), QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("quorin-%1.sock").arg(::getuid())));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(socketPath(), QStringLiteral("/tmp/quorin-%1.sock").arg(::getuid()));
}
