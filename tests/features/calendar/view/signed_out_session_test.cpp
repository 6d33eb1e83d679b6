// The signed-out workspace keeps what the person does for the whole session: the program
// started with nobody signed in, driven with the mouse and keys, a task and events made
// and changed step by step, each step checked where the person sees it (the task's row,
// its details, the home tab's calendar pane, the calendar tab) after a focus change, the
// task list's refresh, tab switches and view changes.

#include "app/core/flags/shell_notifiers.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/editor/event/event_popup.h"
#include "app/features/calendar/editor/custom_reminder_dialog.h"
#include "app/features/calendar/editor/event/event_popup_model.h"
#include "app/features/calendar/editor/recurring_edit_dialog.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/ui/option_list.h"
#include "app/features/calendar/engine/interaction/page_interaction.h"
#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/features/calendar/engine/interaction/pager_interaction.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/view/calendar_pane.h"
#include "app/features/calendar/view/calendar_toolbar.h"
#include "app/features/task/application/task_list_controller.h"
#include "app/features/task/ui/create_event_or_task_popup.h"
#include "app/features/task/ui/task_color_picker.h"
#include "app/features/task/ui/task_detail_chips.h"
#include "app/features/task/ui/task_detail_popup.h"
#include "app/features/task/ui/task_detail_screen.h"
#include "app/features/task/ui/task_form.h"
#include "app/features/task/ui/task_list_pane.h"
#include "app/features/task/ui/task_tab.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/signed_out_note.h"
#include "app/ui/snack.h"
#include "tests/features/calendar/view/signed_out_program.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

#include <cmath>
#include <utility>

using namespace quorin;
using namespace quorin::calendar_engine;
using namespace quorin::calendar_view;
using namespace std::chrono_literals;

namespace {

using test::clickAt;
using test::clickCentre;

// A condition that holds, checked on every turn, for the whole of `duration`.
bool holdsFor(const std::function<bool()> &condition, std::chrono::milliseconds duration)
{
    return !test::spinUntil([&] { return !condition(); }, duration);
}

class SignedOutSession : public test::SignedOutProgram {
protected:
    void saveStep(const QString &name)
    {
        const QString folder = qEnvironmentVariable("QUORIN_SIGNED_OUT_SCREENS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        test::spin(300ms);
        window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // Another window takes the focus, then the program's window again.
    ::testing::AssertionResult focusAnotherWindowAndBack()
    {
        {
            QWidget other;
            other.resize(300, 200);
            other.show();
            other.activateWindow();
            QApplication::setActiveWindow(&other);
            if (!test::spinUntil([&] { return QApplication::activeWindow() == &other; }, 5s))
                return ::testing::AssertionFailure() << "the other window does not take the focus";
            other.close();
        }
        test::spinUntil([&] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 2s);
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        if (!test::spinUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 5s))
            return ::testing::AssertionFailure() << "the program's window does not come back";
        return ::testing::AssertionSuccess();
    }

    // The tabs pressed one after another, each shown before the next.
    ::testing::AssertionResult visitTabs(std::initializer_list<std::pair<Qt::Key, TabType>> visits)
    {
        for (const auto &[key, tab] : visits) {
            test::pressWithControl(window, key);
            if (!test::spinUntil([&] { return shellNotifiers().currentTab.value() == tab; }, 5s))
                return ::testing::AssertionFailure() << "tab " << qPrintable(toString(tab)) << " is not shown";
        }
        return ::testing::AssertionSuccess();
    }

    task::TaskTab *taskTab() { return window.findChildren<task::TaskTab *>().value(0); }
    task::TaskListPane *listPane() { return taskTab()->listPane(); }
    QWidget *listViewport() { return listPane()->listView()->listArea()->viewport(); }

    CalendarPane *homePane()
    {
        for (CalendarPane *pane : window.findChildren<CalendarPane *>())
            if (pane->tab() == TabType::home)
                return pane;
        return nullptr;
    }

    // The home tab shown, its pane paged to today with its "Today" button.
    CalendarPane *homePaneAtToday()
    {
        test::pressWithControl(window, Qt::Key_1);
        CalendarPane *pane = nullptr;
        if (!test::spinUntil([&] {
                pane = homePane();
                return pane && pane->isVisible() && pane->view() && pane->view()->pager();
            }, 10s))
            return nullptr;
        clickCentre(pane->findChild<ui::QuorinButton *>(QStringLiteral("calendarTodayButton")));
        // The pane's events come after its tasks and move its tiles about: a person aims
        // once they are in.
        if (!test::spinUntil([&] { return pane->isLoaded(); }, 10s))
            return nullptr;
        return pane;
    }

    // The task tab with the details of its first timed task that does not repeat open; the
    // task's id, empty when none opens.
    QString openTimedTaskDetails()
    {
        closeStartDialogs();
        test::pressWithControl(window, Qt::Key_2);
        if (!test::spinUntil([&] { return taskTab() && taskTab()->isVisible() && listPane()->rows().size() > 5; }, 10s))
            return {};
        QString id;
        for (const task::TaskListRow &row : listPane()->rows())
            if (id.isEmpty() && row.task && row.task->startAt && row.task->endAt && !row.task->isAllDay.value_or(false)
                && !row.task->rrule)
                id = row.task->id.value_or(QString());
        // The list may still settle under the first click.
        for (int attempt = 0; !id.isEmpty() && attempt < 3 && !(details() && details()->openedTask().id == id); ++attempt) {
            clickAt(listViewport(), shownLinePoint(rowOf(id)));
            test::spinUntil([&] { return details() && details()->openedTask().id == id; }, 2s);
        }
        return details() && details()->openedTask().id == id ? id : QString();
    }

    // The row of the task `id` in the task tab, scrolled into view.
    int rowOf(const QString &id)
    {
        const QList<task::TaskListRow> &rows = listPane()->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].task && rows[i].task->id == id && !rows[i].task->occurrenceStart)
                return i;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].task && rows[i].task->id == id)
                return i;
        return -1;
    }
    std::optional<TaskEntity> rowTask(const QString &id)
    {
        const int row = rowOf(id);
        return row < 0 ? std::nullopt : listPane()->rows()[row].task;
    }
    QRect shownRowRect(int row)
    {
        QRect rect = listPane()->rowRect(row);
        if (!listViewport()->rect().contains(rect)) {
            QScrollBar *bar = listPane()->listView()->listArea()->verticalScrollBar();
            bar->setValue(bar->value() + rect.top() - listViewport()->height() / 3);
            QCoreApplication::processEvents();
            rect = listPane()->rowRect(row);
        }
        return rect;
    }
    // Where a person clicks to open a row's task: two thirds across its task line, below
    // the day heading the first row of a day carries.
    QPoint shownLinePoint(int row)
    {
        const QRect rect = shownRowRect(row);
        const int x = rect.left() + rect.width() * 2 / 3;
        for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
            if (listPane()->partAt(row, QPointF(x, y)) == task::TaskRowPart::line) {
                int bottom = y;
                while (bottom + 1 < rect.bottom() && listPane()->partAt(row, QPointF(x, bottom + 1)) == task::TaskRowPart::line)
                    ++bottom;
                return QPoint(x, (y + bottom) / 2);
            }
        }
        ADD_FAILURE() << "row " << row << " shows no task line";
        return rect.center();
    }

    std::optional<TaskSourceFacts> paneFacts(const QString &id)
    {
        CalendarPane *pane = homePane();
        if (!pane || !pane->dataSource().appointments)
            return std::nullopt;
        for (qsizetype i = 0; i < pane->dataSource().appointments->size(); ++i)
            if (pane->dataSource().factsAt(i).id == id)
                return pane->dataSource().factsAt(i);
        return std::nullopt;
    }

    // The item a page shows at `at` (page coordinates) as it is laid out now: what a person
    // sees under the pointer and what a press there picks up.
    static std::optional<PlacedItem> itemUnder(CalendarPageWidget &page, QPoint at)
    {
        const PageProbe probe = probePage(page);
        if (at.y() >= probe.bodyTop())
            return probe.itemAt(QPointF(at.x(), at.y() - probe.bodyTop() + probe.scrollOffset));
        if (at.y() >= probe.headerHeight())
            return probe.allDayItemAt(QPointF(at.x(), at.y() - probe.headerHeight()));
        return std::nullopt;
    }

    // A timed sample task on the pane's page from today on that carries no event and repeats
    // or not as asked: its tile scrolled into view (page coordinates), its id and shown start.
    struct SampleTaskTile {
        QRectF tile;
        QString id;
        QDateTime start;
    };
    std::optional<SampleTaskTile> timedSampleTaskTile(CalendarPane *pane, bool repeating = false)
    {
        CalendarPageWidget *page = pane->view()->pager()->currentPage();
        const PageProbe probe = probePage(*page);
        if (!probe.layout || probe.dates().isEmpty() || probe.dates().first().date() != QDate::currentDate())
            return std::nullopt;
        for (const PlacedItem &placed : probe.layout->items) {
            if (!placed.item || !placed.tile || placed.reusable || placed.tile->rect.height() < 20)
                continue;
            const qsizetype index = pane->dataSource().indexOf(placed.item->data);
            if (index < 0)
                continue;
            const TaskSourceFacts &facts = pane->dataSource().factsAt(index);
            if (!facts.id || (facts.rule || facts.recurringTaskId) != repeating || facts.linkedEvent || !facts.start || facts.isAllDay)
                continue;
            page->scrollToTime(facts.start->addSecs(-1800));
            const PageProbe scrolled = probePage(*page);
            const QRectF tile = placed.tile->rect.translated(0, scrolled.bodyTop() - scrolled.scrollOffset);
            if (tile.top() < scrolled.bodyTop() || tile.bottom() > scrolled.height())
                continue;
            return SampleTaskTile{tile, *facts.id, *facts.start};
        }
        return std::nullopt;
    }

    // The start dialogs closed, the home pane at today and such a sample task on it.
    std::optional<SampleTaskTile> sampleTaskInHomePane(CalendarPane *&pane, bool repeating = false)
    {
        closeStartDialogs();
        pane = homePaneAtToday();
        std::optional<SampleTaskTile> found;
        if (pane)
            test::spinUntil([&] { return (found = timedSampleTaskTile(pane, repeating)).has_value(); }, 5s);
        return found;
    }

    // The popup of the sample task `id`, opened with a click on its tile; the page may still
    // settle (its scroll, its late items) under a click, so a person clicks again.
    task::TaskDetailPopup *openSampleTaskPopup(CalendarPane *pane, const QString &id, bool repeating = false)
    {
        const auto shownPopup = [&]() -> task::TaskDetailPopup * {
            for (task::TaskDetailPopup *shown : window.findChildren<task::TaskDetailPopup *>())
                if (shown->isVisible())
                    return shown;
            return nullptr;
        };
        test::spinUntil([&] { return window.routes().size() == 1; }, 2s);
        for (int attempt = 0; attempt < 3 && !shownPopup(); ++attempt) {
            std::optional<SampleTaskTile> last;
            std::optional<SampleTaskTile> shown;
            // The tile where it stands still, read twice alike.
            test::spinUntil([&] {
                last = std::exchange(shown, timedSampleTaskTile(pane, repeating));
                return shown && last && shown->id == id && shown->tile == last->tile;
            }, 3s);
            if (!shown || shown->id != id)
                return nullptr;
            clickAt(pane->view()->pager()->currentPage(), shown->tile.center().toPoint());
            test::spinUntil([&] { return shownPopup() != nullptr; }, 2s);
        }
        return shownPopup();
    }

    task::TaskDetailScreen *details()
    {
        for (task::TaskDetailScreen *screen : window.findChildren<task::TaskDetailScreen *>())
            if (screen->isVisible())
                return screen;
        return nullptr;
    }

    // Everything the person has done to the task so far, as each place shows it.
    struct Expected {
        QString title;
        QString description;
        std::optional<QDate> day;
        std::optional<QColor> color;
    };
    ::testing::AssertionResult showsEverywhere(const QString &id, const Expected &expected, bool withDetails = true)
    {
        const std::optional<TaskEntity> row = rowTask(id);
        if (!row)
            return ::testing::AssertionFailure() << "no row of the task in the task tab";
        if (taskDisplayTitle(*row) != expected.title)
            return ::testing::AssertionFailure() << "the row's title is " << qPrintable(taskDisplayTitle(*row).value_or(""));
        if (row->description.value_or(QString()) != expected.description)
            return ::testing::AssertionFailure() << "the row's description is " << qPrintable(row->description.value_or(""));
        if (expected.day && (!taskStartAt(*row) || taskStartAt(*row)->date() != *expected.day))
            return ::testing::AssertionFailure() << "the row is not on " << qPrintable(expected.day->toString());
        if (expected.color && row->backgroundColor != expected.color)
            return ::testing::AssertionFailure() << "the row's colour is not the chosen one";
        if (withDetails) {
            task::TaskDetailScreen *screen = details();
            if (!screen)
                return ::testing::AssertionFailure() << "the details are not shown";
            if (screen->titleField()->toPlainText() != expected.title)
                return ::testing::AssertionFailure() << "the details' title is " << qPrintable(screen->titleField()->toPlainText());
            if (screen->descriptionField()->toPlainText() != expected.description)
                return ::testing::AssertionFailure() << "the details' description differs";
            if (expected.day && (!screen->values().start.isValid() || screen->values().start.date() != *expected.day))
                return ::testing::AssertionFailure() << "the details' date differs";
            if (expected.color && screen->values().color != *expected.color)
                return ::testing::AssertionFailure() << "the details' colour differs";
        }
        if (expected.day) {
            const std::optional<TaskSourceFacts> facts = paneFacts(id);
            if (!facts)
                return ::testing::AssertionFailure() << "the home pane does not hold the task";
            if (facts->title.value_or(QString()) != expected.title)
                return ::testing::AssertionFailure() << "the home pane's title is " << qPrintable(facts->title.value_or(""));
            if (!facts->start || facts->start->date() != *expected.day)
                return ::testing::AssertionFailure() << "the home pane shows it on another day";
            if (expected.color && facts->backgroundColor != expected.color)
                return ::testing::AssertionFailure() << "the home pane's colour differs";
        }
        return ::testing::AssertionSuccess();
    }
};

} // namespace

