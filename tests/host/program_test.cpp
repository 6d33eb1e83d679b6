// The real program, started as the user starts it: one instance per user, the hand-over
// of a later launch, window placement across runs and the exit codes.

#include "app/core/shared_preferences/shared_preferences.h"
#include "host/single_instance.h"
#include "tests/host/program_process.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using quorin::test::ProgramProcess;
using namespace quorin::host;

namespace {

// The escapes %2F and %20 must arrive as they are: the tests compare the whole text or its digest,
// so decoding them on the way would fail.
const QString kLink = QStringLiteral("com.brinvault.plovet://google?code=4%2F0AbCd&scope=email%20profile");

// Gives each test its own home directory, a virtual screen and a bundle with the probe. Tests that
// watch the program through the probe run probeProgram; those that need the real app run
// realProgram and read its log.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString screens = home.filePath(QStringLiteral("screens.json"));
        writeScreens(screens, 1.0);
        environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform needs no display and takes its screen from the file, so that
        // window positions can be checked to the pixel.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
        // Rules or a scale factor set in the developer's own session would change the log or the
        // geometry that the tests compare.
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));

        // The program with the probe in place of its app library.
        const QString bundle = home.filePath(QStringLiteral("probe-bundle"));
        QDir().mkpath(bundle + QStringLiteral("/data"));
        probeProgram = bundle + QStringLiteral("/Quorin");
        // The copy keeps the file's permissions, so it can be executed. It fails if the target
        // already exists.
        ASSERT_TRUE(QFile::copy(quorin::test::buildPath("QUORIN_PROGRAM"), probeProgram));
        ASSERT_TRUE(QFile::copy(quorin::test::buildPath("QUORIN_PROBE_APP"), bundle + QStringLiteral("/data/app.so")));
    }

    // The device size stays 1920 by 1080 and the file gets that size divided by dpr: 1.5 gives a
    // screen of 1280 by 720 logical pixels.
    void writeScreens(const QString &path, double dpr)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,
            "screens": [{"name": "main", "x": 0, "y": 0, "width": %1, "height": %2,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": %3}]})")
                       .arg(int(1920 / dpr)).arg(int(1080 / dpr)).arg(dpr).toUtf8());
    }

    // Only a run that has to take commands needs this. Launches that are expected to hand over and
    // end use the plain environment.
    QProcessEnvironment probeEnvironment() const
    {
        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("QUORIN_PROBE_COMMANDS"), QStringLiteral("1"));
        return env;
    }

    // The real app has no probe to report for it, so its tests follow the debug messages on
    // stderr.
    QProcessEnvironment tracingEnvironment() const
    {
        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quorin.*.debug=true"));
        return env;
    }

    // The store of the program's runs; QSettings in the test process names the same file.
    QString storePath() const
    {
        return home.filePath(QStringLiteral(".config/Quorin/shared_preferences.ini"));
    }

    // The store is local to this function, so this process has let go of it before the program
    // under test starts.
    void storeGeometry(double width, double height, double x, double y)
    {
        quorin::SharedPreferences store(storePath());
        store.setDouble(QStringLiteral("windowWidth"), width);
        store.setDouble(QStringLiteral("windowHeight"), height);
        store.setDouble(QStringLiteral("windowX"), x);
        store.setDouble(QStringLiteral("windowY"), y);
    }

    // The log names a link by the SHA-256 of its UTF-8 bytes in hex, not by its text, so the
    // expected line is built the same way.
    static QString digest(const QString &link)
    {
        return QString::fromLatin1(QCryptographicHash::hash(link.toUtf8(), QCryptographicHash::Sha256).toHex());
    }

    quorin::test::TempHome home;
    QProcessEnvironment environment;
    QString probeProgram;
    const QString realProgram = quorin::test::buildPath("QUORIN_PROGRAM");
};

} // namespace

