// The compose window's fields, sending and drafts in the started program, signed out,
// driven as a person does. The body's editor needs a real web view (see the web view
// tests); here the window works with what stands around the body.

#include "app/features/mail/application/mail_draft_list_controller.h"
#include "app/features/mail/ui/compose/compose_overlay.h"
#include "app/features/mail/ui/compose/compose_window.h"
#include "app/features/mail/ui/tab/mail_list_screen.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/snack.h"
#include "app/ui/text_label.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

void click(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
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

QStringList dockTitles(mail_ui::ComposeOverlay &overlay)
{
    QStringList titles;
    if (!overlay.dock() || !overlay.dock()->isVisible())
        return titles;
    for (ui::TextLabel *title : overlay.dock()->findChildren<ui::TextLabel *>(QStringLiteral("draftsDockTitle")))
        titles << title->text();
    return titles;
}

// The signed-out program in its mail tab.
class ComposeWindowProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        gate = test::startProgram(window, plugins, owner, modules);
        ASSERT_TRUE(test::spinUntil([&] {
            return test::runningContainer(gate) && !window.findChildren<mail_ui::MailTabScreen *>().isEmpty();
        }, 20s));
        test::spin(300ms);
        for (ui::Route *route : window.routes().mid(1)) {
            if (!route->isClosed())
                route->close();
        }
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_3, Qt::ControlModifier);
        tab = window.findChildren<mail_ui::MailTabScreen *>().first();
        ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && tab->listScreen() && !tab->listScreen()->rows().isEmpty(); }, 10s));
    }

    // Compose pressed in the mail list: the window it opened.
    mail_ui::ComposeMailWindow *openCompose()
    {
        click(tab->listScreen()->findChild<ui::QuorinButton *>(QStringLiteral("mailCompose")));
        return mail_ui::ComposeOverlay::instance().window();
    }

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

TEST_F(ComposeWindowProgram, TypedAddressesDraftsAndTheOneClosingPath)
{
    mail_ui::ComposeOverlay &overlay = mail_ui::ComposeOverlay::instance();

    // 1. An address typed but not ended by a separator still counts at Send; one that
    //    cannot be sent to is named and the window stays with everything in it.
    mail_ui::ComposeMailWindow *compose = openCompose();
    ASSERT_TRUE(compose && compose->isVisible());
    auto *to = compose->findChild<QLineEdit *>(QStringLiteral("composeInput_To"));
    auto *subjectField = compose->findChild<QWidget *>(QStringLiteral("composeSubjectField"));
    auto *subject = compose->findChild<QLineEdit *>(QStringLiteral("composeSubject"));
    click(subjectField);
    ASSERT_EQ(QApplication::focusWidget(), subject);
    QTest::keyClicks(subject, QStringLiteral("Notes"));
    click(to);
    QTest::keyClicks(to, QStringLiteral("bob"));
    click(compose->findChild<ui::QuorinButton *>(QStringLiteral("composeSend")));
    ASSERT_EQ(compose->recipients(0).size(), 1);
    EXPECT_EQ(compose->recipients(0).first().email, QStringLiteral("bob"));
    EXPECT_TRUE(compose->isVisible());
    EXPECT_FALSE(compose->isSubmitting());
    ASSERT_TRUE(test::spinUntil([&] { return snackTexts(window).join(' ').contains(QStringLiteral("\"bob\"")); }, 5s));
    EXPECT_FALSE(snackTexts(window).contains(QStringLiteral("Mail sent")));

    // 2. Backspace in the empty field takes "bob" away; "tom@example.com," makes a chip.
    click(to);
    QTest::keyClick(to, Qt::Key_Backspace);
    EXPECT_TRUE(compose->recipients(0).isEmpty());
    QTest::keyClicks(to, QStringLiteral("tom@example.com,"));
    ASSERT_EQ(compose->recipients(0).size(), 1);
    EXPECT_EQ(compose->recipients(0).first().email, QStringLiteral("tom@example.com"));
    EXPECT_TRUE(to->text().isEmpty());

    // 3. Escape closes the window; the changed mail waits in the drafts dock.
    click(subjectField);
    QTest::keyClick(subject, Qt::Key_Escape);
    EXPECT_FALSE(overlay.isOpen());
    ASSERT_TRUE(test::spinUntil([&] { return dockTitles(overlay) == QStringList{QStringLiteral("Notes")}; }, 5s))
        << dockTitles(overlay).join(',').toStdString();

    // 4. A second Compose while a changed window is open keeps the first as a draft.
    compose = openCompose();
    click(subjectField);
    QTest::keyClicks(subject, QStringLiteral("First thoughts"));
    openCompose();
    EXPECT_EQ(overlay.window(), compose);
    EXPECT_TRUE(compose->isVisible());
    EXPECT_TRUE(subject->text().isEmpty());
    ASSERT_TRUE(test::spinUntil([&] { return dockTitles(overlay).contains(QStringLiteral("First thoughts")); }, 5s))
        << dockTitles(overlay).join(',').toStdString();

    // 5. The Close control keeps a changed mail as a draft but lists nothing more; an
    //    untouched window keeps nothing.
    click(subjectField);
    QTest::keyClicks(subject, QStringLiteral("Closed"));
    const qsizetype listed = dockTitles(overlay).size();
    click(compose->findChild<ui::QuorinButton *>(QStringLiteral("composeClose")));
    EXPECT_FALSE(overlay.isOpen());
    test::spin(300ms);
    EXPECT_EQ(dockTitles(overlay).size(), listed);
    EXPECT_FALSE(dockTitles(overlay).contains(QStringLiteral("Closed")));
    compose = openCompose();
    click(subjectField);
    QTest::keyClick(subject, Qt::Key_Escape);
    test::spin(300ms);
    EXPECT_EQ(dockTitles(overlay).size(), listed);
}

