// The engine's sources find the moved occurrences of every series through an index made
// once per list, not by scanning the whole list for each recurring item: a few months of
// many series stay quick.

#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/engine/sources/event_data_source.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

EventEntity seriesEvent(const QString &id, const std::optional<QString> &seriesId, const QDateTime &start)
{
    EventEntity event;
    event.calendar.id = QStringLiteral("work");
    event.calendar.email = QStringLiteral("a@example.com");
    event.calendar.backgroundColor = QStringLiteral("#3F51B5");
    event.calendarType = CalendarEntityType::google;
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), start.toString(Qt::ISODate)}}},
        {QStringLiteral("end"), QJsonObject{{QStringLiteral("dateTime"), start.addSecs(3600).toString(Qt::ISODate)}}},
    };
    if (seriesId) {
        json.insert(QStringLiteral("recurringEventId"), *seriesId);
        json.insert(QStringLiteral("originalStartTime"),
                    QJsonObject{{QStringLiteral("dateTime"), start.addSecs(-1800).toString(Qt::ISODate)}});
    } else {
        json.insert(QStringLiteral("recurrence"), QJsonArray{QStringLiteral("RRULE:FREQ=WEEKLY")});
    }
    event.googleEvent = GoogleEvent::fromJson(json);
    event.isLocallyChanged = true;
    return event;
}

TEST(CalendarExceptionIndex, ManySeriesWithMovedOccurrencesReadInLinearTime)
{
    constexpr int kSeries = 4000;
    constexpr int kMoved = 5;
    QList<EventEntity> events;
    const QDateTime base(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    for (int s = 0; s < kSeries; ++s) {
        const QString id = QStringLiteral("series%1").arg(s);
        events.append(seriesEvent(id, std::nullopt, base));
        for (int m = 0; m < kMoved; ++m)
            events.append(seriesEvent(id + QStringLiteral("_%1").arg(m), id, base.addDays(7 * (m + 1))));
    }
    QElapsedTimer timer;
    timer.start();
    calendar_engine::EventDataSource source;
    source.setEvents(events);
    qsizetype found = 0;
    for (qsizetype i = 0; i < events.size(); ++i)
        found += source.exceptionDatesAt(i).size();
    EXPECT_EQ(found, kSeries * kMoved);
    // Scanning the list per recurring item reads 24,000 × 4,000 events; the index reads
    // each once.
    EXPECT_LT(timer.elapsed(), 5000);
}

} // namespace
