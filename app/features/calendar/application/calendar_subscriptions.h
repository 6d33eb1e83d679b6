#pragma once

// The change notices of the calendar services: one events watch channel per Google
// calendar and one change subscription per Microsoft calendar, made for the calendars of
// the calendar list, renewed before they lapse and ended at sign-out.

#include "app/core/integrations/account_access.h"
#include "app/core/state/provider.h"
#include "app/features/calendar/data/calendar_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QObject;
class QTimer;

namespace quorin {

// An open Google events watch channel.
struct GoogleWatchChannel {
    QString id;
    QString resourceId;
    QString calendarId;
    QString accountEmail;
    QDateTime expiration;

    bool operator==(const GoogleWatchChannel &) const = default;
};

// A Graph change subscription on one calendar's events that this device keeps.
struct GraphCalendarSubscription {
    QString id;
    QString calendarId;
    QString accountEmail;
    QDateTime expiration;

    bool operator==(const GraphCalendarSubscription &) const = default;
};

struct CalendarSubscriptionEndpoints {
    QUrl googleApi;
    QUrl graphRoot;
    // Where Google sends its notices ("googleCalendarWebhookUrl"); read from the
    // configuration when empty.
    QString googleWebhookUrl;
    // Where Graph sends its notices; read from the configuration's
    // "outlookCalendarNotificationUrl" (an https address) when empty.
    QUrl outlookNotificationUrl;
};

// The configuration's "outlookCalendarNotificationUrl" when it is an https address, else
// empty (and then no Outlook calendar is subscribed to).
QCoro::Task<QUrl> configuredOutlookCalendarNotificationUrl();

// A new id for a Google watch channel: the user id (its "-" made "_", at most 32
// characters of it), "_", and random letters and digits to 64 characters, Google's limit.
inline constexpr int kGoogleChannelIdLength = 64;
QString googleWatchChannelId(const QString &userId);

// "me/calendars/<id>/events"
QString graphCalendarResource(const QString &calendarId);

// A fresh random secret for a subscription's "clientState" (URL-safe base64 of 32 bytes).
QString newSubscriptionSecret();

class CalendarSubscriptions : public std::enable_shared_from_this<CalendarSubscriptions> {
public:
    static constexpr std::chrono::seconds kGoogleChannelLifetime{30 * 24 * 3600};
    static constexpr std::chrono::seconds kGraphSubscriptionLifetime{7 * 24 * 3600 - 600};
    // A channel or subscription closer to its end than this is renewed.
    static constexpr std::chrono::seconds kRenewalMargin{2 * 24 * 3600};

    CalendarSubscriptions(std::shared_ptr<AccountAccess> access, CalendarSubscriptionEndpoints endpoints,
                          std::chrono::milliseconds renewalInterval = std::chrono::hours(12));
    ~CalendarSubscriptions();

    // Brings the notices in line with `calendars` for `userId`. Google: every calendar of
    // a connected Google account gets a channel unless it holds one that is not close to
    // its end (one close to its end is stopped and opened again); channels of calendars no
    // longer listed are stopped. Graph: the subscriptions on each Microsoft calendar's
    // events are read; the one of this user and calendar is kept and renewed, the others
    // deleted, and one is made when none matched, with a random client state. A call
    // while one runs is run after it with the latest calendars. Starts the renewal timer.
    QCoro::Task<> watchCalendars(QList<CalendarEntity> calendars, QString userId);
    // Renews what is held against the calendars last given.
    QCoro::Task<> renew();
    // Stops every held channel and deletes every held subscription; the timer stops.
    QCoro::Task<> stopAll();

    const QList<GoogleWatchChannel> &channels() const { return m_channels; }
    const QList<GraphCalendarSubscription> &subscriptions() const { return m_subscriptions; }
    bool holdsAny() const { return !m_channels.isEmpty() || !m_subscriptions.isEmpty(); }

    // For tests: the clock.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

private:
    QCoro::Task<> register_(QList<CalendarEntity> calendars, QString userId);
    QCoro::Task<std::optional<GoogleWatchChannel>> watchGoogleCalendar(IntegrationAccount account,
                                                                       CalendarEntity calendar, QString userId,
                                                                       QString address);
    QCoro::Task<> stopGoogleChannel(GoogleWatchChannel channel);
    QCoro::Task<std::optional<GraphCalendarSubscription>> subscribeOutlookCalendar(IntegrationAccount account,
                                                                                   CalendarEntity calendar,
                                                                                   QString userId);
    QCoro::Task<> deleteGraphSubscription(IntegrationAccount account, QString id);
    QDateTime now() const;
    void ensureTimer();

    std::shared_ptr<AccountAccess> m_access;
    CalendarSubscriptionEndpoints m_endpoints;
    std::chrono::milliseconds m_renewalInterval;
    std::function<QDateTime()> m_now;
    QList<GoogleWatchChannel> m_channels;
    QList<GraphCalendarSubscription> m_subscriptions;
    QList<CalendarEntity> m_calendars;
    QString m_userId;
    bool m_running = false;
    std::optional<std::pair<QList<CalendarEntity>, QString>> m_pending;
    std::unique_ptr<QObject> m_context;
    QTimer *m_timer = nullptr;
};

// "calendarSubscriptionsProvider": over the container's account access and the calendar
// endpoints; when its container goes at sign-out, everything it holds is ended.
extern const state::Provider<std::shared_ptr<CalendarSubscriptions>> calendarSubscriptionsProvider;

} // namespace quorin
