// A tab's event list publishing 10,000 events through setEvents (merge with the shown
// copies, filters, first of each key, month order), beside the 16.7 ms of one frame and
// beside a raw loop that copies the same events and reads their ids (a measure of this
// machine), each as a ratio.

#include "app/core/flags/app_flags.h"
#include "app/core/integrations/account_access.h"
#include "app/core/state/provider.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/data/calendar_datasource.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/calendar_repository.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <map>
#include <string>

using namespace quorin;

namespace {

constexpr int kEvents = 10'000;
constexpr double kFrameMs = 16.7;

CalendarEntity calendarOf(const QString &id, CalendarEntityType type, const QString &email)
{
    CalendarEntity calendar;
    calendar.id = id;
    calendar.name = id;
    calendar.email = email;
    calendar.backgroundColor = QStringLiteral("#4caf50");
    calendar.foregroundColor = QStringLiteral("#ffffff");
    calendar.type = type;
    return calendar;
}

// Two Google calendars over two years around today, every twentieth with a guest list.
const EventList &events()
{
    static const EventList list = [] {
        EventList all;
        const CalendarEntity calendars[] = {
            calendarOf(QStringLiteral("work"), CalendarEntityType::google, QStringLiteral("ada@example.com")),
            calendarOf(QStringLiteral("home"), CalendarEntityType::google, QStringLiteral("ada@example.com"))};
        const QDateTime origin = QDateTime::currentDateTime().addDays(-365);
        for (int i = 0; i < kEvents; ++i) {
            const QDateTime start = origin.addDays((i * 37) % 730).addSecs((i % 20) * 1800);
            QJsonObject json{{"id", QStringLiteral("event%1").arg(i)},
                             {"summary", QStringLiteral("Item %1").arg(i)},
                             {"sequence", i % 3},
                             {"start", QJsonObject{{"dateTime", start.toUTC().toString(Qt::ISODate)}}},
                             {"end", QJsonObject{{"dateTime", start.addSecs(3600).toUTC().toString(Qt::ISODate)}}}};
            if (i % 20 == 0)
                json.insert("attendees", QJsonArray{QJsonObject{{"email", "bob@example.com"}, {"responseStatus", "accepted"}}});
            all.append(googleEventEntity(GoogleEvent::fromJson(json), calendars[i % 2]));
        }
        return all;
    }();
    return list;
}

struct Bench {
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<CalendarEventListController> controller;

    Bench()
    {
        signedInNotifier().setValue(true);
        const QList<IntegrationAccount> accounts{{QStringLiteral("ada@example.com"), IntegrationService::google}};
        std::vector<state::Override> overrides;
        overrides.push_back(calendarRepositoryProvider.overrideWith([](state::Ref &) {
            return std::make_shared<CalendarRepository>(CalendarRepository::Datasources{}, noAccountAccess());
        }));
        overrides.push_back(calendarEventSessionProvider.overrideWith([accounts](state::Ref &) -> CalendarEventSessionReader {
            return [accounts] { return CalendarEventSession{true, true, accounts}; };
        }));
        // The cache write and the reminder rows start in the frame after the publication,
        // detached; here they have nowhere to go.
        overrides.push_back(calendarEventStoreProvider.overrideWith([](state::Ref &) { return CalendarEventStore(); }));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        controller = container->notifier(calendarEventListControllerProvider(TabType::calendar));
        // What the tab shows already: the same events, so every one is merged with its copy.
        controller->setEvents(true, events(), QDateTime::currentDateTime());
    }
};

void BM_SetEvents(benchmark::State &state)
{
    static Bench bench;
    qsizetype shown = 0;
    for (auto _ : state) {
        bench.controller->setEvents(true, events(), QDateTime::currentDateTime());
        shown = bench.controller->events().size();
        // The frames after it, outside the measure: what the publication left for them runs.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_SetEvents)->Unit(benchmark::kMillisecond);

// The floor: one pass that copies every event and reads its id.
void BM_RawLoop(benchmark::State &state)
{
    for (auto _ : state) {
        EventList copied;
        qsizetype withId = 0;
        for (const EventEntity &event : events()) {
            copied.append(event);
            withId += eventId(event) ? 1 : 0;
        }
        benchmark::DoNotOptimize(copied.constData());
        benchmark::DoNotOptimize(withId);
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
            msPerRun[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // With repetitions, the medians; otherwise the one run of each.
    const auto measured = [&](const std::string &name) {
        const auto median = reporter.msPerRun.find(name + "_median");
        return median != reporter.msPerRun.end() ? median->second : reporter.msPerRun[name];
    };
    const double raw = measured("BM_RawLoop");
    const double set = measured("BM_SetEvents");
    std::printf("setEvents of %d events: %.3f ms, %.2f of the %.1f ms frame, %.1f times the raw loop (%.3f ms)\n",
                kEvents, set, set / kFrameMs, kFrameMs, raw > 0 ? set / raw : 0.0, raw);
    benchmark::Shutdown();
    return 0;
}
