#pragma once

// Where tasks are stored: the backend table "tasks" (the truth, shared by the user's
// devices) and the local key-value cache (the last lists the controllers published).
// Data sources throw on every failure; the repository turns failures into results.

#include "app/features/task/data/task_entity.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quorin {

namespace backend {
class BackendClient;
}
namespace db {
class AppDatabase;
}

inline constexpr char kTasksTable[] = "tasks";
inline constexpr char kTasksForInboxesProcedure[] = "get_tasks_for_inboxes";
inline constexpr char kTasksCacheKey[] = "tasks";
inline constexpr char kTasksBetweenDatesCacheKey[] = "tasks_between_dates";

// A row of a list answer that could not be read: it is left out of the list and named
// here (its id when it has one, and the kind of error; never its content).
struct SkippedTaskRow {
    QString id;
    QString error;
};
using SkippedRowReport = std::function<void(const SkippedTaskRow &)>;

class TaskDatasource {
public:
    virtual ~TaskDatasource() = default;
    // Each operation a source does not answer throws StateError at once.
    virtual QCoro::Task<QList<TaskEntity>> fetchRecurringTasks(QString ownerId);
    virtual QCoro::Task<QList<TaskEntity>> fetchUnscheduledTasks(QString ownerId);
    virtual QCoro::Task<QList<TaskEntity>> fetchDatedTasks(std::optional<QDateTime> from, QDateTime until, QString ownerId);
    virtual QCoro::Task<QList<TaskEntity>> fetchTasksBetweenDates(QDateTime end, QDateTime start, QString ownerId);
    virtual QCoro::Task<> saveTask(TaskEntity task);
    virtual QCoro::Task<> deleteTask(TaskEntity task);
    virtual QCoro::Task<QMap<QString, QList<TaskEntity>>> fetchTasksForInboxes(QString uid, QStringList mailKeys,
                                                                             QStringList messageKeys);
    virtual QCoro::Task<QList<TaskEntity>> fetchCachedTasks();
    virtual QCoro::Task<> cacheTasks(QList<TaskEntity> tasks);
    virtual QCoro::Task<> cacheTasksBetweenDates(QList<TaskEntity> tasks);
};

// The backend table "tasks" and the procedure "get_tasks_for_inboxes". Rows are read in
// the backend form; a row that does not read is skipped and reported, the rest load.
class SupabaseTaskDatasource final : public TaskDatasource {
public:
    explicit SupabaseTaskDatasource(QPointer<backend::BackendClient> client, SkippedRowReport report = {});

    QCoro::Task<QList<TaskEntity>> fetchRecurringTasks(QString ownerId) override;
    QCoro::Task<QList<TaskEntity>> fetchUnscheduledTasks(QString ownerId) override;
    QCoro::Task<QList<TaskEntity>> fetchDatedTasks(std::optional<QDateTime> from, QDateTime until, QString ownerId) override;
    QCoro::Task<QList<TaskEntity>> fetchTasksBetweenDates(QDateTime end, QDateTime start, QString ownerId) override;
    // An upsert of the backend form, merged on the primary key.
    QCoro::Task<> saveTask(TaskEntity task) override;
    // Deletes the row with the task's id among the owner's rows; a task without an id
    // sends nothing.
    QCoro::Task<> deleteTask(TaskEntity task) override;
    QCoro::Task<QMap<QString, QList<TaskEntity>>> fetchTasksForInboxes(QString uid, QStringList mailKeys,
                                                                     QStringList messageKeys) override;

private:
    QPointer<backend::BackendClient> m_client;
    SkippedRowReport m_report;
};

// The local cache: one JSON list of local-form tasks under "tasks" and one under
// "tasks_between_dates".
class DriftTaskDatasource final : public TaskDatasource {
public:
    explicit DriftTaskDatasource(db::AppDatabase &database);

    QCoro::Task<QList<TaskEntity>> fetchTasksBetweenDates(QDateTime end, QDateTime start, QString ownerId) override;
    QCoro::Task<QList<TaskEntity>> fetchCachedTasks() override;
    QCoro::Task<> cacheTasks(QList<TaskEntity> tasks) override;
    QCoro::Task<> cacheTasksBetweenDates(QList<TaskEntity> tasks) override;

private:
    QCoro::Task<QList<TaskEntity>> readList(QString key);
    QCoro::Task<> writeList(QString key, QList<TaskEntity> tasks);

    db::AppDatabase &m_database;
};

// A filter date in the backend's standard text: "2025-09-13 06:00:00.000", with "Z"
// appended for a UTC value.
QString taskFilterStandardText(const QDateTime &time);

// The log line of a skipped row (and the automatic error report it files).
void reportSkippedTaskRow(const SkippedTaskRow &row);

} // namespace quorin
