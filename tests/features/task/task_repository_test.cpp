/*
 * Saves, deletes and fetches tasks through TaskRepository and checks both the results and the
 * requests that reach a backend peer. A successful save or delete is followed by a widget refresh
 * sent with the session's token; a failed save or a signed-out client sends none. The last test
 * leaves the peer out and uses a source with set delays, to show that saves of one task queue up
 * while those of other tasks run beside them.
 */
#include "tests/features/task/task_backend_fixture.h"

#include "app/features/task/data/task_datasource.h"
#include "app/features/task/data/task_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <qcoro/qcorotimer.h>

using namespace quorin;
using namespace quorin::test;
using namespace std::chrono_literals;

namespace {

const QDateTime kStart(QDate(2025, 9, 13), QTime(6, 0), Qt::UTC);

// The map has no entry for the local cache, which is what makes the local read in the fetch test
// fail.
std::map<DatasourceType, std::shared_ptr<TaskDatasource>> backendOnly(backend::BackendClient *client)
{
    return {{DatasourceType::supabase, std::make_shared<SupabaseTaskDatasource>(client)}};
}

class TaskRepositoryOnPeer : public TaskBackendFixture {};

// A backend stand-in whose writes take as long as the task's title says ("slow" 150 ms,
// anything else 10 ms) and that records the order in which the writes land.
class TimedSource final : public TaskDatasource {
public:
    // The task is taken by value, so the coroutine keeps its own copy while it is suspended. The
    // title goes into started before the wait and into landed after it, so the two lists show when
    // a write began and when it finished.
    QCoro::Task<> saveTask(TaskEntity task) override
    {
        started.append(task.title.value_or(QString()));
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(task.title == QStringLiteral("slow") ? 150ms : 10ms);
        co_await timer;
        landed.append(task.title.value_or(QString()));
    }
    QStringList started;
    QStringList landed;
};

} // namespace

