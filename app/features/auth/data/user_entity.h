#pragma once

#include "app/core/time/reminder_labels.h"
#include "app/core/record/completed_task_option.h"
#include "app/core/record/enum_names.h"
#include "app/features/auth/data/mail_signature_entity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

// What the inbox's calendar creates on a double click, a drop or the floating button.
enum class InboxCalendarActionType { calendar, task, lastCreated };
enum class SortChannelType { alphabetically, mostRecent };
enum class MailPrefSwipeActionType { none, readUnread, pinUnpin, createTask, archive, delete_, reportSpam };
enum class MailContentThemeType { followQuorinTheme, light, dark };
enum class UpdateChannel { stable, beta };
enum class UserTutorialType {
    desktopInboxDrag, mobileInboxDrag, desktopGcalPermission, mobileGcalPermission, desktopGmailPermission,
    mobileGmailPermission, desktopInboxFilter, mobileInboxFilter, timeSaved, timeSavedShare, earlyAccessEnd
};
enum class MailInboxFilterType { none, withSpecificLables, all };
enum class MessageInboxFilterType { none, mentions, all };

template <> struct EnumNames<InboxCalendarActionType> {
    static constexpr const char *typeName = "InboxCalendarActionType";
    static constexpr std::array names{"calendar", "task", "lastCreated"};
};
static_assert(EnumNames<InboxCalendarActionType>::names.size() == static_cast<std::size_t>(InboxCalendarActionType::lastCreated) + 1);
template <> struct EnumNames<TaskReminderOptionType> {
    static constexpr const char *typeName = "TaskReminderOptionType";
    static constexpr std::array names{"none", "atTheStart", "fiveMinutesBefore", "tenMinutesBefore",
                                      "thirtyMinutesBefore", "hourBefore", "fifteenHoursBefore",
                                      "nineHoursAfter", "dayBefore", "custom"};
};
static_assert(EnumNames<TaskReminderOptionType>::names.size() == static_cast<std::size_t>(TaskReminderOptionType::custom) + 1);
template <> struct EnumNames<SortChannelType> {
    static constexpr const char *typeName = "SortChannelType";
    static constexpr std::array names{"alphabetically", "mostRecent"};
};
static_assert(EnumNames<SortChannelType>::names.size() == static_cast<std::size_t>(SortChannelType::mostRecent) + 1);
template <> struct EnumNames<MailPrefSwipeActionType> {
    static constexpr const char *typeName = "MailPrefSwipeActionType";
    static constexpr std::array names{"none", "readUnread", "pinUnpin", "createTask", "archive", "delete", "reportSpam"};
};
static_assert(EnumNames<MailPrefSwipeActionType>::names.size() == static_cast<std::size_t>(MailPrefSwipeActionType::reportSpam) + 1);
template <> struct EnumNames<MailContentThemeType> {
    static constexpr const char *typeName = "MailContentThemeType";
    static constexpr std::array names{"followQuorinTheme", "light", "dark"};
};
static_assert(EnumNames<MailContentThemeType>::names.size() == static_cast<std::size_t>(MailContentThemeType::dark) + 1);
template <> struct EnumNames<UpdateChannel> {
    static constexpr const char *typeName = "UpdateChannel";
    static constexpr std::array names{"stable", "beta"};
};
static_assert(EnumNames<UpdateChannel>::names.size() == static_cast<std::size_t>(UpdateChannel::beta) + 1);
template <> struct EnumNames<UserTutorialType> {
    static constexpr const char *typeName = "UserTutorialType";
    static constexpr std::array names{"desktopInboxDrag", "mobileInboxDrag", "desktopGcalPermission",
                                      "mobileGcalPermission", "desktopGmailPermission", "mobileGmailPermission",
                                      "desktopInboxFilter", "mobileInboxFilter", "timeSaved", "timeSavedShare",
                                      "earlyAccessEnd"};
};
static_assert(EnumNames<UserTutorialType>::names.size() == static_cast<std::size_t>(UserTutorialType::earlyAccessEnd) + 1);
template <> struct EnumNames<MailInboxFilterType> {
    static constexpr const char *typeName = "MailInboxFilterType";
    static constexpr std::array names{"none", "withSpecificLables", "all"};
};
static_assert(EnumNames<MailInboxFilterType>::names.size() == static_cast<std::size_t>(MailInboxFilterType::all) + 1);
template <> struct EnumNames<MessageInboxFilterType> {
    static constexpr const char *typeName = "MessageInboxFilterType";
    static constexpr std::array names{"none", "mentions", "all"};
};
static_assert(EnumNames<MessageInboxFilterType>::names.size() == static_cast<std::size_t>(MessageInboxFilterType::all) + 1);

