// The home tab's calendar pane as a person uses a repeating task's tiles: the check box
// completes that one occurrence, the rest of the series stays where it was, and a click
// opens the task's popup.

#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/pager.h"
#include "app/features/calendar/editor/recurring_edit_dialog.h"
#include "app/features/calendar/view/calendar_pane.h"
#include "app/features/calendar/view/task_tiles.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/ui/task_detail_popup.h"
#include "tests/features/calendar/view/signed_out_program.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

using namespace quorin;
using namespace quorin::calendar_view;
using namespace quorin::calendar_engine;
using namespace std::chrono_literals;

namespace {

class PaneRepeatingTasks : public test::SignedOutProgram {
protected:
    CalendarPane *homePane()
    {
        closeStartDialogs();
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(focus, Qt::Key_1, Qt::ControlModifier);
        CalendarPane *pane = nullptr;
        const bool found = test::spinUntil([&] {
            for (CalendarPane *candidate : window.findChildren<CalendarPane *>())
                if (candidate->tab() == TabType::home && candidate->isVisible())
                    pane = candidate;
            return pane && pane->view();
        }, 10s);
        return found ? pane : nullptr;
    }

    static CalendarPageWidget *pageOf(CalendarPane *pane)
    {
        CalendarViewWidget *view = pane->view();
        return view && view->isVisible() && view->pager() ? view->pager()->currentPage() : nullptr;
    }

    struct Tile {
        TaskEntity task; // the task the tile is drawn from (a series' master for its occurrences)
        QDateTime start;
        QRectF bounds; // page widget coordinates
    };

    // The timed tiles of `title` the page shows whole.
    static QList<Tile> tilesOf(CalendarPageWidget *page, const QString &title)
    {
        QList<Tile> tiles;
        const PageProbe probe = probePage(*page);
        if (!probe.layout)
            return tiles;
        const double top = probe.headerHeight() + probe.allDayHeight() - probe.scrollOffset;
        for (const PlacedItem &placed : probe.layout->items) {
            if (!placed.item || !placed.tile || placed.item->isAllDay)
                continue;
            const QVariant data = placed.item->data;
            if (data.metaType() != QMetaType::fromType<TaskEntity>())
                continue;
            const TaskEntity task = data.value<TaskEntity>();
            if (taskDisplayTitle(task) != title)
                continue;
            const QRectF bounds = placed.tile->rect.translated(0, top);
            if (bounds.top() >= probe.headerHeight() + probe.allDayHeight() && bounds.bottom() <= page->height())
                tiles.append({task, placed.item->startTime, bounds});
        }
        return tiles;
    }

    static double lowestBottom(const QList<Tile> &tiles)
    {
        double bottom = 0;
        for (const Tile &tile : tiles)
            bottom = std::max(bottom, tile.bounds.bottom());
        return bottom;
    }

    static void wheel(CalendarPageWidget *page, int direction)
    {
        const QPointF at(page->width() / 2.0, page->height() * 0.7);
        QWheelEvent event(at, page->mapToGlobal(at), QPoint(), QPoint(0, direction), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &event);
    }

    static void waitForRest(CalendarPageWidget *page)
    {
        double offset = probePage(*page).scrollOffset;
        test::spinUntil([&] {
            test::spin(100ms);
            const double now = probePage(*page).scrollOffset;
            return std::exchange(offset, now) == now;
        }, 3s);
    }

    // Wheel steps over the page's body until a tile of `title` shows whole with `roomBelow`
    // pixels of the page under the lowest one, then the tiles once the scroll has come to
    // rest. Where the page rests depends on the hour it opened at and on how the steps
    // were spread over time, so the room is looked for, not assumed.
    static QList<Tile> scrollToTilesOf(CalendarPageWidget *page, const QString &title, int roomBelow)
    {
        QList<Tile> tiles = tilesOf(page, title);
        for (int direction : {120, -120}) {
            for (int step = 0; tiles.isEmpty() && step < 30; ++step) {
                wheel(page, direction);
                test::spin(30ms);
                tiles = tilesOf(page, title);
            }
        }
        waitForRest(page);
        tiles = tilesOf(page, title);
        for (int step = 0; !tiles.isEmpty() && lowestBottom(tiles) + roomBelow > page->height() && step < 10; ++step) {
            wheel(page, -120);
            waitForRest(page);
            tiles = tilesOf(page, title);
        }
        return tiles;
    }

