// The compose window in the started program, signed out, as a person uses it: opened from
// the mail tab, written with the toolbar into the real editor page (keys reach the page
// through the view's focus proxy), a contact picked, a file dropped, sent, undone, and
// sent again into the demo's sent folder.

#include "tests/features/auth/webview/embedded_view_support.h"
#include "app/core/flags/app_flags.h"
#include "app/core/webview/webview_environment.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/application/mail_compose.h"
#include "app/features/mail/application/mail_draft_list_controller.h"
#include "app/features/mail/data/mime/mime_message.h"
#include "app/features/mail/ui/body/mail_body_web_view.h"
#include "app/features/mail/ui/compose/compose_overlay.h"
#include "app/features/mail/ui/compose/compose_window.h"
#include "app/features/mail/ui/compose/editor_color_picker_dialog.h"
#include "app/features/mail/ui/compose/html_editor.h"
#include "app/features/mail/ui/compose/html_editor_scripts.h"
#include "app/features/mail/ui/compose/html_editor_toolbar.h"
#include "app/features/mail/ui/tab/mail_label_sidebar.h"
#include "app/features/mail/ui/tab/mail_list_screen.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/snack.h"
#include "app/ui/text_label.h"
#include "app/ui/tab_sidebar.h"
#include "app/ui/ui_metrics.h"
#include "app/core/google/batch_requests.h"
#include "tests/features/mail/mail_fixtures.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/stored_calendar_home.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QScopeGuard>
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

// Types `text` as a keyboard would, letters beyond ASCII included.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(widget, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The routes over the shell closed and the window active, Control+3: the mail tab.
mail_ui::MailTabScreen *showMailTab(ui::RootHost &window)
{
    test::spin(300ms);
    for (ui::Route *route : window.routes().mid(1)) {
        if (!route->isClosed())
            route->close();
    }
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        ADD_FAILURE() << "the window is not active";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_3, Qt::ControlModifier);
    return window.findChildren<mail_ui::MailTabScreen *>().first();
}

// Compose pressed in the tab's list: the window once its editor page is ready.
mail_ui::ComposeMailWindow *composeFrom(ui::RootHost &window, mail_ui::MailTabScreen *tab)
{
    click(tab->listScreen()->findChild<ui::QuorinButton *>(QStringLiteral("mailCompose")));
    mail_ui::ComposeMailWindow *shown = mail_ui::ComposeOverlay::instance().window();
    if (!shown || !test::spinUntil([&] { return shown->isVisible() && shown->editor()->isReady(); }, 30s)) {
        ADD_FAILURE() << (shown ? shown->editor()->unavailableReason().toStdString() : "no compose window");
        return nullptr;
    }
    // Without a window manager the web view's first showing can leave the window
    // inactive; a person's window stays the active one.
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        ADD_FAILURE() << "the window is not active";
    return shown;
}

// The signed-out program in its mail tab, its window active, for the steps of a test.
class ComposeInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = test::embeddedViewsUnavailable())
            GTEST_SKIP() << *reason;
        gate = test::startProgram(window, plugins, owner, modules);
        window.resize(1400, 900);
        ASSERT_TRUE(test::spinUntil([&] {
            return test::runningContainer(gate) && !window.findChildren<mail_ui::MailTabScreen *>().isEmpty();
        }, 30s));
        tab = showMailTab(window);
        ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && tab->listScreen() && tab->listScreen()->rows().size() > 20; }, 10s));
    }

    // Compose pressed in the mail list; the window once its editor page is ready.
    mail_ui::ComposeMailWindow *compose() { return composeFrom(window, tab); }

    test::TempHome home;
    test::SourceTreeProgram surroundings;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = nullptr;
    mail_ui::MailTabScreen *tab = nullptr;
};

} // namespace

// The first walkthrough, in the program started as every test of this file starts it.
using ComposeWalkthrough = ComposeInProgram;

TEST_F(ComposeWalkthrough, ANewUserWritesSendsUndoesAndSendsAgain)
{
    QTemporaryDir files;
    const QString dropped = files.filePath(QStringLiteral("cabin-map.pdf"));
    {
        QFile file(dropped);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 map");
    }

    // The mail tab, then Compose: an empty window over the tab, its editor page ready.
    mail_ui::ComposeMailWindow *compose = this->compose();
    ASSERT_TRUE(compose);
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
    click(compose->findChild<QWidget *>(QStringLiteral("composeSubjectField")));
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
    // The window comes back with what it held, in the editor page it kept.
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
    // The window came back with its recipient and subject: the keyboard is in the body,
    // where Control+Enter sends.
    ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() == compose->editor()->keyTarget(); }, 5s))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() + " " +
                                              QApplication::focusWidget()->metaObject()->className()
                                        : std::string("no focus"));
    QWidget *page = compose->editor()->keyTarget();
    QTest::keyPress(page, Qt::Key_Control);
    test::spin(200ms);
    QTest::keyClick(page, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyRelease(page, Qt::Key_Control);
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

namespace {

// What the screen shows of `area` (in the window's coordinates): the composed picture the
// X server holds, web views and widgets together, not what any one widget paints.
QImage onScreen(ui::RootHost &window, const QRect &area)
{
    test::spin(400ms);
    return window.screen()->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height()).toImage();
}

// The share of pixels of `image` that differ from `color` by more than a rounding.
double shareUnlike(const QImage &image, const QColor &color)
{
    qsizetype unlike = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            if (std::abs(seen.red() - color.red()) > 3 || std::abs(seen.green() - color.green()) > 3
                || std::abs(seen.blue() - color.blue()) > 3)
                ++unlike;
        }
    }
    return image.isNull() ? 1.0 : double(unlike) / double(qsizetype(image.width()) * image.height());
}

