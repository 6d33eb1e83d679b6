/*
 * Drives the task datasources and checks both ends of each exchange: the requests the backend peer
 * recorded and the rows it holds, or, for the cache, the entries in a SQLite file. The fixture
 * supplies Ann's signed-in client, her user id and the peer; a test that needs a second owner
 * signs Bob in as well. Rows are written through the datasource's own save, so they arrive in the
 * encrypted backend form, and then read back through its queries. Tests that count requests first
 * clear the peer's log where earlier traffic would spoil the count.
 */
#include "tests/features/task/task_backend_fixture.h"

#include "app/db/app_database.h"
#include "app/features/task/data/task_datasource.h"
#include "app/features/task/data/task_repository.h"
#include "tests/support/local_zone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

using namespace quorin;
using namespace quorin::test;

namespace {

// Undoes the percent-encoding, so a sent "%3A" compares equal to the ":" in an expected timestamp.
// QUrlQuery keeps the items in their order, so comparing the text also fixes the order of the
// filters and allows the same key twice.
QString decoded(const QString &query)
{
    return QUrlQuery(query).toString(QUrl::FullyDecoded);
}

// A UTC instant: its sent form ends in Z whatever local zone a test sets, unlike a local time.
const QDateTime kStart(QDate(2025, 9, 13), QTime(6, 0), Qt::UTC);

class TaskStorage : public TaskBackendFixture {
protected:
    // Keeps the order of the given list, so callers expecting several rows sort the result first.
    // A task without an id adds an empty string, which keeps the two lists equally long.
    QStringList idsOf(const QList<TaskEntity> &list)
    {
        QStringList ids;
        for (const TaskEntity &task : list)
            ids << task.id.value_or(QString());
        return ids;
    }

    // The client decides whose session does the writing, so a row must be saved by its owner's
    // client. The datasource is a local, and runAsync finishes the save before it goes out of
    // scope.
    void save(backend::BackendClient *by, const TaskEntity &task)
    {
        SupabaseTaskDatasource source(by);
        runAsync(source.saveTask(task));
    }
};

} // namespace

TEST_F(TaskStorage, EachQuerySendsItsExactFilters)
{
    // Away from UTC, so the two text forms differ: the standard one keeps the local wall
    // clock, the ISO one is the instant in UTC.
    const test::LocalZone zone("Asia/Kolkata");
    SupabaseTaskDatasource source(client.get());
    // Must be built after the zone is set. Midnight in Kolkata is 5:30 ahead of UTC, so this is
    // 2025-09-29T18:30Z: the dated queries send "2025-09-30 00:00:00.000", the between-dates query
    // sends the UTC instant.
    const QDateTime until(QDate(2025, 9, 30), QTime(0, 0), Qt::LocalTime);
    // Each lambda starts its query when the loop calls it, not while the table is built, so one
    // case's request cannot land in another's log. fetchTasksBetweenDates takes the upper bound
    // first: its first argument limits start_at, its second recurrence_end_at.
    const struct {
        const char *name;
        std::function<QCoro::Task<QList<TaskEntity>>()> run;
        QString query;
    } cases[] = {
        {"recurring", [&] { return source.fetchRecurringTasks(annId); },
         QStringLiteral("select=*&owner_id=eq.%1&linked_event=is.null&rrule=not.is.null").arg(annId)},
        {"unscheduled", [&] { return source.fetchUnscheduledTasks(annId); },
         QStringLiteral("select=*&owner_id=eq.%1&linked_event=is.null&start_at=is.null&end_at=is.null").arg(annId)},
        {"dated from", [&] { return source.fetchDatedTasks(kStart, until, annId); },
         QStringLiteral("select=*&owner_id=eq.%1&linked_event=is.null&start_at=gte.2025-09-13 06:00:00.000Z"
                        "&start_at=lte.2025-09-30 00:00:00.000&rrule=is.null&recurrence_end_at=not.is.null").arg(annId)},
        {"dated without from", [&] { return source.fetchDatedTasks(std::nullopt, until, annId); },
         QStringLiteral("select=*&owner_id=eq.%1&linked_event=is.null&start_at=lte.2025-09-30 00:00:00.000"
                        "&rrule=is.null&recurrence_end_at=not.is.null").arg(annId)},
        {"between dates", [&] { return source.fetchTasksBetweenDates(until, kStart, annId); },
         QStringLiteral("select=*&owner_id=eq.%1&start_at=lte.2025-09-29T18:30:00.000Z&recurrence_end_at=gte.2025-09-13T06:00:00.000Z").arg(annId)},
    };
    for (const auto &c : cases) {
        peer.clearRequests();
        runAsync(c.run());
        const auto sent = requestsTo(QStringLiteral("/rest/v1/tasks"));
        // An assertion rather than an expectation, because the next lines index the first request.
        ASSERT_EQ(sent.size(), 1) << c.name;
        EXPECT_EQ(sent.at(0).method, QByteArray("GET")) << c.name;
        EXPECT_EQ(decoded(sent.at(0).query), c.query) << c.name;
    }
}

