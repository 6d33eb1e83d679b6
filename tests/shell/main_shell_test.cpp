#include "app/core/asset_bundle.h"
#include "app/core/backend/auth_session.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/realtime.h"
#include "app/core/backend/session_store.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/mail_web_view_warm_ups.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/webview/webview_environment.h"
#include "app/db/app_database.h"
#include "app/db/database_file.h"
#include "app/features/auth/application/auth_backend_client.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/local_pref_datasource.h"
#include "app/features/auth/data/feedback_store.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/data/oauth_entity.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/root/app_root.h"
#include "app/root/app_router.h"
#include "app/root/modules.h"
#include "app/root/splash_gate.h"
#include "app/features/calendar/view/calendar_pane.h"
#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/pager.h"
#include "app/features/task/ui/task_tab.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/date_time_picker_field.h"
#include "app/features/task/ui/task_list_pane.h"
#include "app/features/chat/ui/sidebar/chat_tab_screen.h"
#include "app/shell/main_shell.h"
#include "app/shell/shell_body.h"
#include "app/shell/title_bar.h"
#include "app/shell/tutorial_items.h"
#include "app/shell/update_gate.h"
#include "app/ui/design_system.h"
#include "app/ui/key_router.h"
#include "app/ui/onboarding_cards.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_showcase.h"
#include "app/ui/tutorial_tip.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "engine/plugin_registrar.h"
#include "tests/support/stored_pref_record.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"
#include "tests/shell/signed_out_program.h"

#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QScrollArea>
#include <QStyleOptionSlider>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

using Program = test::SignedOutProgram;
using test::currentTab;
using test::pressKeys;

} // namespace

// Started with nobody signed in, the program shows the demonstration workspace: the shell
// of the placeholder user with its default tabs, each tab's own empty state, the
// focus-keeping input, no web view, and the sign-in dialog over it.
TEST(SignedOutShell, ShowsTheDemoWorkspaceWithItsTabsAndTheSignInDialog)
{
    Program program;
    program.start();
    shell::MainShell *shell = program.shellOn(QStringLiteral("/auth"));
    ASSERT_TRUE(shell) << qPrintable(program.gate->splash()->failureText());
    EXPECT_EQ(shell->key(), QStringLiteral("no_auth"));
    shell::ShellBody *body = shell->body();
    const QList<TabType> tabs{TabType::home, TabType::task, TabType::mail, TabType::messages, TabType::calendar};
    EXPECT_EQ(body->tabs(), tabs);
    EXPECT_EQ(body->currentPage(), body->page(TabType::home));

    // Each tab shows what it shows with nothing to show: the connect card of its kind of
    // account, the task list's empty line; the home tab's inbox, the mail and messages
    // tabs show the demonstration day, mailboxes and the sample workspace's conversations.
    const std::pair<TabType, const char *> connectCards[] = {{TabType::calendar, "Connect your Calendar to begin"}};
    EXPECT_EQ(body->page(TabType::messages)->findChildren<chat_ui::ChatTabScreen *>().size(), 1);
    EXPECT_TRUE(body->page(TabType::messages)->findChildren<ui::IntegrationConnectPlaceholder *>().isEmpty());
    for (const auto &[tab, title] : connectCards) {
        QWidget *page = body->page(tab);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->findChildren<ui::IntegrationConnectPlaceholder *>().size(), 1) << title;
        bool titled = false;
        for (ui::TextLabel *label : page->findChildren<ui::TextLabel *>())
            titled = titled || label->text() == QLatin1String(title);
        EXPECT_TRUE(titled) << title;
    }
    // Signed out, the inbox is the sample day, not the tip that asks for an account.
    EXPECT_TRUE(body->page(TabType::home)->findChild<QWidget *>(QStringLiteral("inboxListSide")));
    for (ui::TutorialTip *tip : body->page(TabType::home)->findChildren<ui::TutorialTip *>())
        EXPECT_NE(tip->kind(), ui::FeatureTutorialType::inboxIntegration);
    // The mail tab shows the demo mailboxes, not a connect card.
    EXPECT_TRUE(body->page(TabType::mail)->findChild<QWidget *>(QStringLiteral("mailTabScreen")));
    EXPECT_TRUE(body->page(TabType::mail)->findChildren<ui::IntegrationConnectPlaceholder *>().isEmpty());
    // The task tab is the task screen, with the demonstration tasks.
    EXPECT_EQ(body->page(TabType::task)->findChildren<task::TaskTab *>().size(), 1);

    // The shell's hidden input is the keyboard's fallback, and the hooks of the design
    // system follow the shell's notifiers.
    EXPECT_EQ(ui::UiGlobals::shellFocusWidget(), shell->focusInput());
    EXPECT_EQ(ui::UiGlobals::currentTab(), static_cast<int>(TabType::home));
    shellNotifiers().currentTab.setValue(TabType::calendar);
    EXPECT_EQ(ui::UiGlobals::currentTab(), static_cast<int>(TabType::calendar));
    EXPECT_EQ(body->currentPage(), body->page(TabType::calendar));
    EXPECT_FALSE(ui::UiGlobals::isComposeOpen());
    shellNotifiers().composeWindowOpen.setValue(true);
    EXPECT_TRUE(ui::UiGlobals::isComposeOpen());
    shellNotifiers().composeWindowOpen.setValue(false);

    // The demonstration user has a tour, no realtime listeners and no welcome card.
    EXPECT_TRUE(body->tour());
    EXPECT_FALSE(shell->state()->listenersRegistered());
    ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() != nullptr; }, 5s));
    EXPECT_EQ(program.dialogContent<ui::FirstRunPrompt>(), nullptr);

    // Signed out, nothing asked for a web view: none exists and none was prepared.
    for (shell::WarmUpSlot *slot : shell->mailBodySlots())
        EXPECT_EQ(slot->view(), nullptr);
    EXPECT_EQ(shell->composeSlot()->view(), nullptr);
    EXPECT_EQ(webview::existingWebViewEnvironment(), nullptr);
}

// Ctrl+digit picks the tab at that place in the list, also with the sign-in dialog open
// over the shell, and every tab keeps its one page.
TEST(SignedOutShell, CtrlDigitSwitchesTabsAndKeepsEveryPage)
{
    Program program;
    program.start();
    shell::MainShell *shell = program.shellOn(QStringLiteral("/auth"));
    ASSERT_TRUE(shell);
    ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() != nullptr; }, 5s));
    shell::ShellBody *body = shell->body();
    QMap<TabType, QWidget *> pages;
    for (const TabType tab : body->tabs())
        pages.insert(tab, body->page(tab));

    const std::pair<Qt::Key, TabType> presses[] = {{Qt::Key_3, TabType::mail},    {Qt::Key_5, TabType::calendar},
                                                   {Qt::Key_2, TabType::task},    {Qt::Key_4, TabType::messages},
                                                   {Qt::Key_1, TabType::home},    {Qt::Key_3, TabType::mail}};
    for (const auto &[key, tab] : presses) {
        pressKeys(&program.window, key, Qt::ControlModifier);
        EXPECT_EQ(currentTab(), tab) << "Ctrl+" << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(body->currentPage(), pages.value(tab));
    }
    for (const TabType tab : body->tabs())
        EXPECT_EQ(body->page(tab), pages.value(tab)) << "the page of " << qPrintable(toString(tab)) << " was rebuilt";
}

