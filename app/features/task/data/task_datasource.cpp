/*
 * Reads and writes tasks in two stores behind one interface: the backend table with its inbox
 * procedure, and a local JSON cache. The base class refuses each operation, so a source overrides
 * just those it supports. Backend rows are read one by one and a bad one is dropped and reported,
 * whereas the cache reader fails as a whole on its first bad item. The flag passed to the task
 * JSON functions picks the form, false for the backend and true for the cache, and reading must
 * use the form that was written.
 */
#include "app/features/task/data/task_datasource.h"

#include "app/core/backend/backend_client.h"
#include "app/core/errors.h"
#include "app/core/left_from_error.h"
#include "app/db/app_database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcTaskStorage, "quorin.task.storage")

[[noreturn]] void unsupported(const char *operation)
{
    throw StateError(QStringLiteral("this task data source does not answer %1").arg(QLatin1String(operation)));
}

QString errorKind(const std::exception_ptr &error)
{
    // Rethrowing is how the type behind an exception pointer is found. Only the type name is
    // returned, never the message, so row content cannot reach the report; anything outside the
    // program's own errors becomes "error".
    try {
        std::rethrow_exception(error);
    } catch (const Error &known) {
        return known.typeName();
    } catch (...) {
        return QStringLiteral("error");
    }
}

QList<TaskEntity> readRows(const QJsonArray &rows, const SkippedRowReport &report)
{
    QList<TaskEntity> tasks;
    tasks.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        // Read outside the try so that the handler can still name the id. A value that is not an
        // object gives an empty object here, and therefore an empty id.
        const QJsonObject object = row.toObject();
        try {
            // Thrown inside the try, so a row of the wrong kind is skipped like one that fails to
            // parse.
            if (!row.isObject())
                throw TypeError(QStringLiteral("a task row is not an object"));
            tasks.append(taskFromJson(object, false));
        } catch (...) {
            const SkippedTaskRow skipped{object.value(QStringLiteral("id")).toString(), errorKind(std::current_exception())};
            // A given report replaces the default one; the two never both run for a row.
            if (report)
                report(skipped);
            else
                reportSkippedTaskRow(skipped);
        }
    }
    return tasks;
}

backend::TableQuery tasksOf(const QPointer<backend::BackendClient> &client, const QString &ownerId)
{
    // The guarded pointer turns null when the client is destroyed, so this must be checked before
    // each use.
    if (!client)
        throw StateError(QStringLiteral("the backend client is gone"));
    return client->from(QString::fromLatin1(kTasksTable)).eq(QStringLiteral("owner_id"), ownerId);
}

