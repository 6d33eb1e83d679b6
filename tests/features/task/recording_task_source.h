#pragma once

// Task sources for controller tests. RecordingTaskSource stands for the backend: it
// records every write in order, holds writes and fetches until the test releases them,
// and fails the Nth write; only writes that succeed change what it stores.
// RecordingCacheSource stands for the local cache and records what is written to it.

#include "app/core/errors.h"
#include "app/features/task/data/task_datasource.h"

#include <QMap>

#include <qcoro/qcorotimer.h>

#include <memory>
#include <optional>

namespace quorin::test {

// Each waiter looks again after a short sleep of its own: several waiters woken through
// one shared signal emitted twice in a turn would be resumed by a stale queued call.
inline QCoro::Task<> nextLook()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(2));
}

struct RecordedWrite {
    enum class Kind { save, remove };
    Kind kind = Kind::save;
    TaskEntity task;
};

class RecordingTaskSource final : public TaskDatasource {
public:
    // Writes run to their end at once unless held.
    bool holdWrites = false;
    // Fetches wait for answer() unless an answer is preset in `nextAnswer`.
    std::optional<QList<TaskEntity>> nextAnswer;
    // 1-based number of the write that fails; 0 for none.
    int failWrite = 0;

    QList<RecordedWrite> writes;
    QMap<QString, TaskEntity> stored;
    struct Fetch {
        QDateTime start;
        QDateTime end;
        std::optional<QList<TaskEntity>> answer;
        bool failed = false;
    };
    QList<Fetch> fetches;

    void seed(const QList<TaskEntity> &tasks)
    {
        for (const TaskEntity &task : tasks)
            stored.insert(task.id.value_or(QString()), task);
    }

    // Lets held writes through, up to the `count`th write recorded (all when -1).
    void releaseWrites(int count = -1)
    {
        m_released = count < 0 ? std::numeric_limits<int>::max() : count;
    }
    void answer(int index, QList<TaskEntity> tasks) { fetches[index].answer = std::move(tasks); }
    void fail(int index) { fetches[index].failed = true; }

    QCoro::Task<QList<TaskEntity>> fetchTasksBetweenDates(QDateTime end, QDateTime start, QString) override
    {
        auto waiting = awaitFetch(start, end);
        QList<TaskEntity> tasks = co_await waiting;
        co_return tasks;
    }
    QCoro::Task<QList<TaskEntity>> fetchDatedTasks(std::optional<QDateTime> from, QDateTime until, QString) override
    {
        auto waiting = awaitFetch(from.value_or(QDateTime()), until);
        QList<TaskEntity> tasks = co_await waiting;
        co_return tasks;
    }
    QCoro::Task<QList<TaskEntity>> fetchRecurringTasks(QString) override { co_return QList<TaskEntity>(); }
    QCoro::Task<QList<TaskEntity>> fetchUnscheduledTasks(QString) override { co_return QList<TaskEntity>(); }

    QCoro::Task<> saveTask(TaskEntity task) override
    {
        auto writing = write(RecordedWrite::Kind::save, task);
        co_await writing;
    }
    QCoro::Task<> deleteTask(TaskEntity task) override
    {
        auto writing = write(RecordedWrite::Kind::remove, task);
        co_await writing;
    }

private:
    QCoro::Task<QList<TaskEntity>> awaitFetch(QDateTime start, QDateTime end)
    {
        const int index = int(fetches.size());
        fetches.append(Fetch{start, end, nextAnswer, false});
        while (!fetches[index].answer && !fetches[index].failed)
            co_await nextLook();
        if (fetches[index].failed)
            throw StateError(QStringLiteral("the fetch failed"));
        co_return *fetches[index].answer;
    }

    QCoro::Task<> write(RecordedWrite::Kind kind, TaskEntity task)
    {
        writes.append(RecordedWrite{kind, task});
        const int number = int(writes.size());
        while (holdWrites && number > m_released)
            co_await nextLook();
        if (number == failWrite)
            throw StateError(QStringLiteral("the write failed"));
        const QString id = task.id.value_or(QString());
        if (kind == RecordedWrite::Kind::save)
            stored.insert(id, task);
        else
            stored.remove(id);
    }

    int m_released = 0;
};

class RecordingCacheSource final : public TaskDatasource {
public:
    QList<QList<TaskEntity>> tabWrites;
    QList<QList<TaskEntity>> calendarWrites;
    QList<TaskEntity> cached;
    // Reads wait for releaseReads() while set: a slow disk.
    bool holdReads = false;
    int reads = 0;

    void releaseReads() { holdReads = false; }

    QCoro::Task<QList<TaskEntity>> fetchCachedTasks() override
    {
        auto reading = read();
        QList<TaskEntity> tasks = co_await reading;
        co_return tasks;
    }
    QCoro::Task<QList<TaskEntity>> fetchTasksBetweenDates(QDateTime, QDateTime, QString) override
    {
        auto reading = read();
        QList<TaskEntity> tasks = co_await reading;
        co_return tasks;
    }
    QCoro::Task<> cacheTasks(QList<TaskEntity> tasks) override
    {
        tabWrites.append(tasks);
        co_return;
    }
    QCoro::Task<> cacheTasksBetweenDates(QList<TaskEntity> tasks) override
    {
        calendarWrites.append(tasks);
        co_return;
    }

private:
    QCoro::Task<QList<TaskEntity>> read()
    {
        ++reads;
        while (holdReads)
            co_await nextLook();
        co_return cached;
    }
};

} // namespace quorin::test