// Escape closes the dialog over the shell and, with nothing left to close, is not the
// shell's. Zoom keys are taken but change nothing while signed out.
TEST(SignedOutShell, EscapeClosesTheDialogAndZoomWaitsForASignIn)
{
    Program program;
    program.start();
    shell::MainShell *shell = program.shellOn(QStringLiteral("/auth"));
    ASSERT_TRUE(shell);
    ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() != nullptr; }, 5s));
    shell::ShellBody *body = shell->body();

    const LocalPrefEntity before = *program.providers().read(localPrefControllerProvider).valueOrNull();
    pressKeys(&program.window, Qt::Key_Equal, Qt::ControlModifier);
    pressKeys(&program.window, Qt::Key_Minus, Qt::ControlModifier);
    test::spin(50ms);
    EXPECT_EQ(program.providers().read(localPrefControllerProvider).valueOrNull()->devicePixelRatio, before.devicePixelRatio);

    const qsizetype routes = program.window.routes().size();
    ASSERT_GT(routes, 1);
    pressKeys(&program.window, Qt::Key_Escape);
    EXPECT_TRUE(test::spinUntil([&] { return program.window.routes().size() == routes - 1; }, 2s));
    EXPECT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() == nullptr; }, 2s));
    // With nothing to close, Escape is not taken.
    ui::KeyEventInfo escape;
    escape.key = ui::LogicalKey::escape;
    EXPECT_FALSE(body->handleShellShortcut(escape, true));
}

// The tour maps the title bar's showcase keys to their targets, shows the tab each step
// needs, and its end clears the key, closes what is open and shows the sign-in dialog.
TEST(SignedOutShell, AOneStepTourShowsItsTabAndItsEndOpensTheSignInDialog)
{
    Program program;
    program.start();
    shell::MainShell *shell = program.signedOutShellWithoutDialog();
    ASSERT_TRUE(shell);

    shell::ShellBody *body = shell->body();
    // The mail screen's "create task" control, as the mail screen registers it.
    const QString showcaseKey = QStringLiteral("mailCreateTaskShowcaseKey");
    const ui::TutorialItem item = *shell::tutorialItemForKey(showcaseKey);
    auto *control = new QWidget(body->page(TabType::mail));
    control->setGeometry(10, 10, 80, 30);
    ui::attachTutorialShowcase(control, item.targetKey, {item.title, item.description});

    ASSERT_EQ(currentTab(), TabType::home);
    body->startTour({showcaseKey});
    ASSERT_TRUE(body->tour()->isRunning());
    EXPECT_EQ(currentTab(), TabType::mail);
    EXPECT_EQ(shellNotifiers().currentShowcaseKey.value(), showcaseKey);
    EXPECT_EQ(body->tour()->overlay()->target(), control);

    // Completing the last step leaves the key alone; the end clears it.
    body->tour()->next();
    EXPECT_FALSE(body->tour()->isRunning());
    EXPECT_FALSE(shellNotifiers().currentShowcaseKey.value());
    EXPECT_EQ(currentTab(), TabType::mail);
    EXPECT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() != nullptr; }, 2s));
    EXPECT_EQ(program.window.routes().size(), 2);
}

