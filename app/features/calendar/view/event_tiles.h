#pragma once

// The tiles the calendar screen's item builder paints for its events, in the main
// calendar and in the side month calendar: colour, title, time, place, the user's own
// answer and the button that joins the event's online meeting. The time texts and answer
// tests are shared with the pane's tiles, the preview card and the event popup.

#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/engine/core/callback_details.h"
#include "app/features/calendar/engine/views/page_delegates.h"
#include "app/features/calendar/view/tile_colors.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPainterPath;

namespace quorin::calendar_engine {
class EventDataSource;
class TextLayoutCache;
}

namespace quorin::calendar_view {

// Where tiles are drawn and what their host shows.
enum class TileHost { screen, sideMonth, pane };
struct TileHostValues {
    TileHost host = TileHost::screen;
    // The view type the host's user chose is month (the side calendar reads the screen's).
    bool monthView = false;
    // The calendar screen is wider than 728 px.
    bool wide = true;
    bool dark = false;
    double textScale = 1;
};
// Rows of the list under a month grid whose cells show no items.
bool compactTiles(const TileHostValues &host);

// The answer of the attendee who is the event's calendar's own account; none without one.
std::optional<EventAttendeeResponseStatus> ownAnswerOf(const EventEntity &event);
bool selfIsTentative(const EventEntity &event);
bool selfHasDeclined(const EventEntity &event);
bool selfNeedsAction(const EventEntity &event);

// The event's online meeting, only when it is an http or https address: the link comes
// from the event's provider and anyone who can invite the user, so no other scheme is
// handed to the desktop.
std::optional<QUrl> conferenceLinkOf(const EventEntity &event);
// Opens it through `open` (the desktop's URL handler when unset); false when the event
// has no link that may be opened.
bool openEventConferenceLink(const EventEntity &event, const std::function<void(const QUrl &)> &open = {});

// The starts of each series the tiles have asked about, expanded once and extended as
// later dates are asked for, so that a tile's time text is one lookup instead of an
// expansion from the series' first occurrence on every paint.
class OccurrenceIndex {
public:
    // The last occurrence start of the event's series at or before `day`; none when the
    // event does not repeat or nothing starts by then.
    std::optional<QDateTime> lastStartAtOrBefore(const EventEntity &event, const QDateTime &day);
    int expansions() const { return m_expansions; }
    void clear() { m_series.clear(); }

private:
    struct Series {
        QList<QDateTime> starts;
        QDateTime until;
        bool ended = false;
    };
    QHash<QString, Series> m_series;
    int m_expansions = 0;
};

// The time texts of the occurrence drawn on `cellDate`: its start alone ("9 AM",
// "9:30 AM"), and its range: "All day", two times joined by " - ", or for an occurrence of
// a day or more both dates ("yMMMEd") with their times.
QString eventOccurrenceStartText(const EventEntity &event, const QDateTime &cellDate, OccurrenceIndex *index = nullptr);
QString eventTimeRangeText(const EventEntity &event, const QDateTime &cellDate, OccurrenceIndex *index = nullptr);
// The range text of an occurrence from `start` to `end`, for an item that lasts less than
// a day (`underADay`) or not.
QString occurrenceRangeText(const QDateTime &start, const QDateTime &end, bool allDay, bool underADay);

// Where a tile's conference button sits: compact rows 42 × 26 at the right end; regular
// tiles 32 × 32 in the top-right corner, outside the month view and only on tiles wider
// than 100 and higher than 32. None where there is no room for it.
std::optional<QRectF> conferenceButtonIn(const QRectF &bounds, bool compact, bool monthView);
// The button's circle (tertiary in compact rows, else the item colour) with its glyph.
void paintConferenceButton(QPainter &painter, const QRectF &button, bool compact, const QColor &itemColour);

// What a tile shows of its event, decided once per paint.
struct EventTileLook {
    TileColors colors;
    bool compact = false;
    bool allDay = false;
    bool multiDay = false;
    bool declined = false;
    bool tentative = false;
    bool needsActionOutsideMonth = false;
    bool timedInMonth = false;
    QString title;
    QString place;
    bool hasConference = false;
};
EventTileLook eventTileLook(const EventEntity &event, const TileHostValues &host);

// The stripes of a tentative item over its fill, inside the tile's shape.
void paintTentativeStripes(QPainter &painter, const QPainterPath &shape, const QRectF &tile, const QColor &fill);

// The calendar screen's item builder.
class EventTiles {
public:
    EventTiles(const calendar_engine::EventDataSource &source, std::function<TileHostValues()> host);
    ~EventTiles();

    // For the engine's configuration (the tiles live as long as this).
    calendar_engine::ItemTilePainter painter();
    void paint(QPainter &painter, const calendar_engine::AppointmentBuilderInfo &info);

    // The conference button of a tile drawn at `bounds`; none when the tile shows none.
    std::optional<QRectF> conferenceButtonRect(const EventEntity &event, const QRectF &bounds) const;
    // The event a builder or tap hands over.
    std::optional<EventEntity> eventOf(const QVariant &item) const;

    OccurrenceIndex &occurrences() { return m_occurrences; }

private:
    void paintTile(QPainter &painter, const EventEntity &event, const QRectF &bounds, const QDateTime &cellDate,
                   double unobstructed, const TileHostValues &host);

    const calendar_engine::EventDataSource &m_source;
    std::function<TileHostValues()> m_host;
    OccurrenceIndex m_occurrences;
    std::unique_ptr<calendar_engine::TextLayoutCache> m_texts;
};

} // namespace quorin::calendar_view