    // The home pane's page scrolled to the tiles of `title`, once `count` of them show whole
    // with room for an hour's drag or stretch below them (into `tiles`); none when they do
    // not come.
    CalendarPageWidget *pageShowing(const QString &title, QList<Tile> &tiles, qsizetype count = 1)
    {
        CalendarPane *pane = homePane();
        CalendarPageWidget *page = nullptr;
        if (!pane || !test::spinUntil([&] { return (page = pageOf(pane)) != nullptr && probePage(*page).layout; }, 10s))
            return nullptr;
        const int room = hourHeight(page) * 3 / 2;
        return test::spinUntil([&] {
            tiles = scrollToTilesOf(page, title, room);
            return tiles.size() >= count && lowestBottom(tiles) + room <= page->height();
        }, 10s) ? page : nullptr;
    }

    static int hourHeight(CalendarPageWidget *page)
    {
        const PageProbe probe = probePage(*page);
        return int(std::lround(probe.slotSize() * 60.0 / probe.minutesPerSlot()));
    }

    static std::optional<Tile> tileAt(CalendarPageWidget *page, const QString &title, const QDateTime &start)
    {
        for (const Tile &tile : tilesOf(page, title))
            if (tile.start == start)
                return tile;
        return std::nullopt;
    }

    // A press at `from`, six moves `dy` down and the release there, as a hand drags.
    static void dragDown(CalendarPageWidget *page, QPoint from, int dy)
    {
        QTest::mouseMove(page, from);
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(page, from + QPoint(0, dy * step / 6));
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, dy));
    }

    // The same drag from a tile's bottom edge, hovered first so the resize handle is up.
    static void stretchDown(CalendarPageWidget *page, const QRectF &bounds, int dy)
    {
        const QPoint edge(int(bounds.center().x()) + 10, int(bounds.bottom() - 2));
        for (const QPoint &at : {edge - QPoint(0, 8), edge}) {
            QMouseEvent hover(QEvent::MouseMove, at, page->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(page, &hover);
        }
        dragDown(page, edge, dy);
    }
};

} // namespace

TEST_F(PaneRepeatingTasks, ACheckBoxCompletesItsOccurrenceAndAClickOpensItsPopup)
{
    const QString title = QStringLiteral("Daily stand-up notes");
    QList<Tile> tiles;
    CalendarPageWidget *page = pageShowing(title, tiles);
    ASSERT_NE(page, nullptr) << "a tile of the series shows whole";

    // An open occurrence: its box ticked.
    std::optional<Tile> open;
    for (const Tile &tile : tiles)
        if (tile.task.status == TaskStatus::none && tile.task.rrule)
            open = tile;
    ASSERT_TRUE(open) << "a repeating occurrence of the series, not yet done, is shown";
    const QDateTime when = open->start;
    const QRectF box = taskCheckBoxRect(open->bounds, false, false);
    QTest::mouseClick(page, Qt::LeftButton, {}, box.center().toPoint());
    const auto doneAt = [&](const QDateTime &start) {
        for (const Tile &tile : tilesOf(page, title)) {
            if (tile.start == start && tile.task.status == TaskStatus::done)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(test::spinUntil([&] { return doneAt(when); }, 5s)) << "the ticked occurrence shows done";
    test::spin(300ms);
    EXPECT_TRUE(doneAt(when));
    int stillOpen = 0;
    for (const Tile &tile : tilesOf(page, title)) {
        if (tile.start != when) {
            EXPECT_NE(tile.task.status, TaskStatus::done) << "only the ticked occurrence is done";
            EXPECT_EQ(tile.start.time(), when.time()) << "the rest of the series stays at its time";
            stillOpen += tile.task.status == TaskStatus::none;
        }
    }
    EXPECT_GT(stillOpen, 0);

    // Another occurrence, clicked: its popup, at its own day.
    std::optional<Tile> other;
    for (const Tile &tile : tilesOf(page, title))
        if (tile.task.rrule && tile.start != when)
            other = tile;
    ASSERT_TRUE(other);
    QTest::mouseClick(page, Qt::LeftButton, {}, QPointF(other->bounds.center().x() + 10, other->bounds.center().y()).toPoint());
    task::TaskDetailPopup *popup = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        const auto popups = window.findChildren<task::TaskDetailPopup *>();
        popup = popups.isEmpty() ? nullptr : popups.first();
        return popup && popup->isVisible();
    }, 5s)) << "a repeating tile opens the task's popup";
    EXPECT_EQ(popup->statusText(), QStringLiteral("Mark done"));
}