// "See how it works" walks all fourteen steps on the signed-out start, each with the hole
// over its control and the card beside it: the inbox side, the calendar pane and the
// sample task's tile on the home tab, the sample tasks' popups with their linked mail and
// chat, then the tab buttons and the mail and chat tabs. At each step exactly the popup
// the step is about is open, or none; the task steps' popup does not stay over the later
// steps. The window changes size while the tab steps are shown and the hole and card
// follow. The end opens the sign-in dialog again. The frames are saved as gallery
// pictures.
TEST(SignedOutShell, TheTourWalksItsFourteenStepsOneRouteAtATime)
{
    Program program;
    program.start();
    shell::MainShell *shell = program.signedOutShellWithoutDialog();
    ASSERT_TRUE(shell);
    shell::ShellBody *body = shell->body();
    ui::RootHost *root = &program.window;

    ui::QuorinButton *start = body->titleBar()->tourStartButton();
    ASSERT_TRUE(start && start->isVisible());
    QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
    ASSERT_TRUE(test::spinUntil([&] { return body->tour()->isRunning(); }, 2s));

    const QDir gallery(quorin::test::buildPath("QUORIN_GALLERY_DIR"));
    QDir().mkpath(gallery.path());
    const auto inRoot = [root](QWidget *w) { return QRect(w->mapTo(root, QPoint()), w->size()); };
    // The routes above the first that are open (not fading out).
    const auto openRoutes = [root] {
        QList<ui::Route *> open;
        for (ui::Route *route : root->routes().mid(1))
            if (!route->isClosed())
                open << route;
        return open;
    };
    // The step on screen: the barrier over the window, the hole on its control, the card
    // inside the window and off the hole, with the step's title; saved under `name`.
    const auto checkFrame = [&](const QString &name, const QString &title) {
        ui::ShowcaseOverlay *overlay = body->tour()->overlay();
        ASSERT_TRUE(overlay && overlay->isVisible());
        ASSERT_TRUE(overlay->target() && overlay->target()->isVisible());
        EXPECT_EQ(overlay->geometry(), root->rect());
        const QRect hole = overlay->holeRect().toRect();
        EXPECT_FALSE(hole.isEmpty());
        EXPECT_TRUE(inRoot(overlay->target()).contains(hole));
        const QRect card = overlay->card()->geometry();
        EXPECT_TRUE(root->rect().contains(card)) << qPrintable(name);
        EXPECT_FALSE(card.intersects(hole)) << qPrintable(name);
        const QList<ui::TextLabel *> labels = overlay->card()->findChildren<ui::TextLabel *>();
        ASSERT_FALSE(labels.isEmpty());
        EXPECT_EQ(labels.first()->text(), title);
        EXPECT_TRUE(root->grab().save(gallery.filePath(name)));
    };
    enum class Popup { none, mailTask, chatTask };
    struct Step {
        const char *key;
        TabType tab;
        Popup popup;
        QSize resizeTo; // empty: no resize while the step shows
    };
    // Narrower than 900 px the sidebar collapses, so its buttons change place and size.
    const Step steps[] = {
        {"inboxListDescriptionShowcaseKey", TabType::home, Popup::none, {}},
        {"inboxItemShowcaseKey", TabType::home, Popup::none, {}},
        {"taskCalendarShowcaseKey", TabType::home, Popup::none, {}},
        {"taskOnCalendarShowcaseKey", TabType::home, Popup::none, {}},
        {"taskLinkedMailShowcaseKey", TabType::home, Popup::mailTask, {}},
        {"taskLinkedMailDetailShowcaseKey", TabType::home, Popup::mailTask, {}},
        {"taskLinkedChatShowcaseKey", TabType::home, Popup::chatTask, {}},
        {"taskLinkedChatDetailShowcaseKey", TabType::home, Popup::chatTask, {}},
        {"taskTabShowcaseKey", TabType::task, Popup::none, QSize(880, 600)},
        {"mailTabShowcaseKey", TabType::mail, Popup::none, QSize(1400, 820)},
        {"mailCreateTaskShowcaseKey", TabType::mail, Popup::none, {}},
        {"chatTabShowcaseKey", TabType::messages, Popup::none, QSize(860, 560)},
        {"chatCreateTaskShowcaseKey", TabType::messages, Popup::none, {}},
        {"calendarTabShowcaseKey", TabType::calendar, Popup::none, QSize(1280, 720)},
    };
    ASSERT_EQ(std::size(steps), size_t(shell::titleBarTourKeys().size()));
    QStringList titlesSeen;
    for (int i = 0; i < int(std::size(steps)); ++i) {
        const Step &step = steps[i];
        SCOPED_TRACE(step.key);
        const QString title = shell::tutorialItemForKey(QLatin1String(step.key))->title;
        // A popup opens a turn after its step's key is set: the step shows once it is there.
        ASSERT_TRUE(test::spinUntil([&] {
            return body->tour()->overlay() && body->tour()->currentKey() == QLatin1String(step.key);
        }, 15s)) << "now at " << qPrintable(body->tour()->currentKey());
        EXPECT_EQ(currentTab(), step.tab) << "the step shows the tab it is about";
        QWidget *target = body->tour()->overlay()->target();
        const QList<ui::Route *> open = openRoutes();
        if (step.popup == Popup::none) {
            EXPECT_TRUE(open.isEmpty()) << open.size() << " routes stay open over the step";
        } else {
            ASSERT_EQ(open.size(), 1) << "only the step's popup is open";
            EXPECT_TRUE(open.first()->isAncestorOf(target)) << "the step's control is in the popup";
            const char *card = step.popup == Popup::mailTask ? "linked_mail_card" : "linked_message_card";
            EXPECT_TRUE(open.first()->findChild<QWidget *>(QLatin1String(card))) << card;
        }
        ASSERT_NO_FATAL_FAILURE(checkFrame(QStringLiteral("tour_program_step%1.png").arg(i + 1), title));
        titlesSeen << title;
        if (step.resizeTo.isValid()) {
            // The window changes size while the step is shown: the button changes with
            // the sidebar and the hole and card go with it.
            const QRect before = inRoot(target);
            root->resize(step.resizeTo);
            ASSERT_TRUE(test::spinUntil([&] { return root->size() == step.resizeTo && inRoot(target) != before; }, 2s))
                << "the resize changed the control";
            ASSERT_TRUE(test::spinUntil([&] {
                return body->tour()->overlay() && body->tour()->overlay()->holeRect().toRect() == inRoot(target);
            }, 2s));
            ASSERT_NO_FATAL_FAILURE(checkFrame(QStringLiteral("tour_program_step%1_%2x%3.png")
                                                   .arg(i + 1).arg(step.resizeTo.width()).arg(step.resizeTo.height()),
                                               title));
        }
        // A click on the barrier, away from the control and the card, goes on.
        ui::ShowcaseOverlay *overlay = body->tour()->overlay();
        QPoint away(root->width() - 20, root->height() - 20);
        if (overlay->card()->geometry().contains(away) || overlay->holeRect().contains(away))
            away = QPoint(root->width() - 20, 60);
        ASSERT_FALSE(overlay->card()->geometry().contains(away));
        QTest::mouseClick(overlay, Qt::LeftButton, {}, away);
    }
    QStringList titles;
    for (const QString &key : shell::titleBarTourKeys())
        titles << shell::tutorialItemForKey(key)->title;
    EXPECT_EQ(titlesSeen, titles);
    ASSERT_TRUE(test::spinUntil([&] { return !body->tour()->isRunning(); }, 2s));
    EXPECT_FALSE(shellNotifiers().currentShowcaseKey.value());
    EXPECT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() != nullptr; }, 2s));
    EXPECT_EQ(openRoutes().size(), 1) << "only the sign-in dialog";
}

// The small button beside "See how it works" opens the list of the tour's steps, one row
// per step with its short text; a row's play button closes the list and plays that one
// step through the shell's tour, on the tab the step needs. The list opens again and a
// second step plays the same way.
TEST(SignedOutShell, TheShowcaseListOpensItsStepsAndPlaysOneOnItsTab)
{
    Program program;
    program.start();
    shell::MainShell *shell = program.signedOutShellWithoutDialog();
    ASSERT_TRUE(shell);
    shell::ShellBody *body = shell->body();
    ui::RootHost *root = &program.window;
    const QStringList keys = shell::titleBarTourKeys();

    const auto openList = [&]() -> ui::OnboardingProgress * {
        QWidget *button = body->titleBar()->tourListAnchor()->button();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ui::OnboardingProgress *list = nullptr;
        test::spinUntil([&] {
            list = program.dialogContent<ui::OnboardingProgress>();
            return list && list->isVisible() && list->playButtons().size() == keys.size();
        }, 3s);
        return list;
    };
    struct Play {
        const char *key;
        TabType tab;
    };
    const Play plays[] = {{"taskTabShowcaseKey", TabType::task}, {"chatCreateTaskShowcaseKey", TabType::messages}};
    for (const Play &play : plays) {
        SCOPED_TRACE(play.key);
        ui::OnboardingProgress *list = openList();
        ASSERT_TRUE(list) << "the list shows a row for every step";
        const ui::TutorialItem item = *shell::tutorialItemForKey(QLatin1String(play.key));
        // The rows read as the steps' short texts, in the tour's order.
        QStringList texts;
        for (ui::TextLabel *label : list->findChildren<ui::TextLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(item.shortText));
        EXPECT_TRUE(texts.contains(QStringLiteral("Play Showcase")));
        EXPECT_EQ(list->separators().size(), keys.size() - 1);
        ui::QuorinButton *playButton = list->playButtons().at(keys.indexOf(QLatin1String(play.key)));
        list->scrollArea()->ensureWidgetVisible(playButton);
        QTest::mouseClick(playButton, Qt::LeftButton, {}, playButton->rect().center());
        ASSERT_TRUE(test::spinUntil([&] {
            return body->tour()->overlay() && body->tour()->currentKey() == item.targetKey;
        }, 5s));
        EXPECT_EQ(currentTab(), play.tab);
        EXPECT_TRUE(test::spinUntil([&] { return program.dialogContent<ui::OnboardingProgress>() == nullptr; }, 2s))
            << "the list closed";
        const QList<ui::TextLabel *> labels = body->tour()->overlay()->card()->findChildren<ui::TextLabel *>();
        ASSERT_FALSE(labels.isEmpty());
        EXPECT_EQ(labels.first()->text(), item.title);
        QTest::mouseClick(body->tour()->overlay(), Qt::LeftButton, {}, QPoint(root->width() - 20, 60));
        ASSERT_TRUE(test::spinUntil([&] { return !body->tour()->isRunning(); }, 2s));
        // The end of the one step opens the sign-in dialog; it is closed again.
        ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() != nullptr; }, 2s));
        root->pop();
        ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() == nullptr; }, 2s));
    }
}