TEST_F(ProgramTest, SecondLaunchHandsItsLinkToTheRunningProgram)
{
    // The first program must be up before the next launch, or the two would compete for being the
    // instance.
    ProgramProcess first(realProgram, tracingEnvironment());
    ASSERT_FALSE(first.waitForErrorLine(QStringLiteral("quorin.host.window: first frame")).isEmpty())
        << first.standardError().toStdString();

    ProgramProcess second(realProgram, environment, {kLink});
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.waitForErrorLine(QStringLiteral("quorin.app.links: incoming link")),
              QStringLiteral("quorin.app.links: incoming link sha256:") + digest(kLink));

    // A launch without a link only brings the window up; one with a broken argument
    // hands over an empty argument. Neither reaches the stream, and the running
    // program carries on.
    ProgramProcess plain(realProgram, environment);
    EXPECT_EQ(plain.exitCode(), 0);
    // The shell makes the bytes FF and FE, which are not valid UTF-8 and could not be passed
    // through a QString. "$0" is the program, and exec puts it in the shell's place, so the exit
    // code is its own.
    ProgramProcess broken(QStringLiteral("/bin/sh"), environment,
                          {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '\\377\\376')\""), realProgram});
    EXPECT_EQ(broken.exitCode(), 0);
    // Three launches have come in so far: with a link, without one and with the broken argument.
    // The search goes on after the link line found above, so the first launch's raise has to be
    // logged after its link.
    for (int raised = 0; raised < 3; ++raised)
        ASSERT_FALSE(first.waitForErrorLine(QStringLiteral("quorin.host.window: window raised")).isEmpty());

    const QString another = QStringLiteral("com.brinvault.plovet://slack?code=abc");
    // The link comes second here, so it has to be found behind an argument that is not a link.
    ProgramProcess third(realProgram, environment, {QStringLiteral("--ignored"), another});
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(first.waitForErrorLine(QStringLiteral("quorin.app.links: incoming link")),
              QStringLiteral("quorin.app.links: incoming link sha256:") + digest(another));
    // Counts over the whole log, including lines that the waits skipped, so a link wrongly
    // reported for the plain or the broken launch would show up as a third.
    const QStringList links = first.stderrLines().filter(QStringLiteral("incoming link"));
    EXPECT_EQ(links.size(), 2) << links.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(first.running());
}

TEST_F(ProgramTest, TerminateAndInterruptQuitLikeAnOrdinaryQuit)
{
    // A logout sends SIGTERM, a terminal Ctrl+C sends SIGINT: both must run the
    // end-of-loop work (the flush of pending writes) and end with 0, not die.
    for (int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        // Each pass ends its program before the next starts; otherwise the second would hand over
        // to the first instead of reporting ready.
        ProgramProcess program(probeProgram, probeEnvironment());
        ASSERT_FALSE(program.waitForLine(QStringLiteral("ready")).isEmpty()) << program.standardError().toStdString();
        ASSERT_EQ(::kill(pid_t(program.process().processId()), number), 0);
        EXPECT_EQ(program.exitCode(), 0);
        // The process has ended, so the line is either in the output already or will not come, and
        // a short timeout is enough.
        EXPECT_FALSE(program.waitForLine(QStringLiteral("quitting"), std::chrono::milliseconds(100)).isEmpty());
    }
}

