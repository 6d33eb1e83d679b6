#pragma once

// The events one tab shows: loaded month window by month window around the shown date,
// merged with what was loaded before, one copy per event key, published for the tab's
// calendars, cached and the source of the event reminder rows. Signed out, the tab shows
// the demonstration events instead and nothing reaches a service or the cache.

#include "app/core/analytics/creation_events.h"
#include "app/core/integrations/account_access.h"
#include "app/core/result.h"
#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/data/calendar_enums.h"
#include "app/features/calendar/data/event_entity.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace quorin {

class CalendarRepository;
class EventEditCompletion;
struct LoadState;

using EventList = QList<EventEntity>;
using EventListState = state::AsyncValue<EventList>;

// What the event controllers read of the rest of the program at each operation.
struct CalendarEventSession {
    // A real user; false is the demonstration mode.
    bool signedIn = false;
    // The device's preferences (with the connected calendar accounts) are loaded.
    bool preferencesLoaded = false;
    QList<IntegrationAccount> calendarAccounts;
};
using CalendarEventSessionReader = std::function<CalendarEventSession()>;
// "calendarEventSessionProvider": in the program, the signed-in flag and the container's
// account access.
extern const state::Provider<CalendarEventSessionReader> calendarEventSessionProvider;

// Where a published list goes besides the screens: the local cache and the reminder rows.
// Both are started without waiting and their outcome is not looked at; an unset one is
// skipped.
struct CalendarEventStore {
    std::function<QCoro::Task<>(EventList events)> saveEventsToCache;
    // The controller's current events and the date of its latest load.
    std::function<void(EventList events, QDateTime currentDate)> syncEventReminders;
};
// "calendarEventStoreProvider"
extern const state::Provider<CalendarEventStore> calendarEventStoreProvider;

// Asks which occurrences of a series a change applies to; `onConfirm` runs with the chosen
// scope, `onCancel` when the question was dismissed.
using EventScopeQuestion =
    std::function<void(std::function<void(RecurringEventEditType)> onConfirm, std::function<void()> onCancel)>;
// "eventScopeQuestionProvider": the question set with setEventScopeQuestion; while none is
// set a change that needs a scope stores nothing.
extern const state::Provider<EventScopeQuestion> eventScopeQuestionProvider;
void setEventScopeQuestion(EventScopeQuestion question);

// The signed-out session's events: the demonstration events read once per container, then
// every change a tab makes, so every tab shows the same list across reloads and view
// changes until the program quits (or someone signs in, which starts a new container).
// Nothing of it reaches a service or the cache.
struct SignedOutEventStore {
    std::optional<EventList> events;
};
// "signedOutEventStoreProvider"
extern const state::Provider<std::shared_ptr<SignedOutEventStore>> signedOutEventStoreProvider;

// What an operation answers while a real user's preferences are not loaded.
Failure preferencesMissing();

// The shell's load states of the calendar tab's events and of every other tab's.
LoadState &calendarEventsLoadState();
LoadState &paneEventsLoadState();

// What a write step of a change leaves: the list it ends with and whether the service
// stored the change (false for a failure, for no answer and for a tab that only repeats
// the change).
struct EventWriteOutcome {
    EventList events;
    bool stored = false;
    bool failed = false;
};

class CalendarEventListController : public state::Notifier<EventListState> {
public:
    // The first of these many events are published at once, each further chunk a frame
    // later.
    static constexpr qsizetype kPublishChunk = 1'000'000;
    // The demonstration load waits this long, as a service load would.
    static constexpr int kDemoLoadDelayMs = 1000;
    // The scope of a recurring change is asked this long after the change.
    static constexpr int kScopeQuestionDelayMs = 300;

    explicit CalendarEventListController(TabType tab);
    ~CalendarEventListController() override;

    EventListState build() override;

    // Each fails with an empty Failure, before anything changes, while a real user's
    // preferences are not loaded; a failed service load is reported through the tab's
    // load state, not here.
    QCoro::Task<UnitResult> loadCalendarEvents(QList<CalendarEntity> calendars, bool showLoading, QDateTime date);
    QCoro::Task<UnitResult> reloadCalendarEvents(QList<CalendarEntity> calendars, bool showLoading = false);
    QCoro::Task<UnitResult> loadCachedCalendarEvents();
    // The one way a signed-in list is published: a stamp older than the latest forced
    // change is ignored, an unforced list that changes nothing is dropped.
    void setEvents(bool force, EventList events, QDateTime stamp);

