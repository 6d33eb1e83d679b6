/*
 * Follows the signed-in user's settings into the task code: into the session and the form
 * settings, into the choice whether completing a task plays a sound, and into the e-mail written
 * on a recorded action. Each fixture builds a provider container whose overrides or hooks read a
 * member of the test, so changing that member takes effect at the next read without a new
 * container. The last test stands apart and fixes the JSON and key forms of an action.
 */
#include "tests/features/task/task_backend_fixture.h"
#include "tests/features/task/task_controller_fixture.h"

#include "app/features/task/application/task_actions.h"
#include "app/features/task/application/task_session.h"
#include "app/features/task/application/task_user_action.h"
#include "app/features/task/data/task_repository.h"
#include "app/features/task/ui/task_form_settings.h"
#include "app/features/time_saved/application/user_action_recording.h"

#include <QJsonArray>
#include <QTest>
#include <QUuid>

using namespace quorin;
using namespace quorin::test;

namespace {

// A container whose task session runs over the signed-in client of the backend peer, so
// the session's user is the peer's user, and whose user record is the test's.
class TaskUserRecordTest : public TaskBackendFixture {
protected:
    void SetUp() override
    {
        // The base must run first: it signs in the client that the override below points to.
        TaskBackendFixture::SetUp();
        std::vector<state::Override> overrides;
        // A QPointer does not own the client; the fixture keeps it and has to outlive the
        // container.
        overrides.push_back(taskBackendClientProvider.overrideWithValue(QPointer<backend::BackendClient>(client.get())));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        // Hands out the member as it is at the moment of the call, which is what lets a test
        // replace or edit the record after set-up.
        container->read(taskUserSourceProvider)->read = [this] { return record; };
    }
    void TearDown() override
    {
        // The container goes before the base tears down the client its session runs over.
        container.reset();
        TaskBackendFixture::TearDown();
    }

    // The provider holds a reader function, not a session; the second pair of parentheses calls it
    // and takes a snapshot.
    TaskSession session() { return container->read(taskSessionProvider)(); }

    // Empty until a test fills it, which means that no record has been handed over.
    std::optional<TaskUserRecord> record;
    std::unique_ptr<state::ProviderContainer> container;
};

// Sets each field the tests look at. The sound is set to false rather than left unset, so a test
// can tell "turned off" from "no setting known".
TaskUserRecord fullRecord(const QString &id)
{
    TaskUserRecord user;
    user.id = id;
    user.email = QStringLiteral("ann@example.com");
    user.taskColorHex = QStringLiteral("#009688");
    user.taskDefaultDurationInMinutes = 25;
    user.defaultTaskReminderType = TaskReminderOptionType::tenMinutesBefore;
    user.defaultAllDayTaskReminderType = TaskReminderOptionType::dayBefore;
    user.completedTaskOptionType = QStringLiteral("hide");
    user.taskCompletionSound = false;
    return user;
}

} // namespace