// Each row is built to pass or fail particular filters, so a dropped or swapped filter changes one
// of the expected id lists.
TEST_F(TaskStorage, QueriesSelectTheRowsTheirFiltersDescribe)
{
    QString bobId;
    const auto bob = signedInClient(QStringLiteral("bob@example.com"), &bobId);
    TaskEntity recurring = datedTask(QStringLiteral("rec"), annId, kStart);
    // The rule keeps this row out of the dated query, which wants rrule null, while the end in the
    // year 3000 keeps it inside the between-dates window.
    recurring.rrule = RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY"));
    recurring.recurrenceEndAt = QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::UTC);
    TaskEntity unscheduled;
    unscheduled.id = QStringLiteral("open");
    unscheduled.ownerId = annId;
    TaskEntity noEnd = datedTask(QStringLiteral("no-end"), annId, kStart);
    // Without a recurrence end the row fails both the not-null filter of the dated query and the
    // lower bound of the window, so it appears in none of the results.
    noEnd.recurrenceEndAt.reset();
    TaskEntity early = datedTask(QStringLiteral("early"), annId, kStart.addDays(-30));
    TaskEntity spanning = datedTask(QStringLiteral("spanning"), annId, kStart.addDays(-3));
    // Runs from 10 to 14 September, so it starts before the window opens on the 13th and still
    // overlaps it.
    spanning.recurrenceEndAt = kStart.addDays(1);
    for (const TaskEntity &task : {recurring, unscheduled, noEnd, early, spanning, datedTask(QStringLiteral("single"), annId, kStart)})
        save(client.get(), task);
    // Dated like Ann's "single" row, so the time filters alone would let it through; ownership is
    // what keeps it out.
    save(bob.get(), datedTask(QStringLiteral("bobs"), bobId, kStart));

    SupabaseTaskDatasource source(client.get());
    const QDateTime end = kStart.addDays(7);
    EXPECT_EQ(idsOf(runAsync(source.fetchRecurringTasks(annId))), QStringList{QStringLiteral("rec")});
    EXPECT_EQ(idsOf(runAsync(source.fetchUnscheduledTasks(annId))), QStringList{QStringLiteral("open")});
    // With no lower bound "early", which starts on 14 August, is included.
    QStringList dated = idsOf(runAsync(source.fetchDatedTasks(std::nullopt, end, annId)));
    dated.sort();
    EXPECT_EQ(dated, (QStringList{QStringLiteral("early"), QStringLiteral("single"), QStringLiteral("spanning")}));
    // An overlap test: start no later than 20 September, recurrence end no earlier than 13
    // September. "early" drops out because it has ended by then, and "rec" comes in because this
    // query puts no condition on the rule.
    QStringList window = idsOf(runAsync(source.fetchTasksBetweenDates(end, kStart, annId)));
    window.sort();
    EXPECT_EQ(window, (QStringList{QStringLiteral("rec"), QStringLiteral("single"), QStringLiteral("spanning")}));
    // Another user's rows never come back, whatever owner the filter names.
    EXPECT_TRUE(runAsync(source.fetchDatedTasks(std::nullopt, end, bobId)).isEmpty());
}

