#pragma once

// The one way into task storage: reads from the cache or from every remote source in
// parallel, writes to every remote source in parallel, and tells the home-screen widgets
// of each successful write. Every read and write returns a Result.

#include "app/core/backend/widget_refresh.h"
#include "app/core/datasource_type.h"
#include "app/core/result.h"
#include "app/core/state/provider.h"
#include "app/features/task/data/task_datasource.h"

#include <QHash>
#include <QJsonObject>

#include <map>
#include <memory>

namespace quorin {

// Saves and deletes of one task id run one after another, in the order they were asked
// for, so an older edit never lands after a newer one.
class TaskWriteQueue {
public:
    TaskWriteQueue();
    ~TaskWriteQueue();
    // Waits until every earlier write of `key` has finished; the caller then holds the
    // turn until it calls release(key).
    QCoro::Task<> acquire(QString key);
    void release(const QString &key);

private:
    struct Line {
        quint64 next = 0;
        quint64 serving = 0;
    };
    QHash<QString, Line> m_lines;
    std::unique_ptr<class QObject> m_signal;
};

class TaskRepository {
public:
    explicit TaskRepository(std::map<DatasourceType, std::shared_ptr<TaskDatasource>> sources,
                            QPointer<backend::BackendClient> client = {});

    QCoro::Task<Result<QList<TaskEntity>>> fetchTasks(std::optional<QDateTime> from, QDateTime until, QString ownerId,
                                                      std::optional<bool> fromLocal = std::nullopt);
    QCoro::Task<Result<QList<TaskEntity>>> fetchTasksBetweenDates(QDateTime end, QDateTime start, QString ownerId,
                                                                  std::optional<bool> fromLocal = std::nullopt);
    QCoro::Task<Result<TaskEntity>> saveTask(TaskEntity task);
    QCoro::Task<Result<bool>> deleteTaskEverywhere(TaskEntity task);
    QCoro::Task<Result<QMap<QString, QList<TaskEntity>>>> fetchTasksForInboxes(QStringList mailKeys, QStringList messageKeys,
                                                                             QString uid);
    QCoro::Task<> cacheTasks(QList<TaskEntity> tasks);
    QCoro::Task<> cacheTasksBetweenDates(QList<TaskEntity> tasks);

    // Posts the widget refresh with the session's token; sends nothing while signed out.
    // Failures are logged, never thrown.
    QCoro::Task<> notifyWidgetsOfTaskChange(QString action, TaskEntity task);
    // The same for an event, given as the event record's JSON.
    QCoro::Task<> notifyWidgetsOfEventChange(QString action, QJsonObject event);

private:
    std::shared_ptr<TaskDatasource> source(DatasourceType type) const;
    std::vector<std::shared_ptr<TaskDatasource>> remoteSources() const;

    std::map<DatasourceType, std::shared_ptr<TaskDatasource>> m_sources;
    QPointer<backend::BackendClient> m_client;
    std::shared_ptr<TaskWriteQueue> m_writes;
};


// The container's started backend client (none before the start has run).
extern const state::Provider<QPointer<backend::BackendClient>> taskBackendClientProvider;
extern const state::Provider<std::shared_ptr<TaskDatasource>> supabaseTaskDatasourceProvider;
extern const state::Provider<std::shared_ptr<TaskDatasource>> driftTaskDatasourceProvider;
extern const state::Provider<std::shared_ptr<TaskRepository>> taskRepositoryProvider;

} // namespace quorin
