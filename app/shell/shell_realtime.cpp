/*
 * Keeps the real user's workspace in step with the backend's realtime channels.
 * startRealtimeSubscriptions opens the device channel, for pushed notifications, and the user
 * channel, whose handlers pass rows and notices on to the feature concerned; registerListeners
 * separately follows the preference record and the device's notification record. Work that has to
 * wait runs in free coroutines that hold a QPointer to the ShellRealtime, and after a wait the raw
 * container pointer is used only once that pointer or the container's lifetime token has been
 * checked. Lookups ending in IfExists create nothing, so an event for a feature not in use is
 * dropped.
 */
#include "app/shell/shell_realtime.h"

#include "app/core/backend/backend_start.h"
#include "app/core/errors.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/module/notification_wiring.h"
#include "app/features/auth/notifications/notification_controller.h"
#include "app/features/auth/realtime/auth_repository.h"
#include "app/features/auth/realtime/realtime_records.h"
#include "app/features/calendar/application/calendar_refresh.h"
#include "app/features/chat/logic/chat_realtime.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/inbox/application/inbox_list_controller.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_push_service.h"
#include "app/shell/realtime_dispatch.h"
#include "app/shell/realtime_task_rows.h"
#include "app/ui/ui_clock.h"

#include <QLoggingCategory>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <chrono>


