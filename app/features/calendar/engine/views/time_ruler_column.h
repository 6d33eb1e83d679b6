#pragma once

#include "app/features/calendar/engine/core/visible_dates.h"
#include "app/features/calendar/engine/view/calendar_theme.h"
#include "app/features/calendar/engine/view/engine_settings.h"
#include "app/features/calendar/engine/views/pager_scroll_group.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace quorin::ui {
class QuorinButton;
}

namespace quorin::calendar_engine {

// "America/New_York" reads "New York"; an id without "/" stays as it is.
QString timeZoneLabelText(const QString &zoneId);

struct TimeRulerColumnInputs {
    double viewHeaderHeight = 0;
    double timeLabelWidth = 0;
    // The all-day content height within 84 pixels, and what lies beyond them.
    double collapsedAllDayHeight = 0;
    double allDayOverflow = 0;
    // The current page's all-day expansion, 0 (collapsed) to 1.
    double expansion = 0;
    int slotsPerDay = 24;
    double slotExtent = 40;
    TimeSlotSettings settings;
    CalendarThemeData theme;
    QColor cellBorderColor;
    bool rightToLeft = false;
    QString locale;
    bool timeline = false;
    QList<QDateTime> visibleDates;
    std::optional<QString> timeZone;
    std::optional<QString> secondaryTimeZone;
};

// Paints the time labels of the ruler into `area` (the part below the top box), scrolled
// by `offset`; another painter may take the place of the engine's own.
using TimeRulerPainter =
    std::function<void(QPainter &, const QRectF &area, double offset, const TimeRulerColumnInputs &)>;
// The engine's own: one label ("1AM") per slot line right-aligned 12 from the grid, and with
// a second zone its time under it, smaller and paler.
void paintPlainTimeRuler(QPainter &painter, const QRectF &area, double offset, const TimeRulerColumnInputs &inputs);

// The fixed column at the pager's left edge: the two zones' names, the all-day expander
// when the all-day area holds more than it shows, and the time labels, which scroll with
// the pages' time slots.
class TimeRulerColumn : public QWidget {
public:
    TimeRulerColumn(LinkedScrollController *scroll, QWidget *parent = nullptr);
    ~TimeRulerColumn() override;

    void setInputs(const TimeRulerColumnInputs &inputs);
    const TimeRulerColumnInputs &inputs() const { return m_inputs; }
    void setRulerPainter(TimeRulerPainter painter);

    // The box above the ruler: as tall as the pages' view header and all-day area.
    double topBoxHeight() const;
    bool showsExpander() const;
    ui::QuorinButton *expanderButton() const { return m_expander; }
    // The expander glyph's turn in degrees (180 when expanded).
    double expanderRotation() const { return m_rotation; }
    QStringList zoneLabels() const;

    // The expander was pressed.
    std::function<void()> onToggleAllDay;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void placeExpander();

    LinkedScrollController *m_scroll;
    TimeRulerColumnInputs m_inputs;
    TimeRulerPainter m_painter;
    ui::QuorinButton *m_expander = nullptr;
    QWidget *m_glyph = nullptr;
    QVariantAnimation *m_turn = nullptr;
    double m_rotation = 0;
};

} // namespace quorin::calendar_engine
