#include "app/features/task/data/task_repository.h"

#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/backend/widget_refresh.h"
#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/core/left_from_error.h"
#include "app/core/start_task.h"
#include "app/core/state/settle_signal.h"
#include "app/db/app_database.h"

#include <QLoggingCategory>


#include <chrono>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcTaskRepository, "quorin.task.repository")

// Starts `fetch` on every source at once, then joins the lists in the order started.
QCoro::Task<QList<TaskEntity>> joinAll(std::vector<QCoro::Task<QList<TaskEntity>>> running)
{
    std::vector<QList<TaskEntity>> lists(running.size());
    std::vector<QCoro::Task<>> steps;
    steps.reserve(running.size());
    for (std::size_t i = 0; i < running.size(); ++i) {
        steps.push_back([](QCoro::Task<QList<TaskEntity>> fetch, QList<TaskEntity> *into) -> QCoro::Task<> {
            *into = co_await fetch;
        }(std::move(running[i]), &lists[i]));
    }
    auto waiting = awaitAll(std::move(steps));
    co_await waiting;
    QList<TaskEntity> joined;
    for (const QList<TaskEntity> &list : lists)
        joined.append(list);
    co_return joined;
}

// Holds a write turn until it goes out of scope, on every path.
class WriteTurn {
public:
    WriteTurn(std::shared_ptr<TaskWriteQueue> queue, QString key) : m_queue(std::move(queue)), m_key(std::move(key)) {}
    ~WriteTurn() { m_queue->release(m_key); }
    WriteTurn(const WriteTurn &) = delete;
    WriteTurn &operator=(const WriteTurn &) = delete;

private:
    std::shared_ptr<TaskWriteQueue> m_queue;
    QString m_key;
};

} // namespace

// ---- write queue --------------------------------------------------------------------

TaskWriteQueue::TaskWriteQueue() : m_signal(std::make_unique<state::SettleSignal>()) {}
TaskWriteQueue::~TaskWriteQueue() = default;

QCoro::Task<> TaskWriteQueue::acquire(QString key)
{
    const quint64 ticket = m_lines[key].next++;
    auto *signal = static_cast<state::SettleSignal *>(m_signal.get());
    while (m_lines[key].serving != ticket) {
        // A bound on each wait; the ticket is checked again either way.
        co_await signal->next(std::chrono::seconds(5));
    }
}

void TaskWriteQueue::release(const QString &key)
{
    auto line = m_lines.find(key);
    if (line == m_lines.end())
        return;
    ++line->serving;
    if (line->serving == line->next)
        m_lines.erase(line);
    static_cast<state::SettleSignal *>(m_signal.get())->notify();
}

// ---- repository ---------------------------------------------------------------------

TaskRepository::TaskRepository(std::map<DatasourceType, std::shared_ptr<TaskDatasource>> sources,
                               QPointer<backend::BackendClient> client)
    : m_sources(std::move(sources)), m_client(std::move(client)), m_writes(std::make_shared<TaskWriteQueue>())
{
}

