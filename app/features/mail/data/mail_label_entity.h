#pragma once

#include "app/features/mail/data/gmail_resources.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorin {

// A Graph mail folder; wellKnownName is set by the folder listing, absent for the user's own.
struct OutlookMailFolderEntity {
    std::optional<QString> id;
    std::optional<QString> displayName;
    std::optional<qint64> childFolderCount;
    std::optional<qint64> totalItemCount;
    std::optional<qint64> unreadItemCount;
    std::optional<QString> parentFolderId;
    std::optional<QString> wellKnownName;
    bool operator==(const OutlookMailFolderEntity &) const = default;
};

OutlookMailFolderEntity outlookFolderFromJson(const QJsonObject &json);
QJsonObject outlookFolderToJson(const OutlookMailFolderEntity &folder);

// One entry of the label list: a Gmail label or an Outlook folder.
struct MailLabelEntity {
    std::optional<GmailLabel> googleLabel;
    std::optional<OutlookMailFolderEntity> msLabel;
    bool operator==(const MailLabelEntity &) const = default;

    std::optional<QString> labelId() const;
    // The id mail is filtered by: a Gmail label's id; an Outlook folder's common label id
    // by its well-known name, else its own id.
    std::optional<QString> outlookFolderLabelId() const;
    std::optional<QString> labelDisplayName() const;

    MailLabelEntity copyLabelWith(std::optional<qint64> totalCount, std::optional<qint64> unreadCount,
                                  std::optional<QString> wellKnownName = std::nullopt) const;

    QJsonObject toJson() const;
    static MailLabelEntity fromJson(const QJsonObject &json);
};

// The common label id of a Graph well-known folder name ("deleteditems" -> "TRASH"), or none.
std::optional<QString> commonLabelIdOfWellKnownFolder(const QString &wellKnownName);

} // namespace quorin
