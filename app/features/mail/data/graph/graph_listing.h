#pragma once

#include "app/features/mail/data/mail_enums.h"
#include "app/features/mail/data/mail_label_entity.h"
#include "app/features/mail/data/outlook_message_entity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

// The Graph folder that holds a common label: "inbox", "drafts", "archive", "sentitems",
// "junkemail", "deleteditems"; the label id itself for the label-only views.
QString outlookWellKnownFolderName(CommonMailLabels label);

// One page of Graph messages and the link to the next.
struct GraphMessagePage {
    QList<OutlookMessageEntity> messages;
    std::optional<QString> nextLink;
};

// A listing page as Graph answers it: its messages and the link to the next page. A
// search page is sorted here, newest first (Graph orders no search).
GraphMessagePage graphMessagePageFromJson(const QJsonObject &json, bool searched);

// The text of a "$search" option: the words between double quotes, a quote or backslash
// inside them escaped, so the text stays one search.
QString graphSearchText(const QString &text);

// "ReceivedDateTime ge <after>" and "ReceivedDateTime lt <before>" in UTC, joined by " and ".
QString graphReceivedFilter(const std::optional<QDateTime> &after, const std::optional<QDateTime> &before);

// One page of messages: the next link as it stands, or the mailbox's (or a folder's)
// listing with the search, the filter, the attachments expanded, newest first. Throws
// ServiceRequestError when the page cannot be had, and when a next link leads outside
// `graphRoot` (which must never receive the token).
QCoro::Task<GraphMessagePage> graphMessagesPage(QUrl graphRoot, QString token, QString filter, std::optional<QString> folder,
                                                std::optional<QString> nextLink, std::optional<QString> search);

// `base` followed by "UNREAD" for an unread message and "STARRED" for a flagged one.
QStringList graphLabelIds(const OutlookMessageEntity &message, const QStringList &base);

// The label id of one message fetched by id: with no labels of its account known, the
// common label whose folder name is its parentFolderId; otherwise the label of its
// folder. With no match its parentFolderId, and "INBOX" without one.
QString graphMessageLabelId(const OutlookMessageEntity &message, const QList<MailLabelEntity> &accountLabels);

// The folders of one account as labels: the first page of its folders, the well-known
// ones marked with their names, then "Unread" and "Pinned", sorted by label id. Throws
// ServiceRequestError when the folders cannot be had.
QCoro::Task<QList<MailLabelEntity>> graphListFolders(QUrl graphRoot, QString token);

} // namespace quorin