// Started as root with the browser sandbox on, the program's gate says why web views
// cannot start and how to run it, offers no download, and the window's shortcuts do
// nothing behind it: Ctrl+digit keeps the tab, Escape keeps the dialog. Started with
// the runtime present, the same keys act.
TEST(SignedOutShell, TheRuntimeGateTellsItsCauseAndStopsTheWindowShortcuts)
{
    const auto resetProbe = qScopeGuard([] { shell::UpdateGate::setRuntimeProblemProbe({}); });
    for (const bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "the sandbox refuses to run as root" : "web views can start");
        shell::UpdateGate::setRuntimeProblemProbe([blocked] {
            return blocked ? shell::RuntimeProblem::sandboxAsRoot : shell::RuntimeProblem::none;
        });
        Program program;
        program.start();
        shell::MainShell *shell = program.shellOn(QStringLiteral("/auth"));
        ASSERT_TRUE(shell);
        ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() != nullptr; }, 5s));
        auto *gate = qobject_cast<shell::UpdateGate *>(shell->gate());
        ASSERT_TRUE(gate);
        // Signed out nothing listens on a realtime channel, so nothing keeps reconnecting.
        const QPointer<backend::BackendClient> client = program.providers().read(authBackendClientProvider);
        ASSERT_TRUE(client);
        EXPECT_TRUE(client->realtime().channels().isEmpty());
        EXPECT_FALSE(client->realtime().isConnected());
        if (blocked) {
            ASSERT_TRUE(test::spinUntil([&] { return gate->isVisible(); }, 2s));
            EXPECT_EQ(gate->titleText(), QStringLiteral("Web views cannot run as root"));
            EXPECT_TRUE(gate->messageText().contains(QLatin1String("Start Quorin as a normal user")));
            EXPECT_TRUE(gate->messageText().contains(QLatin1String("QTWEBENGINE_DISABLE_SANDBOX=1")));
            EXPECT_FALSE(gate->messageText().contains(QLatin1String("Microsoft")));
            EXPECT_FALSE(gate->button()->isVisible());
        } else {
            test::spin(50ms);
            EXPECT_FALSE(gate->isVisible());
        }
        const qsizetype routes = program.window.routes().size();
        // Ctrl+3, then Ctrl+5, then Escape, as a person presses them.
        const std::pair<Qt::Key, TabType> presses[] = {{Qt::Key_3, TabType::mail}, {Qt::Key_5, TabType::calendar}};
        for (const auto &[key, tab] : presses) {
            pressKeys(&program.window, key, Qt::ControlModifier);
            EXPECT_EQ(currentTab(), blocked ? TabType::home : tab);
        }
        pressKeys(&program.window, Qt::Key_Escape);
        if (blocked) {
            test::spin(100ms);
            EXPECT_EQ(program.window.routes().size(), routes) << "Escape acted behind the gate";
            EXPECT_TRUE(program.dialogContent<SignInDialog>());
        } else {
            EXPECT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() == nullptr; }, 2s));
        }
        shellNotifiers().currentTab.setValue(TabType::home);
    }
}

// Signed out there is no realtime connection: the started program builds no socket for it,
// not at its start, not over the time its reconnect steps would take, and not when the
// window comes back to the foreground (which resubscribes a signed-in user).
TEST(SignedOutShell, OpensNoRealtimeSocketAtStartOrOnComingBack)
{
    Program program;
    program.start();
    ASSERT_TRUE(program.shellOn(QStringLiteral("/auth")));
    ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<SignInDialog>() != nullptr; }, 5s));
    const QPointer<backend::BackendClient> client = program.providers().read(authBackendClientProvider);
    ASSERT_TRUE(client);
    const auto sockets = [&] {
        int count = 0;
        for (QObject *child : client->realtime().findChildren<QObject *>())
            count += child->inherits("QWebSocket") ? 1 : 0;
        return count;
    };
    int disconnects = 0;
    QObject::connect(&client->realtime(), &backend::RealtimeClient::disconnected, &program.owner,
                     [&disconnects] { ++disconnects; });
    for (const char *step : {"after the start", "after coming back to the foreground"}) {
        SCOPED_TRACE(step);
        // Longer than the first reconnect steps (0.1 s, 0.2 s, 0.5 s) together.
        test::spin(1500ms);
        EXPECT_EQ(sockets(), 0);
        EXPECT_EQ(disconnects, 0);
        EXPECT_TRUE(client->realtime().channels().isEmpty());
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    }
}

