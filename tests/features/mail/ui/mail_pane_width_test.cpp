// The mail tab's dragged pane widths, on the started program: each drag of the label
// sidebar's or the list pane's divider lands in the device's local preferences once the
// drag rests, within the pane's bounds, and a new list screen starts at them.
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/mail/ui/tab/mail_label_sidebar.h"
#include "app/features/mail/ui/tab/mail_list_screen.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "tests/features/mail/ui/mail_program.h"
#include "app/root/splash_gate.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/resizable_side_panel.h"
#include "app/ui/root_host.h"
#include "app/ui/tab_sidebar.h"
#include "app/ui/ui_metrics.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

// A press on the divider, a move by `dx` and the release, as a mouse drag does it.
void dragDivider(QSplitter *splitter, int dx)
{
    QSplitterHandle *handle = splitter->handle(1);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    const QPoint at = start + QPoint(dx, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(handle->mapToGlobal(at)), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
}

std::optional<LocalPrefEntity> storedPrefs(root::SplashGate *gate)
{
    startup::AppContainer *container = test::runningContainer(gate);
    if (!container)
        return std::nullopt;
    const LocalPrefEntity *record = container->providers().read(localPrefControllerProvider).valueOrNull();
    return record ? std::optional<LocalPrefEntity>(*record) : std::nullopt;
}

} // namespace

TEST(MailPaneWidths, DraggedSidebarAndListWidthsAreStoredWithinTheirBounds)
{
    mail_test::SignedOutMailProgram program;
    mail_ui::MailTabScreen *tab = program.openMailTab();
    ASSERT_TRUE(tab) << qPrintable(program.gate->splash()->failureText());
    root::SplashGate *gate = program.gate;
    auto *panel = tab->findChild<ui::ResizableSidePanel *>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(storedPrefs(gate));
    EXPECT_FALSE(storedPrefs(gate)->mailSidebarWidth);
    EXPECT_DOUBLE_EQ(panel->sideWidth(), 180);

    // The sidebar: one drag to the right, then one far beyond its lower bound.
    struct Drag {
        int dx;
        double stored;
    };
    for (const Drag &drag : {Drag{ui::ipx(40), 220}, Drag{-ui::ipx(300), 120}}) {
        dragDivider(panel->splitter(), drag.dx);
        // Within a pixel: the press lands on the divider's centre, not its edge.
        EXPECT_TRUE(test::spinUntil([&] {
            const std::optional<double> stored = storedPrefs(gate)->mailSidebarWidth;
            return stored && std::abs(*stored - drag.stored) <= 1;
        }, 5s))
            << "sidebar drag by " << drag.dx << " stored " << storedPrefs(gate)->mailSidebarWidth.value_or(-1);
    }

    // The list pane: it starts at 280, then each drag is stored once it rests, held
    // between 240 and 440 however far it goes.
    mail_ui::MailListScreen *list = tab->listScreen();
    QSplitter *listSplit = list->listView()->splitter();
    ASSERT_TRUE(listSplit);
    const auto listWidth = [&] { return listSplit->widget(0)->width() / ui::px(1); };
    EXPECT_FALSE(storedPrefs(gate)->mailListWidth);
    EXPECT_NEAR(listWidth(), 280, 1);
    for (const Drag &drag : {Drag{ui::ipx(60), 340}, Drag{ui::ipx(400), 440}, Drag{-ui::ipx(600), 240}}) {
        dragDivider(listSplit, drag.dx);
        EXPECT_TRUE(test::spinUntil([&] {
            const std::optional<double> stored = storedPrefs(gate)->mailListWidth;
            return stored && std::abs(*stored - drag.stored) <= 1;
        }, 5s))
            << "list drag by " << drag.dx << " stored " << storedPrefs(gate)->mailListWidth.value_or(-1);
        EXPECT_NEAR(listWidth(), drag.stored, 1) << "list drag by " << drag.dx;
    }
    dragDivider(listSplit, ui::ipx(70));
    ASSERT_TRUE(test::spinUntil([&] { return std::abs(storedPrefs(gate)->mailListWidth.value_or(0) - 310) <= 1; }, 5s));

    // Another label makes a new list screen; the sidebar and the list pane keep their widths.
    ui::QuorinButton *sent = tab->sidebar()->sidebar()->buttonFor(QStringLiteral("SENT"));
    ASSERT_TRUE(sent);
    QTest::mouseClick(sent, Qt::LeftButton, {}, sent->rect().center());
    ASSERT_TRUE(test::spinUntil([&] { return tab->listScreen() != list && tab->listScreen()->isVisible(); }, 5s));
    EXPECT_NEAR(storedPrefs(gate)->mailSidebarWidth.value_or(0), 120, 1);
    EXPECT_NEAR(panel->sideWidth(), 120, 1);
    test::spin(100ms);
    EXPECT_NEAR(tab->listScreen()->listView()->splitter()->widget(0)->width() / ui::px(1), 310, 1);
}