TEST_F(SignedOutSession, ATaskMadeAndChangedStaysInItsRowItsDetailsAndTheHomePane)
{
    closeStartDialogs();
    test::pressWithControl(window, Qt::Key_2);
    ASSERT_TRUE(test::spinUntil([&] { return taskTab() && taskTab()->isVisible() && listPane()->rows().size() > 5; }, 10s));
    // The note says how long what follows lasts.
    const QList<ui::SignedOutNote *> notes = taskTab()->findChildren<ui::SignedOutNote *>();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.first()->isVisible());
    EXPECT_GT(notes.first()->height(), 0);

    // 1. "+ Add task", a title, Ctrl+Enter.
    const int addRow = listPane()->rowIndexOf(QStringLiteral("topAddTask"));
    ASSERT_GE(addRow, 0);
    clickAt(listViewport(), shownRowRect(addRow).center());
    ASSERT_TRUE(test::spinUntil([&] { return listPane()->taskForm() != nullptr; }, 5s));
    auto *form = qobject_cast<task::TaskForm *>(listPane()->taskForm());
    ASSERT_TRUE(form);
    clickCentre(form->titleField()->viewport());
    QTest::keyClicks(form->titleField(), QStringLiteral("Renew library card"));
    test::pressWithControl(window, Qt::Key_Return);
    QString id;
    ASSERT_TRUE(test::spinUntil([&] {
        for (const task::TaskListRow &row : listPane()->rows())
            if (row.task && taskDisplayTitle(*row.task) == QStringLiteral("Renew library card"))
                id = row.task->id.value_or(QString());
        return !id.isEmpty();
    }, 5s)) << "the new task has no row";
    Expected expected{QStringLiteral("Renew library card"), QString(), std::nullopt, std::nullopt};
    EXPECT_TRUE(showsEverywhere(id, expected, false));
    saveStep(QStringLiteral("01-new-task"));

    // 2. Its details, opened from its row; a longer title, Enter.
    clickAt(listViewport(), shownLinePoint(rowOf(id)));
    ASSERT_TRUE(test::spinUntil([&] { return details() && details()->openedTask().id == id; }, 5s));
    clickCentre(details()->titleField()->viewport());
    QTest::keyClick(details()->titleField(), Qt::Key_End);
    QTest::keyClicks(details()->titleField(), QStringLiteral(" at the branch"));
    QTest::keyClick(details()->titleField(), Qt::Key_Return);
    expected.title = QStringLiteral("Renew library card at the branch");
    EXPECT_TRUE(test::spinUntil([&] { return bool(showsEverywhere(id, expected)); }, 5s)) << showsEverywhere(id, expected).message();

    // 3. A description, left with Escape.
    clickCentre(details()->descriptionField()->viewport());
    QTest::keyClicks(details()->descriptionField(), QStringLiteral("Bring the old card"));
    QTest::keyClick(details()->descriptionField(), Qt::Key_Escape);
    expected.description = QStringLiteral("Bring the old card");
    EXPECT_TRUE(test::spinUntil([&] { return bool(showsEverywhere(id, expected)); }, 5s)) << showsEverywhere(id, expected).message();

    // 4. The dates the new task came with removed with their chip's cross, then "Set date":
    //    today, so the home pane shows it.
    const auto shownChild = [&](const QString &name) -> QWidget * {
        for (QWidget *child : details()->findChildren<QWidget *>(name))
            if (child->isVisible())
                return child;
        return nullptr;
    };
    if (!shownChild(QStringLiteral("task_detail_set_date"))) {
        ASSERT_TRUE(shownChild(QStringLiteral("chip_remove")));
        clickCentre(shownChild(QStringLiteral("chip_remove")));
        ASSERT_TRUE(test::spinUntil([&] { return shownChild(QStringLiteral("task_detail_set_date")) != nullptr; }, 5s));
        EXPECT_TRUE(test::spinUntil([&] { return rowTask(id) && !taskStartAt(*rowTask(id)); }, 5s));
        EXPECT_TRUE(test::spinUntil([&] { return !paneFacts(id) || !paneFacts(id)->start; }, 5s))
            << "the undated task left the home pane";
        EXPECT_TRUE(showsEverywhere(id, expected)) << showsEverywhere(id, expected).message();
    }
    clickCentre(shownChild(QStringLiteral("task_detail_set_date")));
    ASSERT_TRUE(test::spinUntil([&] { return details()->values().start.isValid(); }, 5s));
    expected.day = details()->values().start.date();
    EXPECT_GE(*expected.day, QDate::currentDate());
    EXPECT_TRUE(test::spinUntil([&] { return bool(showsEverywhere(id, expected)); }, 5s)) << showsEverywhere(id, expected).message();
    saveStep(QStringLiteral("02-dated-with-details"));

    // 5. A colour from the header's swatch.
    QWidget *colorAction = details()->headerAction(QStringLiteral("task_detail_color"));
    ASSERT_TRUE(colorAction);
    clickCentre(colorAction);
    task::TaskColorPicker *picker = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (task::TaskColorPicker *shown : window.findChildren<task::TaskColorPicker *>())
            if (shown->isVisible())
                picker = shown;
        return picker && picker->swatches().size() > 3;
    }, 5s));
    ui::QuorinButton *swatch = picker->swatches().at(3);
    const QColor chosen = QColor(QStringLiteral("#") + swatch->objectName().mid(QStringLiteral("swatch_").size()));
    ASSERT_TRUE(chosen.isValid());
    clickCentre(swatch);
    test::spinUntil([&] { return window.routes().size() == 1; }, 2s);
    closeStartDialogs();
    expected.color = chosen;
    EXPECT_TRUE(test::spinUntil([&] { return bool(showsEverywhere(id, expected)); }, 5s)) << showsEverywhere(id, expected).message();
    saveStep(QStringLiteral("03-coloured"));

    // 6. In the home tab's pane, its tile dragged to the neighbouring day.
    CalendarPane *pane = homePaneAtToday();
    ASSERT_TRUE(pane) << "the home tab's pane is not shown";
    const QDateTime start = *paneFacts(id)->start;
    const auto isOurs = [&](const std::optional<PlacedItem> &placed) {
        if (!placed || !placed->item || !placed->tile || placed->reusable)
            return false;
        const qsizetype index = pane->dataSource().indexOf(placed->item->data);
        return index >= 0 && pane->dataSource().factsAt(index).id == id;
    };
    const auto findTile = [&]() -> std::optional<QRectF> {
        CalendarPageWidget *page = pane->view()->pager()->currentPage();
        page->scrollToTime(start.addSecs(-3600));
        const PageProbe probe = probePage(*page);
        // "Today" pages to the days from today on.
        if (!probe.layout || probe.dates().isEmpty() || probe.dates().first().date() != QDate::currentDate())
            return std::nullopt;
        // A timed tile in the scrolled body, an all-day bar in the panel under the header.
        for (const PlacedItem &placed : probe.layout->items)
            if (isOurs(placed))
                return placed.tile->rect.translated(0, probe.bodyTop() - probe.scrollOffset);
        for (const PlacedItem &placed : probe.layout->allDayBars)
            if (isOurs(placed))
                return placed.tile->rect.translated(0, probe.headerHeight());
        return std::nullopt;
    };
    // The pane's events arrive after its tasks and push its bars about: the person aims
    // once the pane has loaded and its page stands still.
    ASSERT_TRUE(test::spinUntil([&] { return pane->isLoaded(); }, 10s)) << "the pane does not load";
    std::optional<QRectF> tile;
    std::optional<QRectF> lastTile;
    int sameReadings = 0;
    ASSERT_TRUE(test::spinUntil([&] {
        tile = findTile();
        sameReadings = tile && tile == lastTile ? sameReadings + 1 : 0;
        lastTile = tile;
        return sameReadings >= 20;
    }, 10s)) << "the task's tile does not stand still on the pane's page";
    CalendarPageWidget *page = pane->view()->pager()->currentPage();
    const PageProbe probe = probePage(*page);
    const double column = probe.width() / double(probe.dates().size());
    // To the next day, or to the one before when the task is on the page's last day.
    const bool lastColumn = tile->center().x() + column > probe.width();
    const int direction = lastColumn ? -1 : 1;
    const QPoint grab = tile->center().toPoint();
    // The pointer over the tile, and the page shows the task under it.
    QTest::mouseMove(page, grab);
    ASSERT_TRUE(test::spinUntil([&] { return isOurs(itemUnder(*page, grab)); }, 5s))
        << "the task is not under the pointer";
    QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, grab);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(page, grab + QPoint(direction * int(column * step / 8), 0));
    QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, grab + QPoint(direction * int(column), 0));
    expected.day = expected.day->addDays(direction);
    EXPECT_TRUE(test::spinUntil([&] { return bool(showsEverywhere(id, expected, false)); }, 5s))
        << showsEverywhere(id, expected, false).message();
    saveStep(QStringLiteral("04-moved-in-home-pane"));

    // 7. Back to the task tab: the details show the move as well.
    test::pressWithControl(window, Qt::Key_2);
    ASSERT_TRUE(test::spinUntil([&] { return taskTab()->isVisible(); }, 5s));
    if (!details() || details()->openedTask().id != id) {
        clickAt(listViewport(), shownLinePoint(rowOf(id)));
    }
    EXPECT_TRUE(test::spinUntil([&] { return bool(showsEverywhere(id, expected)); }, 5s)) << showsEverywhere(id, expected).message();

    // 8. Another window takes the focus, then this one again: the task list refreshes.
    ASSERT_TRUE(focusAnotherWindowAndBack());
    EXPECT_TRUE(holdsFor([&] { return bool(showsEverywhere(id, expected)); }, 1500ms))
        << showsEverywhere(id, expected).message();

    // 9. Other tabs and back.
    ASSERT_TRUE(visitTabs({{Qt::Key_3, TabType::mail}, {Qt::Key_5, TabType::calendar}, {Qt::Key_1, TabType::home},
                           {Qt::Key_2, TabType::task}}));
    ASSERT_TRUE(test::spinUntil([&] { return taskTab()->isVisible(); }, 5s));
    EXPECT_TRUE(holdsFor([&] { return bool(showsEverywhere(id, expected)); }, 1000ms))
        << showsEverywhere(id, expected).message();
    saveStep(QStringLiteral("05-after-focus-and-tabs"));
}

