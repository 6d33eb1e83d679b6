#pragma once

// One row of the task list, painted (never a widget): the section heading above the
// first row, the task line, and the "Add task" line (or room for the open form) below
// the last row of a day.

#include "app/features/task/ui/task_list_model.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace quorin::task {

inline constexpr double kTaskRowHeadingMaxWidth = 720;
inline constexpr double kTaskRowLineMaxWidth = 732;
inline constexpr double kTaskRowNarrowWidth = 400;
inline constexpr double kTaskRowDoneBox = 16;

// Which parts of a row a pointer is over.
enum class TaskRowPart { none, heading, line, doneBox, addLine, form };

// Where the blocks of a row lie, in logical pixels from the row's top-left.
struct TaskRowLayout {
    std::optional<QRectF> heading;
    std::optional<QRectF> line;
    std::optional<QRectF> doneBox;
    std::optional<QRectF> addLine;
    std::optional<QRectF> form; // the open new-task form's place
    double height = 0;

    TaskRowPart partAt(QPointF point) const;
};

// What the row shows of its heading: "Completed", "Unscheduled", "Overdue", or a date
// text with " Today" / " Tomorrow" after it.
struct TaskRowHeading {
    QString text;
    QString suffix; // " Today", " Tomorrow" or empty
    bool sectionTitle = false; // a section heading rather than a date heading
};
std::optional<TaskRowHeading> taskRowHeading(const TaskListRow &row, const QDateTime &now);
// Whether taskRowHeading gives a heading, without making its text.
bool taskRowHasHeading(const TaskListRow &row);

bool taskRowFirstOfSection(const TaskListRow &row);
bool taskRowLastOfSection(const TaskListRow &row);
bool taskRowHasAddLine(const TaskListRow &row);
bool taskRowShowsTime(const TaskListRow &row);

// The duration label: "45m", "1h", "1h 30m".
QString taskDurationLabel(qint64 minutes);
// The time text of a task row, or none when the task has no own dates.
std::optional<QString> taskRowTimeText(const TaskEntity &task, const QDateTime &now, qint64 defaultDurationMinutes);

// The logical line heights of the row's text styles at the current text scale.
struct TaskRowLines {
    double heading = 0;
    double title = 0;
    double body = 0;
    double time = 0;
};
TaskRowLines taskRowLines();

struct TaskRowMetrics {
    double width = 0;          // the row's width in logical pixels
    double formHeight = 0;     // logical height of the open form when it stands here
    QDateTime now;
    qint64 defaultDurationMinutes = 60;
    // Read once for a whole list instead of once a row; read afresh when unset.
    std::optional<TaskRowLines> lines;
    // Logical widths of description texts in the body style, kept by the list between
    // layouts and emptied when the style changes; measured each time when unset.
    std::shared_ptr<QHash<QString, double>> descriptionWidths;
};
TaskRowLayout layoutTaskRow(const TaskListRow &row, const TaskRowMetrics &metrics);

// How the row is drawn right now.
struct TaskRowPaint {
    TaskRowPart hovered = TaskRowPart::none;
    bool selected = false;
    std::optional<bool> dropHighlight;
    double pressProgress = 0;
};

// Paints the row into `rect` (device-independent pixels; logical sizes go through px()).
void paintTaskRow(QPainter &painter, const QRectF &rect, const TaskListRow &row, const TaskRowMetrics &metrics,
                  const TaskRowPaint &state);

// The height of the placeholder box: the list's visible height minus 21.
double taskPlaceholderHeight(double visibleHeight);

} // namespace quorin::task