// One program stays running throughout. It is put into a state, a second launch brings its window
// up, and the state after that is compared: a window minimized from maximized must come back
// maximized, not normal.
TEST_F(ProgramTest, WindowComesBackInTheStateItWasLeftIn)
{
    struct Case {
        const char *name;
        QStringList commands;
        QString expected;
    };
    const Case cases[] = {
        {"normal", {}, QStringLiteral("normal")},
        {"minimised", {QStringLiteral("minimize")}, QStringLiteral("normal")},
        {"maximised", {QStringLiteral("maximize")}, QStringLiteral("maximized")},
        {"minimised from maximised", {QStringLiteral("maximize"), QStringLiteral("minimize")}, QStringLiteral("maximized")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramProcess first(probeProgram, probeEnvironment());
        ASSERT_FALSE(first.waitForLine(QStringLiteral("ready")).isEmpty()) << first.standardError().toStdString();
        QString state;
        for (const QString &command : c.commands) {
            first.send(command);
            // Waiting for each answer makes sure that the command has been carried out, and uses
            // up its line so that the later wait for "state" cannot match an old one.
            state = first.waitForLine(QStringLiteral("state"));
        }
        if (!c.commands.isEmpty()) {
            const char *left = c.commands.last() == QLatin1String("minimize") ? "minimized" : "maximized";
            EXPECT_TRUE(state.startsWith(QStringLiteral("state ") + QLatin1String(left))) << state.toStdString();
        }

        ProgramProcess second(probeProgram, environment, {kLink});
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(first.waitForLine(QStringLiteral("link")), QStringLiteral("link ") + kLink);
        // The probe has no such verb, so it changes nothing and just reports the state.
        first.send(QStringLiteral("state"));
        EXPECT_TRUE(first.waitForLine(QStringLiteral("state")).startsWith(QStringLiteral("state ") + c.expected));

        first.send(QStringLiteral("close"));
        EXPECT_EQ(first.exitCode(), 0);
    }
}

// Forces a narrow timing: the launch finds no instance, then waits for the start lock while one
// appears. The test holds the lock in the place of another starting program and releases it once
// its own server listens.
TEST_F(ProgramTest, LaunchThatFindsTheInstanceOnlyOnTheSecondLookExitsWithOne)
{
    const QString socket = instance::socketPath();
    const QString lockPath = socket + QStringLiteral(".lock");
    instance::StartLock lock(lockPath);
    ASSERT_TRUE(lock.acquire(std::chrono::seconds(1)));

    // The launch opens the lock file after its first look has found nobody.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is added after the lock has been acquired, so the test's own opening of the file
    // is not reported and the first event comes from the launch.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(lockPath).constData(), IN_OPEN), 0);
    ProgramProcess launch(realProgram, environment, {kLink});
    pollfd ready{watch, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 10000), 1) << "the launch never looked for the lock";
    ::close(watch);

    // Meanwhile another instance has started listening.
    InstanceServer server;
    // The server must listen before the lock is released, or the launch would find nobody on its
    // second look as well and become the instance itself.
    ASSERT_TRUE(server.listen(socket));
    // The spies are attached before the release, so a signal sent right after it is not missed.
    QSignalSpy handOvers(&server, &InstanceServer::handOverReceived);
    QSignalSpy shows(&server, &InstanceServer::showRequested);
    lock.release();

    // The server lives in this process and needs its event loop. Blocking in exitCode() while the
    // launch still runs would keep the server from answering it.
    ASSERT_TRUE(quorin::test::spinUntil([&] { return !launch.running(); }));
    EXPECT_EQ(launch.exitCode(), 1);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return shows.size() == 1; }));
    // The launch was given kLink, yet it only asks for the window to be shown, and the link is not
    // passed on.
    EXPECT_EQ(handOvers.size(), 0) << "no hand-over on this path";
}

TEST_F(ProgramTest, ProgramThatCannotStartItsAppExitsWithOne)
{
    const QString bundle = home.filePath(QStringLiteral("empty-bundle"));
    // The data directory exists but holds no app.so, so loading the app fails.
    QDir().mkpath(bundle + QStringLiteral("/data"));
    ASSERT_TRUE(QFile::copy(realProgram, bundle + QStringLiteral("/Quorin")));
    ProgramProcess noApp(bundle + QStringLiteral("/Quorin"), environment);
    EXPECT_EQ(noApp.exitCode(), 1);

    QProcessEnvironment failing = environment;
    // The app's own result is not passed on: 7 from the app still becomes exit code 1 of the
    // program.
    failing.insert(QStringLiteral("QUORIN_PROBE_RESULT"), QStringLiteral("7"));
    ProgramProcess appFails(probeProgram, failing);
    EXPECT_EQ(appFails.exitCode(), 1);

    // Neither left anything that blocks the next start.
    ProgramProcess next(probeProgram, probeEnvironment());
    EXPECT_FALSE(next.waitForLine(QStringLiteral("ready")).isEmpty());
}