namespace {

class SignedOutEvents : public SignedOutSession {
protected:
    CalendarScreen *screen()
    {
        for (CalendarScreen *found : window.findChildren<CalendarScreen *>())
            if (found->isVisible())
                return found;
        return nullptr;
    }
    CalendarPageWidget *page() { return screen()->mainView()->pager()->currentPage(); }

    template<typename T>
    T *shownWidget(std::chrono::milliseconds timeout = 5s)
    {
        T *found = nullptr;
        test::spinUntil([&] {
            for (T *candidate : window.findChildren<T *>())
                if (candidate->isVisible())
                    found = candidate;
            return found != nullptr;
        }, timeout);
        return found;
    }

    // The events a tab's list holds with this title, cancelled occurrences left out.
    QList<EventEntity> titled(TabType tab, const QString &title)
    {
        QList<EventEntity> found;
        const auto controller = providers().notifierIfExists(calendarEventListControllerProvider(tab));
        if (!controller)
            return found;
        for (const EventEntity &event : controller->events())
            if (eventTitle(event) == title && !eventIsCancelled(event))
                found << event;
        return found;
    }

    // The event is where the person put it in the calendar tab and in the home tab.
    ::testing::AssertionResult placed(const QString &title, const QDateTime &start, const QDateTime &end)
    {
        for (TabType tab : {TabType::calendar, TabType::home}) {
            const QList<EventEntity> events = titled(tab, title);
            if (events.size() != 1)
                return ::testing::AssertionFailure() << events.size() << " events \"" << qPrintable(title) << "\" in tab "
                                                     << qPrintable(toString(tab));
            if (eventStartAt(events.first()) != start || eventEndAt(events.first()) != end)
                return ::testing::AssertionFailure()
                       << "in tab " << qPrintable(toString(tab)) << " it is at "
                       << qPrintable(eventStartAt(events.first()).toString(Qt::ISODate)) << " to "
                       << qPrintable(eventEndAt(events.first()).toString(Qt::ISODate));
        }
        return ::testing::AssertionSuccess();
    }

    // Where a time of the page's day `day` is, in page coordinates.
    QPoint pointAt(int day, QTime time)
    {
        const PageProbe probe = probePage(*page());
        const double column = probe.width() / double(probe.dates().size());
        const double y = probe.bodyTop() - probe.scrollOffset
                         + (time.hour() * 60 + time.minute()) / double(probe.minutesPerSlot()) * probe.slotSize();
        return QPoint(int(column * day + column / 2), int(std::lround(y)));
    }

    // The page rectangle of the event's tile.
    std::optional<QRectF> tileOf(const QString &title)
    {
        const PageProbe probe = probePage(*page());
        if (!probe.layout)
            return std::nullopt;
        for (const PlacedItem &placed : probe.layout->items) {
            if (!placed.item || !placed.tile)
                continue;
            const EventEntity *event = screen()->dataSource().eventOf(placed.item->data);
            if (event && eventTitle(*event) == title)
                return placed.tile->rect.translated(0, probe.bodyTop() - probe.scrollOffset);
        }
        return std::nullopt;
    }

    // The page scrolled to 5:00 and at rest there (a drag that begins while it moves is no drag).
    // Scrolls the page to 5:00 and waits until it rests there. On a busy machine the page
    // can still be taking its first place when asked, so the scroll is asked again until
    // the page stands at 5:00.
    bool scrollToMorning()
    {
        double lastOffset = -1;
        int sameReadings = 0;
        return test::spinUntil([&] {
            const QDateTime morning(probePage(*page()).dates().first().date(), QTime(5, 0));
            const double target = page()->timeScrollOffset(morning);
            page()->scrollToTime(morning);
            const double offset = probePage(*page()).scrollOffset;
            sameReadings = offset > 0 && offset == lastOffset && std::abs(offset - target) < 1 ? sameReadings + 1 : 0;
            lastOffset = offset;
            return sameReadings >= 20;
        }, 5s);
    }

    std::optional<QRectF> waitForTile(const QString &title)
    {
        std::optional<QRectF> found;
        test::spinUntil([&] { return (found = tileOf(title)).has_value(); }, 5s);
        return found;
    }

