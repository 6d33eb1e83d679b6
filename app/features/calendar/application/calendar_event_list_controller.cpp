#include "app/features/calendar/application/calendar_event_list_controller.h"

#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/start_task.h"
#include "app/features/calendar/application/calendar_reminder_rows.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/data/calendar_cache.h"
#include "app/features/calendar/data/calendar_datasource.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "app/features/calendar/data/demo_accounts.h"
#include "app/features/calendar/data/event_list_steps.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <numeric>

namespace quorin {

namespace {

QDate monthStartOf(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    return QDate(day.year(), day.month(), 1);
}

bool everyAttendeeDeclined(const EventEntity &event)
{
    const QList<EventAttendeeEntity> attendees = eventAttendees(event);
    if (attendees.isEmpty())
        return false;
    return std::all_of(attendees.cbegin(), attendees.cend(), [](const EventAttendeeEntity &attendee) {
        return attendee.responseStatus == EventAttendeeResponseStatus::declined;
    });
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

QList<CalendarEntity> demoCalendarsFrom(const QJsonArray &items, CalendarEntityType type)
{
    static const QStringList outlookColors = {QStringLiteral("#009688"), QStringLiteral("#ff9800"),
                                              QStringLiteral("#f44336")};
    QList<CalendarEntity> calendars;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = items.at(i).toObject();
        CalendarEntity calendar;
        calendar.id = item.value(QStringLiteral("id")).toString();
        calendar.modifiable = calendar.shareable = calendar.removable = true;
        calendar.type = type;
        if (type == CalendarEntityType::google) {
            calendar.name = item.value(QStringLiteral("summary")).toString();
            calendar.backgroundColor = item.value(QStringLiteral("backgroundColor")).toString();
            calendar.foregroundColor = item.value(QStringLiteral("foregroundColor")).toString();
            calendar.owned = item.value(QStringLiteral("accessRole")).toString() == QLatin1String("owner");
            calendar.email = QLatin1String(kDemoGoogleCalendarAccount);
        } else {
            if (i >= outlookColors.size())
                break; // the demonstration file holds at most three calendars
            calendar.name = item.value(QStringLiteral("name")).toString();
            calendar.backgroundColor = outlookColors.at(i);
            calendar.foregroundColor = QStringLiteral("#ffffff");
            calendar.owned = item.value(QStringLiteral("owner")).toObject().value(QStringLiteral("address")).toString()
                == QLatin1String(kDemoMicrosoftCalendarAccount);
            calendar.email = QLatin1String(kDemoMicrosoftCalendarAccount);
        }
        calendars.append(calendar);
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

EventList publishableEvents(const EventList &next, const EventList &current,
                            const QList<IntegrationAccount> &calendarAccounts, const QDateTime &currentDate)
{
    QHash<QString, qsizetype> shown;
    shown.reserve(current.size());
    for (qsizetype i = 0; i < current.size(); ++i)
        shown.insert(eventKey(current.at(i)), i); // the last copy of a key, as a map keeps it
    QHash<QString, bool> connected;
    const auto accountConnected = [&](const EventEntity &event) {
        const QString marker = QString::number(int(event.calendarType)) + QLatin1Char('|') + event.calendar.email.value_or(QString());
        const auto found = connected.constFind(marker);
        if (found != connected.cend())
            return *found;
        const IntegrationService service = event.calendarType == CalendarEntityType::microsoft
            ? IntegrationService::microsoft
            : IntegrationService::google;
        const bool yes = findIntegrationAccount(calendarAccounts, service, event.calendar.email).has_value();
        connected.insert(marker, yes);
        return yes;
    };

    struct Kept {
        const EventEntity *event;
        QString key;
        bool inMonth;
    };
    std::vector<Kept> kept;
    kept.reserve(size_t(next.size()));
    QSet<QString> seen;
    seen.reserve(next.size());
    const QDate month = monthStartOf(currentDate);
    const QDateTime monthStart = month.startOfDay(Qt::LocalTime);
    const QDateTime monthEnd = month.addDays(month.daysInMonth()).startOfDay(Qt::LocalTime);
    for (const EventEntity &event : next) {
        if (everyAttendeeDeclined(event))
            continue;
        QString key = eventKey(event);
        const EventEntity *chosen = &event;
        if (const auto found = shown.constFind(key); found != shown.cend()) {
            const EventEntity &copy = current.at(*found);
            if (eventSequence(copy) > eventSequence(event))
                chosen = &copy;
        }
        const std::optional<QString> id = eventId(*chosen);
        if (!id || id->isEmpty() || !accountConnected(*chosen))
            continue;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QDateTime start = eventStartAt(*chosen);
        const QDateTime end = eventEndAt(*chosen);
        const bool inMonth = start < monthEnd && end > monthStart && end < monthEnd;
        kept.push_back({chosen, std::move(key), inMonth});
    }
    std::sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) {
        if (a.inMonth != b.inMonth)
            return a.inMonth;
        return a.key < b.key;
    });
    EventList list;
    list.reserve(qsizetype(kept.size()));
    for (const Kept &entry : kept)
        list.append(*entry.event);
    return list;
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
    EventList unique;
    unique.reserve(merged.size());
    QSet<QString> seen;
    seen.reserve(merged.size());
    for (const EventEntity &event : merged) {
        QString key = eventKey(event);
        if (seen.contains(key))
            continue;
        seen.insert(std::move(key));
        unique.append(event);
    }
    m_allLoadedEvents = unique;
    // A write of this tab that began or ended while the load ran makes its answer stale.
    if (m_lastLocalChangeAt > requestedAt)
        co_return Unit();
    setEvents(false, m_allLoadedEvents, m_lastAppliedAt);
    co_return Unit();
}

QCoro::Task<> CalendarEventListController::loadDemoEvents()
{
    const auto keep = shared_from_this();
    EventList events;
    try {
        auto reading = readDemoEvents();
        events = co_await reading;
    } catch (...) {
        co_return;
    }
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(kDemoLoadDelayMs));
    co_await pause;
    if (!mounted() || isRealUser())
        co_return;
    setState(EventListState::data(events));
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
    EventList list = publishableEvents(events, current, present.calendarAccounts, m_currentDate);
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
    QTimer::singleShot(0, m_context.get(), [weak, list = std::move(list), end, generation]() mutable {
        const auto self = std::static_pointer_cast<CalendarEventListController>(weak.lock());
        if (!self || !self->mounted() || self->m_publication != generation)
            return;
        if (end < list.size())
            self->publishInChunks(std::move(list), end, generation);
        else
            self->afterPublication();
    });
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
