#include "app/features/auth/data/local_pref_entity.h"

#include "app/core/record/record_fields.h"
#include "app/features/auth/data/user_entity.h"

#include <QLocale>

namespace quorin {

namespace {

using namespace record;

const QString kThemeMode = QStringLiteral("theme_mode");
const QString kCalendarTypeIndex = QStringLiteral("calendar_type_index");
const QString kInitialCalendarScale = QStringLiteral("initial_calendar_scale");
const QString kDevicePixelRatio = QStringLiteral("device_pixel_ratio");
const QString kLastUsedCalendarIds = QStringLiteral("last_used_calendar_ids");
const QString kCalendarOAuths = QStringLiteral("calendar_o_auths");
const QString kMailOAuths = QStringLiteral("mail_o_auths");
const QString kMessengerOAuths = QStringLiteral("messenger_o_auths");
const QString kExcludedCalendarIds = QStringLiteral("excluded_calendar_ids");
const QString kFrequentlyUsedEmojiIds = QStringLiteral("frequently_used_emoji_ids");
const QString kIsMessageIntegrationTutorialCompleted = QStringLiteral("is_message_integration_tutorial_completed");
const QString kNotificationPayload = QStringLiteral("notification_payload");
const QString kMailSidebarWidth = QStringLiteral("mail_sidebar_width");
const QString kMailListWidth = QStringLiteral("mail_list_width");
const QString kMessageChannelWidth = QStringLiteral("message_channel_width");
const QString kMessageReplyWidth = QStringLiteral("message_reply_width");
const QString kTabBarDisplayType = QStringLiteral("tab_bar_display_type");
const QString kInboxListWidth = QStringLiteral("inbox_list_width");
const QString kInboxCalendarTypeIndex = QStringLiteral("inbox_calendar_type_index");
const QString kInboxExcludedCalendarIds = QStringLiteral("inbox_excluded_calendar_ids");
const QString kInboxInitialCalendarScale = QStringLiteral("inbox_initial_calendar_scale");
const QString kShowTasksOnHomeTab = QStringLiteral("show_tasks_on_home_tab");
const QString kHiddenTaskColorsOnHomeTab = QStringLiteral("hidden_task_colors_on_home_tab");
const QString kInboxLastCreateEventType = QStringLiteral("inbox_last_create_event_type");
const QString kShowTaskNotification = QStringLiteral("show_task_notification");
const QString kShowCalendarNotifications = QStringLiteral("show_calendar_notifications");
const QString kMailNotificationFilterTypes = QStringLiteral("mail_notification_filter_types");
const QString kMailNotificationFilterLabelIds = QStringLiteral("mail_notification_filter_label_ids");
const QString kMessageDmNotificationFilterTypes = QStringLiteral("message_dm_notification_filter_types");
const QString kMessageChannelNotificationFilterTypes = QStringLiteral("message_channel_notification_filter_types");
const QString kAllDayPanelExpanded = QStringLiteral("all_day_panel_expanded");
const QString kDesktopTabValuesV2 = QStringLiteral("desktop_tab_values_v2");
const QString kMobileTabValuesV2 = QStringLiteral("mobile_tab_values_v2");
const QString kTaskSidebarWidth = QStringLiteral("task_sidebar_width");
const QString kTaskDetailWidth = QStringLiteral("task_detail_width");
const QString kHourlyWage = QStringLiteral("hourly_wage");
const QString kTotalSavedTime = QStringLiteral("total_saved_time");
const QString kGoogleConnectionSyncToken = QStringLiteral("google_connection_sync_token");
const QString kQuickLinks = QStringLiteral("quick_links");
const QString kHideUnreadIndicator = QStringLiteral("hide_unread_indicator");
const QString kInboxSuggestionSortType = QStringLiteral("inbox_suggestion_sort_type");
const QString kInboxSuggestionFilterType = QStringLiteral("inbox_suggestion_filter_type");
const QString kCreateTaskFromMailTutorialDone = QStringLiteral("create_task_from_mail_tutorial_done");
const QString kLastTimeSavedViewType = QStringLiteral("last_time_saved_view_type");
const QString kLastOpenedChatChannelId = QStringLiteral("last_opened_chat_channel_id");
const QString kOAuthDisconnectedIgnored = QStringLiteral("o_auth_disconnected_ignored");
const QString kTextScaler = QStringLiteral("text_scaler");
const QString kDefaultTimezone = QStringLiteral("default_timezone");
const QString kSecondaryTimezone = QStringLiteral("secondary_timezone");
const QString kHomeDefaultTimezone = QStringLiteral("home_default_timezone");
const QString kHomeSecondaryTimezone = QStringLiteral("home_secondary_timezone");

// Reads the fields of one stored record. Without a problem list any error propagates (the
// strict read); with one, each field, and each account of an account list, that fails is
// left out and noted.
class Reader {
public:
    Reader(const QJsonObject &json, QStringList *problems) : m_json(json), m_problems(problems) {}