    // `paced`: the pointer moves at a hand's pace, as a range dragged out on free slots is.
    void drag(QPoint from, QPoint to, bool paced = false)
    {
        const int delay = paced ? 20 : -1;
        QTest::mouseMove(page(), from);
        QTest::mousePress(page(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(page(), from + (to - from) * step / 8, delay);
        QTest::mouseRelease(page(), Qt::LeftButton, Qt::NoModifier, to, delay);
    }
};

} // namespace

TEST_F(SignedOutEvents, EventsMadeMovedAndRepeatedStayWhereThePersonPutThem)
{
    closeStartDialogs();
    test::pressWithControl(window, Qt::Key_5);
    ASSERT_TRUE(test::spinUntil([&] { return screen() && screen()->isLoaded() && screen()->mainView(); }, 15s));
    EXPECT_TRUE(shownWidget<ui::SignedOutNote>()) << "the toolbar says how long changes last";
    ASSERT_TRUE(test::spinUntil([&] { return !screen()->dataSource().events().isEmpty(); }, 10s));
    // The home tab's list is live as it is when the program runs: its pane shows beside.
    ASSERT_TRUE(test::spinUntil([&] {
        return providers().notifierIfExists(calendarEventListControllerProvider(TabType::home))
               && !providers().notifier(calendarEventListControllerProvider(TabType::home))->events().isEmpty();
    }, 10s));

    // A free hour on the page's second day, from 6:00 (the demonstration events start later).
    const QDate day = probePage(*page()).dates().at(1).date();
    ASSERT_TRUE(scrollToMorning()) << "the page does not scroll to the morning";

    // 1. Dragged out from 6:00 to 7:00, named in the popup that opens, saved.
    closeStartDialogs();
    drag(pointAt(1, QTime(6, 0)) + QPoint(0, 2), pointAt(1, QTime(7, 0)) - QPoint(0, 2), true);
    event_popup::EventPopup *popup = shownWidget<event_popup::EventPopup>();
    if (!popup)
        window.grab().save(QDir::temp().filePath(QStringLiteral("signed-out-no-popup.png")));
    ASSERT_TRUE(popup) << "no popup after the drag";
    // The times the popup shows for the dragged range are those the event keeps.
    QDateTime start = popup->model()->values().start;
    QDateTime end = popup->model()->values().end;
    EXPECT_EQ(start, QDateTime(day, QTime(6, 0)));
    EXPECT_GT(end, start.addSecs(30 * 60));
    clickCentre(popup->titleField());
    QTest::keyClicks(popup->titleField(), QStringLiteral("Walk to the lake"));
    clickCentre(popup->confirmButton());
    EXPECT_TRUE(test::spinUntil([&] { return bool(placed(QStringLiteral("Walk to the lake"), start, end)); }, 5s))
        << placed(QStringLiteral("Walk to the lake"), start, end).message();
    saveStep(QStringLiteral("11-event-made"));

    // 2. Renamed in its popup, opened with a click on its tile.
    std::optional<QRectF> tile = waitForTile(QStringLiteral("Walk to the lake"));
    ASSERT_TRUE(tile);
    clickAt(page(), tile->center().toPoint());
    popup = shownWidget<event_popup::EventPopup>();
    ASSERT_TRUE(popup);
    clickCentre(popup->titleField());
    QTest::keyClick(popup->titleField(), Qt::Key_End);
    QTest::keyClicks(popup->titleField(), QStringLiteral(" and back"));
    clickCentre(popup->confirmButton());
    const QString title = QStringLiteral("Walk to the lake and back");
    EXPECT_TRUE(test::spinUntil([&] { return bool(placed(title, start, end)); }, 5s)) << placed(title, start, end).message();
    EXPECT_TRUE(titled(TabType::calendar, QStringLiteral("Walk to the lake")).isEmpty());

    // 3. Moved to the next day.
    test::spinUntil([&] { return window.routes().size() == 1; }, 2s);
    tile = waitForTile(title);
    ASSERT_TRUE(tile);
    const double column = probePage(*page()).width() / double(probePage(*page()).dates().size());
    drag(tile->center().toPoint(), tile->center().toPoint() + QPoint(int(column), 0));
    start = start.addDays(1);
    end = end.addDays(1);
    EXPECT_TRUE(test::spinUntil([&] { return bool(placed(title, start, end)); }, 5s)) << placed(title, start, end).message();

    // 4. Its bottom edge dragged one hour down, once its tile stands on the new day.
    const double movedFrom = tile->center().x();
    ASSERT_TRUE(test::spinUntil([&] {
        tile = tileOf(title);
        return tile && tile->center().x() > movedFrom + column / 2;
    }, 5s));
    const QPoint edge(int(tile->center().x()), int(tile->bottom() - 2));
    for (const QPoint &at : {edge - QPoint(0, 8), edge}) {
        QMouseEvent hover(QEvent::MouseMove, at, page()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(page(), &hover);
    }
    const int hour = int(std::lround(probePage(*page()).slotSize() * 60.0 / probePage(*page()).minutesPerSlot()));
    drag(edge, edge + QPoint(0, hour));
    end = end.addSecs(3600);
    EXPECT_TRUE(test::spinUntil([&] { return bool(placed(title, start, end)); }, 5s)) << placed(title, start, end).message();
    saveStep(QStringLiteral("12-event-moved-and-longer"));

    // 5. Made weekly in its popup's repeat chooser.
    test::spinUntil([&] { return window.routes().size() == 1; }, 2s);
    tile = waitForTile(title);
    ASSERT_TRUE(tile);
    clickAt(page(), tile->center().toPoint());
    popup = shownWidget<event_popup::EventPopup>();
    ASSERT_TRUE(popup);
    QWidget *repeat = popup->part(QStringLiteral("repeatChooser"));
    ASSERT_TRUE(repeat);
    clickCentre(repeat);
    ui::OptionList *options = shownWidget<ui::OptionList>();
    ASSERT_TRUE(options);
    ASSERT_GT(options->rows().size(), 2);
    clickCentre(options->rows().at(2)); // "Weekly on <day>"
    ASSERT_TRUE(test::spinUntil([&] { return popup->model()->values().recurrence.has_value(); }, 2s));
    EXPECT_TRUE(popup->model()->values().recurrence->toString().contains(QStringLiteral("FREQ=WEEKLY")));
    clickCentre(popup->confirmButton());
    EXPECT_TRUE(test::spinUntil([&] {
        const QList<EventEntity> series = titled(TabType::home, title);
        return series.size() == 1 && recurrenceRule(series.first()).has_value();
    }, 5s)) << "the home tab does not hold the series";
    EXPECT_TRUE(test::spinUntil([&] {
        const QList<EventEntity> series = titled(TabType::calendar, title);
        return series.size() == 1 && recurrenceRule(series.first()).has_value()
               && eventStartAt(series.first()) == start && eventEndAt(series.first()) == end;
    }, 5s));

    // 6. The next week's occurrence deleted, this one alone.
    test::spinUntil([&] { return window.routes().size() == 1; }, 2s);
    clickCentre(screen()->toolbar()->nextButton());
    ASSERT_TRUE(test::spinUntil([&] { return probePage(*page()).dates().first().date() > day; }, 5s));
    ASSERT_TRUE(scrollToMorning());
    tile = waitForTile(title);
    ASSERT_TRUE(tile) << "no occurrence next week";
    clickAt(page(), tile->center().toPoint());
    popup = shownWidget<event_popup::EventPopup>();
    if (!popup || !popup->deleteButton())
        window.grab().save(QDir::temp().filePath(QStringLiteral("signed-out-no-delete.png")));
    ASSERT_TRUE(popup && popup->deleteButton());
    clickCentre(popup->deleteButton());
    auto *scope = shownWidget<calendar_editor::RecurringEditDialog>();
    ASSERT_TRUE(scope) << "deleting an occurrence asks which ones";
    clickCentre(scope->rows().at(0)); // "This event"
    clickCentre(scope->okButton());
    ASSERT_TRUE(test::spinUntil([&] { return !tileOf(title).has_value(); }, 5s)) << "the occurrence is still shown";
    saveStep(QStringLiteral("13-occurrence-deleted"));

    // 7. The month view, then the week view again: the series starts where it was put and
    //    the deleted occurrence stays away, in what the calendar shows and in both tabs.
    const QDate deleted = start.date().addDays(7);
    const auto occurrencesShown = [&](QList<QDate> *days) {
        days->clear();
        for (const CalendarItem &item : screen()->mainView()->state().visibleItems()) {
            const EventEntity *event = screen()->dataSource().eventOf(item.data);
            if (event && eventTitle(*event) == title)
                days->append(item.actualStartTime.date());
        }
        return !days->isEmpty();
    };
    const auto keepsItsPlace = [&] {
        const QList<EventEntity> series = titled(TabType::home, title);
        const QList<EventEntity> shown = titled(TabType::calendar, title);
        return series.size() == 1 && shown.size() == 1 && eventStartAt(shown.first()) == start
               && eventEndAt(shown.first()) == end && recurrenceRule(shown.first()).has_value();
    };
    QList<QDate> days;
    QTest::keyClick(window.focusWidget() ? window.focusWidget() : &window, Qt::Key_M);
    ASSERT_TRUE(test::spinUntil([&] { return screen()->calendarType() == CalendarType::month; }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return occurrencesShown(&days); }, 5s)) << "the month shows no occurrence";
    EXPECT_TRUE(holdsFor([&] { return occurrencesShown(&days) && !days.contains(deleted); }, 500ms))
        << "the deleted occurrence is back in the month";
    EXPECT_TRUE(days.contains(start.date()) || days.contains(deleted.addDays(7)));
    EXPECT_TRUE(keepsItsPlace());
    QTest::keyClick(window.focusWidget() ? window.focusWidget() : &window, Qt::Key_W);
    ASSERT_TRUE(test::spinUntil([&] { return screen()->calendarType() == CalendarType::week; }, 5s));
    EXPECT_TRUE(holdsFor([&] { return !occurrencesShown(&days) || !days.contains(deleted); }, 500ms))
        << "the deleted occurrence is back in the week";
    EXPECT_TRUE(keepsItsPlace());
    saveStep(QStringLiteral("14-after-view-changes"));

    // 8. Another window takes the focus and gives it back, then other tabs and back: the
    //    week still shows the series without the deleted occurrence.
    const auto weekShowsDeletion = [&] {
        return keepsItsPlace() && screen()->calendarType() == CalendarType::week
               && probePage(*page()).dates().first().date() <= deleted && probePage(*page()).dates().last().date() >= deleted
               && (!occurrencesShown(&days) || !days.contains(deleted));
    };
    ASSERT_TRUE(focusAnotherWindowAndBack());
    EXPECT_TRUE(holdsFor(weekShowsDeletion, 1000ms)) << "the deleted occurrence is back after a focus change";
    ASSERT_TRUE(visitTabs({{Qt::Key_1, TabType::home}, {Qt::Key_2, TabType::task}, {Qt::Key_5, TabType::calendar}}));
    ASSERT_TRUE(test::spinUntil([&] { return screen() && screen()->isLoaded(); }, 10s));
    EXPECT_TRUE(holdsFor(weekShowsDeletion, 1000ms)) << "the deleted occurrence is back after the tab switches";
    const QList<EventEntity> inHome = titled(TabType::home, title);
    EXPECT_TRUE(inHome.size() == 1 && eventStartAt(inHome.first()) == start && eventEndAt(inHome.first()) == end)
        << "the home tab's list moved the series";
}

// An event of its own (no task carries it) made longer and dragged to the next day in the
// home tab's pane is kept so: in the pane, in the home tab's list and in the calendar tab.
TEST_F(SignedOutEvents, AnEventResizedAndDraggedInTheHomePaneStaysWhereItWasPut)
{
    closeStartDialogs();
    CalendarPane *pane = homePaneAtToday();
    ASSERT_TRUE(pane) << "the home tab's pane is not shown";
    ASSERT_TRUE(test::spinUntil([&] { return pane->isLoaded(); }, 10s)) << "the pane does not load";
    // A timed, single event on the page, not on its last day, with a title no other has.
    std::optional<EventEntity> chosen;
    ASSERT_TRUE(test::spinUntil([&] {
        const PageProbe probe = probePage(*pane->view()->pager()->currentPage());
        if (probe.dates().size() < 2 || probe.dates().first().date() != QDate::currentDate())
            return false;
        for (qsizetype i = 0; pane->dataSource().appointments && i < pane->dataSource().appointments->size(); ++i) {
            const TaskSourceFacts &facts = pane->dataSource().factsAt(i);
            if (facts.id || !facts.linkedEvent)
                continue;
            const EventEntity &event = *facts.linkedEvent;
            const QDate day = eventStartAt(event).date();
            if (!eventTitle(event) || recurrenceRule(event) || eventSeriesId(event) || !eventCanEdit(event)
                || eventIsAllDay(event) || day >= probe.dates().last().date() || day < probe.dates().first().date())
                continue;
            const QString title = *eventTitle(event);
            if (titled(TabType::home, title).size() == 1 && titled(TabType::calendar, title).size() == 1) {
                chosen = event;
                return true;
            }
        }
        return false;
    }, 10s)) << "no single timed event of its own on the pane's page";
    const QString title = *eventTitle(*chosen);
    const QDateTime start = eventStartAt(*chosen);
    const QDateTime end = eventEndAt(*chosen);
    const auto isChosen = [&](const std::optional<PlacedItem> &placed) {
        if (!placed || !placed->item || !placed->tile || placed->reusable)
            return false;
        const qsizetype index = pane->dataSource().indexOf(placed->item->data);
        return index >= 0 && pane->dataSource().factsAt(index).linkedEvent
               && eventKey(*pane->dataSource().factsAt(index).linkedEvent) == eventKey(*chosen);
    };
    // The event's tile once the page stands still (each reading after a turn of the loop).
    const auto stillTile = [&](const std::function<bool(const QRectF &)> &where) {
        std::optional<QRectF> tile;
        std::optional<QRectF> lastTile;
        int sameReadings = 0;
        test::spinUntil([&] {
            CalendarPageWidget *page = pane->view()->pager()->currentPage();
            page->scrollToTime(start.addSecs(-1800));
            const PageProbe probe = probePage(*page);
            tile.reset();
            for (const PlacedItem &placed : probe.layout ? probe.layout->items : QList<PlacedItem>())
                if (isChosen(placed))
                    tile = placed.tile->rect.translated(0, probe.bodyTop() - probe.scrollOffset);
            sameReadings = tile && tile == lastTile && where(*tile) ? sameReadings + 1 : 0;
            lastTile = tile;
            return sameReadings >= 20;
        }, 10s);
        return sameReadings >= 20 ? tile : std::nullopt;
    };

    // 1. Its bottom edge dragged one hour down.
    std::optional<QRectF> tile = stillTile([](const QRectF &) { return true; });
    ASSERT_TRUE(tile) << "the event's tile does not stand still on the pane's page";
    CalendarPageWidget *page = pane->view()->pager()->currentPage();
    const QPoint edge(int(tile->center().x()), int(tile->bottom() - 2));
    for (const QPoint &at : {edge - QPoint(0, 8), edge}) {
        QMouseEvent hover(QEvent::MouseMove, at, page->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(page, &hover);
    }
    // The pointer shows the two-way arrow of the edge before the press.
    ASSERT_TRUE(test::spinUntil([&] {
        PageInteraction *interaction = pane->view()->interaction()->pageInteractionOf(page);
        return interaction && interaction->cursorKind() == QStringLiteral("resizeDown");
    }, 5s)) << "the tile's bottom edge offers no resize";
    const int hour = int(std::lround(probePage(*page).slotSize() * 60.0 / probePage(*page).minutesPerSlot()));
    QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, edge);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(page, edge + QPoint(0, hour * step / 8));
    QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, edge + QPoint(0, hour));
    QDateTime movedStart = start;
    QDateTime movedEnd = end.addSecs(3600);
    EXPECT_TRUE(test::spinUntil([&] { return bool(placed(title, movedStart, movedEnd)); }, 5s))
        << placed(title, movedStart, movedEnd).message();

