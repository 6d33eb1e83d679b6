// What a screen reader reads of the started program, through the accessibility interfaces
// that the desktop's accessibility bus also reads: every button shown named and pressable
// as a click presses it, the mail list's rows by their senders and subjects, nothing of a
// tab not shown, and Tab walking the buttons while the shortcuts keep working.
#include "app/core/flags/shell_notifiers.h"
#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/sidebar/conversation_sidebar.h"
#include "app/features/preferences/ui/preference_window.h"
#include "app/features/preferences/ui/settings_widgets.h"
#include "app/features/time_saved/ui/time_saved_button.h"
#include "app/shell/shell_body.h"
#include "app/shell/shell_sidebar.h"
#include "app/shell/tab_bar.h"
#include "app/shell/time_saved_summary.h"
#include "app/shell/title_bar.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/tutorial_showcase.h"
#include "tests/shell/signed_out_program.h"
#include "tests/support/theme_shots.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

using Program = test::SignedOutProgram;

bool isShowing(QAccessibleInterface *face)
{
    const QAccessible::State state = face->state();
    return !state.invisible && !state.offscreen;
}

// Every node under `face`, depth first.
void walk(QAccessibleInterface *face, QList<QAccessibleInterface *> &out)
{
    if (!face || !face->isValid())
        return;
    out << face;
    for (int i = 0; i < face->childCount(); ++i)
        walk(face->child(i), out);
}

QList<QAccessibleInterface *> nodesUnder(QObject *object)
{
    QList<QAccessibleInterface *> nodes;
    walk(QAccessible::queryAccessibleInterface(object), nodes);
    return nodes;
}

QString describe(QAccessibleInterface *face)
{
    const QObject *object = face->object();
    QString where = object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("node");
    for (const QObject *up = object ? object->parent() : nullptr; up && where.size() < 200; up = up->parent())
        where += QStringLiteral(" < ") + QString::fromLatin1(up->metaObject()->className());
    const QRect r = face->rect();
    return QStringLiteral("'%1' role %2 at %3,%4 %5x%6 in %7")
        .arg(face->text(QAccessible::Name))
        .arg(int(face->role()))
        .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
        .arg(where);
}

bool hasPress(QAccessibleInterface *face)
{
    QAccessibleActionInterface *actions = face->actionInterface();
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

void press(QAccessibleInterface *face)
{
    ASSERT_TRUE(face && face->actionInterface());
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// The buttons and links showing in the window that have no name, or no press although a
// click on them does something.
QStringList unnamedOrUnpressable(QWidget *window)
{
    QStringList faults;
    for (QAccessibleInterface *face : nodesUnder(window)) {
        const QAccessible::Role role = face->role();
        if ((role != QAccessible::Button && role != QAccessible::Link) || !isShowing(face))
            continue;
        if (face->text(QAccessible::Name).trimmed().isEmpty())
            faults << QStringLiteral("unnamed: ") + describe(face);
        const auto *button = qobject_cast<const ui::QuorinButton *>(face->object());
        const bool clickable = button ? button->isButtonEnabled() && !button->isInert() : role == QAccessible::Link;
        if (clickable && !hasPress(face))
            faults << QStringLiteral("no press: ") + describe(face);
    }
    // A control that paints itself and shows the pointing hand is clicked: it reads as one.
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->visibleRegion().isEmpty() || !widget->testAttribute(Qt::WA_SetCursor)
            || widget->cursor().shape() != Qt::PointingHandCursor || qobject_cast<ui::QuorinButton *>(widget)
            || qobject_cast<ui::KeyedListArea *>(widget))
            continue;
        bool inButton = false;
        for (QWidget *up = widget->parentWidget(); up && !inButton; up = up->parentWidget())
            inButton = qobject_cast<ui::QuorinButton *>(up) != nullptr;
        if (inButton)
            continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        QAccessibleActionInterface *actions = face ? face->actionInterface() : nullptr;
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty() || !actions || actions->actionNames().isEmpty())
            faults << QStringLiteral("a clicked control reads as nothing to press: ") + describe(face);
    }
    return faults;
}

