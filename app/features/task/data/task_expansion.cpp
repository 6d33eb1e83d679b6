#include "app/features/task/data/task_expansion.h"

#include "app/core/time/recurrence.h"

#include <QHash>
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
        const QList<QDateTime> instances = expandRecurrence(*master->rrule, *start, bounds);

        const QString masterId = master->id.value_or(QString());
        const QList<qsizetype> rows = rowsOfMaster.value(masterId);
        QList<QDate> rowDays;
        rowDays.reserve(rows.size());
        for (qsizetype row : rows)
            rowDays.append(taskDisplayStart(plain.at(row)).toLocalTime().date());
        const QList<QDateTime> excluded = master->excludedRecurrenceDate ? *master->excludedRecurrenceDate : QList<QDateTime>();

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
            const QDate day = instance.toLocalTime().date();
            qsizetype found = -1;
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
            const QString id = previousIds.value(slotKey(masterId, instance, occurrenceEnd), QUuid::createUuid().toString(QUuid::WithoutBraces));
            TaskChanges changes;
            changes.id = std::optional<QString>(id);
            changes.recurringTaskId = masterId;
            changes.occurrenceStart = std::optional<QDateTime>(instance);
            changes.occurrenceEnd = std::optional<QDateTime>(occurrenceEnd);
            changes.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>();
            changes.editedRecurrenceTaskIds = std::make_shared<const QStringList>();
            occurrences.append(copyTask(*master, changes));
        }
    }

    VisibleTaskList visible;
    visible.tasks.reserve(plain.size() + occurrences.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (!moved.at(i))
            visible.tasks.append(plain.at(i));
    }
    visible.tasks.append(occurrences);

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
