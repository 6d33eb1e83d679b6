// The linked events of inbox tasks: replaced by the calendars' copies, dropped when gone or
// cancelled, and no query at all for items without mail or message keys.

#include "app/features/calendar/application/linked_inbox_events.h"
#include "tests/features/calendar/application/event_list_fixture.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::test;

namespace {

// The loader is a template over the task type and gets at the event through the linkedEvent and
// withLinkedEvent callbacks, so this needs no more than an id and an optional event.
struct Task {
    QString id;
    std::optional<EventEntity> linked;
};

// The callbacks made by access() hold `this`, so a scenario has to stay where it is and outlive
// every access taken from it.
struct Scenario {
    std::shared_ptr<FakeCalendarSource> source = std::make_shared<FakeCalendarSource>();
    QMap<QString, QList<Task>> backend;
    QStringList queries;
    // Empty until publish is called, which tells "published an empty map" apart from "published
    // nothing".
    std::optional<QMap<QString, QList<Task>>> published;

    InboxLinkedTaskAccess<Task> access(bool preferences = true)
    {
        InboxLinkedTaskAccess<Task> a;
        a.isRealUser = true;
        a.userId = QStringLiteral("u1");
        a.preferencesLoaded = preferences;
        a.repository = std::make_shared<CalendarRepository>(
            CalendarRepository::Datasources{{DatasourceType::google, source}},
            std::make_shared<FixedCalendarAccess>(QList<IntegrationAccount>{}));
        a.fetchTasksForInboxes = [this](QStringList mail, QStringList messages, QString user)
            -> QCoro::Task<Result<QMap<QString, QList<Task>>>> {
            // One line per query, with mail keys, message keys and user parted by bars, as in
            // "m:1|a:b:c|u1".
            queries << mail.join(u',') + QLatin1Char('|') + messages.join(u',') + QLatin1Char('|') + user;
            QMap<QString, QList<Task>> answer = backend;
            co_return answer;
        };
        a.linkedEvent = [](const Task &task) { return task.linked; };
        a.withLinkedEvent = [](const Task &task, const EventEntity &event) { return Task{task.id, event}; };
        a.publish = [this](QMap<QString, QList<Task>> map) { published = map; };
        return a;
    }
};

QString titleOf(const Task &task)
{
    // Gives "moved=new" for a task with an event and "plain=-" for one without.
    return task.id + QLatin1Char('=') + (task.linked ? eventTitle(*task.linked).value_or(QString()) : QStringLiteral("-"));
}

TEST(LinkedInboxEvents, TasksTakeTheCalendarsCopyAndLoseAGoneOrCancelledEvent)
{
    const CalendarEntity work = googleCalendarOf(QStringLiteral("work"));
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 0));
    Scenario run;
    run.backend = {{QStringLiteral("m:1"),
                    {Task{QStringLiteral("moved"), googleEventAt("e1", work, start, 30, {{"summary", "old"}})},
                     Task{QStringLiteral("plain"), std::nullopt},
                     Task{QStringLiteral("gone"), googleEventAt("e2", work, start)},
                     Task{QStringLiteral("cancelled"), googleEventAt("e3", work, start)}}}};
    // The calendar holds e1 an hour later under a new title, has no e2, and has e3 as cancelled.
    // Of the four tasks, "moved" should come back with the new copy and "plain" untouched, while
    // the other two drop out.
    run.source->listed = {googleEventAt("e1", work, start.addSecs(3600), 30, {{"summary", "new"}}),
                          googleEventAt("e3", work, start, 30, {{"status", "cancelled"}})};
    runAsync(loadInboxLinkedTasks(run.access(), {InboxItemKeys{QStringLiteral("m:1"), std::nullopt},
                                                 InboxItemKeys{QStringLiteral("m:1"), QStringLiteral("a:b:c")}}));
    // Both items carry the mail key m:1, yet it is asked for once, and both items are served by a
    // single query.
    EXPECT_EQ(run.queries, QStringList{QStringLiteral("m:1|a:b:c|u1")});
    // Has to stop the test when nothing was published, because the next lines dereference the
    // optional.
    ASSERT_TRUE(run.published);
    QStringList shown;
    for (const Task &task : run.published->value(QStringLiteral("m:1")))
        shown << titleOf(task);
    EXPECT_EQ(shown, (QStringList{"moved=new", "plain=-"}));
    EXPECT_EQ(run.source->log.size(), 1); // one look-up for the one calendar

    // Without the preferences no fresh copy can be had: every linked task goes.
    Scenario unprepared;
    // Only the tasks are carried over. The scenario has its own source and its own record, so the
    // first run cannot fill in for this one.
    unprepared.backend = run.backend;
    runAsync(loadInboxLinkedTasks(unprepared.access(false), {InboxItemKeys{QStringLiteral("m:1"), std::nullopt}}));
    ASSERT_TRUE(unprepared.published);
    QStringList kept;
    for (const Task &task : unprepared.published->value(QStringLiteral("m:1")))
        kept << titleOf(task);
    EXPECT_EQ(kept, QStringList{"plain=-"}) << unprepared.published->keys().join(u',').toStdString()
                                           << unprepared.queries.join(u';').toStdString();
}

TEST(LinkedInboxEvents, ItemsWithoutKeysOrASignedOutInboxAskNothing)
{
    Scenario run;
    runAsync(loadInboxLinkedTasks(run.access(), {InboxItemKeys{}}));
    InboxLinkedTaskAccess<Task> signedOut = run.access();
    // Changes this access alone. Its callbacks still write into `run`, so the two checks at the
    // end cover both loads.
    signedOut.isRealUser = false;
    runAsync(loadInboxLinkedTasks(signedOut, {InboxItemKeys{QStringLiteral("m:1"), std::nullopt}}));
    EXPECT_TRUE(run.queries.isEmpty());
    EXPECT_FALSE(run.published);
}

} // namespace