// The showing node named `name` whose object is of type W.
template<typename W>
QAccessibleInterface *showingNamed(QWidget *under, const QString &name)
{
    for (QAccessibleInterface *face : nodesUnder(under)) {
        if (isShowing(face) && face->text(QAccessible::Name) == name && qobject_cast<W *>(face->object()))
            return face;
    }
    return nullptr;
}

// The demonstration mails' subjects and senders, as the sample files give them.
struct DemoMails {
    QSet<QString> subjects;
    QSet<QString> senders;
};

DemoMails demoMails()
{
    DemoMails mails;
    const QDir mock(test::buildPath("QUORIN_SOURCE_ASSETS_DIR") + QStringLiteral("/assets/mock/mail"));
    for (const QString &file : QDir(mock.filePath(QStringLiteral("gmail/threads"))).entryList({QStringLiteral("*.json")})) {
        QFile f(mock.filePath(QStringLiteral("gmail/threads/") + file));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QJsonValue message : QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("messages")).toArray()) {
            for (const QJsonValue header : message[QStringLiteral("payload")][QStringLiteral("headers")].toArray()) {
                const QString name = header[QStringLiteral("name")].toString();
                const QString value = header[QStringLiteral("value")].toString();
                if (name == QLatin1String("Subject"))
                    mails.subjects << value;
                else if (name == QLatin1String("From"))
                    mails.senders << value.section(QLatin1Char('<'), 0, 0).trimmed().remove(QLatin1Char('"'));
            }
        }
    }
    for (const QString &file : QDir(mock.filePath(QStringLiteral("outlook/threads"))).entryList({QStringLiteral("*.json")})) {
        QFile f(mock.filePath(QStringLiteral("outlook/threads/") + file));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject message = QJsonDocument::fromJson(f.readAll()).object();
        mails.subjects << message.value(QStringLiteral("subject")).toString();
        mails.senders << message[QStringLiteral("from")][QStringLiteral("emailAddress")][QStringLiteral("name")].toString();
    }
    return mails;
}

void showTab(TabType tab)
{
    shellNotifiers().currentTab.setValue(tab);
    QCoreApplication::processEvents();
}

} // namespace

