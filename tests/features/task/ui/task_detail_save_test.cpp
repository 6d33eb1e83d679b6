/*
 * Checks when the detail screen writes a task and what it writes. A plain task's change goes out
 * by itself after a 50 ms pause or at once when the screen is left, text goes out when its field
 * loses the focus, and a recurring task waits for its button or for leaving the tab, then asks for
 * the scope. The tests seed both lists and the backend, open the screen, act on it and poll with
 * settle until the recorded writes show the result. To show that nothing is written, they spin for
 * longer than the delay concerned before looking.
 */
#include "tests/features/task/ui/task_detail_fixture.h"

#include "app/ui/quorin_button.h"

#include <QElapsedTimer>

using namespace quorin;
using namespace quorin::test;
using namespace std::chrono_literals;

namespace {

const QDateTime kStart(QDate(2026, 3, 18), QTime(9, 0), Qt::LocalTime);
// The three colours differ from each other and from the one listed() gives, so picking any of them
// is a real change to the opened task.
const QColor kTeal(0x00, 0x96, 0x88);
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kPink(0xE9, 0x1E, 0x63);

// A task as the list pane hands it over: its dates also as occurrence dates.
TaskEntity listed(TaskEntity task)
{
    task.occurrenceStart = task.startAt;
    task.occurrenceEnd = task.endAt;
    task.backgroundColor = QColor(0x3F, 0x51, 0xB5);
    return task;
}

// Holds one task for each way of saving: the plain one stores its changes unasked, the series
// holds them back until a scope can be asked for.
class TaskDetailSaveTest : public TaskDetailFixture {
protected:
    void SetUp() override
    {
        TaskDetailFixture::SetUp();
        plain = listed(timedTask(QStringLiteral("t-plain"), kStart, QStringLiteral("Book the venue")));
        series = listed(recurringTask(QStringLiteral("t-series"), kStart, QStringLiteral("FREQ=DAILY")));
    }

