#include "app/features/auth/data/local_pref_entity.h"

#include "app/core/record/field_table.h"
#include "app/features/auth/data/user_entity.h"

namespace quorin {

namespace {

using namespace record;

// An account of an account list. The object check sits outside the account's own context,
// so a non-object item is named once ("mail_o_auths[1]").
struct AccountItem {
    static OAuthEntity read(const QJsonValue &value, const QString &where)
    {
        const QJsonObject object = objectFrom(value, where);
        return inContext(where, [&] { return oAuthEntityFromJson(object); });
    }
    static QJsonValue write(const OAuthEntity &account) { return oAuthEntityToJson(account); }
    static QString print(const OAuthEntity &account) { return account.toString(); }
};

// An account list. In the partial read each account that does not read is left out and
// noted, and the others are kept.
struct Accounts : Optional<ListOf<AccountItem>> {
    static T read(const QJsonObject &json, const QString &key, QStringList *problems)
    {
        const QJsonValue value = json.value(key);
        if (isAbsent(value))
            return std::nullopt;
        if (!problems)
            return ListOf<AccountItem>::read(value, key);
        const QJsonArray array = arrayFrom(value, key);
        QList<OAuthEntity> list;
        for (qsizetype i = 0; i < array.size(); ++i) {
            try {
                list.append(AccountItem::read(array.at(i), itemPath(key, i)));
            } catch (const Error &error) {
                problems->append(error.message());
            }
        }
        return list;
    }
};

template <typename E>
using Enum = Optional<EnumItem<E>>;
using Number = Optional<Integer>;
using Texts = Optional<TextListItem>;
using Tabs = Optional<ListOf<EnumItem<TabType>>>;

// The stored keys, in field order.
const Field<LocalPrefEntity> kFields[] = {
    field<&LocalPrefEntity::themeMode, Enum<ThemeMode>>("themeMode", "theme_mode"),
    field<&LocalPrefEntity::calendarTypeIndex, Number>("calendarTypeIndex", "calendar_type_index"),
    field<&LocalPrefEntity::initialCalendarScale, Real>("initialCalendarScale", "initial_calendar_scale"),
    field<&LocalPrefEntity::devicePixelRatio, Real>("devicePixelRatio", "device_pixel_ratio"),
    field<&LocalPrefEntity::lastUsedCalendarIds, Texts>("lastUsedCalendarIds", "last_used_calendar_ids"),
    field<&LocalPrefEntity::calendarOAuths, Accounts>("calendarOAuths", "calendar_o_auths"),
    field<&LocalPrefEntity::mailOAuths, Accounts>("mailOAuths", "mail_o_auths"),
    field<&LocalPrefEntity::messengerOAuths, Accounts>("messengerOAuths", "messenger_o_auths"),
    field<&LocalPrefEntity::excludedCalendarIds, Texts>("excludedCalendarIds", "excluded_calendar_ids"),
    field<&LocalPrefEntity::frequentlyUsedEmojiIds, Texts>("frequentlyUsedEmojiIds", "frequently_used_emoji_ids"),
    field<&LocalPrefEntity::isMessageIntegrationTutorialCompleted, Flag>("isMessageIntegrationTutorialCompleted", "is_message_integration_tutorial_completed"),
    field<&LocalPrefEntity::notificationPayload, Optional<MapOf<TextItem>>>("notificationPayload", "notification_payload"),
    field<&LocalPrefEntity::mailSidebarWidth, Real>("mailSidebarWidth", "mail_sidebar_width"),
    field<&LocalPrefEntity::mailListWidth, Real>("mailListWidth", "mail_list_width"),
    field<&LocalPrefEntity::messageChannelWidth, Real>("messageChannelWidth", "message_channel_width"),
    field<&LocalPrefEntity::messageReplyWidth, Real>("messageReplyWidth", "message_reply_width"),
    field<&LocalPrefEntity::tabBarDisplayType, Enum<TabBarDisplayType>>("tabBarDisplayType", "tab_bar_display_type"),
    field<&LocalPrefEntity::inboxListWidth, Real>("inboxListWidth", "inbox_list_width"),
    field<&LocalPrefEntity::inboxCalendarTypeIndex, Number>("inboxCalendarTypeIndex", "inbox_calendar_type_index"),
    field<&LocalPrefEntity::inboxExcludedCalendarIds, Texts>("inboxExcludedCalendarIds", "inbox_excluded_calendar_ids"),
    field<&LocalPrefEntity::inboxInitialCalendarScale, Real>("inboxInitialCalendarScale", "inbox_initial_calendar_scale"),
    field<&LocalPrefEntity::showTasksOnHomeTab, Flag>("showTasksOnHomeTab", "show_tasks_on_home_tab"),
    field<&LocalPrefEntity::hiddenTaskColorsOnHomeTab, Texts>("hiddenTaskColorsOnHomeTab", "hidden_task_colors_on_home_tab"),
    field<&LocalPrefEntity::inboxLastCreateEventType, Enum<InboxLastCreateEventType>>("inboxLastCreateEventType", "inbox_last_create_event_type"),
    field<&LocalPrefEntity::showTaskNotification, Flag>("showTaskNotification", "show_task_notification"),
    field<&LocalPrefEntity::showCalendarNotifications, Optional<MapOf<FlagItem>>>("showCalendarNotifications", "show_calendar_notifications"),
    field<&LocalPrefEntity::mailNotificationFilterTypes, Optional<MapOf<EnumItem<MailNotificationFilterType>>>>("mailNotificationFilterTypes", "mail_notification_filter_types"),
    field<&LocalPrefEntity::mailNotificationFilterLabelIds, Optional<MapOf<TextListItem>>>("mailNotificationFilterLabelIds", "mail_notification_filter_label_ids"),
    field<&LocalPrefEntity::messageDmNotificationFilterTypes, Optional<MapOf<EnumItem<MessagNotificationFilterType>>>>("messageDmNotificationFilterTypes", "message_dm_notification_filter_types"),
    field<&LocalPrefEntity::messageChannelNotificationFilterTypes, Optional<MapOf<EnumItem<MessagNotificationFilterType>>>>("messageChannelNotificationFilterTypes", "message_channel_notification_filter_types"),
    field<&LocalPrefEntity::allDayPanelExpanded, Flag>("allDayPanelExpanded", "all_day_panel_expanded"),
    field<&LocalPrefEntity::desktopTabValuesV2, Tabs>("desktopTabValuesV2", "desktop_tab_values_v2"),
    field<&LocalPrefEntity::mobileTabValuesV2, Tabs>("mobileTabValuesV2", "mobile_tab_values_v2"),
    field<&LocalPrefEntity::taskSidebarWidth, Real>("taskSidebarWidth", "task_sidebar_width"),
    field<&LocalPrefEntity::taskDetailWidth, Real>("taskDetailWidth", "task_detail_width"),
    field<&LocalPrefEntity::hourlyWage, Real>("hourlyWage", "hourly_wage"),
    field<&LocalPrefEntity::totalSavedTime, Real>("totalSavedTime", "total_saved_time"),
    field<&LocalPrefEntity::googleConnectionSyncToken, Optional<MapOf<NullableTextItem>>>("googleConnectionSyncToken", "google_connection_sync_token"),
    field<&LocalPrefEntity::quickLinks, Optional<ListOf<MapOf<NullableTextItem>>>>("quickLinks", "quick_links"),
    field<&LocalPrefEntity::hideUnreadIndicator, Flag>("hideUnreadIndicator", "hide_unread_indicator"),
    field<&LocalPrefEntity::inboxSuggestionSortType, Enum<InboxSuggestionSortType>>("inboxSuggestionSortType", "inbox_suggestion_sort_type"),
    field<&LocalPrefEntity::inboxSuggestionFilterType, Enum<InboxSuggestionFilterType>>("inboxSuggestionFilterType", "inbox_suggestion_filter_type"),
    field<&LocalPrefEntity::createTaskFromMailTutorialDone, Flag>("createTaskFromMailTutorialDone", "create_task_from_mail_tutorial_done"),
    field<&LocalPrefEntity::lastTimeSavedViewType, Enum<TimeSavedViewType>>("lastTimeSavedViewType", "last_time_saved_view_type"),
    field<&LocalPrefEntity::lastOpenedChatChannelId, Text>("lastOpenedChatChannelId", "last_opened_chat_channel_id"),
    field<&LocalPrefEntity::oAuthDisconnectedIgnored, Flag>("oAuthDisconnectedIgnored", "o_auth_disconnected_ignored"),
    field<&LocalPrefEntity::textScaler, Real>("textScaler", "text_scaler"),
    field<&LocalPrefEntity::defaultTimezone, Text>("defaultTimezone", "default_timezone"),
    field<&LocalPrefEntity::secondaryTimezone, Text>("secondaryTimezone", "secondary_timezone"),
    field<&LocalPrefEntity::homeDefaultTimezone, Text>("homeDefaultTimezone", "home_default_timezone"),
    field<&LocalPrefEntity::homeSecondaryTimezone, Text>("homeSecondaryTimezone", "home_secondary_timezone"),
};

} // namespace

QString LocalPrefEntity::toString() const
{
    return printFields<LocalPrefEntity>("LocalPrefEntity", kFields, *this);
}

size_t qHash(const LocalPrefEntity &p, size_t seed) noexcept
{
    size_t hash = hashFields(seed, p.themeMode, p.calendarTypeIndex, p.initialCalendarScale, p.devicePixelRatio,
                             p.lastUsedCalendarIds, p.calendarOAuths, p.mailOAuths, p.messengerOAuths,
                             p.excludedCalendarIds, p.frequentlyUsedEmojiIds, p.isMessageIntegrationTutorialCompleted,
                             p.notificationPayload, p.mailSidebarWidth, p.mailListWidth, p.messageChannelWidth,
                             p.messageReplyWidth, p.tabBarDisplayType, p.inboxListWidth, p.inboxCalendarTypeIndex,
                             p.inboxExcludedCalendarIds, p.inboxInitialCalendarScale, p.showTasksOnHomeTab,
                             p.hiddenTaskColorsOnHomeTab, p.inboxLastCreateEventType, p.showTaskNotification);
    return hashFields(hash, p.showCalendarNotifications, p.mailNotificationFilterTypes,
                      p.mailNotificationFilterLabelIds, p.messageDmNotificationFilterTypes,
                      p.messageChannelNotificationFilterTypes, p.allDayPanelExpanded, p.desktopTabValuesV2,
                      p.mobileTabValuesV2, p.taskSidebarWidth, p.taskDetailWidth, p.hourlyWage, p.totalSavedTime,
                      p.googleConnectionSyncToken, p.quickLinks, p.hideUnreadIndicator, p.inboxSuggestionSortType,
                      p.inboxSuggestionFilterType, p.createTaskFromMailTutorialDone, p.lastTimeSavedViewType,
                      p.lastOpenedChatChannelId, p.oAuthDisconnectedIgnored, p.textScaler, p.defaultTimezone,
                      p.secondaryTimezone, p.homeDefaultTimezone, p.homeSecondaryTimezone);
}

LocalPrefEntity localPrefEntityFromJson(const QJsonObject &json)
{
    LocalPrefEntity prefs;
    readFields<LocalPrefEntity>(kFields, json, prefs);
    return prefs;
}

PartialLocalPref readLocalPrefEntityPartially(const QJsonObject &json)
{
    PartialLocalPref result;
    readFields<LocalPrefEntity>(kFields, json, result.record, &result.problems);
    return result;
}

QJsonObject localPrefEntityToJson(const LocalPrefEntity &prefs)
{
    return writeFields<LocalPrefEntity>(kFields, prefs);
}

namespace {

// Sample workspace logos; addresses of the backend's public "logo" bucket.
const QString kDemoLogoBase = QStringLiteral("https://backend.quorin.example/storage/v1/object/public/logo/");

OAuthEntity demoAccount(const QString &email, OAuthType type)
{
    OAuthEntity account;
    account.email = email;
    account.type = type;
    return account;
}

OAuthEntity demoSlackAccount(const QString &teamId, const QString &teamName, const QString &domain,
                             const QString &logoFile)
{
    OAuthEntity account = demoAccount(QLatin1String(kDemoGoogleAccountEmail), OAuthType::slack);
    SlackMessageTeamIconEntity icon;
    icon.image_44 = kDemoLogoBase + logoFile;
    icon.image_132 = kDemoLogoBase + logoFile;
    SlackMessageTeamEntity team;
    team.id = teamId;
    team.name = teamName;
    team.domain = domain;
    team.email_domain = domain + QStringLiteral(".example");
    team.avatar_base_url = QStringLiteral("https://avatars.") + domain + QStringLiteral(".example/");
    team.enterprise_id = QStringLiteral("E") + teamId.mid(1);
    team.enterprise_name = teamName;
    team.isVerified = true;
    team.icon = icon;
    account.team = MessageTeamEntity{team};
    return account;
}

} // namespace

const LocalPrefEntity &demoLocalPrefs()
{
    static const LocalPrefEntity prefs = [] {
        const QList<OAuthEntity> accounts{
            demoAccount(QLatin1String(kDemoGoogleAccountEmail), OAuthType::google),
            demoAccount(QLatin1String(kDemoMicrosoftAccountEmail), OAuthType::microsoft),
        };
        LocalPrefEntity p;
        p.calendarOAuths = accounts;
        p.mailOAuths = accounts;
        p.messengerOAuths = QList<OAuthEntity>{
            // The chat tab's sample workspace is this first one.
            demoSlackAccount(QStringLiteral("T0DEMO"), QStringLiteral("Quorin"), QStringLiteral("quorin"),
                             QStringLiteral("quorin_workspace.png")),
            demoSlackAccount(QStringLiteral("TDEMOBRINVAULT"), QStringLiteral("Brinvault"),
                             QStringLiteral("brinvault"), QStringLiteral("brinvault_workspace.png")),
        };
        p.isMessageIntegrationTutorialCompleted = true;
        p.createTaskFromMailTutorialDone = true;
        return p;
    }();
    return prefs;
}

} // namespace quorin
