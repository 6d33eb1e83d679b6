/*
 * Opens, renews and ends the push notices that tell of changes in a user's Google and Microsoft
 * calendars. watchCalendars is the way in: it remembers the calendars and the user, then runs
 * register_, which compares the wanted calendars with what is held, opens or renews through
 * watchGoogleCalendar and subscribeOutlookCalendar, and ends what is no longer wanted. A timer
 * started after a registration calls renew, which repeats watchCalendars with the remembered
 * input. Registrations run one at a time: m_running guards them and m_pending holds the one that
 * waits. stopAll ends what is held and forgets the input. The object must be owned by a
 * shared_ptr, because its coroutines keep it alive through shared_from_this.
 */
#include "app/features/calendar/application/calendar_subscriptions.h"

#include "app/core/config/deployment_setting.h"
#include "app/core/config/environment.h"
#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/core/guarded_call.h"
#include "app/core/integrations/service_http.h"
#include "app/core/start_task.h"
#include "app/features/calendar/data/calendar_datasource.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/google_calendar_datasource.h"
#include "app/features/calendar/data/microsoft_calendar_datasource.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <exception>

namespace quorin {

namespace {

QByteArray jsonBytes(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// Milliseconds since the epoch as decimal text, the form in which the watch request carries its
// expiration; watchGoogleCalendar parses the answer's expiration from the same form.
QString millisText(const QDateTime &time)
{
    return QString::number(time.toMSecsSinceEpoch());
}

// The user and calendar a listed subscription was made for, from the JSON text of its
// "notificationQueryOptions"; none when that text is missing or not an object.
std::optional<std::pair<QString, QString>> subscriptionOwner(const QJsonObject &subscription)
{
    // A missing or non-string value reads as empty text, which does not parse to an object, so
    // such a subscription ends up without an owner instead of raising an error.
    const QJsonDocument options =
        QJsonDocument::fromJson(subscription.value(QStringLiteral("notificationQueryOptions")).toString().toUtf8());
    if (!options.isObject())
        return std::nullopt;
    const QJsonObject object = options.object();
    // A key missing from the object becomes an empty string, so a pair can come back half filled;
    // the caller still has to compare both parts.
    return std::make_pair(object.value(QStringLiteral("userId")).toString(),
                          object.value(QStringLiteral("calendarId")).toString());
}

} // namespace

// Text that strict parsing rejects, or an address with another scheme such as http, gives an empty
// URL, which register_ takes as "not set". QUrl lower-cases the scheme, so the comparison holds
// for "HTTPS" too.
QCoro::Task<QUrl> configuredOutlookCalendarNotificationUrl()
{
    auto reading = deploymentSetting(QStringLiteral("outlookCalendarNotificationUrl"));
    const QString address = co_await reading;
    const QUrl url(address, QUrl::StrictMode);
    co_return url.isValid() && url.scheme() == QLatin1String("https") ? url : QUrl();
}

QString googleWatchChannelId(const QString &userId)
{
    // Google takes at most 64 characters of [A-Za-z0-9-_+/=]. Calendar ids are too long
    // for that (holiday and shared calendars run to 125), and the notice names its
    // calendar by the channel's token anyway; a fresh random part keeps each watch apart,
    // also from a channel of an earlier run that is still open.
    static const QRegularExpression allowed(QStringLiteral("[A-Za-z0-9_]+"));
    // Each "-" becomes "_" first, then the runs of allowed characters are joined and anything
    // between them is dropped: "ab-1.c" gives "ab_1c".
    QString user;
    for (auto it = allowed.globalMatch(QString(userId).replace(QLatin1Char('-'), QLatin1Char('_'))); it.hasNext();)
        user += it.next().captured(0);
    // At most 32 characters of the user, then a separator. A 36-character id is cut to 32, which
    // makes 33 with the "_" and leaves 31 random characters; a 4-character id leaves 59.
    QString id = user.left(kGoogleChannelIdLength / 2) + QLatin1Char('_');
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // sizeof counts the terminating zero of the literal, hence the - 1. bounded excludes its upper
    // end, so the index runs from 0 to 61 over the 62 letters and digits.
    while (id.size() < kGoogleChannelIdLength)
        id += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof(kAlphabet) - 1))]);
    return id;
}