    template <typename Read>
    void field(Read read)
    {
        guarded(read);
    }

    std::optional<QList<OAuthEntity>> accounts(const QString &key)
    {
        const QJsonValue value = m_json.value(key);
        if (isAbsent(value))
            return std::nullopt;
        const QJsonArray array = arrayFrom(value, key);
        QList<OAuthEntity> list;
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString where = itemPath(key, i);
            guarded([&] {
                const QJsonObject object = objectFrom(array.at(i), where);
                list.append(inContext(where, [&] { return oAuthEntityFromJson(object); }));
            });
        }
        return list;
    }

    const QJsonObject &json() const { return m_json; }

private:
    template <typename Read>
    void guarded(Read read)
    {
        if (!m_problems) {
            read();
            return;
        }
        try {
            read();
        } catch (const Error &error) {
            m_problems->append(error.message());
        }
    }

    const QJsonObject &m_json;
    QStringList *m_problems;
};

std::optional<QStringList> optionalStrings(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return std::nullopt;
    return stringListFrom(value, key);
}

void readFields(Reader &r, LocalPrefEntity &p)
{
    const QJsonObject &j = r.json();
    using json::optionalBool;
    using json::optionalDouble;
    using json::optionalString;
    const auto text = [](const QJsonValue &value, const QString &where) -> QString { return stringFrom(value, where); };

    r.field([&] { p.themeMode = optionalEnum<ThemeMode>(j, kThemeMode); });
    r.field([&] { p.calendarTypeIndex = json::optionalInt(j, kCalendarTypeIndex); });
    r.field([&] { p.initialCalendarScale = optionalDouble(j, kInitialCalendarScale); });
    r.field([&] { p.devicePixelRatio = optionalDouble(j, kDevicePixelRatio); });
    r.field([&] { p.lastUsedCalendarIds = optionalStrings(j, kLastUsedCalendarIds); });
    r.field([&] { p.calendarOAuths = r.accounts(kCalendarOAuths); });
    r.field([&] { p.mailOAuths = r.accounts(kMailOAuths); });
    r.field([&] { p.messengerOAuths = r.accounts(kMessengerOAuths); });
    r.field([&] { p.excludedCalendarIds = optionalStrings(j, kExcludedCalendarIds); });
    r.field([&] { p.frequentlyUsedEmojiIds = optionalStrings(j, kFrequentlyUsedEmojiIds); });
    r.field([&] { p.isMessageIntegrationTutorialCompleted = optionalBool(j, kIsMessageIntegrationTutorialCompleted); });
    r.field([&] { p.notificationPayload = record::optionalMap(j, kNotificationPayload, text); });
    r.field([&] { p.mailSidebarWidth = optionalDouble(j, kMailSidebarWidth); });
    r.field([&] { p.mailListWidth = optionalDouble(j, kMailListWidth); });
    r.field([&] { p.messageChannelWidth = optionalDouble(j, kMessageChannelWidth); });
    r.field([&] { p.messageReplyWidth = optionalDouble(j, kMessageReplyWidth); });
    r.field([&] { p.tabBarDisplayType = optionalEnum<TabBarDisplayType>(j, kTabBarDisplayType); });
    r.field([&] { p.inboxListWidth = optionalDouble(j, kInboxListWidth); });
    r.field([&] { p.inboxCalendarTypeIndex = json::optionalInt(j, kInboxCalendarTypeIndex); });
    r.field([&] { p.inboxExcludedCalendarIds = optionalStrings(j, kInboxExcludedCalendarIds); });
    r.field([&] { p.inboxInitialCalendarScale = optionalDouble(j, kInboxInitialCalendarScale); });
    r.field([&] { p.showTasksOnHomeTab = optionalBool(j, kShowTasksOnHomeTab); });
    r.field([&] { p.hiddenTaskColorsOnHomeTab = optionalStrings(j, kHiddenTaskColorsOnHomeTab); });
    r.field([&] { p.inboxLastCreateEventType = optionalEnum<InboxLastCreateEventType>(j, kInboxLastCreateEventType); });
    r.field([&] { p.showTaskNotification = optionalBool(j, kShowTaskNotification); });
    r.field([&] { p.showCalendarNotifications = record::optionalMap(j, kShowCalendarNotifications, boolFrom); });
    r.field([&] {
        p.mailNotificationFilterTypes =
            record::optionalMap(j, kMailNotificationFilterTypes, enumFrom<MailNotificationFilterType>);
    });
    r.field([&] { p.mailNotificationFilterLabelIds = record::optionalMap(j, kMailNotificationFilterLabelIds, stringListFrom); });
    r.field([&] {
        p.messageDmNotificationFilterTypes =
            record::optionalMap(j, kMessageDmNotificationFilterTypes, enumFrom<MessagNotificationFilterType>);
    });
    r.field([&] {
        p.messageChannelNotificationFilterTypes =
            record::optionalMap(j, kMessageChannelNotificationFilterTypes, enumFrom<MessagNotificationFilterType>);
    });
    r.field([&] { p.allDayPanelExpanded = optionalBool(j, kAllDayPanelExpanded); });
    r.field([&] { p.desktopTabValuesV2 = record::optionalList(j, kDesktopTabValuesV2, enumFrom<TabType>); });
    r.field([&] { p.mobileTabValuesV2 = record::optionalList(j, kMobileTabValuesV2, enumFrom<TabType>); });
    r.field([&] { p.taskSidebarWidth = optionalDouble(j, kTaskSidebarWidth); });
    r.field([&] { p.taskDetailWidth = optionalDouble(j, kTaskDetailWidth); });
    r.field([&] { p.hourlyWage = optionalDouble(j, kHourlyWage); });
    r.field([&] { p.totalSavedTime = optionalDouble(j, kTotalSavedTime); });
    r.field([&] { p.googleConnectionSyncToken = record::optionalMap(j, kGoogleConnectionSyncToken, nullableStringFrom); });
    r.field([&] { p.quickLinks = record::optionalList(j, kQuickLinks, nullableStringMapFrom); });
    r.field([&] { p.hideUnreadIndicator = optionalBool(j, kHideUnreadIndicator); });
    r.field([&] { p.inboxSuggestionSortType = optionalEnum<InboxSuggestionSortType>(j, kInboxSuggestionSortType); });
    r.field([&] { p.inboxSuggestionFilterType = optionalEnum<InboxSuggestionFilterType>(j, kInboxSuggestionFilterType); });
    r.field([&] { p.createTaskFromMailTutorialDone = optionalBool(j, kCreateTaskFromMailTutorialDone); });
    r.field([&] { p.lastTimeSavedViewType = optionalEnum<TimeSavedViewType>(j, kLastTimeSavedViewType); });
    r.field([&] { p.lastOpenedChatChannelId = optionalString(j, kLastOpenedChatChannelId); });
    r.field([&] { p.oAuthDisconnectedIgnored = optionalBool(j, kOAuthDisconnectedIgnored); });
    r.field([&] { p.textScaler = optionalDouble(j, kTextScaler); });
    r.field([&] { p.defaultTimezone = optionalString(j, kDefaultTimezone); });
    r.field([&] { p.secondaryTimezone = optionalString(j, kSecondaryTimezone); });
    r.field([&] { p.homeDefaultTimezone = optionalString(j, kHomeDefaultTimezone); });
    r.field([&] { p.homeSecondaryTimezone = optionalString(j, kHomeSecondaryTimezone); });
}

QString real(const std::optional<double> &value)
{
    return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest) : QStringLiteral("null");
}

