/*
 * Tests the date, repeat, reminder and colour controls of the task detail screen. A test builds a
 * task, opens it in the fixture's screen, works a control and reads the result from the screen,
 * and from savedTasks() where the edit is stored. In the tests that store something,
 * showEverywhere() comes before open(), and settle() waits for the save before its content is
 * read.
 */
#include "tests/features/task/ui/task_detail_fixture.h"

#include "app/features/task/data/task_expansion.h"
#include "app/features/task/ui/task_color_name.h"
#include "app/core/text_case.h"
#include "app/features/task/ui/task_color_picker.h"
#include "app/features/calendar/editor/custom_reminder_dialog.h"
#include "app/ui/dialogs.h"

#include <QScopeGuard>
#include <QLocale>
#include "app/ui/option_list.h"
#include "app/ui/text_label.h"
#include "app/ui/panel_header.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"

using namespace quorin;
using namespace quorin::test;
using namespace std::chrono_literals;

namespace {

// A fixed Wednesday, since the chip texts checked below spell out the weekday and date.
const QDateTime kStart(QDate(2026, 3, 18), QTime(9, 0), Qt::LocalTime);

// Completes a task for display: the occurrence spans the task's own start and end, the reminder
// list is present but empty, and the colour is the indigo that the colour test expects to see
// named first.
TaskEntity listed(TaskEntity task)
{
    task.occurrenceStart = task.startAt;
    task.occurrenceEnd = task.endAt;
    task.backgroundColor = QColor(0x3F, 0x51, 0xB5);
    task.reminders = std::make_shared<const QList<TaskReminder>>();
    return task;
}

TaskEntity allDayTask()
{
    TaskEntity task = listed(timedTask(QStringLiteral("t-day"), QDateTime(kStart.date(), QTime(0, 0), Qt::LocalTime),
                                       QStringLiteral("Pay the rent")));
    // An all-day end is exclusive: the task starts on 18 March at 0:00 and ends on 19 March at
    // 0:00. occurrenceEnd has to be set again because listed() already copied the earlier end.
    task.isAllDay = true;
    task.endAt = task.startAt->addDays(1);
    task.occurrenceEnd = task.endAt;
    return task;
}

class TaskDetailControlsTest : public TaskDetailFixture {
protected:
    // Opens the popup of a header action or chip and returns the option list in it.
    ui::OptionList *openList(QWidget *control)
    {
        auto *anchor = qobject_cast<ui::PopupAnchor *>(control);
        // Null comes back when the control is no popup anchor, has no button or opened no route,
        // so callers assert the list. The list belongs to the open route and has to be fetched
        // again for another choice.
        if (!anchor || !anchor->button())
            return nullptr;
        clickOn(anchor->button());
        return anchor->openRoute() ? anchor->openRoute()->findChild<ui::OptionList *>() : nullptr;
    }
    QStringList rowTexts(ui::OptionList *list) const
    {
        QStringList texts;
        for (ui::QuorinButton *row : list->rows()) {
            QStringList parts;
            // A row can hold several labels, which are joined by a space into one string per row.
            for (const ui::TextLabel *label : row->findChildren<ui::TextLabel *>())
                parts << label->text();
            texts << parts.join(u' ');
        }
        return texts;
    }
};

TEST_F(TaskDetailControlsTest, DateChipsShowTheDaysAndTimesOfTheTask)
{
    const TaskEntity timed = listed(timedTask(QStringLiteral("t-timed"), kStart.addSecs(30 * 60)));
    open(timed);
    // The end falls on the same day, so its date is not repeated and just the time follows "to".
    EXPECT_EQ(screen->dateChipTexts(), (QStringList{"Wed, Mar 18", "9:30 AM", "to", "10:30 AM"}));
    open(allDayTask());
    // The stored end is midnight of the 19th, yet the chip names the 18th, the last day the task
    // covers.
    EXPECT_EQ(screen->dateChipTexts(), (QStringList{"Wed, Mar 18", "to", "Wed, Mar 18"}));
    EXPECT_EQ(screen->repeatChipText(), QStringLiteral("Repeat"));
}

TEST_F(TaskDetailControlsTest, AddReminderOffersTheOptionsOfTheAllDayFlagAndKeepsOneOfEach)
{
    // Captions are written in the US English of the program.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The default locale is shared by the whole process. The guard restores it on an early return
    // from a failed ASSERT as well.
    const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
    const TaskEntity day = allDayTask();
    showEverywhere({day});
    open(day);
    ui::OptionList *list = openList(screen->headerAction(QStringLiteral("task_detail_add_reminder")));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows().size(), 2);
    EXPECT_EQ(rowTexts(list), (QStringList{reminderOffsetLabel(TaskReminderOptionType::nineHoursAfter, true),
                                           reminderOffsetLabel(TaskReminderOptionType::fifteenHoursBefore, true)}));
    // Fifteen hours are 900 minutes, and counted back from midnight of the 18th they give 9:00 AM
    // on the 17th, hence the chip text and the stored value.
    clickOn(list->rows().at(1));
    EXPECT_EQ(screen->reminderChipTexts(), QStringList{QStringLiteral("1 day before at 9:00 AM")});

