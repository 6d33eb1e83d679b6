// The tab sidebar's keyboard selection and the draggable split of side panels.
#include "app/ui/key_router.h"
#include "app/ui/quorin_button.h"
#include "app/ui/resizable_side_panel.h"
#include "app/ui/tab_sidebar.h"
#include "ui_fixture.h"

#include <QSplitter>
#include <QSplitterHandle>

namespace quorin::ui::test {
namespace {

// Drives the tab sidebar with key events and clicks, and two splitter layouts with hand-made
// drags, then compares selection, callbacks and widths with tables of cases. leaf() and group()
// build the item tree that makeSidebar() hands to a TabSidebar, whose onSelected calls are logged
// in told. Held keys are kept in the KeyRouter singleton, so they are cleared around each sidebar
// test and between the rows of the keyboard table. The split tests build a fresh layout for each
// row, drag its handle and delete it again.
SidebarItem leaf(const char *key, std::optional<int> badge = std::nullopt)
{
    SidebarItem item;
    item.key = QString::fromLatin1(key);
    item.badgeCount = badge;
    item.color = ThemeColor(&currentPrimaryColor);
    return item;
}

// A group is a leaf with children, so it has the same colour source and no badge count.
SidebarItem group(const char *key, QList<SidebarItem> children)
{
    SidebarItem item = leaf(key);
    item.children = std::move(children);
    return item;
}

// inbox, labels{ work, more{ receipts, travel } }, trash: leaves inbox work receipts travel trash.
QList<SidebarItem> sampleItems()
{
    // The badges cover three situations: a count of 3, a count of 0 and no count at all.
    return {leaf("inbox", 3), group("labels", {leaf("work"), group("more", {leaf("receipts"), leaf("travel", 0)})}),
            leaf("trash")};
}

class SidebarTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        KeyRouter::instance().install();
        // Pressed keys live in the singleton and would outlast a test. A key left over from an
        // earlier one would add to the held keys and could turn a valid chord into a refused one.
        KeyRouter::instance().resetPressedKeys();
    }
    void TearDown() override
    {
        KeyRouter::instance().resetPressedKeys();
        UiTest::TearDown();
    }
    // The sidebar is flushed before it is returned, so callers can look up its rows at once. told
    // is not cleared here, so a test that builds several sidebars has to clear it itself.
    TabSidebar *makeSidebar(const QString &selected)
    {
        TabSidebar::Settings settings;
        settings.items = sampleItems();
        settings.selectedKey = selected;
        settings.onSelected = [this](const SidebarItem &item) { told << item.key; };
        auto *sidebar = new TabSidebar(settings, page);
        sidebar->setGeometry(0, 0, 180, 500);
        sidebar->show();
        flush();
        return sidebar;
    }
    QStringList told;
};

