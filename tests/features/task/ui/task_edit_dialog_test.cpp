/*
 * Drives the dialog for a new task in a real root window and checks what it shows, what it reports
 * to its caller and what it stores. A test builds the opening values with timed or allDay, opens
 * the dialog, works on it by taps, keys or direct calls, and then reads the dialog's state, the
 * reported strings or the recorded saves. Clock and settings are fixture members that the
 * container's overrides read, so a test sets them before opening. Controls are rebuilt while the
 * dialog is open, so they are looked up by name again after a change.
 */
#include "app/features/task/ui/task_edit_dialog.h"

#include "app/features/calendar/editor/custom_recurrence_dialog.h"
#include "app/features/calendar/editor/custom_reminder_dialog.h"
#include "app/features/task/ui/task_form_settings.h"
#include "app/features/time_saved/application/user_action_recording.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/panel_header.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "tests/features/task/task_controller_fixture.h"
#include "tests/features/task/ui/task_form_ui_fixture.h"

#include <QTextEdit>

namespace quorin::test {
namespace {

using task::TaskEditDialog;
using task::TaskEditDialogValues;

// Takes the year as well, since a task without an end is stored with one in the year 3000.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

// The text expected on a date chip, such as "Fri, Mar 20". The fixed English locale keeps it
// independent of the machine's language.
QString dayLabel(const QDateTime &d)
{
    return QLocale(QLocale::English).toString(d.date(), "ddd, MMM d");
}

TEST(TaskEditDialogTexts, QuickDurationLabels)
{
    // Full hours drop the minutes and less than an hour drops the hours: 120 gives "2h", 45 gives
    // "45m" and 75 gives both parts.
    const QList<QPair<int, QString>> cases{{15, "15m"}, {45, "45m"}, {60, "1h"}, {75, "1h 15m"}, {120, "2h"}};
    for (const auto &[minutes, label] : cases)
        EXPECT_EQ(TaskEditDialog::quickDurationLabel(minutes), label) << minutes;
    EXPECT_EQ(TaskEditDialog::quickDurations(), (QList<int>{15, 30, 45, 60, 75, 90, 120}));
}

class TaskEditDialogTest : public TaskUiFixture<TaskControllerFixture> {
protected:
    void SetUp() override
    {
        TaskUiFixture<TaskControllerFixture>::SetUp();
        settings = task::TaskUserSettings();
        clock = local(2026, 3, 16, 14, 50);
        std::vector<state::Override> screen;
        // The lambdas read the members when called, so a value that a test assigns later still
        // reaches the dialog.
        screen.push_back(task::taskUserSettingsProvider.overrideWithValue([this] { return settings; }));
        screen.push_back(task::taskScreenClockProvider.overrideWithValue([this] { return clock; }));
        makeContainer(std::move(screen));
    }

    TaskEditDialogValues timed(const QDateTime &start, std::optional<QDateTime> end = std::nullopt)
    {
        TaskEditDialogValues values;
        values.start = start;
        values.end = end;
        values.occurrenceDate = QDateTime(start.date(), QTime(0, 0), Qt::LocalTime);
        // The callbacks write into one list, so a test can check which changes were reported and
        // also their order.
        values.onStartChanged = [this](const QDateTime &d) { reported << QStringLiteral("start ") + d.toString(Qt::ISODate); };
        values.onEndChanged = [this](const QDateTime &d) { reported << QStringLiteral("end ") + d.toString(Qt::ISODate); };
        values.onAllDayChanged = [this](bool on) { reported << QStringLiteral("allDay %1").arg(on); };
        values.onTitleChanged = [this](const QString &t) { lastTitle = t; };
        return values;
    }
    // The end is the midnight after the last day: 20 to 21 March is a single day.
    TaskEditDialogValues allDay(const QDateTime &start, const QDateTime &end)
    {
        TaskEditDialogValues values = timed(start, end);
        values.isAllDay = true;
        return values;
    }

    TaskEditDialog *open(TaskEditDialogValues values)
    {
        // Only the route is returned, so the dialog is searched for inside it. Both are kept in
        // QPointers, which turn null once the dialog is closed and deleted.
        route = task::showTaskEditDialog(*container, std::move(values));
        flush();
        passTime(0);
        dialog = route ? route->findChild<TaskEditDialog *>() : nullptr;
        return dialog;
    }