    // 2. Dragged to the next day, once its longer tile stands still.
    const double shorter = tile->height();
    tile = stillTile([&](const QRectF &shown) { return shown.height() > shorter + hour / 2; });
    ASSERT_TRUE(tile) << "the tile does not show the longer event";
    const double column = probePage(*page).width() / double(probePage(*page).dates().size());
    const QPoint grab(int(tile->center().x()), int(tile->top() + std::min(10.0, tile->height() / 2)));
    QTest::mouseMove(page, grab);
    ASSERT_TRUE(test::spinUntil([&] { return isChosen(itemUnder(*page, grab)); }, 5s))
        << "the event is not under the pointer";
    QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, grab);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(page, grab + QPoint(int(column * step / 8), 0));
    QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, grab + QPoint(int(column), 0));
    movedStart = movedStart.addDays(1);
    movedEnd = movedEnd.addDays(1);
    EXPECT_TRUE(test::spinUntil([&] { return bool(placed(title, movedStart, movedEnd)); }, 5s))
        << placed(title, movedStart, movedEnd).message();
    saveStep(QStringLiteral("15-pane-event-longer-and-moved"));

    // 3. The calendar tab and back: the pane still shows it where it was put.
    test::pressWithControl(window, Qt::Key_5);
    ASSERT_TRUE(test::spinUntil([&] { return screen() && screen()->isLoaded(); }, 10s));
    test::pressWithControl(window, Qt::Key_1);
    ASSERT_TRUE(test::spinUntil([&] { return pane->isVisible(); }, 5s));
    EXPECT_TRUE(holdsFor([&] {
        for (qsizetype i = 0; pane->dataSource().appointments && i < pane->dataSource().appointments->size(); ++i) {
            const TaskSourceFacts &facts = pane->dataSource().factsAt(i);
            if (facts.linkedEvent && eventKey(*facts.linkedEvent) == eventKey(*chosen))
                return eventStartAt(*facts.linkedEvent) == movedStart && eventEndAt(*facts.linkedEvent) == movedEnd;
        }
        return false;
    }, 1000ms)) << "the pane shows the event elsewhere";
    EXPECT_TRUE(placed(title, movedStart, movedEnd)) << placed(title, movedStart, movedEnd).message();
}

// "Mark done" in a demonstration task's popup leaves the task on the day and at the time it
// is shown at.
TEST_F(SignedOutSession, MarkDoneInASampleTasksPopupKeepsItsShownTimes)
{
    CalendarPane *pane = nullptr;
    const std::optional<SampleTaskTile> sample = sampleTaskInHomePane(pane);
    ASSERT_TRUE(sample) << "no timed sample task on the home pane's page";
    const QString id = sample->id;
    const QDateTime shownStart = sample->start;
    task::TaskDetailPopup *popup = openSampleTaskPopup(pane, id);
    ASSERT_TRUE(popup) << "no popup for the task's tile";
    ASSERT_EQ(popup->statusText(), QStringLiteral("Mark done"));
    clickCentre(popup->control(QStringLiteral("task_popup_status")));
    ASSERT_TRUE(test::spinUntil([&] {
        const std::optional<TaskSourceFacts> facts = paneFacts(id);
        const std::optional<TaskEntity> row = rowTask(id);
        return popup->statusText() == QStringLiteral("Mark undone") && facts && row && row->status == TaskStatus::done;
    }, 5s));
    EXPECT_EQ(paneFacts(id)->start, shownStart) << "the home pane moved the task";
    EXPECT_EQ(taskStartAt(*rowTask(id)), shownStart) << "the task tab moved the task";
}