// Two saves under one id must give two requests but a single stored row holding the later title.
TEST_F(TaskStorage, SaveUpsertsTheBackendFormMergedOnTheKey)
{
    TaskEntity task = datedTask(QStringLiteral("t1"), annId, kStart);
    save(client.get(), task);
    task.title = QStringLiteral("Renamed");
    save(client.get(), task);
    const auto sent = requestsTo(QStringLiteral("/rest/v1/tasks"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(1).method, QByteArray("POST"));
    // In PostgREST this preference turns a key conflict into an update of the existing row;
    // without it the second insert would be refused as a duplicate.
    EXPECT_TRUE(sent.at(1).headers.value("prefer").contains("resolution=merge-duplicates"));
    const QJsonArray body = QJsonDocument::fromJson(sent.at(1).body).array();
    ASSERT_EQ(body.size(), 1);
    const QJsonObject row = body.at(0).toObject();
    // Compares the field names alone; the title's value is checked by decrypting it on the next
    // line. The false argument selects the form with encrypted texts, true the plain one.
    EXPECT_EQ(row.keys(), taskToJson(task, false).keys());
    EXPECT_EQ(decryptText(row.value("title").toString(), QString::fromLatin1(kTaskPassphrase)), QStringLiteral("Renamed"));
    const QJsonArray stored = peer.tableRows(QStringLiteral("tasks"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(taskFromJson(stored.at(0).toObject(), false).title, QStringLiteral("Renamed"));
}

// The owner filter comes from the client's session, not from the ownerId of the task passed in, so
// a task naming Bob cannot widen what Ann's client deletes.
TEST_F(TaskStorage, DeleteIsLimitedToTheSignedInOwner)
{
    QString bobId;
    const auto bob = signedInClient(QStringLiteral("bob@example.com"), &bobId);
    save(bob.get(), datedTask(QStringLiteral("shared-id"), bobId, kStart));
    save(client.get(), datedTask(QStringLiteral("mine"), annId, kStart));

    SupabaseTaskDatasource source(client.get());
    // Drops the two saves from the log, so the two requests counted below are the deletes.
    peer.clearRequests();
    // Ann's client asked to delete Bob's row: the owner filter names Ann, so nothing goes.
    runAsync(source.deleteTask(datedTask(QStringLiteral("shared-id"), bobId, kStart)));
    runAsync(source.deleteTask(datedTask(QStringLiteral("mine"), annId, kStart)));
    const auto sent = requestsTo(QStringLiteral("/rest/v1/tasks"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).method, QByteArray("DELETE"));
    // The task said Bob, the filter says Ann. No row has both this id and her as owner, so the
    // request matches nothing and still completes without an error.
    EXPECT_EQ(decoded(sent.at(0).query), QStringLiteral("id=eq.shared-id&owner_id=eq.%1").arg(annId));
    const QJsonArray left = peer.tableRows(QStringLiteral("tasks"));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.at(0).toObject().value("id").toString(), QStringLiteral("shared-id"));

    // A task without id sends nothing.
    peer.clearRequests();
    // Without an id the owner would be the one remaining filter, and it matches every task of that
    // user, so the call has to stop before sending.
    runAsync(source.deleteTask(TaskEntity{}));
    EXPECT_TRUE(requestsTo(QStringLiteral("/rest/v1/tasks")).isEmpty());
}

// One bad row must not cost the user the rest of the list: the good rows are returned and the bad
// one goes to the callback.
TEST_F(TaskStorage, UndecodableRowIsSkippedAndReported)
{
    save(client.get(), datedTask(QStringLiteral("good-1"), annId, kStart));
    save(client.get(), datedTask(QStringLiteral("good-2"), annId, kStart.addDays(1)));
    // Written by another client with a plain title: not in the encrypted format.
    QJsonObject broken = taskToJson(datedTask(QStringLiteral("broken"), annId, kStart), true);
    // Goes straight through the client, since the datasource's save would encrypt the title and
    // make the row readable.
    runAsync(client->from(QStringLiteral("tasks")).upsert(QJsonArray{broken}));

    QList<SkippedTaskRow> skipped;
    // The callback writes to the list by reference, so the list is declared first and outlives the
    // datasource.
    SupabaseTaskDatasource source(client.get(), [&](const SkippedTaskRow &row) { skipped.append(row); });
    QStringList ids = idsOf(runAsync(source.fetchDatedTasks(std::nullopt, kStart.addDays(5), annId)));
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("good-1"), QStringLiteral("good-2")}));
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped.at(0).id, QStringLiteral("broken"));
    // The fixture titles a task "Task" plus its id, so this is the row's title; the report may
    // name the id but must not carry the user's text.
    EXPECT_FALSE(skipped.at(0).error.contains(QStringLiteral("Task broken")));
}