// The sign-in dialog, a new user's first screen, keeps its box and stands its content in
// the box's middle in each mode a person clicks through, every text whole inside the box.
TEST(SignedOutShell, TheSignInDialogCentresItsContentInEachMode)
{
    Program program;
    program.start();
    ASSERT_TRUE(program.shellOn(QStringLiteral("/auth")));
    SignInDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        dialog = program.dialogContent<SignInDialog>();
        return dialog && dialog->isVisible() && dialog->height() > 0;
    }, 5s));
    const QSize box = dialog->size();
    // Where the content stands: from the top of the logo (or of the first drawn row) to
    // the last drawn row, every row that differs from the box's colour (taken in the
    // empty drag band's corner) being content; and which texts are cut.
    struct Seen {
        int above = 0;
        int below = 0;
        QStringList cut;
    };
    const auto look = [&] {
        const QImage image = dialog->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor paper = image.pixelColor(2, 2);
        const auto rowHasInk = [&](int y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor seen = image.pixelColor(x, y);
                if (std::abs(seen.red() - paper.red()) + std::abs(seen.green() - paper.green())
                        + std::abs(seen.blue() - paper.blue()) > 24)
                    return true;
            }
            return false;
        };
        int top = 0;
        while (top < image.height() && !rowHasInk(top))
            ++top;
        if (auto *logo = dialog->findChild<QLabel *>(QStringLiteral("logo")); logo && logo->isVisibleTo(dialog))
            top = std::min(top, logo->mapTo(dialog, QPoint()).y());
        int bottom = image.height() - 1;
        while (bottom > top && !rowHasInk(bottom))
            --bottom;
        Seen seen{top, image.height() - 1 - bottom, {}};
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            if (!label->isVisibleTo(dialog) || label->text().isEmpty())
                continue;
            const QRect shown(label->mapTo(dialog, QPoint()), label->size());
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            const bool narrow = !label->wordWrap() && label->width() < label->sizeHint().width();
            if (!dialog->rect().contains(shown) || label->height() < needed || narrow)
                seen.cut.append(label->text());
        }
        return seen;
    };
    const auto centredAndWhole = [&](const Seen &seen) {
        return dialog->size() == box && std::abs(seen.above - seen.below) <= ui::ipx(32) && seen.above >= ui::ipx(40)
               && seen.below >= ui::ipx(40) && seen.cut.isEmpty();
    };
    const auto expectCentredAndWhole = [&] {
        // The layout settles over a few event-loop turns after a click.
        test::spinUntil([&] { return centredAndWhole(look()); }, 3s);
        const Seen seen = look();
        EXPECT_EQ(dialog->size(), box);
        EXPECT_LE(std::abs(seen.above - seen.below), ui::ipx(32)) << seen.above << " above, " << seen.below << " below";
        EXPECT_GE(seen.above, ui::ipx(40)) << "content under the drag band";
        EXPECT_GE(seen.below, ui::ipx(40)) << "content runs into the box's lower edge";
        EXPECT_TRUE(seen.cut.isEmpty()) << seen.cut.join(QStringLiteral(" | ")).toStdString();
    };
    expectCentredAndWhole();
    const std::pair<const char *, std::function<bool()>> steps[] = {
        {"emailChoice", [&] { return dialog->isEmailForm() && !dialog->isSignUp(); }},
        {"signup", [&] { return dialog->isSignUp(); }},
        {"signup", [&] { return dialog->isEmailForm() && !dialog->isSignUp(); }},
        {"return", [&] { return !dialog->isEmailForm(); }},
    };
    for (const auto &[key, reached] : steps) {
        SCOPED_TRACE(key);
        auto *button = dialog->findChild<ui::QuorinButton *>(QLatin1String(key));
        ASSERT_TRUE(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_TRUE(test::spinUntil(reached, 2s));
        expectCentredAndWhole();
    }
}

namespace {

// The signed-out program's task tab, opened with Ctrl+2 once the start's sign-in dialog is
// closed, when its list shows the add-task row.
task::TaskTab *openTaskTab(Program &program)
{
    shell::MainShell *shell = program.signedOutShellWithoutDialog();
    if (!shell)
        return nullptr;
    pressKeys(&program.window, Qt::Key_2, Qt::ControlModifier);
    auto *tab = shell->body()->page(TabType::task)->findChild<task::TaskTab *>();
    const bool listed
        = tab && test::spinUntil([&] { return tab->listPane()->rowIndexOf(QStringLiteral("topAddTask")) >= 0; }, 10s);
    return listed ? tab : nullptr;
}

// Gives the open task form a time and opens its start time's field, as a person clicks.
void openStartTime(Program &program, QWidget *form, ui::DateTimePickerField *&field)
{
    const auto click = [](QWidget *widget) {
        ASSERT_TRUE(widget && widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    };
    const auto control = [&](const char *name) { return form->findChild<ui::QuorinButton *>(QLatin1String(name)); };
    if (!control("setTimeButton")) {
        // A form without a date gets today from the date picker's "today" first.
        ASSERT_TRUE(control("setDateButton")) << "the form offers a date";
    }
    ASSERT_TRUE(test::spinUntil([&] { return control("setTimeButton") && control("setTimeButton")->isVisible(); }, 3s));
    ASSERT_NO_FATAL_FAILURE(click(control("setTimeButton")));
    ASSERT_TRUE(test::spinUntil([&] { return control("startChip") && control("startChip")->isVisible(); }, 3s));
    ASSERT_NO_FATAL_FAILURE(click(control("startChip")));
    ASSERT_TRUE(test::spinUntil([&] {
        const auto fields = program.window.findChildren<ui::DateTimePickerField *>();
        field = fields.isEmpty() ? nullptr : fields.first();
        return field && field->isVisible();
    }, 3s));
}

// What a person tells of a scroll bar's look: its thickness and whether it has arrow buttons.
struct ScrollBarLook {
    int thickness = 0;
    bool arrows = true;
};

ScrollBarLook scrollBarLook(QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = std::max(bar->maximum(), bar->minimum() + 10);
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = std::max(1, bar->pageStep());
    option.subControls = QStyle::SC_All;
    option.rect = QRect(QPoint(), bar->orientation() == Qt::Vertical ? QSize(bar->sizeHint().width(), 200)
                                                                      : QSize(200, bar->sizeHint().height()));
    const QRect add = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar);
    const QRect sub = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar);
    return {bar->orientation() == Qt::Vertical ? bar->sizeHint().width() : bar->sizeHint().height(),
            !add.isEmpty() || !sub.isEmpty()};
}

} // namespace

// The task list and the start time's list of times scroll under the design system's thin
// scroll bar, without the platform style's arrow buttons.
TEST(SignedOutShell, TheTaskListAndTheTimeListShowTheThinScrollBar)
{
    Program program;
    program.start();
    task::TaskTab *tab = openTaskTab(program);
    ASSERT_TRUE(tab);
    const auto expectThin = [](QScrollBar *bar) {
        ASSERT_TRUE(bar);
        const ScrollBarLook look = scrollBarLook(bar);
        EXPECT_EQ(look.thickness, ui::ipx(10));
        EXPECT_FALSE(look.arrows);
    };
    {
        SCOPED_TRACE("the task list");
        expectThin(tab->listPane()->listView()->listArea()->verticalScrollBar());
    }
    QWidget *viewport = tab->listPane()->listView()->listArea()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      tab->listPane()->rowRect(tab->listPane()->rowIndexOf(QStringLiteral("topAddTask"))).center());
    QWidget *form = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (form = tab->listPane()->taskForm()) && form->isVisible(); }, 3s));
    ui::DateTimePickerField *field = nullptr;
    ASSERT_NO_FATAL_FAILURE(openStartTime(program, form, field));
    {
        SCOPED_TRACE("the list of start times");
        expectThin(field->timeList()->verticalScrollBar());
    }
}

// The theme turns dark and light again while the Home tab is shown: the calendar pane's
// days, which stand on the page's surface, follow each change with the rest of the window.
TEST(SignedOutShell, TheHomePanesCalendarFollowsEachThemeChange)
{
    Program program;
    program.start();
    shell::MainShell *shell = program.signedOutShellWithoutDialog();
    ASSERT_TRUE(shell);
    auto *pane = shell->body()->page(TabType::home)->findChild<calendar_view::CalendarPane *>();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(test::spinUntil([&] { return pane->isLoaded() && pane->view(); }, 10s));
    const auto lightness = [&] {
        // A point of the pane's day columns, below its header and toolbar.
        QWidget *view = pane->view();
        const QImage image = program.window.grab().toImage();
        const QPoint at = view->mapTo(&program.window, QPoint(view->width() - 12, view->height() - 12));
        return image.pixelColor(at * image.devicePixelRatio()).lightnessF();
    };
    const auto restore = qScopeGuard([] { ui::UiGlobals::setThemeMode(ui::ThemeMode::light); });
    EXPECT_GT(lightness(), 0.7);
    for (ui::ThemeMode mode : {ui::ThemeMode::dark, ui::ThemeMode::light, ui::ThemeMode::dark}) {
        SCOPED_TRACE(mode == ui::ThemeMode::dark ? "dark" : "light");
        ui::UiGlobals::setThemeMode(mode);
        EXPECT_TRUE(test::spinUntil([&] { return mode == ui::ThemeMode::dark ? lightness() < 0.3 : lightness() > 0.7; },
                                    5s))
            << lightness();
    }
}