// Every change the person makes to an event in the calendar tab offers "Undo" in a snack,
// and Undo takes back that change alone: a new event saved in its popup, then moved to
// the next day, made an hour longer and deleted, each undone in turn.
TEST_F(SignedOutEvents, EachChangeOfAnEventOffersUndoThatTakesItBack)
{
    closeStartDialogs();
    test::pressWithControl(window, Qt::Key_5);
    ASSERT_TRUE(test::spinUntil([&] { return screen() && screen()->isLoaded() && screen()->mainView(); }, 15s));
    ASSERT_TRUE(test::spinUntil([&] { return !screen()->dataSource().events().isEmpty(); }, 10s));
    ASSERT_TRUE(test::spinUntil([&] {
        return providers().notifierIfExists(calendarEventListControllerProvider(TabType::home))
               && !providers().notifier(calendarEventListControllerProvider(TabType::home))->events().isEmpty();
    }, 10s));
    ASSERT_TRUE(scrollToMorning());

    // The Undo button of a snack with `message` shown after the step began.
    QList<QPointer<ui::SnackEntry>> seen;
    const auto markSeen = [&] {
        for (ui::SnackEntry *entry : window.findChildren<ui::SnackEntry *>())
            seen << entry;
    };
    const auto newUndo = [&](const QString &message) -> ui::QuorinButton * {
        ui::QuorinButton *undo = nullptr;
        test::spinUntil([&] {
            for (ui::SnackEntry *entry : window.findChildren<ui::SnackEntry *>())
                if (!seen.contains(entry) && entry->isVisible() && entry->snack().message.text == message
                    && !entry->actionButtons().isEmpty() && entry->snack().actions.first().label == QStringLiteral("Undo"))
                    undo = entry->actionButtons().first();
            return undo != nullptr;
        }, 5s);
        return undo;
    };
    const auto atRest = [&] { return test::spinUntil([&] { return window.routes().size() == 1; }, 2s); };

    // 1. Dragged out from 6:00 to 7:00 on the page's second day, named and saved.
    const QString title = QStringLiteral("Bike to the market");
    markSeen();
    drag(pointAt(1, QTime(6, 0)) + QPoint(0, 2), pointAt(1, QTime(7, 0)) - QPoint(0, 2), true);
    event_popup::EventPopup *popup = shownWidget<event_popup::EventPopup>();
    ASSERT_TRUE(popup) << "no popup after the drag";
    EXPECT_FALSE(shownWidget<task::CreateEventOrTaskPopup>(0ms)) << "the calendar tab offers a task for a new item";
    const QDateTime start = popup->model()->values().start;
    const QDateTime end = popup->model()->values().end;
    clickCentre(popup->titleField());
    QTest::keyClicks(popup->titleField(), title);
    clickCentre(popup->confirmButton());
    ASSERT_TRUE(test::spinUntil([&] { return bool(placed(title, start, end)); }, 5s)) << placed(title, start, end).message();
    EXPECT_TRUE(newUndo(QStringLiteral("Calendar event saved"))) << "saving in the popup offers no Undo";

    // 2. Moved to the next day, then undone: back on its day.
    ASSERT_TRUE(atRest());
    std::optional<QRectF> tile = waitForTile(title);
    ASSERT_TRUE(tile);
    const double column = probePage(*page()).width() / double(probePage(*page()).dates().size());
    markSeen();
    drag(tile->center().toPoint(), tile->center().toPoint() + QPoint(int(column), 0));
    ASSERT_TRUE(test::spinUntil([&] { return bool(placed(title, start.addDays(1), end.addDays(1))); }, 5s))
        << placed(title, start.addDays(1), end.addDays(1)).message();
    ui::QuorinButton *undo = newUndo(QStringLiteral("Calendar event saved"));
    ASSERT_TRUE(undo) << "a move offers no Undo";
    clickCentre(undo);
    EXPECT_TRUE(test::spinUntil([&] { return bool(placed(title, start, end)); }, 5s))
        << "Undo leaves the move: " << placed(title, start, end).message();
    ASSERT_TRUE(test::spinUntil([&] {
        tile = tileOf(title);
        return tile && std::abs(tile->center().x() - column * 1.5) < column / 2;
    }, 5s)) << "the tile does not stand on its day again";

    // 3. Its bottom edge dragged one hour down, then undone: as long as before.
    const QPoint edge(int(tile->center().x()), int(tile->bottom() - 2));
    for (const QPoint &at : {edge - QPoint(0, 8), edge}) {
        QMouseEvent hover(QEvent::MouseMove, at, page()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(page(), &hover);
    }
    const int hour = int(std::lround(probePage(*page()).slotSize() * 60.0 / probePage(*page()).minutesPerSlot()));
    markSeen();
    drag(edge, edge + QPoint(0, hour));
    ASSERT_TRUE(test::spinUntil([&] { return bool(placed(title, start, end.addSecs(3600))); }, 5s))
        << placed(title, start, end.addSecs(3600)).message();
    undo = newUndo(QStringLiteral("Calendar event saved"));
    ASSERT_TRUE(undo) << "a resize offers no Undo";
    clickCentre(undo);
    EXPECT_TRUE(test::spinUntil([&] { return bool(placed(title, start, end)); }, 5s))
        << "Undo leaves the resize: " << placed(title, start, end).message();

    // 4. Deleted in its popup, then undone: back where it was, in both tabs.
    ASSERT_TRUE(atRest());
    ASSERT_TRUE(test::spinUntil([&] {
        tile = tileOf(title);
        return tile && tile->height() < hour * 1.5;
    }, 5s)) << "the tile does not show the event's own length again";
    clickAt(page(), tile->center().toPoint());
    popup = shownWidget<event_popup::EventPopup>();
    ASSERT_TRUE(popup && popup->deleteButton());
    markSeen();
    clickCentre(popup->deleteButton());
    ASSERT_TRUE(test::spinUntil([&] { return titled(TabType::calendar, title).isEmpty() && !tileOf(title); }, 5s))
        << "the event is still shown";
    undo = newUndo(QStringLiteral("Calendar event deleted"));
    ASSERT_TRUE(undo) << "a deletion offers no Undo";
    clickCentre(undo);
    EXPECT_TRUE(test::spinUntil([&] { return bool(placed(title, start, end)) && tileOf(title).has_value(); }, 5s))
        << "Undo does not bring the event back: " << placed(title, start, end).message();
    saveStep(QStringLiteral("16-deletion-undone"));

    // 5. A double click on a free slot (8:00 on the first day) opens the event popup alone,
    //    and the event named there is kept.
    ASSERT_TRUE(atRest());
    const QPointer<event_popup::EventPopup> deleting = popup;
    ASSERT_TRUE(test::spinUntil([&] { return !deleting || !deleting->isVisible(); }, 5s));
    const QPoint slot = pointAt(0, QTime(8, 0)) + QPoint(0, 4);
    QTest::mouseMove(page(), slot);
    QTest::mouseClick(page(), Qt::LeftButton, Qt::NoModifier, slot);
    QTest::mouseClick(page(), Qt::LeftButton, Qt::NoModifier, slot);
    popup = shownWidget<event_popup::EventPopup>();
    ASSERT_TRUE(popup) << "no popup after a double click";
    ASSERT_FALSE(popup->model()->event()) << "the double click opened an existing event";
    EXPECT_FALSE(shownWidget<task::CreateEventOrTaskPopup>(0ms)) << "the calendar tab offers a task for a new item";
    const QDateTime clicked = popup->model()->values().start;
    const QDateTime clickedEnd = popup->model()->values().end;
    EXPECT_EQ(clicked.date(), probePage(*page()).dates().first().date());
    EXPECT_GT(clickedEnd, clicked);
    clickCentre(popup->titleField());
    QTest::keyClicks(popup->titleField(), QStringLiteral("Call the plumber"));
    QTest::keyClick(popup->titleField(), Qt::Key_Return);
    EXPECT_TRUE(test::spinUntil([&] { return bool(placed(QStringLiteral("Call the plumber"), clicked, clickedEnd)); }, 5s))
        << placed(QStringLiteral("Call the plumber"), clicked, clickedEnd).message();
}

// The sample "Daily stand-up notes" repeats on weekdays only: paged day by day through a
// whole week in the home tab's pane, it shows on Monday to Friday and never at a weekend.
TEST_F(SignedOutSession, TheWeekdayStandUpShowsOnWeekdaysOnly)
{
    closeStartDialogs();
    CalendarPane *pane = homePaneAtToday();
    ASSERT_TRUE(pane) << "the home tab's pane is not shown";
    ASSERT_TRUE(test::spinUntil([&] { return pane->isLoaded(); }, 10s));
    const QString title = QStringLiteral("Daily stand-up notes");
    QSet<QDate> shownOn;
    QSet<QDate> paged;
    QDate first;
    for (int step = 0; step < 8 && paged.size() < 7; ++step) {
        if (step > 0) {
            const QDate before = first;
            clickCentre(pane->findChild<ui::QuorinButton *>(QStringLiteral("calendarNextButton")));
            ASSERT_TRUE(test::spinUntil([&] {
                const PageProbe probe = probePage(*pane->view()->pager()->currentPage());
                return !probe.dates().isEmpty() && probe.dates().first().date() > before;
            }, 5s)) << "the pane does not page on";
        }
        // The page's dates and the stand-up's occurrences on them, once they stay the same.
        QList<QDate> dates;
        QSet<QDate> standUps;
        int sameReadings = 0;
        test::spinUntil([&] {
            const PageProbe probe = probePage(*pane->view()->pager()->currentPage());
            QList<QDate> nowDates;
            for (const QDateTime &date : probe.dates())
                nowDates << date.date();
            QSet<QDate> nowStandUps;
            for (const CalendarItem &item : pane->view()->state().visibleItems()) {
                const qsizetype index = pane->dataSource().indexOf(item.data);
                if (index >= 0 && pane->dataSource().factsAt(index).title == title)
                    nowStandUps << item.actualStartTime.date();
            }
            sameReadings = nowDates == dates && nowStandUps == standUps ? sameReadings + 1 : 0;
            dates = nowDates;
            standUps = nowStandUps;
            return !dates.isEmpty() && sameReadings >= 10;
        }, 5s);
        ASSERT_FALSE(dates.isEmpty());
        first = dates.first();
        for (const QDate &date : dates)
            paged << date;
        shownOn += standUps;
    }
    ASSERT_GE(paged.size(), 7) << "the pages did not cover a week";
    for (const QDate &date : paged) {
        const bool weekday = date.dayOfWeek() <= 5;
        EXPECT_EQ(shownOn.contains(date), weekday) << qPrintable(date.toString(Qt::ISODate)) << " (day "
                                                   << date.dayOfWeek() << ")";
    }
}

// The hover follows what lies under a resting pointer when the time axis moves under it:
// over an event, a turn of the wheel that scrolls the event away leaves it unhovered, and
// the wheel back hovers it again.
TEST_F(SignedOutEvents, AWheelScrollMovesTheHoverWithTheItems)
{
    closeStartDialogs();
    test::pressWithControl(window, Qt::Key_5);
    ASSERT_TRUE(test::spinUntil([&] { return screen() && screen()->isLoaded() && screen()->mainView(); }, 15s));
    ASSERT_TRUE(scrollToMorning());
    // 1. An event made for the test at 6:00 on the second day, then the pointer over it.
    const QString title = QStringLiteral("Read the paper");
    drag(pointAt(1, QTime(6, 0)) + QPoint(0, 2), pointAt(1, QTime(7, 0)) - QPoint(0, 2), true);
    event_popup::EventPopup *popup = shownWidget<event_popup::EventPopup>();
    ASSERT_TRUE(popup);
    clickCentre(popup->titleField());
    QTest::keyClicks(popup->titleField(), title);
    clickCentre(popup->confirmButton());
    ASSERT_TRUE(test::spinUntil([&] { return window.routes().size() == 1; }, 5s));
    ASSERT_TRUE(scrollToMorning());
    const std::optional<QRectF> tile = waitForTile(title);
    ASSERT_TRUE(tile);
    const QPoint over = tile->center().toPoint();
    PageInteraction *interaction = screen()->mainView()->interaction()->pageInteractionOf(page());
    ASSERT_TRUE(interaction);
    const auto hoversTheEvent = [&] {
        const std::optional<PlacedItem> under = itemUnder(*page(), over);
        return interaction->hoveredItemKey().has_value() && under && under->item
               && screen()->dataSource().eventOf(under->item->data)
               && eventTitle(*screen()->dataSource().eventOf(under->item->data)) == title;
    };
    QTest::mouseMove(page(), over - QPoint(0, 4));
    QTest::mouseMove(page(), over);
    ASSERT_TRUE(test::spinUntil(hoversTheEvent, 5s)) << "the pointer over the event does not hover it";
    const std::optional<QString> hovered = interaction->hoveredItemKey();

    // 2. Three turns of the wheel down: the event goes up out from under the pointer.
    const auto wheel = [&](int notches) {
        QWheelEvent event(over, page()->mapToGlobal(over), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page(), &event);
    };
    const double before = probePage(*page()).scrollOffset;
    wheel(-3);
    ASSERT_TRUE(test::spinUntil([&] { return probePage(*page()).scrollOffset > before + tile->height(); }, 5s))
        << "the wheel does not scroll the page";
    EXPECT_TRUE(test::spinUntil([&] { return interaction->hoveredItemKey() != hovered; }, 2s))
        << "the event scrolled away is still hovered";
    EXPECT_FALSE(hoversTheEvent());

    // 3. And back: the event under the pointer again is hovered again.
    wheel(3);
    EXPECT_TRUE(test::spinUntil([&] { return hoversTheEvent() && interaction->hoveredItemKey() == hovered; }, 5s))
        << "the event back under the pointer is not hovered";
}

// A long title in the popup of a new event wraps onto a second line, whole, instead of
// scrolling sideways out of sight.
TEST_F(SignedOutEvents, ALongTitleInTheEventPopupWrapsOntoASecondLine)
{
    closeStartDialogs();
    test::pressWithControl(window, Qt::Key_5);
    ASSERT_TRUE(test::spinUntil([&] { return screen() && screen()->isLoaded() && screen()->mainView(); }, 15s));
    ASSERT_TRUE(scrollToMorning()) << "the page does not scroll to the morning";
    closeStartDialogs();
    drag(pointAt(1, QTime(6, 0)) + QPoint(0, 2), pointAt(1, QTime(7, 0)) - QPoint(0, 2), true);
    event_popup::EventPopup *popup = shownWidget<event_popup::EventPopup>();
    ASSERT_TRUE(popup) << "no popup after the drag";
    QPlainTextEdit *title = popup->titleField();
    const int line = title->fontMetrics().lineSpacing();
    const auto lines = [&] { return int(title->document()->documentLayout()->documentSize().height()); };
    clickCentre(title);
    QTest::keyClicks(title, QStringLiteral("Review"));
    EXPECT_EQ(lines(), 1);
    EXPECT_LT(title->height(), 2 * line) << "a short title takes one line";
    QTest::keyClicks(title, QStringLiteral(" the quarterly plan with the whole product and design team"));
    ASSERT_TRUE(test::spinUntil([&] { return lines() >= 2; }, 2s)) << "the title wraps";
    EXPECT_TRUE(test::spinUntil([&] { return title->height() >= lines() * line; }, 2s))
        << "the field grows to show every line: " << title->height() << " for " << lines() << " lines";
    EXPECT_EQ(title->verticalScrollBar()->value(), 0) << "the first line stays in view";
    EXPECT_EQ(popup->model()->values().title,
              QStringLiteral("Review the quarterly plan with the whole product and design team"));
    QTest::keyClick(title, Qt::Key_Escape);
}

// In the narrow details pane of the task tab the date chips wrap onto new lines and keep
// their whole text, the word between them included; the custom reminder's number shows
// whole in its field.
TEST_F(SignedOutSession, TheTaskDetailsKeepEveryChipAndFieldWholeInTheNarrowPane)
{
    // A timed task: two time chips and the word "to" between them.
    ASSERT_FALSE(openTimedTaskDetails().isEmpty()) << "no timed task of the demonstration opens";
    test::spin(200ms);
    task::TaskDetailChipFlow *dates = details()->findChild<task::TaskDetailChipFlow *>();
    ASSERT_TRUE(dates);
    ASSERT_TRUE(dates->texts().contains(QStringLiteral("to")));
    int checked = 0;
    for (QWidget *item : dates->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!item->isVisible())
            continue;
        ++checked;
        EXPECT_GE(item->width(), item->sizeHint().width()) << "a chip or word is squeezed: " << qPrintable(item->objectName());
        EXPECT_LE(item->geometry().right(), dates->width()) << "an item runs past the pane";
    }
    EXPECT_GE(checked, 4);
    EXPECT_GE(dates->height(), dates->heightForWidth(dates->width()));
    QWidget *allDay = details()->findChild<QWidget *>(QStringLiteral("task_detail_all_day"));
    ASSERT_TRUE(allDay);
    EXPECT_GE(allDay->width(), allDay->sizeHint().width()) << "\"All day\" is squeezed";

    // The start time's list scrolls with the thin bar of the design, without arrow buttons.
    auto *startTime = details()->findChild<ui::PopupAnchor *>(QStringLiteral("task_detail_start_time"));
    ASSERT_TRUE(startTime && startTime->button());
    clickCentre(startTime->button());
    QScrollBar *bar = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        if (!startTime->openRoute())
            return false;
        for (QScrollBar *found : startTime->openRoute()->findChildren<QScrollBar *>())
            if (found->isVisible() && found->orientation() == Qt::Vertical)
                bar = found;
        return bar != nullptr;
    }, 3s)) << "the list of times scrolls";
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.pageStep = bar->pageStep();
    for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_EQ(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).height(), 0)
            << "the bar draws an arrow button";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return startTime->openRoute() == nullptr; }, 2s));

    // The custom reminder, from the header's reminder menu.
    auto *reminder = qobject_cast<ui::PopupAnchor *>(details()->headerAction(QStringLiteral("task_detail_add_reminder")));
    ASSERT_TRUE(reminder && reminder->button());
    clickCentre(reminder->button());
    ASSERT_TRUE(test::spinUntil([&] { return reminder->openRoute() != nullptr; }, 3s));
    ui::OptionList *options = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        options = reminder->openRoute()->findChild<ui::OptionList *>();
        return options && !options->rows().isEmpty() && options->rows().last()->isVisible();
    }, 3s));
    clickCentre(options->rows().last());
    calendar_editor::CustomReminderDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (auto *found : window.findChildren<calendar_editor::CustomReminderDialog *>())
            if (found->isVisible())
                dialog = found;
        return dialog && dialog->amountField();
    }, 3s)) << "\"Custom...\" opens the custom reminder";
    QLineEdit *amount = dialog->amountField();
    EXPECT_FALSE(amount->text().isEmpty());
    EXPECT_GE(amount->height(), amount->sizeHint().height()) << "the number's line is cut";
    QTest::keyClick(amount, Qt::Key_Escape);
}