QString encodeList(const QList<TaskEntity> &tasks)
{
    QJsonArray array;
    for (const TaskEntity &task : tasks)
        array.append(taskToJson(task, true));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

void reportSkippedTaskRow(const SkippedTaskRow &row)
{
    // Both values are filled in by one call, so a "%2" inside an id would not be substituted
    // again.
    const QString line = QStringLiteral("a task row was skipped: id %1, %2").arg(row.id.isEmpty() ? QStringLiteral("none") : row.id, row.error);
    qCWarning(lcTaskStorage).noquote() << line;
    fileErrorReport(QStringLiteral("debugLeft: ") + line);
}

QString taskFilterStandardText(const QDateTime &time)
{
    // Writes the value's own clock reading, without converting it to another zone.
    const QString text = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return time.timeSpec() == Qt::UTC ? text + QLatin1Char('Z') : text;
}

// ---- the interface's defaults: not answered ----------------------------------------

QCoro::Task<QList<TaskEntity>> TaskDatasource::fetchRecurringTasks(QString)
{
    // The co_return below is never reached, but it makes this a coroutine: the error is held in
    // the returned task and rethrown when that is awaited. The other defaults work the same way.
    unsupported("fetchRecurringTasks");
    co_return {};
}
QCoro::Task<QList<TaskEntity>> TaskDatasource::fetchUnscheduledTasks(QString)
{
    unsupported("fetchUnscheduledTasks");
    co_return {};
}
QCoro::Task<QList<TaskEntity>> TaskDatasource::fetchDatedTasks(std::optional<QDateTime>, QDateTime, QString)
{
    unsupported("fetchDatedTasks");
    co_return {};
}
QCoro::Task<QList<TaskEntity>> TaskDatasource::fetchTasksBetweenDates(QDateTime, QDateTime, QString)
{
    unsupported("fetchTasksBetweenDates");
    co_return {};
}
QCoro::Task<> TaskDatasource::saveTask(TaskEntity)
{
    unsupported("saveTask");
    co_return;
}
QCoro::Task<> TaskDatasource::deleteTask(TaskEntity)
{
    unsupported("deleteTask");
    co_return;
}
QCoro::Task<QMap<QString, QList<TaskEntity>>> TaskDatasource::fetchTasksForInboxes(QString, QStringList, QStringList)
{
    unsupported("fetchTasksForInboxes");
    co_return {};
}
QCoro::Task<QList<TaskEntity>> TaskDatasource::fetchCachedTasks()
{
    unsupported("fetchCachedTasks");
    co_return {};
}
QCoro::Task<> TaskDatasource::cacheTasks(QList<TaskEntity>)
{
    unsupported("cacheTasks");
    co_return;
}
QCoro::Task<> TaskDatasource::cacheTasksBetweenDates(QList<TaskEntity>)
{
    unsupported("cacheTasksBetweenDates");
    co_return;
}

// ---- backend ------------------------------------------------------------------------

SupabaseTaskDatasource::SupabaseTaskDatasource(QPointer<backend::BackendClient> client, SkippedRowReport report)
    : m_client(std::move(client)), m_report(std::move(report))
{
}

QCoro::Task<QList<TaskEntity>> SupabaseTaskDatasource::fetchRecurringTasks(QString ownerId)
{
    backend::TableQuery query = tasksOf(m_client, ownerId);
    // A rule that is not null marks a series master. The test has to be "is", since in SQL an
    // ordinary comparison with null matches no row.
    query.isNull(QStringLiteral("linked_event")).filter(QStringLiteral("rrule"), QStringLiteral("not.is"), QStringLiteral("null"));
    auto selecting = query.select();
    const QJsonArray rows = co_await selecting;
    co_return readRows(rows, m_report);
}

QCoro::Task<QList<TaskEntity>> SupabaseTaskDatasource::fetchUnscheduledTasks(QString ownerId)
{
    backend::TableQuery query = tasksOf(m_client, ownerId);
    // Both ends must be null; a task with only one of them set is not returned here.
    query.isNull(QStringLiteral("linked_event")).isNull(QStringLiteral("start_at")).isNull(QStringLiteral("end_at"));
    auto selecting = query.select();
    const QJsonArray rows = co_await selecting;
    co_return readRows(rows, m_report);
}

QCoro::Task<QList<TaskEntity>> SupabaseTaskDatasource::fetchDatedTasks(std::optional<QDateTime> from, QDateTime until,
                                                                       QString ownerId)
{
    backend::TableQuery query = tasksOf(m_client, ownerId);
    query.isNull(QStringLiteral("linked_event"));
    // Without `from` there is no lower limit, so overdue tasks of any age are included.
    if (from)
        query.gte(QStringLiteral("start_at"), taskFilterStandardText(*from));
    // The upper limit is inclusive, and a null start never satisfies it, which leaves unscheduled
    // tasks out. The null rule leaves out the masters, which fetchRecurringTasks returns.
    query.lte(QStringLiteral("start_at"), taskFilterStandardText(until))
        .isNull(QStringLiteral("rrule"))
        .filter(QStringLiteral("recurrence_end_at"), QStringLiteral("not.is"), QStringLiteral("null"));
    auto selecting = query.select();
    const QJsonArray rows = co_await selecting;
    co_return readRows(rows, m_report);
}

// The end comes before the start in the parameters; both have the same type, so swapped arguments
// would still compile.
QCoro::Task<QList<TaskEntity>> SupabaseTaskDatasource::fetchTasksBetweenDates(QDateTime end, QDateTime start, QString ownerId)
{
    backend::TableQuery query = tasksOf(m_client, ownerId);
    // An overlap test, inclusive at both ends. For a window from the 10th to the 17th, a task
    // running from the 8th to the 12th matches, and one whose recurrence ended on the 9th does
    // not. Event-linked tasks are not filtered out, unlike in the queries above.
    query.lte(QStringLiteral("start_at"), taskTimeText(end)).gte(QStringLiteral("recurrence_end_at"), taskTimeText(start));
    auto selecting = query.select();
    const QJsonArray rows = co_await selecting;
    co_return readRows(rows, m_report);
}

QCoro::Task<> SupabaseTaskDatasource::saveTask(TaskEntity task)
{
    if (!m_client)
        throw StateError(QStringLiteral("the backend client is gone"));
    const QJsonArray rows{taskToJson(task, false)};
    auto upserting = m_client->from(QString::fromLatin1(kTasksTable)).upsert(rows);
    co_await upserting;
}

QCoro::Task<> SupabaseTaskDatasource::deleteTask(TaskEntity task)
{
    // Tested before the client, so a task without an id completes normally even when the client is
    // gone.
    if (!task.id)
        co_return;
    if (!m_client)
        throw StateError(QStringLiteral("the backend client is gone"));
    backend::TableQuery query = m_client->from(QString::fromLatin1(kTasksTable));
    query.eq(QStringLiteral("id"), *task.id);
    // Only the signed-in owner's row, whatever owner the task value names.
    const std::optional<backend::AuthUser> user = m_client->auth().currentUser();
    // Without a user there is no owner to filter by, so this throws before any delete is sent.
    if (!user || user->id().isEmpty())
        throw StateError(QStringLiteral("a task can be deleted only while signed in"));
    query.eq(QStringLiteral("owner_id"), user->id());
    auto removing = query.remove();
    co_await removing;
}

QCoro::Task<QMap<QString, QList<TaskEntity>>> SupabaseTaskDatasource::fetchTasksForInboxes(QString uid, QStringList mailKeys,
                                                                                         QStringList messageKeys)
{
    QMap<QString, QList<TaskEntity>> byInbox;
    // With nothing to look up, the empty map is returned without a call and without needing a
    // client.
    if (mailKeys.isEmpty() && messageKeys.isEmpty())
        co_return byInbox;
    if (!m_client)
        throw StateError(QStringLiteral("the backend client is gone"));
    // The keys are the procedure's parameter names and must match them exactly.
    const QJsonObject arguments{{QStringLiteral("uid"), uid},
                                {QStringLiteral("mail_keys"), QJsonArray::fromStringList(mailKeys)},
                                {QStringLiteral("message_keys"), QJsonArray::fromStringList(messageKeys)}};
    auto calling = m_client->rpc(QString::fromLatin1(kTasksForInboxesProcedure), arguments);
    const QJsonValue answer = co_await calling;
    if (!answer.isArray())
        throw FormatError(QStringLiteral("the answer of get_tasks_for_inboxes is not a list"));
    for (const QJsonValue &entry : answer.toArray()) {
        const QJsonObject row = entry.toObject();
        const QJsonValue inboxId = row.value(QStringLiteral("inbox_id"));
        const QJsonValue task = row.value(QStringLiteral("task"));
        // A malformed wrapper row fails the whole fetch, because the task could not be assigned to
        // an inbox item. An entry that is not an object ends here too, as both of its values are
        // then undefined.
        if (!inboxId.isString() || !task.isObject())
            throw TypeError(QStringLiteral("a row of get_tasks_for_inboxes lacks a text inbox_id or an object task"));
        // The task goes through the shared reader as a list of one, so an unreadable task is
        // skipped and reported while the other rows load.
        const QList<TaskEntity> read = readRows(QJsonArray{task}, m_report);
        // An inbox item gets a key only once a task was read for it. If item A has two good rows
        // and item B one bad row, the map holds A with two tasks and no B.
        if (!read.isEmpty())
            byInbox[inboxId.toString()].append(read.first());
    }
    co_return byInbox;
}

// ---- local cache --------------------------------------------------------------------

DriftTaskDatasource::DriftTaskDatasource(db::AppDatabase &database) : m_database(database) {}

QCoro::Task<QList<TaskEntity>> DriftTaskDatasource::readList(QString key)
{
    auto reading = m_database.readCacheEntries({key});
    const QList<db::CacheEntry> entries = co_await reading;
    QList<TaskEntity> tasks;
    // No entry means nothing was cached yet, which is an empty list and not a failure.
    if (entries.isEmpty())
        co_return tasks;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(entries.first().value.toUtf8(), &error);
    // Text that is present but damaged throws, so it cannot be mistaken for an empty cache.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw FormatError(QStringLiteral("the cached %1 are not a JSON list").arg(key));
    for (const QJsonValue &item : document.array()) {
        if (!item.isObject())
            throw TypeError(QStringLiteral("a cached task is not an object"));
        tasks.append(taskFromJson(item.toObject(), true));
    }
    co_return tasks;
}

QCoro::Task<> DriftTaskDatasource::writeList(QString key, QList<TaskEntity> tasks)
{
    auto writing = m_database.writeCacheEntries({db::CacheEntry{key, encodeList(tasks)}});
    co_await writing;
}

// The window and the owner are ignored: the whole list last cached under this key comes back, and
// narrowing it is left to the caller.
QCoro::Task<QList<TaskEntity>> DriftTaskDatasource::fetchTasksBetweenDates(QDateTime, QDateTime, QString)
{
    return readList(QString::fromLatin1(kTasksBetweenDatesCacheKey));
}

QCoro::Task<QList<TaskEntity>> DriftTaskDatasource::fetchCachedTasks()
{
    // Must use the same key as cacheTasks, or the saved list would not be found.
    return readList(QString::fromLatin1(kTasksCacheKey));
}

QCoro::Task<> DriftTaskDatasource::cacheTasks(QList<TaskEntity> tasks)
{
    // Passes on the task of writeList without being a coroutine itself; the list is moved along,
    // not copied.
    return writeList(QString::fromLatin1(kTasksCacheKey), std::move(tasks));
}

QCoro::Task<> DriftTaskDatasource::cacheTasksBetweenDates(QList<TaskEntity> tasks)
{
    // Pairs with fetchTasksBetweenDates through the shared key, separate from the list that
    // cacheTasks writes.
    return writeList(QString::fromLatin1(kTasksBetweenDatesCacheKey), std::move(tasks));
}

} // namespace quorin