// A person clicks a task of the list and moves the pointer away: the row shows the
// selection as one layer of the outline colour at 10% over the list's surface, not two.
TEST(SignedOutShell, ASelectedTaskRowShowsOneLayerOfTheSelectionColour)
{
    Program program;
    program.start();
    task::TaskTab *tab = openTaskTab(program);
    ASSERT_TRUE(tab);
    task::TaskListPane *pane = tab->listPane();
    int index = -1;
    ASSERT_TRUE(test::spinUntil([&] {
        for (int i = 0; i < pane->rows().size() && index < 0; ++i)
            if (pane->rows().at(i).task && pane->rows().at(i).kind == task::TaskListRow::Kind::task)
                index = i;
        return index >= 0;
    }, 10s));
    const QString key = pane->rows().at(index).key;
    QWidget *viewport = pane->listView()->listArea()->viewport();
    // A point of the row's line near its end, past the title, found through the pane's own
    // hit test.
    const auto probe = [&] {
        const int at = pane->rowIndexOf(key);
        const QRect row = pane->rowRect(at);
        QPoint found(-1, -1);
        for (int y = row.top() + 2; y < row.bottom(); y += 2)
            for (int x = row.left() + 2; x < row.right(); x += 2)
                if (x > found.x() && pane->partAt(at, QPointF(x, y)) == task::TaskRowPart::line)
                    found = QPoint(x, y);
        return found - QPoint(ui::ipx(8), 0);
    };
    ASSERT_GT(probe().x(), 0);
    const QColor surface = viewport->grab().toImage().pixelColor(probe());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, probe());
    QTest::mouseMove(viewport, QPoint(viewport->width() - 2, viewport->height() - 2));
    const QColor layer = ui::themeOutlineVariantColor();
    const auto once = [&](int channel, int under) { return under + (channel - under) * 0.1; };
    const auto near = [&](const QColor &seen) {
        return std::abs(seen.red() - once(layer.red(), surface.red())) <= 1.5 &&
               std::abs(seen.green() - once(layer.green(), surface.green())) <= 1.5 &&
               std::abs(seen.blue() - once(layer.blue(), surface.blue())) <= 1.5;
    };
    QColor seen;
    EXPECT_TRUE(test::spinUntil([&] {
        seen = viewport->grab().toImage().pixelColor(probe());
        return near(seen);
    }, 5s)) << "surface " << surface.name().toStdString() << ", seen " << seen.name().toStdString()
            << ", outline " << layer.name().toStdString();
}

// A person adds a task on the task tab, gives it a time and opens its start time: the hour
// input, clicked, keeps showing the hour, and each Up and Down is seen in the field while
// it has the focus; leaving it reports the stepped time to the form's chip.
TEST(SignedOutShell, TheFocusedTimeInputShowsEachSteppedValue)
{
    // A steady caret, so that only the text changes what the field shows.
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto resetFlash = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    Program program;
    program.start();
    task::TaskTab *tab = openTaskTab(program);
    ASSERT_TRUE(tab);
    const auto click = [](QWidget *widget, QPoint at = {}) {
        ASSERT_TRUE(widget && widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    };
    QWidget *viewport = tab->listPane()->listView()->listArea()->viewport();
    ASSERT_NO_FATAL_FAILURE(click(viewport, tab->listPane()->rowRect(tab->listPane()->rowIndexOf(QStringLiteral("topAddTask"))).center()));
    QWidget *form = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (form = tab->listPane()->taskForm()) && form->isVisible(); }, 3s));
    // A person sees the new form with the caret in its title before reaching for its
    // controls; the form gives its title the focus a turn of the event loop after it opens.
    ASSERT_TRUE(test::spinUntil([&] { return program.window.isActiveWindow(); }, 10s));
    auto *title = form->findChild<QTextEdit *>(QStringLiteral("title"));
    ASSERT_TRUE(title);
    ASSERT_TRUE(test::spinUntil([&] { return title->hasFocus(); }, 10s));
    ui::DateTimePickerField *field = nullptr;
    ASSERT_NO_FATAL_FAILURE(openStartTime(program, form, field));
    QLineEdit *hour = field->input(ui::DateTimePickerField::Input::hour);
    const QString before = field->hourText();
    ASSERT_NO_FATAL_FAILURE(click(hour));
    ASSERT_TRUE(test::spinUntil([&] { return hour->hasFocus(); }, 2s));
    const auto seen = [hour] {
        QCoreApplication::processEvents();
        return hour->grab().toImage();
    };
    QImage shown = seen();
    // Each step is seen at once: the field's picture changes with its hour.
    QStringList hours{before};
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
        QTest::keyClick(hour, key);
        EXPECT_TRUE(hour->hasFocus());
        const QImage next = seen();
        EXPECT_NE(next, shown) << "the hour " << qPrintable(field->hourText()) << " is not seen in the focused field";
        EXPECT_EQ(field->shownText(ui::DateTimePickerField::Input::hour), field->hourText());
        shown = next;
        hours << field->hourText();
    }
    EXPECT_EQ(hours.size(), 4);
    EXPECT_NE(hours[1], hours[0]);
    EXPECT_EQ(hours[3], hours[1]);
    // Leaving the hour input reports the stepped time: the field's value has the new hour.
    QTest::keyClick(hour, Qt::Key_Right);
    ASSERT_TRUE(test::spinUntil([&] { return !hour->hasFocus(); }, 2s));
    const int expectedHour12 = hours[3].toInt();
    EXPECT_EQ(field->value().time().hour() % 12, expectedHour12 % 12);
}

