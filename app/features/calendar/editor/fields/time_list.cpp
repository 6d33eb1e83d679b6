/*
 * Builds a scrolling list of times around a current value and reports the one picked.
 * timeListItems computes the rows, rebuild hands them to a new OptionList, and jump scrolls to the
 * value's row. A pick stores the time in m_value before reporting it, so an owner that passes the
 * same time back through setInputs causes no rebuild.
 */
#include "app/features/calendar/editor/fields/time_list.h"

#include "app/core/guarded_call.h"
#include "app/core/time/recurrence_options.h"
#include "app/ui/option_list.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::calendar_editor {

using namespace quorin::ui;

namespace {

constexpr int kRows = 96;
constexpr qint64 kQuarterSecs = 15 * 60;

QDateTime toMinute(const QDateTime &t)
{
    // Subtracts the part below a minute: 09:10:42.500 goes back 42500 ms to 09:10:00.
    return t.addMSecs(-(t.time().second() * 1000 + t.time().msec()));
}

// The quarter hours of a day as wall-clock times, without those the clock skips on a
// daylight-saving day.
void appendQuarterHours(QList<QDateTime> &items, QDate day, const QDateTime &like)
{
    for (int j = 0; j < kRows; ++j) {
        // Each row is made from its clock reading, not by adding to midnight, so rows stay on
        // quarter hours when the clocks change: j = 37 is 33300 s, or 09:15.
        const QDateTime time = wallClockLike(like, day, QTime(0, 0).addSecs(j * kQuarterSecs));
        if (time.isValid())
            items << time;
    }
}

} // namespace

QDateTime wallClockLike(const QDateTime &like, QDate date, QTime time)
{
    // A zone or an offset needs its own constructor argument, as the time spec alone does not
    // carry it; local time and UTC take the default.
    switch (like.timeSpec()) {
    case Qt::TimeZone:
        return QDateTime(date, time, like.timeZone());
    case Qt::OffsetFromUTC:
        return QDateTime(date, time, Qt::OffsetFromUTC, like.offsetFromUtc());
    default:
        return QDateTime(date, time, like.timeSpec());
    }
}

QList<QDateTime> timeListItems(bool isEnd, const QDateTime &value, const QDateTime &start, const QDateTime &end)
{
    QList<QDateTime> items;
    items.reserve(kRows + 1);
    if (!isEnd) {
        appendQuarterHours(items, value.date(), value);
    } else if (start.date() == end.date()) {
        const QDateTime from = toMinute(start);
        // Starts one quarter after the start and runs past midnight: a start of 09:10 gives 09:25
        // up to 09:10 the next day.
        for (int j = 0; j < kRows; ++j)
            items << from.addSecs((j + 1) * kQuarterSecs);
    } else {
        appendQuarterHours(items, end.date(), end);
    }
    items << value;
    // std::unique drops only neighbouring duplicates, so the sort has to come first. A value of
    // 10:07 lands between 10:00 and 10:15; a value of 10:15 merges with its quarter-hour row.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}

double timeListOffset(const QList<QDateTime> &items, const QDateTime &value)
{
    const qsizetype index = items.indexOf(value);
    // Index 5 gives 3 x 36 = 108. A value that is not found has index -1 and ends at 0 like the
    // first rows.
    return std::max<double>(0, double(index - 2) * TimeList::kRowHeight);
}

QString timeLengthCaption(const QDateTime &start, const QDateTime &time)
{
    // Whole minutes, with seconds dropped: 75 minutes split into h = 1 and m = 15, "1h 15m".
    const qint64 minutes = start.secsTo(time) / 60;
    const qint64 h = minutes / 60;
    const qint64 m = minutes - h * 60;
    if (h == 0)
        return QString::number(m) + QLatin1Char('m');
    if (m == 0)
        return QString::number(h) + QLatin1Char('h');
    return QString::number(h) + QStringLiteral("h ") + QString::number(m) + QLatin1Char('m');
}

TimeList::TimeList(bool isEnd, QDateTime value, QDateTime start, QDateTime end,
                   std::function<void(const QDateTime &)> onSelected, QWidget *parent)
    : QWidget(parent), m_isEnd(isEnd), m_value(std::move(value)), m_start(std::move(start)), m_end(std::move(end)),
      m_onSelected(std::move(onSelected))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    styleQtWidget(m_scroll->verticalScrollBar());
    layout->addWidget(m_scroll);
    rebuild();
    onStyleChanged(this, [this] { jump(); });
}

void TimeList::setInputs(const QDateTime &value, const QDateTime &start, const QDateTime &end)
{
    // Stored even when the value is unchanged, so the next rebuild works from the latest start and
    // end.
    m_start = start;
    m_end = end;
    if (value == m_value)
        return;
    m_value = value;
    rebuild();
}

void TimeList::rebuild()
{
    m_items = timeListItems(m_isEnd, m_value, m_start, m_end);
    QList<QVariant> values;
    values.reserve(m_items.size());
    for (const QDateTime &item : std::as_const(m_items))
        values << QVariant(item);
    QPointer<TimeList> self(this);
    m_list = new OptionList(values, [self](const QVariant &chosen) {
        if (self)
            self->picked(chosen.toDateTime());
    });
    m_list->current = QVariant(m_value);
    m_list->labelOf = [](const QVariant &v) { return formatTimeLabel(v.toDateTime()); };
    if (m_isEnd) {
        // A copy, so the captions keep matching the start these rows were built from when
        // setInputs later replaces m_start.
        const QDateTime start = m_start;
        m_list->trailingTextOf = [start](const QVariant &v) -> std::optional<QString> {
            return timeLengthCaption(start, v.toDateTime());
        };
    }
    m_list->rowHeight = kRowHeight;
    m_list->padding = QMarginsF();
    m_list->build();
    // The scroll area takes ownership of the new list and deletes the previous one.
    m_scroll->setWidget(m_list);
    // Has to follow setWidget, which turns the background fill on.
    m_list->setAutoFillBackground(false);
    jump();
    // The rows take their height once laid out: jump again after that.
    QTimer::singleShot(0, this, guarded("time list timer", [self] {
        if (self)
            self->jump();
    }));
}

void TimeList::jump()
{
    // The scroll bar clamps a value to its range, so the list needs its full height before the
    // offset is set.
    if (m_list)
        m_list->adjustSize();
    m_scroll->verticalScrollBar()->setValue(ipx(timeListOffset(m_items, m_value)));
}

double TimeList::scrollOffset() const
{
    // Undoes the display scale: at px(1) = 1.5 a bar value of 162 is 108 logical pixels. The lower
    // bound avoids a division by zero.
    return m_scroll->verticalScrollBar()->value() / std::max(0.01, px(1));
}

void TimeList::picked(const QDateTime &time)
{
    if (!time.isValid())
        return;
    // The rows stay as they are: the popup that holds them is closing.
    m_value = toMinute(time);
    if (m_onSelected)
        m_onSelected(m_value);
}

QSize TimeList::sizeHint() const
{
    // Room for five rows, 180 logical pixels high.
    return QSize(ipx(160), ipx(kRowHeight * 5));
}

} // namespace quorin::calendar_editor