namespace quorin::shell {

namespace {

Q_LOGGING_CATEGORY(lcShellRealtime, "quorin.shell.realtime")

// A state row changed on another device: the inbox item of that row takes it, when the
// inbox exists. A row that does not read is left alone.
void publishInboxConfigRow(state::ProviderContainer &providers, const realtime::InboxConfigEntity &row)
{
    const auto inbox = providers.notifierIfExists(inbox::inboxListControllerProvider);
    if (!inbox || !inbox->mounted())
        return;
    // The try covers both reading the row and applying it, so one bad row costs a log line and the
    // handler still returns normally.
    try {
        inbox->applyRemoteStateRow(inbox::InboxConfigEntity::fromJson(row.row));
    } catch (const std::exception &error) {
        qCInfo(lcShellRealtime).noquote() << "an inbox state row did not read:" << error.what();
    }
}

// The controllers these steps hand events to do not exist yet; each step is where its
// controller will be reached once it does.
void connectMessageRealtime() {}
void watchCalendarChangesOnListChange() {}

// The chat feature's dispatch applies the event in its turn, after every earlier one.
void handleSlackRealtimeEvent(state::ProviderContainer &providers, const realtime::MessageEventEntity &event)
{
    // Two things can be missing: the provider may not have been read yet, or it may hold a null
    // dispatcher. Either way the event is dropped, not queued here.
    const auto dispatcher = providers.readIfExists(chatRealtimeDispatcherProvider);
    if (!dispatcher || !*dispatcher)
        return;
    (*dispatcher)->handleSlackRealtimePayload(
        QJsonObject{{QStringLiteral("messageEventType"), event.messageEventType},
                    {QStringLiteral("_messageEvent"), event.event}});
}

// The shell's object dies before its container, so the container is good while `self` is.
QCoro::Task<> renewSessionThenRefresh(QPointer<ShellRealtime> self, std::weak_ptr<AuthController> auth,
                                      state::ProviderContainer *providers)
{
    // The shared pointer made in this condition lives until the end of the block, so the
    // controller stays alive through the wait although the coroutine was handed only a weak one.
    if (const auto controller = auth.lock(); controller && controller->mounted()) {
        auto renewing = controller->refreshSessionIfExpired();
        co_await renewing;
    }
    // The order of this test matters: `providers` is a raw pointer that is good only while `self`
    // is, so `self` has to be tested before the container is asked anything.
    if (!self || providers->isDisposed())
        co_return;
    auto refreshing = refreshTabsAfterSubscribe(*providers);
    co_await refreshing;
}

// Parameters are taken by value because the coroutine outlives the call that started it. The
// exception is `subscribing`, which points at a member of the ShellRealtime.
QCoro::Task<> subscribeUser(QPointer<ShellRealtime> self, std::weak_ptr<AuthController> auth, RealtimeHandlers handlers,
                            bool *subscribing)
{
    if (const auto controller = auth.lock(); controller && controller->mounted()) {
        auto subscribe = controller->subscribeRealtime(std::move(handlers));
        co_await subscribe;
    }
    // The flag lives inside the object, so after the wait it may be written only while the object
    // still exists. This also runs when the controller was already gone, which frees the flag for
    // a later attempt.
    if (self)
        *subscribing = false;
}

// The device channel's counterpart of subscribeUser, under the same rule for the flag: it is a
// member of `self` and is not touched once `self` is gone.
QCoro::Task<> subscribeDevice(QPointer<ShellRealtime> self, std::weak_ptr<AuthController> auth, QString deviceId,
                              std::function<void(const QJsonObject &)> onNotification, bool *subscribing)
{
    if (const auto controller = auth.lock(); controller && controller->mounted()) {
        auto subscribe = controller->subscribeDeviceChannel(std::move(deviceId), std::move(onNotification));
        co_await subscribe;
    }
    if (self)
        *subscribing = false;
}

// Uses the container only before its first wait, so it carries no liveness check of its own; the
// caller must have made one just before calling.
QCoro::Task<> saveGmailHistoryIds(state::ProviderContainer *providers, QMap<QString, QString> historyIds)
{
    const auto auth = providers->notifierIfExists(authControllerProvider);
    if (!auth || !auth->mounted())
        co_return;
    auto saving = auth->saveLastGmailHistoryIds(std::move(historyIds));
    co_await saving;
}

// The mail notices go to the mail feature's push service, which the mail module keeps
// alive with the container; a Gmail run that went through remembers its history id.
QCoro::Task<> applyGmailNotice(QPointer<ShellRealtime> self, state::ProviderContainer *providers, QString historyId,
                               QString email)
{
    const auto service = providers->readIfExists(mailPushServiceProvider);
    if (!service || !*service)
        co_return;
    // A copy of the shared pointer keeps the push service alive over the wait below, and it is
    // asked again afterwards for the id it listed.
    const std::shared_ptr<MailPushService> push = *service;
    // A notice names the mailbox's history id after its change: the change is listed from
    // the id stored after the last run (the notice's own id lists nothing), and the id
    // stored next is the listing's.
    QString start = historyId;
    // The ids are compared as numbers, since as text "900" would sort after "1000". With 900
    // stored and a notice of 1000 the run starts at 900; with 1000 stored and a late notice of 950
    // it starts at the notice's own 950. With nothing stored for this mailbox the notice's id is
    // used as well.
    if (providers->notifierIfExists(authControllerProvider)) {
        const UserEntity user = providers->read(authControllerProvider);
        const QString stored = user.lastGmailHistoryIds.value_or(QMap<QString, QString>()).value(email);
        if (!stored.isEmpty() && stored.toULongLong() < historyId.toULongLong())
            start = stored;
    }
    auto applying = push->handleGmailHistoryNotification(start, email);
    co_await applying;
    if (!self || providers->isDisposed())
        co_return;
    // Without a listed id nothing is saved, so the stored id stays where it was and the next
    // notice starts from it again.
    const std::optional<QString> listed = push->listedGmailHistoryId(email);
    if (!listed)
        co_return;
    auto saving = saveGmailHistoryIds(providers, {{email, *listed}});
    co_await saving;
}

// Needs no pointer to the ShellRealtime, unlike the Gmail path: nothing is stored afterwards, so
// the container is not touched once the wait begins.
QCoro::Task<> applyOutlookMailNotice(state::ProviderContainer *providers, QString messageId, QString email,
                                     QString changeType)
{
    const auto service = providers->readIfExists(mailPushServiceProvider);
    if (!service || !*service)
        co_return;
    const std::shared_ptr<MailPushService> push = *service;
    auto applying = push->handleOutlookMailNotification(messageId, email, changeType);
    co_await applying;
}

QCoro::Task<> registerMailPushChannelsOf(QPointer<ShellRealtime> self, state::ProviderContainer *providers)
{
    const auto labels = providers->notifierIfExists(mailLabelListControllerProvider);
    if (!labels)
        co_return;
    // Registration yields history ids per mailbox, which are saved as the starting points for
    // later Gmail notices. An empty optional means there is nothing to save and leaves the stored
    // ids as they are.
    auto registering = labels->registerMailPushChannels();
    const std::optional<QMap<QString, QString>> historyIds = co_await registering;
    if (!historyIds || !self || providers->isDisposed())
        co_return;
    auto saving = saveGmailHistoryIds(providers, *historyIds);
    co_await saving;
}

QCoro::Task<> storeMailAccounts(std::weak_ptr<LocalPrefController> prefs, QList<OAuthEntity> accounts)
{
    // Locked at the start and held to the end, so the preference controller cannot go away while
    // the update is being stored.
    const auto controller = prefs.lock();
    if (!controller || !controller->mounted())
        co_return;
    auto storing = controller->update({.mailOAuths = std::move(accounts)});
    co_await storing;
}

} // namespace

// Refreshes in the order task tab, current tab, pause, other tabs, each step waiting for the one
// before it.
QCoro::Task<> refreshTabsAfterSubscribe(state::ProviderContainer &providers)
{
    // The refresh may outlast the container: each step after a wait checks it first.
    state::ProviderContainer *container = &providers;
    // The container may already be destroyed when a wait ends, so it cannot be asked itself
    // whether it is disposed. The weak token is taken while it is certainly alive and answers that
    // question without relying on the raw pointer alone.
    const std::weak_ptr<const bool> lifetime = container->lifetime();
    // This step stands outside the try below: an error in it is not logged here but reaches
    // whoever awaits this coroutine, and the tab refreshes do not run.
    auto refreshingTasks = refreshTaskTabAfterSubscribe(*container);
    co_await refreshingTasks;
    if (!state::ProviderContainer::isLive(lifetime, *container))
        co_return;
    // The current tab first, then (after the inbox's turn, which has no list of its own
    // yet) the other tabs one kind after another; an error ends the refresh.
    try {
        // Read once and used for both refreshes. If the user switches tabs during the waits, the
        // second step still leaves out the tab that the first one handled, not the newly chosen
        // one.
        const TabType current = shellNotifiers().currentTab.value();
        auto refreshingCurrent = quorin::refreshCurrentTab(*container, current);
        co_await refreshingCurrent;
        if (!state::ProviderContainer::isLive(lifetime, *container))
            co_return;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(2 * ShellRealtime::kRefreshPauseMs));
        co_await pause;
        if (!state::ProviderContainer::isLive(lifetime, *container))
            co_return;
        auto refreshingOthers = quorin::refreshOtherTabs(*container, current);
        co_await refreshingOthers;
    } catch (...) {
        qCInfo(lcShellRealtime).noquote() << "the refresh after a resubscription ended:"
                                          << describeException(std::current_exception());
    }
}