// A quick link of the shell: "title", "link" and "favicon" (texts or null), further keys kept.
using QuickLink = QMap<QString, std::optional<QString>>;

// The signed-in user: one row of the backend table "users". Every field but `id` may be
// unset; the record has no defaults of its own, each reader applies its own.
// A change is a copy with fields assigned (or reset() to clear a setting).
struct UserEntity {
    QString id;
    std::optional<QString> name;
    std::optional<QString> email;
    std::optional<QString> avatarUrl;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<qint64> badge;
    // Account e-mail -> "#rrggbb".
    std::optional<QMap<QString, QString>> mailColors;
    std::optional<QList<MailSignatureEntity>> mailSignatures;
    // Account e-mail -> signature number.
    std::optional<QMap<QString, qint64>> defaultSignatures;
    std::optional<QMap<QString, MailInboxFilterType>> mailInboxFilterTypes;
    std::optional<QMap<QString, QStringList>> mailInboxFilterLabelIds;
    // Chat team id -> filter.
    std::optional<QMap<QString, MessageInboxFilterType>> messageDmInboxFilterTypes;
    std::optional<QMap<QString, MessageInboxFilterType>> messageChannelInboxFilterTypes;
    std::optional<QString> taskColorHex;
    std::optional<qint64> taskDefaultDurationInMinutes;
    std::optional<InboxCalendarActionType> inboxCalendarDoubleClickActionType;
    std::optional<InboxCalendarActionType> inboxCalendarDragActionType;
    std::optional<InboxCalendarActionType> inboxFloatingButtonActionType;
    std::optional<TaskReminderOptionType> defaultTaskReminderType;
    std::optional<TaskReminderOptionType> defaultAllDayTaskReminderType;
    std::optional<CompletedTaskOptionType> completedTaskOptionType;
    std::optional<qint64> homeCalendarWeekViewStartWeekday;
    std::optional<QString> homeCalendarDefaultCalendarId;
    std::optional<qint64> homeCalendarDefaultDurationInMinutes;
    std::optional<bool> showUnreadChannelsOnly;
    std::optional<bool> showUnreadDmsOnly;
    std::optional<SortChannelType> sortChannelType;
    std::optional<QStringList> excludedChannelIds;
    std::optional<MailPrefSwipeActionType> mailSwipeRightActionType;
    std::optional<MailPrefSwipeActionType> mailSwipeLeftActionType;
    std::optional<MailContentThemeType> mailContentThemeType;
    std::optional<qint64> firstDayOfWeek;
    std::optional<qint64> weekViewStartWeekday;
    std::optional<qint64> defaultDurationInMinutes;
    std::optional<QString> defaultCalendarId;
    // Gmail account e-mail -> history id.
    std::optional<QMap<QString, QString>> lastGmailHistoryIds;
    std::optional<UpdateChannel> updateChannel;
    std::optional<bool> taskCompletionSound;
    std::optional<bool> mobileAppOpened;
    std::optional<bool> desktopAppOpened;
    std::optional<QList<QuickLink>> quickLinks;
    std::optional<bool> isAdmin;
    std::optional<bool> includeConferenceLinkOnHomeTab;
    std::optional<bool> includeConferenceLinkOnCalendarTab;
    std::optional<QList<UserTutorialType>> userTutorialDoneList;

    bool operator==(const UserEntity &) const = default;
    // "UserEntity(id: <id>, name: <name>, ...)" in field order; unset fields print "null".
    QString toString() const;
};

size_t qHash(const UserEntity &user, size_t seed = 0) noexcept;

// Reads a row of "users" (or the auth user's data). Throws TypeError or FormatError for a
// missing or non-text "id", a value of the wrong type, an unknown enumeration name or a null
// inside a map or list: there is no partial user. Unknown keys are ignored.
UserEntity userEntityFromJson(const QJsonObject &json);
// "id" always; every other key only when its field is set (never null).
QJsonObject userEntityToJson(const UserEntity &user);

inline constexpr const char *kPlaceholderUserId = "fake";
// Sample accounts of the signed-out workspace, all of one sample person: the placeholder's
// e-mail is the demo Google account's, and its mail colours are keyed by both. The
// signed-out mail tab shows the mailboxes of the same two accounts.
inline constexpr const char *kDemoGoogleAccountEmail = "maya.lindqvist@gmail.com";
inline constexpr const char *kDemoMicrosoftAccountEmail = "maya@northwindstudio.com";
inline constexpr const char *kDemoGmailMailboxEmail = kDemoGoogleAccountEmail;
inline constexpr const char *kDemoOutlookMailboxEmail = kDemoMicrosoftAccountEmail;

// The signed-out stand-in, built once at first use and shared.
const UserEntity &placeholderUser();
// True for every id but the placeholder's "fake".
bool isRealUser(const UserEntity &user);

} // namespace quorin
