#pragma once

#include "app/core/record/enum_names.h"
#include "app/features/auth/data/oauth_entity.h"
#include "app/core/record/tab_type_names.h"
#include "app/core/time_saved_view_type.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

enum class ThemeMode { system, light, dark };
enum class TabBarDisplayType { standard, alwaysCollapsed };
enum class InboxLastCreateEventType { calendar, task };
enum class MailNotificationFilterType { none, withSpecificLables, all };
enum class MessagNotificationFilterType { none, mentions, all };
enum class InboxSuggestionSortType { date, due, importance };
enum class InboxSuggestionFilterType { none, all, urgent, important, actionRequired };

template <> struct EnumNames<ThemeMode> {
    static constexpr const char *typeName = "ThemeMode";
    static constexpr std::array names{"system", "light", "dark"};
};
static_assert(EnumNames<ThemeMode>::names.size() == static_cast<std::size_t>(ThemeMode::dark) + 1);
template <> struct EnumNames<TabBarDisplayType> {
    static constexpr const char *typeName = "TabBarDisplayType";
    static constexpr std::array names{"standard", "alwaysCollapsed"};
};
static_assert(EnumNames<TabBarDisplayType>::names.size() == static_cast<std::size_t>(TabBarDisplayType::alwaysCollapsed) + 1);
template <> struct EnumNames<InboxLastCreateEventType> {
    static constexpr const char *typeName = "InboxLastCreateEventType";
    static constexpr std::array names{"calendar", "task"};
};
static_assert(EnumNames<InboxLastCreateEventType>::names.size() == static_cast<std::size_t>(InboxLastCreateEventType::task) + 1);
template <> struct EnumNames<MailNotificationFilterType> {
    static constexpr const char *typeName = "MailNotificationFilterType";
    static constexpr std::array names{"none", "withSpecificLables", "all"};
};
static_assert(EnumNames<MailNotificationFilterType>::names.size() == static_cast<std::size_t>(MailNotificationFilterType::all) + 1);
template <> struct EnumNames<MessagNotificationFilterType> {
    static constexpr const char *typeName = "MessagNotificationFilterType";
    static constexpr std::array names{"none", "mentions", "all"};
};
static_assert(EnumNames<MessagNotificationFilterType>::names.size() == static_cast<std::size_t>(MessagNotificationFilterType::all) + 1);
template <> struct EnumNames<InboxSuggestionSortType> {
    static constexpr const char *typeName = "InboxSuggestionSortType";
    static constexpr std::array names{"date", "due", "importance"};
};
static_assert(EnumNames<InboxSuggestionSortType>::names.size() == static_cast<std::size_t>(InboxSuggestionSortType::importance) + 1);
template <> struct EnumNames<InboxSuggestionFilterType> {
    static constexpr const char *typeName = "InboxSuggestionFilterType";
    static constexpr std::array names{"none", "all", "urgent", "important", "actionRequired"};
};
static_assert(EnumNames<InboxSuggestionFilterType>::names.size() == static_cast<std::size_t>(InboxSuggestionFilterType::actionRequired) + 1);
template <> struct EnumNames<TimeSavedViewType> {
    static constexpr const char *typeName = "TimeSavedViewType";
    static constexpr std::array names{"last7days", "last14days", "last28days", "last12weeks", "last12months",
                                      "thisWeek", "thisMonth", "thisYear", "total"};
};
static_assert(EnumNames<TimeSavedViewType>::names.size() == static_cast<std::size_t>(TimeSavedViewType::total) + 1);

