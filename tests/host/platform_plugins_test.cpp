#include "host/media_plugins.h"
#include "host/notifications_plugin.h"
#include "host/system_plugins.h"
#include "tests/peers/notifications/notification_server.h"
#include "tests/support/async_test.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QVideoWidget>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::host;
using namespace std::chrono_literals;

namespace {

// QDesktopServices calls its handler by name through the meta-object system, so open must be a
// slot and the class needs Q_OBJECT. Because the class is declared in a source file, the generated
// moc file is included at the end.
class UrlReceiver : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// Succeeds only if every byte was accepted. Opening for writing truncates, so a short value such
// as "0" leaves nothing of an earlier "1200". The file is closed on return, which flushes it
// before the plug-in reads it.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

TEST(PlatformPlugins, TheUrlLauncherOpensThroughTheDesktopsHandlerOfTheScheme)
{
    UrlReceiver receiver;
    // The registration is process-wide and points at a local object, so it is removed again before
    // the receiver goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("quorin-test"), &receiver, "open");
    UrlLauncherPlugin launcher;
    EXPECT_TRUE(launcher.launch(QUrl(QStringLiteral("quorin-test://callback?code=1"))));
    EXPECT_FALSE(launcher.launch(QUrl())) << "an empty address opens nothing";
    EXPECT_FALSE(launcher.launch(QUrl(QStringLiteral("no-scheme-here"))));
    QDesktopServices::unsetUrlHandler(QStringLiteral("quorin-test"));
    // Exactly one entry: neither of the refused addresses reached the handler.
    ASSERT_EQ(receiver.opened.size(), 1);
    EXPECT_EQ(receiver.opened.front(), QUrl(QStringLiteral("quorin-test://callback?code=1")));
}

TEST(PlatformPlugins, TheClipboardKeepsTextAndEveryFormItWasGiven)
{
    ClipboardPlugin clipboard;
    // The umlaut checks that text outside ASCII survives. It is read back through Qt's clipboard
    // as well as the plug-in, so a private copy inside the plug-in would not be enough to pass.
    clipboard.setText(QStringLiteral("Plan für morgen"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Plan für morgen"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("Plan für morgen"));

    clipboard.setData({{QStringLiteral("text/html"), QByteArray("<b>x</b>")},
                       {QStringLiteral("application/x-quorin-task"), QByteArray("{\"id\":7}")}});
    EXPECT_EQ(clipboard.data(QStringLiteral("text/html")), QByteArray("<b>x</b>"));
    EXPECT_EQ(clipboard.data(QStringLiteral("application/x-quorin-task")), QByteArray("{\"id\":7}"));
    EXPECT_TRUE(clipboard.formats().contains(QStringLiteral("application/x-quorin-task")));
    // A form that was not supplied comes back as empty bytes, not as an error.
    EXPECT_TRUE(clipboard.data(QStringLiteral("image/png")).isEmpty());
    EXPECT_TRUE(clipboard.text().isEmpty()) << "new forms replace the text";
}

TEST(PlatformPlugins, TheTimeZoneIsTheZoneTheSystemNames)
{
    const QByteArray saved = qgetenv("TZ");
    TimeZonePlugin zone;
    // The same plug-in object answers for both names, so it has to look the zone up on each call;
    // a value remembered from the first call would fail on the second.
    for (const char *name : {"Asia/Tokyo", "America/Sao_Paulo"}) {
        qputenv("TZ", name);
        EXPECT_EQ(zone.localTimeZone(), QString::fromLatin1(name));
    }
    qputenv("TZ", saved);
}

TEST(PlatformPlugins, ScreenInfoListsEveryScreenWithOnePrimary)
{
    ScreenInfoPlugin info;
    const auto screens = info.screens();
    // Fatal, like the check for an empty list, because the code below dereferences an element of
    // it.
    ASSERT_EQ(screens.size(), size_t(QGuiApplication::screens().size()));
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(std::count_if(screens.begin(), screens.end(), [](const auto &s) { return s.primary; }), 1);
    const QScreen *primary = QGuiApplication::primaryScreen();
    const auto first = std::find_if(screens.begin(), screens.end(), [](const auto &s) { return s.primary; });
    EXPECT_EQ(first->name, primary->name());
    EXPECT_EQ(first->geometry, primary->geometry());
    EXPECT_FALSE(first->geometry.isEmpty());
    // The work area is the screen minus panels and docks, so it may equal the full geometry but
    // never reach beyond it.
    EXPECT_TRUE(first->geometry.contains(first->workArea));
    EXPECT_GT(first->dpi, 0.0);
}

// Qt's own signals of a screen become the plug-in's changes, for as long as the token lives.
TEST(PlatformPlugins, ScreenInfoTellsOfAChangeOfAScreen)
{
    ScreenInfoPlugin info;
    QScreen *primary = QGuiApplication::primaryScreen();
    int changes = 0;
    auto subscription = info.listen([&] { ++changes; });
    // Emitting the signal with the current value changes nothing on the screen, so the plug-in
    // must report the signal itself without comparing old and new values.
    Q_EMIT primary->logicalDotsPerInchChanged(primary->logicalDotsPerInch());
    EXPECT_EQ(changes, 1);
    Q_EMIT primary->availableGeometryChanged(primary->availableGeometry());
    EXPECT_EQ(changes, 2);
    // Releasing the token ends the subscription. The geometry signal that follows must leave the
    // count at 2.
    subscription.reset();
    Q_EMIT primary->geometryChanged(primary->geometry());
    EXPECT_EQ(changes, 2);
}

TEST(PlatformPlugins, BrightnessIsReadFromTheBacklightDevice)
{
    // The directory stands in for the system's backlight folder, so the test needs no real device
    // and cannot dim the screen.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // With no device directory inside, reading gives no value, setting reports failure and a
    // reason is available.
    ScreenBrightnessPlugin none(root.path());
    EXPECT_FALSE(none.brightness());
    EXPECT_FALSE(none.unavailableReason().isEmpty());
    EXPECT_FALSE(none.setBrightness(0.5));

    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("intel_backlight")));
    struct Case {
        QByteArray value, maximum;
        std::optional<double> expected;
    };
    // Brightness is value divided by maximum: 300 of 1200 gives 0.25, and the trailing newline is
    // tolerated. Zero brightness is a valid 0.0, whereas a maximum of 0 would mean dividing by
    // zero and text is not a number, so both give no value.
    const Case cases[] = {{"300\n", "1200\n", 0.25}, {"1200", "1200", 1.0}, {"0", "937", 0.0}, {"5", "0", std::nullopt},
                          {"abc", "100", std::nullopt}};
    // Created after the device directory exists and kept for all cases, so each call has to read
    // the files afresh.
    ScreenBrightnessPlugin backlight(root.path());
    for (const Case &c : cases) {
        ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("intel_backlight/brightness")), c.value));
        ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("intel_backlight/max_brightness")), c.maximum));
        EXPECT_EQ(backlight.brightness(), c.expected) << c.value.constData() << "/" << c.maximum.constData();
    }
    EXPECT_TRUE(backlight.unavailableReason().isEmpty());
}