namespace {

// The darkest grey the subject row shows where its text stands: dark text on the light
// window is drawn no darker than its own colour.
int darkestShown(QWidget *row)
{
    const QImage image = row->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

} // namespace

// The subject is a text field only while it has the keyboard; otherwise the row shows the
// subject, or "Subject" in the lighter hint colour. Tab and Shift+Tab go through the
// fields that are shown, turning typed text into recipients on the way.
TEST_F(ComposeWindowProgram, TheSubjectIsAFieldOnlyWhileItHasTheKeyboardAndTabGoesThroughTheShownFields)
{
    mail_ui::ComposeMailWindow *compose = openCompose();
    ASSERT_TRUE(compose && compose->isVisible());
    auto *row = compose->findChild<QWidget *>(QStringLiteral("composeSubjectField"));
    auto *subject = compose->findChild<QLineEdit *>(QStringLiteral("composeSubject"));
    auto *to = compose->findChild<QLineEdit *>(QStringLiteral("composeInput_To"));
    auto *cc = compose->findChild<QLineEdit *>(QStringLiteral("composeInput_Cc"));
    ASSERT_TRUE(row && subject && to && cc);
    constexpr int kSubjectGrey = 0x2C, kHintGrey = 0x48;
    const auto showsText = [&](int grey) { return !subject->isVisible() && std::abs(darkestShown(row) - grey) <= 6; };

    // 1. A new window: "Subject" as plain text in the hint's colour.
    EXPECT_TRUE(showsText(kHintGrey)) << darkestShown(row);

    // 2. "ann" typed in To, then Tab: a recipient, and the subject is the field with the keyboard.
    click(to);
    QTest::keyClicks(to, QStringLiteral("ann"));
    QTest::keyClick(to, Qt::Key_Tab);
    ASSERT_EQ(compose->recipients(0).size(), 1);
    EXPECT_EQ(compose->recipients(0).first().email, QStringLiteral("ann"));
    EXPECT_TRUE(subject->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), subject);

    // 3. Typed, then Shift+Tab back to To: the subject stands as its text again.
    QTest::keyClicks(subject, QStringLiteral("Harbour plans"));
    QTest::keyClick(subject, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), to);
    EXPECT_TRUE(showsText(kSubjectGrey)) << darkestShown(row);
    EXPECT_TRUE(compose->isChanged());

    // 4. With Cc shown, Tab goes To, Cc, Subject and Shift+Tab back the same way.
    click(compose->findChild<ui::QuorinButton *>(QStringLiteral("composeShow_Cc")));
    EXPECT_EQ(QApplication::focusWidget(), cc);
    QTest::keyClicks(cc, QStringLiteral("bo"));
    QTest::keyClick(cc, Qt::Key_Tab);
    ASSERT_EQ(compose->recipients(1).size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), subject);
    EXPECT_EQ(subject->text(), QStringLiteral("Harbour plans"));
    QTest::keyClick(subject, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), cc);
    QTest::keyClick(cc, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), to);
    QTest::keyClick(to, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cc);

    // 5. A click on the row makes it the field again, the text where it was; emptied, the
    //    hint comes back once the keyboard leaves.
    click(row);
    EXPECT_EQ(QApplication::focusWidget(), subject);
    QTest::keyClick(subject, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(subject, Qt::Key_Backspace);
    click(to);
    EXPECT_TRUE(showsText(kHintGrey)) << darkestShown(row);

    mail_ui::ComposeOverlay::instance().closeComposeWindow(true);
}