QColor pageColor(mail_ui::HtmlEditor *editor, const QString &script)
{
    QString css;
    test::spinUntil([&] {
        bool answered = false;
        editor->evaluate(script, [&](const QVariant &value) {
            css = value.toString();
            answered = true;
        });
        test::spinUntil([&] { return answered; }, 2s);
        return css.startsWith(QLatin1String("rgb"));
    }, 10s);
    const QStringList parts = css.mid(css.indexOf(QLatin1Char('(')) + 1).chopped(1).split(QLatin1Char(','));
    return parts.size() >= 3 ? QColor(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt()) : QColor();
}

} // namespace

TEST_F(ComposeInProgram, OverAnOpenMailThePersonSeesOnlyTheEditorWhereTheWindowLiesOverTheBody)
{
    // 1. In a window of the first start's size, a mail opened in the mail tab: its
    // body's page in the details pane.
    window.resize(1280, 720);
    test::spin(300ms);
    const int row = test::rowWithSubject(tab->listScreen(), QStringLiteral("RE: Baltic Hotels rebrand \u2014 kickoff agenda"));
    ASSERT_GE(row, 0);
    test::clickRow(tab->listScreen(), row);
    mail_ui::MailBodyWebView *mailBody = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (auto *view : window.findChildren<mail_ui::MailBodyWebView *>()) {
            if (view->isVisible() && view->isLoaded() && view->embeddedView() && view->height() > 20)
                mailBody = view;
        }
        return mailBody != nullptr;
    }, 20s));
    const QRect bodyArea(mailBody->mapTo(&window, mailBody->webViewGeometry().topLeft()), mailBody->webViewGeometry().size());

    // 2. Compose: the window lies over the right part of the body.
    mail_ui::ComposeMailWindow *compose = this->compose();
    ASSERT_TRUE(compose);
    QWidget *editorView = compose->editor()->keyTarget();
    ASSERT_TRUE(editorView);
    const QRect editorArea(compose->editor()->mapTo(&window, QPoint(0, 0)), compose->editor()->size());
    // Below its first line the empty editor holds no text: only its own background may
    // show there.
    const QRect overlap = editorArea.adjusted(8, 40, -8, -8).intersected(bodyArea);
    ASSERT_GT(overlap.width() * overlap.height(), 4000) << "the body must lie under the editor";
    const QColor editing = pageColor(compose->editor(), QStringLiteral("getComputedStyle(document.body).backgroundColor"));
    ASSERT_TRUE(editing.isValid());
    EXPECT_LT(shareUnlike(onScreen(window, overlap), editing), 0.01) << "the mail's body shows through the editor";

    // 3. Typing in the editor: the words show, and still nothing of the mail beneath.
    click(editorView, QPoint(40, 20));
    typeInPage(compose->editor(), QStringLiteral("Notes for the kickoff"));
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("Notes for the kickoff")); }, 10s));
    EXPECT_LT(shareUnlike(onScreen(window, overlap), editing), 0.01) << "the mail's body shows through the editor";
    const QRect typed(editorArea.topLeft() + QPoint(8, 4), QSize(editorArea.width() / 2, 40));
    EXPECT_GT(shareUnlike(onScreen(window, typed), editing), 0.02) << "the typed words are on the screen";

    // 4. Escape closes the window: the body's page is on the screen there again.
    QTest::keyClick(editorView, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !mail_ui::ComposeOverlay::instance().isOpen(); }, 5s));
    EXPECT_GT(shareUnlike(onScreen(window, overlap), editing), 0.5) << "the mail's body shows again once the window is closed";
}

