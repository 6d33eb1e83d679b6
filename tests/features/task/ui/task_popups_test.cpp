#include "tests/features/task/ui/task_detail_fixture.h"

#include "app/features/task/ui/create_event_or_task_popup.h"
#include "app/features/task/ui/task_detail_popup.h"
#include "app/features/task/ui/task_edit_dialog.h"
#include "app/features/task/ui/task_editor_popup.h"
#include "app/features/task/ui/task_popup_sides.h"
#include "app/features/task/ui/task_popup_values.h"
#include "app/ui/dialogs.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"

#include <QPlainTextEdit>
#include <QTextEdit>

using namespace quorin;
using namespace quorin::test;
using namespace std::chrono_literals;

namespace {

// Hour and minute default to 0, so at(2026, 3, 10) is the midnight that all-day dates use.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// The end is exclusive: 10 March and 11 March as arguments make a task that lasts only the 10th.
TaskEntity allDayTask(const QString &id, QDate first, QDate dayAfterLast)
{
    TaskEntity task = timedTask(id, at(first.year(), first.month(), first.day()), QStringLiteral("Pack for the trip"));
    task.endAt = QDateTime(dayAfterLast, QTime(0, 0), Qt::LocalTime);
    task.isAllDay = true;
    return task;
}

// Only the user is set. Everything else keeps its default, including the length of one hour that
// the undated test expects.
task::TaskUserSettings userSettings()
{
    task::TaskUserSettings settings;
    settings.userId = QStringLiteral("user-ann");
    return settings;
}

} // namespace

TEST(TaskPopupValues, OpeningPutsTheTaskOnTheShownOccurrence)
{
    const QDateTime now = at(2026, 3, 16, 10, 7);
    // Dates as the screens show them (no sample offset).
    task::TaskPopupOpening allDay;
    allDay.task = allDayTask(QStringLiteral("a"), QDate(2026, 3, 10), QDate(2026, 3, 11));
    allDay.task->locallyChanged = true;
    allDay.occurrenceDate = at(2026, 3, 10);
    task::TaskPopupValues values = task::openTaskPopup(allDay, userSettings(), now);
    // The stored end, 11 March 00:00, becomes the 10th on opening, and saving adds the day again.
    // The two conversions must stay exact opposites, or each open and save would shorten or
    // lengthen the task.
    EXPECT_EQ(values.start, at(2026, 3, 10));
    EXPECT_EQ(values.end, at(2026, 3, 10)) << "inside the popup an all-day end is the last day";
    EXPECT_TRUE(values.allDay);
    values.changed = true;
    EXPECT_EQ(task::taskPopupSaved(values, allDay.task, std::nullopt, std::nullopt, userSettings(), now).endAt,
              at(2026, 3, 11))
        << "and it is stored as the day after";

    task::TaskPopupOpening sameDay = allDay;
    // An all-day task whose end is a time on its own first day. Taking a day off here would put
    // the end on 9 March, before the start, so it stays as it is.
    sameDay.task->endAt = at(2026, 3, 10, 18);
    EXPECT_EQ(task::openTaskPopup(sameDay, userSettings(), now).end, at(2026, 3, 10, 18));

    task::TaskPopupOpening occurrence;
    occurrence.task = recurringTask(QStringLiteral("m"), at(2026, 3, 1, 22), QStringLiteral("FREQ=DAILY"));
    // The series' first occurrence lasts 90 minutes. Opened on 5 March, the popup takes its start
    // from the occurrence date and adds that length: 22:00 to 23:30.
    occurrence.task->endAt = at(2026, 3, 1, 23, 30);
    occurrence.task->locallyChanged = true;
    occurrence.occurrenceDate = at(2026, 3, 5, 22);
    values = task::openTaskPopup(occurrence, userSettings(), now);
    EXPECT_EQ(values.start, at(2026, 3, 5, 22));
    EXPECT_EQ(values.end, at(2026, 3, 5, 23, 30));
    EXPECT_FALSE(values.allDay);
}