// Which of the two wins is left open, so the roles are assigned afterwards. The loser may end with
// 0, having handed over to the winner, or with 1, having found it only on the second look.
TEST_F(ProgramTest, LaunchesAtTheSameMomentLeaveOneInstance)
{
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ProgramProcess a(probeProgram, probeEnvironment());
        ProgramProcess b(probeProgram, probeEnvironment());
        ASSERT_TRUE(quorin::test::spinUntil([&] { return !a.running() || !b.running(); }));
        // If both had ended, `running` would refer to b and the check that it still runs would
        // fail.
        ProgramProcess &ended = a.running() ? b : a;
        ProgramProcess &running = a.running() ? a : b;
        const int code = ended.exitCode();
        EXPECT_TRUE(code == 0 || code == 1) << code;
        EXPECT_FALSE(running.waitForLine(QStringLiteral("ready")).isEmpty());
        // Gives the survivor time to end wrongly after it has reported ready.
        quorin::test::spin(std::chrono::milliseconds(100));
        EXPECT_TRUE(running.running());
        running.send(QStringLiteral("close"));
        EXPECT_EQ(running.exitCode(), 0);
    }
}

TEST_F(ProgramTest, GeometrySavedByOneRunIsRestoredByTheNext)
{
    {
        ProgramProcess run(probeProgram, probeEnvironment());
        // First run: the default size, centred on the 1920 by 1080 screen.
        EXPECT_EQ(run.waitForLine(QStringLiteral("ready")), QStringLiteral("ready 320 180 1280 720 device 320 180 1280 720"));
        run.send(QStringLiteral("move 200 150"));
        // Uses up the answer to the move, so that the next wait gets the one to the resize.
        run.waitForLine(QStringLiteral("state"));
        run.send(QStringLiteral("resize 900 400"));
        // The height of 400 is below the minimum and becomes 506. The width of 900 is above its
        // minimum of 600 and stays, as does the position.
        EXPECT_TRUE(run.waitForLine(QStringLiteral("state")).startsWith(QStringLiteral("state normal 200 150 900 506")));
        ASSERT_TRUE(quorin::test::spinUntil(
            [&] {
                // The settings are opened anew on each pass to see what the program has written by
                // then. Saving may come well after the answer to the command, hence the long
                // limit.
                QSettings saved(storePath(), QSettings::IniFormat);
                return saved.value(QStringLiteral("windowHeight")).toDouble() == 506;
            },
            std::chrono::seconds(30)));
        // The run has to be over before the next one starts, which would otherwise hand over to it
        // instead of reading the store.
        run.send(QStringLiteral("close"));
        EXPECT_EQ(run.exitCode(), 0);
    }
    ProgramProcess next(probeProgram, probeEnvironment());
    EXPECT_EQ(next.waitForLine(QStringLiteral("ready")), QStringLiteral("ready 200 150 900 506 device 200 150 900 506"));
}

