// The task tab's details as a person edits one task several times in a row: each edit is
// kept with the ones before it, and typing keeps its field's focus and caret.

#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/features/calendar/editor/recurring_edit_dialog.h"
#include "app/features/task/ui/task_color_picker.h"
#include "app/features/task/ui/task_detail_screen.h"
#include "app/features/task/ui/task_form.h"
#include "app/features/task/ui/task_list_pane.h"
#include "app/features/task/ui/task_tab.h"
#include "app/root/splash_gate.h"
#include "app/shell/update_gate.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/option_list.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/snack.h"
#include "engine/plugin_registrar.h"
#include "tests/features/calendar/view/signed_out_program.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

// A click in the middle of `widget`, delivered to the innermost widget there as the window
// would deliver it.
void clickMiddle(QWidget *widget)
{
    // QTest sends the event straight to the widget it is given without looking for a child below
    // the point, so the lookup happens here. childAt() returns null where no child covers the
    // point, and the widget itself then takes the click. The point is converted because the child
    // has its own coordinates.
    const QPoint middle = widget->rect().center();
    QWidget *inner = widget->childAt(middle);
    QWidget *target = inner ? inner : widget;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(widget, middle));
}

// Starts each test on the visible task tab with a filled list. The helpers read the list's rows
// anew on each call and return copies, so a test can poll them until an edit has travelled through
// the save and back into the list.
class TaskDetailEditsWalk : public test::SignedOutProgram {
protected:
    void SetUp() override
    {
        SignedOutProgram::SetUp();
        // A fatal failure in the base SetUp() returns from that function alone, so it is checked
        // here before the window is used.
        if (HasFatalFailure())
            return;
        closeStartGates();
        // The shortcut goes to the widget that has the focus, as a real key press would, or to the
        // window when nothing has it.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key_2, Qt::ControlModifier);
        ASSERT_FALSE(window.findChildren<task::TaskTab *>().isEmpty());
        tab = window.findChildren<task::TaskTab *>().first();
        // The tab can exist before its rows have loaded, so the wait covers both its visibility
        // and a list of more than five rows.
        ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && tab->listPane()->rows().size() > 5; }, 10s));
    }

    // The sign-in prompt of a signed-out start stands over the tabs: closed as a click
    // beside it would.
    void closeStartGates()
    {
        // Gives the prompts time to open, since one that appears after the loop would stay over
        // the tabs.
        test::spin(300ms);
        // The first route is skipped and stays open. mid() returns a list of its own, so closing
        // routes does not disturb the loop.
        for (ui::Route *route : window.routes().mid(1)) {
            if (!route->isClosed() && !route->findChild<task::TaskColorPicker *>())
                route->close();
        }
        QCoreApplication::processEvents();
    }

    // Finds the first row that shows the task with this id. index is written on success and
    // otherwise keeps its old value, so it is valid only when a task is returned. An edit can move
    // the row, so callers pass index again before they click.
    std::optional<TaskEntity> listed(const QString &id, int *index = nullptr) const
    {
        const QList<task::TaskListRow> &rows = tab->listPane()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].task && rows[i].task->id == id) {
                if (index)
                    *index = i;
                return rows[i].task;
            }
        }
        return std::nullopt;
    }

    // Serves to learn the id of a task known by its title. From then on listed() follows it by id,
    // which still works after the title has been edited.
    std::optional<TaskEntity> listedByTitle(const QString &title) const
    {
        for (const task::TaskListRow &row : tab->listPane()->rows()) {
            if (row.task && taskDisplayTitle(*row.task) == title)
                return row.task;
        }
        return std::nullopt;
    }

    // A point of the row's `part`, found through the pane's own hit test, in the list's
    // viewport.
    std::optional<QPoint> pointOf(int index, task::TaskRowPart part) const
    {
        // Tries every second pixel from the top left, starting 2 px inside the row, and returns
        // the first hit. A part one pixel thin could be missed, and nullopt means that no tried
        // point belongs to the part. The index has to be current, or the point lands in another
        // row.
        const QRect rect = tab->listPane()->rowRect(index);
        for (int y = rect.top() + 2; y < rect.bottom(); y += 2) {
            for (int x = rect.left() + 2; x < rect.right(); x += 2) {
                if (tab->listPane()->partAt(index, QPointF(x, y)) == part)
                    return QPoint(x, y);
            }
        }
        return std::nullopt;
    }

    // Mouse events of a scroll area arrive at its viewport, and the points from pointOf() are in
    // its coordinates.
    QWidget *listViewport() const { return tab->listPane()->listView()->listArea()->viewport(); }

    task::TaskDetailScreen *openDetails() const
    {
        // Hidden screens are passed over, so the result is the details page the user sees, or null
        // when none is open.
        const auto screens = window.findChildren<task::TaskDetailScreen *>();
        for (task::TaskDetailScreen *screen : screens) {
            if (screen->isVisible())
                return screen;
        }
        return nullptr;
    }

    // Found among the window's children in SetUp() and not owned here.
    task::TaskTab *tab = nullptr;
};

} // namespace

