/*
 * Stands in for everything around the event list controllers, so that a test can drive them and
 * read back what they did. A fake calendar source answers from fields the test sets and logs each
 * fetch, look-up and write before it answers, fails or waits. The harness puts sources into a
 * repository, then builds a provider container whose overrides read and write the harness's own
 * members. Settings such as the session flags or the scope answer can therefore change between
 * steps, while the sources and the account access are fixed once the container is built.
 */
#include "tests/features/calendar/application/event_list_fixture.h"

#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/data/google_event.h"
#include "app/features/calendar/data/outlook_event_entity.h"
#include "tests/support/async_test.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

namespace quorin::test {

void FakeCalendarSource::release()
{
    // The flag drops before the signal goes out, so a fetch started by a woken waiter runs
    // straight through and does not wait for a second release.
    holdFetches = false;
    m_released.notify();
}

QCoro::Task<CalendarsByAccount> FakeCalendarSource::getCalendars()
{
    co_return CalendarsByAccount();
}

QCoro::Task<CalendarEventFetchResult> FakeCalendarSource::fetchEvents(QList<CalendarEntity> calendars,
                                                                      QDateTime rangeEnd, QDateTime rangeStart)
{
    // Logged ahead of the hold and the failure, so a test can see that a fetch has begun while it
    // is still waiting.
    log << QStringLiteral("fetch");
    // Stored as start, then end, although the parameters arrive the other way round.
    ranges.append({rangeStart, rangeEnd});
    if (holdFetches) {
        auto released = qCoro(&m_released, &state::SettleSignal::settled);
        co_await released;
    }
    // Read after the wait, as `listed` is below: a test can hold a fetch, change what it will
    // answer, and then release it.
    if (failFetch)
        throw StateError(QStringLiteral("listing refused"));
    QSet<QString> wanted;
    for (const CalendarEntity &calendar : calendars)
        wanted.insert(calendar.id);
    EventList events;
    CalendarEventFetchResult result;
    // A calendar is reported as failed by way of its listed events. One that is in
    // failingCalendars but has nothing in `listed` leaves no trace in the result.
    for (const EventEntity &event : listed) {
        if (failingCalendars.contains(event.calendar.id))
            result.failedCalendarIds.insert(event.calendar.id);
        else if (wanted.contains(event.calendar.id))
            events.append(event);
    }
    result.events = groupByCalendar(events);
    co_return result;
}

QCoro::Task<QList<EventEntity>> FakeCalendarSource::fetchEventsByIds(CalendarEntity calendar, QStringList ids)
{
    // Asking calendar work for e1 and e2 logs "byIds work e1,e2". Look-ups obey failFetch but pay
    // no attention to holdFetches or failingCalendars.
    log << QStringLiteral("byIds ") + calendar.id + QLatin1Char(' ') + ids.join(QLatin1Char(','));
    if (failFetch)
        throw StateError(QStringLiteral("look-up refused"));
    // An id without a match is simply absent from the answer, which is how a test plays an event
    // that is gone. The order is that of `listed`, not of `ids`.
    QList<EventEntity> found;
    for (const EventEntity &event : listed) {
        if (event.calendar.id == calendar.id && ids.contains(eventId(event).value_or(QString())))
            found.append(event);
    }
    co_return found;
}

// Shared by insert, update and delete, which differ in the logged word, as in "insert e1". A
// refusal wins over answerNothing, and a refused write is still in the log. `listed` stays as it
// was, so a later fetch does not reflect the write unless the test changes the list itself.
QCoro::Task<std::optional<EventEntity>> FakeCalendarSource::write(QString what, EventEntity event)
{
    log << what + QLatin1Char(' ') + eventId(event).value_or(QString());
    if (failWrites)
        throw StateError(QStringLiteral("write refused"));
    if (answerNothing)
        co_return std::nullopt;
    co_return event;
}

QCoro::Task<std::optional<EventEntity>> FakeCalendarSource::insertEvent(EventEntity event)
{
    auto writing = write(QStringLiteral("insert"), event);
    co_return co_await writing;
}

QCoro::Task<std::optional<EventEntity>> FakeCalendarSource::updateEvent(EventEntity event, std::optional<EventEntity>)
{
    auto writing = write(QStringLiteral("update"), event);
    co_return co_await writing;
}

QCoro::Task<std::optional<EventEntity>> FakeCalendarSource::deleteEvent(EventEntity event)
{
    auto writing = write(QStringLiteral("delete"), event);
    co_return co_await writing;
}

QCoro::Task<std::optional<EventEntity>> FakeCalendarSource::fetchInstance(CalendarEntity, QString seriesId, QDateTime)
{
    // The answer is whatever the test put in `instance`, whichever calendar or start is asked for.
    // The failure switches do not apply here.
    log << QStringLiteral("instance ") + seriesId;
    co_return instance;
}

QCoro::Task<std::optional<EventEntity>> FakeCalendarSource::respondToEvent(EventEntity event, EventAttendeeEntity attendee,
                                                                          CalendarEntity)
{
    log << QStringLiteral("respond ") + eventId(event).value_or(QString());
    if (failWrites)
        throw StateError(QStringLiteral("answer refused"));
    EventChanges changes;
    // The change carries a list holding just the answering attendee, not the event's earlier
    // attendees with one entry updated.
    changes.attendees = QList<EventAttendeeEntity>{attendee};
    co_return copyWith(event, changes);
}

QList<IntegrationAccount> FixedCalendarAccess::accounts(IntegrationUse use) const
{
    return use == IntegrationUse::calendar ? m_accounts : QList<IntegrationAccount>();
}

QCoro::Task<QString> FixedCalendarAccess::accessToken(IntegrationUse, IntegrationAccount, QStringList, bool)
{
    // The same text is given to both peers in recurring_event_edits_test.cpp, so the two places
    // have to change together.
    co_return QStringLiteral("ya29.calendar");
}

QCoro::Task<> FixedCalendarAccess::reportRequestFailure(IntegrationUse, IntegrationAccount, QString)
{
    co_return;
}

CalendarEntity googleCalendarOf(const QString &id, const QString &email)
{
    CalendarEntity calendar;
    calendar.id = id;
    calendar.name = id;
    calendar.email = email;
    calendar.backgroundColor = QStringLiteral("#4caf50");
    calendar.foregroundColor = QStringLiteral("#ffffff");
    calendar.type = CalendarEntityType::google;
    return calendar;
}

CalendarEntity outlookCalendarOf(const QString &id, const QString &email)
{
    CalendarEntity calendar = googleCalendarOf(id, email);
    calendar.type = CalendarEntityType::microsoft;
    return calendar;
}

EventEntity googleEventAt(const QString &id, const CalendarEntity &calendar, const QDateTime &start, int minutes,
                          const QJsonObject &extra)
{
    // Times are converted to UTC first, so the text ends in Z: 09:30 UTC with 30 minutes gives
    // 09:30:00Z and 10:00:00Z on any machine.
    QJsonObject json{{"id", id},
                     {"summary", QString(QStringLiteral("Event ") + id)},
                     {"iCalUID", QString(id + QStringLiteral("@google.com"))},
                     {"start", QJsonObject{{"dateTime", start.toUTC().toString(Qt::ISODate)}}},
                     {"end", QJsonObject{{"dateTime", start.addSecs(minutes * 60).toUTC().toString(Qt::ISODate)}}}};
    // Runs last so that `extra` wins. A key is replaced whole: a new "start" drops the built one,
    // and "end" is not recomputed from it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return googleEventEntity(GoogleEvent::fromJson(json), calendar);
}

EventEntity outlookEventAt(const QString &id, const CalendarEntity &calendar, const QDateTime &start, int minutes,
                           const QJsonObject &extra)
{
    // Three digits of milliseconds and four literal zeros make seven decimals, as in
    // 2024-01-15T09:30:00.0000000. The text names no zone, so the times must be turned to UTC to
    // agree with the timeZone entry beside them.
    const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz0000");
    QJsonObject json{{"id", id},
                     {"subject", QString(QStringLiteral("Event ") + id)},
                     {"iCalUId", QString(id + QStringLiteral("-ical"))},
                     {"start", QJsonObject{{"dateTime", start.toUTC().toString(format)}, {"timeZone", "UTC"}}},
                     {"end", QJsonObject{{"dateTime", start.addSecs(minutes * 60).toUTC().toString(format)}, {"timeZone", "UTC"}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return outlookEventEntity(outlookEventFromJson(json), calendar);
}

void runOk(QCoro::Task<UnitResult> task, std::chrono::milliseconds timeout)
{
    const UnitResult result = runAsync(std::move(task), timeout);
    // The message is built only when the expectation fails, so failure() is not asked of a
    // successful result. The test carries on after a failure here.
    EXPECT_FALSE(result.isFailure()) << qPrintable(result.failure().toString());
}

QStringList idsOf(const EventList &events)
{
    QStringList ids;
    for (const EventEntity &event : events)
        ids << eventId(event).value_or(QStringLiteral("<none>"));
    return ids;
}

EventListHarness::EventListHarness(bool signedIn)
    : google(std::make_shared<FakeCalendarSource>()), microsoft(std::make_shared<FakeCalendarSource>()), signedIn(signedIn)
{
    // The map shares the two sources with the members, so what a test sets on `google` or
    // `microsoft` is what the repository meets.
    build({{DatasourceType::google, google}, {DatasourceType::microsoft, microsoft}});
}

// `google` and `microsoft` stay null with this constructor, so a test using it must not reach
// through them.
EventListHarness::EventListHarness(CalendarRepository::Datasources datasources, bool signedIn) : signedIn(signedIn)
{
    build(std::move(datasources));
}

void EventListHarness::build(CalendarRepository::Datasources datasources)
{
    // Event times carry the sample-date shift only while nobody is signed in.
    signedInNotifier().setValue(signedIn);
    // Takes a copy of the accounts. Changing `accounts` later reaches the session reader below but
    // not this object.
    auto access = std::make_shared<FixedCalendarAccess>(accounts);
    auto repository = std::make_shared<CalendarRepository>(std::move(datasources), access);
    std::vector<state::Override> overrides;
    overrides.push_back(calendarRepositoryProvider.overrideWith([repository](state::Ref &) { return repository; }));
    overrides.push_back(calendarEventSessionProvider.overrideWith([this](state::Ref &) -> CalendarEventSessionReader {
        // The session is put together afresh on each call, so a flag changed in mid-test counts
        // from the next read.
        return [this] {
            CalendarEventSession session;
            session.signedIn = signedIn;
            session.preferencesLoaded = preferencesLoaded;
            session.calendarAccounts = accounts;
            return session;
        };
    }));
    overrides.push_back(calendarEventStoreProvider.overrideWith([this](state::Ref &) {
        CalendarEventStore store;
        store.saveEventsToCache = [this](EventList events) -> QCoro::Task<> {
            cacheWrites.append(events);
            co_return;
        };
        store.syncEventReminders = [this](EventList, QDateTime) { ++reminderSyncs; };
        return store;
    }));
    overrides.push_back(eventScopeQuestionProvider.overrideWith([this](state::Ref &) -> EventScopeQuestion {
        // Answers at once, inside the call, with exactly one of the two callbacks. scopeAnswer
        // must therefore be set before the edit starts.
        return [this](std::function<void(RecurringEventEditType)> onConfirm, std::function<void()> onCancel) {
            ++scopeQuestions;
            if (scopeAnswer)
                onConfirm(*scopeAnswer);
            else
                onCancel();
        };
    }));
    m_container = std::make_unique<state::ProviderContainer>(std::move(overrides));
    m_container->notifier(noticeProvider)->setPresenter([this](const Notice &notice) { notices.append(notice); });
}

EventListHarness::~EventListHarness()
{
    // The overrides and the presenter hold `this`, so the container is disposed of while the
    // members they use still exist. The signed-in notifier is not part of the container and would
    // otherwise carry its value into the next test.
    m_container->dispose();
    signedInNotifier().setValue(false);
}

std::shared_ptr<CalendarEventListController> EventListHarness::controller(TabType tab)
{
    return m_container->notifier(calendarEventListControllerProvider(tab));
}

EventList EventListHarness::shown(TabType tab)
{
    const std::shared_ptr<CalendarEventListController> found =
        m_container->notifierIfExists(calendarEventListControllerProvider(tab));
    // An empty list can mean a tab without a controller as well as a controller without events.
    return found ? found->events() : EventList();
}

} // namespace quorin::test