TEST_F(ComposeInProgram, APersonLinksWordsEditsTheLinkRemovesItAndCannotLinkAScript)
{
    mail_ui::ComposeMailWindow *compose = this->compose();
    ASSERT_TRUE(compose);
    mail_ui::HtmlEditorToolbar *toolbar = compose->toolbar();
    QWidget *page = compose->editor()->keyTarget();
    click(page, QPoint(40, 20));
    typeInPage(compose->editor(), QStringLiteral("The rooms are here"));
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("rooms are here")); }, 10s));
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(page, Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_TRUE(pageSays(compose->editor(), QStringLiteral("window.getSelection().toString() === 'here'")));

    const auto openPanel = [&]() -> QLineEdit * {
        click(toolbar->button(QStringLiteral("link")));
        if (!test::spinUntil([&] { return toolbar->isMenuOpen() && toolbar->menuPanel(); }, 5s))
            return nullptr;
        return toolbar->menuPanel()->findChild<QLineEdit *>(QStringLiteral("editorLinkAddress"));
    };
    const auto retype = [](QLineEdit *field, const QString &text) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };

    // 1. A script address is refused where it was typed; the words stay plain.
    QLineEdit *address = openPanel();
    ASSERT_TRUE(address);
    EXPECT_TRUE(address->text().isEmpty());
    EXPECT_FALSE(toolbar->menuPanel()->findChild<QWidget *>(QStringLiteral("editorLinkRemove")));
    retype(address, QStringLiteral("javascript:alert(document.cookie)"));
    ASSERT_TRUE(toolbar->isMenuOpen());
    EXPECT_TRUE(toolbar->menuPanel()->findChild<QLabel *>(QStringLiteral("editorLinkProblem"))->isVisible());
    test::spin(300ms);
    EXPECT_FALSE(body(compose).contains(QStringLiteral("<a"))) << body(compose).toStdString();

    // 2. A bare web address links the selected words over https.
    retype(address, QStringLiteral("harbourhall.example/rooms"));
    ASSERT_TRUE(test::spinUntil([&] { return !toolbar->isMenuOpen(); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] {
        return body(compose).contains(QStringLiteral("<a href=\"https://harbourhall.example/rooms\">here</a>"));
    }, 10s)) << body(compose).toStdString();

    // 3. With the caret in the link the panel edits it: a mail address replaces the web one.
    QTest::keyClick(page, Qt::Key_Left);
    QTest::keyClick(page, Qt::Key_Right);
    address = openPanel();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->text(), QStringLiteral("https://harbourhall.example/rooms"));
    retype(address, QStringLiteral("tom@harbourline.example"));
    ASSERT_TRUE(test::spinUntil([&] {
        return body(compose).contains(QStringLiteral("<a href=\"mailto:tom@harbourline.example\">here</a>"));
    }, 10s)) << body(compose).toStdString();
    EXPECT_FALSE(body(compose).contains(QStringLiteral("harbourhall.example")));

    // 4. Remove link leaves the words.
    QTest::keyClick(page, Qt::Key_Left);
    QTest::keyClick(page, Qt::Key_Right);
    address = openPanel();
    ASSERT_TRUE(address);
    click(toolbar->menuPanel()->findChild<ui::QuorinButton *>(QStringLiteral("editorLinkRemove")));
    ASSERT_TRUE(test::spinUntil([&] { return !body(compose).contains(QStringLiteral("<a")); }, 10s)) << body(compose).toStdString();
    EXPECT_TRUE(body(compose).contains(QStringLiteral("rooms are here")));
    grabStep(window, QStringLiteral("compose-link"));
}