// On the sign-in dialog and then on each tab, every button and link a screen reader finds
// on screen has a name and a press; pressed, the rail entries, "See how it works", "Saved",
// an inbox chip and the window's maximise button do what a click on them does.
TEST(SignedOutAccessibility, EveryShownButtonIsNamedAndPressesAsAClick)
{
    Program program;
    program.start();
    shell::MainShell *shell = program.shellOn(QStringLiteral("/auth"));
    ASSERT_TRUE(shell);
    ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() != nullptr; }, 5s));
    EXPECT_EQ(unnamedOrUnpressable(&program.window), QStringList()) << "with the sign-in dialog";
    program.window.pop();
    ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() == nullptr; }, 2s));
    shell::ShellBody *body = shell->body();

    for (const TabType tab : body->tabs()) {
        SCOPED_TRACE(qPrintable(toString(tab)));
        showTab(tab);
        ASSERT_TRUE(test::spinUntil([&] { return body->page(tab)->isVisible(); }, 2s));
        // The demonstration data arrives after the start and builds more buttons.
        test::spinUntil([&] { return unnamedOrUnpressable(&program.window).isEmpty(); }, 3s);
        const QStringList faults = unnamedOrUnpressable(&program.window);
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
    }
    showTab(TabType::home);

    struct Case {
        const char *name;
        std::function<QAccessibleInterface *()> find;
        std::function<bool()> done;
        std::function<void()> undo;
    };
    const auto railEntry = [&](const QString &name) {
        return std::function<QAccessibleInterface *()>(
            [body, name] { return showingNamed<ui::QuorinButton>(body->sidebar(), name); });
    };
    QWidget *frame = program.window.window();
    const Case cases[] = {
        {"a rail entry", railEntry(QStringLiteral("Mail")), [] { return test::currentTab() == TabType::mail; },
         [] { showTab(TabType::home); }},
        {"See how it works", [&] { return showingNamed<ui::QuorinButton>(body->titleBar(), QStringLiteral("See how it works")); },
         [&] { return body->tour()->isRunning(); },
         [&] {
             body->tour()->finish();
             ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() != nullptr; }, 5s));
             program.window.pop();
             ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() == nullptr; }, 2s));
         }},
        {"Saved",
         [&] {
             QAccessibleInterface *face = QAccessible::queryAccessibleInterface(body->titleBar()->timeSaved()->button()->button());
             return face && face->text(QAccessible::Name).startsWith(QLatin1String("Saved $")) ? face : nullptr;
         },
         [&] { return program.window.routes().size() == 2 && !program.window.topRoute()->isClosed(); },
         [&] {
             program.window.pop();
             ASSERT_TRUE(test::spinUntil([&] { return program.window.routes().size() == 1; }, 2s));
         }},
        {"an inbox chip", [&] { return showingNamed<ui::QuorinButton>(body->page(TabType::home), QStringLiteral("Unread")); },
         [&] {
             QAccessibleInterface *chip = showingNamed<ui::QuorinButton>(body->page(TabType::home), QStringLiteral("Unread"));
             return chip && chip->state().selected;
         },
         [&] { press(showingNamed<ui::QuorinButton>(body->page(TabType::home), QStringLiteral("Show all"))); }},
        {"Maximize", [&] { return showingNamed<ui::QuorinButton>(body->titleBar(), QStringLiteral("Maximize")); },
         [frame] { return frame->isMaximized(); }, [frame] { frame->showNormal(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool click : {true, false}) {
            SCOPED_TRACE(click ? "clicked" : "pressed by the screen reader");
            QAccessibleInterface *face = nullptr;
            // (A rebuilt row of chips shows its new chips a moment later.)
            ASSERT_TRUE(test::spinUntil([&] { return (face = c.find()) != nullptr; }, 2s));
            ASSERT_FALSE(c.done());
            if (click) {
                auto *button = qobject_cast<ui::QuorinButton *>(face->object());
                ASSERT_TRUE(button);
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            } else {
                press(face);
            }
            EXPECT_TRUE(test::spinUntil(c.done, 3s));
            c.undo();
            ASSERT_TRUE(test::spinUntil([&] { return !c.done(); }, 3s));
        }
    }
}

// The mail tab's list reads its rows on screen by the senders and subjects of the sample
// mails, in full; a row pressed opens its thread. While the mail tab shows, the home tab
// and its calendar read nothing as showing.
TEST(SignedOutAccessibility, TheMailListReadsItsRowsAndAHiddenTabReadsNothing)
{
    Program program;
    program.start();
    shell::MainShell *shell = program.signedOutShellWithoutDialog();
    ASSERT_TRUE(shell);
    shell::ShellBody *body = shell->body();
    QWidget *home = body->page(TabType::home);
    // The home tab's calendar reads its cells while it shows.
    ASSERT_TRUE(test::spinUntil([&] {
        const QList<QAccessibleInterface *> nodes = nodesUnder(home);
        return std::count_if(nodes.begin(), nodes.end(), [](QAccessibleInterface *face) {
                   return face->role() == QAccessible::Cell && isShowing(face);
               }) > 20;
    }, 10s));

    showTab(TabType::mail);
    QWidget *mail = body->page(TabType::mail);
    ui::KeyedItemListView *list = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (ui::KeyedItemListView *view : mail->findChildren<ui::KeyedItemListView *>()) {
            if (view->isVisible() && view->items().size() > 5)
                list = view;
        }
        return list != nullptr;
    }, 10s));

    QStringList showingOnHome;
    for (QAccessibleInterface *face : nodesUnder(home)) {
        if (isShowing(face))
            showingOnHome << describe(face);
    }
    EXPECT_TRUE(showingOnHome.isEmpty()) << showingOnHome.size() << " showing, first "
                                         << qPrintable(showingOnHome.mid(0, 5).join(QLatin1Char('\n')));

    const DemoMails mails = demoMails();
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list->listArea());
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->role(), QAccessible::List);
    ASSERT_GT(rows->childCount(), 3);
    for (int i = 0; i < rows->childCount(); ++i) {
        QAccessibleInterface *row = rows->child(i);
        const QString name = row->text(QAccessible::Name);
        SCOPED_TRACE(qPrintable(name));
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_TRUE(isShowing(row));
        EXPECT_TRUE(std::any_of(mails.subjects.begin(), mails.subjects.end(),
                                [&](const QString &subject) { return name.contains(QStringLiteral(", ") + subject + QStringLiteral(", ")); }))
            << "a sample mail's whole subject";
        EXPECT_TRUE(std::any_of(mails.senders.begin(), mails.senders.end(),
                                [&](const QString &sender) { return !sender.isEmpty() && name.contains(sender); }))
            << "a sample mail's sender";
    }
    QAccessibleInterface *second = rows->child(1);
    press(second);
    ASSERT_TRUE(test::spinUntil([&] { return list->selectedSection() != nullptr; }, 3s));
    EXPECT_TRUE(second->state().selected);
    EXPECT_EQ(rows->indexOfChild(second), 1);
}