// A task's start and end time lists open scrolled to the task's own times, also after a
// pick has moved them.
TEST_F(SignedOutSession, ATasksTimeListsOpenAtItsChosenTimes)
{
    ASSERT_FALSE(openTimedTaskDetails().isEmpty()) << "no timed task of the demonstration opens";
    const auto shownTime = [&](bool end) { return end ? details()->values().end : details()->values().start; };
    ASSERT_GE(shownTime(false).time().hour(), 3) << "a list opened at 12 AM would show the start";

    // Opens the time list of one chip; the row of `time` must stand inside the list's view.
    const auto openedAt = [&](const QString &chip, const QDateTime &time) -> ui::OptionList * {
        ui::PopupAnchor *anchor = nullptr;
        test::spinUntil([&] {
            anchor = details()->findChild<ui::PopupAnchor *>(chip);
            return anchor && anchor->button() && anchor->button()->isVisible();
        }, 3s);
        EXPECT_TRUE(anchor) << qPrintable(chip);
        if (!anchor)
            return nullptr;
        clickCentre(anchor->button());
        ui::OptionList *list = nullptr;
        test::spinUntil([&] {
            list = anchor->openRoute() ? anchor->openRoute()->findChild<ui::OptionList *>() : nullptr;
            return list && list->isVisible() && !list->rows().isEmpty();
        }, 3s);
        EXPECT_TRUE(list) << qPrintable(chip);
        if (!list)
            return nullptr;
        test::spin(150ms);
        QScrollArea *area = anchor->openRoute()->findChild<QScrollArea *>();
        ui::QuorinButton *target = list->rows().value((time.time().hour() * 60 + time.time().minute()) / 30);
        EXPECT_TRUE(area && target);
        if (area && target) {
            const QRect shown(target->mapTo(area->viewport(), QPoint(0, 0)), target->size());
            EXPECT_TRUE(area->viewport()->rect().contains(shown))
                << qPrintable(chip) << " opens with " << qPrintable(time.toString(QStringLiteral("h:mm"))) << " at y "
                << shown.y() << " of a view " << area->viewport()->height() << " high";
        }
        return list;
    };

    // 1. The start list opens at the start; a row a little later is picked.
    const QDateTime start = shownTime(false);
    ui::OptionList *list = openedAt(QStringLiteral("task_detail_start_time"), start);
    ASSERT_TRUE(list);
    const int picked = (start.time().hour() * 60 + start.time().minute()) / 30 + 2;
    ASSERT_LT(picked, list->rows().size());
    clickCentre(list->rows()[picked]);
    ASSERT_TRUE(test::spinUntil([&] { return shownTime(false).time() == QTime(picked / 2, picked % 2 * 30); }, 5s))
        << "the pick does not move the start: " << qPrintable(shownTime(false).toString());

    // 2. Both lists open at the times as they stand now.
    for (const bool end : {false, true}) {
        SCOPED_TRACE(end ? "end" : "start");
        ASSERT_TRUE(test::spinUntil([&] { return window.routes().size() == 1; }, 3s));
        ASSERT_TRUE(openedAt(end ? QStringLiteral("task_detail_end_time") : QStringLiteral("task_detail_start_time"),
                             shownTime(end)));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    }
}