TEST(TaskPopupValues, AnUndatedTaskIsNotMovedToTheYearOneThousand)
{
    // The inbox chip hands an undated task its shown date, the placeholder of undated
    // tasks; the popup keeps the default start of a new date instead.
    const QDateTime now = at(2026, 3, 16, 10, 7);
    TaskEntity undated = timedTask(QStringLiteral("u"), now, QStringLiteral("Read the contract"));
    undated.startAt.reset();
    undated.endAt.reset();
    task::TaskPopupOpening opening;
    opening.task = undated;
    opening.occurrenceDate = taskDisplayStart(undated);
    // Makes sure the placeholder date is really what goes in; with an ordinary date the checks
    // below would not test this case.
    ASSERT_EQ(opening.occurrenceDate->date().year(), 1000);
    const task::TaskPopupValues values = task::openTaskPopup(opening, userSettings(), now);
    // 10:07 is moved up to the next quarter of an hour, 10:15, and the end follows one hour later.
    EXPECT_EQ(values.start, at(2026, 3, 16, 10, 15));
    EXPECT_EQ(values.end, at(2026, 3, 16, 11, 15));
    task::TaskPopupValues edited = values;
    edited.changed = true;
    const TaskEntity saved = task::taskPopupSaved(edited, undated, std::nullopt, std::nullopt, userSettings(), now);
    // Saving must also use the popup's default date, so that the placeholder year does not come
    // back through the original task.
    EXPECT_EQ(saved.startAt->date().year(), 2026);
}

TEST(TaskPopupValues, ASuggestedDescriptionBecomesOneLine)
{
    // Zero-width marks, line breaks, a tab and several kinds of wide or non-breaking space are
    // mixed in. Each run between words ends as one plain space, and nothing is left at either end.
    EXPECT_EQ(task::cleanSuggestedDescription(QStringLiteral(" Hello\u200B\u200B team,\n\n\tthe\u00A0plan\u202Fis\u3000set \uFEFF")),
              QStringLiteral("Hello team, the plan is set"));
    // A missing suggestion gives an empty string, so the caller needs no case of its own for it.
    EXPECT_EQ(task::cleanSuggestedDescription(std::nullopt), QString());
}

TEST(TaskPopupValues, TheStatusOfAMastersOccurrenceGoesToItsStoredRow)
{
    TaskEntity master = recurringTask(QStringLiteral("m"), at(2026, 3, 1, 9), QStringLiteral("FREQ=DAILY"));
    // The occurrence dates make the series stand for its showing on 5 March. The row below is the
    // stored task for that day and points back to the series through recurringTaskId.
    master.occurrenceStart = at(2026, 3, 5, 9);
    master.occurrenceEnd = at(2026, 3, 5, 10);
    TaskEntity row = timedTask(QStringLiteral("row"), at(2026, 3, 5, 9));
    row.recurringTaskId = QStringLiteral("m");
    row.status = TaskStatus::done;
    row.locallyChanged = true;
    EXPECT_EQ(task::taskPopupStatusTarget(master, TaskStatus::none, {})->id, QStringLiteral("m"));
    // There is no stored row for the day yet, so there is no target. Returning the series here
    // would mark every one of its days as done.
    EXPECT_FALSE(task::taskPopupStatusTarget(master, TaskStatus::done, {}).has_value());
    EXPECT_EQ(task::taskPopupStatusTarget(master, TaskStatus::done, {row})->id, QStringLiteral("row"));
    const TaskEntity plain = timedTask(QStringLiteral("p"), at(2026, 3, 5, 9));
    // A task that does not repeat is its own target and comes back with the new status already
    // set.
    EXPECT_EQ(task::taskPopupStatusTarget(plain, TaskStatus::done, {})->status, TaskStatus::done);
}

// Opens popups over the fixture's host and keeps the route of the latest detail popup, which
// clickOutside() needs. Popups left open by a test are closed at the end.
class TaskPopupTest : public TaskDetailFixture {
protected:
    void TearDown() override
    {
        // Closing a popup can store its edits, so this comes before the base fixture takes down
        // its own set-up.
        closeAll();
        TaskDetailFixture::TearDown();
    }