// The same text is sent when a subscription is created and compared, character for character, with
// the listed ones in subscribeOutlookCalendar. A change of its form would make existing
// subscriptions go unrecognised there, and new ones would be made beside them.
QString graphCalendarResource(const QString &calendarId)
{
    return QStringLiteral("me/calendars/") + calendarId + QStringLiteral("/events");
}

QString newSubscriptionSecret()
{
    // The buffer starts uninitialised and is filled as 8 words of 4 bytes. Its size must stay a
    // multiple of 4, or the last bytes would not be written. The 32 bytes become 43 characters
    // without padding.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// No timer is made here: ensureTimer needs weak_from_this, which yields nothing until a shared_ptr
// owns the object. m_context exists from the start as the timer's parent and as the context of its
// connection.
CalendarSubscriptions::CalendarSubscriptions(std::shared_ptr<AccountAccess> access,
                                             CalendarSubscriptionEndpoints endpoints,
                                             std::chrono::milliseconds renewalInterval)
    : m_access(std::move(access)), m_endpoints(std::move(endpoints)), m_renewalInterval(renewalInterval),
      m_context(std::make_unique<QObject>())
{
}

// Defined here, where QObject is a complete type, because the header only declares it and the
// unique_ptr needs the full type to delete it. Deleting m_context also deletes the timer, its
// child.
CalendarSubscriptions::~CalendarSubscriptions() = default;

// The expiries asked for and the renewal limit both come from here, so a clock that is set moves
// them together.
QDateTime CalendarSubscriptions::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

void CalendarSubscriptions::ensureTimer()
{
    // Runs after each round of registrations, so a timer that exists is left to keep its rhythm.
    // After stopAll has cleared m_timer, the next registration makes a new one.
    if (m_timer || !m_context)
        return;
    m_timer = new QTimer(m_context.get());
    m_timer->setInterval(m_renewalInterval);
    // The timer belongs to this object through m_context. A shared_ptr in the callback would
    // therefore close a circle of ownership and the object would never be freed; with a weak one,
    // a late timeout finds nothing and does no work.
    const std::weak_ptr<CalendarSubscriptions> weak = weak_from_this();
    QObject::connect(m_timer, &QTimer::timeout, m_context.get(), guarded("calendar subscriptions timeout", [weak] {
        if (const std::shared_ptr<CalendarSubscriptions> self = weak.lock())
            startTask(self->renew(), "renewing the calendar change notices");
    }));
    m_timer->start();
}

// Calls that arrive during a registration do not queue up; the latest replaces the one waiting.
// With A running, B and then C arriving, A is followed by C and B is never registered. The tasks
// of B and C finish at once, so their end does not mean that the notices are in place.
QCoro::Task<> CalendarSubscriptions::watchCalendars(QList<CalendarEntity> calendars, QString userId)
{
    const auto keep = shared_from_this();
    if (m_running) {
        // The running registration is followed by one with the latest calendars.
        m_pending = std::make_pair(std::move(calendars), std::move(userId));
        co_return;
    }
    m_running = true;
    std::optional<std::pair<QList<CalendarEntity>, QString>> next = std::make_pair(std::move(calendars), std::move(userId));
    while (next) {
        m_pending.reset();
        // Kept for renew, which has no input of its own. They are set before the registration
        // runs, so calendars whose registration fails are tried again at the next renewal.
        m_calendars = next->first;
        m_userId = next->second;
        // A failure is logged and the loop goes on. If it left this coroutine, m_running would
        // stay true and later calls would just be parked in m_pending.
        try {
            auto registering = register_(next->first, next->second);
            co_await registering;
        } catch (...) {
            qWarning() << "calendar change notices:" << describeException(std::current_exception());
        }
        // Takes what arrived during the await and empties the slot. Nothing suspends between an
        // empty result here and m_running becoming false, so on one thread no call can slip in
        // between and be lost.
        next = std::exchange(m_pending, std::nullopt);
    }
    m_running = false;
    ensureTimer();
}

QCoro::Task<> CalendarSubscriptions::renew()
{
    const auto keep = shared_from_this();
    // An empty user id means that nothing has been watched yet, or that stopAll has cleared the
    // input.
    if (m_userId.isEmpty())
        co_return;
    auto renewing = watchCalendars(m_calendars, m_userId);
    co_await renewing;
}

// Handles Google first and Graph second, so the early return for a missing Outlook address leaves
// the Google work done. With no matching accounts or an empty calendar list, both wanted lists are
// empty and the held channels and subscriptions are ended.
QCoro::Task<> CalendarSubscriptions::register_(QList<CalendarEntity> calendars, QString userId)
{
    const auto keep = shared_from_this();
    const QList<IntegrationAccount> accounts = m_access ? m_access->accounts(IntegrationUse::calendar)
                                                        : QList<IntegrationAccount>();
    // Google: one calendar per key, of a connected Google account.
    QString address = m_endpoints.googleWebhookUrl;
    QList<std::pair<IntegrationAccount, CalendarEntity>> google;
    QList<std::pair<IntegrationAccount, CalendarEntity>> outlook;
    // Keys of the Google calendars already taken; of two entries with the same key the first is
    // used, so one calendar does not get two channels.
    QSet<QString> keys;
    for (const CalendarEntity &calendar : calendars) {
        if (calendar.type == CalendarEntityType::microsoft) {
            // A calendar whose account is not among the connected ones is left out, and so counts
            // as no longer listed further down.
            if (const auto account = findIntegrationAccount(accounts, IntegrationService::microsoft, calendar.email))
                outlook.append({*account, calendar});
            continue;
        }
        const auto account = findIntegrationAccount(accounts, IntegrationService::google, calendar.email);
        if (!account || keys.contains(calendarKey(calendar)))
            continue;
        keys.insert(calendarKey(calendar));
        google.append({*account, calendar});
    }
    // The environment is loaded only when a Google calendar needs the address. The result stays in
    // the local variable, so it is read again at the next registration; a failed load is logged
    // and leaves the address empty.
    if (!google.isEmpty() && address.isEmpty()) {
        std::optional<Environment> environment;
        try {
            auto reading = loadEnvironment();
            environment = co_await reading;
        } catch (...) {
            qWarning() << "calendar watch channels:" << describeException(std::current_exception());
        }
        if (environment)
            address = environment->googleCalendarWebhookUrl;
    }
    // Without the address Google has nowhere to send its notices: its channels stay as
    // they are until the next registration.
    const bool googleReady = google.isEmpty() || !address.isEmpty();

    // With no Google calendar wanted this is true even without an address, since stopping channels
    // does not need one.
    if (googleReady) {
        // Channels of calendars no longer listed, and channels close to their end, are stopped.
        const QDateTime renewBefore = now().addSecs(kRenewalMargin.count());
        QList<GoogleWatchChannel> kept;
        QList<GoogleWatchChannel> stopping;
        for (const GoogleWatchChannel &channel : m_channels) {
            bool listed = false;
            for (const auto &[account, calendar] : google)
                listed = listed || (calendar.id == channel.calendarId && account.email == channel.accountEmail);
            // The margin is 2 days and the comparison is strict: a listed channel with 49 hours
            // left is kept, one with 47 hours, or exactly 48, is stopped and opened anew below.
            if (listed && channel.expiration > renewBefore)
                kept.append(channel);
            else
                stopping.append(channel);
        }
        // stopGoogleChannel logs its failures and does not throw, so one channel that cannot be
        // stopped does not hold up the rest. It is dropped from m_channels either way.
        for (const GoogleWatchChannel &channel : stopping) {
            auto stoppingOne = stopGoogleChannel(channel);
            co_await stoppingOne;
        }
        // Must come before the loop below, which appends each newly opened channel to m_channels.
        m_channels = kept;
        for (const auto &[account, calendar] : google) {
            bool held = false;
            for (const GoogleWatchChannel &channel : kept)
                held = held || (channel.calendarId == calendar.id && channel.accountEmail == account.email);
            if (held)
                continue;
            auto watching = watchGoogleCalendar(account, calendar, userId, address);
            const std::optional<GoogleWatchChannel> channel = co_await watching;
            // A calendar whose watch failed gets no entry, so the next registration finds it
            // without a channel and tries again.
            if (channel)
                m_channels.append(*channel);
        }
    }

    if (!outlook.isEmpty() && m_endpoints.outlookNotificationUrl.isEmpty()) {
        auto reading = configuredOutlookCalendarNotificationUrl();
        // Unlike the Google address, this one is stored in m_endpoints, so once found it is not
        // read again. An empty result is asked for again at the next registration.
        m_endpoints.outlookNotificationUrl = co_await reading;
    }
    if (!outlook.isEmpty() && m_endpoints.outlookNotificationUrl.isEmpty()) {
        // Graph refuses a subscription whose webhook does not answer: none is asked for,
        // and what this device holds stays as it is.
        logUnsetDeployment(QStringLiteral("outlookCalendarNotificationUrl"), QStringLiteral("Outlook calendar push"));
        co_return;
    }
    QList<GraphCalendarSubscription> subscribed;
    // There is no margin check as for Google: each registration asks the service and pushes the
    // expiry forward. At the default interval of 12 hours that is well within the lifetime of 7
    // days less 10 minutes.
    for (const auto &[account, calendar] : outlook) {
        auto subscribing = subscribeOutlookCalendar(account, calendar, userId);
        const std::optional<GraphCalendarSubscription> subscription = co_await subscribing;
        if (subscription)
            subscribed.append(*subscription);
    }
    // Subscriptions of calendars no longer listed are deleted.
    for (const GraphCalendarSubscription &held : m_subscriptions) {
        bool listed = false;
        for (const GraphCalendarSubscription &current : subscribed)
            listed = listed || current.id == held.id;
        // Tells a calendar that was removed from one whose subscribing just failed. If "s1" is
        // held for a listed calendar and the request fails, "s1" is missing from the new list but
        // is not deleted; the next successful listing can find it at the service and renew it.
        bool calendarListed = false;
        for (const auto &[account, calendar] : outlook)
            calendarListed = calendarListed || (calendar.id == held.calendarId && account.email == held.accountEmail);
        if (!listed && !calendarListed) {
            // The account is rebuilt from the stored email, because the calendar that led to it is
            // no longer in the list.
            auto deleting = deleteGraphSubscription(IntegrationAccount{held.accountEmail, IntegrationService::microsoft}, held.id);
            co_await deleting;
        }
    }
    m_subscriptions = subscribed;
}

// Asks for a channel on one calendar's events and returns what is needed to stop it later. A
// failure is reported for the account and gives none, so the caller's loop goes on.
QCoro::Task<std::optional<GoogleWatchChannel>> CalendarSubscriptions::watchGoogleCalendar(IntegrationAccount account,
                                                                                          CalendarEntity calendar,
                                                                                          QString userId,
                                                                                          QString address)
{
    const auto keep = shared_from_this();
    const QDateTime expiration = now().addSecs(kGoogleChannelLifetime.count());
    const QString id = googleWatchChannelId(userId);
    // The token is how the notice names its calendar on the way back.
    const QJsonObject channel{{QStringLiteral("id"), id},
                              {QStringLiteral("type"), QStringLiteral("web_hook")},
                              {QStringLiteral("address"), address},
                              {QStringLiteral("expiration"), millisText(expiration)},
                              {QStringLiteral("token"), calendar.id}};
    // C++ does not allow co_await inside a catch handler, so the exception is stored there and
    // reported after it.
    std::exception_ptr failure;
    try {
        OperationToken token(m_access, IntegrationUse::calendar, account, googleCalendarScopes());
        const QUrl url = serviceUrl(m_endpoints.googleApi,
                                    {QStringLiteral("calendar"), QStringLiteral("v3"), QStringLiteral("calendars"),
                                     calendar.id, QStringLiteral("events"), QStringLiteral("watch")});
        auto sending = sendAuthorized(token, "POST", url, jsonBytes(channel));
        const ServiceHttpAnswer answer = co_await sending;
        requireSuccess(answer, QStringLiteral("Google events watch"));
        const QJsonObject opened = answer.json();
        GoogleWatchChannel held;
        // The answer's id is used, and the one sent when the answer names none.
        held.id = opened.value(QStringLiteral("id")).toString(id);
        held.resourceId = opened.value(QStringLiteral("resourceId")).toString();
        held.calendarId = calendar.id;
        held.accountEmail = account.email;
        // The service may grant less than the 30 days asked for, so its own end decides when to
        // renew. A missing or unreadable value parses to 0, and then the requested end is used.
        const qint64 expires = opened.value(QStringLiteral("expiration")).toString().toLongLong();
        held.expiration = expires > 0 ? QDateTime::fromMSecsSinceEpoch(expires, Qt::UTC) : expiration;
        co_return held;
    } catch (...) {
        failure = std::current_exception();
    }
    // The account may have to be connected again; the other calendars go on.
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, failure);
    co_await reporting;
    co_return std::nullopt;
}