TEST_F(TaskUserRecordTest, TheSessionAndTheTaskScreensReadTheSignedInUsersTaskSettings)
{
    record = fullRecord(annId);
    const TaskSession current = session();
    EXPECT_EQ(current.userId, annId);
    EXPECT_EQ(current.userEmail, QStringLiteral("ann@example.com"));
    EXPECT_EQ(current.taskColorHex, QStringLiteral("#009688"));
    EXPECT_EQ(current.taskDefaultDurationInMinutes, 25);
    EXPECT_EQ(current.defaultTaskReminderType, TaskReminderOptionType::tenMinutesBefore);
    EXPECT_EQ(current.defaultAllDayTaskReminderType, TaskReminderOptionType::dayBefore);
    EXPECT_EQ(current.completedTaskOption, CompletedTaskOptionType::hide);
    EXPECT_EQ(current.completionSound, false);

    // The task form has its own settings type, built from the same record, so both paths are
    // checked against the same values.
    const task::TaskUserSettings settings = container->read(task::taskUserSettingsProvider)();
    EXPECT_EQ(settings.userId, annId);
    EXPECT_EQ(settings.taskColorHex, QStringLiteral("#009688"));
    EXPECT_EQ(settings.defaultDurationMinutes(), 25);
    EXPECT_EQ(settings.defaultTaskReminderType, TaskReminderOptionType::tenMinutesBefore);
    EXPECT_EQ(settings.defaultAllDayTaskReminderType, TaskReminderOptionType::dayBefore);

    // Read at each use: the readers already handed out follow a changed record.
    const TaskSessionReader reader = container->read(taskSessionProvider);
    const task::TaskUserSettingsReader settingsReader = container->read(task::taskUserSettingsProvider);
    // Edited in place after both readers were taken. The session copied earlier keeps the old
    // colour; a reader that had stored its values would fail the checks below.
    record->taskColorHex = QStringLiteral("#F44336");
    record->completedTaskOptionType = QStringLiteral("delete");
    EXPECT_EQ(reader().taskColorHex, QStringLiteral("#F44336"));
    EXPECT_EQ(reader().completedTaskOption, CompletedTaskOptionType::delete_);
    EXPECT_EQ(settingsReader().taskColorHex, QStringLiteral("#F44336"));
}

