#pragma once

// A container with the event list controllers over a repository of our choosing: an
// in-memory calendar source that logs what it is asked (and can hold, fail or answer
// nothing), or the local Google and Graph peers; the session, the cache, the reminder
// sync, the notices and the scope question are the harness's own.

#include "app/core/integrations/account_access.h"
#include "app/core/notices/notices.h"
#include "app/core/state/provider.h"
#include "app/core/state/settle_signal.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/data/calendar_datasource.h"
#include "app/features/calendar/data/calendar_repository.h"

#include <QSet>
#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <ostream>
#include <optional>

// Texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quorin::test {

class FakeCalendarSource : public CalendarDatasource {
public:
    // What fetchEvents lists (only the events of the calendars asked for).
    EventList listed;
    bool failFetch = false;
    // Calendars whose listing fails part-way, as a service refusing one calendar answers.
    QSet<QString> failingCalendars;
    bool failWrites = false;
    bool answerNothing = false;
    // While held, fetches wait until release().
    bool holdFetches = false;
    std::optional<EventEntity> instance;
    QStringList log;
    QList<std::pair<QDateTime, QDateTime>> ranges;

    void release();

    QCoro::Task<CalendarsByAccount> getCalendars() override;
    QCoro::Task<CalendarEventFetchResult> fetchEvents(QList<CalendarEntity> calendars, QDateTime rangeEnd,
                                                      QDateTime rangeStart) override;
    QCoro::Task<QList<EventEntity>> fetchEventsByIds(CalendarEntity calendar, QStringList ids) override;
    QCoro::Task<std::optional<EventEntity>> insertEvent(EventEntity event) override;
    QCoro::Task<std::optional<EventEntity>> updateEvent(EventEntity event, std::optional<EventEntity> previous) override;
    QCoro::Task<std::optional<EventEntity>> deleteEvent(EventEntity event) override;
    QCoro::Task<std::optional<EventEntity>> fetchInstance(CalendarEntity calendar, QString seriesId,
                                                          QDateTime occurrenceStart) override;
    QCoro::Task<std::optional<EventEntity>> respondToEvent(EventEntity event, EventAttendeeEntity attendee,
                                                           CalendarEntity calendar) override;

private:
    QCoro::Task<std::optional<EventEntity>> write(QString what, EventEntity event);
    state::SettleSignal m_released;
};

// Fixed accounts with a fixed token.
class FixedCalendarAccess : public AccountAccess {
public:
    explicit FixedCalendarAccess(QList<IntegrationAccount> accounts) : m_accounts(std::move(accounts)) {}
    QList<IntegrationAccount> accounts(IntegrationUse use) const override;
    QCoro::Task<QString> accessToken(IntegrationUse use, IntegrationAccount account, QStringList scopes,
                                     bool renew) override;
    QCoro::Task<> reportRequestFailure(IntegrationUse use, IntegrationAccount account, QString errorText) override;

private:
    QList<IntegrationAccount> m_accounts;
};

inline constexpr char kGoogleAccount[] = "ada@example.com";
inline constexpr char kOutlookAccount[] = "ada@example.org";

CalendarEntity googleCalendarOf(const QString &id, const QString &email = QString::fromLatin1(kGoogleAccount));
CalendarEntity outlookCalendarOf(const QString &id, const QString &email = QString::fromLatin1(kOutlookAccount));
// A Google event of `calendar` from `start`, lasting `minutes`; `extra` keys replace or add.
EventEntity googleEventAt(const QString &id, const CalendarEntity &calendar, const QDateTime &start, int minutes = 30,
                          const QJsonObject &extra = {});
EventEntity outlookEventAt(const QString &id, const CalendarEntity &calendar, const QDateTime &start, int minutes = 30,
                           const QJsonObject &extra = {});
QStringList idsOf(const EventList &events);

// Runs an operation of the event lists that answers a result, and expects no failure.
void runOk(QCoro::Task<UnitResult> task, std::chrono::milliseconds timeout = std::chrono::seconds(15));

class EventListHarness {
public:
    // Over two fake sources (google and microsoft).
    explicit EventListHarness(bool signedIn = true);
    // Over these data sources.
    EventListHarness(CalendarRepository::Datasources datasources, bool signedIn = true);
    ~EventListHarness();

    std::shared_ptr<CalendarEventListController> controller(TabType tab);
    EventList shown(TabType tab);
    state::ProviderContainer &providers() { return *m_container; }

    std::shared_ptr<FakeCalendarSource> google;
    std::shared_ptr<FakeCalendarSource> microsoft;
    bool signedIn = true;
    bool preferencesLoaded = true;
    QList<IntegrationAccount> accounts{{QString::fromLatin1(kGoogleAccount), IntegrationService::google},
                                       {QString::fromLatin1(kOutlookAccount), IntegrationService::microsoft}};
    QList<EventList> cacheWrites;
    int reminderSyncs = 0;
    QList<Notice> notices;
    // The scope the question answers with; none dismisses it.
    std::optional<RecurringEventEditType> scopeAnswer;
    int scopeQuestions = 0;

private:
    void build(CalendarRepository::Datasources datasources);
    std::unique_ptr<state::ProviderContainer> m_container;
};

} // namespace quorin::test