// The home tab's calendar pane lists the five guide tasks of today in their own order,
// "1." to "5.", above the day's other all-day task; their ids are made afresh each start,
// so an order that fell back on the id changed from start to start.
TEST(SignedOutShell, ThePaneListsTheGuideTasksInTheirOrder)
{
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        Program program;
        program.start();
        shell::MainShell *shell = program.shellOn(QStringLiteral("/auth"));
        ASSERT_TRUE(shell);
        auto *pane = shell->body()->page(TabType::home)->findChild<calendar_view::CalendarPane *>();
        ASSERT_TRUE(pane);
        QStringList guides;
        ASSERT_TRUE(test::spinUntil([&] {
            guides.clear();
            if (!pane->view() || !pane->view()->pager() || !pane->view()->pager()->currentPage())
                return false;
            const calendar_engine::PageProbe probe = calendar_engine::probePage(*pane->view()->pager()->currentPage());
            if (!probe.layout)
                return false;
            // The pane opens on the sample week, with today somewhere in it.
            int today = -1;
            for (int i = 0; i < probe.dates().size(); ++i)
                if (probe.dates().at(i).date() == QDate::currentDate())
                    today = i;
            QList<std::pair<int, QString>> rows;
            for (const calendar_engine::PlacedItem &bar : probe.layout->allDayBars) {
                if (bar.item && today >= 0 && bar.firstDayIndex <= today && today <= bar.lastDayIndex)
                    rows.append({bar.rowPosition, bar.item->subject});
            }
            std::sort(rows.begin(), rows.end());
            for (const auto &[row, subject] : rows)
                if (subject.size() > 1 && subject.at(0).isDigit() && subject.at(1) == u'.')
                    guides << subject.left(2);
            return guides.size() == 5;
        }, 10s)) << qPrintable(guides.join(u' '));
        EXPECT_EQ(guides, (QStringList{"1.", "2.", "3.", "4.", "5."}));
    }
}

// The text scale the user asked for is drawn within 0.8 to 1.5 while the shell shows.
TEST(SignedOutShell, DrawsTheTextScaleWithinItsBounds)
{
    Program program;
    program.start();
    shell::MainShell *shell = program.shellOn(QStringLiteral("/auth"));
    ASSERT_TRUE(shell);
    LocalPrefController *prefs = program.providers().notifier(localPrefControllerProvider).get();
    const std::pair<double, double> cases[] = {{2.0, 1.5}, {1.2, 1.2}, {0.5, 0.8}};
    for (const auto &[asked, drawn] : cases) {
        LocalPrefEntity record = *program.providers().read(localPrefControllerProvider).valueOrNull();
        record.textScaler = asked;
        prefs->replaceRecord(record);
        EXPECT_TRUE(test::spinUntil([&] { return ui::UiMetrics::instance().textScale() == drawn; }, 2s))
            << asked << " is drawn at " << ui::UiMetrics::instance().textScale();
    }
    LocalPrefEntity record = *program.providers().read(localPrefControllerProvider).valueOrNull();
    record.textScaler.reset();
    prefs->replaceRecord(record);
    EXPECT_TRUE(test::spinUntil([&] { return ui::UiMetrics::instance().textScale() == 1.0; }, 2s));
}

namespace {

// A session an earlier run left behind: the user counts as signed in whether or not the
// backend answers.
void storeSignedInSession()
{
    backend::AuthSession session;
    session.accessToken = QStringLiteral("stored-access-token");
    session.refreshToken = QStringLiteral("stored-refresh-token");
    session.tokenType = QStringLiteral("bearer");
    session.expiresIn = 86'400;
    session.expiresAt = QDateTime::currentSecsSinceEpoch() + 86'400;
    session.user.json = {{QStringLiteral("id"), QStringLiteral("7c0a2f3e-5b1d-4e8a-9c2f-3d4e5f6a7b8c")},
                         {QStringLiteral("email"), QStringLiteral("maren.holt@example.com")}};
    backend::FileSessionStore().save(backend::defaultStorageKey(QUrl(QStringLiteral("http://127.0.0.1:54321"))),
                                     backend::sessionToJson(session));
}

void storePrefs(const LocalPrefEntity &stored)
{
    test::storePrefRecord(stored);
}

} // namespace

// A real user who has not opened the desktop app yet gets the welcome card once the shell
// shows, the stored tab list and the realtime listeners, no tour, and automatic error
// reports go out from then on.
TEST(SignedInShell, WelcomesARealUserWithTheStoredTabs)
{
    Program program;
    setErrorReportShell(std::nullopt);
    storeSignedInSession();
    LocalPrefEntity stored;
    stored.desktopTabValuesV2 = QList<TabType>{TabType::mail, TabType::home, TabType::calendar};
    ASSERT_NO_FATAL_FAILURE(storePrefs(stored));
    program.start();
    shell::MainShell *shell = program.shellOn(QStringLiteral("/"));
    ASSERT_TRUE(shell) << qPrintable(program.gate->splash()->failureText());
    EXPECT_EQ(shell->key(), QStringLiteral("main"));
    EXPECT_TRUE(shell->state()->listenersRegistered());
    EXPECT_EQ(shell->body()->tour(), nullptr);
    // This backend does not answer, so the report's write fails, but it was made.
    const std::optional<UnitResult> report = QCoro::waitFor(reportErrorFeedback(QStringLiteral("StateError: shown late")));
    EXPECT_TRUE(report.has_value());
    ASSERT_TRUE(test::spinUntil([&] { return program.dialogContent<ui::FirstRunPrompt>() != nullptr; }, 5s));
    EXPECT_EQ(program.dialogContent<SignInDialog>(), nullptr);
    // The stored record may arrive after the shell has been built with the record of the
    // container's first moment.
    const QList<TabType> storedTabs{TabType::mail, TabType::home, TabType::calendar};
    EXPECT_TRUE(test::spinUntil([&] { return shell->body()->tabs() == storedTabs; }, 5s));
}

namespace {

// A stored record that arrives only when the test lets it.
class GatedPrefs final : public LocalPrefDatasource {
public:
    QTimer gate;
    explicit GatedPrefs(bool open = false)
    {
        gate.setSingleShot(true);
        if (open)
            gate.start(0);
    }
    QCoro::Task<> save(LocalPrefEntity) override { co_return; }
    QCoro::Task<LocalPrefEntity> load() override
    {
        auto opened = qCoro(&gate, &QTimer::timeout, std::chrono::seconds(10));
        co_await opened;
        LocalPrefEntity record;
        record.desktopTabValuesV2 = QList<TabType>{TabType::task, TabType::mail};
        co_return record;
    }
    QCoro::Task<QList<ConnectionEntity>> searchContacts(QString) override { co_return QList<ConnectionEntity>{}; }
    QCoro::Task<> saveContacts(QString, QList<ConnectionEntity>) override { co_return; }
};

// A shell of its own over a container whose user counts as real and whose stored record
// arrives through `prefs`.
struct StandaloneShell {
    explicit StandaloneShell(bool recordReady)
        : prefs(std::make_shared<GatedPrefs>(recordReady)),
          container({signedInIsRealUserProvider.overrideWithValue(true),
                     driftLocalPrefDatasourceProvider.overrideWithValue(std::static_pointer_cast<LocalPrefDatasource>(prefs))})
    {
        // As in `Program`: the runtime counts as present, so its gate does not stop the
        // shortcuts these tests press.
        shell::UpdateGate::setRuntimeProbe([] { return true; });
        window.resize(900, 600);
        shell = new shell::MainShell(container, QStringLiteral("main"));
        window.pushPage(shell, QStringLiteral("/"));
        window.show();
    }

