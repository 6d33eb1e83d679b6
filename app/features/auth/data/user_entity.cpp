#include "app/features/auth/data/user_entity.h"

#include "app/core/colors.h"
#include "app/core/record/field_table.h"

namespace quorin {

namespace {

using namespace record;

// A signature inside the list; its own errors are prefixed with where it sits.
struct SignatureItem {
    static MailSignatureEntity read(const QJsonValue &value, const QString &where)
    {
        return inContext(where, [&] { return mailSignatureEntityFromJson(objectFrom(value, where)); });
    }
    static QJsonValue write(const MailSignatureEntity &signature) { return mailSignatureEntityToJson(signature); }
    static QString print(const MailSignatureEntity &signature) { return signature.toString(); }
};

template <typename E>
using Enum = Optional<EnumItem<E>>;
using Number = Optional<Integer>;
using QuickLinkItem = MapOf<NullableTextItem>;

// The columns of "users", in field order.
const Field<UserEntity> kFields[] = {
    field<&UserEntity::id, RequiredText>("id", "id"),
    field<&UserEntity::name, Text>("name", "name"),
    field<&UserEntity::email, Text>("email", "email"),
    field<&UserEntity::avatarUrl, Text>("avatarUrl", "avatar_url"),
    field<&UserEntity::createdAt, Optional<Time>>("createdAt", "created_at"),
    field<&UserEntity::updatedAt, Optional<Time>>("updatedAt", "updated_at"),
    field<&UserEntity::badge, Number>("badge", "badge"),
    field<&UserEntity::mailColors, Optional<MapOf<TextItem>>>("mailColors", "mail_colors"),
    field<&UserEntity::mailSignatures, Optional<ListOf<SignatureItem>>>("mailSignatures", "mail_signatures"),
    field<&UserEntity::defaultSignatures, Optional<MapOf<Integer>>>("defaultSignatures", "default_signatures"),
    field<&UserEntity::mailInboxFilterTypes, Optional<MapOf<EnumItem<MailInboxFilterType>>>>(
        "mailInboxFilterTypes", "mail_inbox_filter_types"),
    field<&UserEntity::mailInboxFilterLabelIds, Optional<MapOf<TextListItem>>>("mailInboxFilterLabelIds",
                                                                               "mail_inbox_filter_label_ids"),
    field<&UserEntity::messageDmInboxFilterTypes, Optional<MapOf<EnumItem<MessageInboxFilterType>>>>(
        "messageDmInboxFilterTypes", "message_dm_inbox_filter_types"),
    field<&UserEntity::messageChannelInboxFilterTypes, Optional<MapOf<EnumItem<MessageInboxFilterType>>>>(
        "messageChannelInboxFilterTypes", "message_channel_inbox_filter_types"),
    field<&UserEntity::taskColorHex, Text>("taskColorHex", "task_color_hex"),
    field<&UserEntity::taskDefaultDurationInMinutes, Number>("taskDefaultDurationInMinutes",
                                                             "task_default_duration_in_minutes"),
    field<&UserEntity::inboxCalendarDoubleClickActionType, Enum<InboxCalendarActionType>>(
        "inboxCalendarDoubleClickActionType", "inbox_calendar_double_click_action_type"),
    field<&UserEntity::inboxCalendarDragActionType, Enum<InboxCalendarActionType>>("inboxCalendarDragActionType",
                                                                                   "inbox_calendar_drag_action_type"),
    field<&UserEntity::inboxFloatingButtonActionType, Enum<InboxCalendarActionType>>(
        "inboxFloatingButtonActionType", "inbox_floating_button_action_type"),
    field<&UserEntity::defaultTaskReminderType, Enum<TaskReminderOptionType>>("defaultTaskReminderType",
                                                                              "default_task_reminder_type"),
    field<&UserEntity::defaultAllDayTaskReminderType, Enum<TaskReminderOptionType>>(
        "defaultAllDayTaskReminderType", "default_all_day_task_reminder_type"),
    field<&UserEntity::completedTaskOptionType, Enum<CompletedTaskOptionType>>("completedTaskOptionType",
                                                                               "completed_task_option_type"),
    field<&UserEntity::homeCalendarWeekViewStartWeekday, Number>("homeCalendarWeekViewStartWeekday",
                                                                 "home_calendar_week_view_start_weekday"),
    field<&UserEntity::homeCalendarDefaultCalendarId, Text>("homeCalendarDefaultCalendarId",
                                                            "home_calendar_default_calendar_id"),
    field<&UserEntity::homeCalendarDefaultDurationInMinutes, Number>("homeCalendarDefaultDurationInMinutes",
                                                                     "home_calendar_default_duration_in_minutes"),
    field<&UserEntity::showUnreadChannelsOnly, Flag>("showUnreadChannelsOnly", "show_unread_channels_only"),
    field<&UserEntity::showUnreadDmsOnly, Flag>("showUnreadDmsOnly", "show_unread_dms_only"),
    field<&UserEntity::sortChannelType, Enum<SortChannelType>>("sortChannelType", "sort_channel_type"),
    field<&UserEntity::excludedChannelIds, Optional<TextListItem>>("excludedChannelIds", "excluded_channel_ids"),
    field<&UserEntity::mailSwipeRightActionType, Enum<MailPrefSwipeActionType>>("mailSwipeRightActionType",
                                                                                 "mail_swipe_right_action_type"),
    field<&UserEntity::mailSwipeLeftActionType, Enum<MailPrefSwipeActionType>>("mailSwipeLeftActionType",
                                                                                "mail_swipe_left_action_type"),
    field<&UserEntity::mailContentThemeType, Enum<MailContentThemeType>>("mailContentThemeType",
                                                                         "mail_content_theme_type"),
    field<&UserEntity::firstDayOfWeek, Number>("firstDayOfWeek", "first_day_of_week"),
    field<&UserEntity::weekViewStartWeekday, Number>("weekViewStartWeekday", "week_view_start_weekday"),
    field<&UserEntity::defaultDurationInMinutes, Number>("defaultDurationInMinutes", "default_duration_in_minutes"),
    field<&UserEntity::defaultCalendarId, Text>("defaultCalendarId", "default_calendar_id"),
    field<&UserEntity::lastGmailHistoryIds, Optional<MapOf<TextItem>>>("lastGmailHistoryIds", "last_gmail_history_ids"),
    field<&UserEntity::updateChannel, Enum<UpdateChannel>>("updateChannel", "update_channel"),
    field<&UserEntity::taskCompletionSound, Flag>("taskCompletionSound", "task_completion_sound"),
    field<&UserEntity::mobileAppOpened, Flag>("mobileAppOpened", "mobile_app_opened"),
    field<&UserEntity::desktopAppOpened, Flag>("desktopAppOpened", "desktop_app_opened"),
    field<&UserEntity::quickLinks, Optional<ListOf<QuickLinkItem>>>("quickLinks", "quick_links"),
    field<&UserEntity::isAdmin, Flag>("isAdmin", "is_admin"),
    field<&UserEntity::includeConferenceLinkOnHomeTab, Flag>("includeConferenceLinkOnHomeTab",
                                                             "include_conference_link_on_home_tab"),
    field<&UserEntity::includeConferenceLinkOnCalendarTab, Flag>("includeConferenceLinkOnCalendarTab",
                                                                 "include_conference_link_on_calendar_tab"),
    field<&UserEntity::userTutorialDoneList, Optional<ListOf<EnumItem<UserTutorialType>>>>("userTutorialDoneList",
                                                                                          "user_tutorial_done_list"),
};

} // namespace

QString UserEntity::toString() const
{
    return printFields<UserEntity>("UserEntity", kFields, *this);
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
    UserEntity user;
    readFields<UserEntity>(kFields, json, user);
    return user;
}

QJsonObject userEntityToJson(const UserEntity &user)
{
    return writeFields<UserEntity>(kFields, user);
}

const UserEntity &placeholderUser()
{
    static const UserEntity user = [] {
        UserEntity u;
        u.id = QLatin1String(kPlaceholderUserId);
        u.name = QStringLiteral("Maya");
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