    // The control shown under `name` (replaced ones wait hidden for their deletion).
    ui::QuorinButton *control(const QString &name) const
    {
        for (ui::QuorinButton *button : dialog->body()->findChildren<ui::QuorinButton *>(name)) {
            if (button->isVisibleTo(dialog))
                return button;
        }
        return nullptr;
    }
    QString chipText(const QString &name) const
    {
        // A chip that is not shown gives a text that no label has, so the comparison in the test
        // fails with a readable message instead of following a null pointer.
        ui::QuorinButton *chip = control(name);
        auto *label = chip ? chip->findChild<ui::TextLabel *>(QStringLiteral("label")) : nullptr;
        return label ? label->text() : QStringLiteral("<no chip>");
    }
    bool shown(const QString &name) const
    {
        ui::QuorinButton *chip = control(name);
        return chip && chip->isVisibleTo(dialog);
    }
    void tap(QWidget *widget)
    {
        // On a null widget this ends the helper, not the test that called it.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
        flush();
    }
    QList<TaskEntity> saved() const
    {
        QList<TaskEntity> tasks;
        for (const RecordedWrite &write : remote->writes) {
            if (write.kind == RecordedWrite::Kind::save)
                tasks.append(write.task);
        }
        return tasks;
    }
    ui::QuorinButton *saveButton() const
    {
        // The save button is the first widget at the trailing end of the header. The result is
        // null if nothing is there or if it is not a button.
        const QList<QWidget *> &trailing = dialog->header()->trailingWidgets();
        return trailing.isEmpty() ? nullptr : qobject_cast<ui::QuorinButton *>(trailing.first());
    }
    void saveAndSettle()
    {
        dialog->save();
        // Waits for the write and for the dialog's route to go, which leaves the page's route
        // alone. Afterwards the dialog may already be deleted.
        ASSERT_TRUE(settle([this] { return !saved().isEmpty() && root->routes().size() == 1; }));
    }

