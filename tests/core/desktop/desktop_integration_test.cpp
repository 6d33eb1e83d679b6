/*
 * Registers the program for its URL schemes and for launch at login inside a temporary home, then
 * compares the files written there byte for byte. The fixture first creates a small program file
 * and tells the desktop code where it is; registration then writes the application entry and after
 * it the defaults list. Some calls return a task that the tests wait for, while
 * registerUrlSchemes() does not, so tests wait for the worker and run the event loop before
 * looking. The last tests check Exec quoting and folder choice without the fixture.
 */
#include "app/core/desktop/desktop_entry.h"
#include "app/core/desktop/desktop_worker.h"
#include "app/core/desktop/launch_at_login.h"
#include "app/core/desktop/url_schemes.h"
#include "app/core/errors.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::desktop;

namespace {

// Gives an empty array for a file that cannot be opened, so missing and empty look alike here;
// tests that care about absence ask QFile::exists().
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Creates missing parent folders and replaces old contents. It returns void because ASSERT_TRUE
// can only be used in such functions.
void writeAll(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// A program in the temporary home, in a folder with a space, that xdg-utils can find.
QString makeProgram(const test::TempHome &home, const QString &relative)
{
    const QString path = home.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    // A newly created file is not executable until the owner's execute bit is set.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Runs xdg-mime with the temporary home and no desktop session, so its generic lookup
// of the user's files answers.
QString xdgMimeDefault(const QString &mimeType)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing the two folder lists alone would bring back their standard defaults, such as
    // /usr/share and /etc/xdg, so both are set again below to folders in the temporary home.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
        environment.remove(QString::fromLatin1(name));
    // Only the temporary home's entries take part.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/none"));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/none"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    process.waitForFinished(10'000);
    // Without a registered default the output is empty, and so is the result; trimming drops the
    // line end.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class DesktopIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name contains a space, so every Exec line in these tests needs its quotes to
        // be read correctly.
        program = makeProgram(home, QStringLiteral("my apps/Quorin"));
        setExecutablePath(program);
        setUpLaunchAtLogin(QStringLiteral("Quorin"), program);
    }
    void TearDown() override
    {
        // Queued work may still use the program path and the temporary home, so it has to finish
        // before the settings are cleared and the home goes away.
        detail::waitForDesktopWorker();
        setExecutablePath(QString());
        setUpLaunchAtLogin(QString(), QString());
    }

    // Waits for each scheme before starting the next, which keeps the order of the written entries
    // predictable.
    void registerBoth()
    {
        for (const QString &scheme : urlSchemes())
            test::runAsync(registerUrlScheme(scheme));
    }

    test::TempHome home;
    QString program;
};

} // namespace

TEST_F(DesktopIntegration, RegisteringWritesTheHandlerEntryAndTheDefaults)
{
    registerBoth();
    // Only %1 is replaced by the program path; "%u" stays, as it is the field code through which
    // the desktop passes the opened URL.
    const QString expectedEntry = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quorin\n"
        "Exec=\"%1\" %u\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "MimeType=x-scheme-handler/com.brinvault.plovet;x-scheme-handler/com.brinvault.plovet.slack;\n").arg(program);
    EXPECT_EQ(QString::fromUtf8(readAll(home.filePath(".local/share/applications/quorin.desktop"))), expectedEntry);
    EXPECT_EQ(readAll(home.filePath(".config/mimeapps.list")),
              QByteArray("[Default Applications]\n"
                         "x-scheme-handler/com.brinvault.plovet=quorin.desktop;\n"
                         "x-scheme-handler/com.brinvault.plovet.slack=quorin.desktop;\n"));
    EXPECT_EQ(execProgram(QStringLiteral("\"%1\" %u").arg(program)), program);
    // Launch at login was never switched on, so no autostart entry appears.
    EXPECT_FALSE(QFile::exists(home.filePath(".config/autostart/quorin.desktop")));
}

TEST_F(DesktopIntegration, XdgMimeNamesOurEntryForBothSchemes)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
    // Checked beforehand, so that the name found afterwards can only come from the registration.
    EXPECT_EQ(xdgMimeDefault(QStringLiteral("x-scheme-handler/com.brinvault.plovet")), QString());
    registerBoth();
    for (const QString &scheme : urlSchemes())
        EXPECT_EQ(xdgMimeDefault(QStringLiteral("x-scheme-handler/") + scheme), QStringLiteral("quorin.desktop")) << scheme.toStdString();
}

