// The Mail settings page's signature editor in the started program, signed out, as a
// person uses it: two signatures written in the real editor page one after the other,
// each edit reaching the user record a moment after the typing stops, the editor kept
// while the page follows the record, and a signature from elsewhere shown without its
// scripts.

#include "app/core/named_timers.h"
#include "app/features/auth/data/user_entity.h"
#include "app/features/mail/ui/compose/html_editor.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/ui/mail_settings_page.h"
#include "app/features/preferences/ui/preference_window.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/text_label.h"
#include "tests/features/auth/webview/embedded_view_support.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::preferences;
using namespace std::chrono_literals;

namespace {

void tapOn(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// What the settings window shows now under `name` (a rebuild leaves former rows hidden
// until they go).
template <typename T> T *shown(const QString &name)
{
    PreferenceWindow *open = openedPreferenceWindow();
    for (T *child : open && open->currentPage() ? open->currentPage()->findChildren<T *>(name) : QList<T *>{}) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}

QString selectorFace()
{
    auto *anchor = shown<ui::PopupAnchor>(QStringLiteral("signatureSelector"));
    auto *label = anchor ? anchor->findChild<ui::TextLabel *>(QStringLiteral("dropdownCaption")) : nullptr;
    return label ? label->text() : QString();
}

// Opens the signature list and taps the entry that reads `entry`.
void chooseSignature(const QString &entry)
{
    auto *anchor = shown<ui::PopupAnchor>(QStringLiteral("signatureSelector"));
    ASSERT_TRUE(anchor);
    ASSERT_TRUE(test::spinUntil([&] { return !anchor->button()->rect().isEmpty(); }, 5s));
    tapOn(anchor->button());
    ui::OptionList *list = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            ui::Route *top = openedPreferenceWindow()->root()->topRoute();
            list = top ? top->findChild<ui::OptionList *>() : nullptr;
            return list && !list->rows().isEmpty();
        },
        5s));
    for (ui::QuorinButton *row : list->rows()) {
        auto *label = row->findChild<ui::TextLabel *>();
        if (label && label->text() == entry) {
            tapOn(row);
            return;
        }
    }
    FAIL() << "no entry " << entry.toStdString();
}

mail_ui::HtmlEditor *signatureEditor()
{
    QWidget *box = shown<QWidget>(QStringLiteral("signatureEditor"));
    return box ? box->findChild<mail_ui::HtmlEditor *>() : nullptr;
}

QVariant pageValue(mail_ui::HtmlEditor *editor, const QString &script)
{
    QVariant result;
    bool answered = false;
    editor->evaluate(script, [&](const QVariant &value) {
        result = value;
        answered = true;
    });
    test::spinUntil([&] { return answered; }, 10s);
    return result;
}

void grabSignatureStep(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty() || !window)
        return;
    test::spin(300ms);
    QDir().mkpath(dir);
    window->grab().save(dir + QStringLiteral("/settings-") + name + QStringLiteral(".png"));
}

} // namespace

