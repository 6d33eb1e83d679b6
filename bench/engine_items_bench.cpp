// The calendar engine's item pipeline for a week view: 2,000 objects (200 of them series)
// built into items and cut to the visible week, beside the 4 ms budget and beside a raw
// loop over the same items (a measure of this machine), each as a ratio: once over engine
// records, once over the calendar tab's event source with Google events, whose own
// reading of a new list is timed beside. The first pass with a view zone is timed on its
// own, since later passes find their local readings remembered.

#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/core/calendar_items.h"
#include "app/features/calendar/engine/core/engine_data_source.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"
#include "app/features/calendar/engine/core/visible_items.h"
#include "app/features/calendar/engine/sources/event_data_source.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

using namespace quorin;
using namespace quorin::calendar_engine;

namespace {

class RecordsOnly : public EngineDataSource {
public:
    QDateTime startTimeAt(qsizetype) const override { return {}; }
    QDateTime endTimeAt(qsizetype) const override { return {}; }
    std::optional<QString> recurrenceRuleAt(qsizetype) const override { return std::nullopt; }
    QList<QDateTime> exceptionDatesAt(qsizetype) const override { return {}; }
    SourceObjectFields fieldsAt(qsizetype) const override { return {}; }
};

const char *const kRules[] = {"FREQ=DAILY", "FREQ=WEEKLY;BYDAY=MO,WE,FR", "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU",
                              "FREQ=MONTHLY;BYMONTHDAY=15", "FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1",
                              "FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=10", "FREQ=DAILY;COUNT=400"};

// Items spread over two years around the shown week; every tenth is a series.
const RecordsOnly &dataSource()
{
    static const RecordsOnly source = [] {
        RecordsOnly s;
        QList<QVariant> objects;
        const QDateTime origin(QDate(2023, 6, 1), QTime(8, 0));
        for (int i = 0; i < 2000; ++i) {
            AppointmentRecord record;
            record.startTime = origin.addDays((i * 37) % 730).addSecs((i % 20) * 1800);
            record.endTime = record.startTime.addSecs(i % 50 == 0 ? 26 * 3600 : 3600);
            record.subject = QStringLiteral("Item %1").arg(i);
            record.id = QString::number(i);
            if (i % 10 == 0)
                record.recurrenceRule = QString::fromLatin1(kRules[(i / 10) % std::size(kRules)]);
            objects << QVariant::fromValue(record);
        }
        s.appointments = objects;
        return s;
    }();
    return source;
}

const QDate kWeekStart(2024, 6, 2);

// Items built from the source and cut to the shown week, without a view zone (argument 0)
// or in Tokyo's (1).
void buildAndShowWeek(benchmark::State &state, const EngineDataSource &source)
{
    const std::optional<QString> zone =
        state.range(0) ? std::optional<QString>(QStringLiteral("Tokyo Standard Time")) : std::nullopt;
    qsizetype visible = 0;
    for (auto _ : state) {
        QList<CalendarItem> items = buildCalendarItems(source, zone);
        const QList<CalendarItem> week = visibleItemsInRange(kWeekStart, kWeekStart.addDays(6), items, zone, false);
        visible = week.size();
        benchmark::DoNotOptimize(week.constData());
    }
    state.counters["visible"] = double(visible);
}

void BM_BuildAndVisibleItems(benchmark::State &state) { buildAndShowWeek(state, dataSource()); }
BENCHMARK(BM_BuildAndVisibleItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same pipeline over the calendar tab's event source: 2,000 Google events of one
// calendar, every tenth a series, read through the event record's accessors.
const EventDataSource &eventSource()
{
    static const EventDataSource source = [] {
        EventDataSource s;
        QList<EventEntity> events;
        const QDateTime origin(QDate(2023, 6, 1), QTime(8, 0));
        for (int i = 0; i < 2000; ++i) {
            const QDateTime start = origin.addDays((i * 37) % 730).addSecs((i % 20) * 1800);
            const QDateTime end = start.addSecs(i % 50 == 0 ? 26 * 3600 : 3600);
            QJsonObject json{{"id", QStringLiteral("event%1").arg(i)},
                             {"summary", QStringLiteral("Event %1").arg(i)},
                             {"start", QJsonObject{{"dateTime", start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODate)}}},
                             {"end", QJsonObject{{"dateTime", end.toOffsetFromUtc(end.offsetFromUtc()).toString(Qt::ISODate)}}}};
            if (i % 10 == 0)
                json.insert("recurrence", QJsonArray{QJsonValue(QStringLiteral("RRULE:") + QLatin1String(kRules[(i / 10) % std::size(kRules)]))});
            EventEntity event;
            event.calendarType = CalendarEntityType::google;
            event.calendar.id = QStringLiteral("team@example.com");
            event.calendar.backgroundColor = QStringLiteral("#039be5");
            event.googleEvent = GoogleEvent::fromJson(json);
            event.isLocallyChanged = true;
            events << event;
        }
        s.setEvents(events);
        return s;
    }();
    return source;
}

void BM_BuildAndVisibleEvents(benchmark::State &state) { buildAndShowWeek(state, eventSource()); }
BENCHMARK(BM_BuildAndVisibleEvents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What a new list of the tab costs the source before any item is built: every event's
// times, rule and texts read from its provider's fields.
void BM_PublishEvents(benchmark::State &state)
{
    const QList<EventEntity> events = eventSource().events();
    EventDataSource source;
    for (auto _ : state)
        source.setEvents(events);
}
BENCHMARK(BM_PublishEvents)->Unit(benchmark::kMillisecond);

// The floor: one pass that copies every item and tests its dates against the week.
void BM_RawLoop(benchmark::State &state)
{
    QList<CalendarItem> items = buildCalendarItems(dataSource(), std::nullopt);
    const QDateTime first(kWeekStart, QTime(0, 0));
    const QDateTime last(kWeekStart.addDays(6), QTime(23, 59, 59));
    for (auto _ : state) {
        QList<CalendarItem> kept;
        for (const CalendarItem &item : items) {
            if (item.startTime <= last && item.endTime >= first)
                kept.append(item);
        }
        benchmark::DoNotOptimize(kept.constData());
    }
}
BENCHMARK(BM_RawLoop)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> msPerRun;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            msPerRun[run.benchmark_name()] = run.GetAdjustedRealTime(); // in the run's unit, ms here
    }
};

} // namespace