TEST_F(ProgramTest, StoredGeometryIsKeptWithinTheMinimumAndTheScreens)
{
    struct Case {
        const char *name;
        // The store is written by a function, called in the loop, because each case must start
        // from a removed file.
        std::function<void()> store;
        QString ready;
    };
    // A size of 300 by 200 is raised to 600 by 506 and keeps its position. A window on no screen
    // keeps its size and is centred: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240. An
    // unreadable store gives the default of 1280 by 720, centred.
    const Case cases[] = {
        {"below the minimum", [&] { storeGeometry(300, 200, 100, 100); }, QStringLiteral("ready 100 100 600 506")},
        {"on no screen", [&] { storeGeometry(800, 600, 5000, -4000); }, QStringLiteral("ready 560 240 800 600")},
        {"damaged file",
         [&] {
             QDir().mkpath(QFileInfo(storePath()).absolutePath());
             QFile file(storePath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // The length is given because the second byte is zero; without it the array would end
             // after the first byte.
             file.write(QByteArray("\xff\x00[General]\nwindowWidth=@Variant(\x01\x02)\nwindowX=nan\n", 48));
         },
         QStringLiteral("ready 320 180 1280 720")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(storePath());
        c.store();
        ProgramProcess run(probeProgram, probeEnvironment());
        EXPECT_TRUE(run.waitForLine(QStringLiteral("ready")).startsWith(c.ready)) << run.standardError().toStdString();
        run.send(QStringLiteral("close"));
        EXPECT_EQ(run.exitCode(), 0);
    }
}

TEST_F(ProgramTest, RealAppRestoresTheStoredGeometry)
{
    // The same minimum as with the probe, now checked in the real app: 300 by 200 becomes 600 by
    // 506, and the position is kept. State 0 is a window that is neither minimized nor maximized.
    storeGeometry(300, 200, 50, 40);
    ProgramProcess run(realProgram, tracingEnvironment());
    EXPECT_EQ(run.waitForErrorLine(QStringLiteral("quorin.host.window: window shown")),
              QStringLiteral("quorin.host.window: window shown QRect(50,40 600x506) state 0"));
}

// The stored numbers are taken as logical pixels and multiplied by 1.5 for the device: 100 and 60
// become 150 and 90, and 1280 by 720 becomes 1920 by 1080.
TEST_F(ProgramTest, ScaledScreenKeepsLogicalPixelsInTheStore)
{
    const QString screens = home.filePath(QStringLiteral("screens-150.json"));
    writeScreens(screens, 1.5);
    QProcessEnvironment scaled = probeEnvironment();
    scaled.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
    storeGeometry(1280, 720, 100, 60);
    ProgramProcess run(probeProgram, scaled);
    EXPECT_EQ(run.waitForLine(QStringLiteral("ready")), QStringLiteral("ready 100 60 1280 720 device 150 90 1920 1080"));
}

TEST_F(ProgramTest, RealAppStartsWithADamagedStore)
{
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Mixes broken JSON, bytes that are not UTF-8 and a number beyond the range of a double. The
    // length is given because of the zero byte near the end.
    file.write(QByteArray("{\"windowWidth\": \"\xff\xfe\", [General]\nwindowX=1e400\nwindowY=\x00\x01", 56));
    // QFile buffers its writes, so the file is closed before the program reads it.
    file.close();
    ProgramProcess run(realProgram, tracingEnvironment());
    EXPECT_TRUE(run.waitForErrorLine(QStringLiteral("quorin.host.window: window shown"))
                    .startsWith(QStringLiteral("quorin.host.window: window shown QRect(320,180 1280x720)")))
        << run.standardError().toStdString();
    EXPECT_TRUE(run.running());
}

TEST_F(ProgramTest, InstanceThatDiedLeavesNothingInTheWay)
{
    {
        ProgramProcess crashed(probeProgram, probeEnvironment());
        ASSERT_FALSE(crashed.waitForLine(QStringLiteral("ready")).isEmpty());
        // kill() sends SIGKILL, which gives the program no chance to clean up.
        crashed.process().kill();
        // Called for its wait alone: the process must be gone before the next one looks for an
        // instance.
        crashed.exitCode();
    }
    // Makes sure that there is a leftover for the next start to deal with; without it the rest of
    // the test would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(instance::socketPath())) << "a killed instance leaves its socket behind";
    ProgramProcess next(probeProgram, probeEnvironment());
    EXPECT_FALSE(next.waitForLine(QStringLiteral("ready")).isEmpty()) << next.standardError().toStdString();
    ProgramProcess later(probeProgram, environment, {kLink});
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(next.waitForLine(QStringLiteral("link")), QStringLiteral("link ") + kLink);
}

// The hand-over's outcome is not waited for: a running instance that drops the line
// unread still means a successful launch.
TEST_F(ProgramTest, HandOverThatIsNotReadStillEndsTheLaunchWithZero)
{
    QLocalServer rude;
    rude.setSocketOptions(QLocalServer::UserAccessOption);
    // The test takes the place of the running instance by listening on its socket path.
    ASSERT_TRUE(rude.listen(instance::socketPath()));
    QObject::connect(&rude, &QLocalServer::newConnection, &rude, [&] {
        while (QLocalSocket *socket = rude.nextPendingConnection()) {
            // Closes the connection at once and throws away whatever the launch has sent.
            socket->abort();
            socket->deleteLater();
        }
    });
    // Twelve arguments of 100,000 characters make 1.2 million, so the launch cannot simply leave
    // its line in the buffers and go.
    QStringList arguments{kLink};
    for (int i = 0; i < 12; ++i)
        arguments << QString(100000, QLatin1Char('x')); // more than the socket buffers hold
    ProgramProcess launch(realProgram, environment, arguments);
    // Keeps this process's event loop running, which the server needs to accept the launch and
    // drop it.
    ASSERT_TRUE(quorin::test::spinUntil([&] { return !launch.running(); }));
    EXPECT_EQ(launch.exitCode(), 0) << launch.standardError().toStdString();
}

// Under a desktop's usual limit of 1,024 descriptors, a flood of connections that are
// held open must neither end the instance's server nor take its socket file away: a later
// launch still hands over to it instead of starting a second instance.
TEST_F(ProgramTest, AFloodOfHandOverConnectionsLeavesTheInstanceReachable)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    constexpr rlim_t kFlood = 1'200;
    // This process holds the 1,200 client sockets itself, so its own limit is raised to 1,400, or
    // to the hard limit if that is lower. The spare ones are for its other files and pipes.
    if (limit.rlim_cur < kFlood + 100) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, kFlood + 200);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ASSERT_GE(limit.rlim_cur, kFlood + 100) << "this test needs more descriptors than its host allows";

    // The child would inherit the raised limit, so the shell lowers it to 1,024 before exec. The
    // 1,200 connections are then more than the instance can hold open.
    ProgramProcess running(QStringLiteral("/bin/sh"), probeEnvironment(),
                           {QStringLiteral("-c"), QStringLiteral("ulimit -n 1024 && exec \"$0\""), probeProgram});
    ASSERT_FALSE(running.waitForLine(QStringLiteral("ready")).isEmpty()) << running.standardError().toStdString();
    const QString path = instance::socketPath();
    const QByteArray native = QFile::encodeName(path);

    std::vector<int> flood;
    // A failed ASSERT returns from the test early, and the guard closes the sockets then too.
    const auto closeFlood = qScopeGuard([&flood] {
        for (const int fd : flood)
            ::close(fd);
    });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    for (rlim_t i = 0; i < kFlood; ++i) {
        // Non-blocking, so that connect() returns with an error on a full queue instead of hanging
        // while nothing is accepted.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        flood.push_back(fd);
        // A full queue refuses with EAGAIN: the instance accepts as it can, so keep trying.
        bool connected = false;
        int lastError = 0;
        ASSERT_TRUE(quorin::test::spinUntil([&] {
            if (!connected) {
                // A socket that is already connected answers a further attempt with EISCONN, which
                // counts as success.
                connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0
                    || errno == EISCONN;
                lastError = errno;
            }
            return connected;
        })) << "connection " << i << ": " << std::strerror(lastError) << "; the instance is "
            << (running.running() ? "running" : "gone") << ", its socket file "
            << (QFileInfo::exists(path) ? "there" : "gone");
    }
    ASSERT_TRUE(QFileInfo::exists(path)) << "the flood took the socket file away";

    // While the flood is still held open, a launch hands its link over and ends.
    ProgramProcess during(probeProgram, environment, {kLink});
    EXPECT_EQ(during.exitCode(), 0) << during.standardError().toStdString();
    EXPECT_EQ(running.waitForLine(QStringLiteral("link")), QStringLiteral("link ") + kLink)
        << running.standardError().toStdString();

    // And after it, the instance and its socket are still there for the next one.
    for (const int fd : flood)
        ::close(fd);
    // The guard still runs at the end of the test. With the numbers left in the list it would
    // close them again, and they may belong to other files by then.
    flood.clear();
    const QString another = QStringLiteral("com.brinvault.plovet://slack?code=after");
    ProgramProcess after(probeProgram, environment, {another});
    EXPECT_EQ(after.exitCode(), 0) << after.standardError().toStdString();
    EXPECT_EQ(running.waitForLine(QStringLiteral("link")), QStringLiteral("link ") + another);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(running.running());
}