    list = openList(screen->headerAction(QStringLiteral("task_detail_add_reminder")));
    ASSERT_NE(list, nullptr);
    clickOn(list->rows().at(1));
    EXPECT_EQ(screen->reminderChipTexts().size(), 1);
    ASSERT_TRUE(settle([&] { return !savedTasks().isEmpty(); }));
    // Leaves time for a second save to arrive, so that the count of one proves the duplicate
    // choice stored nothing.
    spin(80ms);
    ASSERT_EQ(savedTasks().size(), 1);
    ASSERT_TRUE(savedTasks().first().reminders);
    EXPECT_EQ(*savedTasks().first().reminders, (QList<TaskReminder>{{QStringLiteral("push"), 900}}));
    EXPECT_EQ(savedTasks().first().endAt, day.endAt) << "the all-day end is stored as the day after";
}

TEST_F(TaskDetailControlsTest, PickingARepetitionOnAPlainTaskStoresItAtOnce)
{
    const TaskEntity plain = listed(timedTask(QStringLiteral("t-plain"), kStart));
    showEverywhere({plain});
    open(plain);
    ui::OptionList *list = openList(screen->findChild<QWidget *>(QStringLiteral("task_detail_repeat")));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows().size(), 8);
    EXPECT_EQ(rowTexts(list).first(), QStringLiteral("Does not repeat"));
    clickOn(list->rows().at(1));
    ASSERT_TRUE(settle([&] { return !savedTasks().isEmpty(); }));
    EXPECT_EQ(savedTasks().first().rrule, RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY")));
    EXPECT_EQ(scopeQuestions, 0) << "a task opened without a rule keeps its immediate saves";
    EXPECT_EQ(screen->repeatChipText(), QStringLiteral("Every day"));
    // No save button means that edits are stored as they are made instead of being collected for a
    // scope question.
    EXPECT_EQ(screen->saveRecurringButton(), nullptr);
}

TEST_F(TaskDetailControlsTest, ACustomReminderIsAskedForOnceTheListHasClosedAndAddedOnce)
{
    const TaskEntity plain = listed(timedTask(QStringLiteral("t-plain"), kStart));
    showEverywhere({plain});
    open(plain);
    auto *anchor = qobject_cast<ui::PopupAnchor *>(screen->headerAction(QStringLiteral("task_detail_add_reminder")));
    ui::OptionList *list = openList(anchor);
    ASSERT_NE(list, nullptr);
    // A timed task gets seven rows where the all-day task got two, and the last one opens a dialog
    // instead of adding a reminder itself.
    ASSERT_EQ(list->rows().size(), 7);
    clickOn(list->rows().last());
    auto *dialog = root->findChild<calendar_editor::CustomReminderDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isAllDay());
    EXPECT_TRUE(!anchor->openRoute() || anchor->openRoute()->isClosed()) << "the list is still open under the dialog";
    dialog->selectAmount(45);
    // Copied before confirm(), so the later comparisons do not depend on the dialog still
    // existing.
    const calendar_editor::EditorReminder asked = dialog->reminder();
    dialog->confirm();
    ASSERT_TRUE(settle([&] { return !savedTasks().isEmpty(); }));
    ASSERT_TRUE(savedTasks().first().reminders);
    EXPECT_EQ(*savedTasks().first().reminders, (QList<TaskReminder>{{asked.method, asked.minutes}}));
    EXPECT_EQ(asked.minutes, 45);
    // The same reminder again changes nothing.
    screen->addReminder(TaskReminder{asked.method, asked.minutes});
    EXPECT_EQ(screen->reminderChipTexts().size(), 1);
}

TEST_F(TaskDetailControlsTest, AColourPickedInTheHeaderIsStoredAndNamedInItsTooltip)
{
    const TaskEntity plain = listed(timedTask(QStringLiteral("t-plain"), kStart));
    showEverywhere({plain});
    open(plain);
    auto *action = qobject_cast<ui::QuorinButton *>(screen->headerAction(QStringLiteral("task_detail_color")));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->options());
    // The colour's name is read from the first item of the action's options, here the indigo set
    // by listed().
    EXPECT_EQ(action->options()->items.first().label, QStringLiteral("Indigo"));
    clickOn(action);
    auto *picker = root->findChild<task::TaskColorPicker *>();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->swatches().size(), taskColors().size());
    const QColor picked = taskColors().at(5);
    clickOn(picker->swatches().at(5));
    ASSERT_TRUE(settle([&] { return !savedTasks().isEmpty(); }));
    EXPECT_EQ(savedTasks().first().backgroundColor, picked);
    EXPECT_EQ(action->options()->items.first().label, toSentenceCase(task::taskColorName(picked)));
    // The header's square is painted in the picked colour.
    QCoreApplication::processEvents();
    // RGB32 carries no alpha, so pixels read back as opaque and can be compared exactly with the
    // opaque palette colour.
    const QImage look = action->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int filled = 0;
    for (int y = 0; y < look.height(); ++y) {
        // The comparison adds 1 for a match and 0 otherwise. Blended edge pixels do not match, so
        // more than 100 hits means a solid area larger than 10 by 10 pixels.
        for (int x = 0; x < look.width(); ++x)
            filled += look.pixelColor(x, y) == picked;
    }
    EXPECT_GT(filled, 100) << "the colour square is not painted in the picked colour";
}

} // namespace
