// The Windows host as Windows runs it: the cross-compiled programs under Wine, in the
// private prefix that the test fixture made (Win32Prefix.Make), one test at a time (they
// share the prefix's desktop).

#include "tests/host/program_process.h"
#include "tests/support/build_paths.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using quorin::test::buildPath;
using quorin::test::ProgramProcess;

namespace {

QProcessEnvironment wineEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), buildPath("QUORIN_WINE_PREFIX"));
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

QString program(const char *name) { return buildPath("QUORIN_WIN32_DIR", "/") + QString::fromLatin1(name); }

// One Windows program, started under Wine.
class WineProcess : public ProgramProcess {
public:
    WineProcess(const char *name, const QStringList &arguments = {})
        : ProgramProcess(QStringLiteral("wine"), wineEnvironment(), QStringList{program(name)} + arguments)
    {
    }
};

// A line of a Windows program's text output, without the CR of its line end.
std::string windowsLine(QString line)
{
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line.toStdString();
}

std::string windowsText(const QStringList &lines)
{
    std::string text;
    for (const QString &line : lines)
        text += (text.empty() ? "" : "\n") + windowsLine(line);
    return text;
}

// Runs a Windows program to its end; its exit code, -1 when it did not end in time.
int run(const char *name, const QStringList &arguments, QString *output = nullptr)
{
    WineProcess process(name, arguments);
    const int code = process.exitCode(60s);
    if (output)
        *output = process.stdoutLines().join(QLatin1Char('\n'));
    return code;
}

int probe(const QStringList &arguments, QString *output = nullptr) { return run("quorin_win32_probe.exe", arguments, output); }

struct WindowState {
    int showCommand = -1;
    bool visible = false;
    bool iconic = false;
    bool zoomed = false;
};

WindowState windowState()
{
    QString line;
    if (probe({QStringLiteral("state")}, &line) != 0)
        return {};
    static const QRegularExpression pattern(QStringLiteral("^(\\d+) visible=(\\d) iconic=(\\d) zoomed=(\\d)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toInt(), match.captured(2) == QLatin1String("1"), match.captured(3) == QLatin1String("1"),
            match.captured(4) == QLatin1String("1")};
}

// The first instance: started, its window found; closed and awaited at the end.
class FirstInstance {
public:
    FirstInstance() : m_process("Quorin.exe") {}
    ~FirstInstance()
    {
        if (m_process.running()) {
            probe({QStringLiteral("close")});
            m_process.exitCode(20s);
        }
    }
    bool windowShown() { return probe({QStringLiteral("wait-window"), QStringLiteral("30000")}) == 0; }
    WineProcess &process() { return m_process; }

private:
    WineProcess m_process;
};

// Windows' show commands as GetWindowPlacement reports them.
constexpr int kShowNormal = 1;    // SW_SHOWNORMAL
constexpr int kShowMaximized = 3; // SW_SHOWMAXIMIZED

const QString kLink = QStringLiteral("com.brinvault.plovet://google?code=t\u00e2che&state=\u2713\u65e5\u672c");

} // namespace

TEST(Win32Host, TheWindowsPartsPassInsideAWindowsProcess)
{
    // The last arguments are the ones its command-line test expects.
    QString output;
    WineProcess units("quorin_win32_unit_tests.exe", {QStringLiteral("--"), QStringLiteral("t\u00e2che \u2713"),
                                                      QStringLiteral("a b"), QString(), QStringLiteral("say \"hi\"")});
    const int code = units.exitCode(120s);
    EXPECT_EQ(code, 0) << qPrintable(units.stdoutLines().join(QLatin1Char('\n'))) << qPrintable(QString::fromUtf8(units.standardError()));
}

