/*
 * Drives the task creation form from its opening defaults, through chips, pickers and keys, to the
 * entity a save writes. Two plain tests check the text and rounding helpers; the others share a
 * fixture whose settings and clock are fields the form reads, so a test sets those fields first
 * and then calls open(). Results are read back from the form's getters, the chip texts, the writes
 * recorded by the fake backend and the two task controllers. A save from the keys waits 50 ms and
 * its result arrives later still, so tests let time pass and then settle before looking at what
 * was stored.
 */
#include "app/features/task/ui/task_form.h"

#include "app/core/task_colors.h"
#include "app/features/calendar/editor/custom_recurrence_dialog.h"
#include "app/ui/dialogs.h"
#include "app/core/tab_type.h"
#include "app/features/task/ui/task_color_picker.h"
#include "app/features/task/ui/task_form_chips.h"
#include "app/features/task/ui/task_form_settings.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/logical_key.h"
#include "app/ui/option_list.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "tests/features/task/task_controller_fixture.h"
#include "tests/features/task/ui/task_form_ui_fixture.h"

#include <QTextEdit>
#include <QTimeZone>

namespace quorin::test {
namespace {

using task::TaskForm;
using ui::LogicalKey;

// The expected times hang on this value: "Set time" turns 9:52:20 into 10:00, and a form opened
// without a date lands on 16 March.
const QDateTime kNow(QDate(2026, 3, 16), QTime(9, 52, 20), Qt::LocalTime);
// The colour expected when there is no preset and the setting is absent or unreadable. It is also
// the first swatch, which is why the picker test finds index 0 marked.
const QColor kRed(0xF4, 0x43, 0x36);

// With only a date this is midnight, the form in which whole-day starts are compared. The zone is
// the process's local one, so the daylight saving test switches zones before it builds its dates.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

// Parts that are zero are left out instead of being shown as "0h": 51 hours read "2d 3h", while a
// day and five minutes read "1d 5m". An end equal to the start, or either side missing, gives an
// empty text.
TEST(TaskFormTexts, DurationTextCountsDaysHoursAndMinutes)
{
    const QDateTime start = local(2026, 3, 16, 10);
    const struct {
        std::optional<QDateTime> end;
        QString text;
    } cases[] = {
        {start.addSecs(90 * 60), "1h 30m"},
        {start.addSecs((2 * 24 + 3) * 3600), "2d 3h"},
        {start.addSecs(45 * 60), "45m"},
        {start.addSecs(24 * 3600), "1d"},
        {start.addSecs(24 * 3600 + 5 * 60), "1d 5m"},
        {start.addSecs(3600 + 59), "1h"}, // seconds are not shown
        {start, ""},
        {std::nullopt, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(task::taskDurationText(start, c.end), c.text) << (c.end ? c.end->toString().toStdString() : "none");
    EXPECT_EQ(task::taskDurationText(std::nullopt, start), "");
}

// The result lies strictly after the given time, so a time already on a quarter moves on: 10:00
// gives 10:15 and 10:15 gives 10:30. Near midnight the date advances too, as 23:50 on the 20th
// becomes 0:00 on the 21st.
TEST(TaskFormTexts, SetTimeRoundsUpToTheNextQuarterHour)
{
    const QDate day(2026, 3, 20);
    const struct {
        QTime now;
        QDateTime start;
    } cases[] = {
        {QTime(9, 52), local(2026, 3, 20, 10, 0)},
        {QTime(10, 15), local(2026, 3, 20, 10, 30)},
        {QTime(10, 15, 30), local(2026, 3, 20, 10, 30)},
        {QTime(10, 0), local(2026, 3, 20, 10, 15)},
        {QTime(14, 59, 59), local(2026, 3, 20, 15, 0)},
        {QTime(23, 50), local(2026, 3, 21, 0, 0)}, // rolls into the next day
    };
    // The clock's date, 1 January, differs from the requested day on purpose: only its time of day
    // may enter the result.
    for (const auto &c : cases)
        EXPECT_EQ(task::nextQuarterHourOn(day, QDateTime(QDate(2026, 1, 1), c.now, Qt::LocalTime)), c.start)
            << c.now.toString().toStdString();
}

// Holds at most one form at a time, placed on the base fixture's page. Tests that loop over cases
// stay within one fixture, so fields, recorded writes and counters carry over from case to case
// unless the loop resets them.
class TaskFormTest : public TaskUiFixture<TaskControllerFixture> {
public:
    void SetUp() override
    {
        TaskUiFixture<TaskControllerFixture>::SetUp();
        settings = task::TaskUserSettings();
        clock = kNow;
        makeContainerWithSettings();
        // This source is global and outlives the fixture, so TearDown has to clear it again.
        ui::UiGlobals::setCurrentTabSource([] { return std::optional<int>(int(TabType::task)); });
        closes = 0;
    }
    // The form was built on the container and the page, so it is deleted before the base fixture
    // takes its own things down. Returning the clock to real time here also covers a test that
    // switched to manual time and stopped early at a failed assertion.
    void TearDown() override
    {
        ui::UiGlobals::setCurrentTabSource(nullptr);
        delete form.data();
        ui::UiClock::instance().useRealTime();
        TaskUiFixture<TaskControllerFixture>::TearDown();
    }

    // The overrides hand over functions that read the fields through `this`. A test can therefore
    // change `settings` or `clock` after SetUp, and the next form it opens sees the new values
    // without a new container.
    void makeContainerWithSettings()
    {
        std::vector<state::Override> screen;
        screen.push_back(task::taskUserSettingsProvider.overrideWithValue([this] { return settings; }));
        screen.push_back(task::taskScreenClockProvider.overrideWithValue([this] { return clock; }));
        makeContainer(std::move(screen));
    }

    // Replaces any earlier form. Deleting a form stores a save that is still waiting, so reopening
    // too soon can add a write. The close callback only counts and leaves the form alive, and
    // `closes` is not reset here.
    TaskForm *open(std::optional<QDateTime> date, std::optional<QColor> colour = std::nullopt)
    {
        delete form.data();
        form = new TaskForm(*container, date, colour, [this] { ++closes; }, page);
        form->setGeometry(20, 20, 520, 160);
        form->show();
        flush();
        passTime(0);
        return form;
    }

    // The saves that reached the backend.
    QList<TaskEntity> saved() const
    {
        QList<TaskEntity> tasks;
        // Other kinds of write are skipped, so a size of 1 means one save, whatever else the
        // backend was sent.
        for (const RecordedWrite &write : remote->writes) {
            if (write.kind == RecordedWrite::Kind::save)
                tasks.append(write.task);
        }
        return tasks;
    }

    // The control shown under `name` (replaced ones wait for their deletion, hidden).
    ui::QuorinButton *control(const char *name) const
    {
        // Goes through the row's current items instead of searching the form's children, where a
        // replaced control could still be found by the same name. The cast is unchecked and relies
        // on controls() being the chip row.
        auto *row = static_cast<task::TaskChipRow *>(form->controls());
        for (QWidget *item : row->items()) {
            if (item->objectName() == QLatin1String(name))
                return qobject_cast<ui::QuorinButton *>(item);
        }
        // Null is an ordinary answer here: tests use it to show that a control is absent.
        return nullptr;
    }
    QString chipText(const char *name) const
    {
        ui::QuorinButton *chip = control(name);
        auto *label = chip ? chip->findChild<ui::TextLabel *>(QStringLiteral("label")) : nullptr;
        // The placeholder turns a missing chip into a readable mismatch instead of a null access.
        return label ? label->text() : QStringLiteral("<no chip>");
    }
    // A failed assertion returns from this helper only; the calling test runs on. A click can
    // replace the very control that was clicked, so fetch it again with control() afterwards.
    void tap(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
        flush();
    }
    void tapClearOf(const char *name)
    {
        ui::QuorinButton *chip = control(name);
        ASSERT_NE(chip, nullptr) << name;
        // The clear button is nested inside the chip. If the chip has none, tap() receives null
        // and reports the failure.
        tap(chip->findChild<ui::QuorinButton *>(QStringLiteral("clear")));
    }
    // Nothing is cleared first; the keys go in at the cursor of whatever the field holds.
    void typeTitle(const QString &text)
    {
        form->titleField()->setFocus();
        QTest::keyClicks(form->titleField(), text);
        flush();
    }
    // Presses the keys through the window, as the keyboard would.
    void pressSaveKeys()
    {
        // This only starts the 50 ms wait. To see the write, a test must let the wait run out, or
        // close, delete or reset the form.
        QTest::keyClick(form->titleField(), Qt::Key_Return, Qt::ShiftModifier);
        flush();
    }

    task::TaskUserSettings settings;
    QDateTime clock;
    // Becomes null when the form is deleted by anyone, so a test may delete it, or let a case do
    // so, and later deletes do nothing.
    QPointer<TaskForm> form;
    // Counts calls of the form's close callback. Deleting the form does not raise it.
    int closes = 0;
};

// Both the overdue section's date and no date at all open on the clock's today. A section's own
// date loses its time of day, so 15:30 on the 20th becomes midnight. A preset colour comes before
// the one in the settings.
TEST_F(TaskFormTest, OpensOnTheDayItIsForWithTheUsersDefaults)
{
    const struct {
        const char *name;
        std::optional<QDateTime> date;
        std::optional<QColor> preset;
        // QColor would accept the name "green", yet that case expects red: the setting is not read
        // as a colour name.
        std::optional<QString> colorHex;
        std::optional<TaskReminderOptionType> reminder;
        QDateTime start;
        QColor color;
        // Offsets count minutes before the start, which for a whole day is midnight. Nine hours
        // after is therefore -540, and fifteen hours before is 900, or 9:00 on the previous day.
        QList<TaskReminder> reminders;
    } cases[] = {
        {"top of the list", overdueSectionDate(), std::nullopt, std::nullopt, std::nullopt, local(2026, 3, 16), kRed, {}},
        {"no date", std::nullopt, std::nullopt, QStringLiteral("#4caf50"), std::nullopt, local(2026, 3, 16),
         QColor(0x4C, 0xAF, 0x50), {}},
        {"a date section", local(2026, 3, 20, 15, 30), std::nullopt, QStringLiteral("#4caf50"),
         TaskReminderOptionType::nineHoursAfter, local(2026, 3, 20), QColor(0x4C, 0xAF, 0x50),
         {TaskReminder{QStringLiteral("push"), -540}}},
        {"the label's colour wins", local(2026, 3, 20), QColor(0x79, 0x55, 0x48), QStringLiteral("#4caf50"),
         TaskReminderOptionType::fifteenHoursBefore, local(2026, 3, 20), QColor(0x79, 0x55, 0x48),
         {TaskReminder{QStringLiteral("push"), 900}}},
        {"unreadable colour setting", local(2026, 3, 20), std::nullopt, QStringLiteral("green"),
         TaskReminderOptionType::none, local(2026, 3, 20), kRed, {}},
    };
    for (const auto &c : cases) {
        // Set before open(), because the form takes its defaults from the settings when it opens.
        settings.taskColorHex = c.colorHex;
        settings.defaultAllDayTaskReminderType = c.reminder;
        open(c.date, c.preset);
        EXPECT_EQ(form->start(), c.start) << c.name;
        EXPECT_EQ(form->end(), std::nullopt) << c.name;
        EXPECT_TRUE(form->isAllDay()) << c.name;
        EXPECT_EQ(form->color(), c.color) << c.name;
        EXPECT_EQ(form->reminders(), c.reminders) << c.name;
        EXPECT_EQ(chipText("dateChip"), QLocale(QLocale::English).toString(c.start.date(), "ddd, MMM d")) << c.name;
        EXPECT_NE(control("setTimeButton"), nullptr) << c.name;
        EXPECT_NE(control("repeatButton"), nullptr) << c.name;
        EXPECT_TRUE(form->titleField()->hasFocus()) << c.name;
        delete form.data();
    }
}

// A task without a time is stored from midnight to the following midnight, so the end is the first
// moment after the day. The year 3000 stands for a recurrence that never ends and is written even
// though the task has no rule.
TEST_F(TaskFormTest, SavesADatedTaskWithoutTimeAsOneWholeDayThroughTheCalendarController)
{
    settings.defaultAllDayTaskReminderType = TaskReminderOptionType::nineHoursAfter;
    open(local(2026, 3, 20));
    typeTitle(QStringLiteral("Renew the passport"));
    QTest::keyClicks(form->descriptionField(), QStringLiteral("Bring two photos"));
    pressSaveKeys();
    EXPECT_TRUE(saved().isEmpty()); // the save waits 50 ms
    passTime(60);
    // The close is awaited instead of assumed, since the save completes some time after its timer
    // fires.
    ASSERT_TRUE(settle([this] { return closes == 1; }));
    ASSERT_EQ(saved().size(), 1);
    // Copied, because saved() builds a new list on each call and a reference into it would not
    // outlive the statement.
    const TaskEntity task = saved().first();
    EXPECT_EQ(task.title, QStringLiteral("Renew the passport"));
    EXPECT_EQ(task.description, QStringLiteral("Bring two photos"));
    EXPECT_EQ(task.ownerId, QStringLiteral("user-ann"));
    EXPECT_EQ(task.startAt, local(2026, 3, 20));
    EXPECT_EQ(task.endAt, local(2026, 3, 21));
    EXPECT_EQ(task.isAllDay, true);
    EXPECT_EQ(task.recurrenceEndAt, local(3000, 1, 1));
    EXPECT_EQ(task.backgroundColor, kRed);
    EXPECT_EQ(task.status, TaskStatus::none);
    // Proves that the creation time comes from the overridden clock and not from the system.
    EXPECT_EQ(task.createdAt, kNow);
    EXPECT_FALSE(task.rrule);
    EXPECT_EQ(task.id->size(), 36);
    ASSERT_TRUE(task.reminders);
    EXPECT_EQ(*task.reminders, (QList<TaskReminder>{TaskReminder{QStringLiteral("push"), -540}}));
    // The calendar controller holds the same task under the same id, not a second one.
    ASSERT_EQ(calendarTasks->tasks().size(), 1);
    EXPECT_EQ(calendarTasks->tasks().first().id, task.id);
}

// With nobody signed in no write is made, so both controllers must take the task in themselves.
// The close callback still runs once.
TEST_F(TaskFormTest, SignedOutTheNewTaskStaysOnItsDayInBothLists)
{
    session.signedIn = false;
    signedInNotifier().setValue(false);
    open(local(2026, 3, 20));
    typeTitle(QStringLiteral("Water the plants"));
    pressSaveKeys();
    passTime(60);
    ASSERT_TRUE(settle([this] { return closes == 1; }));
    EXPECT_TRUE(saved().isEmpty()) << "nothing reaches the backend";
    ASSERT_EQ(calendarTasks->tasks().size(), 1);
    ASSERT_EQ(taskList->tasks().size(), 1) << "the task tab shows it without a push from the backend";
    for (const TaskEntity &task : {calendarTasks->tasks().first(), taskList->tasks().first()}) {
        // Not moved by the demonstration tasks' date offset.
        EXPECT_EQ(taskStartAt(task), local(2026, 3, 20));
        EXPECT_EQ(taskEndAt(task), local(2026, 3, 21));
    }
    signedInNotifier().setValue(true);
}

// The day's end has to come from the calendar date. Adding 24 elapsed hours to midnight on 29
// March would land on 01:00 of the 30th, because this day has only 23.
TEST_F(TaskFormTest, AWholeDayEndsAtTheNextMidnightOnADayOfTwentyThreeHours)
{
    const ScopedLocalZone berlin("Europe/Berlin");
    clock = local(2026, 3, 28, 9, 52);
    open(local(2026, 3, 29)); // clocks go forward at 02:00
    typeTitle(QStringLiteral("Change the clocks"));
    form->save();
    passTime(60);
    ASSERT_TRUE(settle([this] { return closes == 1; }));
    ASSERT_EQ(saved().size(), 1);
    EXPECT_EQ(saved().first().startAt, local(2026, 3, 29));
    EXPECT_EQ(saved().first().endAt, local(2026, 3, 30));
    EXPECT_EQ(saved().first().startAt->secsTo(*saved().first().endAt), 23 * 3600);
    // "Set time" on that day rounds the wall clock, not an elapsed count.
    open(local(2026, 3, 29));
    form->setTime();
    // Ten hours elapsed since midnight would read 11:00 on this day, as the hour after 02:00 is
    // skipped. The expected 10:00 comes from rounding 9:52 as a time of day.
    EXPECT_EQ(form->start(), local(2026, 3, 29, 10, 0));
    EXPECT_EQ(form->end(), local(2026, 3, 29, 11, 0));
}

// Without a date the repeat and time controls disappear, since both need a day to refer to. The
// saved task has neither start nor end and is held by the task list, not by the calendar.
TEST_F(TaskFormTest, AnUndatedTaskGoesToTheTaskList)
{
    // This opens on today, which provides the date chip that the next step clears.
    open(overdueSectionDate());
    tapClearOf("dateChip");
    EXPECT_EQ(form->start(), std::nullopt);
    EXPECT_NE(control("setDateButton"), nullptr);
    EXPECT_EQ(control("repeatButton"), nullptr);
    EXPECT_EQ(control("setTimeButton"), nullptr);
    typeTitle(QStringLiteral("Someday: learn the cello"));
    form->save();
    passTime(60);
    ASSERT_TRUE(settle([this] { return closes == 1; }));
    ASSERT_EQ(saved().size(), 1);
    EXPECT_FALSE(saved().first().startAt);
    EXPECT_FALSE(saved().first().endAt);
    EXPECT_EQ(saved().first().recurrenceEndAt, local(3000, 1, 1));
    ASSERT_EQ(taskList->tasks().size(), 1);
    EXPECT_TRUE(calendarTasks->tasks().isEmpty());
}

// Each press restarts the wait instead of adding a second save, so quick repeats end in a single
// task.
TEST_F(TaskFormTest, SaveKeysTwiceWithinTheWaitCreateOneTaskAndAnEmptyTitleNone)
{
    // On manual time: a busy machine must not let the wait run out between the presses.
    ui::UiClock::instance().useManualTime();
    open(local(2026, 3, 20));
    pressSaveKeys(); // empty title: taken, nothing scheduled
    EXPECT_FALSE(form->hasPendingSave());
    typeTitle(QStringLiteral("Water the plants"));
    pressSaveKeys();
    // The first press would fire at 50 ms. The second comes at 30 ms and moves that to 80 ms, so
    // nothing is stored at 60 ms and the save is there at 100 ms.
    passTime(30);
    pressSaveKeys();
    passTime(30);
    EXPECT_TRUE(saved().isEmpty()); // the second press moved the save
    passTime(40);
    ASSERT_TRUE(settle([this] { return closes == 1; }));
    EXPECT_EQ(saved().size(), 1);
}

// A waiting save is carried out early instead of being dropped, and with the values it was
// requested with: after a reset to the 25th the stored task still starts on the 20th.
TEST_F(TaskFormTest, ASaveStillWaitingIsStoredWhenTheFormClosesOrGoes)
{
    const struct {
        const char *name;
        std::function<void(TaskFormTest &)> end;
        // Escape closes the form through the callback. Deleting or resetting it is the host's own
        // doing, so the callback must stay silent even though the save goes through.
        int closes;
    } cases[] = {
        {"Escape right after the save keys",
         [](TaskFormTest &t) {
             QTest::keyClick(t.form->titleField(), Qt::Key_Escape);
             t.flush();
         },
         1},
        {"the host removes the form", [](TaskFormTest &t) { delete t.form.data(); }, 0},
        // The form now shown for the other date stays open.
        {"the host resets the form for another date",
         [](TaskFormTest &t) { t.form->resetTaskFormDefaults(local(2026, 3, 25)); }, 0},
    };
    for (const auto &c : cases) {
        // The recorded writes and the close count belong to the fixture and would otherwise carry
        // over from the case before.
        remote->writes.clear();
        closes = 0;
        open(local(2026, 3, 20));
        typeTitle(QStringLiteral("Call the bank"));
        pressSaveKeys();
        // No time is let pass: on a busy machine a real 10 ms wait can outlast the 50 ms
        // save timer, and the save would no longer be waiting.
        flush();
        c.end(*this);
        ASSERT_TRUE(settle([this] { return saved().size() == 1; })) << c.name;
        EXPECT_EQ(saved().first().title, QStringLiteral("Call the bank")) << c.name;
        EXPECT_EQ(saved().first().startAt, local(2026, 3, 20)) << c.name;
        // Longer than the 50 ms wait, so a timer left running would have fired by now and shown up
        // as a second save or an extra close.
        passTime(60);
        EXPECT_EQ(saved().size(), 1) << c.name; // stored once, not again by the timer
        EXPECT_EQ(closes, c.closes) << c.name;
        delete form.data();
    }
}

// A save needs exactly two keys, Shift or Control with either Enter. Escape is left out of that
// count, which is why Escape, Control and Enter together still save, while Shift, Control and
// Enter do not.
TEST_F(TaskFormTest, KeyHandlerAnswers)
{
    // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return, so the keypad
    // needs a case of its own.
    const LogicalKey numpadEnter = ui::logicalKeyFromQt(Qt::Key_Enter);
    const struct {
        const char *name;
        QSet<LogicalKey> keys;
        bool handled;
        int closes;
        bool saves;
    } cases[] = {
        {"Escape alone closes", {LogicalKey::escape}, true, 1, false},
        {"Escape with Shift does nothing", {LogicalKey::escape, LogicalKey::shiftLeft}, false, 0, false},
        {"Enter alone is left to the field", {LogicalKey::enter}, false, 0, false},
        {"Shift+Enter saves", {LogicalKey::shiftLeft, LogicalKey::enter}, true, 0, true},
        {"Ctrl+numpad Enter saves", {LogicalKey::controlLeft, numpadEnter}, true, 0, true},
        {"Escape does not count", {LogicalKey::escape, LogicalKey::controlLeft, LogicalKey::enter}, true, 0, true},
        {"three keys do nothing", {LogicalKey::shiftLeft, LogicalKey::controlLeft, LogicalKey::enter}, false, 0, false},
        {"Shift+Tab moves the focus", {LogicalKey::shiftLeft, LogicalKey::tab}, true, 0, false},
        {"other pairs do nothing", {LogicalKey::shiftLeft, ui::characterKey(u'a')}, false, 0, false},
    };
    for (const auto &c : cases) {
        closes = 0;
        open(local(2026, 3, 20));
        typeTitle(QStringLiteral("Pay the rent"));
        // With true the handler only answers whether it would take the keys; closing, saving and
        // moving the focus must not happen. The call with false below gives the same answer and
        // acts on it.
        EXPECT_EQ(form->handleKeys(c.keys, true), c.handled) << c.name;
        EXPECT_EQ(closes, 0) << c.name;
        EXPECT_FALSE(form->hasPendingSave()) << c.name;
        EXPECT_TRUE(form->titleField()->hasFocus()) << c.name;
        EXPECT_EQ(form->handleKeys(c.keys, false), c.handled) << c.name;
        // The saving cases expect 0 here because the close follows the save, which is still
        // waiting.
        EXPECT_EQ(closes, c.closes) << c.name;
        EXPECT_EQ(form->hasPendingSave(), c.saves) << c.name;
        // In the saving cases this stores the waiting task. The writes are not examined in this
        // test, so they need no clearing.
        delete form.data();
    }
}

// Either modifier with Tab switches between title and description. Return on its own is left to
// the title field, which drops it, so the form stays open and the title empty.
TEST_F(TaskFormTest, TabWithAModifierMovesBetweenTheFieldsAndEscapeClosesFromTheTitle)
{
    open(local(2026, 3, 20));
    form->titleField()->setFocus();
    QTest::keyClick(form->titleField(), Qt::Key_Tab, Qt::ShiftModifier);
    flush();
    EXPECT_TRUE(form->descriptionField()->hasFocus());
    QTest::keyClick(form->descriptionField(), Qt::Key_Tab, Qt::ControlModifier);
    flush();
    EXPECT_TRUE(form->titleField()->hasFocus());
    QTest::keyClick(form->titleField(), Qt::Key_Return);
    flush();
    EXPECT_EQ(form->title(), QString()); // the title takes no line break
    EXPECT_EQ(closes, 0);
    QTest::keyClick(form->titleField(), Qt::Key_Escape);
    flush();
    EXPECT_EQ(closes, 1);
}

// The start is 10:00 throughout, rounded up from 9:52:20. The duration setting is in minutes and
// falls back to an hour when unset; 1500 minutes carry the end over to 11:00 on the next day.
TEST_F(TaskFormTest, SetTimeGivesTheNextQuarterHourForTheDefaultDuration)
{
    const struct {
        std::optional<qint64> duration;
        QDateTime end;
        QString text;
    } cases[] = {
        {std::nullopt, local(2026, 3, 20, 11, 0), "1h"},
        {90, local(2026, 3, 20, 11, 30), "1h 30m"},
        {25 * 60, local(2026, 3, 21, 11, 0), "1d 1h"},
    };
    for (const auto &c : cases) {
        settings.taskDefaultDurationInMinutes = c.duration;
        open(local(2026, 3, 20));
        tap(control("setTimeButton"));
        EXPECT_EQ(form->start(), local(2026, 3, 20, 10, 0));
        EXPECT_EQ(form->end(), c.end);
        EXPECT_FALSE(form->isAllDay());
        // Whole hours are shown without minutes; the next test has "8:30 AM" for the other form.
        EXPECT_EQ(chipText("startChip"), "10 AM");
        EXPECT_EQ(chipText("durationChip"), c.text);
        EXPECT_EQ(control("setTimeButton"), nullptr);
        delete form.data();
    }
}

// Two lengths are in play: moving the start keeps the current length, while an end picked before
// the start puts the start one default duration ahead of the new end.
TEST_F(TaskFormTest, MovingTheStartKeepsTheLengthAndAnEarlyEndMovesTheStart)
{
    settings.taskDefaultDurationInMinutes = 30;
    open(local(2026, 3, 20));
    form->setTime(); // 10:00 to 10:30
    form->pickEnd(local(2026, 3, 20, 11, 15));
    EXPECT_EQ(chipText("durationChip"), "1h 15m");
    // On a task with a time the picked time of day counts too. The length is 75 minutes at this
    // point, so a start at 14:00 moves the end to 15:15.
    form->pickDate(local(2026, 3, 24, 14, 0));
    EXPECT_EQ(form->start(), local(2026, 3, 24, 14, 0));
    EXPECT_EQ(form->end(), local(2026, 3, 24, 15, 15));
    // 9:00 lies before the 14:00 start, so the start becomes 8:30. That is the 30 minute default,
    // not the 75 minutes the task had.
    form->pickEnd(local(2026, 3, 24, 9, 0));
    EXPECT_EQ(form->end(), local(2026, 3, 24, 9, 0));
    EXPECT_EQ(form->start(), local(2026, 3, 24, 8, 30));
    EXPECT_EQ(chipText("startChip"), "8:30 AM");

    // Clearing the time keeps the day; clearing the date clears the time too.
    tapClearOf("startChip");
    EXPECT_EQ(form->start(), local(2026, 3, 24));
    EXPECT_EQ(form->end(), std::nullopt);
    EXPECT_TRUE(form->isAllDay());
    EXPECT_NE(control("setTimeButton"), nullptr);
    // Gives the task a time again, so that clearing the date has one to remove.
    form->setTime();
    tapClearOf("dateChip");
    EXPECT_EQ(form->start(), std::nullopt);
    EXPECT_EQ(form->end(), std::nullopt);
    EXPECT_TRUE(form->isAllDay());
    EXPECT_EQ(control("startChip"), nullptr);
    EXPECT_EQ(control("repeatButton"), nullptr);
}

// In contrast to a task with a time, a whole-day task takes only the day from the picker: 9:41 on
// the 27th becomes midnight.
TEST_F(TaskFormTest, APickedDayOfADateWithoutTimeStaysAWholeDay)
{
    open(std::nullopt);
    tap(control("dateChip"));
    auto *picker = root->topRoute()->findChild<ui::DatePickerField *>();
    ASSERT_NE(picker, nullptr);
    // The picker reports the day with the value's time of day: the task stays a whole day.
    form->pickDate(local(2026, 3, 27, 9, 41));
    EXPECT_EQ(form->start(), local(2026, 3, 27));
    EXPECT_EQ(form->end(), std::nullopt);
    tapClearOf("dateChip");
    tap(control("setDateButton"));
    // With no date set, the button that replaces the chip leads to the same picker.
    EXPECT_NE(root->topRoute()->findChild<ui::DatePickerField *>(), nullptr);
}

// Swatches and taskColors() share their order, so tapping index 7 must give the colour at index 7.
TEST_F(TaskFormTest, TheColourButtonOpensThePickerAndTakesThePickedColour)
{
    open(local(2026, 3, 20));
    ui::QuorinButton *button = control("colorButton");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->options());
    EXPECT_EQ(button->options()->title, QStringLiteral("Red"));
    tap(button);
    auto *picker = root->topRoute()->findChild<task::TaskColorPicker *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->markedIndex(), 0);
    tap(picker->swatches()[7]);
    passTime(200);
    EXPECT_EQ(form->color(), taskColors()[7]);
    // Looked up again, since the controls can be replaced when the colour changes.
    button = control("colorButton");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->options());
    EXPECT_EQ(button->options()->title, QStringLiteral("Light Blue"));
    // The button's geometry is relative to the row of controls, so the row's position is added to
    // find the pixel in the picture of the whole form.
    EXPECT_TRUE(colorNear(grab(form).pixelColor(button->geometry().center() + form->controls()->pos()),
                          taskColors()[7]));
}

// Covers picking a preset rule, reading it back as the marked option, clearing it, and the end
// date that is saved with a rule. Rows are addressed by index, so a change in the list's order
// breaks the taps.
TEST_F(TaskFormTest, RepeatOptionsSetTheRuleAndItsEndIsSaved)
{
    open(local(2026, 3, 20)); // a Friday
    tap(control("repeatButton"));
    auto *list = root->topRoute()->findChild<ui::OptionList *>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows().size(), 8);
    EXPECT_EQ(list->current, QVariant(int(RecurrenceOptionType::doesNotRepeat)));
    tap(list->rows()[2]); // weekly on the start's weekday
    passTime(200);
    ASSERT_TRUE(form->rule());
    EXPECT_EQ(form->rule(), recurrenceRuleForOption(RecurrenceOptionType::weeklyByWeekDay, local(2026, 3, 20)));
    EXPECT_EQ(chipText("repeatChip"), recurrenceRuleText(*form->rule()));
    tap(control("repeatChip"));
    list = root->topRoute()->findChild<ui::OptionList *>();
    ASSERT_NE(list, nullptr);
    // The form holds a rule, not an option, so reopening the list has to recognise the weekly
    // option from that rule.
    EXPECT_EQ(list->current, QVariant(int(RecurrenceOptionType::weeklyByWeekDay)));
    tap(list->rows()[6]); // weekdays: the chip reads the option's caption
    passTime(200);
    EXPECT_EQ(chipText("repeatChip"), recurrenceOptionLabel(RecurrenceOptionType::weekdays, local(2026, 3, 20)));
    tapClearOf("repeatChip");
    EXPECT_FALSE(form->rule());
    EXPECT_NE(control("repeatButton"), nullptr);

