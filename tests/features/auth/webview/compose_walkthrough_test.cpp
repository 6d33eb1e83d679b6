// The compose window in the started program, signed out, as a person uses it: opened from
// the mail tab, written with the toolbar into the real editor page (keys reach the page
// through the view's focus proxy), a contact picked, a file dropped, sent, undone, and
// sent again into the demo's sent folder.

#include "app/core/webview/webview_environment.h"
#include "app/features/mail/ui/compose/compose_overlay.h"
#include "app/features/mail/ui/compose/compose_window.h"
#include "app/features/mail/ui/compose/editor_color_picker_dialog.h"
#include "app/features/mail/ui/compose/html_editor.h"
#include "app/features/mail/ui/compose/html_editor_toolbar.h"
#include "app/features/mail/ui/tab/mail_label_sidebar.h"
#include "app/features/mail/ui/tab/mail_list_screen.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/snack.h"
#include "app/ui/tab_sidebar.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

void click(QWidget *widget, QPoint at = {})
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

void grabStep(ui::RootHost &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty())
        return;
    test::spin(300ms);
    QDir().mkpath(dir);
    window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QString body(mail_ui::ComposeMailWindow *compose)
{
    return compose->bodyHtml().value_or(QString());
}

ui::SnackEntry *shownSnack(ui::RootHost &window, const QString &text)
{
    for (ui::SnackEntry *entry : window.findChildren<ui::SnackEntry *>()) {
        if (entry->isVisible() && entry->snack().message.plainText() == text)
            return entry;
    }
    return nullptr;
}

QStringList snackTexts(ui::RootHost &window)
{
    QStringList texts;
    for (ui::SnackEntry *entry : window.findChildren<ui::SnackEntry *>()) {
        if (entry->isVisible())
            texts << entry->snack().message.plainText();
    }
    return texts;
}

// Types into the page as a person does: the keys go to the widget that takes the
// keyboard for the view.
void typeInPage(mail_ui::HtmlEditor *editor, const QString &text)
{
    QWidget *keys = editor->keyTarget();
    ASSERT_TRUE(keys);
    QTest::keyClicks(keys, text);
}

// Waits until the page answers `script` with true: commands and keys reach the page
// by separate ways, so a step waits for the page to have taken the command.
bool pageSays(mail_ui::HtmlEditor *editor, const QString &script)
{
    return test::spinUntil([&] {
        bool answered = false, value = false;
        editor->evaluate(script, [&](const QVariant &result) {
            answered = true;
            value = result.toBool();
        });
        test::spinUntil([&] { return answered; }, 2s);
        return value;
    }, 5s);
}

} // namespace