    task::TaskUserSettings settings;
    QDateTime clock;
    QPointer<ui::ModalDialogRoute> route;
    QPointer<TaskEditDialog> dialog;
    QStringList reported;
    QString lastTitle;
};

TEST_F(TaskEditDialogTest, AOneDayAllDayRangeShowsOneDateAndSavesTheNextMidnightAsItsEnd)
{
    ASSERT_NE(open(allDay(local(2026, 3, 20), local(2026, 3, 21))), nullptr);
    // The range handed over ends at the midnight after the 20th, so the dialog shows the 20th
    // twice. Saving turns it back into the 21st.
    EXPECT_EQ(dialog->start(), local(2026, 3, 20));
    EXPECT_EQ(dialog->end(), local(2026, 3, 20));
    EXPECT_EQ(chipText("startDateChip"), dayLabel(local(2026, 3, 20)));
    EXPECT_EQ(chipText("endDateChip"), dayLabel(local(2026, 3, 20)));
    // Times and quick durations mean nothing for whole days, so their controls are hidden.
    EXPECT_FALSE(shown("startTimeChip"));
    EXPECT_FALSE(shown("duration60"));
    QTest::keyClicks(dialog->titleField(), QStringLiteral("Dentist"));
    saveAndSettle();
    const TaskEntity task = saved().first();
    // The dialog can be gone once its route has closed, so its id is read only while the pointer
    // still holds it.
    EXPECT_EQ(task.id, dialog.isNull() ? task.id : dialog->id());
    EXPECT_EQ(task.title, QStringLiteral("Dentist"));
    EXPECT_EQ(task.startAt, local(2026, 3, 20));
    EXPECT_EQ(task.endAt, local(2026, 3, 21));
    EXPECT_EQ(task.isAllDay, true);
    EXPECT_EQ(task.recurrenceEndAt, local(2026, 3, 20)); // the last day itself
    EXPECT_TRUE(task.locallyChanged);
    EXPECT_EQ(calendarTasks->tasks().size(), 1);
    EXPECT_TRUE(notices.isEmpty()); // no linked item, no "Undo"
}

TEST_F(TaskEditDialogTest, AllDayOpeningCountsCalendarDaysOnTheOccurrenceDate)
{
    // A three-day all-day range handed over from another week is placed on the occurrence.
    TaskEditDialogValues values = allDay(local(2026, 3, 2), local(2026, 3, 5));
    // The range covers the 2nd to the 4th, three days. Placed on the 23rd it ends on the 25th.
    values.occurrenceDate = local(2026, 3, 23);
    ASSERT_NE(open(values), nullptr);
    EXPECT_EQ(dialog->start(), local(2026, 3, 23));
    EXPECT_EQ(dialog->end(), local(2026, 3, 25));
}

TEST_F(TaskEditDialogTest, AnAllDayDayOfTwentyThreeHoursStaysOneDay)
{
    // Comes before any date is built, because local() makes its times in the zone that is current.
    const ScopedLocalZone berlin("Europe/Berlin");
    // A day of 23 hours (the clocks go forward) handed over onto an ordinary day.
    TaskEditDialogValues values = allDay(local(2026, 3, 29), local(2026, 3, 30));
    values.occurrenceDate = local(2026, 3, 31);
    ASSERT_NE(open(values), nullptr);
    EXPECT_EQ(dialog->start(), local(2026, 3, 31));
    EXPECT_EQ(dialog->end(), local(2026, 3, 31));
    QTest::keyClicks(dialog->titleField(), QStringLiteral("Change the clocks"));
    saveAndSettle();
    EXPECT_EQ(saved().first().startAt, local(2026, 3, 31));
    EXPECT_EQ(saved().first().endAt, local(2026, 4, 1));
}

TEST_F(TaskEditDialogTest, SetDateOnAnAllDayTaskGivesTodayAlone)
{
    ASSERT_NE(open(allDay(local(2026, 3, 20), local(2026, 3, 21))), nullptr);
    // Clearing drops 20 March for good: the button then takes today from the clock, the 16th.
    dialog->clearDate();
    tap(control("setDateButton"));
    EXPECT_EQ(dialog->start(), local(2026, 3, 16));
    EXPECT_EQ(dialog->end(), local(2026, 3, 16));
    EXPECT_EQ(chipText("endDateChip"), dayLabel(local(2026, 3, 16)));
}

TEST_F(TaskEditDialogTest, SetDateStartsAtTheNextQuarterHourForTheDefaultDuration)
{
    // The start is the next quarter hour, 15:00 for 14:50 and 14:45 for 14:40. The length is one
    // hour unless the settings give another, so 30 minutes end the last case at 15:15.
    const struct {
        QTime now;
        std::optional<qint64> duration;
        QDateTime start;
        QDateTime end;
    } cases[] = {
        {QTime(14, 50), std::nullopt, local(2026, 3, 16, 15, 0), local(2026, 3, 16, 16, 0)},
        {QTime(14, 40), std::nullopt, local(2026, 3, 16, 14, 45), local(2026, 3, 16, 15, 45)},
        {QTime(14, 40), 30, local(2026, 3, 16, 14, 45), local(2026, 3, 16, 15, 15)},
    };
    for (const auto &c : cases) {
        // Both are set before opening, as each case gets a dialog of its own.
        clock = QDateTime(QDate(2026, 3, 16), c.now, Qt::LocalTime);
        settings.taskDefaultDurationInMinutes = c.duration;
        ASSERT_NE(open(timed(local(2026, 3, 20, 9, 0))), nullptr);
        tap(control("startDateChip")->findChild<ui::QuorinButton *>(QStringLiteral("clear")));
        EXPECT_TRUE(dialog->hasNoDate());
        // Without a date there is nothing to make all-day or to repeat, so those chips go until a
        // date is set again.
        EXPECT_FALSE(shown("allDayChip"));
        EXPECT_FALSE(shown("repeatChip"));
        tap(control("setDateButton"));
        EXPECT_FALSE(dialog->hasNoDate());
        EXPECT_EQ(dialog->start(), c.start) << c.now.toString().toStdString();
        EXPECT_EQ(dialog->end(), c.end) << c.now.toString().toStdString();
        // Closed before the next case, so that no two dialogs are open at once.
        route->close();
        flush();
    }
}

TEST_F(TaskEditDialogTest, StartAndEndPicksKeepTheLengthOrMoveTheStart)
{
    settings.taskDefaultDurationInMinutes = 45;
    ASSERT_NE(open(timed(local(2026, 3, 20, 9, 0), local(2026, 3, 20, 10, 30))), nullptr);
    EXPECT_EQ(chipText("startTimeChip"), "9:00 AM");
    EXPECT_EQ(chipText("endTimeChip"), "10:30 AM");
    // The quick duration of the current length is highlighted.
    EXPECT_TRUE(shown("duration90"));
    // The highlight is a different fill, so the button for 90 minutes, the length from 9:00 to
    // 10:30, is compared with one that does not match.
    EXPECT_NE(control("duration90")->style().backgroundColor->resolve(),
              control("duration60")->style().backgroundColor->resolve());
    // The 90 minutes are kept, so 13:00 ends at 14:30. An end at 12:00 would then lie before the
    // start, which moves to the default 45 minutes earlier, 11:15. The 15-minute button counts
    // from there to 11:30.
    dialog->pickStart(local(2026, 3, 22, 13, 0));
    EXPECT_EQ(dialog->end(), local(2026, 3, 22, 14, 30));
    dialog->pickEnd(local(2026, 3, 22, 12, 0));
    EXPECT_EQ(dialog->start(), local(2026, 3, 22, 11, 15));
    tap(control("duration15"));
    EXPECT_EQ(dialog->end(), local(2026, 3, 22, 11, 30));
    // Only the date picked is reported. The end that follows a start, the start that an end pushes
    // back and the quick duration are not.
    EXPECT_EQ(reported, (QStringList{"start 2026-03-22T13:00:00", "end 2026-03-22T12:00:00"}));
}

TEST_F(TaskEditDialogTest, PickingAStartDayOfAnAllDayTaskMakesItOneDay)
{
    ASSERT_NE(open(allDay(local(2026, 3, 20), local(2026, 3, 23))), nullptr);
    EXPECT_EQ(dialog->end(), local(2026, 3, 22));
    // The three days from the 20th to the 22nd are not carried along to the new day.
    dialog->pickStart(local(2026, 3, 25));
    EXPECT_EQ(dialog->start(), local(2026, 3, 25));
    EXPECT_EQ(dialog->end(), local(2026, 3, 25));
}

TEST_F(TaskEditDialogTest, AllDayToggleRestoresTheTimesAndTakesEachModesDefaultReminder)
{
    settings.defaultTaskReminderType = TaskReminderOptionType::tenMinutesBefore;
    settings.defaultAllDayTaskReminderType = TaskReminderOptionType::nineHoursAfter;
    ASSERT_NE(open(timed(local(2026, 3, 20, 9, 30), local(2026, 3, 20, 10, 15))), nullptr);
    EXPECT_EQ(dialog->reminders(), (QList<TaskReminder>{TaskReminder{QStringLiteral("push"), 10}}));
    // A reminder added by hand does not survive the switch to all-day below: the list is replaced
    // by the default of the new mode.
    dialog->chooseReminder(TaskReminderOptionType::hourBefore);
    EXPECT_EQ(dialog->reminders().size(), 2);
    tap(control("allDayChip"));
    EXPECT_TRUE(dialog->isAllDay());
    EXPECT_EQ(dialog->start(), local(2026, 3, 20));
    EXPECT_EQ(dialog->end(), local(2026, 3, 20));
    // Minutes count back from the start, so nine hours after midnight is -540.
    EXPECT_EQ(dialog->reminders(), (QList<TaskReminder>{TaskReminder{QStringLiteral("push"), -540}}));
    EXPECT_FALSE(shown("startTimeChip"));
    EXPECT_FALSE(shown("duration15"));
    dialog->pickStart(local(2026, 3, 24));
    tap(control("allDayChip"));
    EXPECT_FALSE(dialog->isAllDay());
    // The times from before the switch, 9:30 and 10:15, were remembered and are put on the day
    // picked in between, the 24th.
    EXPECT_EQ(dialog->start(), local(2026, 3, 24, 9, 30));
    EXPECT_EQ(dialog->end(), local(2026, 3, 24, 10, 15));
    EXPECT_EQ(dialog->reminders(), (QList<TaskReminder>{TaskReminder{QStringLiteral("push"), 10}}));
    EXPECT_EQ(reported, (QStringList{"allDay 1", "start 2026-03-24T00:00:00", "allDay 0"}));
}

TEST_F(TaskEditDialogTest, RemindersAreKeptOncePerMethodAndMinutes)
{
    settings.defaultTaskReminderType = TaskReminderOptionType::thirtyMinutesBefore;
    ASSERT_NE(open(timed(local(2026, 3, 20, 9, 0))), nullptr);
    // The default reminder uses the method "push" while a chosen one uses "popup", so the first
    // choice adds a second entry of 30 minutes. The same choice again is a duplicate, and choosing
    // none adds nothing.
    dialog->chooseReminder(TaskReminderOptionType::thirtyMinutesBefore);
    dialog->chooseReminder(TaskReminderOptionType::thirtyMinutesBefore);
    dialog->chooseReminder(TaskReminderOptionType::none);
    EXPECT_EQ(dialog->reminders(), (QList<TaskReminder>{TaskReminder{QStringLiteral("push"), 30},
                                                        TaskReminder{QStringLiteral("popup"), 30}}));
    ASSERT_TRUE(shown("reminderChip1"));
    // The chips are numbered as in the list, so clearing chip 0 removes the default and leaves the
    // chosen reminder.
    tap(control("reminderChip0")->findChild<ui::QuorinButton *>(QStringLiteral("clear")));
    EXPECT_EQ(dialog->reminders(), (QList<TaskReminder>{TaskReminder{QStringLiteral("popup"), 30}}));

    // The chooser offers the options of the task's mode.
    tap(control("reminderButton"));
    auto *list = root->topRoute()->findChild<ui::OptionList *>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rows().size(), 7);
    tap(list->rows()[1]); // five minutes before
    passTime(200);
    EXPECT_TRUE(dialog->reminders().contains(TaskReminder{QStringLiteral("popup"), 5}));
}

TEST_F(TaskEditDialogTest, CustomChoicesOpenTheirDialogsAndTakeTheirResults)
{
    ASSERT_NE(open(timed(local(2026, 3, 20, 9, 0))), nullptr);
    // The custom choice adds nothing itself but opens a second dialog on top, which starts at 10
    // minutes. The list changes when that dialog is confirmed.
    dialog->chooseReminder(TaskReminderOptionType::custom);
    passTime(200);
    auto *reminderDialog = root->topRoute()->findChild<calendar_editor::CustomReminderDialog *>();
    ASSERT_NE(reminderDialog, nullptr);
    EXPECT_EQ(reminderDialog->reminder(), (calendar_editor::EditorReminder{QStringLiteral("popup"), 10}));
    reminderDialog->selectAmount(25);
    reminderDialog->confirm();
    passTime(200);
    EXPECT_EQ(dialog->reminders(), (QList<TaskReminder>{TaskReminder{QStringLiteral("popup"), 25}}));

    dialog->chooseRepeat(RecurrenceOptionType::custom);
    passTime(200);
    auto *recurrenceDialog = root->topRoute()->findChild<calendar_editor::CustomRecurrenceDialog *>();
    ASSERT_NE(recurrenceDialog, nullptr);
    recurrenceDialog->onIntervalSelected(3);
    // Read before applying, since applying closes the dialog that holds the rule.
    const RecurrenceRule chosen = recurrenceDialog->rule();
    ASSERT_TRUE(recurrenceDialog->applyCustomRecurrence());
    passTime(200);
    EXPECT_EQ(dialog->rule(), chosen);
    EXPECT_EQ(chipText("repeatChip"), recurrenceRuleText(chosen));
}

TEST_F(TaskEditDialogTest, AClearedDateSavesAnUndatedTaskThroughTheTaskList)
{
    ASSERT_NE(open(timed(local(2026, 3, 20, 9, 0))), nullptr);
    // The rule is made from the start, so it has to be set while the dialog still has a date.
    dialog->setRule(recurrenceRuleForOption(RecurrenceOptionType::daily, dialog->start()));
    dialog->clearDate();
    QTest::keyClicks(dialog->titleField(), QStringLiteral("Read the manual"));
    saveAndSettle();
    const TaskEntity task = saved().first();
    EXPECT_FALSE(task.startAt);
    EXPECT_FALSE(task.endAt);
    EXPECT_EQ(task.recurrenceEndAt, local(3000, 1, 1));
    EXPECT_TRUE(task.rrule); // kept with the date cleared
    // A task without a date goes to the task list's controller, and the calendar's list stays
    // empty.
    EXPECT_EQ(taskList->tasks().size(), 1);
    EXPECT_TRUE(calendarTasks->tasks().isEmpty());
}

TEST_F(TaskEditDialogTest, ASuggestedTitleEnablesSavingAndIsUsedForAnEmptyTitle)
{
    TaskEditDialogValues values = timed(local(2026, 3, 20, 9, 0));
    ASSERT_NE(open(values), nullptr);
    ASSERT_NE(saveButton(), nullptr);
    // A button without a tap handler is disabled. Calling save() directly gets past the button,
    // and it too must store nothing while the title is empty.
    EXPECT_FALSE(saveButton()->onTap);
    dialog->save();
    flush();
    EXPECT_TRUE(saved().isEmpty());
    QTest::keyClicks(dialog->titleField(), QStringLiteral("x"));
    flush();
    EXPECT_TRUE(saveButton()->onTap);
    EXPECT_EQ(lastTitle, "x");
    route->close();
    flush();

    // open takes its argument by value and the test passed a copy, so these values are still whole
    // and can be extended for a second dialog.
    values.suggestedTitle = QStringLiteral("Reply to Ann");
    LinkedMailEntity mail;
    mail.messageId = QStringLiteral("m-1");
    mail.threadId = QStringLiteral("th-1");
    mail.title = QStringLiteral("Lunch?");
    values.linkedMail = mail;
    ASSERT_NE(open(values), nullptr);
    // The suggestion is shown as a placeholder and the field itself stays empty. It becomes the
    // title at saving, and until then it is enough to enable the button.
    EXPECT_EQ(dialog->titleField()->placeholderText(), "Reply to Ann");
    ASSERT_NE(saveButton(), nullptr);
    EXPECT_TRUE(saveButton()->onTap);
    tap(saveButton());
    ASSERT_TRUE(settle([this] { return !saved().isEmpty() && root->routes().size() == 1; }));
    EXPECT_EQ(saved().first().title, QStringLiteral("Reply to Ann"));
    EXPECT_EQ(saved().first().mails().size(), 1);
    // The linked mail brings the notice. The all-day test above, which links nothing, expects
    // none.
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.last().text, QStringLiteral("Task created"));
}