// The service identifies a channel by its id together with the resource id it gave at opening,
// which is why GoogleWatchChannel keeps both. Failures end here in the log, so callers can stop
// several in a row.
QCoro::Task<> CalendarSubscriptions::stopGoogleChannel(GoogleWatchChannel channel)
{
    const auto keep = shared_from_this();
    try {
        OperationToken token(m_access, IntegrationUse::calendar,
                             IntegrationAccount{channel.accountEmail, IntegrationService::google}, googleCalendarScopes());
        const QUrl url = serviceUrl(m_endpoints.googleApi, {QStringLiteral("calendar"), QStringLiteral("v3"),
                                                            QStringLiteral("channels"), QStringLiteral("stop")});
        const QJsonObject body{{QStringLiteral("id"), channel.id}, {QStringLiteral("resourceId"), channel.resourceId}};
        auto sending = sendAuthorized(token, "POST", url, jsonBytes(body));
        const ServiceHttpAnswer answer = co_await sending;
        // A channel the service no longer knows has ended already.
        if (answer.status != 404)
            requireSuccess(answer, QStringLiteral("Google channel stop"));
    } catch (...) {
        qWarning() << "stopping a calendar watch channel:" << describeException(std::current_exception());
    }
}

// Works from the service's list and not from m_subscriptions, so a subscription made in an earlier
// run is found and renewed rather than doubled. The steps are: list, pick a match, delete the
// others on the same resource, then renew the match or create a new one.
QCoro::Task<std::optional<GraphCalendarSubscription>> CalendarSubscriptions::subscribeOutlookCalendar(
    IntegrationAccount account, CalendarEntity calendar, QString userId)
{
    const auto keep = shared_from_this();
    const QString resource = graphCalendarResource(calendar.id);
    std::exception_ptr failure;
    try {
        OperationToken token(m_access, IntegrationUse::calendar, account, microsoftCalendarScopes());
        const QUrl listUrl = serviceUrl(m_endpoints.graphRoot, {QStringLiteral("subscriptions")});
        auto listing = sendAuthorized(token, "GET", listUrl);
        const ServiceHttpAnswer listed = co_await listing;
        requireSuccess(listed, QStringLiteral("Graph subscription list"));
        std::optional<QString> match;
        QStringList others;
        for (const QJsonValue &value : listed.json().value(QStringLiteral("value")).toArray()) {
            const QJsonObject subscription = value.toObject();
            if (subscription.value(QStringLiteral("resource")).toString() != resource)
                continue;
            const QString id = subscription.value(QStringLiteral("id")).toString();
            const std::optional<std::pair<QString, QString>> owner = subscriptionOwner(subscription);
            // The first subscription with the right user and calendar is kept; further matches,
            // other owners and unreadable owners go to the others. Of A (another user), B and C
            // (both matching), B stays and A and C are deleted.
            if (!match && owner && owner->first == userId && owner->second == calendar.id)
                match = id;
            else
                others.append(id);
        }
        // One subscription per user, calendar and resource stays.
        for (const QString &id : others) {
            auto deleting = deleteGraphSubscription(account, id);
            co_await deleting;
        }
        const QDateTime expiration = now().addSecs(kGraphSubscriptionLifetime.count());
        // The id is filled in once the service has confirmed one. The expiry is the one requested;
        // the answers to renewal and creation are not read for theirs.
        GraphCalendarSubscription held{QString(), calendar.id, account.email, expiration};
        if (match) {
            // Renewed with a new expiry: a touch without one moves nothing.
            const QJsonObject renewal{{QStringLiteral("expirationDateTime"), serviceTimeText(expiration)}};
            auto renewing = sendAuthorized(token, "PATCH", serviceUrl(m_endpoints.graphRoot, {QStringLiteral("subscriptions"), *match}),
                                           jsonBytes(renewal));
            const ServiceHttpAnswer renewed = co_await renewing;
            // Only a 404 falls through to creating a new subscription. Another failure status is
            // left to requireSuccess, whose exception goes to the handler below, so no second
            // subscription is created beside one that may still exist.
            if (renewed.status != 404) {
                requireSuccess(renewed, QStringLiteral("Graph subscription renewal"));
                held.id = *match;
                co_return held;
            }
            // Gone meanwhile: a new one is made.
        }
        // subscriptionOwner reads these two keys back from the list in later registrations.
        // Without them the subscription would count as having no matching owner, and would be
        // deleted and made again each time.
        const QJsonObject options{{QStringLiteral("userId"), userId}, {QStringLiteral("calendarId"), calendar.id}};
        const QJsonObject subscription{
            {QStringLiteral("changeType"), QStringLiteral("created,updated,deleted")},
            {QStringLiteral("notificationUrl"), m_endpoints.outlookNotificationUrl.toString()},
            {QStringLiteral("resource"), resource},
            {QStringLiteral("expirationDateTime"), serviceTimeText(expiration)},
            {QStringLiteral("notificationQueryOptions"), QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact))},
            // Graph hands this back with every notice; a secret, unlike the user id.
            {QStringLiteral("clientState"), newSubscriptionSecret()}};
        auto creating = sendAuthorized(token, "POST", listUrl, jsonBytes(subscription));
        const ServiceHttpAnswer created = co_await creating;
        requireSuccess(created, QStringLiteral("Graph subscription"));
        const QString id = created.json().value(QStringLiteral("id")).toString();
        // Without an id it could be neither renewed nor deleted later, so it is not recorded as
        // held. This return does not report an account failure.
        if (id.isEmpty())
            co_return std::nullopt;
        held.id = id;
        co_return held;
    } catch (...) {
        failure = std::current_exception();
    }
    // The account may have to be connected again; the other calendars go on.
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, failure);
    co_await reporting;
    co_return std::nullopt;
}