    ~StandaloneShell() { shell::UpdateGate::setRuntimeProbe({}); }

    std::shared_ptr<GatedPrefs> prefs;
    state::ProviderContainer container;
    ui::RootHost window;
    shell::MainShell *shell = nullptr;
};

} // namespace

// Until the local preferences arrive the shell is an empty box that registers nothing;
// then it builds completely, with the stored tabs.
TEST(MainShell, ShowsNothingUntilThePreferencesArrive)
{
    StandaloneShell standalone(false);
    auto &prefs = standalone.prefs;
    shell::MainShell *shell = standalone.shell;
    test::spin(50ms);
    EXPECT_EQ(shell->state(), nullptr);
    EXPECT_EQ(shell->body(), nullptr);
    EXPECT_EQ(shell->focusInput(), nullptr);

    prefs->gate.start(0);
    ASSERT_TRUE(test::spinUntil([&] { return shell->body() != nullptr; }, 5s));
    EXPECT_EQ(shell->body()->tabs(), (QList<TabType>{TabType::task, TabType::mail}));
    // Built after the shell was on screen, the body shows all the same.
    EXPECT_TRUE(shell->body()->isVisible());
    EXPECT_TRUE(shell->state());
    EXPECT_TRUE(shell->gate());
}

// The hidden mail web views exist only while a mail account exists and their tab does not
// show its own; a view its screen took over is not made again, and nothing is made while
// the mail screens have registered no builder.
TEST(MainShell, KeepsHiddenMailViewsReadyOnlyWithAMailAccount)
{
    int made = 0;
    setMailWebViewWarmUps({[&made](TabType tab, double, QWidget *parent) {
                               ++made;
                               auto *view = new QWidget(parent);
                               view->setObjectName(QStringLiteral("mailBody_") + toString(tab));
                               return view;
                           },
                           [&made](QWidget *parent) {
                               ++made;
                               return new QWidget(parent);
                           }});
    // The builders count into this test's frame: gone with it, however it ends.
    struct Unregister {
        ~Unregister() { setMailWebViewWarmUps({}); }
    } unregister;
    StandaloneShell standalone(true);
    auto &container = standalone.container;
    shell::MainShell *shell = standalone.shell;
    ASSERT_TRUE(test::spinUntil([&] { return shell->body() != nullptr; }, 5s));
    const auto views = [&] {
        int count = shell->composeSlot()->view() ? 1 : 0;
        for (shell::WarmUpSlot *slot : shell->mailBodySlots())
            count += slot->view() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(views(), 0);
    EXPECT_EQ(made, 0);

    LocalPrefController *controller = container.notifier(localPrefControllerProvider).get();
    LocalPrefEntity record = *container.read(localPrefControllerProvider).valueOrNull();
    OAuthEntity account;
    account.email = QStringLiteral("maren.holt@example.com");
    record.mailOAuths = QList<OAuthEntity>{account};
    controller->replaceRecord(record);
    EXPECT_EQ(views(), 4);
    EXPECT_EQ(made, 4);
    ASSERT_EQ(shell->mailBodySlots().size(), 3);
    EXPECT_EQ(shell->mailBodySlots()[0]->view()->objectName(), QStringLiteral("mailBody_mail"));
    EXPECT_FALSE(shell->mailBodySlots()[0]->view()->isVisible());

    // The mail tab shows its own view: the one made is moved there, not made again.
    QPointer<QWidget> taken = shell->mailBodySlots()[0]->view();
    QWidget screen;
    taken->setParent(&screen);
    shellNotifiers().mailBodyViewShownFor(TabType::mail).setValue(true);
    EXPECT_EQ(shell->mailBodySlots()[0]->view(), nullptr);
    EXPECT_TRUE(taken);
    EXPECT_EQ(made, 4);
    // The compose window opens: its hidden twin goes.
    shellNotifiers().composeWindowOpen.setValue(true);
    EXPECT_EQ(shell->composeSlot()->view(), nullptr);
    EXPECT_EQ(views(), 2);

    // Without an account nothing is kept ready.
    record.mailOAuths = QList<OAuthEntity>{};
    controller->replaceRecord(record);
    EXPECT_EQ(views(), 0);
    shellNotifiers().mailBodyViewShownFor(TabType::mail).setValue(false);
    shellNotifiers().composeWindowOpen.setValue(false);
    EXPECT_EQ(views(), 0);
    EXPECT_EQ(made, 4);
}

// The zoom keys step the stored ratio by tenths from the window's own ratio, never below
// half or above three times it, and Ctrl+0 clears it; they act only while signed in.
TEST(MainShell, ZoomKeysStepTheStoredRatioWithinBounds)
{
    ui::KeyRouter::instance().install();
    StandaloneShell standalone(true);
    auto &container = standalone.container;
    auto &window = standalone.window;
    shell::MainShell *shell = standalone.shell;
    ASSERT_TRUE(test::spinUntil([&] { return shell->body() != nullptr; }, 5s));
    const bool wasSignedIn = signedInNotifier().value();
    signedInNotifier().setValue(true);

    const double windowRatio = window.devicePixelRatioF();
    const auto storedRatio = [&] {
        const state::AsyncValue<LocalPrefEntity> record = container.read(localPrefControllerProvider);
        return record.valueOrNull() ? record.valueOrNull()->devicePixelRatio : std::nullopt;
    };
    // Each press reads the ratio the one before stored: wait for it to be there.
    const auto zoomKey = [&](Qt::Key key, std::optional<double> expected) {
        pressKeys(&window, key, Qt::ControlModifier);
        return test::spinUntil([&] {
            const std::optional<double> now = storedRatio();
            return now.has_value() == expected.has_value() && (!now || std::abs(*now - *expected) < 1e-9);
        }, 2s);
    };
    for (int press = 1; press <= 3; ++press)
        EXPECT_TRUE(zoomKey(Qt::Key_Equal, windowRatio + 0.1 * press))
            << press << ": " << storedRatio().value_or(0);
    EXPECT_TRUE(zoomKey(Qt::Key_0, std::nullopt));
    for (int press = 1; press <= 12; ++press) {
        const double expected = std::max(windowRatio - 0.1 * press, windowRatio * 0.5);
        EXPECT_TRUE(zoomKey(Qt::Key_Minus, expected)) << press << ": " << storedRatio().value_or(0);
    }
    for (int press = 1; press <= 30; ++press)
        pressKeys(&window, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_TRUE(test::spinUntil([&] { return std::abs(storedRatio().value_or(0) - windowRatio * 3) < 1e-9; }, 2s))
        << storedRatio().value_or(0);
    EXPECT_TRUE(zoomKey(Qt::Key_0, std::nullopt));

    // Signed out, the keys are taken and change nothing.
    signedInNotifier().setValue(false);
    pressKeys(&window, Qt::Key_Equal, Qt::ControlModifier);
    test::spin(50ms);
    EXPECT_FALSE(storedRatio());
    signedInNotifier().setValue(wasSignedIn);
}
