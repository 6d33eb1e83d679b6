#include "app/features/auth/application/local_pref_controller.h"

#include "app/features/auth/application/auth_controller.h"

#include "app/core/state/settle_signal.h"
#include "app/features/auth/data/local_pref_repository.h"

#include <QDebug>


#include <chrono>

namespace quorin {

namespace {

using PrefState = state::AsyncValue<LocalPrefEntity>;

template <typename T>
std::optional<T> pick(const std::optional<T> &given, const std::optional<T> &current)
{
    return given ? given : current;
}

QCoro::Task<> storeContacts(std::shared_ptr<LocalPrefRepository> repository, QString accountKey,
                            QList<ConnectionEntity> contacts)
{
    // A failure is already reported by the repository; nobody waits for the result.
    auto saving = repository->saveContacts(std::move(accountKey), std::move(contacts));
    const Result<bool> saved = co_await saving;
    (void)saved;
}

} // namespace

LocalPrefEntity applyLocalPrefUpdate(const LocalPrefEntity &current, const LocalPrefUpdate &change)
{
    LocalPrefEntity next;
    next.themeMode = pick(change.themeMode, current.themeMode);
    next.calendarTypeIndex = pick(change.calendarTypeIndex, current.calendarTypeIndex);
    next.initialCalendarScale = pick(change.initialCalendarScale, current.initialCalendarScale);
    next.devicePixelRatio = change.clearDevicePixelRatio ? std::nullopt : pick(change.devicePixelRatio, current.devicePixelRatio);
    next.lastUsedCalendarIds = pick(change.lastUsedCalendarIds, current.lastUsedCalendarIds);
    next.calendarOAuths = pick(change.calendarOAuths, current.calendarOAuths);
    next.mailOAuths = pick(change.mailOAuths, current.mailOAuths);
    next.messengerOAuths = pick(change.messengerOAuths, current.messengerOAuths);
    next.excludedCalendarIds = pick(change.excludedCalendarIds, current.excludedCalendarIds);
    next.frequentlyUsedEmojiIds = pick(change.frequentlyUsedEmojiIds, current.frequentlyUsedEmojiIds);
    next.isMessageIntegrationTutorialCompleted = pick(change.isMessageIntegrationTutorialCompleted, current.isMessageIntegrationTutorialCompleted);
    next.notificationPayload = change.clearNotificationPayload ? std::nullopt : pick(change.notificationPayload, current.notificationPayload);
    next.mailSidebarWidth = pick(change.mailSidebarWidth, current.mailSidebarWidth);
    next.mailListWidth = pick(change.mailListWidth, current.mailListWidth);
    next.messageChannelWidth = pick(change.messageChannelWidth, current.messageChannelWidth);
    next.messageReplyWidth = pick(change.messageReplyWidth, current.messageReplyWidth);
    next.tabBarDisplayType = pick(change.tabBarDisplayType, current.tabBarDisplayType);
    next.inboxListWidth = pick(change.inboxListWidth, current.inboxListWidth);
    next.inboxCalendarTypeIndex = pick(change.inboxCalendarTypeIndex, current.inboxCalendarTypeIndex);
    next.inboxExcludedCalendarIds = pick(change.inboxExcludedCalendarIds, current.inboxExcludedCalendarIds);
    next.inboxInitialCalendarScale = pick(change.inboxInitialCalendarScale, current.inboxInitialCalendarScale);
    next.showTasksOnHomeTab = pick(change.showTasksOnHomeTab, current.showTasksOnHomeTab);
    next.hiddenTaskColorsOnHomeTab = pick(change.hiddenTaskColorsOnHomeTab, current.hiddenTaskColorsOnHomeTab);
    next.inboxLastCreateEventType = pick(change.inboxLastCreateEventType, current.inboxLastCreateEventType);
    next.showTaskNotification = pick(change.showTaskNotification, current.showTaskNotification);
    next.showCalendarNotifications = pick(change.showCalendarNotifications, current.showCalendarNotifications);
    next.mailNotificationFilterTypes = pick(change.mailNotificationFilterTypes, current.mailNotificationFilterTypes);
    next.mailNotificationFilterLabelIds = pick(change.mailNotificationFilterLabelIds, current.mailNotificationFilterLabelIds);
    next.messageDmNotificationFilterTypes = pick(change.messageDmNotificationFilterTypes, current.messageDmNotificationFilterTypes);
    next.messageChannelNotificationFilterTypes = pick(change.messageChannelNotificationFilterTypes, current.messageChannelNotificationFilterTypes);
    next.allDayPanelExpanded = pick(change.allDayPanelExpanded, current.allDayPanelExpanded);
    next.desktopTabValuesV2 = pick(change.desktopTabValuesV2, current.desktopTabValuesV2);
    next.mobileTabValuesV2 = current.mobileTabValuesV2;
    next.taskSidebarWidth = pick(change.taskSidebarWidth, current.taskSidebarWidth);
    next.taskDetailWidth = pick(change.taskDetailWidth, current.taskDetailWidth);
    next.hourlyWage = pick(change.hourlyWage, current.hourlyWage);
    next.totalSavedTime = pick(change.totalSavedTime, current.totalSavedTime);
    next.googleConnectionSyncToken = pick(change.googleConnectionSyncToken, current.googleConnectionSyncToken);
    next.quickLinks = pick(change.quickLinks, current.quickLinks);
    next.hideUnreadIndicator = pick(change.hideUnreadIndicator, current.hideUnreadIndicator);
    next.inboxSuggestionSortType = pick(change.inboxSuggestionSortType, current.inboxSuggestionSortType);
    next.inboxSuggestionFilterType = pick(change.inboxSuggestionFilterType, current.inboxSuggestionFilterType);
    next.createTaskFromMailTutorialDone = pick(change.createTaskFromMailTutorialDone, current.createTaskFromMailTutorialDone);
    next.lastTimeSavedViewType = pick(change.lastTimeSavedViewType, current.lastTimeSavedViewType);
    next.lastOpenedChatChannelId = pick(change.lastOpenedChatChannelId, current.lastOpenedChatChannelId);
    next.oAuthDisconnectedIgnored = pick(change.oAuthDisconnectedIgnored, current.oAuthDisconnectedIgnored);
    next.textScaler = pick(change.textScaler, current.textScaler);
    next.defaultTimezone = current.defaultTimezone;
    next.secondaryTimezone = change.clearSecondaryTimezone ? std::nullopt : pick(change.secondaryTimezone, current.secondaryTimezone);
    next.homeDefaultTimezone = current.homeDefaultTimezone;
    next.homeSecondaryTimezone = change.clearHomeSecondaryTimezone ? std::nullopt : pick(change.homeSecondaryTimezone, current.homeSecondaryTimezone);
    return next;
}

const state::Provider<bool> signedInIsRealUserProvider{
    QStringLiteral("signedInIsRealUserProvider"),
    [](state::Ref &ref) { return isRealUser(ref.watch(authControllerProvider)); }};

LocalPrefController::LocalPrefController() : m_loadsSettled(std::make_unique<state::SettleSignal>()) {}

LocalPrefController::~LocalPrefController() = default;

PrefState LocalPrefController::build()
{
    ++m_generation;
    const bool wasRealUser = m_isRealUser;
    const std::shared_ptr<LocalPrefRepository> previousRepository = m_repository;
    m_isRealUser = ref().watch(signedInIsRealUserProvider);
    m_repository = ref().watch(localPrefRepositoryProvider);
    m_savesWithheld = false;
    if (!m_isRealUser)
        return PrefState::data(demoLocalPrefs());

    // A load that finishes before build returns hands its record over instead of
    // setting a state that build would then replace.
    m_inBuild = true;
    m_publishedInBuild.reset();
    auto loading = load();
    m_inBuild = false;
    if (m_publishedInBuild)
        return PrefState::data(*std::exchange(m_publishedInBuild, std::nullopt));
    // Reading the same user's record again: the record read before stays readable while
    // the load runs, so the accounts do not vanish for that while (a change notice of
    // a mail account arriving then would find no account and be dropped).
    const PrefState *previous = stateOrNull();
    if (previous && wasRealUser && previousRepository == m_repository)
        return PrefState::loading().withPreviousValue(*previous);
    return PrefState::loading();
}

void LocalPrefController::dispose()
{
    ++m_generation;
    m_loadsSettled->notify();
}

const LocalPrefEntity *LocalPrefController::currentRecord() const
{
    const PrefState *current = stateOrNull();
    return current ? current->valueOrNull() : nullptr;
}

void LocalPrefController::publish(const LocalPrefEntity &record)
{
    if (m_inBuild) {
        m_publishedInBuild = record;
        return;
    }
    const PrefState *current = stateOrNull();
    if (current && !current->isLoading() && current->valueOrNull() && *current->valueOrNull() == record)
        return;
    setState(PrefState::data(record));
}

void LocalPrefController::replaceRecord(LocalPrefEntity record)
{
    setState(PrefState::data(std::move(record)));
}

QCoro::Task<> LocalPrefController::waitForLoads()
{
    while (m_loadsInFlight > 0 && mounted()) {
        co_await m_loadsSettled->next(std::chrono::seconds(30));
    }
}

QCoro::Task<LocalPrefEntity> LocalPrefController::load()
{
    auto keepAlive = shared_from_this();
    if (!m_isRealUser)
        co_return demoLocalPrefs();
    const quint64 generation = m_generation;
    const std::shared_ptr<LocalPrefRepository> repository = m_repository;
    ++m_loadsInFlight;
    auto loading = repository->load();
    const Result<LocalPrefEntity> result = co_await loading;
    --m_loadsInFlight;
    if (result.isValue() && generation == m_generation && mounted())
        publish(result.value());
    m_loadsSettled->notify();
    co_return result.isValue() ? result.value() : LocalPrefEntity{};
}

QCoro::Task<> LocalPrefController::update(LocalPrefUpdate change)
{
    auto keepAlive = shared_from_this();
    auto waiting = waitForLoads();
    co_await waiting;
    if (!mounted())
        co_return;

    if (!currentRecord() && m_isRealUser && !m_savesWithheld) {
        auto loading = load();
        co_await loading;
        if (!mounted())
            co_return;
        if (!currentRecord()) {
            m_savesWithheld = true;
            qWarning().noquote() << "The stored local preferences could not be read; changes are kept in memory "
                                    "only, so the stored record is not replaced.";
        }
    }

    const LocalPrefEntity *current = currentRecord();
    const std::optional<LocalPrefEntity> previous = current ? std::optional(*current) : std::nullopt;
    const LocalPrefEntity next = applyLocalPrefUpdate(previous.value_or(LocalPrefEntity{}), change);
    publish(next);
    if (!m_isRealUser || m_savesWithheld)
        co_return;

    const std::shared_ptr<LocalPrefRepository> repository = m_repository;
    auto saving = repository->save(next);
    const Result<bool> saved = co_await saving;
    if (saved.isFailure() && previous) {
        // Put back what is stored, unless a newer change was published meanwhile: that
        // one started from this record and its own save decides.
        const LocalPrefEntity *now = currentRecord();
        if (now && *now == next)
            publish(*previous);
    }
}

QCoro::Task<> LocalPrefController::reset()
{
    auto keepAlive = shared_from_this();
    ++m_generation; // a load still running must not bring the old record back
    m_loadsSettled->notify();
    publish(LocalPrefEntity{});
    const std::shared_ptr<LocalPrefRepository> repository = m_repository;
    if (!repository)
        co_return;
    // The reset record is already published; a failed save has been reported by the
    // repository and the next save writes the record again.
    auto saving = repository->save(LocalPrefEntity{});
    const Result<bool> saved = co_await saving;
    (void)saved;
}

QCoro::Task<QList<ConnectionEntity>> LocalPrefController::searchContacts(QString text)
{
    const std::shared_ptr<LocalPrefRepository> repository = m_repository;
    if (!repository)
        co_return QList<ConnectionEntity>{};
    auto searching = repository->searchContacts(std::move(text));
    const Result<QList<ConnectionEntity>> found = co_await searching;
    co_return found.isValue() ? found.value() : QList<ConnectionEntity>{};
}

void LocalPrefController::saveContacts(QString accountKey, QList<ConnectionEntity> contacts)
{
    if (!m_repository)
        return;
    auto storing = storeContacts(m_repository, std::move(accountKey), std::move(contacts));
}

const state::NotifierProvider<LocalPrefController> localPrefControllerProvider{
    QStringLiteral("localPrefControllerProvider")};

} // namespace quorin
