/*
 * Turns calendar events into painted tiles and into the time texts other views can reuse.
 * EventTiles::paint splits a position's row among its items, looks up each event and hands it to
 * paintTile, which takes its choices from eventTileLook and then draws fill, stripes, border, bar,
 * button and text in that order. Time texts pass through occurrenceOn, which works out which
 * occurrence a cell shows. Two stores outlive a single paint: the occurrence starts in
 * OccurrenceIndex and the laid-out texts in the text cache.
 */
#include "app/features/calendar/view/event_tiles.h"

#include "app/core/time/calendar_dates.h"
#include "app/core/time/recurrence.h"
#include "app/features/calendar/application/recurring_event_edits.h"
#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/sources/event_data_source.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/features/calendar/view/item_writes.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/diagonal_stripe_painter.h"

#include <QDesktopServices>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace quorin::calendar_view {

using namespace calendar_engine;

bool compactTiles(const TileHostValues &host)
{
    switch (host.host) {
    case TileHost::sideMonth:
        return true;
    case TileHost::screen:
        return host.monthView && !host.wide;
    case TileHost::pane:
        return host.monthView;
    }
    // Reached only by a value outside the enumeration; such a host gets regular tiles.
    return false;
}

// Compares the calendar's address with the attendees' without regard to case and takes the first
// match. A calendar without an address, or one whose address is not among the attendees, gives no
// answer.
std::optional<EventAttendeeResponseStatus> ownAnswerOf(const EventEntity &event)
{
    const std::optional<QString> own = event.calendar.email;
    if (!own)
        return std::nullopt;
    for (const EventAttendeeEntity &attendee : eventAttendees(event)) {
        if (attendee.email && attendee.email->compare(*own, Qt::CaseInsensitive) == 0)
            return attendee.responseStatus;
    }
    return std::nullopt;
}

// An empty optional equals no status, so all three tests are false when the calendar's account has
// no answer on the event.
bool selfIsTentative(const EventEntity &event) { return ownAnswerOf(event) == EventAttendeeResponseStatus::tentative; }
bool selfHasDeclined(const EventEntity &event) { return ownAnswerOf(event) == EventAttendeeResponseStatus::declined; }
bool selfNeedsAction(const EventEntity &event) { return ownAnswerOf(event) == EventAttendeeResponseStatus::needsAction; }

