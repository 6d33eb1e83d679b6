#include "app/features/task/data/task_expansion.h"

#include "app/core/time/recurrence.h"

#include <QHash>
#include <QRandomGenerator>
#include <QUuid>


namespace quorin {

namespace {

struct Window {
    QDateTime start;
    QDateTime end;
};

std::optional<Window> windowOf(const QList<std::optional<QDateTime>> &sectionDates)
{
    const QDateTime overdue = overdueSectionDate();
    std::optional<QDateTime> first;
    std::optional<QDateTime> last;
    for (const std::optional<QDateTime> &date : sectionDates) {
        if (!date || *date == overdue)
            continue;
        if (!first)
            first = date;
        last = date;
    }
    if (!first)
        return std::nullopt;
    return Window{*first, *last};
}

// The upper case "#RRGGBB" the label keys use.
QString labelColorText(const QColor &color)
{
    return color.name(QColor::HexRgb).toUpper();
}

// An occurrence slot: its master's id and its start and end instants.
QString slotKey(const QString &masterId, const QDateTime &start, const QDateTime &end)
{
    return masterId + QLatin1Char('|') + QString::number(start.toMSecsSinceEpoch()) + QLatin1Char('|')
        + QString::number(end.toMSecsSinceEpoch());
}

// A later start of the same series, whole periods after `start` and at least one period
// before `lower`, so a master that began years ago is expanded from near the window and
// not stepped through every day since. The instances from `lower` on are the same: the
// rule's grid (every `interval` days, weeks, months or years from the start) and its
// BY filters do not change. Rules whose instances depend on where the series began
// (COUNT, BYSETPOS, BYWEEKNO, BYYEARDAY, a month day past the 28th) keep their start.
QDateTime nearStart(const RecurrenceRule &rule, const QDateTime &start, const QDateTime &lower)
{
    if (rule.count || !rule.bySetPositions.isEmpty() || !rule.byWeeks.isEmpty() || !rule.byYearDays.isEmpty())
        return start;
    const int interval = qMax(1, rule.interval.value_or(1));
    const QDate from = start.date();
    const QDate to = lower.date();
    qint64 periods = 0;
    switch (rule.frequency) {
    case RecurrenceFrequency::daily:
        periods = from.daysTo(to) / interval - 1;
        return periods > 0 ? start.addDays(periods * interval) : start;
    case RecurrenceFrequency::weekly:
        periods = from.daysTo(to) / (7 * interval) - 1;
        return periods > 0 ? start.addDays(periods * 7 * interval) : start;
    case RecurrenceFrequency::monthly:
    case RecurrenceFrequency::yearly: {
        if (from.day() > 28)
            return start;
        const int months = (to.year() - from.year()) * 12 + (to.month() - from.month());
        const int step = rule.frequency == RecurrenceFrequency::yearly ? 12 * interval : interval;
        periods = months / step - 1;
        return periods > 0 ? start.addMonths(int(periods * step)) : start;
    }
    default:
        return start;
    }
}

// A random (version 4) UUID from the process's seeded generator: occurrence ids live in
// memory only, and a system call per id would cost more than the rest of the expansion.
QString randomUuidV4()
{
    quint64 words[2];
    QRandomGenerator::global()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char *>(words), 16);
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

} // namespace

QString taskLabelKey(const TaskLabel &label)
{
    return enumName(label.type) + label.color.value_or(QString());
}

const QList<QColor> &taskColors()
{
    static const QList<QColor> colors{
        QColor(0xF4, 0x43, 0x36), QColor(0xFF, 0x57, 0x22), QColor(0xFF, 0x98, 0x00), QColor(0xFF, 0xEB, 0x3B),
        QColor(0x8B, 0xC3, 0x4A), QColor(0x4C, 0xAF, 0x50), QColor(0x00, 0x96, 0x88), QColor(0x03, 0xA9, 0xF4),
        QColor(0x3F, 0x51, 0xB5), QColor(0x67, 0x3A, 0xB7), QColor(0x9C, 0x27, 0xB0), QColor(0x79, 0x55, 0x48),
    };
    return colors;
}

VisibleTaskList rebuildVisibleTasks(const QList<TaskEntity> &tasks, const QList<std::optional<QDateTime>> &sectionDates,
                                    const QList<TaskEntity> &previous)
{
    // Plain copies, and where each master's stored occurrence rows sit among them.
    QList<TaskEntity> plain;
    QList<bool> moved;
    QHash<QString, QList<qsizetype>> rowsOfMaster;
    QList<const TaskEntity *> masters;
    for (const TaskEntity &task : tasks) {
        if (!task.rrule) {
            TaskChanges changes;
            changes.occurrenceStart = taskStartAt(task);
            changes.occurrenceEnd = taskEndAt(task);
            if (task.recurringTaskId)
                rowsOfMaster[*task.recurringTaskId].append(plain.size());
            plain.append(copyTask(task, changes));
            moved.append(false);
        } else if (!task.recurringTaskId) {
            masters.append(&task);
        }
    }

    QHash<QString, QString> previousIds;
    for (const TaskEntity &entry : previous) {
        if (entry.recurringTaskId && entry.occurrenceStart && entry.occurrenceEnd && entry.id) {
            previousIds.insert(slotKey(*entry.recurringTaskId, *entry.occurrenceStart, *entry.occurrenceEnd), *entry.id);
        }
    }

    QList<TaskEntity> occurrences;
    const std::optional<Window> window = windowOf(sectionDates);
    for (const TaskEntity *master : masters) {
        if (!window)
            break;
        const std::optional<QDateTime> start = taskStartAt(*master);
        if (!start || *start > window->end)
            continue;
        const QDateTime lower = *start < window->start ? window->start : *start;
        const std::optional<QDateTime> end = taskEndAt(*master);
        const qint64 lengthMs = end ? start->msecsTo(*end) : qint64(24) * 3600 * 1000;
        RecurrenceWindow bounds;
        bounds.after = lower;
        bounds.includeAfter = true;
        bounds.before = window->end;
        bounds.includeBefore = false;
        const QList<QDateTime> instances = expandRecurrence(*master->rrule, nearStart(*master->rrule, *start, lower), bounds);

        const QString masterId = master->id.value_or(QString());
        const QList<qsizetype> rows = rowsOfMaster.value(masterId);
        QList<QDate> rowDays;
        rowDays.reserve(rows.size());
        for (qsizetype row : rows)
            rowDays.append(taskDisplayStart(plain.at(row)).toLocalTime().date());
        const QList<QDateTime> excluded = master->excludedRecurrenceDate ? *master->excludedRecurrenceDate : QList<QDateTime>();
        // Every generated occurrence is this copy of the master with its own id and slot.
        TaskChanges shared;
        shared.recurringTaskId = masterId;
        shared.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>();
        shared.editedRecurrenceTaskIds = std::make_shared<const QStringList>();
        const TaskEntity pattern = copyTask(*master, shared);

        for (const QDateTime &instance : instances) {
            bool skip = false;
            for (const QDateTime &date : excluded) {
                if (date == instance) {
                    skip = true;
                    break;
                }
            }
            if (skip)
                continue;
            const QDateTime occurrenceEnd = instance.addMSecs(lengthMs);
            qsizetype found = -1;
            const QDate day = rows.isEmpty() ? QDate() : instance.toLocalTime().date();
            for (qsizetype i = 0; i < rows.size(); ++i) {
                if (!moved.at(rows.at(i)) && rowDays.at(i) == day) {
                    found = rows.at(i);
                    break;
                }
            }
            if (found >= 0) {
                moved[found] = true;
                TaskEntity row = plain.at(found);
                row.occurrenceStart = instance;
                row.occurrenceEnd = occurrenceEnd;
                occurrences.append(std::move(row));
                continue;
            }
            TaskEntity occurrence = pattern;
            occurrence.id = previousIds.isEmpty() ? QString() : previousIds.value(slotKey(masterId, instance, occurrenceEnd));
            if (occurrence.id->isEmpty())
                occurrence.id = randomUuidV4();
            occurrence.occurrenceStart = instance;
            occurrence.occurrenceEnd = occurrenceEnd;
            occurrences.append(std::move(occurrence));
        }
    }

    VisibleTaskList visible;
    visible.tasks.reserve(plain.size() + occurrences.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (!moved.at(i))
            visible.tasks.append(plain.at(i));
    }
    visible.tasks.append(std::move(occurrences));

    visible.labels = {{TaskLabelType::all, std::nullopt}, {TaskLabelType::today, std::nullopt}, {TaskLabelType::completed, std::nullopt}};
    for (const QColor &color : taskColors()) {
        for (const TaskEntity &task : visible.tasks) {
            if (task.status == TaskStatus::none && task.backgroundColor && task.backgroundColor->rgb() == color.rgb()) {
                visible.labels.append({TaskLabelType::color, labelColorText(color)});
                break;
            }
        }
    }
    return visible;
}

} // namespace quorin