    // recurrence_end_at: the UNTIL, the last counted occurrence, or never.
    const struct {
        QString rule;
        // The count includes the start: three daily occurrences from the 20th fall on the 20th,
        // 21st and 22nd. An UNTIL in UTC is kept as that instant, and a rule with neither limit
        // gets the year 3000.
        QDateTime end;
    } cases[] = {
        {"FREQ=DAILY;COUNT=3", local(2026, 3, 22)},
        {"FREQ=WEEKLY;UNTIL=20260410T120000Z", QDateTime(QDate(2026, 4, 10), QTime(12, 0), QTimeZone::utc())},
        {"FREQ=DAILY", local(3000, 1, 1)},
    };
    for (const auto &c : cases) {
        remote->writes.clear();
        // The same form serves each rule, as the close callback does not remove it. The reset
        // comes before setRule() so that the rule is set on a form starting on the 20th, the day
        // the count begins.
        form->resetTaskFormDefaults(local(2026, 3, 20));
        form->setRule(RecurrenceRule::fromString(c.rule));
        typeTitle(QStringLiteral("Stretch"));
        form->save();
        passTime(60);
        ASSERT_TRUE(settle([this] { return saved().size() == 1; })) << c.rule.toStdString();
        EXPECT_EQ(saved().first().recurrenceEndAt, c.end) << c.rule.toStdString();
        EXPECT_EQ(saved().first().rrule, RecurrenceRule::fromString(c.rule));
    }
}