// After its first frame the title has the focus and opening the dialog is the user's
// last action; a tap outside the controls takes the focus away.
TEST_F(TaskEditDialogTest, TheFirstFrameFocusesTheTitleAndRecordsATaskActionATapOutsideTakesTheFocus)
{
    // No action may be on record beforehand, or the check after opening would prove nothing.
    ASSERT_FALSE(container->read(userLastActionProvider)->value());
    ASSERT_NE(open(timed(local(2026, 3, 20, 9, 0))), nullptr);
    ASSERT_TRUE(dialog->titleField()->hasFocus());
    const std::optional<UserActionEntity> last = container->read(userLastActionProvider)->value();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->type, UserActionType::task);
    // Four pixels from the lower right corner of the body, a spot that no control covers.
    QTest::mouseClick(dialog->body(), Qt::LeftButton, {}, QPoint(dialog->body()->width() - 4, dialog->body()->height() - 4));
    flush();
    EXPECT_FALSE(dialog->titleField()->hasFocus());
}

TEST_F(TaskEditDialogTest, FollowsZoomAndThemeWhileOpen)
{
    ASSERT_NE(open(timed(local(2026, 3, 20, 9, 0))), nullptr);
    EXPECT_EQ(dialog->header()->height(), 47);
    ui::QuorinButton *chip = control("startDateChip");
    const int chipHeight = chip->height();
    // A point near the left edge at half height shows the chip's fill, clear of its text.
    const QColor lightFill = grab(chip).pixelColor(3, chip->height() / 2);
    ui::UiMetrics::instance().setZoom(1.5);
    flush();
    // 47 times 1.5 is 70.5, and a widget's height is a whole number, so a difference of 1 is
    // allowed.
    EXPECT_NEAR(dialog->header()->height(), 70.5, 1);
    // Zooming replaces the controls, so the chip is looked up again; the old pointer may belong to
    // a hidden one awaiting deletion.
    chip = control("startDateChip");
    EXPECT_GT(chip->height(), chipHeight * 1.3);
    // The zoom is global. Going back to 1.0 keeps it from later tests and makes the dark chip
    // comparable with the light one, sampled at the same size.
    ui::UiMetrics::instance().setZoom(1.0);
    ui::UiGlobals::setThemeMode(ui::ThemeMode::dark);
    flush();
    chip = control("startDateChip");
    const QColor darkFill = grab(chip).pixelColor(3, chip->height() / 2);
    EXPECT_TRUE(colorNear(darkFill, ui::themeOutlineColor(), 12));
    EXPECT_FALSE(colorNear(darkFill, lightFill, 12));
}

} // namespace
} // namespace quorin::test