// What registerListeners sets up, held together so that replacing or dropping this object ends it.
// A QMetaObject::Connection does not disconnect when it is destroyed, hence the destructor; it
// does nothing when no connection was made.
struct ShellRealtime::Listeners {
    state::ProviderSubscription prefs;
    QMetaObject::Connection deviceRecord;
    ~Listeners() { QObject::disconnect(deviceRecord); }
};

// Only stores the container. Nothing is subscribed or listened to until startRealtimeSubscriptions
// and registerListeners are called.
ShellRealtime::ShellRealtime(state::ProviderContainer &providers, QObject *parent)
    : QObject(parent), m_providers(providers)
{
}

// Defined here, where Listeners is a complete type, because destroying the unique_ptr to it needs
// the full definition.
ShellRealtime::~ShellRealtime() = default;

bool ShellRealtime::isRealUser() const
{
    if (m_providers.isDisposed())
        return false;
    const auto user = m_providers.readIfExists(authControllerProvider);
    // The namespace is spelled out because this member function hides the free function of the
    // same name. A user that has not been read yet counts as not real.
    return user && quorin::isRealUser(*user);
}

// Does nothing for the demonstration user. `initial` concerns only the user channel: false means a
// resubscription, after which the tabs are refreshed to catch up.
void ShellRealtime::startRealtimeSubscriptions(bool initial)
{
    if (!isRealUser())
        return;
    subscribeDeviceChannel();
    subscribeUserChannel(initial);
}