int main(int argc, char **argv)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    benchmark::Initialize(&argc, argv);
    // The first pass with a view zone, before any local reading is remembered: after the
    // objects exist and the component's zone load (the system's tz database answering)
    // has run, as in the program.
    {
        (void)dataSource();
        (void)eventSource();
        QElapsedTimer timer;
        timer.start();
        ensureEngineTimeZones(QStringLiteral("Tokyo Standard Time"));
        const double load = double(timer.nsecsElapsed()) / 1e6;
        const std::optional<QString> zone = QStringLiteral("Tokyo Standard Time");
        timer.restart();
        QList<CalendarItem> items = buildCalendarItems(dataSource(), zone);
        const double built = double(timer.nsecsElapsed()) / 1e6;
        const QList<CalendarItem> week = visibleItemsInRange(kWeekStart, kWeekStart.addDays(6), items, zone, false);
        std::printf("zone load: %.3f ms; first pass with a view zone: %.3f ms (items %.3f ms, %lld visible)\n", load,
                    double(timer.nsecsElapsed()) / 1e6, built, static_cast<long long>(week.size()));
        // The same with another zone, now that the heap holds the memory of a pass: what the
        // zone's own first readings cost.
        const std::optional<QString> other = QStringLiteral("Pacific Standard Time");
        timer.restart();
        ensureEngineTimeZones(other);
        const double otherLoad = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        QList<CalendarItem> again = buildCalendarItems(dataSource(), other);
        const QList<CalendarItem> otherWeek = visibleItemsInRange(kWeekStart, kWeekStart.addDays(6), again, other, false);
        std::printf("its zone read: %.3f ms; first pass with another view zone: %.3f ms (%lld visible)\n", otherLoad,
                    double(timer.nsecsElapsed()) / 1e6, static_cast<long long>(otherWeek.size()));
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double raw = reporter.msPerRun["BM_RawLoop"];
    for (const char *name : {"BM_BuildAndVisibleItems/0", "BM_BuildAndVisibleItems/1", "BM_BuildAndVisibleEvents/0",
                             "BM_BuildAndVisibleEvents/1", "BM_PublishEvents"}) {
        const auto found = reporter.msPerRun.find(name);
        if (found == reporter.msPerRun.end())
            continue;
        std::printf("%s: %.3f ms, %.2f of the 4 ms budget, %.1f times the raw loop (%.3f ms)\n", name, found->second,
                    found->second / 4.0, raw > 0 ? found->second / raw : 0.0, raw);
    }
    benchmark::Shutdown();
    return 0;
}