// The home pane's week runs from the current day for a new user (whose week view start day
// is "Today"): as the program opens, after a day view and the week again, after the next
// week and "Today".
TEST_F(SignedOutSession, TheHomePanesWeekRunsFromTodayThroughViewChanges)
{
    closeStartDialogs();
    test::pressWithControl(window, Qt::Key_1);
    CalendarPane *pane = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        pane = homePane();
        return pane && pane->isVisible() && pane->view() && pane->view()->pager() && pane->view()->pager()->currentPage();
    }, 10s));
    const QDate today = QDate::currentDate();
    QList<QDateTime> dates;
    const auto shows = [&](int days, QDate first) {
        return test::spinUntil([&] {
            CalendarPageWidget *page = pane->view() ? pane->view()->pager()->currentPage() : nullptr;
            dates = page ? page->dates() : QList<QDateTime>();
            return dates.size() == days && dates.first().date() == first;
        }, 5s);
    };
    const auto firstShown = [&] { return dates.isEmpty() ? std::string("nothing") : dates.first().date().toString(Qt::ISODate).toStdString(); };
    const auto chooseView = [&](CalendarType type) {
        auto *menu = pane->toolbar()->findChild<ui::PopupAnchor *>(QStringLiteral("calendarViewMenu"));
        ASSERT_TRUE(menu && menu->button());
        clickCentre(menu->button());
        ui::OptionList *options = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            options = menu->openRoute() ? menu->openRoute()->findChild<ui::OptionList *>() : nullptr;
            return options && options->isVisible() && options->rows().size() > calendarTypeIndex(type);
        }, 3s)) << "the view menu does not open";
        clickCentre(options->rows().at(calendarTypeIndex(type)));
        ASSERT_TRUE(test::spinUntil([&] { return pane->calendarType() == type; }, 3s)) << "the view did not change";
        ASSERT_TRUE(test::spinUntil([&] { return !menu->openRoute(); }, 5s)) << "the view menu stays open";
    };

    EXPECT_TRUE(shows(7, today)) << "the pane opens on a week from " << firstShown();
    saveStep(QStringLiteral("pane-week-opened"));
    chooseView(CalendarType::day);
    EXPECT_TRUE(shows(1, today)) << "the day view shows " << firstShown();
    chooseView(CalendarType::week);
    EXPECT_TRUE(shows(7, today)) << "the week again starts on " << firstShown();
    clickCentre(pane->findChild<ui::QuorinButton *>(QStringLiteral("calendarNextButton")));
    EXPECT_TRUE(shows(7, today.addDays(7))) << "the next week starts on " << firstShown();
    clickCentre(pane->findChild<ui::QuorinButton *>(QStringLiteral("calendarTodayButton")));
    EXPECT_TRUE(shows(7, today)) << "\"Today\" shows the week from " << firstShown();
}

// A task's title changed twice in its popup in the home pane: each save keeps the task
// and offers no "Task created" whose Undo would delete it.
TEST_F(SignedOutSession, ATaskEditedTwiceInThePanesPopupIsNotTakenAwayByAnUndo)
{
    CalendarPane *pane = nullptr;
    const std::optional<SampleTaskTile> sample = sampleTaskInHomePane(pane);
    ASSERT_TRUE(sample) << "no timed sample task on the home pane's page";
    const QString id = sample->id;
    const QString title = paneFacts(id)->title.value_or(QString());
    const auto createdSnack = [&]() -> ui::SnackEntry * {
        for (ui::SnackEntry *entry : window.findChildren<ui::SnackEntry *>())
            if (entry->isVisible() && entry->snack().message.text == QStringLiteral("Task created"))
                return entry;
        return nullptr;
    };

    QString expected = title;
    for (const QString &added : {QStringLiteral(" today"), QStringLiteral(" first")}) {
        SCOPED_TRACE(added.toStdString());
        task::TaskDetailPopup *popup = openSampleTaskPopup(pane, id);
        ASSERT_TRUE(popup) << "no popup for the task's tile";
        clickCentre(popup->titleField());
        QTest::keyClick(popup->titleField(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(popup->titleField(), added);
        clickCentre(popup->control(QStringLiteral("task_popup_confirm")));
        expected += added;
        ASSERT_TRUE(test::spinUntil([&] { return paneFacts(id) && paneFacts(id)->title == expected; }, 5s))
            << "the pane does not show the new title";
        EXPECT_TRUE(holdsFor([&] { return createdSnack() == nullptr; }, 800ms))
            << "an edit says \"Task created\" and offers to undo the task";
        EXPECT_EQ(rowTask(id).value_or(TaskEntity()).title, expected) << "the task tab's row differs";
    }
}

// A sample task, one-off and repeating, duplicated in its popup in the home pane: Undo on
// "Task created" takes the whole copy away from the pane and the task tab and leaves the
// original; a second copy that is kept stays in both, through a visit of the task tab.
TEST_F(SignedOutSession, UndoOfADuplicatedTaskTakesTheCopyAwayAndAKeptCopyStays)
{
    for (const bool repeating : {false, true}) {
        SCOPED_TRACE(repeating ? "a repeating task" : "a one-off task");
        CalendarPane *pane = nullptr;
        const std::optional<SampleTaskTile> sample = sampleTaskInHomePane(pane, repeating);
        ASSERT_TRUE(sample) << "no timed sample task on the home pane's page";
        const QString id = sample->id;
        const QString title = paneFacts(id)->title.value_or(QString());
        // Whether the pane's page lays out a tile of the task `shown`, as a person sees it.
        const auto paneShows = [&](const QString &shown) {
            const PageProbe probe = probePage(*pane->view()->pager()->currentPage());
            if (!probe.layout)
                return false;
            for (const PlacedItem &placed : probe.layout->items) {
                const qsizetype index = placed.item && placed.tile ? pane->dataSource().indexOf(placed.item->data) : -1;
                if (index >= 0 && pane->dataSource().factsAt(index).id == shown)
                    return true;
            }
            return false;
        };
        // The pane's copies of the sample: its title under another id.
        const auto paneCopies = [&] {
            QStringList ids;
            for (qsizetype i = 0; pane->dataSource().appointments && i < pane->dataSource().appointments->size(); ++i) {
                const TaskSourceFacts &facts = pane->dataSource().factsAt(i);
                if (facts.id && *facts.id != id && !facts.isCancelled && facts.title == title && !ids.contains(*facts.id))
                    ids << *facts.id;
            }
            return ids;
        };
        const auto createdUndo = [&]() -> ui::QuorinButton * {
            for (ui::SnackEntry *entry : window.findChildren<ui::SnackEntry *>())
                if (entry->isVisible() && entry->snack().message.text == QStringLiteral("Task created")
                    && !entry->actionButtons().isEmpty())
                    return entry->actionButtons().first();
            return nullptr;
        };
        // The task tab lists a series by its occurrences, not under the series' own id.
        const auto inTaskTab = [&](const QString &listed) { return repeating || rowTask(listed).has_value(); };
        const auto originalShown = [&] { return paneShows(id) && inTaskTab(id); };
        // The copy made with the popup's Duplicate once the snacks before it have gone.
        const auto duplicate = [&]() -> QString {
            test::spinUntil([&] { return window.findChildren<ui::SnackEntry *>().isEmpty(); }, 15s);
            task::TaskDetailPopup *popup = openSampleTaskPopup(pane, id, repeating);
            if (!popup) {
                ADD_FAILURE() << "no popup for the task's tile";
                return {};
            }
            clickCentre(popup->control(QStringLiteral("task_popup_duplicate")));
            QString copy;
            const bool shown = test::spinUntil([&] {
                const QStringList copies = paneCopies();
                copy = copies.size() == 1 ? copies.first() : QString();
                return !copy.isEmpty() && paneShows(copy) && inTaskTab(copy);
            }, 3s);
            if (!shown)
                ADD_FAILURE() << "copies in the pane: " << paneCopies().size() << ", shown: " << paneShows(copy)
                              << ", in the task tab: " << inTaskTab(copy);
            return shown ? copy : QString();
        };

        // 1. Duplicated, then undone: the copy goes, the original stays.
        const QString undone = duplicate();
        ASSERT_FALSE(undone.isEmpty()) << "the copy is not shown in the pane and the task tab";
        ui::QuorinButton *undo = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (undo = createdUndo()) != nullptr; }, 5s)) << "no \"Task created\" with Undo";
        clickCentre(undo);
        EXPECT_TRUE(test::spinUntil([&] { return !paneShows(undone) && !rowTask(undone); }, 5s))
            << "the undone copy stays: pane " << paneShows(undone) << ", task tab " << rowTask(undone).has_value();
        EXPECT_TRUE(holdsFor([&] { return !paneShows(undone) && !rowTask(undone) && originalShown(); }, 1500ms))
            << "the copy comes back or the original goes";

        // 2. Duplicated again and kept: it stays, also after the task tab was shown.
        const QString kept = duplicate();
        ASSERT_FALSE(kept.isEmpty()) << "the second copy is not shown in the pane and the task tab";
        EXPECT_NE(kept, undone);
        EXPECT_TRUE(holdsFor([&] { return paneShows(kept) && inTaskTab(kept) && originalShown(); }, 1500ms))
            << "the kept copy or the original goes";
        ASSERT_TRUE(visitTabs({{Qt::Key_2, TabType::task}}));
        EXPECT_TRUE(test::spinUntil([&] { return inTaskTab(kept); }, 3s)) << "the task tab lost the kept copy";
        ASSERT_TRUE(visitTabs({{Qt::Key_1, TabType::home}}));
        EXPECT_TRUE(holdsFor([&] { return paneShows(kept) && inTaskTab(kept) && originalShown() && !paneShows(undone); }, 1000ms))
            << "after the tab visit the kept copy or the original is gone, or the undone copy is back";
    }
}