// A repeating task's tiles moved and stretched with the mouse, one change after another:
// each asks which occurrences it reaches and keeps the person's answer.
TEST_F(PaneRepeatingTasks, DraggingAndResizingRepeatingTilesAsksTheScopeAndKeepsEachAnswer)
{
    const QString title = QStringLiteral("Gym: strength session");
    QList<Tile> tiles;
    CalendarPageWidget *page = pageShowing(title, tiles, 2);
    ASSERT_NE(page, nullptr) << "two occurrences of the series show whole";
    const int hour = hourHeight(page);
    const Tile first = tiles.at(0);
    const Tile second = tiles.at(1);
    const auto tileAt = [&](const QDateTime &start) { return PaneRepeatingTasks::tileAt(page, title, start); };
    const auto answer = [&](int row) {
        calendar_editor::RecurringEditDialog *question = test::shownScopeQuestion(window);
        if (!question)
            return false;
        EXPECT_TRUE(question->isTask());
        test::clickCentre(question->rows().at(row));
        test::clickCentre(question->okButton());
        return true;
    };

    // 1. The first occurrence dragged an hour down: "This task only".
    dragDown(page, first.bounds.center().toPoint() + QPoint(10, 0), hour);
    ASSERT_TRUE(answer(0)) << "moving an occurrence of a series asks its scope";
    ASSERT_TRUE(test::spinUntil([&] { return tileAt(first.start.addSecs(3600)).has_value(); }, 5s))
        << "the occurrence stands an hour later";
    test::spin(300ms);
    EXPECT_TRUE(tileAt(first.start.addSecs(3600)));
    EXPECT_FALSE(tileAt(first.start)) << "no copy is left at the old place";
    ASSERT_TRUE(tileAt(second.start)) << "the rest of the series stays";

    // 2. The second occurrence's bottom edge an hour down: "All tasks".
    const std::optional<Tile> other = tileAt(second.start);
    stretchDown(page, other->bounds, hour);
    ASSERT_TRUE(answer(2)) << "stretching an occurrence of a series asks its scope";
    ASSERT_TRUE(test::spinUntil([&] {
        const std::optional<Tile> stretched = tileAt(second.start);
        return stretched && stretched->bounds.height() > other->bounds.height() + hour / 2;
    }, 5s)) << "the stretched occurrence is two hours long";
    test::spin(300ms);
    const std::optional<Tile> stretched = tileAt(second.start);
    ASSERT_TRUE(stretched);
    EXPECT_NEAR(stretched->bounds.height(), other->bounds.height() + hour, 3);
    EXPECT_TRUE(stretched->task.rrule) << "the series itself took the new length";
}