// The last row does not set a rule itself but opens a second dialog, whose rule reaches the form
// only once it is applied.
TEST_F(TaskFormTest, TheCustomOptionOpensTheCustomRecurrenceDialogAndTakesItsRule)
{
    open(local(2026, 3, 20));
    tap(control("repeatButton"));
    auto *list = root->topRoute()->findChild<ui::OptionList *>();
    ASSERT_NE(list, nullptr);
    tap(list->rows()[7]);
    passTime(200);
    auto *route = qobject_cast<ui::ModalDialogRoute *>(root->topRoute());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->geometryNow().box.size(), QSizeF(320, 360));
    auto *custom = route->findChild<calendar_editor::CustomRecurrenceDialog *>();
    ASSERT_NE(custom, nullptr);
    custom->onIntervalSelected(2);
    // Copied before applying, so that the comparison does not depend on the dialog still being
    // there.
    const RecurrenceRule chosen = custom->rule();
    ASSERT_TRUE(custom->applyCustomRecurrence());
    passTime(200);
    EXPECT_EQ(form->rule(), chosen);
    EXPECT_EQ(chipText("repeatChip"), recurrenceRuleText(chosen));
}

// Positions scale with the zoom, so the 12 pixel inset becomes 18 at 1.5. The border is sampled
// halfway along the top edge, away from the corners.
TEST_F(TaskFormTest, TheBoxFollowsZoomAndTheme)
{
    open(local(2026, 3, 20));
    const QPoint titleAt = form->titleField()->pos();
    EXPECT_EQ(titleAt, QPoint(12, 12));
    const QColor lightBorder = grab(form).pixelColor(form->width() / 2, 0);
    EXPECT_TRUE(colorNear(lightBorder, ui::themeOutlineColor(), 40));
    ui::UiMetrics::instance().setZoom(1.5);
    flush();
    EXPECT_EQ(form->titleField()->pos(), QPoint(18, 18));
    ui::UiGlobals::setThemeMode(ui::ThemeMode::dark);
    flush();
    EXPECT_TRUE(colorNear(grab(form).pixelColor(form->width() / 2, 0), ui::themeOutlineColor(), 40));
    // Shows that the outline really differs between the themes. Without this, a border still
    // painted in the light colour could pass the wider tolerance of 40 above.
    EXPECT_FALSE(colorNear(lightBorder, ui::themeOutlineColor(), 10));
}

} // namespace
} // namespace quorin::test