TEST(Win32Host, TheProgramImportsOnlyTheSystemsLibraries)
{
    QProcess dump;
    dump.start(QStringLiteral("x86_64-w64-mingw32-objdump"), {QStringLiteral("-p"), program("Quorin.exe")});
    ASSERT_TRUE(dump.waitForFinished(30000));
    ASSERT_EQ(dump.exitCode(), 0);
    static const QRegularExpression dllName(QStringLiteral("DLL Name: (\\S+)"));
    QStringList imported;
    for (auto it = dllName.globalMatch(QString::fromUtf8(dump.readAllStandardOutput())); it.hasNext();)
        imported << it.next().captured(1).toLower();
    imported.sort();
    // The C runtime of the system (msvcrt) included; nothing of the compiler's own.
    const QStringList system = {QStringLiteral("gdi32.dll"), QStringLiteral("kernel32.dll"), QStringLiteral("msvcrt.dll"),
                                QStringLiteral("ole32.dll"), QStringLiteral("shell32.dll"), QStringLiteral("user32.dll")};
    EXPECT_FALSE(imported.isEmpty());
    for (const QString &library : imported)
        EXPECT_TRUE(system.contains(library)) << qPrintable(library);
}

TEST(Win32Host, ASecondLaunchHandsItsLinkOverOnceAndTheClosedWindowEndsTheFirstWithZero)
{
    FirstInstance first;
    ASSERT_TRUE(first.windowShown());

    // A launch with a link among other arguments ends at once with 0; the running
    // instance gets that link, non-ASCII text intact.
    EXPECT_EQ(run("Quorin.exe", {QStringLiteral("--minimized"), kLink, QStringLiteral("https://example.org/other")}), 0);
    EXPECT_EQ(windowsLine(first.process().waitForLine(QStringLiteral("incoming link: "), 20s)), "incoming link: " + kLink.toStdString());
    // A launch without a link hands nothing over, and still ends with 0.
    EXPECT_EQ(run("Quorin.exe", {QStringLiteral("--flag")}), 0);
    EXPECT_TRUE(first.process().running());

    ASSERT_EQ(probe({QStringLiteral("close")}), 0);
    EXPECT_EQ(first.process().exitCode(30s), 0);
    EXPECT_EQ(windowsText(first.process().stdoutLines()), "incoming link: " + kLink.toStdString());
    EXPECT_EQ(probe({QStringLiteral("wait-gone"), QStringLiteral("10000")}), 0);
}

TEST(Win32Host, ASecondLaunchShowsTheFirstWindowAsItWasPlaced)
{
    FirstInstance first;
    ASSERT_TRUE(first.windowShown());

    struct Case {
        QStringList before; // what is done to the window first
        int showCommand;    // its placement after the second launch
        bool zoomed;
    };
    const Case cases[] = {
        {{QStringLiteral("normal")}, kShowNormal, false},
        {{QStringLiteral("minimize")}, kShowNormal, false},
        {{QStringLiteral("maximize")}, kShowMaximized, true},
        // Restored to what it was before it was minimised.
        {{QStringLiteral("maximize"), QStringLiteral("minimize")}, kShowMaximized, true},
    };
    for (const Case &c : cases) {
        const QString what = c.before.join(QLatin1String(", then "));
        ASSERT_EQ(probe({QStringLiteral("show"), QStringLiteral("normal")}), 0);
        for (const QString &step : c.before)
            ASSERT_EQ(probe({QStringLiteral("show"), step}), 0) << qPrintable(what);
        EXPECT_EQ(run("Quorin.exe", {}), 0) << qPrintable(what);
        const WindowState state = windowState();
        EXPECT_EQ(state.showCommand, c.showCommand) << qPrintable(what);
        EXPECT_TRUE(state.visible) << qPrintable(what);
        EXPECT_FALSE(state.iconic) << qPrintable(what);
        EXPECT_EQ(state.zoomed, c.zoomed) << qPrintable(what);
    }
    // Nothing was handed over: no launch carried a link.
    EXPECT_EQ(windowsText(first.process().stdoutLines()), "");
}
