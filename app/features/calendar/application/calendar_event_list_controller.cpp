#include "app/features/calendar/application/calendar_event_list_controller.h"

#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/guarded_call.h"
#include "app/core/start_task.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/application/calendar_reminder_rows.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/data/calendar_cache.h"
#include "app/features/calendar/data/calendar_datasource.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "app/features/calendar/data/event_list_steps.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <algorithm>

#include <qcoro/qcorotimer.h>


namespace quorin {

namespace {

QDate monthStartOf(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    return QDate(day.year(), day.month(), 1);
}

QJsonArray readJsonList(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// The demonstration files are a few kilobytes: read at once from the bundle's folder.
QString readAssetText(const QString &key)
{
    QFile file(AssetBundle::instance().filePath(key));
    if (!file.open(QIODevice::ReadOnly))
        throw AssetError(QStringLiteral("Unable to load asset: \"%1\"").arg(key));
    return QString::fromUtf8(file.readAll());
}

// The demonstration calendars as the calendar list shows them; the Microsoft file holds
// at most three (one per demonstration colour).
QList<CalendarEntity> demoCalendarsFrom(const QJsonArray &items, CalendarEntityType type)
{
    QList<CalendarEntity> calendars;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = items.at(i).toObject();
        if (type == CalendarEntityType::google)
            calendars.append(demoGoogleCalendarFromJson(item));
        else if (i < 3)
            calendars.append(demoOutlookCalendarFromJson(item, int(i)));
    }
    return calendars;
}

QCoro::Task<EventList> readDemoEventsOf(QList<CalendarEntity> calendars, QString folder)
{
    EventList events;
    for (const CalendarEntity &calendar : calendars) {
        const QString text = readAssetText(folder + calendar.id + QStringLiteral(".json"));
        for (const QJsonValue &value : readJsonList(text)) {
            if (calendar.type == CalendarEntityType::microsoft)
                events.append(outlookEventEntity(outlookEventFromJson(value.toObject()), calendar));
            else
                events.append(googleEventEntity(GoogleEvent::fromJson(value.toObject()), calendar));
        }
    }
    co_return events;
}

} // namespace

Failure preferencesMissing()
{
    return Failure::empty(QStringLiteral("the local preferences are not loaded"));
}

const state::Provider<CalendarEventSessionReader> calendarEventSessionProvider{
    QStringLiteral("calendarEventSessionProvider"), [](state::Ref &ref) -> CalendarEventSessionReader {
        const std::shared_ptr<AccountAccess> access = ref.watch(accountAccessProvider);
        return [access] {
            CalendarEventSession session;
            session.signedIn = signedInNotifier().value();
            session.preferencesLoaded = bool(access);
            if (access)
                session.calendarAccounts = access->accounts(IntegrationUse::calendar);
            return session;
        };
    }};

namespace {
// A parameter of its own keeps the cache alive while the write runs.
QCoro::Task<> cacheEventsIn(std::shared_ptr<DriftCalendarDatasource> cache, EventList events)
{
    if (!cache)
        co_return;
    auto writing = cache->cacheEvents(std::move(events));
    co_await writing;
}
} // namespace

const state::Provider<CalendarEventStore> calendarEventStoreProvider{
    QStringLiteral("calendarEventStoreProvider"), [](state::Ref &ref) {
        CalendarEventStore store;
        const std::shared_ptr<DriftCalendarDatasource> cache = ref.watch(driftCalendarDatasourceProvider);
        store.saveEventsToCache = [cache](EventList events) { return cacheEventsIn(cache, std::move(events)); };
        store.syncEventReminders = ref.watch(eventReminderSyncProvider);
        return store;
    }};

const state::Provider<std::shared_ptr<SignedOutEventStore>> signedOutEventStoreProvider{
    QStringLiteral("signedOutEventStoreProvider"), [](state::Ref &) { return std::make_shared<SignedOutEventStore>(); }};

void beginSignedOutEventLoad(state::ProviderContainer &container)
{
    container.read(signedOutEventStoreProvider)->beginLoad(CalendarEventListController::kDemoLoadDelayMs);
}

namespace {
EventScopeQuestion &programScopeQuestion()
{
    static EventScopeQuestion question;
    return question;
}
} // namespace

void setEventScopeQuestion(EventScopeQuestion question)
{
    programScopeQuestion() = std::move(question);
}

const state::Provider<EventScopeQuestion> eventScopeQuestionProvider{
    QStringLiteral("eventScopeQuestionProvider"), [](state::Ref &) { return programScopeQuestion(); }};

LoadState &calendarEventsLoadState()
{
    return shellNotifiers().loads.calendarTabEvents;
}

LoadState &paneEventsLoadState()
{
    return shellNotifiers().loads.otherTabEvents;
}

std::pair<QDateTime, QDateTime> eventLoadRange(QDate firstMonth, QDate lastMonth)
{
    // Monday 1 ... Sunday 7; modulo 7 makes Sunday 0.
    const QDate start = firstMonth.addDays(-(firstMonth.dayOfWeek() % 7 + 1));
    const QDate end = lastMonth.addDays(43 - lastMonth.dayOfWeek() % 7);
    return {start.startOfDay(Qt::LocalTime), end.startOfDay(Qt::LocalTime)};
}

QCoro::Task<EventList> readDemoEvents()
{
    const QString googleText = readAssetText(QStringLiteral("assets/mock/calendar/google/calendars.json"));
    const QString microsoftText = readAssetText(QStringLiteral("assets/mock/calendar/microsoft/calendars.json"));
    const QList<CalendarEntity> google = demoCalendarsFrom(readJsonList(googleText), CalendarEntityType::google);
    const QList<CalendarEntity> microsoft = demoCalendarsFrom(readJsonList(microsoftText), CalendarEntityType::microsoft);
    auto googleEvents = readDemoEventsOf(google, QStringLiteral("assets/mock/calendar/google/events/"));
    EventList events = co_await googleEvents;
    auto microsoftEvents = readDemoEventsOf(microsoft, QStringLiteral("assets/mock/calendar/microsoft/events/"));
    const EventList outlook = co_await microsoftEvents;
    events.append(outlook);
    co_return events;
}

CalendarEventListController::CalendarEventListController(TabType tab)
    : m_tab(tab), m_context(std::make_unique<QObject>())
{
    m_currentDate = now();
    m_lastLocalChangeAt = m_currentDate;
    m_lastAppliedAt = m_currentDate;
}

CalendarEventListController::~CalendarEventListController() = default;

EventListState CalendarEventListController::build()
{
    m_repository = ref().watch(calendarRepositoryProvider);
    m_session = ref().watch(calendarEventSessionProvider);
    m_store = ref().watch(calendarEventStoreProvider);
    m_scopeQuestion = ref().watch(eventScopeQuestionProvider);
    ++m_publication; // a chunked publication of the old build stops
    return EventListState::data(EventList());
}

void CalendarEventListController::dispose()
{
    m_context.reset();
}

CalendarEventSession CalendarEventListController::session() const
{
    return m_session ? m_session() : CalendarEventSession();
}

bool CalendarEventListController::isRealUser() const
{
    return session().signedIn;
}

LoadState &CalendarEventListController::loadState() const
{
    return m_tab == TabType::calendar ? calendarEventsLoadState() : paneEventsLoadState();
}

EventList CalendarEventListController::events() const
{
    const EventListState *current = stateOrNull();
    const EventList *list = current ? current->valueOrNull() : nullptr;
    return list ? *list : EventList();
}

QDateTime CalendarEventListController::now()
{
    // Strictly increasing, so two steps in one millisecond still order.
    QDateTime reading = QDateTime::currentDateTime();
    if (m_lastClock.isValid() && reading <= m_lastClock)
        reading = m_lastClock.addMSecs(1);
    m_lastClock = reading;
    return reading;
}

QDateTime CalendarEventListController::markApplied()
{
    m_lastAppliedAt = now();
    return m_lastAppliedAt;
}

void CalendarEventListController::markLocalChange()
{
    m_lastLocalChangeAt = now();
}

QCoro::Task<UnitResult> CalendarEventListController::loadCalendarEvents(QList<CalendarEntity> calendars,
                                                                       bool showLoading, QDateTime date)
{
    const auto keep = shared_from_this();
    const CalendarEventSession current = session();
    if (!current.signedIn) {
        auto demo = loadDemoEvents();
        co_await demo;
        co_return Unit();
    }
    if (!current.preferencesLoaded)
        co_return preferencesMissing();

    const QDate centre = monthStartOf(date);
    m_currentDate = date;
    QList<QDate> months;
    for (int offset = -2; offset <= 2; ++offset) {
        const QDate month = centre.addMonths(offset);
        if (m_loadedMonths.value(month))
            continue;
        // Marked before the fetch and kept whatever its outcome, so overlapping loads never
        // ask for one month twice.
        m_loadedMonths.insert(month, true);
        months.append(month);
    }
    if (months.isEmpty())
        co_return Unit();

    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_loadToken = token;
    if (showLoading)
        loadState().begin();
    const QDateTime requestedAt = now();
    const auto [rangeStart, rangeEnd] = eventLoadRange(months.first(), months.last());
    const std::shared_ptr<CalendarRepository> repository = m_repository;
    auto fetching = repository->fetchEvents(calendars, rangeEnd, rangeStart);
    const Result<CalendarEventFetchResult> fetched = co_await fetching;
    if (!mounted())
        co_return Unit();
    const bool latest = m_loadToken == token;
    if (fetched.isFailure()) {
        if (latest)
            loadState().end(false);
        co_return Unit();
    }
    if (latest)
        loadState().end(true);

    // The newly loaded copies first, so they replace the older ones of the same key.
    EventList merged;
    for (auto it = fetched.value().events.cbegin(); it != fetched.value().events.cend(); ++it)
        merged.append(it.value());
    merged.append(m_allLoadedEvents);
    // A calendar whose listing failed keeps what is shown of it (a reload cleared the
    // loaded events): published, cached and reminded of as before, never emptied.
    const QSet<QString> &failed = fetched.value().failedCalendarIds;
    if (!failed.isEmpty()) {
        for (const EventEntity &event : events()) {
            if (failed.contains(event.calendar.id))
                merged.append(event);
        }
    }
    m_allLoadedEvents = firstOfEachEventKey(merged);
    // A write of this tab that began or ended while the load ran makes its answer stale.
    if (m_lastLocalChangeAt > requestedAt)
        co_return Unit();
    setEvents(false, m_allLoadedEvents, m_lastAppliedAt);
    co_return Unit();
}

QCoro::Task<> CalendarEventListController::loadDemoEvents()
{
    const auto keep = shared_from_this();
    const std::shared_ptr<SignedOutEventStore> store = ref().read(signedOutEventStoreProvider);
    if (store->events) {
        // The session's list as the last change left it: the files are read once.
        ++m_publication;
        setState(EventListState::data(*store->events));
        co_return;
    }
    store->beginLoad(kDemoLoadDelayMs);
    EventList events;
    try {
        auto reading = readDemoEvents();
        events = co_await reading;
    } catch (...) {
        co_return;
    }
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(store->loadEnds->remainingTime()));
    co_await pause;
    if (!mounted() || isRealUser())
        co_return;
    // Another tab's load (or a change) may have filled the store meanwhile: it holds.
    if (!store->events)
        store->events = events;
    ++m_publication;
    setState(EventListState::data(*store->events));
}