TEST_F(ComposeInProgram, AComposedMailReadsBackWithEncodedNamesAndItsPictureAsAnInlinePart)
{
    QTemporaryDir files;
    const QString pdfName = QString::fromUtf8("Översikt – plan.pdf");
    const QString pngName = QString::fromUtf8("Skiss – bageri.png");
    const QByteArray pdf("%PDF-1.4 bageri");
    QByteArray png;
    {
        QImage picture(6, 4, QImage::Format_RGB32);
        picture.fill(QColor(0xF4, 0x43, 0x36));
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        QFile pdfFile(files.filePath(pdfName)), pngFile(files.filePath(pngName));
        ASSERT_TRUE(pdfFile.open(QIODevice::WriteOnly) && pngFile.open(QIODevice::WriteOnly));
        pdfFile.write(pdf);
        pngFile.write(png);
    }
    // The MIME text of every draft the window hands over, as it was built.
    QList<QByteArray> written;
    state::ProviderSubscription drafts = test::runningContainer(gate)->providers().listen(
        mailDraftListControllerProvider, [&](const auto *, const auto &next) {
            if (const QList<MailEntity> *list = next.valueOrNull()) {
                for (const MailEntity &draft : *list) {
                    if (draft.gmailMessage && draft.gmailMessage->raw)
                        written << QByteArray::fromBase64(draft.gmailMessage->raw->toLatin1(), QByteArray::Base64UrlEncoding);
                }
            }
        });

    mail_ui::ComposeMailWindow *compose = this->compose();
    ASSERT_TRUE(compose);
    // A contact whose name goes beyond ASCII, picked from what "Elin" finds.
    auto *to = compose->findChild<QLineEdit *>(QStringLiteral("composeInput_To"));
    click(to);
    QTest::keyClicks(to, QStringLiteral("Elin"));
    auto *suggestions = compose->findChild<QListWidget *>(QStringLiteral("composeSuggestions_To"));
    ASSERT_TRUE(test::spinUntil([&] { return suggestions->isVisible() && suggestions->count() > 0; }, 5s));
    QTest::keyClick(to, Qt::Key_Return);
    ASSERT_EQ(compose->recipients(0).size(), 1);
    const QString subjectText = QString::fromUtf8("Smörgåstårta – fredag ☕ och en längre rad som bryts i flera kodade ord");
    auto *subject = compose->findChild<QLineEdit *>(QStringLiteral("composeSubject"));
    click(compose->findChild<QWidget *>(QStringLiteral("composeSubjectField")));
    typeText(subject, subjectText);

    // The body with a picture put in through the toolbar's file chooser.
    click(compose->editor()->keyTarget(), QPoint(40, 20));
    typeInPage(compose->editor(), QStringLiteral("Hej Elin, se skissen: "));
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("se skissen")); }, 10s));
    // The chooser runs its own loop inside the click: a Return that a busy machine hands to
    // the name field's completion list instead is pressed again, and a chooser that still
    // stays open is closed so the test fails instead of waiting for ever.
    int presses = 0;
    bool gaveUp = false;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name)
            return;
        // Qt's own chooser: its completion list can take typed keys on a busy machine, so
        // a name that did not arrive whole is put in again before each Return.
        if (presses == 0)
            typeText(name, files.filePath(pngName));
        else if (name->text() != files.filePath(pngName))
            name->setText(files.filePath(pngName));
        if (++presses > 50) {
            gaveUp = true;
            dialog->reject();
            return;
        }
        QTest::keyClick(name, Qt::Key_Return);
    });
    chooser.start(200);
    click(compose->toolbar()->button(QStringLiteral("image")));
    chooser.stop();
    ASSERT_FALSE(gaveUp) << "the file chooser did not take the picture's path";
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("<img")); }, 15s)) << presses;

    // A file dropped on the window.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(files.filePath(pdfName))});
    const QPoint middle = compose->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(compose, &enter);
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(compose, &drop);
    ASSERT_EQ(compose->attachments().size(), 1);

    // Escape: the window goes, its content kept as a draft built into a message.
    QTest::keyClick(compose->editor()->keyTarget(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !mail_ui::ComposeOverlay::instance().isOpen() && !written.isEmpty(); }, 10s));
    const QByteArray text = written.first();
    const QByteArray head = text.left(text.indexOf("\r\n\r\n"));
    EXPECT_TRUE(std::all_of(head.cbegin(), head.cend(), [](char c) { return uchar(c) < 0x80; })) << head.toStdString();
    EXPECT_TRUE(head.contains("=?")) << "names and subject beyond ASCII travel as encoded words";

    const std::optional<MimeMessage> mail = MimeMessage::parse(text);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject(), subjectText);
    EXPECT_EQ(mail->to(), (QList<MimeAddress>{{QString::fromUtf8("Elin Åberg"), QStringLiteral("elin@ugnenbageri.se")}}));
    const std::function<const MimePartInfo *(const MimePartInfo &, const QString &)> find =
        [&](const MimePartInfo &part, const QString &type) -> const MimePartInfo * {
        if (part.mediaType == type)
            return &part;
        for (const MimePartInfo &child : part.children) {
            if (const MimePartInfo *found = find(child, type))
                return found;
        }
        return nullptr;
    };
    const MimePartInfo root = mail->root();
    const MimePartInfo *related = find(root, QStringLiteral("multipart/related"));
    ASSERT_TRUE(related);
    ASSERT_EQ(related->children.size(), 2);
    const MimePartInfo &html = related->children.at(0);
    const MimePartInfo &picture = related->children.at(1);
    EXPECT_EQ(html.mediaType, QStringLiteral("text/html"));
    ASSERT_TRUE(picture.contentId);
    EXPECT_TRUE(QString::fromUtf8(html.body).contains(QStringLiteral("src=\"cid:") + *picture.contentId + QLatin1Char('"')))
        << html.body.toStdString();
    EXPECT_FALSE(html.body.contains("base64,")) << "the picture travels as its own part";
    EXPECT_EQ(picture.mediaType, QStringLiteral("image/png"));
    EXPECT_EQ(picture.disposition, QStringLiteral("inline"));
    EXPECT_EQ(picture.fileName, pngName);
    EXPECT_EQ(picture.body, png);
    const MimePartInfo *attached = find(root, QStringLiteral("application/pdf"));
    ASSERT_TRUE(attached);
    EXPECT_EQ(attached->disposition, QStringLiteral("attachment"));
    EXPECT_EQ(attached->fileName, pdfName);
    EXPECT_EQ(attached->body, pdf);
}