TEST(PlatformPlugins, SqliteNamesTheLibraryItCarries)
{
    SqlitePlugin sqlite;
    // The pattern is anchored at both ends and accepts only three numeric parts starting with 3,
    // such as 3.45.1.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^3\\.\\d+\\.\\d+$")).match(sqlite.libraryVersion()).hasMatch())
        << sqlite.libraryVersion().toStdString();
}

TEST(PlatformPlugins, ConnectivityAnswersFromTheNetworkMonitor)
{
    ConnectivityPlugin connectivity;
    EXPECT_TRUE(connectivity.unavailableReason().isEmpty()) << connectivity.unavailableReason().toStdString();
    // The state must already be known on the first question, without waiting for a change to be
    // reported.
    EXPECT_NE(connectivity.state(), engine::Connectivity::State::unknown);
}

TEST(PlatformPlugins, AFileDropDeliversItsLocalFilesAndRefusesOtherDrops)
{
    QWidget window;
    window.resize(200, 100);
    FileDropPlugin drop(&window);
    // The test never enables drops itself, so constructing the plug-in must have done it.
    EXPECT_TRUE(window.acceptDrops());
    QList<QStringList> delivered;
    auto subscription = drop.listen([&](const QStringList &paths) { delivered << paths; });

    // A drag that offers only a web address is turned away on entry. The mime object stays owned
    // by the test, and the events merely point to it, so it has to outlive them.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/a.png"))});
    QDragEnterEvent enterWeb(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enterWeb);
    EXPECT_FALSE(enterWeb.isAccepted());

    QMimeData files;
    // A mixed drag is accepted because it holds local files, and the web address between them is
    // left out of the delivery.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")), QUrl(QStringLiteral("https://example.com/c")),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    // Sent straight to the window without a preceding enter event, so the drop handler has to
    // filter for itself.
    QDropEvent droppedWeb(QPointF(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &droppedWeb);

    ASSERT_EQ(delivered.size(), 1);
    // Paths arrive in drag order as plain local paths, with the space in the second name intact.
    EXPECT_EQ(delivered.front(), (QStringList{QStringLiteral("/tmp/b.txt"), QStringLiteral("/tmp/a b.pdf")}));
    subscription.reset();
    QApplication::sendEvent(&window, &dropped);
    EXPECT_EQ(delivered.size(), 1) << "a dropped subscription hears nothing";
}

TEST(PlatformPlugins, TheFileDialogAnswersWithTheChoiceOrNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeFile(file, "x"));
    QWidget window;
    FileSelectorPlugin selector(&window);
    // A closed dialog is deleted later: the open one is the visible one.
    const auto openDialog = [&]() -> QFileDialog * {
        // Returns null while no dialog is visible, so callers either assert on the result or spin
        // until one appears.
        for (QFileDialog *dialog : window.findChildren<QFileDialog *>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    };

    QList<QStringList> answers;
    QObject context;
    FileSelectorPlugin::Options options;
    options.title = QStringLiteral("Attach");
    options.initialDirectory = folder.path();
    selector.openFiles(options, &context, [&](const QStringList &paths) { answers << paths; });
    // The dialog is already visible when openFiles returns, which means the call does not block
    // until the user has chosen.
    QFileDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Attach"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->selectFile(file);
    // QFileDialog makes accept() protected while QDialog has it public. The cast only gets past
    // the access check; the call is virtual and still runs the file dialog's own version.
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.front(), QStringList{file});

    options.suggestedName = QStringLiteral("report.pdf");
    selector.saveFile(options, &context, [&](const QStringList &paths) { answers << paths; });
    // The closed open-file dialog may linger, so the new one is recognised by its save mode.
    ASSERT_TRUE(test::spinUntil([&] { return openDialog() && openDialog()->acceptMode() == QFileDialog::AcceptSave; }));
    openDialog()->reject();
    ASSERT_EQ(answers.size(), 2);
    EXPECT_TRUE(answers.back().isEmpty()) << "a cancelled dialog answers with no path";

    {
        // This context is destroyed at the end of the block while the dialog is still open.
        // Accepting the dialog afterwards must not run the callback, so the number of answers
        // stays at 2.
        QObject gone;
        selector.chooseDirectory(options, &gone, [&](const QStringList &paths) { answers << paths; });
    }
    ASSERT_TRUE(test::spinUntil([&] { return openDialog() && openDialog()->fileMode() == QFileDialog::Directory; }));
    static_cast<QDialog *>(openDialog())->accept();
    EXPECT_EQ(answers.size(), 2) << "the caller went before the answer";
}