TEST_F(SidebarTest, AltArrowsMoveThroughTheLeaves)
{
    struct Case {
        const char *name;
        const char *selected;
        QList<Qt::Key> held; // pressed in order before the arrow, released after
        Qt::Key arrow;
        Qt::KeyboardModifiers modifiers;
        bool handled;
        // The key selected afterwards. In the rows that are not handled it equals the starting
        // selection.
        const char *after;
    };
    // Two rows fix how held keys are counted. Alt, Shift and Down make three keys and are refused,
    // while Escape, Alt and Down are also three keys down but pass, because Escape is left out of
    // the count.
    const Case cases[] = {
        {"down to the next leaf", "inbox", {Qt::Key_Alt}, Qt::Key_Down, Qt::AltModifier, true, "work"},
        {"down into a nested group", "work", {Qt::Key_Alt}, Qt::Key_Down, Qt::AltModifier, true, "receipts"},
        {"up to the previous leaf", "receipts", {Qt::Key_Alt}, Qt::Key_Up, Qt::AltModifier, true, "work"},
        {"down with no selected leaf takes the first", "labels", {Qt::Key_Alt}, Qt::Key_Down, Qt::AltModifier, true,
         "inbox"},
        {"up with no selected leaf does nothing", "labels", {Qt::Key_Alt}, Qt::Key_Up, Qt::AltModifier, false, "labels"},
        {"up on the first leaf", "inbox", {Qt::Key_Alt}, Qt::Key_Up, Qt::AltModifier, false, "inbox"},
        {"down on the last leaf", "trash", {Qt::Key_Alt}, Qt::Key_Down, Qt::AltModifier, false, "trash"},
        {"three keys held", "work", {Qt::Key_Alt, Qt::Key_Shift}, Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier,
         false, "work"},
        {"Escape is not counted", "work", {Qt::Key_Escape, Qt::Key_Alt}, Qt::Key_Down, Qt::AltModifier, true,
         "receipts"},
        {"no Alt", "work", {Qt::Key_Control}, Qt::Key_Down, Qt::ControlModifier, false, "work"},
    };
    // The page's own scope hears what the sidebar leaves.
    int reachedPage = 0;
    auto *pageScope = new TabKeyEventScope(page);
    pageScope->onKeyDown = [&](const KeyEventInfo &info) {
        reachedPage += info.key == LogicalKey::arrowDown || info.key == LogicalKey::arrowUp;
        // The scope just listens. Returning false leaves the routing as it would be without it.
        return false;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        reachedPage = 0;
        TabSidebar *sidebar = makeSidebar(QString::fromLatin1(c.selected));
        Qt::KeyboardModifiers mods;
        for (Qt::Key key : c.held) {
            // Each key goes down with the modifiers held before it, as on a keyboard: for Alt then
            // Shift, Alt is sent with none and Shift with Alt. Escape adds no modifier.
            QTest::keyPress(root.get(), key, mods);
            mods |= key == Qt::Key_Alt ? Qt::AltModifier : key == Qt::Key_Shift ? Qt::ShiftModifier
                  : key == Qt::Key_Control                 ? Qt::ControlModifier
                                                           : Qt::NoModifier;
        }
        QTest::keyPress(root.get(), c.arrow, c.modifiers);
        EXPECT_EQ(sidebar->selectedKey(), QString::fromLatin1(c.after));
        EXPECT_EQ(!told.isEmpty(), c.handled) << "onSelected is called exactly when the event is handled";
        EXPECT_EQ(reachedPage, c.handled ? 0 : 1) << "an unhandled arrow reaches other handlers";
        if (c.handled) {
            // Comparing the whole list also catches a second onSelected call for the same arrow.
            EXPECT_EQ(told, QStringList{QString::fromLatin1(c.after)});
        }
        QTest::keyRelease(root.get(), c.arrow, c.modifiers);
        for (auto it = c.held.rbegin(); it != c.held.rend(); ++it)
            QTest::keyRelease(root.get(), *it);
        // The old sidebar must go before the next row starts, or it could still take that row's
        // arrow.
        delete sidebar;
        KeyRouter::instance().resetPressedKeys();
        flush();
    }
}

TEST_F(SidebarTest, SelectingADeepEntryExpandsItsGroupsAndBadgesNeedACount)
{
    TabSidebar *sidebar = makeSidebar(QStringLiteral("inbox"));
    EXPECT_FALSE(sidebar->isExpanded(QStringLiteral("labels")));
    EXPECT_EQ(sidebar->buttonFor(QStringLiteral("receipts")), nullptr) << "collapsed groups build no rows";
    // Selected from code, without a click, so the groups have to open on their own: receipts lies
    // in more, which lies in labels.
    sidebar->setSelectedKey(QStringLiteral("receipts"));
    flush();
    EXPECT_TRUE(sidebar->isExpanded(QStringLiteral("labels")));
    EXPECT_TRUE(sidebar->isExpanded(QStringLiteral("more")));
    QuorinButton *receipts = sidebar->buttonFor(QStringLiteral("receipts"));
    ASSERT_NE(receipts, nullptr);
    EXPECT_TRUE(receipts->isVisible());
    EXPECT_TRUE(receipts->isSelected());
    EXPECT_FALSE(sidebar->buttonFor(QStringLiteral("inbox"))->isSelected());
    ASSERT_TRUE(receipts->options());
    EXPECT_EQ(receipts->options()->items.size(), 2) << "Select next / Select previous";
    EXPECT_EQ(receipts->style().margin.left(), 16) << "depth 2 indents by 16";

    // A tap selects; a badge shows for a count of at least 1 only.
    QuorinButton *travel = sidebar->buttonFor(QStringLiteral("travel"));
    QTest::mouseClick(travel, Qt::LeftButton, {}, travel->rect().center());
    advance(300);
    flush();
    // Only the tap is in the log. The earlier setSelectedKey() changed the selection without
    // calling onSelected.
    EXPECT_EQ(told, QStringList{QStringLiteral("travel")});
    EXPECT_EQ(sidebar->selectedKey(), QStringLiteral("travel"));
    const int inboxChildren = sidebar->buttonFor(QStringLiteral("inbox"))->findChildren<QWidget *>().size();
    const int travelChildren = sidebar->buttonFor(QStringLiteral("travel"))->findChildren<QWidget *>().size();
    // Both rows are built alike, so the difference in their widget counts is the badge.
    // findChildren() searches all levels, which means the badge must be exactly one widget.
    EXPECT_EQ(inboxChildren, travelChildren + 1) << "inbox (3) has a badge, travel (0) has none";
}