void ShellRealtime::subscribeDeviceChannel()
{
    const auto auth = m_providers.notifierIfExists(authControllerProvider);
    // `m_subscribingDevice` covers the time between starting the subscription and the controller
    // reporting it, so repeated calls do not open the channel twice.
    if (!auth || m_subscribingDevice || auth->isDeviceChannelSubscribed())
        return;
    // A device id that is still loading, failed or empty ends the attempt without setting the
    // flag, so a later call can try again.
    const auto deviceId = m_providers.readIfExists(backend::deviceIdProvider);
    if (!deviceId || !deviceId->valueOrNull() || deviceId->valueOrNull()->isEmpty())
        return;
    state::ProviderContainer *providers = &m_providers;
    QPointer<ShellRealtime> self(this);
    const auto onNotification = [self, providers](const QJsonObject &message) {
        if (!self || providers->isDisposed())
            return;
        const auto controller = providers->readIfExists(notificationControllerProvider);
        if (controller && *controller)
            (*controller)->handlePushedNotification(message);
    };
    // Set before the coroutine is created: a QCoro task runs at once up to its first wait and may
    // finish right there, clearing the flag. Set afterwards, the flag would then stay true and
    // block later attempts.
    m_subscribingDevice = true;
    startTask(subscribeDevice(self, auth, *deviceId->valueOrNull(), onNotification, &m_subscribingDevice),
              "subscribing the device channel");
}

void ShellRealtime::subscribeUserChannel(bool initial)
{
    const auto auth = m_providers.notifierIfExists(authControllerProvider);
    // Returning here also skips the refresh below, so calling this with the channel already open
    // reloads nothing.
    if (!auth || m_subscribingUser || auth->isRealtimeSubscribed())
        return;
    m_subscribingUser = true;
    startTask(subscribeUser(QPointer<ShellRealtime>(this), auth, userChannelHandlers(), &m_subscribingUser),
              "subscribing the user channel");
    if (initial)
        return;
    // Runs beside the subscription and does not wait for it. The session is renewed first, so that
    // the reloads start with the renewed one.
    startTask(renewSessionThenRefresh(QPointer<ShellRealtime>(this), auth, &m_providers), "refreshing the tabs after a resubscription");
}

RealtimeHandlers ShellRealtime::userChannelHandlers()
{
    QPointer<ShellRealtime> self(this);
    // Every handler ends with this object; the channel's own reader drops rows it cannot
    // read and swallows what a handler throws.
    const auto guarded = [self](auto member) {
        // The generic lambda lets one wrapper serve members with different row types. The
        // container is reached through `self`, so the check of `self` must come first.
        return [self, member](const auto &...args) {
            if (self && !self->m_providers.isDisposed())
                ((*self).*member)(args...);
        };
    };
    RealtimeHandlers handlers;
    // A deleted inbox state row changes nothing here; the handler is still set, to one that does
    // nothing.
    handlers.onInboxConfigDeleted = [](const QString &) {};
    handlers.onTaskDeleted = guarded(&ShellRealtime::onTaskRowDeleted);
    handlers.onGoogleCalendarChanged = guarded(&ShellRealtime::onGoogleCalendarChanged);
    state::ProviderContainer *providers = &m_providers;
    // Written out instead of using `guarded` because the work is a free coroutine that needs the
    // pointers themselves, to check them again after its waits.
    handlers.onGmailChanged = [self, providers](const QString &historyId, const QString &email) {
        if (self && !providers->isDisposed())
            startTask(applyGmailNotice(self, providers, historyId, email), "applying a Gmail change notice");
    };
    handlers.onOutlookCalendarChanged = [self, providers](const QString &eventId) {
        if (self && !providers->isDisposed())
            startTask(onCalendarChangedBroadcast(*providers, eventId), "reloading events after an Outlook calendar change");
    };
    handlers.onOutlookMailChanged = [self, providers](const QString &messageId, const QString &email,
                                                      const QString &changeType) {
        if (self && !providers->isDisposed())
            startTask(applyOutlookMailNotice(providers, messageId, email, changeType), "applying an Outlook mail notice");
    };
    handlers.onSlackEvent = guarded(&ShellRealtime::onSlackEvent);
    handlers.onInboxConfigChanged = guarded(&ShellRealtime::onInboxConfigRow);
    handlers.onMessageUnreadChanged = guarded(&ShellRealtime::onMessageUnreadRow);
    handlers.onTaskChanged = guarded(&ShellRealtime::onTaskRowUpserted);
    return handlers;
}

