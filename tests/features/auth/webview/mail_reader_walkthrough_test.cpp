// The signed-out program's mail tab with real web views: a thread opened by a click, its
// bodies shown as mail pages, a quote unfolded, the dark theme, another thread.

#include "tests/features/auth/webview/embedded_view_support.h"
#include "app/features/mail/data/mail_entity.h"
#include "app/features/mail/ui/body/mail_body_web_view.h"
#include "app/features/mail/ui/details/mail_content_view.h"
#include "app/features/mail/ui/details/mail_details_screen.h"
#include "app/ui/scrollable_page.h"
#include "app/features/mail/ui/tab/mail_list_screen.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/ui_metrics.h"
#include "app/core/webview/webview_environment.h"
#include "app/core/webview/webview_module.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace quorin::test {
namespace {

using namespace std::chrono_literals;

QString pageValue(mail_ui::MailBodyWebView *view, const QString &script)
{
    return scriptValue(view->embeddedView(), script).toString();
}

void grabStep(ui::RootHost &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty())
        return;
    spin(300ms);
    QDir().mkpath(dir);
    window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The body of the opened (expanded, primary) message.
mail_ui::MailContentView *openedBody(mail_ui::MailDetailsScreen *details)
{
    mail_ui::MailContentView *found = nullptr;
    for (auto *content : details->findChildren<mail_ui::MailContentView *>()) {
        if (content->isVisible() && content->showsWebViews())
            found = content;
    }
    return found;
}

TEST(MailReaderWalkthrough, BodiesShowAsMailPagesThroughAQuoteTheDarkThemeAndAnotherThread)
{
    if (const auto reason = embeddedViewsUnavailable())
        GTEST_SKIP() << *reason;
    StartedProgram program;
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;
    ASSERT_TRUE(spinUntil([&] { return runningContainer(gate) && !window.findChildren<mail_ui::MailTabScreen *>().isEmpty(); }, 30s))
        << qPrintable(gate->splash()->failureText());
    spin(300ms);
    for (ui::Route *route : window.routes().mid(1)) {
        if (!route->isClosed())
            route->close();
    }
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Nothing of the web engine is made before a body is shown.
    EXPECT_EQ(webview::liveEmbeddedViewCount(), 0);

    // 1. Ctrl+3, then a click on the bakery conversation: its last message is open, its
    // body a mail page fitted to its few lines.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(focus, Qt::Key_3, Qt::ControlModifier);
    mail_ui::MailTabScreen *tab = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        tab = nullptr;
        for (auto *screen : window.findChildren<mail_ui::MailTabScreen *>())
            tab = screen->isVisible() ? screen : tab;
        return tab && tab->listScreen() && tab->listScreen()->rows().size() > 20;
    }, 10s));
    mail_ui::MailListScreen *list = tab->listScreen();
    const int bakery = rowWithSubject(list, QStringLiteral("Logo sketches for Ugnen bakery"));
    ASSERT_GE(bakery, 0);
    clickRow(list, bakery);
    mail_ui::MailDetailsScreen *details = nullptr;
    mail_ui::MailContentView *body = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        details = visibleOf<mail_ui::MailDetailsScreen>(window);
        if (!details)
            return false;
        body = openedBody(details);
        if (!body)
            return false;
        mail_ui::MailBodyHtmlView *shown = body->mainView();
        return shown->webView()->isLoaded();
    }, 20s));
    mail_ui::MailBodyWebView *main = body->mainView()->webView();
    EXPECT_TRUE(spinUntil([&] { return pageValue(main, QStringLiteral("document.body.innerText")).contains(QStringLiteral("Perfect, Friday works.")); }, 10s));
    // The page is measured again as it takes its final width: its height settles at the
    // one short line's.
    ASSERT_TRUE(spinUntil([&] { return main->contentHeight() > 10 && main->contentHeight() < 120; }, 5s))
        << main->contentHeight() << " at width " << main->width();
    EXPECT_TRUE(spinUntil([&] { return body->mainView()->height() == main->height(); }, 2s));
    grabStep(window, QStringLiteral("web-01-thread"));

    // 2. The three-dot pill unfolds the quote, already loaded while folded.
    mail_ui::MailBodyHtmlView *quoted = body->quotedView();
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->height(), 0);
    ASSERT_TRUE(spinUntil([&] { return quoted->webView()->isLoaded(); }, 20s));
    auto *toggle = body->findChild<ui::QuorinButton *>(QStringLiteral("mailQuotedToggle"));
    ASSERT_TRUE(toggle);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    ASSERT_TRUE(spinUntil([&] { return quoted->height() > main->height(); }, 5s));
    EXPECT_EQ(quoted->pagesBuilt(), 1);
    EXPECT_TRUE(spinUntil([&] { return pageValue(quoted->webView(), QStringLiteral("document.body.innerText")).contains(QStringLiteral("wrote:")); }, 10s));
    grabStep(window, QStringLiteral("web-02-quote"));

    // The wheel turned down over the unfolded quote moves the thread, not the page (which
    // is as tall as its content).
    QScrollBar *column = details->page()->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(spinUntil([&] { return column->maximum() > 0; }, 5s)) << "the thread fits the pane";
    const int before = column->value();
    QWidget *surface = quoted->webView()->embeddedView()->widget();
    if (QWidget *drawn = surface->focusProxy())
        surface = drawn;
    const QPoint over = surface->rect().center();
    QWheelEvent down(over, surface->mapToGlobal(over), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface, &down);
    EXPECT_TRUE(spinUntil([&] { return column->value() > before; }, 5s)) << column->value() << " of " << column->maximum();

    // 3. The dark theme: both bodies load their dark pages.
    ui::UiGlobals::setThemeMode(ui::ThemeMode::dark);
    ASSERT_TRUE(spinUntil([&] {
        return body->mainView()->isDark() && main->isLoaded()
               && pageValue(main, QStringLiteral("getComputedStyle(document.body).backgroundColor")) == QLatin1String("rgb(58, 58, 60)");
    }, 20s));
    EXPECT_TRUE(spinUntil([&] { return pageValue(main, QStringLiteral("document.body.innerText")).contains(QStringLiteral("Perfect, Friday works.")); }, 10s));
    ASSERT_TRUE(spinUntil([&] { return quoted->isDark() && quoted->webView()->isLoaded(); }, 20s));
    EXPECT_GT(quoted->height(), 0);
    grabStep(window, QStringLiteral("web-03-dark"));

    // 4. Another thread, opened by a click in the list, shows its body dark as well.
    const int baltic = rowWithSubject(list, QStringLiteral("RE: Baltic Hotels rebrand \u2014 kickoff agenda"));
    ASSERT_GE(baltic, 0);
    clickRow(list, baltic);
    mail_ui::MailContentView *next = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        details = visibleOf<mail_ui::MailDetailsScreen>(window);
        next = details ? openedBody(details) : nullptr;
        return next && next != body && next->mainView()->webView()->isLoaded();
    }, 20s));
    mail_ui::MailBodyWebView *nextMain = next->mainView()->webView();
    EXPECT_TRUE(spinUntil([&] { return pageValue(nextMain, QStringLiteral("document.body.innerText")).contains(QStringLiteral("loyalty app")); }, 10s));
    EXPECT_TRUE(spinUntil([&] {
        return pageValue(nextMain, QStringLiteral("getComputedStyle(document.body).backgroundColor")) == QLatin1String("rgb(58, 58, 60)");
    }, 10s));
    grabStep(window, QStringLiteral("web-04-another"));

    // 5. Home (Ctrl+1) for a while: the bodies out of sight give up their web views. Back
    // in the mail tab (Ctrl+3) the open thread's body loads again.
    EXPECT_GT(webview::liveEmbeddedViewCount(), 0);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return !tab->isVisible(); }, 5s));
    ASSERT_TRUE(spinUntil([&] { return webview::liveEmbeddedViewCount() == 0; }, 30s)) << webview::liveEmbeddedViewCount();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_3, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return tab->isVisible() && nextMain->isLoaded(); }, 20s));
    EXPECT_TRUE(spinUntil([&] {
        return pageValue(nextMain, QStringLiteral("document.body.innerText")).contains(QStringLiteral("loyalty app"));
    }, 10s));
    ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
}

} // namespace
} // namespace quorin::test