// The messages tab reads its list of conversations: the section titles (a press folds
// them) and each conversation by its name, a press opening it; the open conversation's
// symbol buttons read by their tooltips, and the settings window that the gear leads to
// reads its switches as check boxes named by their captions.
TEST(SignedOutAccessibility, TheChatScreensReadTheirConversationsButtonsAndSwitches)
{
    Program program;
    program.start();
    shell::MainShell *shell = program.signedOutShellWithoutDialog();
    ASSERT_TRUE(shell);
    shell::ShellBody *body = shell->body();
    showTab(TabType::messages);
    QWidget *messages = body->page(TabType::messages);
    chat_ui::ConversationList *list = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        list = messages->findChild<chat_ui::ConversationList *>();
        return list && list->isVisible() && list->lists().channels.size() >= 2;
    }, 10s));
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->role(), QAccessible::List);
    const auto rowNamed = [&](const QString &name) -> QAccessibleInterface * {
        for (int i = 0; i < rows->childCount(); ++i) {
            if (rows->child(i)->text(QAccessible::Name) == name)
                return rows->child(i);
        }
        return nullptr;
    };
    QStringList names;
    for (int i = 0; i < rows->childCount(); ++i)
        names << rows->child(i)->text(QAccessible::Name);
    EXPECT_EQ(names.mid(0, 1), QStringList{QStringLiteral("Channels")});
    EXPECT_TRUE(names.contains(QStringLiteral("DMs"))) << qPrintable(names.join(QLatin1String(" | ")));
    for (const MessageChannelEntity &channel : list->lists().channels)
        EXPECT_TRUE(names.contains(channel.customName.value_or(QString()))) << qPrintable(names.join(QLatin1String(" | ")));

    // The second channel, pressed, opens with its composer.
    const MessageChannelEntity second = list->lists().channels.at(1);
    QAccessibleInterface *row = rowNamed(second.customName.value_or(QString()));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    press(row);
    chat_ui::MessageComposer *composer = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (chat_ui::MessageComposer *shown : messages->findChildren<chat_ui::MessageComposer *>()) {
            if (shown->isVisible())
                composer = shown;
        }
        return composer && row->state().selected;
    }, 5s));
    test::spinUntil([&] { return unnamedOrUnpressable(&program.window).isEmpty(); }, 3s);
    const QStringList faults = unnamedOrUnpressable(&program.window);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
    for (const char *name : {"Bold", "Emoji", "Send", "Attach files"})
        EXPECT_TRUE(showingNamed<QWidget>(composer, QString::fromLatin1(name))) << name;

    // A section title folds its section.
    press(rowNamed(QStringLiteral("Channels")));
    EXPECT_FALSE(list->channelsExpanded());
    EXPECT_EQ(rowNamed(second.customName.value_or(QString())), nullptr);
    press(rowNamed(QStringLiteral("Channels")));
    EXPECT_TRUE(list->channelsExpanded());

    // The settings gear's choices lead to the settings window; a switch on its general page
    // reads as a check box named by its caption and flips as a click does.
    QAccessibleInterface *gear = showingNamed<QWidget>(messages, QStringLiteral("Chat perferences"));
    ASSERT_TRUE(gear);
    EXPECT_EQ(gear->role(), QAccessible::Button);
    press(gear);
    QAccessibleInterface *editLists = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        return (editLists = showingNamed<ui::QuorinButton>(&program.window, QStringLiteral("Edit channel lists"))) != nullptr;
    }, 3s));
    press(editLists);
    preferences::PreferenceWindow *settings = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (settings = preferences::openedPreferenceWindow()) && settings->isVisible(); }, 5s));
    QAccessibleInterface *general = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (general = showingNamed<ui::QuorinButton>(settings, QStringLiteral("General"))); }, 3s));
    press(general);
    preferences::ToggleSwitch *toggle = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        toggle = settings->currentPage() ? settings->currentPage()->findChild<preferences::ToggleSwitch *>() : nullptr;
        return toggle && toggle->isVisible();
    }, 5s));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    EXPECT_EQ(face->text(QAccessible::Name), toggle->parentWidget()->objectName());
    EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
    const bool was = toggle->isChecked();
    EXPECT_EQ(face->state().checked, was);
    ASSERT_TRUE(face->actionInterface());
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(test::spinUntil([&] {
        toggle = settings->currentPage()->findChild<preferences::ToggleSwitch *>(QString());
        return toggle && toggle->isChecked() != was;
    }, 3s));
    settings->close();
}