// Title, description, a date, done from the list and a colour, one after another on an
// undated demonstration task: every step keeps what the steps before it stored.
TEST_F(TaskDetailEditsWalk, FiveEditsInARowAreAllKept)
{
    // This copy stays as it was before the edits, and step 5 compares the new colour with it.
    const std::optional<TaskEntity> bike = listedByTitle(QStringLiteral("Fix bike light"));
    ASSERT_TRUE(bike && bike->id);
    const QString id = *bike->id;
    int index = -1;
    ASSERT_TRUE(listed(id, &index));
    std::optional<QPoint> line = pointOf(index, task::TaskRowPart::line);
    ASSERT_TRUE(line);
    QTest::mouseClick(listViewport(), Qt::LeftButton, {}, *line);
    task::TaskDetailScreen *details = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (details = openDetails()) != nullptr; }, 5s));
    EXPECT_EQ(details->titleField()->toPlainText(), QStringLiteral("Fix bike light"));

    // 1. The title, typed over; a click into the description stores it.
    QPointer<QPlainTextEdit> title = details->titleField();
    QTest::mouseClick(title->viewport(), Qt::LeftButton, {}, QPoint(10, title->viewport()->height() / 2));
    ASSERT_TRUE(test::spinUntil([&] { return title->hasFocus(); }, 5s));
    // Select all makes the typed text replace the old title instead of being inserted into it.
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(title, QStringLiteral("Fix the front bike light"));
    QPointer<QPlainTextEdit> description = details->descriptionField();
    QTest::mouseClick(description->viewport(), Qt::LeftButton, {}, QPoint(10, description->viewport()->height() / 2));
    // The list is polled rather than the field, because the field shows the typed text whether or
    // not it was stored.
    ASSERT_TRUE(test::spinUntil([&] {
        const auto task = listed(id);
        return task && task->title == QStringLiteral("Fix the front bike light");
    }, 5s));

    // 2. The description, typed while the title's save comes back: the field keeps its
    //    focus and caret; Escape stores it, and the title stays the new one.
    QTest::keyClicks(description, QStringLiteral("Front and"));
    // The description is half typed and not yet stored while this time passes, which is when a
    // refresh caused by the title's save could overwrite it.
    test::spin(200ms);
    // The QPointer is null if the page was rebuilt, and the assertion stops the test before it
    // types into a deleted field.
    ASSERT_TRUE(description) << "the open page stays while its own save comes back";
    ASSERT_EQ(openDetails(), details);
    EXPECT_TRUE(description->hasFocus());
    // Typed without another click, so the result depends on the caret. Had it jumped to the start,
    // the field would read " backFront and".
    QTest::keyClicks(description, QStringLiteral(" back"));
    EXPECT_EQ(description->toPlainText(), QStringLiteral("Front and back"));
    QTest::keyClick(description, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] {
        const auto task = listed(id);
        return task && task->description == QStringLiteral("Front and back");
    }, 5s));
    // A save built from a copy of the task older than step 1 would bring the old title back here.
    EXPECT_EQ(listed(id)->title, QStringLiteral("Fix the front bike light"));
    EXPECT_EQ(details->titleField()->toPlainText(), QStringLiteral("Fix the front bike light"));

    // 3. "Set date": dated, title and description kept.
    auto *setDate = details->findChild<QWidget *>(QStringLiteral("task_detail_set_date"));
    ASSERT_NE(setDate, nullptr);
    clickMiddle(setDate);
    ASSERT_TRUE(test::spinUntil([&] {
        // A date can move the row to another section, so the index is refreshed on each poll for
        // the click in step 4.
        const auto task = listed(id, &index);
        return task && taskStartAt(*task);
    }, 5s));
    std::optional<TaskEntity> now = listed(id, &index);
    EXPECT_EQ(now->title, QStringLiteral("Fix the front bike light"));
    EXPECT_EQ(now->description, QStringLiteral("Front and back"));
    ASSERT_EQ(openDetails(), details);
    EXPECT_EQ(details->descriptionField()->toPlainText(), QStringLiteral("Front and back"));

    // 4. Done from its box in the list, beside the open details.
    std::optional<QPoint> box = pointOf(index, task::TaskRowPart::doneBox);
    ASSERT_TRUE(box);
    QTest::mouseClick(listViewport(), Qt::LeftButton, {}, *box);
    ASSERT_TRUE(test::spinUntil([&] {
        const auto task = listed(id, &index);
        return task && task->status == TaskStatus::done;
    }, 5s));
    // Lets late updates land, so that the next step starts from a settled page.
    test::spin(300ms);

    // 5. A colour from the header's swatch: done, dated, titled and described still.
    ASSERT_TRUE(test::spinUntil([&] { return (details = openDetails()) != nullptr; }, 5s));
    // Uses the details found just above rather than the pointer from step 1, as the page may have
    // been replaced since.
    QWidget *colorAction = details->headerAction(QStringLiteral("task_detail_color"));
    ASSERT_NE(colorAction, nullptr);
    clickMiddle(colorAction);
    task::TaskColorPicker *picker = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        // The picker exists only after its popup opens, so it is searched for on each poll. More
        // than three swatches are required because the one at index 3 is clicked next.
        const auto pickers = window.findChildren<task::TaskColorPicker *>();
        picker = pickers.isEmpty() ? nullptr : pickers.first();
        return picker && picker->isVisible() && picker->swatches().size() > 3;
    }, 5s));
    ui::QuorinButton *swatch = picker->swatches().at(3);
    clickMiddle(swatch);
    ASSERT_TRUE(test::spinUntil([&] {
        const auto task = listed(id);
        // An unset colour counts as different from a set one, so this holds whether or not the
        // task had a colour before. It does need swatch 3 to differ from the starting colour.
        return task && task->backgroundColor && bike->backgroundColor != task->backgroundColor;
    }, 5s));
    test::spin(300ms);
    now = listed(id);
    ASSERT_TRUE(now);
    // The final copy is checked for the results of the earlier steps too, since a save that writes
    // the whole task from old data would undo one of them.
    EXPECT_EQ(now->status, TaskStatus::done);
    EXPECT_TRUE(taskStartAt(*now));
    EXPECT_EQ(now->title, QStringLiteral("Fix the front bike light"));
    EXPECT_EQ(now->description, QStringLiteral("Front and back"));
}