QString printAccounts(const std::optional<QList<OAuthEntity>> &accounts)
{
    return printableOptional(accounts, [](const QList<OAuthEntity> &list) -> QString {
        return printableList(list, [](const OAuthEntity &account) -> QString { return account.toString(); });
    });
}

template <typename V, typename Print>
QString printMap(const std::optional<QMap<QString, V>> &map, Print print)
{
    return printableOptional(map, [&](const QMap<QString, V> &entries) -> QString { return printableMap(entries, print); });
}

QString same(const QString &value)
{
    return value;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

template <typename E>
QString enumText(E value)
{
    return enumToString(value);
}

QString printTabs(const std::optional<QList<TabType>> &tabs)
{
    return printableOptional(tabs, [](const QList<TabType> &list) -> QString {
        return printableList(list, enumText<TabType>);
    });
}

} // namespace

QString LocalPrefEntity::toString() const
{
    using json::printable;
    QString out = QStringLiteral("LocalPrefEntity(themeMode: ") + printableEnum(themeMode);
    const auto field = [&out](const char *label, const QString &value) {
        out += QStringLiteral(", ") + QLatin1String(label) + QStringLiteral(": ") + value;
    };
    field("calendarTypeIndex", printable(calendarTypeIndex));
    field("initialCalendarScale", real(initialCalendarScale));
    field("devicePixelRatio", real(devicePixelRatio));
    field("lastUsedCalendarIds", printableStrings(lastUsedCalendarIds));
    field("calendarOAuths", printAccounts(calendarOAuths));
    field("mailOAuths", printAccounts(mailOAuths));
    field("messengerOAuths", printAccounts(messengerOAuths));
    field("excludedCalendarIds", printableStrings(excludedCalendarIds));
    field("frequentlyUsedEmojiIds", printableStrings(frequentlyUsedEmojiIds));
    field("isMessageIntegrationTutorialCompleted", printable(isMessageIntegrationTutorialCompleted));
    field("notificationPayload", printMap(notificationPayload, same));
    field("mailSidebarWidth", real(mailSidebarWidth));
    field("mailListWidth", real(mailListWidth));
    field("messageChannelWidth", real(messageChannelWidth));
    field("messageReplyWidth", real(messageReplyWidth));
    field("tabBarDisplayType", printableEnum(tabBarDisplayType));
    field("inboxListWidth", real(inboxListWidth));
    field("inboxCalendarTypeIndex", printable(inboxCalendarTypeIndex));
    field("inboxExcludedCalendarIds", printableStrings(inboxExcludedCalendarIds));
    field("inboxInitialCalendarScale", real(inboxInitialCalendarScale));
    field("showTasksOnHomeTab", printable(showTasksOnHomeTab));
    field("hiddenTaskColorsOnHomeTab", printableStrings(hiddenTaskColorsOnHomeTab));
    field("inboxLastCreateEventType", printableEnum(inboxLastCreateEventType));
    field("showTaskNotification", printable(showTaskNotification));
    field("showCalendarNotifications", printMap(showCalendarNotifications, flag));
    field("mailNotificationFilterTypes", printMap(mailNotificationFilterTypes, enumText<MailNotificationFilterType>));
    field("mailNotificationFilterLabelIds", printMap(mailNotificationFilterLabelIds, [](const QStringList &ids) -> QString {
              return printableList(ids, same);
          }));
    field("messageDmNotificationFilterTypes",
          printMap(messageDmNotificationFilterTypes, enumText<MessagNotificationFilterType>));
    field("messageChannelNotificationFilterTypes",
          printMap(messageChannelNotificationFilterTypes, enumText<MessagNotificationFilterType>));
    field("allDayPanelExpanded", printable(allDayPanelExpanded));
    field("desktopTabValuesV2", printTabs(desktopTabValuesV2));
    field("mobileTabValuesV2", printTabs(mobileTabValuesV2));
    field("taskSidebarWidth", real(taskSidebarWidth));
    field("taskDetailWidth", real(taskDetailWidth));
    field("hourlyWage", real(hourlyWage));
    field("totalSavedTime", real(totalSavedTime));
    field("googleConnectionSyncToken", printMap(googleConnectionSyncToken, printableText));
    field("quickLinks", printableQuickLinks(quickLinks));
    field("hideUnreadIndicator", printable(hideUnreadIndicator));
    field("inboxSuggestionSortType", printableEnum(inboxSuggestionSortType));
    field("inboxSuggestionFilterType", printableEnum(inboxSuggestionFilterType));
    field("createTaskFromMailTutorialDone", printable(createTaskFromMailTutorialDone));
    field("lastTimeSavedViewType", printableEnum(lastTimeSavedViewType));
    field("lastOpenedChatChannelId", printable(lastOpenedChatChannelId));
    field("oAuthDisconnectedIgnored", printable(oAuthDisconnectedIgnored));
    field("textScaler", real(textScaler));
    field("defaultTimezone", printable(defaultTimezone));
    field("secondaryTimezone", printable(secondaryTimezone));
    field("homeDefaultTimezone", printable(homeDefaultTimezone));
    field("homeSecondaryTimezone", printable(homeSecondaryTimezone));
    return out + QLatin1Char(')');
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
    Reader reader(json, nullptr);
    readFields(reader, prefs);
    return prefs;
}