TEST(SignatureEditorWalkthrough, APersonWritesTwoSignaturesAndEachEditIsKept)
{
    if (const std::optional<std::string> why = test::embeddedViewsUnavailable())
        GTEST_SKIP() << *why;
    test::TempHome home;
    test::SourceTreeProgram surroundings;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);
    window.resize(1400, 900);
    // The demo workspace stands once its mail tab does.
    ASSERT_TRUE(test::spinUntil([&] {
        return test::runningContainer(gate) && !window.findChildren<mail_ui::MailTabScreen *>().isEmpty();
    }, 30s));
    test::spin(300ms);
    for (ui::Route *route : window.routes().mid(1)) {
        if (!route->isClosed())
            route->close();
    }
    ASSERT_TRUE(test::spinUntil([&] { return window.routes().size() == 1; }, 5s));
    const std::shared_ptr<PreferenceHooks> hooks = test::runningContainer(gate)->providers().read(preferenceHooksProvider);
    ASSERT_TRUE(hooks->makeSignatureEditor) << "the program gives the page its editor";
    const auto stored = [&](qint64 number) -> std::optional<QString> {
        for (const QJsonValue &entry : hooks->user().value(QStringLiteral("mail_signatures")).toArray()) {
            if (qint64(entry.toObject().value(QStringLiteral("number")).toDouble()) == number)
                return entry.toObject().value(QStringLiteral("signature")).toString();
        }
        return std::nullopt;
    };

    // 1. The settings window (signed out the sidebar offers no profile menu, so it opens as
    // the program's opener opens it), then its Mail entry: the demo's two mailboxes.
    state::ProviderContainer &providers = test::runningContainer(gate)->providers();
    openPreferenceWindow(providers, std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return openedPreferenceWindow() && openedPreferenceWindow()->isVisible(); }, 5s));
    PreferenceWindow *open = openedPreferenceWindow();
    ui::QuorinButton *entry = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            entry = open->findChild<ui::QuorinButton *>(preferenceScreenName(PreferenceScreenType::mail));
            return entry && entry->isVisible() && !entry->rect().isEmpty();
        },
        5s));
    tapOn(entry);
    ASSERT_TRUE(test::spinUntil([&] { return shown<ui::PopupAnchor>(QStringLiteral("signatureSelector")); }, 5s));
    EXPECT_EQ(selectorFace(), QStringLiteral("Select signature"));

    // 2. A new signature opens in the editor; typing reaches the record once it pauses.
    chooseSignature(QStringLiteral("+ Create new"));
    ASSERT_TRUE(test::spinUntil([&] { return selectorFace() == u"Signature 1" && signatureEditor(); }, 5s));
    mail_ui::HtmlEditor *editor = signatureEditor();
    ASSERT_TRUE(test::spinUntil([&] { return editor->isReady(); }, 30s)) << editor->unavailableReason().toStdString();
    tapOn(editor->keyTarget());
    QTest::keyClicks(editor->keyTarget(), QStringLiteral("Warm regards"));
    ASSERT_TRUE(test::spinUntil([&] { return stored(0).value_or(QString()).contains(QStringLiteral("Warm regards")); }, 10s))
        << stored(0).value_or(QStringLiteral("(none)")).toStdString();
    grabSignatureStep(open, QStringLiteral("31-signature-typed"));

    // 3. A second edit goes on in the same editor, though the record changed meanwhile.
    QTest::keyClicks(editor->keyTarget(), QStringLiteral(", Maya"));
    ASSERT_TRUE(test::spinUntil([&] { return stored(0).value_or(QString()).contains(QStringLiteral("Warm regards, Maya")); }, 10s))
        << stored(0).value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_EQ(signatureEditor(), editor) << "the page kept its editor";

    // A colour chosen meanwhile rebuilds the page around the editor, which stays as it is.
    const QString account = QString::fromLatin1(kDemoGoogleAccountEmail);
    QWidget *colorRow = shown<QWidget>(account);
    ASSERT_TRUE(colorRow);
    tapOn(colorRow->findChild<ui::PopupAnchor *>()->button());
    QWidget *colors = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        ui::Route *top = open->root()->topRoute();
        colors = top ? top->findChild<QWidget *>(QStringLiteral("accountColorPicker")) : nullptr;
        return colors && colors->isVisible();
    }, 5s));
    tapOn(colors->findChild<ui::QuorinButton *>(QStringLiteral("Teal")));
    ASSERT_TRUE(test::spinUntil([&] {
        return hooks->user().value(QStringLiteral("mail_colors")).toObject().value(account).toString() == u"#009688";
    }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return signatureEditor() == editor; }, 5s)) << "the editor is shown again, the same one";
    QTest::keyClicks(editor->keyTarget(), QStringLiteral(" and"));
    ASSERT_TRUE(test::spinUntil([&] { return stored(0).value_or(QString()).contains(QStringLiteral("Maya and")); }, 10s))
        << stored(0).value_or(QStringLiteral("(none)")).toStdString();

    // 4. Signature 2 starts empty and takes its own text; Signature 1 comes back as written.
    chooseSignature(QStringLiteral("+ Create new"));
    ASSERT_TRUE(test::spinUntil([&] { return selectorFace() == u"Signature 2" && signatureEditor() && signatureEditor()->isReady(); }, 30s));
    editor = signatureEditor();
    tapOn(editor->keyTarget());
    QTest::keyClicks(editor->keyTarget(), QStringLiteral("Cheers"));
    ASSERT_TRUE(test::spinUntil([&] { return stored(1).value_or(QString()).contains(QStringLiteral("Cheers")); }, 10s));
    EXPECT_TRUE(stored(0).value_or(QString()).contains(QStringLiteral("Warm regards, Maya")));
    EXPECT_FALSE(stored(0).value_or(QString()).contains(QStringLiteral("Cheers")));
    chooseSignature(QStringLiteral("Signature 1"));
    ASSERT_TRUE(test::spinUntil([&] { return selectorFace() == u"Signature 1" && signatureEditor() && signatureEditor()->isReady(); }, 30s));
    EXPECT_TRUE(pageValue(signatureEditor(), QStringLiteral("$('#summernote-2').summernote('code')")).toString().contains(QStringLiteral("Warm regards, Maya and")));

    // 5. Typed and closed while the edit still waits for the typing to pause: the last
    // words are kept.
    editor = signatureEditor();
    tapOn(editor->keyTarget());
    QTest::keyClicks(editor->keyTarget(), QStringLiteral("!"));
    ASSERT_TRUE(test::spinUntil([&] {
        return pageValue(editor, QStringLiteral("$('#summernote-2').summernote('code')")).toString().contains(QStringLiteral("and!"));
    }, 10s));
    const QString editWait = QString::fromLatin1(MailSettingsPage::kSignatureEditTag);
    ASSERT_TRUE(named::isActive(editWait)) << "the edit waits for the typing to pause";
    ASSERT_FALSE(stored(0).value_or(QString()).contains(QStringLiteral("and!"))) << "not stored before the pause";
    // The close button is pressed from the event loop, as in the running program, so the
    // closed window and its page go at once rather than when the test next waits.
    const QPointer<MailSettingsPage> page = open->findChild<MailSettingsPage *>();
    ASSERT_TRUE(page);
    QTimer::singleShot(0, open, [open] { tapOn(open->closeButton()); });
    ASSERT_TRUE(test::spinUntil([&] { return !page; }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return stored(0).value_or(QString()).contains(QStringLiteral("and!")); }, 5s))
        << stored(0).value_or(QStringLiteral("(none)")).toStdString();

    // 6. A signature that came from elsewhere with a script and a handler shows without them.
    QJsonArray signatures = hooks->user().value(QStringLiteral("mail_signatures")).toArray();
    signatures.append(QJsonObject{{QStringLiteral("number"), 7},
                                  {QStringLiteral("signature"),
                                   QStringLiteral("<p>Dana</p><img src=\"x\" onerror=\"window.stolen = 1\"><script>window.stolen = 2</script>")}});
    hooks->updateUser(QJsonObject{{QStringLiteral("mail_signatures"), signatures}});
    openPreferenceWindow(providers, std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return openedPreferenceWindow() && openedPreferenceWindow()->isVisible(); }, 5s));
    open = openedPreferenceWindow();
    ASSERT_TRUE(test::spinUntil(
        [&] {
            entry = open->findChild<ui::QuorinButton *>(preferenceScreenName(PreferenceScreenType::mail));
            return entry && entry->isVisible() && !entry->rect().isEmpty();
        },
        5s));
    tapOn(entry);
    ASSERT_TRUE(test::spinUntil([&] { return shown<ui::PopupAnchor>(QStringLiteral("signatureSelector")); }, 5s));
    chooseSignature(QStringLiteral("Signature 8"));
    ASSERT_TRUE(test::spinUntil([&] { return signatureEditor() && signatureEditor()->isReady(); }, 30s));
    test::spin(500ms);
    editor = signatureEditor();
    const QString code = pageValue(editor, QStringLiteral("$('#summernote-2').summernote('code')")).toString();
    EXPECT_TRUE(code.contains(QStringLiteral("Dana"))) << code.toStdString();
    EXPECT_FALSE(code.contains(QStringLiteral("onerror"), Qt::CaseInsensitive)) << code.toStdString();
    EXPECT_FALSE(code.contains(QStringLiteral("<script"), Qt::CaseInsensitive)) << code.toStdString();
    EXPECT_EQ(pageValue(editor, QStringLiteral("typeof window.stolen")).toString(), QStringLiteral("undefined"));
    openedPreferenceWindow()->close();
    test::spin(100ms);

}