TEST_F(TaskStorage, TasksForInboxesCallsTheProcedureWithTheKeys)
{
    TaskEntity linked = datedTask(QStringLiteral("from-mail"), annId, kStart);
    LinkedMailEntity mail;
    mail.hostMail = QStringLiteral("ann@example.com");
    mail.messageId = QStringLiteral("mail-1");
    mail.threadId = QStringLiteral("thread-1");
    mail.fromName = QStringLiteral("Dana");
    mail.title = QStringLiteral("Invoice");
    mail.date = kStart;
    linked.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(QList<LinkedMailEntity>{mail});
    save(client.get(), linked);

    SupabaseTaskDatasource source(client.get());
    peer.clearRequests();
    // With both key lists empty the answer is known to be empty, so no request goes out, to the
    // procedure or anywhere else.
    EXPECT_TRUE(runAsync(source.fetchTasksForInboxes(annId, {}, {})).isEmpty());
    EXPECT_TRUE(peer.requests().isEmpty());

    // The keys name a mail by its account and message id; each task comes back under the
    // id of the inbox item it was made from.
    const QString key = QStringLiteral("ann@example.com:mail-1");
    const QString itemId = QStringLiteral("mail_google_ann@example.com_mail-1");
    // The second mail key and the message key match no task. They must still be sent, yet they add
    // no empty entries to the result, whose one key is the item id.
    const auto byInbox = runAsync(source.fetchTasksForInboxes(annId, {key, QStringLiteral("ann@example.com:mail-9")},
                                                              {QStringLiteral("T1:C1:msg-1")}));
    const auto sent = requestsTo(QStringLiteral("/rest/v1/rpc/get_tasks_for_inboxes"));
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject arguments = QJsonDocument::fromJson(sent.at(0).body).object();
    EXPECT_EQ(arguments, (QJsonObject{{"uid", annId},
                                      {"mail_keys", QJsonArray{key, "ann@example.com:mail-9"}},
                                      {"message_keys", QJsonArray{"T1:C1:msg-1"}}}));
    ASSERT_EQ(byInbox.keys(), QStringList{itemId});
    ASSERT_EQ(byInbox.value(itemId).size(), 1);
    EXPECT_EQ(byInbox.value(itemId).at(0).mails().at(0).title, QStringLiteral("Invoice"));
    // A bare message id names no mail.
    EXPECT_TRUE(runAsync(source.fetchTasksForInboxes(annId, {QStringLiteral("mail-1")}, {})).isEmpty());

    // Another user's id is refused by the procedure.
    EXPECT_THROW(runAsync(source.fetchTasksForInboxes(QStringLiteral("someone-else"), {QStringLiteral("mail-1")}, {})), std::exception);
}