std::optional<QUrl> conferenceLinkOf(const EventEntity &event)
{
    const std::optional<QString> text = eventConference(event);
    if (!text || text->isEmpty())
        return std::nullopt;
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host test also refuses text that parses as a URL but names no server, such as a bare
    // path. The scheme test is a list of what is allowed, so a new scheme stays refused until it
    // is added here.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

bool openEventConferenceLink(const EventEntity &event, const std::function<void(const QUrl &)> &open)
{
    // The link is filtered here too, so neither `open` nor the desktop is handed a URL that
    // conferenceLinkOf refused. A true result means the link was handed over, not that a page
    // opened.
    const std::optional<QUrl> url = conferenceLinkOf(event);
    if (!url)
        return false;
    if (open)
        open(*url);
    else
        QDesktopServices::openUrl(*url);
    return true;
}

// ---------------------------------------------------------------------------------
// Occurrence texts

std::optional<QDateTime> OccurrenceIndex::lastStartAtOrBefore(const EventEntity &event, const QDateTime &day)
{
    // Reading the rule may throw; the event then counts as one that does not repeat, so a bad rule
    // cannot interrupt painting.
    std::optional<RecurrenceRule> rule;
    try {
        rule = recurrenceRule(event);
    } catch (...) {
        return std::nullopt;
    }
    if (!rule)
        return std::nullopt;
    const QDateTime start = eventStartAt(event);
    // The rule and the start are part of the key, so an edited series gets a new entry instead of
    // the starts of its old form. The old entry stays until clear().
    const QString key = eventKey(event) + QLatin1Char('|') + rule->toString() + QLatin1Char('|')
        + start.toString(Qt::ISODateWithMs);
    Series &series = m_series[key];
    if (!series.ended && (!series.until.isValid() || series.until < day)) {
        // A year past the day asked for at a time, so that neighbouring days hit the index.
        const QDateTime from = series.until.isValid() ? series.until : start;
        // A day before the first start still gets a window that begins at the start. For a start
        // on 1 January 2024 and a day of 1 March 2024 the index reaches 1 March 2025, and the next
        // expansion waits for a later day.
        const QDateTime until = std::max(day, start).addYears(1);
        RecurrenceWindow window;
        window.after = from;
        // Only the first window includes its lower end. Later ones begin at the previous `until`,
        // which was included then, so a start exactly there is not added twice.
        window.includeAfter = !series.until.isValid();
        window.before = until;
        window.includeBefore = true;
        try {
            ++m_expansions;
            const QList<QDateTime> found = expandRecurrence(*rule, start, window);
            series.starts.append(found);
            series.until = until;
        } catch (...) {
            // After a failed expansion the series is not expanded again; the starts found so far
            // keep answering.
            series.ended = true;
        }
    }
    // The search needs the starts in ascending order, which appending later windows keeps. With
    // starts on 1, 8 and 15 March and a day of 10 March it stops at the 15th, and the one before
    // it, the 8th, is the answer.
    const auto after = std::upper_bound(series.starts.cbegin(), series.starts.cend(), day);
    if (after == series.starts.cbegin())
        return std::nullopt;
    return *(after - 1);
}

namespace {

// Replaces the date alone; the time of day and the time zone stay those of `timeOf`.
QDateTime onDateAt(QDate date, const QDateTime &timeOf)
{
    QDateTime t = timeOf;
    t.setDate(date);
    return t;
}

struct OccurrenceTimes {
    QDateTime start;
    QDateTime end;
};

// Finds the day on which the drawn occurrence begins, then puts the event's own times of day on
// that date and on the date its length leads to. A daily event from 22:00 to 02:00, asked for 5
// March at midnight, has its last start on 4 March at 22:00; 240 minutes later is past midnight,
// so the result runs from 4 March 22:00 to 5 March 02:00.
OccurrenceTimes occurrenceOn(const EventEntity &event, const QDateTime &cellDate, OccurrenceIndex *index)
{
    const QDateTime ownStart = eventStartAt(event);
    const QDateTime ownEnd = eventEndAt(event);
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(wallClockOffset(ownStart, ownEnd));
    QDateTime base = ownStart;
    std::optional<QDateTime> last;
    bool repeats = false;
    if (event.occurrenceStart) {
        // The engine hands an occurrence with its own start: nothing to expand.
        repeats = true;
        // A start later than `cellDate` leaves `last` empty, and the cell's own date is used
        // below.
        if (*event.occurrenceStart <= cellDate)
            last = event.occurrenceStart;
    } else if (index) {
        last = index->lastStartAtOrBefore(event, cellDate);
        repeats = last.has_value();
        // The index also gives nothing for a series whose first start is later than `cellDate`, so
        // the rule itself must tell whether the event repeats.
        if (!repeats) {
            try {
                repeats = recurrenceRule(event).has_value();
            } catch (...) {
                repeats = false;
            }
        }
    }
    // An event that does not repeat keeps its own start as base, whatever cell it is drawn in. So
    // does a repeating one that has no occurrence start when no index is given.
    if (repeats) {
        base = cellDate;
        // Both comparisons are strict: an occurrence that ends exactly at `cellDate` does not
        // reach into the cell.
        if (last && *last < cellDate && plusWallClock(*last, minutes) > cellDate)
            base = *last;
    }
    OccurrenceTimes times;
    times.start = onDateAt(base.date(), ownStart);
    times.end = onDateAt(plusWallClock(base, minutes).date(), ownEnd);
    return times;
}

} // namespace

QString eventOccurrenceStartText(const EventEntity &event, const QDateTime &cellDate, OccurrenceIndex *index)
{
    return formatShortTime(occurrenceOn(event, cellDate, index).start);
}

QString occurrenceRangeText(const QDateTime &start, const QDateTime &end, bool allDay, bool underADay)
{
    // All-day is decided before the times are read, so eventTimeRangeText may pass invalid ones.
    if (allDay)
        return QStringLiteral("All day");
    if (underADay)
        return formatShortTime(start) + QStringLiteral(" - ") + formatShortTime(end);
    return formatWithSkeleton(start, QStringLiteral("yMMMEd")) + QStringLiteral(" \u2022 ") + formatShortTime(start)
        + QStringLiteral(" - ") + formatWithSkeleton(end, QStringLiteral("yMMMEd")) + QStringLiteral(" \u2022 ")
        + formatShortTime(end);
}

QString eventTimeRangeText(const EventEntity &event, const QDateTime &cellDate, OccurrenceIndex *index)
{
    if (eventIsAllDay(event))
        return occurrenceRangeText({}, {}, true, true);
    const OccurrenceTimes times = occurrenceOn(event, cellDate, index);
    // The length comes from the event's own start and end, not from the occurrence. Exactly 24
    // hours already gets the long form with both dates.
    return occurrenceRangeText(times.start, times.end, false, wallClockOffset(eventStartAt(event), eventEndAt(event)) < 24h);
}

EventTileLook eventTileLook(const EventEntity &event, const TileHostValues &host)
{
    EventTileLook look;
    look.colors = tileColorsOf(eventColor(event), host.dark);
    look.compact = compactTiles(host);
    look.allDay = eventIsAllDay(event);
    // An occurrence's own times go before those of the series, so `multiDay` describes the
    // occurrence being drawn.
    const QDateTime start = event.occurrenceStart.value_or(eventStartAt(event));
    const QDateTime end = event.occurrenceEnd.value_or(occurrenceEndOf(event, start));
    look.multiDay = isMultiDay(start, end);
    // One search of the attendees serves the three flags below, of which at most one can be true.
    const std::optional<EventAttendeeResponseStatus> answer = ownAnswerOf(event);
    look.declined = answer == EventAttendeeResponseStatus::declined;
    look.tentative = answer == EventAttendeeResponseStatus::tentative;
    look.needsActionOutsideMonth = answer == EventAttendeeResponseStatus::needsAction && !host.monthView;
    // The month cells of a wide screen and the pane's month view.
    look.timedInMonth = ((host.host == TileHost::screen && host.wide) || host.host == TileHost::pane) && host.monthView
        && !look.allDay;
    look.title = eventTitle(event).value_or(QStringLiteral("New Event"));
    look.place = eventLocation(event).value_or(QString());
    look.hasConference = conferenceLinkOf(event).has_value();
    return look;
}

// ---------------------------------------------------------------------------------
// Painting

EventTiles::EventTiles(const EventDataSource &source, std::function<TileHostValues()> host)
    : m_source(source), m_host(std::move(host)), m_texts(std::make_unique<TextLayoutCache>(4096))
{
}

// Defined here because the header only declares TextLayoutCache, and deleting it through the
// unique_ptr needs the complete type.
EventTiles::~EventTiles() = default;

ItemTilePainter EventTiles::painter()
{
    return [this](QPainter &painter, const AppointmentBuilderInfo &info) { paint(painter, info); };
}

std::optional<EventEntity> EventTiles::eventOf(const QVariant &item) const { return eventOfItem(item, m_source); }

void EventTiles::paint(QPainter &painter, const AppointmentBuilderInfo &info)
{
    if (info.items.isEmpty())
        return;
    const TileHostValues host = m_host ? m_host() : TileHostValues();
    // The items of one position side by side, each an equal share of the row, 1 px in.
    const QRectF row = info.bounds.adjusted(1, 0, 0, 0);
    const double share = row.width() / double(info.items.size());
    for (qsizetype i = 0; i < info.items.size(); ++i) {
        const std::optional<EventEntity> event = eventOf(info.items.at(i));
        // An item without an event leaves its share of the row blank; the others keep their places
        // and widths.
        if (!event)
            continue;
        const QRectF bounds(row.left() + share * double(i), row.top(), share, row.height());
        paintTile(painter, *event, bounds, info.date, info.availableHeight, host);
    }
}

std::optional<QRectF> conferenceButtonIn(const QRectF &bounds, bool compact, bool monthView)
{
    // The same gaps as the painted tile leaves. For bounds 200 wide starting at 0 the tile ends at
    // 198, so the compact button spans 148 to 190 and the regular one 166 to 198.
    const QRectF tile = bounds.adjusted(1, 0, -2, 0);
    if (compact)
        return QRectF(tile.right() - 42 - 8, tile.center().y() - 13, 42, 26);
    // The limits are tested on the full bounds, not on the inset tile; a width of exactly 100 or a
    // height of exactly 32 gives no button.
    if (monthView || bounds.width() <= 100 || bounds.height() <= 32)
        return std::nullopt;
    return QRectF(tile.right() - 32, tile.top(), 32, 32);
}

void paintConferenceButton(QPainter &painter, const QRectF &button, bool compact, const QColor &itemColour)
{
    // The circle is smaller than its rectangle: 26 px across in the 42 × 26 one and 20 px in the
    // 32 × 32 one.
    const double r = compact ? 13 : 10;
    // Pen and brush stay changed afterwards; paintTile calls this between its own save and
    // restore.
    painter.setPen(Qt::NoPen);
    painter.setBrush(compact ? ui::tertiaryColor() : itemColour);
    painter.drawEllipse(button.center(), r, r);
    ui::paintIcon(painter, QRectF(button.center() - QPointF(r, r), QSizeF(2 * r, 2 * r)), 0xE810, compact ? 14 : 10,
                  Qt::white);
}

// paintTile takes the button's place from here as well, so a caller that passes the same bounds
// gets the rectangle that was painted. Pass the full bounds, since the gaps are taken off inside.
std::optional<QRectF> EventTiles::conferenceButtonRect(const EventEntity &event, const QRectF &bounds) const
{
    if (!conferenceLinkOf(event))
        return std::nullopt;
    const TileHostValues host = m_host ? m_host() : TileHostValues();
    return conferenceButtonIn(bounds, compactTiles(host), host.monthView);
}

namespace {

// Multiplies the alpha instead of setting it: a colour at 0.5 with a factor of 0.8 ends at 0.4.
QColor alphaOf(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

void paintTentativeStripes(QPainter &painter, const QPainterPath &shape, const QRectF &tile, const QColor &fill)
{
    painter.save();
    // The clip is set before the translation because `shape` is in the tile's coordinates, while
    // the stripes are painted from the origin.
    painter.setClipPath(shape);
    ui::DiagonalStripePainter stripes;
    stripes.stripeColor = alphaOf(ui::themeOnSurfaceColor(), 0.08);
    stripes.backgroundColor = fill;
    painter.translate(tile.topLeft());
    stripes.paint(painter, tile.size());
    painter.restore();
}

void EventTiles::paintTile(QPainter &painter, const EventEntity &event, const QRectF &bounds,
                           const QDateTime &cellDate, double unobstructed, const TileHostValues &host)
{
    const EventTileLook look = eventTileLook(event, host);
    QRectF tile = bounds.adjusted(0, 0, -2, 0); // the gap on the right
    // A lower tile grows downwards to 16 px, past the bounds it was given.
    if (tile.height() < 16)
        tile.setHeight(16);
    const double radius = look.compact && host.host != TileHost::pane ? 4 : 2;
    QPainterPath shape;
    shape.addRoundedRect(tile, radius, radius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Fill, stripes, border.
    QColor fill = look.colors.background;
    // A timed event in the pane's month view is both compact and `timedInMonth`; compact is tested
    // first, so it keeps a filled row. The declined test comes last and overrides either.
    if (look.compact)
        fill = host.host == TileHost::sideMonth ? ui::themeOutlineColor() : ui::surfaceVariantColor();
    else if (look.timedInMonth)
        fill = Qt::transparent;
    if (look.declined)
        fill = Qt::transparent;
    painter.fillPath(shape, fill);
    if (look.tentative)
        paintTentativeStripes(painter, shape, tile, fill);
    const bool outlined = look.declined || look.needsActionOutsideMonth;
    if (outlined) {
        painter.setPen(QPen(look.colors.item, 1));
        painter.setBrush(Qt::NoBrush);
        // The half pixel keeps the 1 px pen, which is centred on its path, inside the tile.
        painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    // The bar along the left edge.
    QColor bar;
    double barWidth = 0;
    if (look.compact) {
        barWidth = 4;
        bar = outlined ? QColor(Qt::transparent) : alphaOf(look.colors.item, look.tentative ? 0.85 : 1.0);
    } else {
        barWidth = outlined ? 1 : 2;
        bar = (outlined || look.timedInMonth) ? QColor(Qt::transparent) : alphaOf(look.colors.accent, 0.8);
    }
    // A transparent bar is not painted, but its width still moves the content to the right.
    if (bar.alpha() > 0) {
        QPainterPath barShape;
        // The rounded shape is wider than the bar by one radius and is then cut to the bar's
        // width, which leaves round corners on the left and a straight right edge.
        barShape.addRoundedRect(QRectF(tile.left(), tile.top(), barWidth + radius, tile.height()), radius, radius);
        QPainterPath clip;
        clip.addRect(QRectF(tile.left(), tile.top(), barWidth, tile.height()));
        painter.fillPath(barShape.intersected(clip), bar);
    }

    // The conference button.
    const std::optional<QRectF> button = look.hasConference ? conferenceButtonRect(event, bounds) : std::nullopt;
    if (button)
        paintConferenceButton(painter, *button, look.compact, look.colors.item);

    // Content.
    const double scale = host.textScale;
    QRectF content = tile.adjusted(barWidth, 0, 0, 0);
    // The text stops at the button's left edge over the whole height, also below a button that
    // fills only the top corner.
    if (button)
        content.setRight(button->left());
    if (look.compact) {
        content.adjust(8, 0, -8, 0);
        TextRequest time{eventTimeRangeText(event, cellDate, &m_occurrences),
                         ui::applyAppFont(ui::labelMediumTextStyle()).withColor(ui::secondaryTextColor()),
                         content.width(), 1, scale, look.declined};
        time.ellipsis = QStringLiteral("\u2026");
        TextRequest title{look.title, ui::bodyLargeTextStyle().withColor(ui::themeOutlineVariantColor()),
                          content.width(), 1, scale, look.declined};
        title.ellipsis = QStringLiteral("\u2026");
        const auto timeText = m_texts->get(time);
        const auto titleText = m_texts->get(title);
        // Time and title are centred as one block with 6 px between them: heights of 16 and 24
        // make 46, so in a 56 px row the time starts 5 px down.
        const double height = timeText->size.height() + 6 + titleText->size.height();
        const double top = content.center().y() - height / 2;
        painter.setClipRect(tile);
        timeText->draw(painter, QPointF(content.left(), top));
        titleText->draw(painter, QPointF(content.left(), top + timeText->size.height() + 6));
        painter.restore();
        return;
    }
    const bool topInset = !look.allDay && !outlined;
    content.adjust(4, topInset ? 2 : 0, -4, 0);
    const double H = content.height();
    const double W = content.width();
    const ui::TextStyle body = ui::bodyMediumTextStyle();
    const ui::TextStyle small = ui::labelSmallTextStyle();
    const double L = lineHeightOf(body, scale);
    // Without room for one full body line the tile shows no text, only what is painted so far. The
    // early return has to restore the painter itself.
    if (H < L || W <= 0) {
        painter.restore();
        return;
    }
    painter.setClipRect(tile);
    // A tile narrower than 50 px cuts its text without a mark, so the ellipsis does not take up
    // the little width there is.
    const QString ellipsis = W >= 50 ? QStringLiteral("\u2026") : QString();
    double y = content.top();
    const bool centred = host.monthView || host.host == TileHost::sideMonth || look.allDay;
    const QColor text = look.colors.text;
    std::shared_ptr<const LaidOutText> timeLine;
    // The separate time line needs room for itself, one body line and the 2 px between them; in a
    // lower tile the title comes first.
    if (H > L + lineHeightOf(small, scale) + 2) {
        TextRequest time{eventOccurrenceStartText(event, cellDate, &m_occurrences),
                         ui::applyAppFont(small).withColor(alphaOf(text, 0.9)), W, 1, scale, look.declined};
        time.ellipsis = ellipsis;
        timeLine = m_texts->get(time);
    }
    QString paragraph;
    if (look.timedInMonth)
        paragraph = formatShortTime(eventStartAt(event)) + QStringLiteral("  ");
    paragraph += look.title;
    if (look.multiDay && !look.allDay)
        paragraph += QStringLiteral(" \u00b7 ") + eventOccurrenceStartText(event, cellDate, &m_occurrences)
            + QLatin1Char(' ');
    // A line separator keeps the place in the same text as the title, so both share the line limit
    // and the ellipsis.
    if (!look.place.isEmpty())
        paragraph += QChar::LineSeparator + look.place;
    const double T = (small.lineHeight.value_or(1.2) * body.size * scale) + 2;
    const int byHeight = int(std::floor((H - 2 - L) / L));
    const int byCover = int(std::floor((unobstructed - T) / L));
    // The smaller limit wins, but one line is always allowed. With a line height of 20, a content
    // height of 90 gives floor(68 / 20) = 3 lines; an unobstructed height of 60 and a `T` of 18
    // give floor(42 / 20) = 2, so two lines are laid out.
    const int maxLines = std::max(1, std::min(byHeight, byCover));
    TextRequest title{paragraph, body.withColor(alphaOf(text, 0.8)), W, maxLines, scale, look.declined};
    title.ellipsis = ellipsis;
    const auto paragraphText = m_texts->get(title);
    double total = paragraphText->size.height() + (timeLine ? timeLine->size.height() + 2 : 0);
    // Only all-day tiles centre their text. The lower bound of 0 keeps text taller than the tile
    // at the top, so its first line stays visible.
    if (centred && look.allDay)
        y = content.top() + std::max(0.0, (H - total) / 2);
    if (timeLine) {
        timeLine->draw(painter, QPointF(content.left(), y));
        y += timeLine->size.height() + 2;
    }
    paragraphText->draw(painter, QPointF(content.left(), y));
    painter.restore();
}

} // namespace quorin::calendar_view
