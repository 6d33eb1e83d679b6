#pragma once

#include "app/features/calendar/engine/core/agenda_list.h"
#include "app/features/calendar/engine/core/callback_details.h"
#include "app/features/calendar/engine/core/engine_data_source.h"
#include "app/features/calendar/engine/view/calendar_theme.h"
#include "app/features/calendar/engine/view/engine_settings.h"

#include <QAbstractScrollArea>
#include <QDate>
#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

namespace quorin::calendar_engine {

class CalendarViewState;

// Where the pointer is over a row: the row's date and the pointer in the row's date
// column or item area.
struct AgendaHoverDetails {
    QDate date;
    QPointF offset;
    bool operator==(const AgendaHoverDetails &) const = default;
};

// The four hover values the agenda's painters read.
struct AgendaHover {
    std::optional<QPointF> viewHeader;
    std::optional<QPointF> resource;
    std::optional<AgendaHoverDetails> date;
    std::optional<AgendaHoverDetails> item;
    bool operator==(const AgendaHover &) const = default;
};

// Paints one row of the agenda (week header, day, or a day without events) in `rect`;
// the schedule painters plug in here.
struct AgendaRowPaint {
    const AgendaRow &row;
    QDate weekStart;
    bool rightToLeft = false;
    const CalendarThemeData &theme;
    const AgendaHover &hover;
};
using AgendaRowPainter = std::function<void(QPainter &, const QRectF &rect, const AgendaRowPaint &)>;
void paintPlainAgendaRow(QPainter &painter, const QRectF &rect, const AgendaRowPaint &row);

struct AgendaListInputs {
    bool rightToLeft = false;
    bool isMobilePlatform = false;
    ScheduleViewSettings scheduleSettings;
    CalendarThemeData theme;
    const EngineDataSource *dataSource = nullptr;
    // The day the list opens at (the agenda date, or today).
    std::function<QDate()> targetDate;
    std::function<void(const CalendarTapInfo &)> onTap;
    std::function<void()> resetHeaderToggle;
    AgendaRowPainter rowPainter;
};

// The endless week-by-week list of the component's items: a scroll area over signed
// offsets, 0 being the top of the display week, later weeks below and earlier weeks
// above. Weeks are built only as they come into view; laying the list out again keeps
// its place until the list is made anew around another week.
class AgendaListWidget : public QAbstractScrollArea {
public:
    AgendaListWidget(CalendarViewState &state, QWidget *parent = nullptr);

    void setInputs(AgendaListInputs inputs);
    // The component was laid out again (or its items changed).
    void relayout();

    double scrollOffset() const { return m_offset; }
    void scrollTo(double offset);

    struct RowAt {
        AgendaRow row;
        QDate weekStart;
        // The row's top as a scroll position.
        double position = 0;
        double inset = 0;
    };
    // The row under `y` (viewport coordinates), building weeks as needed.
    std::optional<RowAt> rowAt(double y);
    const AgendaHover &hover() const { return m_hover; }

    // A tap on a row at `position` (row coordinates): the date column, a day without
    // events, or the item under it.
    void onAgendaTap(const RowAt &row, QPointF position);
    void onAgendaHover(const RowAt &row, QPointF position);
    void clearHoverNotifiers();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct BuiltWeek {
        AgendaWeek week;
        // The week's top as a scroll position.
        double top = 0;
    };
    void clearWeeks();
    void ensureFollowing(double position);
    void ensureEarlier(double position);
    double clamped(double offset);
    void syncScrollBar();
    double width() const;
    QList<QVariant> publicItems(const QList<CalendarItem> &items) const;

    CalendarViewState &m_state;
    AgendaListInputs m_inputs;
    std::vector<BuiltWeek> m_following;
    std::vector<BuiltWeek> m_earlier;
    bool m_followingDone = false;
    bool m_earlierDone = false;
    std::optional<QDate> m_anchorWeek;
    double m_offset = 0;
    bool m_syncing = false;
    AgendaHover m_hover;
    std::optional<double> m_hoverRow;
};

} // namespace quorin::calendar_engine