// The procedure takes its three parameters as texts and lists of texts, nothing else.
TEST_F(TaskStorage, TheInboxProcedureRefusesParametersItDoesNotTake)
{
    // Passes for a valid but empty key list, so each case differs from a correct call in a single
    // argument.
    const QJsonArray none;
    const struct {
        const char *what;
        QJsonObject arguments;
    } cases[] = {
        {"a missing list", {{"uid", annId}, {"mail_keys", none}}},
        {"an unknown parameter", {{"uid", annId}, {"mail_keys", none}, {"message_keys", none}, {"limit", 5}}},
        {"a key list as one text", {{"uid", annId}, {"mail_keys", "ann@example.com:mail-1"}, {"message_keys", none}}},
        {"a key that is no text", {{"uid", annId}, {"mail_keys", QJsonArray{7}}, {"message_keys", none}}},
        {"a user id that is no text", {{"uid", 1}, {"mail_keys", none}, {"message_keys", none}}},
    };
    for (const auto &each : cases)
        EXPECT_THROW(runAsync(client->rpc(QStringLiteral("get_tasks_for_inboxes"), each.arguments)), std::exception) << each.what;
    // The control case: with correct types the same direct call answers an empty array, so the
    // refusals above come from the arguments and not from the session.
    EXPECT_EQ(runAsync(client->rpc(QStringLiteral("get_tasks_for_inboxes"),
                                   QJsonObject{{"uid", annId}, {"mail_keys", none}, {"message_keys", none}})),
              QJsonValue(QJsonArray()));
}

// The two cache lists live under separate keys, so writing one must leave the other as it was.
TEST_F(TaskStorage, CacheKeepsOneLocalFormListPerKey)
{
    db::AppDatabase database(home.filePath(QStringLiteral("cache.sqlite")));
    DriftTaskDatasource cache(database);
    EXPECT_TRUE(runAsync(cache.fetchCachedTasks()).isEmpty());
    runAsync(cache.cacheTasks({}));
    // Flushed before the entries are read directly, so that the check sees what has reached the
    // database.
    runAsync(database.flushCacheEntries());
    auto stored = runAsync(database.readCacheEntries({QStringLiteral("tasks")}));
    ASSERT_EQ(stored.size(), 1);
    // A cached empty list is stored as a real entry, although fetching gives the same empty result
    // as when nothing was stored.
    EXPECT_EQ(stored.at(0).value, QStringLiteral("[]"));

    runAsync(cache.cacheTasks({datedTask(QStringLiteral("a"), annId, kStart)}));
    runAsync(cache.cacheTasksBetweenDates({datedTask(QStringLiteral("b"), annId, kStart)}));
    runAsync(database.flushCacheEntries());
    stored = runAsync(database.readCacheEntries({QStringLiteral("tasks")}));
    ASSERT_EQ(stored.size(), 1);
    // Plain texts in the cache.
    EXPECT_EQ(QJsonDocument::fromJson(stored.at(0).value.toUtf8()).array().at(0).toObject().value("title").toString(), QStringLiteral("Task a"));
    const QList<TaskEntity> cached = runAsync(cache.fetchCachedTasks());
    // Empty bounds still give back "b": the cache returns the list last stored for this query and
    // does not filter it by date or owner.
    const QList<TaskEntity> between = runAsync(cache.fetchTasksBetweenDates({}, {}, {}));
    ASSERT_EQ(cached.size(), 1);
    ASSERT_EQ(between.size(), 1);
    EXPECT_EQ(cached.at(0).id, QStringLiteral("a"));
    EXPECT_EQ(between.at(0).id, QStringLiteral("b"));

    // Valid JSON of the wrong shape, an object where a list belongs, must fail as a format error
    // and not pass as an empty cache.
    runAsync(database.writeCacheEntries({db::CacheEntry{QStringLiteral("tasks"), QStringLiteral("{\"not\": \"a list\"}")}}));
    runAsync(database.flushCacheEntries());
    EXPECT_THROW(runAsync(cache.fetchCachedTasks()), FormatError);
    EXPECT_THROW(runAsync(cache.saveTask(TaskEntity{})), StateError);
}