void ShellRealtime::onTaskRowUpserted(const realtime::TaskEntity &row)
{
    (void)applyTaskRow(m_providers, row.row);
}

void ShellRealtime::onTaskRowDeleted(const QString &id)
{
    removeTaskRow(m_providers, id);
}

void ShellRealtime::onGoogleCalendarChanged(const QString &calendarId)
{
    // Outlook changes go through the same call, but pass an event id where this passes a calendar
    // id.
    startTask(onCalendarChangedBroadcast(m_providers, calendarId), "reloading events after a Google calendar change");
}

void ShellRealtime::onInboxConfigRow(const realtime::InboxConfigEntity &row)
{
    publishInboxConfigRow(m_providers, row);
}

void ShellRealtime::onMessageUnreadRow(const realtime::MessageUnreadEntity &row)
{
    const auto prefs = m_providers.readIfExists(localPrefControllerProvider);
    if (!prefs || !prefs->valueOrNull())
        return;
    // Only a conversation list that exists takes the row; none is made for it.
    std::shared_ptr<MessageChannelListController> channels;
    // A lookup that throws is treated like a list that does not exist: the row is dropped.
    try {
        channels = m_providers.notifierIfExists(messageChannelListControllerProvider);
    } catch (const std::exception &) {
        return;
    }
    if (!channels || !channels->mounted())
        return;
    const ChannelsByTeam byTeam = channels->channels();
    // The row is matched against the conversations already loaded, across all teams. A row that
    // yields no change, or one whose conversation has no Slack channel or no read cursor, is
    // ignored.
    const std::optional<ConversationReadChange> change = readChangeForUnreadRow(byTeam.values(), row);
    if (change && change->conversation.slackChannel && change->conversation.slackChannel->lastRead)
        channels->applyRemoteReadCursor(change->conversation.slackChannel->id.value_or(QString()),
                                        *change->conversation.slackChannel->lastRead, change->unread);
}

void ShellRealtime::onSlackEvent(const realtime::MessageEventEntity &event)
{
    handleSlackRealtimeEvent(m_providers, event);
}

void ShellRealtime::routePendingNotification()
{
    if (!shellNotifiers().pendingNotificationRoute.value())
        return;
    QPointer<ShellRealtime> self(this);
    // The tab is switched in a later turn of the clock, not inside the preference change that led
    // here. The route is read again at that point, so one cleared or replaced in between is
    // respected.
    ui::UiClock::instance().singleShot(0, this, [self] {
        const std::optional<NotificationRoute> route = shellNotifiers().pendingNotificationRoute.value();
        if (!self || !route)
            return;
        if (const std::optional<TabType> tab = tabForNotificationRoute(*route))
            shellNotifiers().currentTab.setValue(*tab);
    });
}