TEST(PlatformPlugins, VideoIsOfferedOnlyWhereTheMediaBackendDecodesIt)
{
    VideoLibrariesPlugin libraries;
    VideoOutputPlugin output;
    // Whether video can be decoded depends on the machine, so the rest of the test follows this
    // answer instead of assuming one. Both plug-ins must agree with it in giving or withholding a
    // reason.
    const bool decodes = !libraries.videoDecoders().isEmpty();
    EXPECT_EQ(libraries.unavailableReason().isEmpty(), decodes);
    EXPECT_EQ(output.unavailableReason().isEmpty(), decodes);
    QWidget parent;
    // An empty address produces no widget, whether or not the backend can decode.
    EXPECT_EQ(output.createOutput(QUrl(), &parent), nullptr);
    // The file does not exist, yet with a decoding backend a widget is still expected: creation
    // does not depend on the media being readable.
    QWidget *view = output.createOutput(QUrl::fromLocalFile(QStringLiteral("/nonexistent/clip.mp4")), &parent);
    if (!decodes) {
        EXPECT_EQ(view, nullptr) << "no player is made over a backend that cannot decode";
        return;
    }
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), &parent);
    EXPECT_NE(qobject_cast<QVideoWidget *>(view), nullptr);
}

TEST(PlatformPlugins, NotificationsShowOnTheServiceAndReportClicksOfTheirOwn)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus: run under dbus-run-session";
    testpeer::NotificationServer server;
    ASSERT_TRUE(server.start()) << "could not own the notification service name";

    NotificationsPlugin notifications;
    QList<quint32> clicks;
    auto subscription = notifications.listenForClicks([&](quint32 id) { clicks << id; });
    QObject context;
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // id. A single optional could not tell a failed notification from an answer still to come.
    std::optional<std::optional<quint32>> shown;
    engine::Notifications::Notification notification;
    notification.title = QStringLiteral("Ann Lee");
    notification.body = QStringLiteral("<a href=\"x\">plan</a> & more");
    notification.iconUri = QStringLiteral("file:///opt/quorin/logo.png");
    notification.picturePath = QStringLiteral("/tmp/pic one.png");
    notifications.show(notification, &context, [&](std::optional<quint32> id) { shown = id; });
    // The answer makes a round trip over D-Bus, so it is awaited, with a generous limit for a slow
    // machine.
    ASSERT_TRUE(test::spinUntil([&] { return shown.has_value(); }, 10s));
    ASSERT_TRUE(shown->has_value());
    ASSERT_EQ(server.shown().size(), 1);
    const testpeer::ShownNotification seen = server.shown().front();
    EXPECT_EQ(seen.id, **shown);
    EXPECT_EQ(seen.appName, QStringLiteral("Quorin"));
    EXPECT_EQ(seen.appIcon, notification.iconUri);
    EXPECT_EQ(seen.summary, QStringLiteral("Ann Lee"));
    // Notification bodies may be interpreted as markup, so the plug-in escapes the text: the link
    // tag and the ampersand must show up literally instead of turning into a link.
    EXPECT_EQ(seen.body, QStringLiteral("&lt;a href=&quot;x&quot;&gt;plan&lt;/a&gt; &amp; more"));
    // Actions are sent as pairs of key and label, so these two strings describe a single action;
    // its key is the one invoked below.
    EXPECT_EQ(seen.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
    // A plain file path is turned into a file address for the image hint.
    EXPECT_EQ(seen.hints.value(QStringLiteral("image-path")).toString(), QStringLiteral("file:///tmp/pic one.png"));

    // An id the plug-in never showed is clicked first. If it were reported, it would arrive ahead
    // of the genuine click and spoil the exact list compared at the end.
    server.invokeAction(**shown + 100, QStringLiteral("default"));
    server.invokeAction(**shown, QStringLiteral("default"));
    ASSERT_TRUE(test::spinUntil([&] { return !clicks.isEmpty(); }, 5s));
    (void)test::spinUntil([] { return false; }, 100ms); // a wrong click would arrive by now
    EXPECT_EQ(clicks, QList<quint32>{**shown}) << "only a click on a notification it showed";
}

#include "platform_plugins_test.moc"