TEST_F(ComposeInProgram, ANewMailStartsWithItsAccountsSignatureWhichTheMenuAndTheFromAccountChange)
{
    // The stored signatures of a user whose Gmail account starts with the second one and
    // whose Outlook account has none.
    state::ProviderContainer &providers = test::runningContainer(gate)->providers();
    MailComposeServices services = *providers.read(mailComposeServicesProvider);
    const QList<ComposeSignature> signatures{{0, QStringLiteral("<b>Maya</b> at Fjordlight")},
                                             {3, QStringLiteral("Maya L.<img src=x onerror=\"quorinPost('onKeyDown', 13)\"> · call me")}};
    const QList<MailUserEntity> accounts = services.mailAccounts();
    ASSERT_EQ(accounts.size(), 2);
    services.signatures = [signatures] { return signatures; };
    services.defaultSignature = [gmail = accounts.first().email](const QString &email) {
        return email == gmail ? std::optional<qint64>(3) : std::nullopt;
    };
    providers.notifier(mailComposeServicesProvider)->setServices(services);

    mail_ui::ComposeMailWindow *compose = this->compose();
    ASSERT_TRUE(compose);
    const QString blocks = QStringLiteral("document.querySelectorAll('#quorin_signature').length");
    const auto block = [&] {
        QString html;
        bool answered = false;
        compose->editor()->evaluate(QStringLiteral("(function () { const b = document.getElementById('quorin_signature');"
                                                   " return b ? b.innerHTML : 'none'; })()"),
                                    [&](const QVariant &value) {
                                        html = value.toString();
                                        answered = true;
                                    });
        test::spinUntil([&] { return answered; }, 5s);
        return html;
    };
    // 1. The Gmail account's own signature, made safe, below an empty line for the text.
    ASSERT_TRUE(test::spinUntil([&] { return block().contains(QStringLiteral("call me")); }, 10s)) << block().toStdString();
    EXPECT_FALSE(block().contains(QStringLiteral("onerror")));
    EXPECT_TRUE(pageSays(compose->editor(), blocks + QStringLiteral(" === 1")));
    EXPECT_FALSE(compose->isChanged());

    // 2. The menu: "None" and a caption per signature; the first replaces the block.
    mail_ui::HtmlEditorToolbar *toolbar = compose->toolbar();
    click(toolbar->button(QStringLiteral("signature")));
    ASSERT_TRUE(toolbar->isMenuOpen());
    QStringList captions;
    for (auto *entry : toolbar->menuPanel()->findChildren<ui::TextLabel *>())
        captions << entry->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("None"), QStringLiteral("Signature 1"), QStringLiteral("Signature 4")}));
    click(toolbar->menuPanel()->findChild<ui::QuorinButton *>(QStringLiteral("editorToolbarMenu_Signature 1")));
    ASSERT_TRUE(test::spinUntil([&] { return block() == QStringLiteral("<b>Maya</b> at Fjordlight"); }, 10s)) << block().toStdString();
    EXPECT_TRUE(pageSays(compose->editor(), blocks + QStringLiteral(" === 1")));
    EXPECT_TRUE(compose->isChanged());

    // 3. From the Outlook account, which has no signature: the block stays as it is; back
    // to Gmail, its own signature comes in again.
    const auto chooseFrom = [&](const QString &email) {
        QTimer menu;
        QObject::connect(&menu, &QTimer::timeout, [&] {
            auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!popup)
                return;
            for (QAction *action : popup->actions()) {
                if (action->text().contains(email)) {
                    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
                    return;
                }
            }
        });
        menu.start(150);
        click(compose->findChild<ui::QuorinButton *>(QStringLiteral("composeFrom")));
        menu.stop();
    };
    chooseFrom(accounts.at(1).email);
    EXPECT_EQ(compose->content().from->email, accounts.at(1).email);
    test::spin(300ms);
    EXPECT_EQ(block(), QStringLiteral("<b>Maya</b> at Fjordlight"));
    chooseFrom(accounts.at(0).email);
    EXPECT_EQ(compose->content().from->email, accounts.at(0).email);
    ASSERT_TRUE(test::spinUntil([&] { return block().contains(QStringLiteral("call me")); }, 10s)) << block().toStdString();
    EXPECT_TRUE(pageSays(compose->editor(), blocks + QStringLiteral(" === 1")));
    // 4. "None" empties the block and keeps it.
    click(toolbar->button(QStringLiteral("signature")));
    click(toolbar->menuPanel()->findChild<ui::QuorinButton *>(QStringLiteral("editorToolbarMenu_None")));
    ASSERT_TRUE(test::spinUntil([&] { return block().isEmpty(); }, 10s)) << block().toStdString();

    EXPECT_TRUE(pageSays(compose->editor(), blocks + QStringLiteral(" === 1")));
    grabStep(window, QStringLiteral("compose-signature"));
}