// A dated task made daily from its details, then renamed from its first occurrence for
// "This and following tasks": every day shows the series once, under the new title.
TEST_F(TaskDetailEditsWalk, ThisAndFollowingFromTheFirstOccurrenceReplacesTheSeries)
{
    // A timed open task of a coming day, as the demonstration data has several.
    const QDateTime tomorrow = QDate::currentDate().addDays(1).startOfDay();
    std::optional<TaskEntity> picked;
    QDateTime first;
    for (const task::TaskListRow &row : tab->listPane()->rows()) {
        // Rows without a task or id, tasks that already repeat, occurrences of a series, all-day
        // and finished tasks are ruled out. The section must be tomorrow or later.
        if (row.task && row.task->id && !row.task->rrule && !row.task->recurringTaskId && !taskIsAllDay(*row.task)
            && row.task->status == TaskStatus::none && row.sectionKey && *row.sectionKey >= tomorrow) {
            picked = row.task;
            // The day the row is listed under, which later identifies the first occurrence and
            // bounds the days to check.
            first = *row.sectionKey;
            break;
        }
    }
    ASSERT_TRUE(picked);
    const QString id = *picked->id;
    // Kept from before the rename, because the occurrences are searched by it and leftovers of the
    // old series are recognised by it.
    const QString oldTitle = *taskDisplayTitle(*picked);
    int index = -1;
    ASSERT_TRUE(listed(id, &index));
    // The row's rectangle is asked for after this, so the click point fits the new scroll
    // position.
    tab->listPane()->listView()->listArea()->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();

    // Its details: "Daily" from the repeat chip.
    const auto clickRow = [&](int row) {
        std::optional<QPoint> line = pointOf(row, task::TaskRowPart::line);
        // A fatal assertion returns from the lambda alone. The test itself carries on to the wait
        // that follows.
        ASSERT_TRUE(line);
        QTest::mouseClick(listViewport(), Qt::LeftButton, {}, *line);
    };
    clickRow(index);
    task::TaskDetailScreen *details = nullptr;
    // Comparing the id makes sure that the page belongs to the chosen task and not to one opened
    // earlier.
    ASSERT_TRUE(test::spinUntil([&] { return (details = openDetails()) && details->openedTask().id == id; }, 5s));
    auto *repeat = details->findChild<QWidget *>(QStringLiteral("task_detail_repeat"));
    ASSERT_NE(repeat, nullptr);
    ASSERT_NE(repeat->findChild<ui::QuorinButton *>(), nullptr);
    clickMiddle(repeat->findChild<ui::QuorinButton *>());
    ui::OptionList *options = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        // The last list found is taken, and its eight rows tell the repeat choices from another
        // option list.
        const auto lists = window.findChildren<ui::OptionList *>();
        options = lists.isEmpty() ? nullptr : lists.last();
        return options && options->isVisible() && options->rows().size() == 8;
    }, 5s));
    // Row 0 is "Does not repeat" and row 1 the daily rule.
    clickMiddle(options->rows().at(1));

    // The series' first occurrence, opened from its row.
    const auto occurrenceAt = [&](const QDateTime &start, int *at) -> std::optional<TaskEntity> {
        const QList<task::TaskListRow> &rows = tab->listPane()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            // An occurrence is recognised by its day, its rule and its title rather than by id.
            // Asking for a rule keeps the row of the plain task, still listed until the save comes
            // back, from matching.
            if (rows[i].task && rows[i].sectionKey == start && rows[i].task->rrule
                && taskDisplayTitle(*rows[i].task) == oldTitle) {
                *at = i;
                return rows[i].task;
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(test::spinUntil([&] { return occurrenceAt(first, &index).has_value(); }, 5s))
        << "the task became a daily series";
    test::spin(300ms);
    // Looked up again after the pause, because rows may have shifted and the click needs the
    // present index.
    ASSERT_TRUE(occurrenceAt(first, &index));
    clickRow(index);
    ASSERT_TRUE(test::spinUntil([&] {
        // The page of the plain task had the same title, so isRecurring() is what shows that the
        // occurrence has been opened.
        details = openDetails();
        return details && details->isRecurring() && details->titleField()->toPlainText() == oldTitle;
    }, 5s));

    // Renamed, saved for this and the following tasks.
    QPointer<QPlainTextEdit> title = details->titleField();
    QTest::mouseClick(title->viewport(), Qt::LeftButton, {}, QPoint(10, title->viewport()->height() / 2));
    ASSERT_TRUE(test::spinUntil([&] { return title && title->hasFocus(); }, 5s));
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    const QString newTitle = QStringLiteral("Renamed series");
    QTest::keyClicks(title, newTitle);
    // A task opened with a rule has a save button, and its edits wait for it because the scope
    // must be asked first.
    ASSERT_TRUE(details->saveRecurringButton());
    ui::QuorinButton *save = details->saveRecurringButton();
    clickMiddle(save);
    calendar_editor::RecurringEditDialog *question = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        const auto dialogs = window.findChildren<calendar_editor::RecurringEditDialog *>();
        question = dialogs.isEmpty() ? nullptr : dialogs.first();
        // The three rows are the scopes of the edit, and row 1 is this and the following tasks.
        // The choice takes effect with the OK button.
        return question && question->isVisible() && question->rows().size() == 3;
    }, 5s));
    clickMiddle(question->rows().at(1));
    clickMiddle(question->okButton());

    // Each listed day from the first on: the series once, renamed.
    const auto seriesRows = [&] {
        // Gathers the open rows of the series by day under either title. A day on which the old
        // series survived gives both titles and a doubled one gives the new title twice, so
        // comparing with a list of one catches both.
        QMap<QDate, QStringList> byDay;
        for (const task::TaskListRow &row : tab->listPane()->rows()) {
            // Rows that are not tasks, such as the one for adding a task, and days before the
            // first occurrence do not count.
            if (!row.task || !row.sectionKey || *row.sectionKey < first)
                continue;
            const QString shown = taskDisplayTitle(*row.task).value_or(QString());
            if ((shown == oldTitle || shown == newTitle) && row.task->status == TaskStatus::none)
                byDay[row.sectionKey->date()] << shown;
        }
        return byDay;
    };
    ASSERT_TRUE(test::spinUntil([&] { return seriesRows().value(first.date()) == QStringList{newTitle}; }, 5s));
    // The wait above looks at the first day alone. This pause lets the other days follow before
    // they are compared.
    test::spin(500ms);
    const QMap<QDate, QStringList> byDay = seriesRows();
    // With a single day the loop below would also pass for a task that no longer repeats.
    EXPECT_GE(byDay.size(), 2);
    for (auto day = byDay.cbegin(); day != byDay.cend(); ++day)
        EXPECT_EQ(day.value(), QStringList{newTitle}) << day.key().toString(Qt::ISODate).toStdString();
}