    void closeAll()
    {
        for (ui::Route *route : root->findChildren<ui::Route *>()) {
            // Leaves the host's own route alone, skips those already closed, and closes only
            // routes that hold a detail popup.
            if (route->page() != host && !route->isClosed() && route->findChild<QWidget *>(QStringLiteral("task_detail_popup")))
                route->close();
        }
        QCoreApplication::processEvents();
    }

    task::TaskDetailPopup *openPopup(const TaskEntity &task, const QDateTime &occurrence,
                                     TabType tab = TabType::home)
    {
        route = task::showTaskDetailPopup(*container, place(), task,
                                          occurrence, tab, CalendarTaskEditSourceType::editOriginal);
        QCoreApplication::processEvents();
        // Null when no route was opened or it holds no popup, so the tests check the result before
        // using it.
        return route ? route->findChild<task::TaskDetailPopup *>() : nullptr;
    }

    task::TaskPopupPlace place() const
    {
        task::TaskPopupPlace place;
        // The anchor sits near the top left of the host, away from the bottom right corner that
        // clickOutside() clicks.
        place.anchor = host;
        place.anchorRect = QRect(40, 40, 120, 30);
        return place;
    }

    // A click on the barrier outside the popup.
    void clickOutside()
    {
        // Inside a helper this leaves only the helper; the test that called it goes on, marked as
        // failed.
        ASSERT_TRUE(route);
        QTest::mouseClick(route.data(), Qt::LeftButton, Qt::NoModifier, QPoint(route->width() - 5, route->height() - 5));
        QCoreApplication::processEvents();
    }

    // Turns null by itself once the route is destroyed, which can happen at any time after
    // closing.
    QPointer<ui::DismissBarrierRoute> route;
};