TEST_F(ComposeInProgram, TheNextWindowStartsInTheKeptEditorPageEmptyAndWithoutTheLastMailsUndo)
{
    mail_ui::ComposeMailWindow *compose = this->compose();
    ASSERT_TRUE(compose);
    // A mark in the page itself: it lasts exactly as long as the page is not loaded again.
    ASSERT_TRUE(pageSays(compose->editor(), QStringLiteral("(window.quorinSamePage = true)")));
    click(compose->editor()->keyTarget(), QPoint(40, 20));
    typeInPage(compose->editor(), QStringLiteral("A first mail"));
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("A first mail")); }, 10s));
    QTest::keyClick(compose->editor()->keyTarget(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !mail_ui::ComposeOverlay::instance().isOpen(); }, 5s));

    mail_ui::ComposeMailWindow *next = this->compose();
    ASSERT_EQ(next, compose);
    EXPECT_TRUE(pageSays(next->editor(), QStringLiteral("window.quorinSamePage === true"))) << "the editor page was loaded again";
    EXPECT_TRUE(pageSays(next->editor(), QStringLiteral("$('.note-editable').text() === ''")));
    EXPECT_FALSE(next->isChanged());
    click(next->editor()->keyTarget(), QPoint(40, 20));
    QTest::keyClick(next->editor()->keyTarget(), Qt::Key_Z, Qt::ControlModifier);
    test::spin(500ms);
    EXPECT_TRUE(pageSays(next->editor(), QStringLiteral("$('.note-editable').text().indexOf('first mail') < 0")))
        << "undo brought the last mail back";
    typeInPage(next->editor(), QStringLiteral("A second mail"));
    ASSERT_TRUE(test::spinUntil([&] { return body(next).contains(QStringLiteral("A second mail")); }, 10s));
    EXPECT_FALSE(body(next).contains(QStringLiteral("first mail")));
}

TEST_F(ComposeInProgram, AWindowClosedForAWhileGoesWithItsPageAndTheNextOneStartsAFreshPage)
{
    mail_ui::ComposeOverlay &overlay = mail_ui::ComposeOverlay::instance();
    mail_ui::ComposeMailWindow *compose = this->compose();
    ASSERT_TRUE(compose);
    ASSERT_TRUE(pageSays(compose->editor(), QStringLiteral("(window.quorinSamePage = true)")));
    click(compose->editor()->keyTarget(), QPoint(40, 20));
    typeInPage(compose->editor(), QStringLiteral("Kept for later"));
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("Kept for later")); }, 10s));
    const int views = webview::liveEmbeddedViewCount();

    // 1. Closed: kept a while with its page, then gone with it; the mail waits as a draft.
    QTest::keyClick(compose->editor()->keyTarget(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !overlay.isOpen(); }, 5s));
    const QPointer<mail_ui::ComposeMailWindow> kept(compose);
    test::spin(std::chrono::milliseconds(mail_ui::ComposeOverlay::kKeptWindowMs / 2));
    EXPECT_TRUE(kept) << "a window closed a moment ago keeps its page";
    EXPECT_EQ(webview::liveEmbeddedViewCount(), views);
    ASSERT_TRUE(test::spinUntil([&] { return !kept; }, std::chrono::milliseconds(mail_ui::ComposeOverlay::kKeptWindowMs)));
    EXPECT_EQ(webview::liveEmbeddedViewCount(), views - 1);
    const QStringList drafts = [&] {
        QStringList titles;
        for (auto *title : overlay.dock()->findChildren<ui::TextLabel *>(QStringLiteral("draftsDockTitle")))
            titles << title->text();
        return titles;
    }();
    EXPECT_EQ(drafts, QStringList{QStringLiteral("New Message")});

    // 2. Compose again: a window of its own in a fresh page, which takes the keys as the
    //    first did.
    compose = this->compose();
    ASSERT_TRUE(compose);
    EXPECT_TRUE(pageSays(compose->editor(), QStringLiteral("window.quorinSamePage === undefined")));
    EXPECT_TRUE(pageSays(compose->editor(), QStringLiteral("$('.note-editable').text() === ''")));
    EXPECT_EQ(QApplication::focusWidget(), compose->findChild<QLineEdit *>(QStringLiteral("composeInput_To")));
    click(compose->editor()->keyTarget(), QPoint(40, 20));
    typeInPage(compose->editor(), QStringLiteral("A fresh page"));
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("A fresh page")); }, 10s));
    EXPECT_FALSE(body(compose).contains(QStringLiteral("Kept for later")));
}