PartialLocalPref readLocalPrefEntityPartially(const QJsonObject &json)
{
    PartialLocalPref result;
    Reader reader(json, &result.problems);
    readFields(reader, result.record);
    return result;
}

QJsonObject localPrefEntityToJson(const LocalPrefEntity &p)
{
    using json::putOptional;
    const auto same = [](const auto &value) { return value; };
    const auto name = [](auto value) -> QJsonValue { return enumName(value); };
    const auto strings = [](QJsonObject &json, const QString &key, const std::optional<QStringList> &list) {
        if (list)
            json.insert(key, toJsonArray(*list));
    };
    const auto nullableText = [](const std::optional<QString> &value) -> QJsonValue {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };

    QJsonObject j;
    putEnum(j, kThemeMode, p.themeMode);
    putOptional(j, kCalendarTypeIndex, p.calendarTypeIndex);
    putOptional(j, kInitialCalendarScale, p.initialCalendarScale);
    putOptional(j, kDevicePixelRatio, p.devicePixelRatio);
    strings(j, kLastUsedCalendarIds, p.lastUsedCalendarIds);
    putList(j, kCalendarOAuths, p.calendarOAuths, oAuthEntityToJson);
    putList(j, kMailOAuths, p.mailOAuths, oAuthEntityToJson);
    putList(j, kMessengerOAuths, p.messengerOAuths, oAuthEntityToJson);
    strings(j, kExcludedCalendarIds, p.excludedCalendarIds);
    strings(j, kFrequentlyUsedEmojiIds, p.frequentlyUsedEmojiIds);
    putOptional(j, kIsMessageIntegrationTutorialCompleted, p.isMessageIntegrationTutorialCompleted);
    putMap(j, kNotificationPayload, p.notificationPayload, same);
    putOptional(j, kMailSidebarWidth, p.mailSidebarWidth);
    putOptional(j, kMailListWidth, p.mailListWidth);
    putOptional(j, kMessageChannelWidth, p.messageChannelWidth);
    putOptional(j, kMessageReplyWidth, p.messageReplyWidth);
    putEnum(j, kTabBarDisplayType, p.tabBarDisplayType);
    putOptional(j, kInboxListWidth, p.inboxListWidth);
    putOptional(j, kInboxCalendarTypeIndex, p.inboxCalendarTypeIndex);
    strings(j, kInboxExcludedCalendarIds, p.inboxExcludedCalendarIds);
    putOptional(j, kInboxInitialCalendarScale, p.inboxInitialCalendarScale);
    putOptional(j, kShowTasksOnHomeTab, p.showTasksOnHomeTab);
    strings(j, kHiddenTaskColorsOnHomeTab, p.hiddenTaskColorsOnHomeTab);
    putEnum(j, kInboxLastCreateEventType, p.inboxLastCreateEventType);
    putOptional(j, kShowTaskNotification, p.showTaskNotification);
    putMap(j, kShowCalendarNotifications, p.showCalendarNotifications, same);
    putMap(j, kMailNotificationFilterTypes, p.mailNotificationFilterTypes, name);
    putMap(j, kMailNotificationFilterLabelIds, p.mailNotificationFilterLabelIds, toJsonArray);
    putMap(j, kMessageDmNotificationFilterTypes, p.messageDmNotificationFilterTypes, name);
    putMap(j, kMessageChannelNotificationFilterTypes, p.messageChannelNotificationFilterTypes, name);
    putOptional(j, kAllDayPanelExpanded, p.allDayPanelExpanded);
    putList(j, kDesktopTabValuesV2, p.desktopTabValuesV2, name);
    putList(j, kMobileTabValuesV2, p.mobileTabValuesV2, name);
    putOptional(j, kTaskSidebarWidth, p.taskSidebarWidth);
    putOptional(j, kTaskDetailWidth, p.taskDetailWidth);
    putOptional(j, kHourlyWage, p.hourlyWage);
    putOptional(j, kTotalSavedTime, p.totalSavedTime);
    putMap(j, kGoogleConnectionSyncToken, p.googleConnectionSyncToken, nullableText);
    putList(j, kQuickLinks, p.quickLinks, toJsonObject);
    putOptional(j, kHideUnreadIndicator, p.hideUnreadIndicator);
    putEnum(j, kInboxSuggestionSortType, p.inboxSuggestionSortType);
    putEnum(j, kInboxSuggestionFilterType, p.inboxSuggestionFilterType);
    putOptional(j, kCreateTaskFromMailTutorialDone, p.createTaskFromMailTutorialDone);
    putEnum(j, kLastTimeSavedViewType, p.lastTimeSavedViewType);
    putOptional(j, kLastOpenedChatChannelId, p.lastOpenedChatChannelId);
    putOptional(j, kOAuthDisconnectedIgnored, p.oAuthDisconnectedIgnored);
    putOptional(j, kTextScaler, p.textScaler);
    putOptional(j, kDefaultTimezone, p.defaultTimezone);
    putOptional(j, kSecondaryTimezone, p.secondaryTimezone);
    putOptional(j, kHomeDefaultTimezone, p.homeDefaultTimezone);
    putOptional(j, kHomeSecondaryTimezone, p.homeSecondaryTimezone);
    return j;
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
            demoSlackAccount(QStringLiteral("TDEMOQUORIN"), QStringLiteral("Quorin"), QStringLiteral("quorin"),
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