TEST_F(TaskPopupTest, AnEditIsStoredWhenThePopupClosesAndCancelStoresNothing)
{
    const TaskEntity task = timedTask(QStringLiteral("t1"), at(2026, 3, 18, 9), QStringLiteral("Book the venue"));
    showEverywhere({task});
    task::TaskDetailPopup *popup = openPopup(task, at(2026, 3, 18, 9));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->titleField()->toPlainText(), QStringLiteral("Book the venue"));
    // Both ends fall on the same day, so the date is shown once and the end is only a time.
    EXPECT_EQ(popup->dateChipTexts(), (QStringList{"Wed, Mar 18", "9 AM", "to", "10 AM"}));
    EXPECT_EQ(popup->statusText(), QStringLiteral("Mark done"));
    typeInto(popup->titleField(), QStringLiteral(" and caterer"));
    // Gives a save that comes too early the time to appear; checking at once could miss it.
    spin(100ms);
    EXPECT_TRUE(savedTasks().isEmpty()) << "nothing is stored while the popup is open";
    clickOutside();
    ASSERT_TRUE(settle([&] { return !savedTasks().isEmpty(); }));
    EXPECT_EQ(savedTasks().first().title, QStringLiteral("Book the venue and caterer"));
    EXPECT_EQ(savedTasks().first().startAt, at(2026, 3, 18, 9));

    // Escape in the title after edits: nothing more is stored.
    const qsizetype before = savedTasks().size();
    popup = openPopup(task, at(2026, 3, 18, 9));
    ASSERT_NE(popup, nullptr);
    typeInto(popup->titleField(), QStringLiteral("!"));
    QTest::keyClick(popup->titleField(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    // Either state is fine: the route may already be destroyed, or closed and still waiting for
    // its deletion.
    EXPECT_TRUE(!route || route->isClosed());
    spin(150ms);
    // The first part of the test has stored something, so the count is compared rather than
    // checked for zero.
    EXPECT_EQ(savedTasks().size(), before);

    // The Cancel control after a colour change: nothing either.
    popup = openPopup(task, at(2026, 3, 18, 9));
    // Uses a change other than the title, so that Cancel is shown to drop more than typed text.
    popup->pickColor(QColor(0x00, 0x96, 0x88));
    clickOn(popup->control(QStringLiteral("task_popup_cancel")));
    spin(150ms);
    EXPECT_EQ(savedTasks().size(), before);
}

TEST_F(TaskPopupTest, DuplicateStoresTheEditsAsANewTaskAndLeavesTheFirstAsItWas)
{
    const TaskEntity task = timedTask(QStringLiteral("t1"), at(2026, 3, 18, 9), QStringLiteral("Book the venue"));
    showEverywhere({task});
    task::TaskDetailPopup *popup = openPopup(task, at(2026, 3, 18, 9));
    ASSERT_NE(popup, nullptr);
    // Changed but not yet saved when Duplicate is clicked: the text must go to the copy and not to
    // the first task.
    popup->titleField()->setPlainText(QStringLiteral("Book the second venue"));
    clickOn(popup->control(QStringLiteral("task_popup_duplicate")));
    ASSERT_TRUE(settle([&] { return !savedTasks().isEmpty(); }));
    // After the first save, waits for a possible second one, which would be the edited original
    // being stored on closing.
    spin(100ms);
    ASSERT_EQ(savedTasks().size(), 1);
    EXPECT_NE(savedTasks().first().id, task.id);
    EXPECT_EQ(savedTasks().first().title, QStringLiteral("Book the second venue"));
    EXPECT_EQ(remote->stored.value(QStringLiteral("t1")).title, QStringLiteral("Book the venue"));
}

TEST_F(TaskPopupTest, MarkDoneTurnsTheControlAndStoresTheStatus)
{
    const TaskEntity task = timedTask(QStringLiteral("t1"), at(2026, 3, 18, 9), QStringLiteral("Book the venue"));
    showEverywhere({task});
    task::TaskDetailPopup *popup = openPopup(task, at(2026, 3, 18, 9));
    ASSERT_NE(popup, nullptr);
    clickOn(popup->control(QStringLiteral("task_popup_status")));
    // Waits for the control and for the store separately, as they need not change at the same
    // moment. The popup is never closed here, so a status change does not wait for closing as
    // other edits do.
    ASSERT_TRUE(settle([&] { return popup->statusText() == QStringLiteral("Mark undone"); }));
    ASSERT_TRUE(settle([&] { return remote->stored.value(QStringLiteral("t1")).status == TaskStatus::done; }));
}

TEST_F(TaskPopupTest, ANewTaskWithoutTitleIsNotStoredButOneFromAMailTakesItsSubject)
{
    // clickOutside() works on the fixture's own route, while these popups return theirs directly,
    // so the click on the barrier is repeated here.
    auto closeCreate = [&](ui::DismissBarrierRoute *shown) {
        ASSERT_NE(shown, nullptr);
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, QPoint(shown->width() - 5, shown->height() - 5));
        QCoreApplication::processEvents();
    };
    task::CreateEventOrTaskInputs dragged;
    dragged.start = at(2026, 3, 18, 9);
    dragged.end = at(2026, 3, 18, 10);
    dragged.sourceType = CalendarTaskEditSourceType::drag;
    int closed = 0;
    // Counts in a local variable by reference, so the popup has to be gone before the test
    // returns; the wait for closed == 1 sees to that.
    dragged.onClosed = [&] { ++closed; };
    ui::DismissBarrierRoute *shown = task::showCreateEventOrTaskPopup(*container, place(), dragged);
    QCoreApplication::processEvents();
    auto *popup = shown->findChild<task::CreateEventOrTaskPopup *>();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->hasSwitch()) << "no event side was handed in";
    EXPECT_TRUE(popup->showsTask());
    closeCreate(shown);
    spin(150ms);
    EXPECT_TRUE(savedTasks().isEmpty());
    ASSERT_TRUE(settle([&] { return closed == 1; }));

    LinkedMailEntity mail;
    mail.threadId = QStringLiteral("thread-7");
    mail.messageId = QStringLiteral("message-7");
    mail.title = QStringLiteral("Quarterly report");
    task::CreateEventOrTaskInputs fromMail;
    fromMail.isAllDay = true;
    fromMail.start = at(2026, 3, 16);
    fromMail.end = at(2026, 3, 17);
    fromMail.tabType = TabType::mail;
    fromMail.sourceType = CalendarTaskEditSourceType::mail;
    fromMail.suggestedTitle = QStringLiteral("Quarterly report");
    fromMail.suggestedDescription = QStringLiteral("Numbers\n\nattached");
    // The link to the mail is handed over apart from the suggested texts and must end up on the
    // stored task.
    fromMail.linkedMail = mail;
    shown = task::showCreateEventOrTaskPopup(*container, place(), fromMail);
    QCoreApplication::processEvents();
    closeCreate(shown);
    // Nothing is typed in this popup. The suggested title alone is enough for the task to be
    // stored, unlike the empty one above.
    ASSERT_TRUE(settle([&] { return !savedTasks().isEmpty(); }));
    const TaskEntity saved = savedTasks().first();
    EXPECT_EQ(saved.title, QStringLiteral("Quarterly report"));
    EXPECT_EQ(saved.description, QStringLiteral("Numbers attached"));
    EXPECT_EQ(saved.isAllDay, true);
    EXPECT_EQ(saved.startAt, at(2026, 3, 16));
    // The end goes in as the day after, is held as the last day while the popup is open, and comes
    // out as the day after again.
    EXPECT_EQ(saved.endAt, at(2026, 3, 17));
    ASSERT_EQ(saved.mails().size(), 1);
    EXPECT_EQ(saved.mails().first().threadId, QStringLiteral("thread-7"));
}