// A scope question the person cancels keeps nothing: the tile stands where it was as soon
// as the question is gone, not at the next refresh, and the next drag of the same tile
// still asks and keeps its answer.
TEST_F(PaneRepeatingTasks, ACancelledScopeQuestionPutsTheTileBackAtOnceAndTheNextDragKeepsItsAnswer)
{
    const QString title = QStringLiteral("Gym: strength session");
    QList<Tile> tiles;
    CalendarPageWidget *page = pageShowing(title, tiles);
    ASSERT_NE(page, nullptr) << "a tile of the series shows whole";
    const int hour = hourHeight(page);
    const Tile tile = tiles.at(0);
    const QDateTime later = tile.start.addSecs(3600);
    const auto cancelQuestion = [&] {
        calendar_editor::RecurringEditDialog *question = test::shownScopeQuestion(window);
        if (!question)
            return false;
        test::clickCentre(question->cancelButton());
        return test::spinUntil([&] { return !test::shownScopeQuestion(window, 0ms); }, 2s);
    };
    // Where the tile stands right after the question went, before any refresh could come.
    const auto standsWhereItWas = [&] {
        return test::spinUntil([&] {
            const std::optional<Tile> back = tileAt(page, title, tile.start);
            return back && std::abs(back->bounds.height() - tile.bounds.height()) < 2 && !tileAt(page, title, later);
        }, 500ms);
    };

    // 1. Dragged an hour down, the question cancelled.
    dragDown(page, tile.bounds.center().toPoint() + QPoint(10, 0), hour);
    ASSERT_TRUE(cancelQuestion()) << "moving an occurrence of a series asks its scope";
    EXPECT_TRUE(standsWhereItWas()) << "a cancelled move leaves the tile at its own time";

    // 2. Its bottom edge stretched an hour down, the question cancelled.
    std::optional<Tile> again = tileAt(page, title, tile.start);
    ASSERT_TRUE(again);
    stretchDown(page, again->bounds, hour);
    ASSERT_TRUE(cancelQuestion()) << "stretching an occurrence of a series asks its scope";
    EXPECT_TRUE(standsWhereItWas()) << "a cancelled stretch leaves the tile its own length";

    // 3. Dragged again, "This task only" kept.
    again = tileAt(page, title, tile.start);
    ASSERT_TRUE(again);
    dragDown(page, again->bounds.center().toPoint() + QPoint(10, 0), hour);
    calendar_editor::RecurringEditDialog *question = test::shownScopeQuestion(window);
    ASSERT_NE(question, nullptr) << "the next drag asks again";
    test::clickCentre(question->rows().at(0));
    test::clickCentre(question->okButton());
    ASSERT_TRUE(test::spinUntil([&] { return tileAt(page, title, later).has_value(); }, 5s))
        << "the kept move stands an hour later";
    test::spin(300ms);
    EXPECT_TRUE(tileAt(page, title, later));
    EXPECT_FALSE(tileAt(page, title, tile.start)) << "no copy is left at the old place";
}

// Every row of the scope question shows its radio ring, the chosen one filled and the
// others as a plain ring that stands out from the dialog.
TEST_F(PaneRepeatingTasks, TheScopeQuestionShowsARingOnEveryRow)
{
    QList<Tile> tiles;
    CalendarPageWidget *page = pageShowing(QStringLiteral("Gym: strength session"), tiles);
    ASSERT_NE(page, nullptr) << "a tile of the series shows whole";
    dragDown(page, tiles.at(0).bounds.center().toPoint() + QPoint(10, 0), hourHeight(page));
    calendar_editor::RecurringEditDialog *question = test::shownScopeQuestion(window);
    ASSERT_NE(question, nullptr);
    test::spin(300ms);
    // The pixels of the row's leading 40 px that differ clearly from the row's own fill.
    const auto ringPixels = [](QWidget *row) {
        const QImage image = row->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QColor fill = image.pixelColor(image.width() - 2, image.height() / 2);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < std::min(image.width(), qRound(40 * ratio)); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green())
                             + std::abs(c.blue() - fill.blue()) > 90;
            }
        return count / (ratio * ratio);
    };
    ASSERT_EQ(question->rows().size(), 3);
    const double chosen = ringPixels(question->rows().at(0));
    for (int row : {1, 2}) {
        const double ring = ringPixels(question->rows().at(row));
        // A 20 px ring of a 2 px line covers about 110 px; the chosen one adds its dot.
        EXPECT_GT(ring, 60) << "row " << row << " shows its ring";
        EXPECT_LT(ring, chosen) << "row " << row << " has no dot";
    }
    test::clickCentre(question->cancelButton());
}
