#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/core/visible_dates.h"
#include "app/features/calendar/engine/view/calendar_theme.h"
#include "app/features/calendar/engine/view/engine_settings.h"
#include "app/features/calendar/engine/views/page_delegates.h"
#include "app/features/calendar/engine/views/page_layout.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/ui/app_theme.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace quorin::calendar_engine {

// What the painters read besides the page model: the app and calendar themes, the clock,
// the settings with texts and formats, and the pointer.
struct ViewPaintStyle {
    ui::ThemeData app;
    // Resolved (resolveCalendarTheme).
    CalendarThemeData calendar;
    QColor todayHighlightColor;
    std::optional<QColor> cellBorderColor;
    double textScale = 1;
    bool isMobilePlatform = false;
    QDateTime now;
    QString locale = QStringLiteral("en_US");
    TimeSlotSettings timeSlots;
    MonthViewSettings monthSettings;
    // The hover key of the tile under the pointer.
    std::optional<QString> hoverKey;
    // The pointer over the header or the all-day panel, in that band's coordinates.
    std::optional<QPointF> headerHover;
    std::optional<QPointF> allDayHover;
    // The screens' drawings of tiles and cells; none (or an empty one) draws the engine's.
    const PageDelegates *delegates = nullptr;
};

// The app theme of `brightness`, the calendar theme resolved against it, today's colour
// the primary colour.
ViewPaintStyle viewPaintStyleFor(ui::Brightness brightness, const QDateTime &now);

// The title style of tiles: the medium body style in opaque white, weight 500, size 12.
ui::TextStyle tileTitleStyle(const ui::ThemeData &app);
// Item id, "_" and the start as "yyyy-MM-dd HH:mm:ss.zzz".
QString tileHoverKey(const CalendarItem &item);
// Whether the item goes on beyond what its tile shows.
bool isItemCutOff(const QList<QDateTime> &visibleDates, const CalendarItem &item, CalendarView view);
// The continuation marks of a cut-off bar (all-day panel, timelines): leading when the
// item began before the first visible date, trailing when it goes on after the last.
struct ContinuationMarks {
    bool leading = false;
    bool trailing = false;
    bool operator==(const ContinuationMarks &) const = default;
};
ContinuationMarks continuationMarks(const QList<QDateTime> &visibleDates, const CalendarItem &item);
// Line heights of the title styles at a text scale, for the overlap layout.
TitleBandMetrics titleBandMetricsFor(const ui::ThemeData &app, double textScale);
// The recurrence glyph of a series or a changed occurrence, in the icon font.
QString recurrenceGlyph(const CalendarItem &item);
ui::TextStyle recurrenceGlyphStyle(const QColor &color, double glyphSize);
// The size when it fits the tile both ways, else the tile's smaller side.
double clampToTile(const QRectF &tile, double size);
// Subject followed by " (Day n / m)".
QString dayCountText(const CalendarItem &item, const QDateTime &date);
// The weekday text of a header: single letters for the pattern "EE" in English.
QString headerWeekdayText(CalendarView view, const QString &pattern, const QString &locale, const QString &text);
// The date number of a day view's header column and what follows it: the weekday when
// the column is wider than 76, two letters of it when wider than 60, else nothing.
struct HeaderLabelParts {
    QString dateNumber;
    QString suffix;
};
HeaderLabelParts viewHeaderLabelParts(CalendarView view, const QDateTime &date, double columnWidth,
                                      const QString &dayFormat, const QString &locale);
// Source-over blend of two colours that may both be translucent.
QColor alphaBlend(const QColor &foreground, const QColor &background);

// Grid lines and the shading of times outside the allowed range (body coordinates).
void paintTimeSlots(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style);
void paintTimelineSlots(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style);
void paintMonthCells(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts);
void paintItemTiles(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts);
void paintAllDayPanel(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style,
                      TextLayoutCache &texts);
// The header band: column tints, date labels, today's bar and the hover box.
void paintViewHeader(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts);
// The header of the timelines over the scrollable width `canvas`: per day its number and
// name, the first day's label held at the visible leading edge (`scrollOffset`); with more
// than seven dates one centred cell per day between thin lines, blackout dates struck.
void paintTimelineHeader(QPainter &painter, const QSizeF &canvas, const PageLayout &layout,
                         const ViewPaintStyle &style, TextLayoutCache &texts, double scrollOffset);
void paintCurrentTimeIndicator(QPainter &painter, const CurrentTimeMarker &marker, const ViewPaintStyle &style);

// The hour labels of the ruler column (day views) or along the top of a timeline.
struct TimeRulerModel {
    double lineCount = 24;
    double slotExtent = 40;
    int minutesPerSlot = 60;
    bool rightToLeft = false;
    bool isTimeline = false;
    QDate firstDate;
    std::optional<QString> secondaryTimeZone;
    std::optional<QString> calendarTimeZone;
};
// "1AM": the hour and day period of the locale, run together.
QString timeRulerLabel(const QDateTime &t, const QString &locale);
void paintTimeRuler(QPainter &painter, const QSizeF &size, const TimeRulerModel &model, const ViewPaintStyle &style,
                    TextLayoutCache &texts);

// The whole page: header, all-day panel and the body scrolled by `scrollOffset` (vertical
// in day views, horizontal in timelines), each clipped to its band; tiles outside the
// painter's clip cost nothing.
void paintPage(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts,
               double scrollOffset = 0);

// The body band (grid or cells and the tiles) kept as small images over the body's content,
// each drawn when it first comes into sight and again only when what it shows changed: a
// scroll step, the hover outline and the clock's marker draw over the images, and a moved
// item draws the few images it touched or left. Images far out of sight are let go.
class PageBodyTiles {
public:
    // The page's layout went from `before` to `after`: the images under what differs are
    // drawn again when next seen.
    void relayout(const PageLayout &before, const PageLayout &after, const PageDelegates &delegatesBefore,
                  const PageDelegates &delegatesAfter);
    // Draws the body where the painter's clip reaches, with the hover outline and the
    // current-time marker.
    void paint(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts,
               double scrollOffset);
    // Images drawn since the start, and held now.
    int renderCount() const { return m_renders; }
    int imageCount() const { return int(m_tiles.size()); }

    // The side of one image of a day or timeline body, in logical pixels.
    static constexpr int kTileSide = 256;

private:
    struct Tile {
        QImage image;
        bool valid = false;
    };
    // Everything of the style that the images show.
    struct Look {
        ui::Brightness brightness = ui::Brightness::light;
        ui::ColorScheme colors;
        ui::TextTheme texts;
        CalendarThemeData calendar;
        QColor todayHighlightColor;
        std::optional<QColor> cellBorderColor;
        double textScale = 1;
        bool isMobilePlatform = false;
        QString locale;
        QDate today;
        MonthViewSettings monthSettings;
        bool operator==(const Look &) const = default;
    };
    static Look lookOf(const ViewPaintStyle &style);
    void invalidate(const QRectF &contentRect);
    void invalidateAll();

    QHash<QPoint, Tile> m_tiles;
    QSizeF m_side;
    qreal m_ratio = 0;
    std::optional<Look> m_look;
    int m_renders = 0;
};

// paintPage with the body from `tiles`.
void paintPageTiled(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts,
                    PageBodyTiles &tiles, double scrollOffset = 0);

} // namespace quorin::calendar_engine