namespace {

// The program's event side as a test sees it: a widget per popup, the fields it was
// made with, and a draft it reports.
struct FakeEventSide {
    // Grows by one with every widget built, so its size also tells how often the event side was
    // created.
    QList<task::EventDraftFields> made;
    // Holds the callbacks of the latest popup. The tests call onDraftChanged and close from here
    // in the role of the event side.
    task::EventPopupSettings lastSettings;
    QList<task::EventDraftFields> stored;
    bool canDraft = true;

    task::EventPopupSide side()
    {
        task::EventPopupSide side;
        // Reads the flag anew on each call, so a test can change canDraft after handing the side
        // over. The callbacks all keep a pointer to this object, which must therefore outlive the
        // popups.
        side.canDraft = [this] { return canDraft; };
        side.makePopup = [this](const task::EventDraftFields &fields, const task::EventPopupSettings &settings) {
            made.append(fields);
            lastSettings = settings;
            // Created without a parent, so whoever receives it has to take ownership. The minimum
            // height gives the otherwise empty widget a visible size.
            auto *widget = new QWidget;
            widget->setObjectName(QStringLiteral("fake_event_popup"));
            widget->setMinimumHeight(80);
            return widget;
        };
        // Records the fields the last widget was made with, not a draft reported later, and needs
        // at least one widget to have been made.
        side.storeOnClose = [this](QWidget *) { stored.append(made.last()); };
        return side;
    }
};

} // namespace

