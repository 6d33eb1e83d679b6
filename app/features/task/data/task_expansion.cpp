#include "app/features/task/data/task_expansion.h"

#include "app/core/time/recurrence.h"

#include <QHash>
#include <QRandomGenerator>

#include <cstring>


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
struct Slot {
    QString masterId;
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const Slot &) const = default;
};

size_t qHash(const Slot &slot, size_t seed = 0)
{
    return qHashMulti(seed, slot.masterId, slot.start, slot.end);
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
// Written straight into the text (QUuid's own formatting goes through Latin-1 first).
QString randomUuidV4()
{
    quint64 words[2];
    QRandomGenerator::global()->fillRange(words);
    unsigned char bytes[16];
    std::memcpy(bytes, words, sizeof bytes);
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    static constexpr char kHex[] = "0123456789abcdef";
    QString text(36, Qt::Uninitialized);
    QChar *out = text.data();
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = QLatin1Char('-');
        *out++ = QLatin1Char(kHex[bytes[i] >> 4]);
        *out++ = QLatin1Char(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

// One entry of the occurrence list before it is built: the master it copies, or the
// stored row it places, and its slot.
struct PlannedOccurrence {
    qsizetype master = 0;
    qsizetype row = -1; // index into the plain copies, or -1 for a new copy of the master
    QDateTime start;
    QDateTime end;
};

} // namespace

QString taskLabelKey(const TaskLabel &label)
{
    return enumName(label.type) + label.color.value_or(QString());
}

VisibleTaskList rebuildVisibleTasks(const QList<TaskEntity> &tasks, const QList<std::optional<QDateTime>> &sectionDates,
                                    const QList<TaskEntity> &previous)
{
    // Plain copies, and where each master's stored occurrence rows sit among them.
    QList<TaskEntity> plain;
    QList<bool> moved;
    QHash<QString, QList<qsizetype>> rowsOfMaster;
    QList<const TaskEntity *> masters;
    plain.reserve(tasks.size());
    moved.reserve(tasks.size());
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

    QHash<Slot, QString> previousIds;
    for (const TaskEntity &entry : previous) {
        if (entry.recurringTaskId && entry.occurrenceStart && entry.occurrenceEnd && entry.id) {
            previousIds.insert({*entry.recurringTaskId, entry.occurrenceStart->toMSecsSinceEpoch(), entry.occurrenceEnd->toMSecsSinceEpoch()},
                               *entry.id);
        }
    }

    // Where every occurrence goes, before any task is copied: the visible list is then
    // built once, at its final size, and each task is copied or moved into it once.
    QList<PlannedOccurrence> planned;
    QList<TaskEntity> patterns;
    patterns.reserve(masters.size());
    const std::optional<Window> window = windowOf(sectionDates);
    for (const TaskEntity *master : masters) {
        if (!window)
            break;
        const std::optional<QDateTime> start = taskStartAt(*master);
        if (!start || *start > window->end)
            continue;
        const QDateTime lower = *start < window->start ? window->start : *start;
        const std::optional<QDateTime> end = taskEndAt(*master);
        const qint64 lengthMs = end ? start->msecsTo(*end) : 0;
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
        QList<qint64> excluded;
        if (master->excludedRecurrenceDate) {
            for (const QDateTime &date : *master->excludedRecurrenceDate) {
                if (date.isValid())
                    excluded.append(date.toMSecsSinceEpoch());
            }
        }
        // Every generated occurrence is this copy of the master with its own id and slot.
        TaskChanges shared;
        shared.recurringTaskId = masterId;
        shared.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>();
        shared.editedRecurrenceTaskIds = std::make_shared<const QStringList>();
        const qsizetype patternIndex = patterns.size();
        patterns.append(copyTask(*master, shared));

        for (const QDateTime &instance : instances) {
            if (!excluded.isEmpty() && excluded.contains(instance.toMSecsSinceEpoch()))
                continue;
            // Without an end an occurrence lasts one calendar day: to the same wall time
            // on the next day, which is 23 or 25 hours away across a change of offset.
            PlannedOccurrence occurrence{patternIndex, -1, instance, end ? instance.addMSecs(lengthMs) : instance.addDays(1)};
            const QDate day = rows.isEmpty() ? QDate() : instance.toLocalTime().date();
            for (qsizetype i = 0; i < rows.size(); ++i) {
                if (!moved.at(rows.at(i)) && rowDays.at(i) == day) {
                    occurrence.row = rows.at(i);
                    moved[occurrence.row] = true;
                    break;
                }
            }
            planned.append(std::move(occurrence));
        }
    }

    VisibleTaskList visible;
    visible.tasks.reserve(plain.size() - moved.count(true) + planned.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (!moved.at(i))
            visible.tasks.append(std::move(plain[i]));
    }
    for (PlannedOccurrence &occurrence : planned) {
        if (occurrence.row >= 0) {
            TaskEntity &row = visible.tasks.emplaceBack(std::move(plain[occurrence.row]));
            row.occurrenceStart = std::move(occurrence.start);
            row.occurrenceEnd = std::move(occurrence.end);
            continue;
        }
        TaskEntity &copy = visible.tasks.emplaceBack(patterns.at(occurrence.master));
        QString id;
        if (!previousIds.isEmpty())
            id = previousIds.value({*copy.recurringTaskId, occurrence.start.toMSecsSinceEpoch(), occurrence.end.toMSecsSinceEpoch()});
        copy.id = id.isEmpty() ? randomUuidV4() : std::move(id);
        copy.occurrenceStart = std::move(occurrence.start);
        copy.occurrenceEnd = std::move(occurrence.end);
    }

    // The colours of open tasks, in palette order.
    QList<QRgb> used;
    for (const TaskEntity &task : std::as_const(visible.tasks)) {
        if (task.status == TaskStatus::none && task.backgroundColor) {
            const QRgb rgb = task.backgroundColor->rgb();
            if (!used.contains(rgb))
                used.append(rgb);
        }
    }
    visible.labels = {{TaskLabelType::all, std::nullopt}, {TaskLabelType::today, std::nullopt}, {TaskLabelType::completed, std::nullopt}};
    for (const QColor &color : taskColors()) {
        if (used.contains(color.rgb()))
            visible.labels.append({TaskLabelType::color, labelColorText(color)});
    }
    return visible;
}

} // namespace quorin