// Neither a failure status nor an exception reaches the caller, so a deletion that fails does not
// stop the registration or the sign-out around it.
QCoro::Task<> CalendarSubscriptions::deleteGraphSubscription(IntegrationAccount account, QString id)
{
    const auto keep = shared_from_this();
    try {
        OperationToken token(m_access, IntegrationUse::calendar, account, microsoftCalendarScopes());
        auto deleting = sendAuthorized(token, "DELETE", serviceUrl(m_endpoints.graphRoot, {QStringLiteral("subscriptions"), id}));
        const ServiceHttpAnswer answer = co_await deleting;
        Q_UNUSED(answer);
    } catch (...) {
        // A subscription left behind expires on its own.
    }
}

QCoro::Task<> CalendarSubscriptions::stopAll()
{
    const auto keep = shared_from_this();
    if (m_timer) {
        // The timer goes first, so no renewal starts while the notices are being ended.
        // deleteLater leaves the deletion to the event loop, which also holds if this runs from
        // the timer's own signal.
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    // With the user id empty, a renew that still comes does nothing.
    m_calendars.clear();
    m_userId.clear();
    // Both lists are taken out before the first await. holdsAny is false from then on, and a
    // second call during the requests finds nothing to end twice.
    const QList<GoogleWatchChannel> channels = std::exchange(m_channels, {});
    const QList<GraphCalendarSubscription> subscriptions = std::exchange(m_subscriptions, {});
    for (const GoogleWatchChannel &channel : channels) {
        auto stopping = stopGoogleChannel(channel);
        co_await stopping;
    }
    for (const GraphCalendarSubscription &subscription : subscriptions) {
        auto deleting = deleteGraphSubscription(IntegrationAccount{subscription.accountEmail, IntegrationService::microsoft},
                                                subscription.id);
        co_await deleting;
    }
}

const state::Provider<std::shared_ptr<CalendarSubscriptions>> calendarSubscriptionsProvider{
    QStringLiteral("calendarSubscriptionsProvider"), [](state::Ref &ref) {
        // The two notice addresses are left empty here, so register_ looks them up in the
        // configuration when a calendar first needs them.
        CalendarSubscriptionEndpoints endpoints;
        endpoints.googleApi = calendarEndpoints().googleApi;
        endpoints.graphRoot = calendarEndpoints().microsoftGraph;
        auto subscriptions = std::make_shared<CalendarSubscriptions>(ref.watch(accountAccessProvider), endpoints);
        // The callback holds a shared_ptr, so the object still exists when the container is
        // disposed of; from there stopAll keeps it alive by itself until its requests are done.
        ref.onDispose([subscriptions] {
            // Only a sign-out ends the notices; a container that goes while the user stays
            // signed in (the program closing) leaves them running until they lapse.
            if (!signedInNotifier().value() && subscriptions->holdsAny())
                startTask(subscriptions->stopAll(), "ending the calendar change notices");
        });
        return subscriptions;
    }};

} // namespace quorin