TEST_F(TaskPopupTest, TheSwitchCarriesTitleAndRuleAcrossAndTheTaskKeepsItsColourAndReminders)
{
    FakeEventSide events;
    // Set before the popup is shown, because whether it offers a switch depends on this side.
    container->read(task::taskPopupSidesProvider)->eventPopup = events.side();
    task::CreateEventOrTaskInputs inputs;
    inputs.start = at(2026, 3, 18, 9);
    inputs.end = at(2026, 3, 18, 10);
    QList<bool> types;
    inputs.onTypeChanged = [&](bool isTask) { types.append(isTask); };
    ui::DismissBarrierRoute *shown =
        task::showCreateEventOrTaskPopup(*container, place(), inputs);
    QCoreApplication::processEvents();
    auto *popup = shown->findChild<task::CreateEventOrTaskPopup *>();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->hasSwitch());
    // The callback already runs once on opening, so a listener knows the first side without
    // asking.
    EXPECT_EQ(types, QList<bool>{true});
    ASSERT_NE(popup->taskSide(), nullptr);
    typeInto(popup->taskSide()->titleField(), QStringLiteral("Plan the offsite"));
    // The fields checked on the event side have no use for these two, so the popup itself must
    // keep them until the switch back.
    popup->taskSide()->pickColor(QColor(0x00, 0x96, 0x88));
    popup->taskSide()->addReminderOption(TaskReminderOptionType::tenMinutesBefore);

    clickOn(popup->eventButton());
    EXPECT_FALSE(popup->showsTask());
    ASSERT_EQ(events.made.size(), 1);
    EXPECT_EQ(events.made.last().title, QStringLiteral("Plan the offsite"));
    EXPECT_EQ(events.made.last().start, at(2026, 3, 18, 9));
    // The typed title counts as a change, and the new side is told so although nobody has touched
    // it yet.
    EXPECT_TRUE(events.lastSettings.hasChanges);
    // A plain processEvents() does not run deferred deletions here, so they are sent by hand
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(popup->taskSide(), nullptr) << "the hidden side is torn down";

    // The event popup reports a weekly draft with another title.
    task::EventDraftFields draft = events.made.last();
    draft.title = QStringLiteral("Offsite");
    draft.rule = RecurrenceRule::fromString(QStringLiteral("FREQ=WEEKLY"));
    draft.start = at(2026, 3, 19, 14);
    draft.end = at(2026, 3, 19, 15, 30);
    // Plays the event popup reporting its edits. Nothing else tells the task side about the new
    // title, rule and times.
    events.lastSettings.onDraftChanged(draft);

    QCoreApplication::processEvents();
    clickOn(popup->taskButton());
    ASSERT_TRUE(popup->showsTask());
    ASSERT_NE(popup->taskSide(), nullptr);
    EXPECT_EQ(popup->taskSide()->titleField()->toPlainText(), QStringLiteral("Offsite"));
    EXPECT_EQ(popup->taskSide()->values().rule, RecurrenceRule::fromString(QStringLiteral("FREQ=WEEKLY")));
    EXPECT_EQ(popup->taskSide()->values().start, at(2026, 3, 19, 14)) << "the day moved on the event side stays";
    EXPECT_EQ(popup->taskSide()->values().end, at(2026, 3, 19, 15, 30));
    EXPECT_EQ(popup->taskSide()->values().color, QColor(0x00, 0x96, 0x88));
    EXPECT_EQ(popup->taskSide()->values().reminders, (QList<TaskReminder>{{QStringLiteral("push"), 10}}));
    // One entry for opening and one for each of the two switches.
    EXPECT_EQ(types, (QList<bool>{true, false, true}));

    // Closing on the task side stores the task, never the event.
    shown->close();
    ASSERT_TRUE(settle([&] { return !savedTasks().isEmpty(); }));
    EXPECT_EQ(savedTasks().first().title, QStringLiteral("Offsite"));
    EXPECT_TRUE(events.stored.isEmpty());
}