namespace {

// What the page says of its own size: its width in its own pixels and how many screen
// pixels one of them takes.
struct PageScale {
    double innerWidth = 0;
    double pixelRatio = 0;
};

PageScale pageScale(mail_ui::HtmlEditor *editor)
{
    PageScale scale;
    bool answered = false;
    editor->evaluate(QStringLiteral("JSON.stringify({w: window.innerWidth, r: window.devicePixelRatio})"), [&](const QVariant &value) {
        const QJsonObject read = QJsonDocument::fromJson(value.toString().toUtf8()).object();
        scale = {read.value(QStringLiteral("w")).toDouble(), read.value(QStringLiteral("r")).toDouble()};
        answered = true;
    });
    test::spinUntil([&] { return answered; }, 5s);
    return scale;
}

// Control with `key`, pressed in `target` as a person presses them.
void pressWithControl(QWidget *target, Qt::Key key)
{
    QTest::keyPress(target, Qt::Key_Control);
    QTest::keyClick(target, key, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control);
}

} // namespace

// Signed in (the zoom keys act only then) with one Gmail account: a mail being written
// while the person reads the list beside it and zooms in twice, writes on, zooms out once
// and back to the screen's own scale. After each press the editor's page and the toolbar
// below it are drawn at the interface's new zoom, with everything written still there.
TEST(ComposeZoom, TheEditorPageFollowsEveryZoomKeyWhileAMailIsWritten)
{
    if (const auto reason = test::embeddedViewsUnavailable())
        GTEST_SKIP() << *reason;
    test::TempHome home;
    test::SourceTreeProgram tree;
    test::storeSignedInSession(QStringLiteral("maya.lindqvist@example.com"));
    test::GmailPeer gmail;
    gmail.setAccessToken(QStringLiteral("ya29.first"));
    gmail.addThread(mail_test::gmailThreadJson("g1", {mail_test::gmailMessageJson("g1", "g1", {"INBOX"}, "Ferry timetable")}));
    gmail.addThread(mail_test::gmailThreadJson("g2", {mail_test::gmailMessageJson("g2", "g2", {"INBOX"}, "Quarterly invoice")}));
    setGmailApiRoot(gmail.baseUrl());
    setGoogleBatchBaseUrl(gmail.batch().baseUrl());
    integrations::resetCredentialsCache();
    LocalPrefEntity stored;
    stored.mailOAuths = QList<OAuthEntity>{test::storedGoogleCalendarAccount(QStringLiteral("maya.lindqvist@gmail.example"))};
    test::storePrefRecord(stored);

    signedInNotifier().setValue(false);
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);
    const auto cleanUp = qScopeGuard([&] {
        mail_ui::ComposeOverlay::instance().closeComposeWindow(true);
        test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::switching; }, 10s);
        while (window.routes().size() > 1)
            window.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete gate;
        mail_test::restoreMailServices();
    });
    window.resize(1400, 900);
    ASSERT_TRUE(test::spinUntil([&] {
        return test::signedInContainer(gate) && !window.findChildren<mail_ui::MailTabScreen *>().isEmpty();
    }, 30s));
    mail_ui::MailTabScreen *tab = showMailTab(window);
    ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && tab->listScreen() && tab->listScreen()->rows().size() == 2; }, 15s));
    ASSERT_DOUBLE_EQ(ui::UiMetrics::instance().zoom(), 1.0);

    mail_ui::ComposeMailWindow *compose = composeFrom(window, tab);
    ASSERT_TRUE(compose);
    QWidget *page = compose->editor()->keyTarget();
    click(page, QPoint(40, 20));
    typeInPage(compose->editor(), QStringLiteral("Zoomed words"));
    ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("Zoomed words")); }, 10s));
    const double screenRatio = page->devicePixelRatioF();

    // The keys go where the keyboard is once the person clicked a mail in the list: the
    // zoom keys are left to a field (the editor's page among them) while it has them.
    const auto readTheList = [&] {
        test::clickRow(tab->listScreen(), test::rowWithSubject(tab->listScreen(), QStringLiteral("Ferry timetable")));
        ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() && !compose->isAncestorOf(QApplication::focusWidget()); }, 5s));
    };
    struct Step {
        Qt::Key key;
        double zoom;
        QString writtenAfter;
    };
    const Step steps[] = {{Qt::Key_Equal, 1.1, {}},
                          {Qt::Key_Equal, 1.2, QStringLiteral(" and more")},
                          {Qt::Key_Minus, 1.1, {}},
                          {Qt::Key_0, 1.0, QStringLiteral(" at last")}};
    QString written = QStringLiteral("Zoomed words");
    readTheList();
    for (const Step &step : steps) {
        SCOPED_TRACE(step.zoom);
        pressWithControl(QApplication::focusWidget(), step.key);
        ASSERT_TRUE(test::spinUntil([&] { return std::abs(ui::UiMetrics::instance().zoom() - step.zoom) < 1e-9; }, 5s))
            << ui::UiMetrics::instance().zoom();
        // The page lays out in its own pixels, each drawn `zoom` screen pixels wide.
        PageScale scale;
        EXPECT_TRUE(test::spinUntil([&] {
            scale = pageScale(compose->editor());
            return std::abs(scale.innerWidth * step.zoom - page->width()) <= step.zoom + 1 &&
                   std::abs(scale.pixelRatio - step.zoom * screenRatio) < 0.01;
        }, 5s)) << scale.innerWidth << " x " << step.zoom << " for a view " << page->width() << " wide, ratio " << scale.pixelRatio;
        EXPECT_EQ(compose->toolbar()->height(), ui::ipx(48));
        EXPECT_TRUE(compose->isVisible());
        EXPECT_TRUE(body(compose).contains(written)) << body(compose).toStdString();
        grabStep(window, QStringLiteral("compose-zoom-%1").arg(step.zoom));
        if (step.writtenAfter.isEmpty())
            continue;
        // Back in the page, the words go on where they stood.
        click(page, QPoint(page->width() - 20, 12));
        QTest::keyClick(page, Qt::Key_End);
        typeInPage(compose->editor(), step.writtenAfter);
        written += step.writtenAfter;
        EXPECT_TRUE(test::spinUntil([&] { return body(compose).contains(written); }, 10s)) << body(compose).toStdString();
        readTheList();
    }
}