QCoro::Task<UnitResult> CalendarEventListController::reloadCalendarEvents(QList<CalendarEntity> calendars,
                                                                         bool showLoading)
{
    const auto keep = shared_from_this();
    const CalendarEventSession current = session();
    if (current.signedIn && !current.preferencesLoaded)
        co_return preferencesMissing();
    m_loadedMonths.clear();
    m_allLoadedEvents.clear();
    auto loading = loadCalendarEvents(std::move(calendars), showLoading, m_currentDate);
    co_return co_await loading;
}

QCoro::Task<UnitResult> CalendarEventListController::loadCachedCalendarEvents()
{
    const auto keep = shared_from_this();
    const CalendarEventSession current = session();
    if (!current.signedIn)
        co_return Unit();
    if (!current.preferencesLoaded)
        co_return preferencesMissing();
    const std::shared_ptr<CalendarRepository> repository = m_repository;
    auto calendarsReading = repository->getCalendars(true);
    const Result<CalendarsByAccount> calendars = co_await calendarsReading;
    if (!mounted() || calendars.isFailure())
        co_return Unit();
    QList<CalendarEntity> flat;
    for (const QList<CalendarEntity> &list : calendars.value())
        flat.append(list);
    const QDate centre = monthStartOf(m_currentDate);
    auto eventsReading = repository->fetchEvents(flat, centre.addMonths(3).startOfDay(Qt::LocalTime),
                                                 centre.addMonths(-2).startOfDay(Qt::LocalTime), true);
    const Result<CalendarEventFetchResult> cached = co_await eventsReading;
    if (!mounted() || cached.isFailure())
        co_return Unit();
    EventList events;
    for (auto it = cached.value().events.cbegin(); it != cached.value().events.cend(); ++it)
        events.append(it.value());
    setEvents(true, events, now());
    co_return Unit();
}