class SplitTest : public UiTest {
protected:
    // Drags the handle of `splitter` by `dx` as a person would.
    static void drag(QSplitter *splitter, int dx)
    {
        // Handle 1 lies between the first and second panes. QSplitter keeps handle 0 hidden, since
        // nothing stands before the first pane.
        QSplitterHandle *handle = splitter->handle(1);
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // The left button is passed as held as well. QSplitterHandle ignores moves without it, so
        // the pane would not follow.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
                         QPointF(handle->mapToGlobal(start + QPoint(dx, 0))), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
        // Runs the layout work that the drag has queued, so callers can read the new sizes
        // straight away.
        QCoreApplication::processEvents();
    }
};

TEST_F(SplitTest, SideHandleStopsAtItsBoundsAndReportsTheBoundedWidth)
{
    struct Case {
        double start;
        int dx;
        double reported;
        double tolerance; // a drag lands within the handle's width; a bound is exact
    };
    const Case cases[] = {
        {180, 30, 210, 2},
        {180, -100, 120, 0}, // below 120 stops at the bound
        {180, 200, 240, 0},  // above 240 too
        {200, -10, 190, 2},
    };
    for (const Case &c : cases) {
        // The trace shows the width the drag asks for before any bound applies, such as 80 for 180
        // - 100.
        SCOPED_TRACE(c.start + c.dx);
        // Empty until onSideResized runs, so a drag that reports nothing fails at the assertion
        // and is not mistaken for a width of 0.
        std::optional<double> reported;
        auto *main = new QWidget;
        auto *panel = new ResizableSidePanel({.sidePanel = new QWidget, .main = main, .sideWidth = c.start,
                                              .onSideResized = [&](double w) { reported = w; }},
                                             page);
        panel->setGeometry(0, 0, 700, 400);
        panel->show();
        flush();
        EXPECT_DOUBLE_EQ(panel->sideWidth(), c.start);
        EXPECT_EQ(panel->splitter()->handleWidth(), 2);
        drag(panel->splitter(), c.dx);
        ASSERT_TRUE(reported);
        EXPECT_NEAR(*reported, c.reported, c.tolerance);
        EXPECT_DOUBLE_EQ(panel->sideWidth(), *reported);
        // The main pane takes the whole height and the rest of the width.
        flush();
        // The handle's 2 px stand between the panes. A side width of 120 puts the main pane at x =
        // 122 and leaves it 700 - 120 - 2 = 578 px.
        EXPECT_EQ(main->mapTo(panel, QPoint(0, 0)), QPoint(qRound(*reported) + 2, 0));
        EXPECT_EQ(main->size(), QSize(700 - qRound(*reported) - 2, 400));
        delete panel;
    }
}

TEST_F(SplitTest, InboxListStartsAtItsStoredWidthAndGivesWayToTheCalendar)
{
    struct Case {
        const char *name;
        std::optional<double> stored;
        int windowWidth;
        int dx;
        double listAfter;
        double tolerance = 0;
    };
    // The row that stops at 480 uses a 1200 px window, so the list's own bound is what holds it
    // and not the calendar's space. In the last row the window is 591 px wide: with 290 for the
    // calendar and 1 px more, 300 of the stored 400 remain.
    const Case cases[] = {
        {"unset starts at 280", std::nullopt, 900, 0, 280},
        {"stored width", 400, 900, 0, 400},
        {"dragged wider", 300, 900, 60, 360, 2},
        {"dragged past 480 stops there", 300, 1200, 400, 480},
        {"dragged below 260 stops there", 300, 900, -200, 260},
        {"the calendar keeps 290: the list gives way", 400, 1 + 290 + 300, 0, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<double> stored;
        auto *layout = new InboxCalendarLayout(
            {.list = new QWidget, .calendar = new QWidget, .storedListWidth = c.stored,
             .storeListWidth = [&](double w) { stored << w; }},
            page);
        layout->setGeometry(0, 0, c.windowWidth, 400);
        layout->show();
        flush();
        // Rows with dx 0 check the first layout alone, without a press on the handle.
        if (c.dx != 0)
            drag(layout->splitter(), c.dx);
        EXPECT_NEAR(layout->listWidth(), c.listAfter, c.tolerance);
        EXPECT_GE(layout->splitter()->sizes().value(1), 290);
        // This also holds for the rows without a drag, so the first layout must report its width
        // as well.
        ASSERT_FALSE(stored.isEmpty()) << "the width is stored after every change";
        EXPECT_DOUBLE_EQ(stored.last(), layout->listWidth());
        delete layout;
    }
}

} // namespace
} // namespace quorin::ui::test