    // Changes (event_changes.cpp). The scope the change was applied in, none when nothing
    // was stored; a failure when the change could not even start (no preferences).
    // `onScopeDecided` runs once the scope of a change to a series is known (chosen in the
    // question, or all events for a move to another calendar), before anything is
    // written; never when the question is dismissed.
    QCoro::Task<Result<std::optional<RecurringEventEditType>>> saveEvent(bool isNew, std::optional<EventEntity> event,
                                                                 std::optional<EventEntity> previous,
                                                                 QDateTime occurrenceEnd, QDateTime occurrenceStart,
                                                                 TabType tab,
                                                                 std::optional<RecurringEventEditType> editType = {},
                                                                 std::function<void()> onScopeDecided = {});
    QCoro::Task<EventWriteOutcome> updateEventOptimistic(std::shared_ptr<EventEditCompletion> completion,
                                                         EventEntity event, bool isNew,
                                                         std::optional<EventEntity> previous, TabType tab,
                                                         std::optional<RecurringEventEditType> editType = {},
                                                         bool skipState = false,
                                                         std::optional<EventList> baseEvents = {});
    QCoro::Task<EventWriteOutcome> deleteEventOptimistic(std::shared_ptr<EventEditCompletion> completion,
                                                         EventEntity event, TabType tab,
                                                         std::optional<RecurringEventEditType> editType = {},
                                                         bool skipState = false,
                                                         std::optional<EventList> baseEvents = {});
    // Whether the answer was stored; a failure when the event does not invite the
    // calendar's account or the preferences are not loaded.
    QCoro::Task<Result<bool>> respondToEventInTab(EventEntity event, EventAttendeeResponseStatus response, TabType tab);
    // The write steps below throw StateError while the preferences are not loaded; the
    // operations above turn that into a Failure.
    QCoro::Task<bool> applyInvitationResponse(EventAttendeeEntity attendee, EventEntity event,
                                              CalendarEntity calendar, TabType tab);

    // Recurring edits by scope (recurring_event_edits.cpp).
    QCoro::Task<> editRecurringEvent(std::shared_ptr<EventEditCompletion> completion,
                                     std::optional<EventEntity> event, EventEntity previous,
                                     RecurringEventEditType scope, QDateTime occurrenceEnd,
                                     QDateTime occurrenceStart, TabType tab);

    TabType tab() const { return m_tab; }
    bool isRealUser() const;
    // The scope a write that reached no service answers with: set only for the acting tab
    // of a signed-out session, whose store keeps the change.
    std::optional<RecurringEventEditType> keptForTheSession(TabType tab,
                                                            std::optional<RecurringEventEditType> editType) const;
    EventList events() const;
    QDateTime currentDate() const { return m_currentDate; }
    // The latest load that went to the services; empty before the first.
    const QString &loadToken() const { return m_loadToken; }
    const QMap<QDate, bool> &loadedMonths() const { return m_loadedMonths; }
    const EventList &allLoadedEvents() const { return m_allLoadedEvents; }
    QDateTime lastAppliedAt() const { return m_lastAppliedAt; }
    QDateTime lastLocalChangeAt() const { return m_lastLocalChangeAt; }

protected:
    void dispose() override;

private:
    CalendarEventSession session() const;
    LoadState &loadState() const;
    QCoro::Task<> loadDemoEvents();
    void publishInChunks(EventList list, qsizetype from, quint64 generation);
    void afterPublication();
    // A forced publication stamped now (or with `stamp`); signed out the list is shown as
    // it is, the demonstration events belonging to no connected account.
    void applyForced(EventList list, std::optional<QDateTime> stamp = {});
    // Signed out: the list another tab's change left, from the session's store.
    void showSignedOutList(EventList list);
    // Puts back a list shown before a change whose write failed, as it was: through the
    // merge of setEvents the failed change (whose copy has the higher sequence) would stay.
    void restoreEvents(EventList list, QDateTime stamp);
    // Writes the series back as it was before a cut whose continuation was not stored;
    // the list the write leaves, or none when the service did not store it.
    QCoro::Task<std::optional<EventList>> restoreSeries(EventEntity master, std::optional<EventEntity> cutMaster);
    QDateTime now();
    QDateTime markApplied();
    void markLocalChange();

    TabType m_tab;
    std::unique_ptr<QObject> m_context;
    std::shared_ptr<CalendarRepository> m_repository;
    CalendarEventSessionReader m_session;
    CalendarEventStore m_store;
    EventScopeQuestion m_scopeQuestion;
    QDateTime m_lastClock;
    QString m_loadToken;
    QDateTime m_currentDate;
    QMap<QDate, bool> m_loadedMonths;
    QDateTime m_lastLocalChangeAt;
    QDateTime m_lastAppliedAt;
    EventList m_allLoadedEvents;
    quint64 m_publication = 0;
};

// "calendarEventListControllerProvider": one controller per tab.
extern const state::NotifierFamily<TabType, CalendarEventListController> calendarEventListControllerProvider;

// The range a load of these month starts asks for: from the day before the Sunday on or
// before the first month's first day to that Sunday of the last month plus 43 days.
std::pair<QDateTime, QDateTime> eventLoadRange(QDate firstMonth, QDate lastMonth);

// The demonstration calendars and events, read from the assets in parallel.
QCoro::Task<EventList> readDemoEvents();

} // namespace quorin
