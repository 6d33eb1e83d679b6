// The signed-out program with real web views: a mail of the inbox made into a task, another
// into an event, and each one's popup opened from the inbox's linked chip; the popup's card
// shows the mail's thread as its quick view, its body a mail page painted on the screen, each
// time it is opened.

#include "tests/features/auth/webview/embedded_view_support.h"
#include "app/features/calendar/editor/event/event_popup.h"
#include "app/features/inbox/application/inbox_items.h"
#include "app/features/inbox/ui/inbox_panel.h"
#include "app/features/mail/ui/body/mail_body_web_view.h"
#include "app/features/mail/ui/details/mail_content_view.h"
#include "app/features/mail/ui/details/mail_details_screen.h"
#include "app/features/task/ui/create_event_or_task_popup.h"
#include "app/features/task/ui/linked_items.h"
#include "app/features/task/ui/task_detail_popup.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "tests/support/async_test.h"
#include "tests/support/inbox_panel_probe.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace quorin::test {
namespace {

using namespace std::chrono_literals;
using Panel = inbox_ui::InboxPanel;

// What the X server shows of `widget`: the pixels a person sees, web pages included.
QImage onScreen(QWidget *widget)
{
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return widget->screen()
        ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage();
}

// The number of distinct colours in the image: a page of text has many, an empty card one.
int colourCount(const QImage &image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

TEST(LinkedMailQuickView, TheTaskAndEventPopupsCardsShowTheThreadsBodyOnTheScreenEachTimeTheyOpen)
{
    if (const auto reason = embeddedViewsUnavailable())
        GTEST_SKIP() << *reason;
    StartedProgram program;
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;

    // The first suggestion row of a mail item not made into anything yet, with its reason chip.
    Panel *panel = nullptr;
    QStringList used;
    const auto mailSuggestionRow = [&]() -> int {
        for (int i = 0; panel && i < panel->rows().size(); ++i) {
            const Panel::Row &row = panel->rows()[i];
            if (row.kind == Panel::Row::Kind::suggestion && !panel->chipRect(i, inbox_ui::InboxChip::Kind::reason).isEmpty()
                && panel->navigationList()[row.navigationIndex].linkedMail && !used.contains(row.key))
                return i;
        }
        return -1;
    };
    ASSERT_TRUE(spinUntil([&] {
        panel = nullptr;
        if (runningContainer(gate)) {
            for (Panel *each : window.findChildren<Panel *>())
                panel = each->tab() == TabType::home && each->isVisible() ? each : panel;
        }
        return mailSuggestionRow() >= 0;
    }, 30s)) << qPrintable(gate->splash()->failureText());
    spin(300ms);
    const auto closeRoutes = [&] {
        for (ui::Route *route : window.routes().mid(1)) {
            if (!route->isClosed())
                route->close();
        }
        QCoreApplication::processEvents();
    };
    closeRoutes();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        const char *made;
        bool event;
    };
    for (const Case &made : {Case{"a task", false}, Case{"an event", true}}) {
        SCOPED_TRACE(made.made);
        const int row = mailSuggestionRow();
        ASSERT_GE(row, 0);
        const inbox::InboxEntity item = panel->navigationList()[panel->rows()[row].navigationIndex];
        const QString key = inbox::inboxItemKey(item);
        used << key;
        const auto clickChip = [&](inbox_ui::InboxChip::Kind kind) {
            int at = -1;
            for (int i = 0; i < panel->rows().size(); ++i)
                at = panel->rows()[i].kind == Panel::Row::Kind::suggestion && panel->rows()[i].key == key ? i : at;
            const QRect chip = at >= 0 ? panel->chipRect(at, kind) : QRect();
            ASSERT_FALSE(chip.isEmpty());
            QTest::mouseClick(panel->listViewport(), Qt::LeftButton, Qt::NoModifier, chip.center());
        };

        // The mail made into a task or an event through its suggestion chip.
        ASSERT_NO_FATAL_FAILURE(clickChip(inbox_ui::InboxChip::Kind::reason));
        task::CreateEventOrTaskPopup *create = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (create = visibleOf<task::CreateEventOrTaskPopup>(window)) != nullptr; }, 5s));
        QPlainTextEdit *title = nullptr;
        if (made.event) {
            ASSERT_TRUE(create->hasSwitch());
            if (create->showsTask())
                QTest::mouseClick(create->eventButton(), Qt::LeftButton);
            ASSERT_TRUE(spinUntil([&] { return create->eventSide() && create->eventSide()->isVisible(); }, 5s));
            auto *side = qobject_cast<event_popup::EventPopup *>(create->eventSide());
            if (!side)
                side = create->eventSide()->findChild<event_popup::EventPopup *>();
            ASSERT_TRUE(side);
            title = side->titleField();
        } else {
            if (!create->showsTask())
                QTest::mouseClick(create->taskButton(), Qt::LeftButton);
            title = create->taskSide()->titleField();
        }
        title->setFocus();
        QTest::keyClicks(title, QStringLiteral("Answer the thread"));
        QTest::keyClick(title, Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return visibleOf<task::CreateEventOrTaskPopup>(window) == nullptr; }, 5s));

        // Its popup from the linked chip; the card's quick view opened twice.
        ASSERT_TRUE(spinUntil([&] {
            for (int i = 0; i < panel->rows().size(); ++i) {
                if (panel->rows()[i].key == key && linkedChipText(*panel, i) == QStringLiteral("1"))
                    return true;
            }
            return false;
        }, 10s));
        ASSERT_NO_FATAL_FAILURE(clickChip(inbox_ui::InboxChip::Kind::linked));
        QWidget *popup = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            popup = made.event ? static_cast<QWidget *>(visibleOf<event_popup::EventPopup>(window))
                               : visibleOf<task::TaskDetailPopup>(window);
            return popup != nullptr;
        }, 5s));
        const auto cards = popup->findChildren<task::LinkedItemCard *>();
        ASSERT_EQ(cards.size(), 1);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            QTest::mouseClick(cards.first()->quickView()->button(), Qt::LeftButton);
            mail_ui::MailDetailsScreen *thread = nullptr;
            ASSERT_TRUE(spinUntil([&] {
                thread = visibleOf<mail_ui::MailDetailsScreen>(window, QStringLiteral("linkedMailQuickView"));
                return thread != nullptr;
            }, 5s));
            mail_ui::MailBodyWebView *body = nullptr;
            ASSERT_TRUE(spinUntil([&] {
                for (auto *content : thread->findChildren<mail_ui::MailContentView *>()) {
                    if (content->isVisible() && content->showsWebViews() && content->mainView()->webView()->isLoaded())
                        body = content->mainView()->webView();
                }
                return body != nullptr;
            }, 20s)) << "the thread's body loads as a mail page";
            // The page begins as the item's preview of the mail does.
            const QString words = item.description.value_or(QString()).simplified().left(30);
            ASSERT_FALSE(words.isEmpty());
            QString text;
            EXPECT_TRUE(spinUntil([&] {
                text = scriptValue(body->embeddedView(), QStringLiteral("document.body.innerText")).toString();
                return text.simplified().contains(words) && body->height() > 20;
            }, 10s)) << "the page holds the mail's text: " << qPrintable(text) << " in a box " << body->height() << " high";
            // On the screen the body's box shows the page's text, not one flat colour.
            QWidget *page = body->embeddedView()->widget();
            EXPECT_TRUE(spinUntil([&] { return page->isVisible() && colourCount(onScreen(body)) > 8; }, 5s))
                << "colours of the body on the screen: " << colourCount(onScreen(body));
            if (const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR"); !dir.isEmpty()) {
                QDir().mkpath(dir);
                window.screen()->grabWindow(window.winId())
                    .save(dir + QStringLiteral("/linked-mail-%1-%2.png").arg(made.event ? "event" : "task").arg(round));
            }
            cards.first()->quickView()->openRoute()->close();
            ASSERT_TRUE(spinUntil([&] { return visibleOf<QWidget>(window, QStringLiteral("linkedMailQuickView")) == nullptr; }, 5s));
            ASSERT_TRUE(popup->isVisible()) << "the popup stays under its quick view";
        }
        closeRoutes();
    }
}

} // namespace
} // namespace quorin::test