TEST(ComposeWalkthrough, ANewUserWritesSendsUndoesAndSendsAgain)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no display: the web view tests run under xvfb-run";
    if (!webview::webEngineRuntimeAvailable())
        GTEST_SKIP() << "Qt WebEngine cannot start: " << webview::webEngineUnavailableReason().toStdString();
    test::TempHome home;
    test::SourceTreeProgram surroundings;
    QTemporaryDir files;
    const QString dropped = files.filePath(QStringLiteral("cabin-map.pdf"));
    {
        QFile file(dropped);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 map");
    }

    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);
    window.resize(1400, 900);
    ASSERT_TRUE(test::spinUntil([&] {
        return test::runningContainer(gate) && !window.findChildren<mail_ui::MailTabScreen *>().isEmpty();
    }, 30s));
    test::spin(300ms);
    for (ui::Route *route : window.routes().mid(1)) {
        if (!route->isClosed())
            route->close();
    }

    // The mail tab, then Compose: an empty window over the tab, its editor page ready.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_3, Qt::ControlModifier);
    mail_ui::MailTabScreen *tab = window.findChildren<mail_ui::MailTabScreen *>().first();
    ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && tab->listScreen() && !tab->listScreen()->rows().isEmpty(); }, 10s));
    click(tab->listScreen()->findChild<ui::QuorinButton *>(QStringLiteral("mailCompose")));
    mail_ui::ComposeMailWindow *compose = mail_ui::ComposeOverlay::instance().window();
    ASSERT_TRUE(compose);
    ASSERT_TRUE(test::spinUntil([&] { return compose->isVisible() && compose->editor()->isReady(); }, 30s))
        << compose->editor()->unavailableReason().toStdString();
    EXPECT_EQ(compose->size(), QSize(660, 660));

    // A contact picked from what "An" finds.
    auto *to = compose->findChild<QLineEdit *>(QStringLiteral("composeInput_To"));
    click(to);
    QTest::keyClicks(to, QStringLiteral("An"));
    auto *suggestions = compose->findChild<QListWidget *>(QStringLiteral("composeSuggestions_To"));
    ASSERT_TRUE(test::spinUntil([&] { return suggestions->isVisible() && suggestions->count() > 0; }, 5s));
    EXPECT_TRUE(suggestions->item(0)->text().startsWith(QStringLiteral("anna.berg@")));
    QTest::keyClick(to, Qt::Key_Return);
    ASSERT_EQ(compose->recipients(0).size(), 1);
    EXPECT_EQ(compose->recipients(0).first().name, QStringLiteral("Anna Berg"));
    EXPECT_FALSE(suggestions->isVisible());

    auto *subject = compose->findChild<QLineEdit *>(QStringLiteral("composeSubject"));
    click(subject);
    QTest::keyClicks(subject, QStringLiteral("Cabin plan"));

    // The body: plain text, then bold from the toolbar, a numbered list, and a colour
    // from the colour dialog.
    click(compose->editor()->keyTarget(), QPoint(40, 20));
    typeInPage(compose->editor(), QStringLiteral("Hello Anna "));
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("Hello Anna")); }, 10s)) << body(compose).toStdString();
    mail_ui::HtmlEditorToolbar *toolbar = compose->toolbar();
    click(toolbar->button(QStringLiteral("bold")));
    EXPECT_TRUE(toolbar->state().bold);
    ASSERT_TRUE(pageSays(compose->editor(), QStringLiteral("document.queryCommandState('bold')")));
    typeInPage(compose->editor(), QStringLiteral("see you"));
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("<b>see you</b>")); }, 10s))
        << body(compose).toStdString();
    click(toolbar->button(QStringLiteral("bold")));
    ASSERT_TRUE(pageSays(compose->editor(), QStringLiteral("!document.queryCommandState('bold')")));
    click(toolbar->button(QStringLiteral("color")));
    auto *dialog = qobject_cast<mail_ui::EditorColorPickerDialog *>(toolbar->menuPanel());
    ASSERT_TRUE(dialog);
    const QColor red(0xF4, 0x43, 0x36);
    click(dialog, dialog->colorRect(1, red).center().toPoint());
    EXPECT_EQ(dialog->markedFontColor(), red);
    QTest::keyClick(compose->editor()->keyTarget(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !toolbar->isMenuOpen(); }, 5s));
    EXPECT_TRUE(compose->isVisible()); // Escape closed only the dialog
    ASSERT_TRUE(pageSays(compose->editor(), QStringLiteral("document.queryCommandValue('foreColor') === 'rgb(244, 67, 54)'")));
    typeInPage(compose->editor(), QStringLiteral(" red"));
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("#f44336"), Qt::CaseInsensitive) ||
                                             body(compose).contains(QStringLiteral("rgb(244, 67, 54)")); }, 10s))
        << body(compose).toStdString();
    QTest::keyClick(compose->editor()->keyTarget(), Qt::Key_Return);
    click(toolbar->button(QStringLiteral("numbered")));
    ASSERT_TRUE(pageSays(compose->editor(), QStringLiteral("document.queryCommandState('insertOrderedList')")));
    typeInPage(compose->editor(), QStringLiteral("Bring boots"));
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("<ol>")) &&
                                             body(compose).contains(QStringLiteral("Bring boots")); }, 10s))
        << body(compose).toStdString();

    // A file dropped on the window becomes a chip with its own name.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped)});
    const QPoint middle = compose->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(compose, &enter);
    auto *dropOverlay = compose->findChild<QLabel *>(QStringLiteral("composeDropOverlay"));
    EXPECT_TRUE(dropOverlay->isVisible());
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(compose, &drop);
    EXPECT_FALSE(dropOverlay->isVisible());
    ASSERT_EQ(compose->attachments().size(), 1);
    EXPECT_EQ(compose->attachments().first().name, QStringLiteral("cabin-map.pdf"));
    EXPECT_EQ(compose->attachments().first().data, QByteArray("%PDF-1.4 map"));
    grabStep(window, QStringLiteral("compose-01-written"));
    const QString written = body(compose);

    // Send: "Mail sent" with Undo; Undo inside the window brings it back as it was.
    click(compose->findChild<ui::QuorinButton *>(QStringLiteral("composeSend")));
    mail_ui::ComposeOverlay &overlay = mail_ui::ComposeOverlay::instance();
    ASSERT_TRUE(test::spinUntil([&] { return !overlay.isOpen() && shownSnack(window, QStringLiteral("Mail sent")); }, 5s))
        << snackTexts(window).join(QStringLiteral(" | ")).toStdString();
    grabStep(window, QStringLiteral("compose-02-sent"));
    ui::SnackEntry *sent = shownSnack(window, QStringLiteral("Mail sent"));
    ASSERT_EQ(sent->actionButtons().size(), 1);
    click(sent->actionButtons().first());
    // The closed window was given up with its page; Undo makes a fresh one.
    ASSERT_TRUE(test::spinUntil([&] {
        compose = overlay.window();
        return compose && compose->isVisible() && compose->editor()->isReady();
    }, 20s));
    subject = compose->findChild<QLineEdit *>(QStringLiteral("composeSubject"));
    EXPECT_EQ(subject->text(), QStringLiteral("Cabin plan"));
    ASSERT_EQ(compose->recipients(0).size(), 1);
    EXPECT_EQ(compose->recipients(0).first().email, QStringLiteral("anna.berg@fjordlight.io"));
    ASSERT_EQ(compose->attachments().size(), 1);
    EXPECT_EQ(compose->attachments().first().name, QStringLiteral("cabin-map.pdf"));
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("<b>see you</b>")); }, 10s))
        << body(compose).toStdString() << " was " << written.toStdString();
    grabStep(window, QStringLiteral("compose-03-undone"));

    // Nothing went out: the demo's sent folder has no such mail yet.
    const auto sentSubjects = [&] {
        QStringList subjects;
        for (const MailEntity &mail : tab->listScreen()->rows())
            subjects << mail.subject().value_or(QString());
        return subjects;
    };
    QTest::keyClick(subject, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return !overlay.isOpen(); }, 5s));
    ui::QuorinButton *sentLabel = tab->sidebar()->sidebar()->buttonFor(QStringLiteral("SENT"));
    ASSERT_TRUE(sentLabel);
    click(sentLabel);
    ASSERT_TRUE(test::spinUntil([&] { return tab->listScreen()->labelId() == QLatin1String("SENT"); }, 5s));
    EXPECT_FALSE(sentSubjects().contains(QStringLiteral("Cabin plan")));
    // After the window for Undo, the sent folder shows it once.
    ASSERT_TRUE(test::spinUntil([&] { return sentSubjects().contains(QStringLiteral("Cabin plan")); }, 15s));
    EXPECT_EQ(sentSubjects().count(QStringLiteral("Cabin plan")), 1);
    grabStep(window, QStringLiteral("compose-04-sent-folder"));
}