void CalendarEventListController::setEvents(bool force, EventList events, QDateTime stamp)
{
    if (stamp < m_lastAppliedAt)
        return;
    const EventList current = this->events();
    if (!isEventListChanged(force, events, current))
        return;
    const CalendarEventSession present = session();
    EventList list = mergedEventList(events, current, present.calendarAccounts, m_currentDate);
    const quint64 generation = ++m_publication;
    if (list.isEmpty()) {
        if (m_store.syncEventReminders && present.signedIn)
            m_store.syncEventReminders(list, m_currentDate);
        m_allLoadedEvents.clear();
        setState(EventListState::data(list));
        return;
    }
    if (!force)
        m_allLoadedEvents = list;
    publishInChunks(std::move(list), 0, generation);
}

void CalendarEventListController::publishInChunks(EventList list, qsizetype from, quint64 generation)
{
    const qsizetype end = std::min(list.size(), from + kPublishChunk);
    // The whole list is shared, not copied, when it fits in what is published.
    setState(EventListState::data(end == list.size() ? list : list.mid(0, end)));
    std::weak_ptr<NotifierBase> weak = weak_from_this();
    if (!m_context)
        return;
    // The next chunk, or the cache and the reminders, after the frame that shows this one.
    QTimer::singleShot(0, m_context.get(), guarded("calendar event list controller timer", [weak, list = std::move(list), end, generation]() mutable {
        const auto self = std::static_pointer_cast<CalendarEventListController>(weak.lock());
        if (!self || !self->mounted() || self->m_publication != generation)
            return;
        // Nothing may leave a timer callback: Qt would end the program.
        try {
            if (end < list.size())
                self->publishInChunks(std::move(list), end, generation);
            else
                self->afterPublication();
        } catch (...) {
            qWarning().noquote() << "Publishing the calendar events failed:" << describeException(std::current_exception());
        }
    }));
}

void CalendarEventListController::afterPublication()
{
    if (!isRealUser())
        return;
    if (m_store.saveEventsToCache)
        startTask(m_store.saveEventsToCache(m_allLoadedEvents), "caching the calendar events");
    if (m_store.syncEventReminders)
        m_store.syncEventReminders(events(), m_currentDate);
}

const state::NotifierFamily<TabType, CalendarEventListController> calendarEventListControllerProvider{
    QStringLiteral("calendarEventListControllerProvider")};

} // namespace quorin
