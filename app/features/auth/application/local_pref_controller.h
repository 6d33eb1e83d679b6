#pragma once

// The device-local preference record of the whole application. Screens read it from
// the state of "localPrefControllerProvider" and change it only through update().

#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"
#include "app/features/auth/data/connection_entity.h"
#include "app/features/auth/data/local_pref_entity.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin {

class LocalPrefRepository;

namespace state {
class SettleSignal;
}

// One change of the record: every given value replaces its field, every other field
// keeps what it holds. A field can be unset only through its clear flag, which wins
// over a value given with it. defaultTimezone, homeDefaultTimezone and
// mobileTabValuesV2 have no value here: no caller changes them.
//
//   controller->update({.mailListWidth = 400.0});
struct LocalPrefUpdate {
    std::optional<ThemeMode> themeMode{};
    std::optional<qint64> calendarTypeIndex{};
    std::optional<double> initialCalendarScale{};
    std::optional<double> devicePixelRatio{};
    std::optional<QStringList> lastUsedCalendarIds{};
    std::optional<QList<OAuthEntity>> calendarOAuths{};
    std::optional<QList<OAuthEntity>> mailOAuths{};
    std::optional<QList<OAuthEntity>> messengerOAuths{};
    std::optional<QStringList> excludedCalendarIds{};
    std::optional<QStringList> frequentlyUsedEmojiIds{};
    std::optional<bool> isMessageIntegrationTutorialCompleted{};
    std::optional<QMap<QString, QString>> notificationPayload{};
    std::optional<double> mailSidebarWidth{};
    std::optional<double> mailListWidth{};
    std::optional<double> messageChannelWidth{};
    std::optional<double> messageReplyWidth{};
    std::optional<TabBarDisplayType> tabBarDisplayType{};
    std::optional<double> inboxListWidth{};
    std::optional<qint64> inboxCalendarTypeIndex{};
    std::optional<QStringList> inboxExcludedCalendarIds{};
    std::optional<double> inboxInitialCalendarScale{};
    std::optional<bool> showTasksOnHomeTab{};
    std::optional<QStringList> hiddenTaskColorsOnHomeTab{};
    std::optional<InboxLastCreateEventType> inboxLastCreateEventType{};
    std::optional<bool> showTaskNotification{};
    std::optional<QMap<QString, bool>> showCalendarNotifications{};
    std::optional<QMap<QString, MailNotificationFilterType>> mailNotificationFilterTypes{};
    std::optional<QMap<QString, QStringList>> mailNotificationFilterLabelIds{};
    std::optional<QMap<QString, MessagNotificationFilterType>> messageDmNotificationFilterTypes{};
    std::optional<QMap<QString, MessagNotificationFilterType>> messageChannelNotificationFilterTypes{};
    std::optional<bool> allDayPanelExpanded{};
    std::optional<QList<TabType>> desktopTabValuesV2{};
    std::optional<double> taskSidebarWidth{};
    std::optional<double> taskDetailWidth{};
    std::optional<double> hourlyWage{};
    std::optional<double> totalSavedTime{};
    std::optional<QMap<QString, std::optional<QString>>> googleConnectionSyncToken{};
    std::optional<QList<QMap<QString, std::optional<QString>>>> quickLinks{};
    std::optional<bool> hideUnreadIndicator{};
    std::optional<InboxSuggestionSortType> inboxSuggestionSortType{};
    std::optional<InboxSuggestionFilterType> inboxSuggestionFilterType{};
    std::optional<bool> createTaskFromMailTutorialDone{};
    std::optional<TimeSavedViewType> lastTimeSavedViewType{};
    std::optional<QString> lastOpenedChatChannelId{};
    std::optional<bool> oAuthDisconnectedIgnored{};
    std::optional<double> textScaler{};
    std::optional<QString> secondaryTimezone{};
    std::optional<QString> homeSecondaryTimezone{};

    bool clearDevicePixelRatio = false;
    bool clearNotificationPayload = false;
    bool clearSecondaryTimezone = false;
    bool clearHomeSecondaryTimezone = false;
};

// `current` with `change` applied.
LocalPrefEntity applyLocalPrefUpdate(const LocalPrefEntity &current, const LocalPrefUpdate &change);

// Whether the signed-in user is a real user (not the placeholder). The controller
// watches it and is rebuilt when it flips. Until the auth controller drives it, it is
// false: the demonstration record, nothing stored.
extern const state::Provider<bool> signedInIsRealUserProvider;

class LocalPrefController : public state::Notifier<state::AsyncValue<LocalPrefEntity>> {
public:
    LocalPrefController();
    ~LocalPrefController() override;

    // A real user: loading, while the stored record is read. Otherwise the
    // demonstration record, and nothing is read or stored.
    state::AsyncValue<LocalPrefEntity> build() override;

    // Reads the stored record and publishes it (only when it differs from the state).
    // The empty record when nothing usable is stored or the read fails; a failed read
    // leaves the state as it is. The demonstration record for no real user.
    QCoro::Task<LocalPrefEntity> load();

    // Publishes the changed record at once and, for a real user, completes when its
    // save has finished. A failed save publishes the previous record again, unless a
    // newer change was published meanwhile. An update while the record is loading
    // waits for it; one that finds no record even after another load changes the
    // record in memory only, so the stored record is never replaced by a partial one.
    QCoro::Task<> update(LocalPrefUpdate change);

    // Publishes the empty record and stores it (whoever is signed in); the save's
    // result is not looked at.
    QCoro::Task<> reset();

    // Stored contacts whose name or e-mail contains `text`; the empty list on failure.
    QCoro::Task<QList<ConnectionEntity>> searchContacts(QString text);
    // Stores an account's contacts in the background; returns at once.
    void saveContacts(QString accountKey, QList<ConnectionEntity> contacts);

    // Sets the state to hold `record` as it is, nothing stored (the signed-out screen
    // shows the demonstration record this way).
    void replaceRecord(LocalPrefEntity record);

    bool isRealUser() const { return m_isRealUser; }

protected:
    void dispose() override;

private:
    const LocalPrefEntity *currentRecord() const;
    void publish(const LocalPrefEntity &record);
    QCoro::Task<> waitForLoads();

    bool m_isRealUser = false;
    std::shared_ptr<LocalPrefRepository> m_repository;
    quint64 m_generation = 0;
    int m_loadsInFlight = 0;
    // No record could be read: changes stay in memory so none replaces the stored one.
    bool m_savesWithheld = false;
    bool m_inBuild = false;
    std::optional<LocalPrefEntity> m_publishedInBuild;
    std::unique_ptr<state::SettleSignal> m_loadsSettled;
};

// "localPrefControllerProvider"
extern const state::NotifierProvider<LocalPrefController> localPrefControllerProvider;

} // namespace quorin