// A new task from "Add task" saved with Enter in its title; then done from its box, and
// the snack's Undo brings it back.
TEST_F(TaskDetailEditsWalk, EnterSavesANewTaskAndItsCompletionOffersUndo)
{
    const int addRow = tab->listPane()->rowIndexOf(QStringLiteral("topAddTask"));
    ASSERT_GE(addRow, 0);
    const QRect addRect = tab->listPane()->rowRect(addRow);
    QTest::mouseClick(listViewport(), Qt::LeftButton, {}, QPoint(addRect.left() + 60, addRect.center().y()));
    QTextEdit *title = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        // The cast gives null both for a missing form and for one of another type, so the poll
        // goes on until the title field exists, is visible and has the focus. Keys sent earlier
        // could be lost.
        auto *form = qobject_cast<task::TaskForm *>(tab->listPane()->taskForm());
        title = form ? form->titleField() : nullptr;
        return title && title->isVisible() && title->hasFocus();
    }, 5s));
    const QString name = QStringLiteral("Water the office plants");
    QTest::keyClicks(title, name);
    QTest::keyClick(title, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return listedByTitle(name).has_value(); }, 5s)) << "Enter in the title saves";
    // The id is not known before the save, so the task is found once by title and followed by id
    // from here.
    const QString id = *listedByTitle(name)->id;

    int index = -1;
    // Done after the save, since the new row's position is known only once it is listed.
    ASSERT_TRUE(listed(id, &index));
    std::optional<QPoint> box = pointOf(index, task::TaskRowPart::doneBox);
    ASSERT_TRUE(box);
    QTest::mouseClick(listViewport(), Qt::LeftButton, {}, *box);
    ASSERT_TRUE(test::spinUntil([&] {
        const auto task = listed(id);
        return task && task->status == TaskStatus::done;
    }, 5s));
    ui::QuorinButton *undo = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        // Other snacks may be showing, so the entry is chosen by its text and must already have a
        // button. The first action button is the one for Undo.
        for (ui::SnackEntry *entry : window.findChildren<ui::SnackEntry *>()) {
            if (entry->isVisible() && entry->snack().message.text == QStringLiteral("Task marked as done")
                && !entry->actionButtons().isEmpty())
                undo = entry->actionButtons().first();
        }
        return undo != nullptr;
    }, 5s)) << "marking done shows its snack with Undo";
    clickMiddle(undo);
    // The status has to return to none in the list itself, since the snack's reaction to the click
    // would not prove that the task was restored.
    ASSERT_TRUE(test::spinUntil([&] {
        const auto task = listed(id);
        return task && task->status == TaskStatus::none;
    }, 5s)) << "Undo takes the completion back";
}