std::shared_ptr<TaskDatasource> TaskRepository::source(DatasourceType type) const
{
    const auto found = m_sources.find(type);
    return found == m_sources.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<TaskDatasource>> TaskRepository::remoteSources() const
{
    std::vector<std::shared_ptr<TaskDatasource>> remotes;
    for (DatasourceType type : remoteDatasourceTypes()) {
        if (auto found = source(type))
            remotes.push_back(std::move(found));
    }
    return remotes;
}

QCoro::Task<Result<QList<TaskEntity>>> TaskRepository::fetchTasks(std::optional<QDateTime> from, QDateTime until,
                                                                  QString ownerId, std::optional<bool> fromLocal)
{
    try {
        if (fromLocal.value_or(false)) {
            const std::shared_ptr<TaskDatasource> local = source(DatasourceType::drift);
            if (!local)
                throw StateError(QStringLiteral("no local task source"));
            auto reading = local->fetchCachedTasks();
            QList<TaskEntity> cached = co_await reading;
            co_return Result<QList<TaskEntity>>(std::move(cached));
        }
        const auto remotes = remoteSources();
        std::vector<QCoro::Task<QList<TaskEntity>>> running;
        for (const auto &remote : remotes)
            running.push_back(remote->fetchDatedTasks(from, until, ownerId));
        if (!from) {
            for (const auto &remote : remotes)
                running.push_back(remote->fetchRecurringTasks(ownerId));
            for (const auto &remote : remotes)
                running.push_back(remote->fetchUnscheduledTasks(ownerId));
        }
        auto joining = joinAll(std::move(running));
        QList<TaskEntity> tasks = co_await joining;
        co_return Result<QList<TaskEntity>>(std::move(tasks));
    } catch (...) {
        co_return leftFromError<QList<TaskEntity>>();
    }
}

QCoro::Task<Result<QList<TaskEntity>>> TaskRepository::fetchTasksBetweenDates(QDateTime end, QDateTime start,
                                                                              QString ownerId, std::optional<bool> fromLocal)
{
    try {
        if (fromLocal.value_or(false)) {
            const std::shared_ptr<TaskDatasource> local = source(DatasourceType::drift);
            if (!local)
                throw StateError(QStringLiteral("no local task source"));
            auto reading = local->fetchTasksBetweenDates(end, start, ownerId);
            QList<TaskEntity> cached = co_await reading;
            co_return Result<QList<TaskEntity>>(std::move(cached));
        }
        std::vector<QCoro::Task<QList<TaskEntity>>> running;
        for (const auto &remote : remoteSources())
            running.push_back(remote->fetchTasksBetweenDates(end, start, ownerId));
        auto joining = joinAll(std::move(running));
        QList<TaskEntity> tasks = co_await joining;
        co_return Result<QList<TaskEntity>>(std::move(tasks));
    } catch (...) {
        co_return leftFromError<QList<TaskEntity>>();
    }
}

QCoro::Task<Result<TaskEntity>> TaskRepository::saveTask(TaskEntity task)
{
    const std::shared_ptr<TaskWriteQueue> writes = m_writes;
    const QString key = task.id.value_or(QString());
    auto turn = writes->acquire(key);
    co_await turn;
    const WriteTurn held(writes, key);
    try {
        auto writing = writeToRemotes(m_sources, [&task](const std::shared_ptr<TaskDatasource> &remote) {
            return remote->saveTask(task);
        });
        co_await writing;
    } catch (...) {
        co_return leftFromError<TaskEntity>();
    }
    startTask(notifyWidgetsOfTaskChange(QStringLiteral("save"), task), "refreshing the home-screen widgets");
    co_return Result<TaskEntity>(task);
}

QCoro::Task<Result<bool>> TaskRepository::deleteTaskEverywhere(TaskEntity task)
{
    const std::shared_ptr<TaskWriteQueue> writes = m_writes;
    const QString key = task.id.value_or(QString());
    auto turn = writes->acquire(key);
    co_await turn;
    const WriteTurn held(writes, key);
    try {
        auto writing = writeToRemotes(m_sources, [&task](const std::shared_ptr<TaskDatasource> &remote) {
            return remote->deleteTask(task);
        });
        co_await writing;
    } catch (...) {
        co_return leftFromError<bool>();
    }
    startTask(notifyWidgetsOfTaskChange(QStringLiteral("delete"), task), "refreshing the home-screen widgets");
    co_return Result<bool>(true);
}

QCoro::Task<Result<QMap<QString, QList<TaskEntity>>>> TaskRepository::fetchTasksForInboxes(QStringList mailKeys,
                                                                                         QStringList messageKeys, QString uid)
{
    using Answer = Result<QMap<QString, QList<TaskEntity>>>;
    try {
        const std::shared_ptr<TaskDatasource> remote = source(DatasourceType::supabase);
        if (!remote)
            throw StateError(QStringLiteral("no backend task source"));
        auto calling = remote->fetchTasksForInboxes(uid, mailKeys, messageKeys);
        QMap<QString, QList<TaskEntity>> byInbox = co_await calling;
        co_return Answer(std::move(byInbox));
    } catch (...) {
        co_return leftFromError<QMap<QString, QList<TaskEntity>>>();
    }
}

QCoro::Task<> TaskRepository::cacheTasks(QList<TaskEntity> tasks)
{
    const std::shared_ptr<TaskDatasource> local = source(DatasourceType::drift);
    if (!local)
        co_return;
    auto writing = local->cacheTasks(std::move(tasks));
    co_await writing;
}

QCoro::Task<> TaskRepository::cacheTasksBetweenDates(QList<TaskEntity> tasks)
{
    const std::shared_ptr<TaskDatasource> local = source(DatasourceType::drift);
    if (!local)
        co_return;
    auto writing = local->cacheTasksBetweenDates(std::move(tasks));
    co_await writing;
}

QCoro::Task<> TaskRepository::notifyWidgetsOfTaskChange(QString action, TaskEntity task)
{
    QJsonObject data;
    try {
        data = taskToJson(task, false);
    } catch (...) {
        qCInfo(lcTaskRepository).noquote() << "widget refresh skipped:" << describeException(std::current_exception());
        co_return;
    }
    auto posting = postWidgetRefresh(m_client, data, QStringLiteral("task"), action);
    co_await posting;
}

QCoro::Task<> TaskRepository::notifyWidgetsOfEventChange(QString action, QJsonObject event)
{
    auto posting = postWidgetRefresh(m_client, event, QStringLiteral("event"), action);
    co_await posting;
}

// ---- providers ----------------------------------------------------------------------

const state::Provider<QPointer<backend::BackendClient>> taskBackendClientProvider{
    QStringLiteral("taskBackendClientProvider"), [](state::Ref &ref) -> QPointer<backend::BackendClient> { return backend::watchStartedClient(ref); }};

const state::Provider<std::shared_ptr<TaskDatasource>> supabaseTaskDatasourceProvider{
    QStringLiteral("supabaseTaskDatasourceProvider"), [](state::Ref &ref) -> std::shared_ptr<TaskDatasource> {
        return std::make_shared<SupabaseTaskDatasource>(ref.watch(taskBackendClientProvider));
    }};

const state::Provider<std::shared_ptr<TaskDatasource>> driftTaskDatasourceProvider{
    QStringLiteral("driftTaskDatasourceProvider"),
    [](state::Ref &) -> std::shared_ptr<TaskDatasource> { return std::make_shared<DriftTaskDatasource>(db::appDatabase()); }};

const state::Provider<std::shared_ptr<TaskRepository>> taskRepositoryProvider{
    QStringLiteral("taskRepositoryProvider"), [](state::Ref &ref) {
        std::map<DatasourceType, std::shared_ptr<TaskDatasource>> sources{
            {DatasourceType::supabase, ref.watch(supabaseTaskDatasourceProvider)},
            {DatasourceType::drift, ref.watch(driftTaskDatasourceProvider)},
        };
        return std::make_shared<TaskRepository>(std::move(sources), ref.watch(taskBackendClientProvider));
    }};

} // namespace quorin