// A record counts only when its id is the session user's. Otherwise the optional settings stay
// unset and the completed-task option falls back to show.
TEST_F(TaskUserRecordTest, MissingOrForeignRecordsLendNoSettings)
{
    struct Case {
        const char *name;
        std::optional<TaskUserRecord> record;
        CompletedTaskOptionType completedOption;
        // Whether the optional settings are expected to hold a value. It is true for the two odd
        // option texts as well, since a bad option must not discard the rest of the record.
        bool settingsSeen;
    };
    TaskUserRecord unknownOption = fullRecord(annId);
    unknownOption.completedTaskOptionType = QStringLiteral("archive");
    TaskUserRecord noOption = fullRecord(annId);
    noOption.completedTaskOptionType.reset();
    const QList<Case> cases{
        {"no record handed over", std::nullopt, CompletedTaskOptionType::show, false},
        {"the record of another user", fullRecord(QStringLiteral("someone-else")), CompletedTaskOptionType::show, false},
        {"an unknown option counts as show", unknownOption, CompletedTaskOptionType::show, true},
        {"an unset option counts as show", noOption, CompletedTaskOptionType::show, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One container serves all four cases, because the record is read afresh by each call.
        record = c.record;
        const TaskSession current = session();
        // Holds even without a record: the user id comes from the signed-in client, not from the
        // record.
        EXPECT_EQ(current.userId, annId);
        EXPECT_EQ(current.completedTaskOption, c.completedOption);
        EXPECT_EQ(current.taskColorHex.has_value(), c.settingsSeen);
        EXPECT_EQ(current.completionSound.has_value(), c.settingsSeen);
        EXPECT_EQ(container->read(task::taskUserSettingsProvider)().taskDefaultDurationInMinutes.has_value(),
                  c.settingsSeen);
    }
}

namespace {

class TaskCompletionSoundTest : public TaskControllerFixture {
protected:
    void SetUp() override
    {
        // The test calls SetUp once per case, so the count has to start from zero here and not
        // just in the member's initialiser.
        plays = 0;
        TaskControllerFixture::SetUp();
        makeContainerWithSound();
    }

    void makeContainerWithSound()
    {
        // Drops the container made by the base before building its replacement, so the two do not
        // exist side by side.
        container.reset();
        std::vector<state::Override> overrides;
        overrides.push_back(taskRepositoryProvider.overrideWithValue(std::make_shared<TaskRepository>(
            std::map<DatasourceType, std::shared_ptr<TaskDatasource>>{{DatasourceType::supabase, remote},
                                                                      {DatasourceType::drift, cache}})));
        // Returns the member at each call, so a case can set its options after the container has
        // been built.
        overrides.push_back(taskSessionProvider.overrideWithValue([this] { return session; }));
        // Stands in for the real sound: it counts the plays and notes how many writes the remote
        // had listed at that moment.
        overrides.push_back(taskCompletionSoundProvider.overrideWithValue([this] {
            ++plays;
            writesWhenPlayed = remote->writes.size();
        }));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        // Notifiers belong to their container, so both are fetched again from the new one.
        taskList = container->notifier(taskListControllerProvider);
        calendarTasks = container->notifier(calendarTaskListControllerProvider);
    }

    int plays = 0;
    // Minus one until the first play, since zero is a meaningful result: the sound came before any
    // write was listed.
    qsizetype writesWhenPlayed = -1;
};

} // namespace

TEST_F(TaskCompletionSoundTest, ATaskThatBecomesDoneOrCancelledPlaysTheSoundUnlessTheUserTurnedItOff)
{
    const QDateTime start(QDate(2026, 3, 16), QTime(9, 0), Qt::LocalTime);
    struct Case {
        const char *name;
        TaskStatus status;
        std::optional<bool> soundSetting;
        CompletedTaskOptionType completedOption;
        TabType tab;
        // Whether the toggle is told which calendar slot it acts on. From the home tab this
        // decides the outcome: with a slot the task is saved and sounds once, without one nothing
        // is saved and it stays silent.
        bool withSlot;
        int plays;
    };
    const QList<Case> cases{
        {"done, setting unset", TaskStatus::none, std::nullopt, CompletedTaskOptionType::show, TabType::task, false, 1},
        {"done, setting on", TaskStatus::none, true, CompletedTaskOptionType::show, TabType::home, true, 1},
        {"cancelled by the delete option", TaskStatus::none, std::nullopt, CompletedTaskOptionType::delete_,
         TabType::task, false, 1},
        {"setting off", TaskStatus::none, false, CompletedTaskOptionType::show, TabType::task, false, 0},
        {"undone", TaskStatus::done, std::nullopt, CompletedTaskOptionType::show, TabType::task, false, 0},
        {"a calendar toggle without its slot saves nothing", TaskStatus::none, std::nullopt,
         CompletedTaskOptionType::show, TabType::home, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the container and zeroes the count, so no play carries over from the case
        // before.
        SetUp();
        session.completionSound = c.soundSetting;
        session.completedTaskOption = c.completedOption;
        TaskEntity task = timedTask(QStringLiteral("t-sound"), start);
        task.status = c.status;
        remote->seed({task});
        // Holds back the remote's answers until releaseWrites, so a sound heard before then cannot
        // have waited for the save.
        remote->holdWrites = true;
        TaskActions actions(*container);
        ToggleTaskOptions options;
        if (c.withSlot) {
            options.slotStart = task.startAt;
            options.slotEnd = task.endAt;
        }
        // Started but not yet waited for, so the state can be examined while the save is still
        // pending.
        auto toggling = actions.toggleTaskStatus(c.tab, task, options);
        // The sound starts before the save has been answered.
        ASSERT_TRUE(settle([&] { return plays == c.plays && (c.plays == 0 || writesWhenPlayed == 0); }));
        remote->releaseWrites();
        // Must complete before TearDown, because the running toggle still uses the container.
        runAsync(std::move(toggling));
        EXPECT_EQ(plays, c.plays);
        TearDown();
    }
}

namespace {

// A session whose recorded actions the test reads back as the recorder received them.
class TaskUserActionTest : public TaskBackendFixture {
protected:
    // Signed out, the session loses its user id but keeps the e-mail, so the same identifier is
    // expected in both rounds.
    std::unique_ptr<state::ProviderContainer> makeContainer(bool signedIn)
    {
        session.signedIn = signedIn;
        session.userId = signedIn ? annId : QString();
        session.userEmail = QStringLiteral("ann@example.com");
        std::vector<state::Override> overrides;
        overrides.push_back(taskSessionProvider.overrideWithValue([this] { return session; }));
        auto made = std::make_unique<state::ProviderContainer>(std::move(overrides));
        // Replaces the recorder's function and captures the fixture, so the returned container
        // must not outlive the test.
        made->read(userActionRecorderProvider)->record = [this](UserActionEntity action) { recorded.append(action); };
        return made;
    }

    TaskSession session;
    QList<UserActionEntity> recorded;
};

} // namespace

// The task list's action carries the user's e-mail, no provider, a fresh id and the time;
// the recorder (the time-saved feature) decides what it counts, signed in or not.
TEST_F(TaskUserActionTest, ATaskActionGoesToTheRecorderWithTheUsersEmailAFreshIdAndTheTime)
{
    for (const bool signedIn : {true, false}) {
        recorded.clear();
        const auto container = makeContainer(signedIn);
        // Taken before the calls, so it is a lower bound for the creation times.
        const QDateTime before = QDateTime::currentDateTime();
        recordTaskUserAction(*container);
        // The same action twice, to show that each call makes its own id.
        recordTaskUserAction(*container);
        ASSERT_EQ(recorded.size(), 2) << "signed in: " << signedIn;
        for (const UserActionEntity &action : std::as_const(recorded)) {
            EXPECT_EQ(action.type, UserActionType::task);
            EXPECT_EQ(action.identifier, QStringLiteral("ann@example.com"));
            EXPECT_FALSE(action.oAuthType);
            // Both optionals are dereferenced below, so a missing one has to end the test here.
            ASSERT_TRUE(action.id && action.createdAt);
            // QUuid gives the null id for malformed text, so this checks the format and not just
            // that some text is there.
            EXPECT_FALSE(QUuid::fromString(*action.id).isNull());
            EXPECT_GE(*action.createdAt, before);
        }
        EXPECT_NE(recorded.at(0).id, recorded.at(1).id);
    }
}

// A container without the time-saved recorder records nothing and does not fail.
TEST_F(TaskUserActionTest, WithoutARecorderNothingIsRecorded)
{
    const auto container = makeContainer(true);
    // An empty std::function throws when called, so the code under test has to check it first.
    container->read(userActionRecorderProvider)->record = {};
    recordTaskUserAction(*container);
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_FALSE(container->read(userLastActionProvider)->value());
}

// The two forms treat unset fields differently: the JSON leaves them out, the key writes "null" in
// their place.
TEST(UserActionRecord, JsonAndKeyFollowTheRecordsFields)
{
    UserActionEntity action;
    action.type = UserActionType::task;
    action.identifier = QStringLiteral("ann@example.com");
    EXPECT_EQ(userActionToJson(action), (QJsonObject{{"type", "task"}, {"identifier", "ann@example.com"}}));
    EXPECT_EQ(userActionKey(action), QStringLiteral("UserActionType.task_null_ann@example.com"));

    action.id = QStringLiteral("a-1");
    // A local time is written without an offset and with milliseconds: 9:30 becomes
    // "2026-03-16T09:30:00.000".
    action.createdAt = QDateTime(QDate(2026, 3, 16), QTime(9, 30), Qt::LocalTime);
    action.type = UserActionType::calendar;
    action.oAuthType = QStringLiteral("google");
    action.identifier.reset();
    EXPECT_EQ(userActionToJson(action), (QJsonObject{{"id", "a-1"}, {"created_at", "2026-03-16T09:30:00.000"},
                                                     {"type", "calendar"}, {"o_auth_type", "google"}}));
    // The id and the time are set by now but take no part in the key, so two actions of the same
    // type, provider and identifier share one.
    EXPECT_EQ(userActionKey(action), QStringLiteral("UserActionType.calendar_google_null"));
    EXPECT_TRUE(action.toString().startsWith(QStringLiteral("UserActionEntity(id: a-1")));
}