TEST_F(TaskPopupTest, WithoutACalendarToDraftOnThereIsNoSwitchAndClosingOnTheEventSideStoresTheEvent)
{
    FakeEventSide events;
    events.canDraft = false;
    container->read(task::taskPopupSidesProvider)->eventPopup = events.side();
    task::CreateEventOrTaskInputs inputs;
    // Asks for the event side, but without a calendar to draft on the popup falls back to the
    // task.
    inputs.isEvent = true;
    inputs.start = at(2026, 3, 18, 9);
    inputs.end = at(2026, 3, 18, 10);
    ui::DismissBarrierRoute *shown =
        task::showCreateEventOrTaskPopup(*container, place(), inputs);
    QCoreApplication::processEvents();
    auto *popup = shown->findChild<task::CreateEventOrTaskPopup *>();
    EXPECT_FALSE(popup->hasSwitch());
    EXPECT_TRUE(popup->showsTask());
    EXPECT_EQ(popup->eventButton(), nullptr);
    shown->close();
    QCoreApplication::processEvents();

    // The same inputs are opened again with only this flag changed, so the difference in the
    // result comes from it alone.
    events.canDraft = true;
    shown = task::showCreateEventOrTaskPopup(*container, place(), inputs);
    QCoreApplication::processEvents();
    popup = shown->findChild<task::CreateEventOrTaskPopup *>();
    EXPECT_FALSE(popup->showsTask());
    EXPECT_NE(popup->eventSide(), nullptr);
    // Closes through the callback given to the event side, the way its own controls would, instead
    // of through the route.
    events.lastSettings.close(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(events.stored.size(), 1);
    spin(100ms);
    EXPECT_TRUE(savedTasks().isEmpty());
}

TEST_F(TaskPopupTest, TheEditorPopupKeepsWhatWasTypedAcrossTheSwitchAndHidesItWithoutAnAccount)
{
    // The account check reads this variable by reference, so changing it later acts on editors
    // opened from then on.
    bool connected = false;
    QList<task::EventEditorFields> made;
    task::EventEditorSettings editorSettings;
    auto sides = container->read(task::taskPopupSidesProvider);
    sides->eventEditor.hasCalendarAccount = [&] { return connected; };
    sides->eventEditor.makeEditor = [&](const task::EventEditorFields &fields, const task::EventEditorSettings &settings) {
        made.append(fields);
        editorSettings = settings;
        auto *editor = new QWidget;
        if (settings.header)
            settings.header->setParent(editor);
        return editor;
    };
    task::TaskEditorPopupInputs inputs;
    inputs.start = at(2026, 3, 16);
    inputs.end = at(2026, 3, 16);
    inputs.suggestedTitle = QStringLiteral("Quarterly report");
    inputs.suggestedDescription = QStringLiteral("Numbers\nattached");

    // Both popups are local objects with host as parent. That is sound because they are destroyed
    // at the end of the test, before host, and so leave its list of children in time.
    task::TaskEditorPopup alone(*container, inputs, host);
    EXPECT_FALSE(alone.hasSwitch());
    EXPECT_EQ(alone.eventButton(), nullptr);
    // Called directly, since there is no button to click: the request itself must do nothing
    // without an account.
    alone.switchToEvent();
    EXPECT_TRUE(alone.showsTask()) << "without an account the dialog keeps its editor";

    connected = true;
    task::TaskEditorPopup popup(*container, inputs, host);
    popup.show();
    ASSERT_TRUE(popup.hasSwitch());
    auto *taskEditor = qobject_cast<task::TaskEditDialog *>(popup.editor());
    ASSERT_NE(taskEditor, nullptr);
    EXPECT_EQ(taskEditor->description(), QStringLiteral("Numbers attached"));
    taskEditor->titleField()->setPlainText(QStringLiteral("Send the report"));
    clickOn(popup.eventButton());
    ASSERT_FALSE(popup.showsTask());
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.last().title, QStringLiteral("Send the report"));
    EXPECT_EQ(made.last().description, QStringLiteral("Numbers attached"));
    // A task has no calendar, so the popup has to remember this choice itself while the task
    // editor is shown.
    editorSettings.onCalendarChanged(QStringLiteral("work-calendar"));
    editorSettings.onTitleChanged(QStringLiteral("Send the quarterly report"));
    QCoreApplication::processEvents();
    clickOn(popup.taskButton());
    // Fetched again, because each switch builds a new editor and the earlier pointer must not be
    // used any more.
    taskEditor = qobject_cast<task::TaskEditDialog *>(popup.editor());
    ASSERT_NE(taskEditor, nullptr);
    EXPECT_EQ(taskEditor->title(), QStringLiteral("Send the quarterly report"));
    QCoreApplication::processEvents();
    clickOn(popup.eventButton());
    ASSERT_EQ(made.size(), 2);
    // The second event editor starts from the remembered calendar, although the task editor in
    // between never showed it.
    EXPECT_EQ(made.last().calendarKey, QStringLiteral("work-calendar"));
}
