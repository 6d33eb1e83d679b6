#include "app/features/mail/data/mail_label_entity.h"

#include "app/core/record/field_table.h"

#include <utility>

namespace quorin {

namespace {

using namespace record;

using Number = Optional<Integer>;
using F = OutlookMailFolderEntity;
const Field<F> kFolderFields[] = {
    field<&F::id, Text>("id", "id"),
    field<&F::displayName, Text>("displayName", "displayName"),
    field<&F::childFolderCount, Number>("childFolderCount", "childFolderCount"),
    field<&F::totalItemCount, Number>("totalItemCount", "totalItemCount"),
    field<&F::unreadItemCount, Number>("unreadItemCount", "unreadItemCount"),
    field<&F::parentFolderId, Text>("parentFolderId", "parentFolderId"),
    field<&F::wellKnownName, Text>("wellKnownName", "wellKnownName"),
};

using Pair = std::pair<const char *, const char *>;

const Pair kGmailNames[] = {
    {"INBOX", "Inbox"},
    {"STARRED", "Starred"},
    {"UNREAD", "Unread"},
    {"DRAFT", "Draft"},
    {"SENT", "Sent"},
    {"SPAM", "Spam"},
    {"TRASH", "Trash"},
    {"CHAT", "Chat"},
    {"IMPORTANT", "Important"},
    {"CATEGORY_FORUMS", "Forums"},
    {"CATEGORY_UPDATES", "Updates"},
    {"CATEGORY_PROMOTIONS", "Promotions"},
    {"CATEGORY_SOCIAL", "Social"},
    {"CATEGORY_PERSONAL", "Personal"},
};

// The first six are lower case: the label list captions them through CommonMailLabels.
const Pair kFolderNames[] = {
    {"inbox", "inbox"},
    {"archive", "archive"},
    {"deleteditems", "trash"},
    {"drafts", "draft"},
    {"sentitems", "sent"},
    {"junkemail", "spam"},
    {"clutter", "Clutter"},
    {"conflicts", "Conflicts"},
    {"conversationhistory", "Conversation History"},
    {"localfailures", "Local Failures"},
    {"msgfolderroot", "Msg Folder Root"},
    {"outbox", "Outbox"},
    {"recoverableitemsdeletions", "Recoverable Items Deletions"},
    {"scheduled", "Scheduled"},
    {"searchfolders", "Search Folders"},
    {"serverfailures", "Server Failures"},
    {"syncissues", "Sync Issues"},
};

const Pair kFolderLabelIds[] = {
    {"inbox", "INBOX"},
    {"archive", "ARCHIVE"},
    {"deleteditems", "TRASH"},
    {"drafts", "DRAFT"},
    {"sentitems", "SENT"},
    {"junkemail", "SPAM"},
};

template <std::size_t N>
std::optional<QString> lookUp(const Pair (&table)[N], const std::optional<QString> &key)
{
    if (!key)
        return std::nullopt;
    for (const Pair &entry : table) {
        if (*key == QLatin1String(entry.first))
            return QString::fromLatin1(entry.second);
    }
    return std::nullopt;
}

} // namespace

OutlookMailFolderEntity outlookFolderFromJson(const QJsonObject &json)
{
    OutlookMailFolderEntity folder;
    readFields<F>(kFolderFields, json, folder);
    return folder;
}

QJsonObject outlookFolderToJson(const OutlookMailFolderEntity &folder) { return writeFields<F>(kFolderFields, folder); }

std::optional<QString> commonLabelIdOfWellKnownFolder(const QString &wellKnownName)
{
    return lookUp(kFolderLabelIds, wellKnownName);
}

std::optional<QString> MailLabelEntity::labelId() const
{
    if (googleLabel)
        return googleLabel->id;
    if (msLabel)
        return msLabel->id;
    return std::nullopt;
}

std::optional<QString> MailLabelEntity::outlookFolderLabelId() const
{
    if (googleLabel)
        return googleLabel->id;
    if (!msLabel)
        return std::nullopt;
    if (std::optional<QString> common = lookUp(kFolderLabelIds, msLabel->wellKnownName))
        return common;
    return msLabel->id;
}

std::optional<QString> MailLabelEntity::labelDisplayName() const
{
    if (googleLabel && googleLabel->name) {
        if (std::optional<QString> system = lookUp(kGmailNames, googleLabel->id))
            return system;
        return googleLabel->name;
    }
    if (msLabel && msLabel->displayName) {
        if (std::optional<QString> known = lookUp(kFolderNames, msLabel->wellKnownName))
            return known;
        return msLabel->displayName;
    }
    return std::nullopt;
}

MailLabelEntity MailLabelEntity::copyLabelWith(std::optional<qint64> totalCount, std::optional<qint64> unreadCount,
                                               std::optional<QString> wellKnownName) const
{
    MailLabelEntity copy = *this;
    if (copy.googleLabel) {
        if (totalCount)
            copy.googleLabel->messagesTotal = totalCount;
        if (unreadCount)
            copy.googleLabel->messagesUnread = unreadCount;
        return copy;
    }
    if (copy.msLabel) {
        if (totalCount)
            copy.msLabel->totalItemCount = totalCount;
        if (unreadCount)
            copy.msLabel->unreadItemCount = unreadCount;
        if (wellKnownName)
            copy.msLabel->wellKnownName = wellKnownName;
    }
    return copy;
}

QJsonObject MailLabelEntity::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("_googleLabel"), googleLabel ? QJsonValue(gmailLabelToJson(*googleLabel)) : QJsonValue());
    json.insert(QStringLiteral("_msLabel"), msLabel ? QJsonValue(outlookFolderToJson(*msLabel)) : QJsonValue());
    return json;
}

MailLabelEntity MailLabelEntity::fromJson(const QJsonObject &json)
{
    MailLabelEntity label;
    const QJsonValue google = json.value(QStringLiteral("_googleLabel"));
    if (!isAbsent(google))
        label.googleLabel = inContext(QStringLiteral("_googleLabel"),
                                      [&] { return gmailLabelFromJson(objectFrom(google, QStringLiteral("_googleLabel"))); });
    const QJsonValue ms = json.value(QStringLiteral("_msLabel"));
    if (!isAbsent(ms))
        label.msLabel = inContext(QStringLiteral("_msLabel"),
                                  [&] { return outlookFolderFromJson(objectFrom(ms, QStringLiteral("_msLabel"))); });
    return label;
}

} // namespace quorin
