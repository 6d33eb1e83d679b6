// The calendar screen's and pane's tiles and month cells: colours, answers, time texts,
// conference links and the dots of a day.

#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/engine/sources/event_data_source.h"
#include "app/features/calendar/view/event_tiles.h"
#include "app/features/calendar/view/month_cells.h"
#include "app/features/calendar/view/tile_colors.h"
#include "app/core/time/calendar_dates.h"
#include "app/ui/app_theme.h"
#include "tests/features/calendar/application/event_list_fixture.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::calendar_view;
using namespace quorin::calendar_engine;

namespace {

// Checks what event tiles and month cells show: colours, meeting links, the account's own answer,
// time texts, titles, dots and the mark on today. kWork is the calendar the events share, and at()
// builds local times in 2025. The time-text test makes its events with eventAt(), which marks them
// as locally changed so that they keep the given times; the others call the fixture's
// googleEventAt() directly, since their results do not hang on the date. The month tests lay out
// 42 days from Sunday, 23 February 2025, as a six-week grid.
const CalendarEntity kWork = test::googleCalendarOf(QStringLiteral("work"));

QDateTime at(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute));
}

// An event read at its own times (the sample-date shift of the signed-out program stops
// for events changed on this device).
EventEntity eventAt(const QString &id, const QDateTime &start, int minutes, const QJsonObject &extra = {})
{
    EventEntity event = test::googleEventAt(id, kWork, start, minutes, extra);
    event.isLocallyChanged = true;
    return event;
}

QColor hsl(double h, double s, double l) { return QColor::fromHslF(float(h), float(s), float(l)); }

} // namespace