void ShellRealtime::registerListeners()
{
    if (!isRealUser())
        return;
    // Calling this again replaces the earlier set, whose destructor disconnects the old device
    // record, so a change is not handled twice.
    m_listeners = std::make_unique<Listeners>();
    QPointer<ShellRealtime> self(this);
    if (const auto notifications = m_providers.readIfExists(notificationControllerProvider); notifications && *notifications) {
        m_listeners->deviceRecord = connect(notifications->get(), &NotificationController::stateChanged, this,
                                            [this](const std::optional<NotificationEntity> &previous,
                                                   const std::optional<NotificationEntity> &next) {
                                                syncOutlookTokensFromDevice(previous, next);
                                            });
    }
    m_listeners->prefs = m_providers.listen(localPrefControllerProvider, [self](const auto *previous, const auto &next) {
        if (self)
            self->onLocalPrefsChanged(previous ? previous->valueOrNull() : nullptr, next.valueOrNull());
    });
    watchCalendarChangesOnListChange();
}

void ShellRealtime::onLocalPrefsChanged(const LocalPrefEntity *previous, const LocalPrefEntity *next)
{
    // A missing record reads as the field's default value. A first record whose field also has its
    // default therefore counts as no change, and a record that goes away compares like one with
    // empty fields.
    const auto field = [](const LocalPrefEntity *prefs, auto member) {
        return prefs ? prefs->*member : std::decay_t<decltype(prefs->*member)>{};
    };
    if (field(previous, &LocalPrefEntity::notificationPayload) != field(next, &LocalPrefEntity::notificationPayload))
        routePendingNotification();
    // Mail and chat have separate counters, so a change on one side does not delay the other.
    if (accountCountChanged(field(previous, &LocalPrefEntity::mailOAuths), field(next, &LocalPrefEntity::mailOAuths)))
        restartDebounce(m_mailDebounce, &ShellRealtime::mailAccountsSettled);
    if (accountCountChanged(field(previous, &LocalPrefEntity::messengerOAuths), field(next, &LocalPrefEntity::messengerOAuths)))
        restartDebounce(m_chatDebounce, &ShellRealtime::chatAccountsSettled);
}

QCoro::Task<> ShellRealtime::registerMailPushChannels()
{
    auto registering = registerMailPushChannelsOf(QPointer<ShellRealtime>(this), &m_providers);
    co_await registering;
}

// Each call raises the counter and starts its own timer; only the timer that still finds its own
// number acts. Two changes in quick succession take 1 and 2: the first timer sees 2 and stops, the
// second runs. The counter's address is kept until the timer fires, so `generation` must be a
// member of this object, not a local.
void ShellRealtime::restartDebounce(quint64 &generation, void (ShellRealtime::*settled)())
{
    const quint64 mine = ++generation;
    quint64 *current = &generation;
    ui::UiClock::instance().singleShot(kAccountsDebounceMs, this, [this, mine, current, settled] {
        if (*current != mine)
            return;
        if (settled == &ShellRealtime::mailAccountsSettled)
            startTask(registerMailPushChannels(), "registering mail push channels");
        else
            connectMessageRealtime();
        // Sent as soon as the work has been started, without waiting for the channels to be
        // registered.
        Q_EMIT(this->*settled)();
    });
}

void ShellRealtime::syncOutlookTokensFromDevice(const std::optional<NotificationEntity> &previous,
                                                const std::optional<NotificationEntity> &next)
{
    const auto prefs = m_providers.readIfExists(localPrefControllerProvider);
    const LocalPrefEntity *record = prefs ? prefs->valueOrNull() : nullptr;
    // No loaded record, or one without mail accounts, becomes an empty list.
    const QList<OAuthEntity> accounts = record && record->mailOAuths ? *record->mailOAuths : QList<OAuthEntity>();
    const std::optional<QList<OAuthEntity>> updated = mailAccountsWithDeviceTokens(
        accounts, previous ? previous->outlookMailServerCode : std::nullopt, next ? next->outlookMailServerCode : std::nullopt);
    // An empty optional means no account takes a new token, so the preference record is not
    // written and its listeners are not woken for nothing.
    if (!updated)
        return;
    // The preference record is stored sealed; the tokens go nowhere else.
    startTask(storeMailAccounts(m_providers.notifier(localPrefControllerProvider), *updated), "storing renewed Outlook tokens");
}

} // namespace quorin::shell