// The stops Tab visits from the focus it starts at until it comes back to it, Shift+Tab
// with `backwards`.
QList<QWidget *> tabWalk(QWidget *window, bool backwards = false)
{
    QWidget *start = QApplication::focusWidget();
    QList<QWidget *> visited;
    for (int i = 0; i < 200; ++i) {
        test::pressKeys(window, backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *now = QApplication::focusWidget();
        if (!now || now == start)
            break;
        visited << now;
    }
    return visited;
}

// Spins until `done` holds still when the spinning stops: the inbox builds its chips again
// as its data arrives, and a new chip shows only once the events after it have run.
bool holdsOnceSpun(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!test::spinUntil(done, std::max(0ms, timeout - std::chrono::milliseconds(clock.elapsed())))) {
        if (clock.elapsed() >= timeout.count())
            return false;
    }
    return true;
}

// Something of the widget is on screen: it and every parent have a size.
bool hasArea(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->width() <= 0 || w->height() <= 0)
            return false;
    }
    return true;
}

// From the shell's own focus, Tab walks the buttons as they are laid out: the title bar's
// from the left, then those of the tab shown; it never stops where nothing shows, walks back
// with Shift+Tab, keeps a rebuilt row of chips in its place, stays inside a page opened over
// the shell, and the shortcuts keep working while a button has the focus. The sign-in
// dialog keeps its own Tab: nothing moves while its choices are shown.
TEST(SignedOutAccessibility, TabWalksTheButtonsInOrderAndTheShortcutsStillWork)
{
    Program program;
    program.start();
    shell::MainShell *shell = program.signedOutShellWithoutDialog();
    ASSERT_TRUE(shell);
    shell::ShellBody *body = shell->body();
    QWidget *focusInput = shell->findChild<QWidget *>(QStringLiteral("shellFocusInput"));
    ASSERT_TRUE(focusInput);
    ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() == focusInput; }, 3s));
    QWidget *home = body->page(TabType::home);
    const auto chips = [&] {
        QList<QWidget *> row;
        for (QWidget *chip : home->findChildren<ui::QuorinButton *>()) {
            if (chip->objectName().startsWith(QLatin1String("inboxFilterChip_")) && chip->isVisible())
                row << chip;
        }
        std::sort(row.begin(), row.end(), [](QWidget *a, QWidget *b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
        return row;
    };
    ASSERT_TRUE(holdsOnceSpun([&] { return chips().size() >= 4; }, 10s));

    QList<QWidget *> titleButtons;
    for (QWidget *button : body->titleBar()->findChildren<ui::QuorinButton *>()) {
        if (button->isVisible())
            titleButtons << button;
    }
    std::sort(titleButtons.begin(), titleButtons.end(),
              [](QWidget *a, QWidget *b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
    ASSERT_GE(titleButtons.size(), 5);

    const QList<QWidget *> walk = tabWalk(&program.window);
    ASSERT_GT(walk.size(), titleButtons.size());
    EXPECT_EQ(walk.mid(0, titleButtons.size()), titleButtons) << "the title bar's buttons first, from the left";
    QStringList stray;
    for (QWidget *stop : walk) {
        if (!hasArea(stop) || !(body->titleBar()->isAncestorOf(stop) || body->sidebar()->isAncestorOf(stop) || home->isAncestorOf(stop)))
            stray << describe(QAccessible::queryAccessibleInterface(stop));
    }
    EXPECT_TRUE(stray.isEmpty()) << "stops nothing of which shows:\n" << qPrintable(stray.join(QLatin1Char('\n')));
    const qsizetype firstChip = walk.indexOf(chips().first());
    ASSERT_GE(firstChip, 0);
    EXPECT_EQ(walk.mid(firstChip, chips().size()), chips()) << "the chips one after the other";

    QList<QWidget *> back = tabWalk(&program.window, true);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, walk) << "Shift+Tab walks the same stops back";

    // A chip pressed rebuilds the row: its new chips stand where the old ones stood.
    QWidget *before = walk[firstChip - 1];
    // (Held weakly: a new chip may be made where a deleted one stood in memory.)
    QList<QPointer<QWidget>> oldChips;
    for (QWidget *chip : chips())
        oldChips << chip;
    press(QAccessible::queryAccessibleInterface(chips()[1]));
    ASSERT_TRUE(holdsOnceSpun([&] {
        return chips().size() >= 4
               && std::all_of(oldChips.begin(), oldChips.end(), [](const QPointer<QWidget> &old) { return !old || !old->isVisible(); });
    }, 10s));
    before->setFocus(Qt::OtherFocusReason);
    QList<QWidget *> next;
    for (qsizetype i = 0; i < chips().size(); ++i) {
        test::pressKeys(&program.window, Qt::Key_Tab);
        next << QApplication::focusWidget();
    }
    EXPECT_EQ(next, chips()) << "the rebuilt chips right after the control before them";

    // A button has the focus: the tabs' shortcuts still work.
    ASSERT_TRUE(qobject_cast<ui::QuorinButton *>(QApplication::focusWidget()));
    test::grabLightAndDark(&program.window, QStringLiteral("tab-focus-on-a-chip"));
    test::pressKeys(&program.window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(test::currentTab(), TabType::mail);
    test::pressKeys(&program.window, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(test::currentTab(), TabType::home);

    // A page over the shell keeps Tab to itself.
    QAccessibleInterface *saved = QAccessible::queryAccessibleInterface(body->titleBar()->timeSaved()->button()->button());
    press(saved);
    ASSERT_TRUE(test::spinUntil([&] { return program.window.routes().size() == 2; }, 3s));
    ui::Route *page = program.window.topRoute();
    for (QWidget *stop : tabWalk(&program.window))
        EXPECT_TRUE(page->isAncestorOf(stop)) << qPrintable(describe(QAccessible::queryAccessibleInterface(stop)));
    program.window.pop();
    ASSERT_TRUE(test::spinUntil([&] { return program.window.routes().size() == 1; }, 3s));

    // The sign-in dialog's choices: Tab is taken and the focus stays.
    auto *signIn = showingNamed<ui::QuorinButton>(body->sidebar(), QStringLiteral("Sign In"));
    ASSERT_TRUE(signIn);
    press(signIn);
    ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() != nullptr; }, 5s));
    QWidget *held = QApplication::focusWidget();
    test::pressKeys(&program.window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), held);
}