TEST_F(DesktopIntegration, RegisteringAgainChangesNothingAndKeepsOtherDefaults)
{
    // Starts with a comment, a foreign section, a foreign default and an outdated default for one
    // of the two schemes.
    writeAll(home.filePath(".config/mimeapps.list"),
             "# mine\n[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
             "text/html=browser.desktop;\nx-scheme-handler/com.brinvault.plovet=old.desktop;\n");
    registerBoth();
    const QByteArray entry = readAll(home.filePath(".local/share/applications/quorin.desktop"));
    const QByteArray list = readAll(home.filePath(".config/mimeapps.list"));
    // The outdated line is replaced where it stood, the missing scheme is added after it, and the
    // other lines stay as they were.
    EXPECT_EQ(list, QByteArray("# mine\n[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                               "text/html=browser.desktop;\nx-scheme-handler/com.brinvault.plovet=quorin.desktop;\n"
                               "x-scheme-handler/com.brinvault.plovet.slack=quorin.desktop;\n"));
    registerBoth();
    // This call hands back nothing to wait for, so the worker is drained and the event loop gets a
    // moment before the files are compared.
    registerUrlSchemes();
    detail::waitForDesktopWorker();
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(readAll(home.filePath(".local/share/applications/quorin.desktop")), entry);
    EXPECT_EQ(readAll(home.filePath(".config/mimeapps.list")), list);
}

TEST_F(DesktopIntegration, LaunchAtLoginWritesAndRemovesTheAutostartEntry)
{
    EXPECT_FALSE(test::runAsync(isLaunchAtLoginEnabled()));
    test::runAsync(setLaunchAtLogin(true));
    const QString autostart = home.filePath(".config/autostart/quorin.desktop");
    // Unlike the URL handler entry, this one has no "%u", as a login start passes no URL.
    EXPECT_EQ(QString::fromUtf8(readAll(autostart)),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Quorin\nExec=\"%1\"\nTerminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n").arg(program));
    EXPECT_TRUE(test::runAsync(isLaunchAtLoginEnabled()));
    // Switching it on twice must leave it on, without an error.
    test::runAsync(setLaunchAtLogin(true));
    EXPECT_TRUE(test::runAsync(isLaunchAtLoginEnabled()));

    test::runAsync(setLaunchAtLogin(false));
    EXPECT_FALSE(QFile::exists(autostart));
    EXPECT_FALSE(test::runAsync(isLaunchAtLoginEnabled()));
    test::runAsync(setLaunchAtLogin(false)); // nothing to remove is fine
}

TEST_F(DesktopIntegration, AMovedProgramIsPickedUpByTheNextRegistration)
{
    test::runAsync(setLaunchAtLogin(true));
    const QString moved = makeProgram(home, QStringLiteral("elsewhere/Quorin"));
    // Stands in for a later start of the program from another folder.
    setExecutablePath(moved);
    setUpLaunchAtLogin(QStringLiteral("Quorin"), moved);
    EXPECT_FALSE(test::runAsync(isLaunchAtLoginEnabled())); // still points at the old place

    registerBoth();
    const QByteArray entry = readAll(home.filePath(".local/share/applications/quorin.desktop"));
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"%1\" %u\n").arg(moved).toUtf8()));
    // Only the URL schemes were registered, yet the existing autostart entry now points at the new
    // place too. Where there is no such entry, registering does not create one.
    EXPECT_TRUE(test::runAsync(isLaunchAtLoginEnabled()));
    EXPECT_TRUE(readAll(home.filePath(".config/autostart/quorin.desktop"))
                    .contains(QStringLiteral("Exec=\"%1\"\n").arg(moved).toUtf8()));
}