// Everything this device remembers for the user and does not sync: theme, pane widths,
// tab order, time zones, notification filters, and the connected integration accounts with
// their tokens. Every field may be unset; readers apply their own fallbacks. The empty
// record (all unset) stands for nothing stored.
struct LocalPrefEntity {
    std::optional<ThemeMode> themeMode;
    // Index into day, twoDays, threeDays, fourDays, fiveDays, sixDays, week, month.
    std::optional<qint64> calendarTypeIndex;
    std::optional<double> initialCalendarScale;
    std::optional<double> devicePixelRatio;
    // Calendar keys (calendar id followed by its account e-mail), most recent first, at most 5.
    std::optional<QStringList> lastUsedCalendarIds;
    std::optional<QList<OAuthEntity>> calendarOAuths;
    std::optional<QList<OAuthEntity>> mailOAuths;
    std::optional<QList<OAuthEntity>> messengerOAuths;
    std::optional<QStringList> excludedCalendarIds;
    std::optional<QStringList> frequentlyUsedEmojiIds;
    std::optional<bool> isMessageIntegrationTutorialCompleted;
    std::optional<QMap<QString, QString>> notificationPayload;
    std::optional<double> mailSidebarWidth;
    std::optional<double> mailListWidth;
    std::optional<double> messageChannelWidth;
    std::optional<double> messageReplyWidth;
    std::optional<TabBarDisplayType> tabBarDisplayType;
    std::optional<double> inboxListWidth;
    std::optional<qint64> inboxCalendarTypeIndex;
    std::optional<QStringList> inboxExcludedCalendarIds;
    std::optional<double> inboxInitialCalendarScale;
    std::optional<bool> showTasksOnHomeTab;
    std::optional<QStringList> hiddenTaskColorsOnHomeTab;
    std::optional<InboxLastCreateEventType> inboxLastCreateEventType;
    std::optional<bool> showTaskNotification;
    // Calendar account e-mail -> notify.
    std::optional<QMap<QString, bool>> showCalendarNotifications;
    std::optional<QMap<QString, MailNotificationFilterType>> mailNotificationFilterTypes;
    std::optional<QMap<QString, QStringList>> mailNotificationFilterLabelIds;
    // Keyed by the Slack team id immediately followed by the account e-mail.
    std::optional<QMap<QString, MessagNotificationFilterType>> messageDmNotificationFilterTypes;
    std::optional<QMap<QString, MessagNotificationFilterType>> messageChannelNotificationFilterTypes;
    std::optional<bool> allDayPanelExpanded;
    std::optional<QList<TabType>> desktopTabValuesV2;
    std::optional<QList<TabType>> mobileTabValuesV2;
    std::optional<double> taskSidebarWidth;
    std::optional<double> taskDetailWidth;
    std::optional<double> hourlyWage;
    std::optional<double> totalSavedTime;
    // Google account e-mail -> contacts sync token (or null).
    std::optional<QMap<QString, std::optional<QString>>> googleConnectionSyncToken;
    std::optional<QList<QMap<QString, std::optional<QString>>>> quickLinks;
    std::optional<bool> hideUnreadIndicator;
    std::optional<InboxSuggestionSortType> inboxSuggestionSortType;
    std::optional<InboxSuggestionFilterType> inboxSuggestionFilterType;
    std::optional<bool> createTaskFromMailTutorialDone;
    std::optional<TimeSavedViewType> lastTimeSavedViewType;
    std::optional<QString> lastOpenedChatChannelId;
    std::optional<bool> oAuthDisconnectedIgnored;
    std::optional<double> textScaler;
    // IANA zone names.
    std::optional<QString> defaultTimezone;
    std::optional<QString> secondaryTimezone;
    std::optional<QString> homeDefaultTimezone;
    std::optional<QString> homeSecondaryTimezone;

    bool operator==(const LocalPrefEntity &) const = default;
    // "LocalPrefEntity(themeMode: ..., calendarTypeIndex: ..., ...)"; accounts print masked.
    QString toString() const;
};

size_t qHash(const LocalPrefEntity &prefs, size_t seed = 0) noexcept;

// Strict read: a value of the wrong type, an unknown enumeration name (also inside a list or
// map) or an account that does not read fails the whole read (TypeError or FormatError).
// Absent keys and nulls leave fields unset; unknown keys are ignored.
LocalPrefEntity localPrefEntityFromJson(const QJsonObject &json);

// The read for stored values: every field, and every account of the three account lists,
// is read on its own, so one bad value costs only itself. `problems` holds one line per
// field or account that did not read (where and why; never a token).
struct PartialLocalPref {
    LocalPrefEntity record;
    QStringList problems;

    bool isComplete() const { return problems.isEmpty(); }
};
PartialLocalPref readLocalPrefEntityPartially(const QJsonObject &json);

// Only the fields that are set (never null); `{}` for the empty record.
QJsonObject localPrefEntityToJson(const LocalPrefEntity &prefs);

// The state while nobody is signed in: two demo calendar and mail accounts (Google, then
// Microsoft), two demo Slack workspaces, and the two tutorials marked done.
const LocalPrefEntity &demoLocalPrefs();

} // namespace quorin