TEST(EventTiles, ColoursFollowTheModeAndTheCalendarsLightness)
{
    struct Case {
        const char *name;
        QColor base;
        bool dark;
        double lightness;
        double fillAlpha;
        double accentLightness;
        // Left invalid in the light cases, where the text is checked by its lightness of 0.3
        // instead of an exact colour.
        QColor text;
    };
    // The names read "lightness at saturation". In light mode the weak saturations 0.3 and 0.1
    // pull the lightness down, while 0.6 leaves 0.9 alone; in dark mode the item keeps its
    // lightness and only the fill and accent depend on it.
    const std::vector<Case> cases = {
        {"light, 0.9 at 0.3 goes to 0.7", hsl(0.6, 0.3, 0.9), false, 0.7, 0.15, 0.7, QColor()},
        {"light, 0.6 at 0.1 goes to 0.5", hsl(0.6, 0.1, 0.6), false, 0.5, 0.15, 0.5, QColor()},
        {"light, 0.9 at 0.6 unchanged", hsl(0.6, 0.6, 0.9), false, 0.9, 0.15, 0.9, QColor()},
        {"dark, 0.5 fills at 0.3 with a 0.9 accent", hsl(0.6, 0.6, 0.5), true, 0.5, 0.3, 0.9, QColor(Qt::white)},
        {"dark, 0.8 fills at 0.15", hsl(0.6, 0.6, 0.8), true, 0.8, 0.15, 0.8, QColor(Qt::white)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TileColors colors = tileColorsOf(c.base, c.dark);
        EXPECT_NEAR(colors.item.lightnessF(), c.lightness, 0.01);
        EXPECT_NEAR(colors.background.alphaF(), c.fillAlpha, 0.01);
        EXPECT_NEAR(colors.accent.lightnessF(), c.accentLightness, 0.01);
        EXPECT_NEAR(colors.item.hslHueF(), c.base.hslHueF(), 0.01);
        if (c.text.isValid())
            EXPECT_EQ(colors.text, c.text);
        else
            EXPECT_NEAR(colors.text.lightnessF(), 0.3, 0.01);
    }
    // A grey calendar reads dark red in light mode.
    const TileColors grey = tileColorsOf(hsl(0, 0, 0.5), false);
    // The base has a saturation of 0, so the 0.95 is set by tileColorsOf() and not carried over
    // from the calendar.
    EXPECT_NEAR(grey.text.hslSaturationF(), 0.95, 0.01);
}

// Only http and https meeting links reach the desktop's URL handler.
TEST(EventTiles, OnlyWebMeetingLinksAreOpened)
{
    struct Case {
        const char *link;
        bool opens;
    };
    // A right scheme is not enough, as the link without a host must be refused; capitals in the
    // scheme do not matter, because URL schemes ignore case.
    const std::vector<Case> cases = {
        {"https://meet.example.com/abc-defg", true},
        {"http://meet.example.com/abc", true},
        {"HTTPS://meet.example.com/x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"ms-officecmd:open", false},
        {"https:///no-host", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        const EventEntity event = test::googleEventAt("a", kWork, at(3, 14, 10), 30, {{"hangoutLink", c.link}});
        QList<QUrl> opened;
        // The opener is passed in, so the test records the URL instead of starting a browser, and
        // the returned flag has to agree with whether the opener was called.
        EXPECT_EQ(openEventConferenceLink(event, [&](const QUrl &url) { opened.append(url); }), c.opens);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        EXPECT_EQ(eventTileLook(event, {}).hasConference, c.opens);
    }
}

TEST(EventTiles, OwnAnswersComeFromTheCalendarsAccount)
{
    // Bob's acceptance comes first in the list, so an answer taken from the first attendee instead
    // of the matching address would fail the checks below.
    auto withAnswer = [](const char *status, const char *email) {
        return test::googleEventAt(
            "a", kWork, at(3, 14, 10), 30,
            {{"attendees", QJsonArray{QJsonObject{{"email", "bob@example.com"}, {"responseStatus", "accepted"}},
                                      QJsonObject{{"email", email}, {"responseStatus", status}}}}});
    };
    const QString own = kWork.email.value_or(QString());
    // The pointer from qPrintable() lives only until the end of the full expression; withAnswer()
    // copies the text into JSON within it.
    EXPECT_TRUE(selfHasDeclined(withAnswer("declined", qPrintable(own))));
    EXPECT_TRUE(selfIsTentative(withAnswer("tentative", qPrintable(own))));
    EXPECT_TRUE(selfNeedsAction(withAnswer("needsAction", qPrintable(own))));
    const EventEntity other = withAnswer("declined", "carol@example.com");
    EXPECT_FALSE(selfHasDeclined(other));
    EXPECT_FALSE(ownAnswerOf(other));
    // Needs action shows as outlined outside the month view only.
    EXPECT_TRUE(eventTileLook(withAnswer("needsAction", qPrintable(own)), {}).needsActionOutsideMonth);
    EXPECT_FALSE(eventTileLook(withAnswer("needsAction", qPrintable(own)), {.monthView = true}).needsActionOutsideMonth);
}

TEST(EventTiles, TimeTextsOfTheOccurrenceDrawnOnADay)
{
    // From 23:00, 120 minutes run to 01:00 the next day: crossing midnight alone neither makes an
    // event multi-day nor adds dates to its text.
    const EventEntity night = eventAt("n", at(3, 14, 23), 120);
    EXPECT_EQ(eventTimeRangeText(night, at(3, 14, 0)), QStringLiteral("11 PM - 1 AM"));
    EXPECT_FALSE(eventTileLook(night, {}).multiDay);
    // 2940 minutes are 49 hours, from 10 March 10:00 to 12 March 11:00.
    const EventEntity long_ = eventAt("l", at(3, 10, 10), 2 * 24 * 60 + 60);
    EXPECT_TRUE(eventTileLook(long_, {}).multiDay);
    EXPECT_TRUE(eventTimeRangeText(long_, at(3, 10, 0)).contains(QStringLiteral(" \u2022 10 AM - ")));
    EXPECT_TRUE(eventTimeRangeText(long_, at(3, 10, 0)).endsWith(QStringLiteral(" \u2022 11 AM")));

    // A weekly series whose occurrences last 30 hours: on the second day the text starts on
    // the occurrence's first day.
    const EventEntity weekly = eventAt("w", at(3, 3, 20), 30 * 60, {{"recurrence", QJsonArray{"RRULE:FREQ=WEEKLY"}}});
    OccurrenceIndex index;
    // The series starts on 3 March at 20:00, so its fourth occurrence runs from 24 March 20:00 to
    // 26 March 02:00. Midnight of 25 March falls inside it, and the text must name the 24th, not
    // the day asked for.
    const QString second = eventTimeRangeText(weekly, at(3, 25, 0), &index);
    EXPECT_TRUE(second.startsWith(formatWithSkeleton(at(3, 24, 20), QStringLiteral("yMMMEd")))) << qPrintable(second);
    EXPECT_EQ(eventOccurrenceStartText(weekly, at(3, 25, 0), &index), QStringLiteral("8 PM"));
    // Days after the first look-up are answered from the index, without a new expansion.
    const int expansions = index.expansions();
    for (int day = 1; day <= 28; ++day)
        eventOccurrenceStartText(weekly, QDateTime(QDate(2025, 4, day), QTime(0, 0)), &index);
    EXPECT_EQ(index.expansions(), expansions);
    // An occurrence handed over by the calendar needs no expansion at all.
    EventEntity occurrence = weekly;
    occurrence.occurrenceStart = at(3, 24, 20);
    OccurrenceIndex unused;
    EXPECT_TRUE(eventTimeRangeText(occurrence, at(3, 25, 0), &unused).startsWith(
        formatWithSkeleton(at(3, 24, 20), QStringLiteral("yMMMEd"))));
    EXPECT_EQ(unused.expansions(), 0);
}

TEST(EventTiles, UntitledEventsShowNewEventAndEmptyTitlesStayEmpty)
{
    QJsonObject json = test::googleEventAt("a", kWork, at(3, 14, 10)).googleEvent->json();
    json.remove("summary");
    EXPECT_EQ(eventTileLook(googleEventEntity(GoogleEvent::fromJson(json), kWork), {}).title, QStringLiteral("New Event"));
    EXPECT_EQ(eventTileLook(test::googleEventAt("a", kWork, at(3, 14, 10), 30, {{"summary", ""}}), {}).title, QString());
}

TEST(MonthCells, TheReferenceMonthIsTheMiddleDatesAndDotsWrapIntoTwoRows)
{
    QList<QDateTime> visible;
    for (int i = 0; i < 42; ++i)
        visible.append(QDateTime(QDate(2025, 2, 23).addDays(i), QTime(0, 0)));
    // The grid runs to 5 April and its date at index 21 is 16 March, hence March; the first date
    // would have given February.
    EXPECT_EQ(referenceMonthOf(visible), QDate(2025, 3, 1));
    EXPECT_TRUE(inReferenceMonth(QDate(2025, 3, 31), visible));
    EXPECT_FALSE(inReferenceMonth(QDate(2025, 2, 28), visible));
    EXPECT_FALSE(inReferenceMonth(QDate(2025, 4, 1), visible));

    EXPECT_EQ(moreIndicatorText(3), QStringLiteral("+3"));
    // Twenty dots in a 94 px strip (a 100 px cell): two rows of twelve at most, the rest cut off.
    const QList<QPointF> dots = dotCentres(20, 94);
    EXPECT_EQ(dots.size(), 20);
    const QList<QPointF> many = dotCentres(40, 94);
    // Two rows of twelve hold 24 of the 40 dots.
    EXPECT_EQ(many.size(), 24);
    // The 2.5 px stand for half a dot, so whole dots and not just their centres must fit the
    // strip; index 11 is the last dot of the first row.
    EXPECT_GE(many.first().x() - 2.5, 0.0);
    EXPECT_LE(many.at(11).x() + 2.5, 94.0);
    EXPECT_LE(many.last().y() + 2.5, 13.0);
    // Light mode adjusts a dot like a tile; dark mode keeps the calendar's colour.
    EXPECT_NEAR(itemColorOf(hsl(0.3, 0.1, 0.8), false).lightnessF(), 0.5, 0.01);
    EXPECT_EQ(itemColorOf(hsl(0.3, 0.1, 0.8), true), hsl(0.3, 0.1, 0.8));
}

TEST(MonthCells, TodayOnASaturdayGetsThePrimaryTintAndBar)
{
    QImage image(100, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    MonthCellInfo info;
    info.date = QDateTime(QDate(2025, 3, 15), QTime(0, 0)); // a Saturday
    for (int i = 0; i < 42; ++i)
        info.visibleDates.append(QDateTime(QDate(2025, 2, 23).addDays(i), QTime(0, 0)));
    MonthCellHost host;
    host.form = MonthCellForm::full;
    host.today = [] { return QDate(2025, 3, 15); };
    paintMonthCell(painter, QRectF(0, 0, 100, 80), info, host);
    painter.end();
    // The top bar in the primary colour, and the tint below it.
    const QColor bar = image.pixelColor(50, 2);
    EXPECT_NEAR(bar.hslHueF(), ui::currentPrimaryColor().hslHueF(), 0.02);
    // Blending a colour with white keeps its hue but leaves small channel differences that
    // rounding distorts, so the tint gets a wider tolerance than the bar.
    const QColor tint = image.pixelColor(80, 60);
    EXPECT_NE(tint, QColor(Qt::white));
    EXPECT_NEAR(tint.hslHueF(), ui::currentPrimaryColor().hslHueF(), 0.05);
}