TEST_F(TaskRepositoryOnPeer, SaveRefreshesWidgetsWithTheSessionToken)
{
    TaskRepository repository(backendOnly(client.get()), client.get());
    const TaskEntity task = datedTask(QStringLiteral("t1"), annId, kStart);
    const Result<TaskEntity> saved = runAsync(repository.saveTask(task));
    ASSERT_TRUE(saved.isValue());
    // The refresh is waited for on its own, since a finished save does not mean that the call has
    // already reached the peer.
    ASSERT_TRUE(spinUntil([&] { return tasks.widgetRefreshes().size() == 1; }, 3s));
    const testpeer::WidgetRefreshCall call = tasks.widgetRefreshes().at(0);
    EXPECT_EQ(call.userId, annId);
    EXPECT_EQ(call.body.value("type").toString(), QStringLiteral("task"));
    EXPECT_EQ(call.body.value("action").toString(), QStringLiteral("save"));
    EXPECT_EQ(call.body.value("userId").toString(), annId);
    // The item as the stored row has it: texts encrypted.
    const QJsonObject data = call.body.value("data").toObject();
    EXPECT_EQ(decryptText(data.value("title").toString(), QString::fromLatin1(kTaskPassphrase)), QStringLiteral("Task t1"));
    const auto sent = requestsTo(QStringLiteral("/functions/v1/sendtaskoreventchangenotificationforwidgets"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.at(0).headers.value("authorization").startsWith("Bearer "));
    EXPECT_NE(sent.at(0).headers.value("authorization"), "Bearer " + peer.anonKey().toUtf8());

    const Result<bool> deleted = runAsync(repository.deleteTaskEverywhere(task));
    ASSERT_TRUE(deleted.isValue());
    ASSERT_TRUE(spinUntil([&] { return tasks.widgetRefreshes().size() == 2; }, 3s));
    EXPECT_EQ(tasks.widgetRefreshes().at(1).body.value("action").toString(), QStringLiteral("delete"));
    EXPECT_EQ(tasks.refusedCalls(), 0);
}

TEST_F(TaskRepositoryOnPeer, SignedOutSendsNoWidgetRefresh)
{
    const auto anonymous = signedOutClient();
    TaskRepository repository(backendOnly(anonymous.get()), anonymous.get());
    // The notify calls are made directly, with no save before them, so the missing requests come
    // from the missing session and not from a failed write.
    runAsync(repository.notifyWidgetsOfTaskChange(QStringLiteral("save"), datedTask(QStringLiteral("t"), annId, kStart)));
    runAsync(repository.notifyWidgetsOfEventChange(QStringLiteral("insert"), QJsonObject{{"calendarType", "google"}}));
    EXPECT_TRUE(requestsTo(QStringLiteral("/functions/v1/sendtaskoreventchangenotificationforwidgets")).isEmpty());
}

TEST_F(TaskRepositoryOnPeer, FailedSaveIsAFailureAndSendsNoRefresh)
{
    peer.injectFault(QStringLiteral("/rest/v1/tasks"), testpeer::PeerFault{testpeer::PeerFault::Kind::status, 503, "{}", 1});
    TaskRepository repository(backendOnly(client.get()), client.get());
    const Result<TaskEntity> saved = runAsync(repository.saveTask(datedTask(QStringLiteral("t"), annId, kStart)));
    EXPECT_TRUE(saved.isFailure());
    // Gives a refresh sent by mistake 100 ms to arrive; checking at once could pass before it
    // reached the peer.
    QEventLoop settle;
    QTimer::singleShot(100, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_TRUE(requestsTo(QStringLiteral("/functions/v1/sendtaskoreventchangenotificationforwidgets")).isEmpty());
}

TEST_F(TaskRepositoryOnPeer, FetchWithoutFromJoinsDatedRecurringAndUnscheduled)
{
    TaskEntity recurring = datedTask(QStringLiteral("b-rec"), annId, kStart);
    recurring.rrule = RecurrenceRule::fromString(QStringLiteral("FREQ=WEEKLY"));
    TaskEntity open;
    open.id = QStringLiteral("a-open");
    open.ownerId = annId;
    TaskRepository repository(backendOnly(client.get()), client.get());
    for (const TaskEntity &task : {open, recurring, datedTask(QStringLiteral("c-single"), annId, kStart)})
        ASSERT_TRUE(runAsync(repository.saveTask(task)).isValue());
    const Result<QList<TaskEntity>> all = runAsync(repository.fetchTasks(std::nullopt, kStart.addDays(3), annId));
    ASSERT_TRUE(all.isValue());
    QStringList ids;
    for (const TaskEntity &task : all.value())
        ids << *task.id;
    // The tasks were saved in the order a, b, c, which is also the order of their ids. The reverse
    // order here shows that the result is joined by group: dated, then recurring, then
    // unscheduled.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("c-single"), QStringLiteral("b-rec"), QStringLiteral("a-open")}));

    // A missing cache is a failure for a local read; the inbox read without keys asks nothing.
    EXPECT_TRUE(runAsync(repository.fetchTasks(std::nullopt, kStart, annId, true)).isFailure());
    // The saves and the fetch above were recorded too, so they are cleared for the empty list
    // below to prove anything.
    peer.clearRequests();
    const auto inboxes = runAsync(repository.fetchTasksForInboxes({}, {}, annId));
    ASSERT_TRUE(inboxes.isValue());
    EXPECT_TRUE(inboxes.value().isEmpty());
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST(TaskRepositoryWrites, SavesOfOneTaskLandInTheOrderAsked)
{
    auto timed = std::make_shared<TimedSource>();
    TaskRepository repository({{DatasourceType::supabase, timed}});
    TaskEntity older;
    older.id = QStringLiteral("same");
    older.title = QStringLiteral("slow");
    TaskEntity newer = older;
    newer.title = QStringLiteral("fast");
    TaskEntity other;
    other.id = QStringLiteral("other");
    other.title = QStringLiteral("other");
    // All three saves are asked for before one is awaited, so they overlap. Awaiting each in turn
    // would put them in order whatever the repository did.
    auto first = repository.saveTask(older);
    auto second = repository.saveTask(newer);
    auto third = repository.saveTask(other);
    const auto all = [](QCoro::Task<Result<TaskEntity>> a, QCoro::Task<Result<TaskEntity>> b,
                        QCoro::Task<Result<TaskEntity>> c) -> QCoro::Task<int> {
        const Result<TaskEntity> ra = co_await a;
        const Result<TaskEntity> rb = co_await b;
        const Result<TaskEntity> rc = co_await c;
        co_return int(ra.isValue()) + int(rb.isValue()) + int(rc.isValue());
    };
    // "other" lands after about 10 ms, "slow" after 150 ms, and "fast" starts only then and lands
    // about 10 ms later. Without the queue "fast" would land first and the older title would be
    // written over the newer one.
    EXPECT_EQ(runAsync(all(std::move(first), std::move(second), std::move(third))), 3);
    // The newer save of "same" waits for the older one; another task does not wait.
    EXPECT_EQ(timed->landed, (QStringList{QStringLiteral("other"), QStringLiteral("slow"), QStringLiteral("fast")}));
    EXPECT_EQ(timed->started, (QStringList{QStringLiteral("slow"), QStringLiteral("other"), QStringLiteral("fast")}));
}
