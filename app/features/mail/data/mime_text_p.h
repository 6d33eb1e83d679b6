#pragma once

#include "app/features/mail/data/mail_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorin::mailtext {

// The mailboxes of an address header, in order, groups flattened. A mailbox without a
// display name is named by its address.
QList<MailUserEntity> parseAddresses(const QString &header);

// An RFC 2822 date-time in local time, or none when the text is not one.
std::optional<QDateTime> decodeRfc2822Date(const QString &text);
// The same as milliseconds since the epoch.
std::optional<qint64> decodeRfc2822Msecs(const QString &text);

// What the mail getters read from a whole MIME text.
struct MimeSummary {
    QList<MailUserEntity> from;
    QList<MailUserEntity> to;
    QList<MailUserEntity> cc;
    QList<MailUserEntity> bcc;
    std::optional<QString> html; // the first text/html part, depth first, decoded
};
// Display names are left unset when absent. Nothing is read from an unreadable text.
MimeSummary readMime(const QByteArray &mime);

} // namespace quorin::mailtext