    TaskEntity plain;
    TaskEntity series;
};

TEST_F(TaskDetailSaveTest, APlainTasksChangeIsStoredOnce50MsAfterTheLastOne)
{
    showEverywhere({plain});
    open(plain);
    // Three changes 20 ms apart. On a loaded machine a spin can outlast the 50 ms: a gap
    // that long ends a save of its own, so the saves expected follow the gaps measured
    // (a gap within a few milliseconds of 50 may go either way).
    QElapsedTimer clock;
    clock.start();
    QList<qint64> changedAt;
    screen->pickColor(kTeal);
    changedAt << clock.elapsed();
    spin(20ms);
    screen->pickColor(kAmber);
    changedAt << clock.elapsed();
    spin(20ms);
    screen->pickColor(kPink);
    changedAt << clock.elapsed();
    // One save is certain, the one after the last change. A gap above 53 ms surely adds another
    // and a gap of 47 ms or more possibly does. Gaps of 21 and 60 ms give exactly 2 saves; gaps of
    // 21 and 49 ms give 1 or 2.
    int fewest = 1;
    int most = 1;
    for (int i = 1; i < changedAt.size(); ++i) {
        const qint64 gap = changedAt.at(i) - changedAt.at(i - 1);
        fewest += gap > 53 ? 1 : 0;
        most += gap >= 47 ? 1 : 0;
    }
    // Normally this still ends inside the 50 ms after the last change. The check below runs only
    // if the clock confirms it, and allows one save fewer than the maximum, since the last change
    // cannot have been stored yet: with two short gaps, none at all.
    spin(30ms);
    // Nothing runs between the clock's reading and the look at the store.
    if (clock.elapsed() - changedAt.last() < 50)
        EXPECT_LE(savedTasks().size(), most - 1) << "saved before 50 ms had passed since the last change";
    ASSERT_TRUE(settle([&] { return savedTasks().size() >= fewest; }));
    // Time for a surplus save to turn up, without which the upper bound would be checked too
    // early.
    spin(100ms);
    ASSERT_GE(savedTasks().size(), fewest);
    ASSERT_LE(savedTasks().size(), most);
    const TaskEntity saved = savedTasks().last();
    EXPECT_EQ(saved.id, plain.id);
    EXPECT_EQ(saved.backgroundColor, kPink);
    EXPECT_EQ(saved.title, plain.title);
    EXPECT_EQ(saved.startAt, kStart);
    EXPECT_EQ(saved.endAt, kStart.addSecs(3600));
    // Without a rule the recurrence ends with the task itself, here one hour after its start.
    EXPECT_EQ(saved.recurrenceEndAt, kStart.addSecs(3600));
    EXPECT_EQ(saved.ownerId, QStringLiteral("user-ann"));
    EXPECT_EQ(remote->stored.value(QStringLiteral("t-plain")).backgroundColor, kPink);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TaskDetailSaveTest, AChangeJustBeforeTheScreenGoesIsStoredAllTheSame)
{
    // Three ways of leaving with a save still pending. Only the back button is expected to call
    // the close handler.
    const struct {
        const char *name;
        std::function<void()> leave;
        bool closes;
    } cases[] = {
        {"destroyed", [this] { delete screen.data(); }, false},
        {"back", [this] { clickOn(screen->headerAction(QStringLiteral("task_detail_back"))); }, true},
        {"another tab", [] { shellNotifiers().currentTab.setValue(TabType::calendar); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs on a fresh fixture by calling SetUp and TearDown by hand. The framework
        // makes its own calls around the whole test as well, so both have to stand being run twice
        // in a row.
        SetUp();
        showEverywhere({plain});
        open(plain);
        screen->pickColor(kTeal);
        c.leave();
        // Well inside the 50 ms: the write must already be on its way.
        QCoreApplication::processEvents();
        ASSERT_EQ(savedTasks().size(), 1);
        EXPECT_EQ(savedTasks().first().backgroundColor, kTeal);
        EXPECT_EQ(closes, c.closes ? 1 : 0);
        // Longer than the 50 ms delay, so a timer left running after the early write would show up
        // as a second save.
        spin(80ms);
        EXPECT_EQ(savedTasks().size(), 1) << "stored twice";
        TearDown();
    }
}

TEST_F(TaskDetailSaveTest, RecurringChangesWaitForSaveRecurringChangesAndAskTheScope)
{
    showEverywhere({series});
    open(series);
    EXPECT_EQ(screen->saveRecurringButton(), nullptr) << "shown while nothing differs from the opened task";
    screen->pickColor(kTeal);
    // Longer than the calendar's wait before it asks the scope of a change.
    spin(std::chrono::milliseconds(CalendarTaskListController::kScopeQuestionDelayMs + 150));
    EXPECT_TRUE(remote->writes.isEmpty());
    EXPECT_EQ(scopeQuestions, 0) << "a recurring change was saved before it was asked for";
    ASSERT_NE(screen->saveRecurringButton(), nullptr);

    // The answer is set before the click, because the question comes up while the save that the
    // click starts is under way.
    scopeAnswer = RecurringTaskEditType::allTasks;
    clickOn(screen->saveRecurringButton());
    // The click has been delivered and its events processed, yet the screen is still open; closing
    // follows a little later.
    EXPECT_EQ(closes, 0) << "closed before its save started";
    ASSERT_TRUE(settle([&] { return closes == 1; }));
    ASSERT_TRUE(settle([&] { return scopeQuestions == 1 && !savedTasks().isEmpty(); }));
    EXPECT_EQ(remote->stored.value(QStringLiteral("t-series")).backgroundColor, kTeal);
    EXPECT_EQ(remote->stored.value(QStringLiteral("t-series")).rrule, series.rrule);
}

// Leaving the tab saves like the button does, so the question comes without a click. No answer is
// set here, and an unanswered question must leave the backend untouched.
TEST_F(TaskDetailSaveTest, LeavingTheTabWithRecurringChangesAsksTheScope)
{
    showEverywhere({series});
    open(series);
    screen->pickColor(kAmber);
    shellNotifiers().currentTab.setValue(TabType::mail);
    ASSERT_TRUE(settle([&] { return scopeQuestions == 1; }));
    EXPECT_TRUE(remote->writes.isEmpty()) << "no scope was chosen";
}

TEST_F(TaskDetailSaveTest, DuplicateStoresACopyAndLaterEditsChangeOnlyTheCopy)
{
    showEverywhere({plain});
    open(plain);
    // From this click on the screen edits the copy; the second half of the test depends on that
    // switch.
    clickOn(screen->headerAction(QStringLiteral("task_detail_duplicate")));
    ASSERT_TRUE(settle([&] { return savedTasks().size() == 1; }));
    const TaskEntity copy = savedTasks().first();
    ASSERT_TRUE(copy.id);
    EXPECT_NE(copy.id, plain.id);
    EXPECT_EQ(copy.title, plain.title);
    EXPECT_EQ(copy.startAt, plain.startAt);
    EXPECT_EQ(copy.endAt, plain.endAt);
    EXPECT_EQ(copy.createdAt, plain.createdAt);
    EXPECT_EQ(copy.backgroundColor, plain.backgroundColor);
    EXPECT_EQ(remote->stored.value(QStringLiteral("t-plain")).title, plain.title);
    // The copy is a new task beside the first, not a replacement of it.
    ASSERT_TRUE(settle([&] { return calendarTasks->tasks().size() == 2; }));
    QStringList shownIds;
    for (const TaskEntity &task : calendarTasks->tasks())
        shownIds << task.id.value_or(QString());
    EXPECT_TRUE(shownIds.contains(QStringLiteral("t-plain")));
    EXPECT_TRUE(shownIds.contains(*copy.id));

    typeInto(screen->titleField(), QStringLiteral(" twice"));
    // Dropping the focus is what stores the typed text; without it the second save would not come.
    screen->titleField()->clearFocus();
    ASSERT_TRUE(settle([&] { return savedTasks().size() == 2; }));
    EXPECT_EQ(savedTasks().last().id, copy.id);
    EXPECT_EQ(savedTasks().last().title, QStringLiteral("Book the venue twice"));
    EXPECT_EQ(remote->stored.value(QStringLiteral("t-plain")).title, plain.title);
    // Two records: the original under its old title and the copy under the new one. The second
    // save replaced the copy's first version instead of adding a third task.
    EXPECT_EQ(remote->stored.size(), 2);
}

TEST_F(TaskDetailSaveTest, DeleteRemovesThePlainTaskWithoutAMessage)
{
    showEverywhere({plain});
    open(plain);
    clickOn(screen->headerAction(QStringLiteral("task_detail_delete")));
    ASSERT_TRUE(settle([&] { return !remote->writes.isEmpty(); }));
    EXPECT_EQ(remote->writes.first().kind, RecordedWrite::Kind::remove);
    EXPECT_FALSE(remote->stored.contains(QStringLiteral("t-plain")));
    EXPECT_TRUE(notices.isEmpty());
    // By the time the removal is recorded, the screen has not called its close handler.
    EXPECT_EQ(closes, 0);
}

TEST_F(TaskDetailSaveTest, TextIsStoredWhenItsFieldLosesTheFocus)
{
    showEverywhere({plain});
    open(plain);
    // Emptied title: stored as "(No title)".
    QPlainTextEdit *title = screen->titleField();
    title->setFocus(Qt::MouseFocusReason);
    title->selectAll();
    QTest::keyClick(title, Qt::Key_Backspace);
    // Longer than the 50 ms after which a picked colour would have been stored, which shows that
    // typing starts no such delay.
    spin(80ms);
    EXPECT_TRUE(savedTasks().isEmpty()) << "typing alone stores nothing";
    QTest::keyClick(title, Qt::Key_Tab);
    EXPECT_TRUE(screen->descriptionField()->hasFocus());
    ASSERT_TRUE(settle([&] { return savedTasks().size() == 1; }));
    EXPECT_EQ(savedTasks().first().title, QStringLiteral("(No title)"));

    // Escape in the description takes the focus away and stores it; the screen stays.
    QTest::keyClicks(screen->descriptionField(), QStringLiteral("Ask for the quote"));
    QTest::keyClick(screen->descriptionField(), Qt::Key_Escape);
    EXPECT_FALSE(screen->descriptionField()->hasFocus());
    ASSERT_TRUE(settle([&] { return savedTasks().size() == 2; }));
    EXPECT_EQ(savedTasks().last().description, QStringLiteral("Ask for the quote"));
    EXPECT_EQ(closes, 0);
}

TEST_F(TaskDetailSaveTest, RemovingTheDatesStoresAnUndatedTaskThroughTheTaskTab)
{
    showEverywhere({plain});
    open(plain);
    screen->removeDates();
    ASSERT_TRUE(settle([&] { return savedTasks().size() == 1; }));
    const TaskEntity saved = savedTasks().first();
    EXPECT_FALSE(saved.startAt);
    EXPECT_FALSE(saved.endAt);
    EXPECT_EQ(saved.recurrenceEndAt, QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::LocalTime));
    // The list has held t-plain with its dates since showEverywhere, so looking for the id alone
    // would succeed at once. The test for an empty start waits for the changed version.
    ASSERT_TRUE(settle([&] {
        return std::any_of(taskList->tasks().cbegin(), taskList->tasks().cend(),
                           [](const TaskEntity &task) { return task.id == "t-plain" && !task.startAt; });
    }));
    EXPECT_EQ(screen->dateChipTexts(), QStringList{QStringLiteral("Set date")});
}

// The same keys mean different things by focus. In the title, Ctrl+Backspace removes a word and
// Escape leaves the field; on the screen itself they delete the task and close the screen.
TEST_F(TaskDetailSaveTest, ShortcutsKeepEditingInsideTheFieldsAndActOutsideThem)
{
    showEverywhere({plain});
    open(plain, true);
    QPlainTextEdit *title = screen->titleField();
    ASSERT_TRUE(title->hasFocus()) << "the reopened screen puts the focus into its title";
    title->moveCursor(QTextCursor::End);
    QTest::keyClick(title, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(title->toPlainText(), QStringLiteral("Book the "));
    spin(80ms);
    EXPECT_TRUE(remote->writes.isEmpty()) << "Ctrl+Backspace in the title deleted the task";

    QTest::keyClick(title, Qt::Key_Escape);
    EXPECT_FALSE(title->hasFocus());
    EXPECT_EQ(closes, 0);
    // Leaving the field stored the shortened title, so one save is on record before the second
    // Escape closes the screen.
    ASSERT_TRUE(settle([&] { return savedTasks().size() == 1; }));
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);

    // The close handler of the fixture just counts, so the screen is still there to take this
    // shortcut.
    QTest::keyClick(screen, Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(settle([&] {
        return std::any_of(remote->writes.cbegin(), remote->writes.cend(),
                           [](const RecordedWrite &write) { return write.kind == RecordedWrite::Kind::remove; });
    }));
}

} // namespace
