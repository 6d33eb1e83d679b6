#include "app/features/auth/data/user_entity.h"

#include "app/core/colors.h"
#include "app/core/record/record_fields.h"

namespace quorin {

namespace {

using namespace record;

// JSON keys of the "users" table, in field order.
const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kEmail = QStringLiteral("email");
const QString kAvatarUrl = QStringLiteral("avatar_url");
const QString kCreatedAt = QStringLiteral("created_at");
const QString kUpdatedAt = QStringLiteral("updated_at");
const QString kBadge = QStringLiteral("badge");
const QString kMailColors = QStringLiteral("mail_colors");
const QString kMailSignatures = QStringLiteral("mail_signatures");
const QString kDefaultSignatures = QStringLiteral("default_signatures");
const QString kMailInboxFilterTypes = QStringLiteral("mail_inbox_filter_types");
const QString kMailInboxFilterLabelIds = QStringLiteral("mail_inbox_filter_label_ids");
const QString kMessageDmInboxFilterTypes = QStringLiteral("message_dm_inbox_filter_types");
const QString kMessageChannelInboxFilterTypes = QStringLiteral("message_channel_inbox_filter_types");
const QString kTaskColorHex = QStringLiteral("task_color_hex");
const QString kTaskDefaultDurationInMinutes = QStringLiteral("task_default_duration_in_minutes");
const QString kInboxCalendarDoubleClickActionType = QStringLiteral("inbox_calendar_double_click_action_type");
const QString kInboxCalendarDragActionType = QStringLiteral("inbox_calendar_drag_action_type");
const QString kInboxFloatingButtonActionType = QStringLiteral("inbox_floating_button_action_type");
const QString kDefaultTaskReminderType = QStringLiteral("default_task_reminder_type");
const QString kDefaultAllDayTaskReminderType = QStringLiteral("default_all_day_task_reminder_type");
const QString kCompletedTaskOptionType = QStringLiteral("completed_task_option_type");
const QString kHomeCalendarWeekViewStartWeekday = QStringLiteral("home_calendar_week_view_start_weekday");
const QString kHomeCalendarDefaultCalendarId = QStringLiteral("home_calendar_default_calendar_id");
const QString kHomeCalendarDefaultDurationInMinutes = QStringLiteral("home_calendar_default_duration_in_minutes");
const QString kShowUnreadChannelsOnly = QStringLiteral("show_unread_channels_only");
const QString kShowUnreadDmsOnly = QStringLiteral("show_unread_dms_only");
const QString kSortChannelType = QStringLiteral("sort_channel_type");
const QString kExcludedChannelIds = QStringLiteral("excluded_channel_ids");
const QString kMailSwipeRightActionType = QStringLiteral("mail_swipe_right_action_type");
const QString kMailSwipeLeftActionType = QStringLiteral("mail_swipe_left_action_type");
const QString kMailContentThemeType = QStringLiteral("mail_content_theme_type");
const QString kFirstDayOfWeek = QStringLiteral("first_day_of_week");
const QString kWeekViewStartWeekday = QStringLiteral("week_view_start_weekday");
const QString kDefaultDurationInMinutes = QStringLiteral("default_duration_in_minutes");
const QString kDefaultCalendarId = QStringLiteral("default_calendar_id");
const QString kLastGmailHistoryIds = QStringLiteral("last_gmail_history_ids");
const QString kUpdateChannel = QStringLiteral("update_channel");
const QString kTaskCompletionSound = QStringLiteral("task_completion_sound");
const QString kMobileAppOpened = QStringLiteral("mobile_app_opened");
const QString kDesktopAppOpened = QStringLiteral("desktop_app_opened");
const QString kQuickLinks = QStringLiteral("quick_links");
const QString kIsAdmin = QStringLiteral("is_admin");
const QString kIncludeConferenceLinkOnHomeTab = QStringLiteral("include_conference_link_on_home_tab");
const QString kIncludeConferenceLinkOnCalendarTab = QStringLiteral("include_conference_link_on_calendar_tab");
const QString kUserTutorialDoneList = QStringLiteral("user_tutorial_done_list");

QString text(const QString &value)
{
    return value;
}

QString number(qint64 value)
{
    return QString::number(value);
}

template <typename E>
QString enumText(E value)
{
    return enumToString(value);
}

template <typename T, typename Print>
QString printMap(const std::optional<QMap<QString, T>> &map, Print print)
{
    return printableOptional(map, [&](const QMap<QString, T> &entries) -> QString { return printableMap(entries, print); });
}

template <typename T, typename Print>
QString printList(const std::optional<QList<T>> &list, Print print)
{
    return printableOptional(list, [&](const QList<T> &items) -> QString { return printableList(items, print); });
}

} // namespace

QString UserEntity::toString() const
{
    using json::printable;
    QString out = QStringLiteral("UserEntity(id: ") + id;
    const auto field = [&out](const char *label, const QString &value) {
        out += QStringLiteral(", ") + QLatin1String(label) + QStringLiteral(": ") + value;
    };
    field("name", printable(name));
    field("email", printable(email));
    field("avatarUrl", printable(avatarUrl));
    field("createdAt", printableTime(createdAt));
    field("updatedAt", printableTime(updatedAt));
    field("badge", printable(badge));
    field("mailColors", printMap(mailColors, text));
    field("mailSignatures", printList(mailSignatures, [](const MailSignatureEntity &s) -> QString { return s.toString(); }));
    field("defaultSignatures", printMap(defaultSignatures, number));
    field("mailInboxFilterTypes", printMap(mailInboxFilterTypes, enumText<MailInboxFilterType>));
    field("mailInboxFilterLabelIds", printMap(mailInboxFilterLabelIds, [](const QStringList &ids) -> QString {
              return printableList(ids, text);
          }));
    field("messageDmInboxFilterTypes", printMap(messageDmInboxFilterTypes, enumText<MessageInboxFilterType>));
    field("messageChannelInboxFilterTypes", printMap(messageChannelInboxFilterTypes, enumText<MessageInboxFilterType>));
    field("taskColorHex", printable(taskColorHex));
    field("taskDefaultDurationInMinutes", printable(taskDefaultDurationInMinutes));
    field("inboxCalendarDoubleClickActionType", printableEnum(inboxCalendarDoubleClickActionType));
    field("inboxCalendarDragActionType", printableEnum(inboxCalendarDragActionType));
    field("inboxFloatingButtonActionType", printableEnum(inboxFloatingButtonActionType));
    field("defaultTaskReminderType", printableEnum(defaultTaskReminderType));
    field("defaultAllDayTaskReminderType", printableEnum(defaultAllDayTaskReminderType));
    field("completedTaskOptionType", printableEnum(completedTaskOptionType));
    field("homeCalendarWeekViewStartWeekday", printable(homeCalendarWeekViewStartWeekday));
    field("homeCalendarDefaultCalendarId", printable(homeCalendarDefaultCalendarId));
    field("homeCalendarDefaultDurationInMinutes", printable(homeCalendarDefaultDurationInMinutes));
    field("showUnreadChannelsOnly", printable(showUnreadChannelsOnly));
    field("showUnreadDmsOnly", printable(showUnreadDmsOnly));
    field("sortChannelType", printableEnum(sortChannelType));
    field("excludedChannelIds", printableStrings(excludedChannelIds));
    field("mailSwipeRightActionType", printableEnum(mailSwipeRightActionType));
    field("mailSwipeLeftActionType", printableEnum(mailSwipeLeftActionType));
    field("mailContentThemeType", printableEnum(mailContentThemeType));
    field("firstDayOfWeek", printable(firstDayOfWeek));
    field("weekViewStartWeekday", printable(weekViewStartWeekday));
    field("defaultDurationInMinutes", printable(defaultDurationInMinutes));
    field("defaultCalendarId", printable(defaultCalendarId));
    field("lastGmailHistoryIds", printMap(lastGmailHistoryIds, text));
    field("updateChannel", printableEnum(updateChannel));
    field("taskCompletionSound", printable(taskCompletionSound));
    field("mobileAppOpened", printable(mobileAppOpened));
    field("desktopAppOpened", printable(desktopAppOpened));
    field("quickLinks", printableQuickLinks(quickLinks));
    field("isAdmin", printable(isAdmin));
    field("includeConferenceLinkOnHomeTab", printable(includeConferenceLinkOnHomeTab));
    field("includeConferenceLinkOnCalendarTab", printable(includeConferenceLinkOnCalendarTab));
    field("userTutorialDoneList", printList(userTutorialDoneList, enumText<UserTutorialType>));
    return out + QLatin1Char(')');
}

size_t qHash(const UserEntity &u, size_t seed) noexcept
{
    size_t hash = hashFields(seed, u.id, u.name, u.email, u.avatarUrl, u.createdAt, u.updatedAt, u.badge,
                             u.mailColors, u.mailSignatures, u.defaultSignatures, u.mailInboxFilterTypes,
                             u.mailInboxFilterLabelIds, u.messageDmInboxFilterTypes,
                             u.messageChannelInboxFilterTypes, u.taskColorHex, u.taskDefaultDurationInMinutes,
                             u.inboxCalendarDoubleClickActionType, u.inboxCalendarDragActionType,
                             u.inboxFloatingButtonActionType, u.defaultTaskReminderType,
                             u.defaultAllDayTaskReminderType, u.completedTaskOptionType);
    return hashFields(hash, u.homeCalendarWeekViewStartWeekday, u.homeCalendarDefaultCalendarId,
                      u.homeCalendarDefaultDurationInMinutes, u.showUnreadChannelsOnly, u.showUnreadDmsOnly,
                      u.sortChannelType, u.excludedChannelIds, u.mailSwipeRightActionType,
                      u.mailSwipeLeftActionType, u.mailContentThemeType, u.firstDayOfWeek, u.weekViewStartWeekday,
                      u.defaultDurationInMinutes, u.defaultCalendarId, u.lastGmailHistoryIds, u.updateChannel,
                      u.taskCompletionSound, u.mobileAppOpened, u.desktopAppOpened, u.quickLinks, u.isAdmin,
                      u.includeConferenceLinkOnHomeTab, u.includeConferenceLinkOnCalendarTab,
                      u.userTutorialDoneList);
}

UserEntity userEntityFromJson(const QJsonObject &json)
{
    using json::optionalBool;
    using json::optionalString;
    const auto string = [](const QJsonValue &value, const QString &where) -> QString { return stringFrom(value, where); };
    const auto integer = [](const QJsonValue &value, const QString &where) -> qint64 { return intFrom(value, where); };

    UserEntity u;
    u.id = json::requireString(json, kId);
    u.name = optionalString(json, kName);
    u.email = optionalString(json, kEmail);
    u.avatarUrl = optionalString(json, kAvatarUrl);
    u.createdAt = optionalDateTime(json, kCreatedAt);
    u.updatedAt = optionalDateTime(json, kUpdatedAt);
    u.badge = json::optionalInt(json, kBadge);
    u.mailColors = record::optionalMap(json, kMailColors, string);
    u.mailSignatures = record::optionalList(json, kMailSignatures, [](const QJsonValue &value, const QString &where) {
        return inContext(where, [&] { return mailSignatureEntityFromJson(objectFrom(value, where)); });
    });
    u.defaultSignatures = record::optionalMap(json, kDefaultSignatures, integer);
    u.mailInboxFilterTypes = record::optionalMap(json, kMailInboxFilterTypes, enumFrom<MailInboxFilterType>);
    u.mailInboxFilterLabelIds = record::optionalMap(json, kMailInboxFilterLabelIds, stringListFrom);
    u.messageDmInboxFilterTypes = record::optionalMap(json, kMessageDmInboxFilterTypes, enumFrom<MessageInboxFilterType>);
    u.messageChannelInboxFilterTypes =
        record::optionalMap(json, kMessageChannelInboxFilterTypes, enumFrom<MessageInboxFilterType>);
    u.taskColorHex = optionalString(json, kTaskColorHex);
    u.taskDefaultDurationInMinutes = json::optionalInt(json, kTaskDefaultDurationInMinutes);
    u.inboxCalendarDoubleClickActionType = optionalEnum<InboxCalendarActionType>(json, kInboxCalendarDoubleClickActionType);
    u.inboxCalendarDragActionType = optionalEnum<InboxCalendarActionType>(json, kInboxCalendarDragActionType);
    u.inboxFloatingButtonActionType = optionalEnum<InboxCalendarActionType>(json, kInboxFloatingButtonActionType);
    u.defaultTaskReminderType = optionalEnum<TaskReminderOptionType>(json, kDefaultTaskReminderType);
    u.defaultAllDayTaskReminderType = optionalEnum<TaskReminderOptionType>(json, kDefaultAllDayTaskReminderType);
    u.completedTaskOptionType = optionalEnum<CompletedTaskOptionType>(json, kCompletedTaskOptionType);
    u.homeCalendarWeekViewStartWeekday = json::optionalInt(json, kHomeCalendarWeekViewStartWeekday);
    u.homeCalendarDefaultCalendarId = optionalString(json, kHomeCalendarDefaultCalendarId);
    u.homeCalendarDefaultDurationInMinutes = json::optionalInt(json, kHomeCalendarDefaultDurationInMinutes);
    u.showUnreadChannelsOnly = optionalBool(json, kShowUnreadChannelsOnly);
    u.showUnreadDmsOnly = optionalBool(json, kShowUnreadDmsOnly);
    u.sortChannelType = optionalEnum<SortChannelType>(json, kSortChannelType);
    if (const QJsonValue ids = json.value(kExcludedChannelIds); !isAbsent(ids))
        u.excludedChannelIds = stringListFrom(ids, kExcludedChannelIds);
    u.mailSwipeRightActionType = optionalEnum<MailPrefSwipeActionType>(json, kMailSwipeRightActionType);
    u.mailSwipeLeftActionType = optionalEnum<MailPrefSwipeActionType>(json, kMailSwipeLeftActionType);
    u.mailContentThemeType = optionalEnum<MailContentThemeType>(json, kMailContentThemeType);
    u.firstDayOfWeek = json::optionalInt(json, kFirstDayOfWeek);
    u.weekViewStartWeekday = json::optionalInt(json, kWeekViewStartWeekday);
    u.defaultDurationInMinutes = json::optionalInt(json, kDefaultDurationInMinutes);
    u.defaultCalendarId = optionalString(json, kDefaultCalendarId);
    u.lastGmailHistoryIds = record::optionalMap(json, kLastGmailHistoryIds, string);
    u.updateChannel = optionalEnum<UpdateChannel>(json, kUpdateChannel);
    u.taskCompletionSound = optionalBool(json, kTaskCompletionSound);
    u.mobileAppOpened = optionalBool(json, kMobileAppOpened);
    u.desktopAppOpened = optionalBool(json, kDesktopAppOpened);
    u.quickLinks = record::optionalList(json, kQuickLinks, nullableStringMapFrom);
    u.isAdmin = optionalBool(json, kIsAdmin);
    u.includeConferenceLinkOnHomeTab = optionalBool(json, kIncludeConferenceLinkOnHomeTab);
    u.includeConferenceLinkOnCalendarTab = optionalBool(json, kIncludeConferenceLinkOnCalendarTab);
    u.userTutorialDoneList = record::optionalList(json, kUserTutorialDoneList, enumFrom<UserTutorialType>);
    return u;
}

QJsonObject userEntityToJson(const UserEntity &u)
{
    using json::putOptional;
    const auto same = [](const auto &value) { return value; };
    const auto name = [](auto value) -> QJsonValue { return enumName(value); };

    QJsonObject json;
    json.insert(kId, u.id);
    putOptional(json, kName, u.name);
    putOptional(json, kEmail, u.email);
    putOptional(json, kAvatarUrl, u.avatarUrl);
    putDateTime(json, kCreatedAt, u.createdAt);
    putDateTime(json, kUpdatedAt, u.updatedAt);
    putOptional(json, kBadge, u.badge);
    putMap(json, kMailColors, u.mailColors, same);
    putList(json, kMailSignatures, u.mailSignatures, mailSignatureEntityToJson);
    putMap(json, kDefaultSignatures, u.defaultSignatures, same);
    putMap(json, kMailInboxFilterTypes, u.mailInboxFilterTypes, name);
    putMap(json, kMailInboxFilterLabelIds, u.mailInboxFilterLabelIds, toJsonArray);
    putMap(json, kMessageDmInboxFilterTypes, u.messageDmInboxFilterTypes, name);
    putMap(json, kMessageChannelInboxFilterTypes, u.messageChannelInboxFilterTypes, name);
    putOptional(json, kTaskColorHex, u.taskColorHex);
    putOptional(json, kTaskDefaultDurationInMinutes, u.taskDefaultDurationInMinutes);
    putEnum(json, kInboxCalendarDoubleClickActionType, u.inboxCalendarDoubleClickActionType);
    putEnum(json, kInboxCalendarDragActionType, u.inboxCalendarDragActionType);
    putEnum(json, kInboxFloatingButtonActionType, u.inboxFloatingButtonActionType);
    putEnum(json, kDefaultTaskReminderType, u.defaultTaskReminderType);
    putEnum(json, kDefaultAllDayTaskReminderType, u.defaultAllDayTaskReminderType);
    putEnum(json, kCompletedTaskOptionType, u.completedTaskOptionType);
    putOptional(json, kHomeCalendarWeekViewStartWeekday, u.homeCalendarWeekViewStartWeekday);
    putOptional(json, kHomeCalendarDefaultCalendarId, u.homeCalendarDefaultCalendarId);
    putOptional(json, kHomeCalendarDefaultDurationInMinutes, u.homeCalendarDefaultDurationInMinutes);
    putOptional(json, kShowUnreadChannelsOnly, u.showUnreadChannelsOnly);
    putOptional(json, kShowUnreadDmsOnly, u.showUnreadDmsOnly);
    putEnum(json, kSortChannelType, u.sortChannelType);
    if (u.excludedChannelIds)
        json.insert(kExcludedChannelIds, toJsonArray(*u.excludedChannelIds));
    putEnum(json, kMailSwipeRightActionType, u.mailSwipeRightActionType);
    putEnum(json, kMailSwipeLeftActionType, u.mailSwipeLeftActionType);
    putEnum(json, kMailContentThemeType, u.mailContentThemeType);
    putOptional(json, kFirstDayOfWeek, u.firstDayOfWeek);
    putOptional(json, kWeekViewStartWeekday, u.weekViewStartWeekday);
    putOptional(json, kDefaultDurationInMinutes, u.defaultDurationInMinutes);
    putOptional(json, kDefaultCalendarId, u.defaultCalendarId);
    putMap(json, kLastGmailHistoryIds, u.lastGmailHistoryIds, same);
    putEnum(json, kUpdateChannel, u.updateChannel);
    putOptional(json, kTaskCompletionSound, u.taskCompletionSound);
    putOptional(json, kMobileAppOpened, u.mobileAppOpened);
    putOptional(json, kDesktopAppOpened, u.desktopAppOpened);
    putList(json, kQuickLinks, u.quickLinks, toJsonObject);
    putOptional(json, kIsAdmin, u.isAdmin);
    putOptional(json, kIncludeConferenceLinkOnHomeTab, u.includeConferenceLinkOnHomeTab);
    putOptional(json, kIncludeConferenceLinkOnCalendarTab, u.includeConferenceLinkOnCalendarTab);
    putList(json, kUserTutorialDoneList, u.userTutorialDoneList, name);
    return json;
}

const UserEntity &placeholderUser()
{
    static const UserEntity user = [] {
        UserEntity u;
        u.id = QLatin1String(kPlaceholderUserId);
        u.name = QStringLiteral("Alex");
        u.email = QLatin1String(kDemoGoogleAccountEmail);
        const QDateTime now = QDateTime::currentDateTime();
        u.createdAt = now;
        u.updatedAt = now;
        u.mailColors = QMap<QString, QString>{
            {QLatin1String(kDemoGoogleAccountEmail), colorToHex(QColor(244, 67, 54))},
            {QLatin1String(kDemoMicrosoftAccountEmail), colorToHex(QColor(0, 150, 136))},
        };
        QList<UserTutorialType> tutorials;
        for (std::size_t i = 0; i < EnumNames<UserTutorialType>::names.size(); ++i)
            tutorials.append(static_cast<UserTutorialType>(i));
        u.userTutorialDoneList = tutorials;
        return u;
    }();
    return user;
}

bool isRealUser(const UserEntity &user)
{
    return user.id != QLatin1String(kPlaceholderUserId);
}

} // namespace quorin