// A person writes a line, makes it a list item from the toolbar, and writes on: the words
// go on at the end of the line, where the caret stood.
TEST_F(ComposeInProgram, WritingGoesOnWhereTheCaretStoodAfterALineBecomesAListItem)
{
    struct Case {
        const char *button;
        const char *block;
    };
    const Case cases[] = {{"numbered", "<ol><li>"}, {"bulleted", "<ul><li>"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // A new mail for each, in the kept page.
        mail_ui::ComposeMailWindow *compose = this->compose();
        ASSERT_TRUE(compose);
        QWidget *page = compose->editor()->keyTarget();
        click(page, QPoint(40, 20));
        typeInPage(compose->editor(), QStringLiteral("Pack the boots"));
        ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("Pack the boots")); }, 10s))
            << body(compose).toStdString();
        click(compose->toolbar()->button(QString::fromLatin1(c.button)));
        ASSERT_TRUE(test::spinUntil([&] { return body(compose).contains(QLatin1String(c.block)); }, 10s)) << body(compose).toStdString();
        typeInPage(compose->editor(), QStringLiteral(" and the map"));
        EXPECT_TRUE(test::spinUntil([&] { return body(compose).contains(QStringLiteral("Pack the boots and the map")); }, 10s))
            << body(compose).toStdString();
        QTest::keyClick(page, Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return !mail_ui::ComposeOverlay::instance().isOpen(); }, 5s));
    }
}

// A person selects the whole body, deletes it and writes again at once, round after
// round, and by deleting key by key: no key of the new words goes missing.
TEST_F(ComposeInProgram, WordsWrittenRightAfterTheBodyWasEmptiedKeepEveryKey)
{
    mail_ui::ComposeMailWindow *compose = this->compose();
    ASSERT_TRUE(compose);
    mail_ui::HtmlEditor *editor = compose->editor();
    QWidget *page = editor->keyTarget();
    click(page, QPoint(40, 20));
    typeInPage(editor, QStringLiteral("First draft"));
    ASSERT_TRUE(pageSays(editor, QStringLiteral("$('.note-editable').text() === 'First draft'")));
    const auto shownText = [&] {
        QString text;
        bool answered = false;
        editor->evaluate(QStringLiteral("$('.note-editable').text()"), [&](const QVariant &value) {
            text = value.toString();
            answered = true;
        });
        test::spinUntil([&] { return answered; }, 2s);
        return text.toStdString();
    };
    QString written = QStringLiteral("First draft");
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        if (round % 3 == 0) {
            // Key by key down to nothing: every character and the line break.
            for (qsizetype i = 0; i < written.size() + 1; ++i)
                QTest::keyClick(page, Qt::Key_Backspace);
        } else {
            QTest::keyClick(page, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(page, Qt::Key_Backspace);
        }
        // The person pauses, and the first key comes while the program is busy with
        // something else (it takes no notice of the page meanwhile).
        QThread::msleep(700);
        written = QStringLiteral("Round %1 text").arg(round);
        typeInPage(editor, written);
        QTest::keyClick(page, Qt::Key_Return);
        typeInPage(editor, QStringLiteral("more"));
        written += QStringLiteral("more");
        EXPECT_TRUE(pageSays(editor, QStringLiteral("$('.note-editable').text() === ") + mail_ui::escapeForEditorScript(written)))
            << "the body reads " << shownText();
        // And it stays so once the page's change notices have been answered.
        test::spin(300ms);
        EXPECT_EQ(shownText(), written.toStdString());
    }
    // Deleted key by key once more, the body is empty and shows its hint again.
    for (qsizetype i = 0; i < written.size() + 1; ++i)
        QTest::keyClick(page, Qt::Key_Backspace);
    EXPECT_TRUE(pageSays(editor, QStringLiteral("$('.note-editable').html() === '' && $('.note-placeholder').is(':visible')")))
        << "the body reads " << shownText();
    QTest::keyClick(page, Qt::Key_Escape);
}