TEST_F(DesktopIntegration, AnAutostartEntryTheUserSwitchedOffStaysOff)
{
    const QString autostart = home.filePath(".config/autostart/quorin.desktop");
    // The Exec line names the right program, so it is Hidden=true alone that makes the entry count
    // as off.
    const QByteArray switchedOff = QStringLiteral("[Desktop Entry]\nType=Application\nName=Quorin\nExec=\"%1\"\nHidden=true\n")
                                       .arg(program).toUtf8();
    writeAll(autostart, switchedOff);
    EXPECT_FALSE(test::runAsync(isLaunchAtLoginEnabled()));
    registerBoth();
    EXPECT_EQ(readAll(autostart), switchedOff);
}

TEST_F(DesktopIntegration, UnregisteringRemovesOnlyWhatIsOurs)
{
    writeAll(home.filePath(".config/mimeapps.list"), "[Default Applications]\ntext/html=browser.desktop;\n");
    registerBoth();
    test::runAsync(unregisterUrlSchemes());
    EXPECT_FALSE(QFile::exists(home.filePath(".local/share/applications/quorin.desktop")));
    // The list returns to its exact starting text, with the foreign default kept and both scheme
    // lines gone.
    EXPECT_EQ(readAll(home.filePath(".config/mimeapps.list")), QByteArray("[Default Applications]\ntext/html=browser.desktop;\n"));
}

TEST_F(DesktopIntegration, AFailedRegistrationThrowsAndWritesNoDefault)
{
    // A file where the applications folder should be makes the entry unwritable.
    writeAll(home.filePath(".local/share/applications"), "not a folder");
    EXPECT_THROW(test::runAsync(registerUrlScheme(urlSchemes().first())), StateError);
    registerUrlSchemes(); // logs, never throws
    detail::waitForDesktopWorker();
    test::spin(std::chrono::milliseconds(20));
    // The defaults list is written after the entry, so nothing was half-registered.
    EXPECT_FALSE(QFile::exists(home.filePath(".config/mimeapps.list")));
}

TEST(DesktopEntry, ExecArgumentsAreQuotedAndReadBack)
{
    struct Case {
        const char *path;
        const char *quoted;
    };
    // Inside the quotes a dollar sign, a backquote and a double quote each get one backslash. A
    // single backslash becomes four, because it is doubled once for the quoting and again for the
    // string escapes of the entry file. A percent sign is doubled, since a single one begins a
    // field code such as %u.
    const Case cases[] = {
        {"/opt/Quorin/Quorin", R"("/opt/Quorin/Quorin")"},
        {"/home/a b/Quorin", R"("/home/a b/Quorin")"},
        {"/tmp/$HOME`x`\"q\"", R"("/tmp/\$HOME\`x\`\"q\"")"},
        {"/tmp/back\\slash", R"("/tmp/back\\\\slash")"},
        {"/tmp/100%/Quorin", R"("/tmp/100%%/Quorin")"},
    };
    for (const Case &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(quoteExecArgument(path), QString::fromUtf8(c.quoted)) << c.path;
        // Reading back must undo every escape and drop the trailing field code.
        EXPECT_EQ(execProgram(quoteExecArgument(path) + QStringLiteral(" %u")), path) << c.path;
    }
    // An unquoted program ends at the first space, and a quote that never closes gives an empty
    // result.
    EXPECT_EQ(execProgram(QStringLiteral("/usr/bin/quorin %u")), QStringLiteral("/usr/bin/quorin"));
    EXPECT_EQ(execProgram(QStringLiteral("\"/unterminated %u")), QString());
    // A line break would end the Exec line and let the rest be read as a key of its own, so it is
    // refused rather than escaped.
    EXPECT_THROW(quoteExecArgument(QStringLiteral("/tmp/a\nExec=/bin/evil")), FormatError);
}

TEST(DesktopEntry, XdgVariablesChooseTheFoldersAndRelativeOnesAreIgnored)
{
    test::TempHome home;
    EXPECT_EQ(desktopEntryPath(), home.filePath(".local/share/applications/quorin.desktop"));
    EXPECT_EQ(autostartEntryPath(), home.filePath(".config/autostart/quorin.desktop"));
    // The XDG rules accept absolute paths only, so the relative value is passed over and the
    // folder falls back to .config in the home. The path is worked out on each call, so the change
    // takes effect at once.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(mimeAppsListPath(), QDir::cleanPath(home.path()) + QStringLiteral("/.config/mimeapps.list"));
}
