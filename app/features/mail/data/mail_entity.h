#pragma once

#include "app/features/mail/data/gmail_resources.h"
#include "app/features/mail/data/mail_records.h"
#include "app/features/mail/data/mail_reply_target.h"
#include "app/features/mail/data/outlook_message_entity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quorin {

using GmailMessagePtr = std::shared_ptr<const GmailMessage>;
using OutlookMessagePtr = std::shared_ptr<const OutlookMessageEntity>;

struct MailCopy;

// One mail of either provider: an entry of a mail list (heading a whole thread or
// conversation), a message of an open thread, a draft or the local copy of a sent mail.
// Copies share the provider messages they do not replace. Entries have no value equality:
// code that matches entries compares messageIdOf or threadId.
struct MailEntity {
    GmailMessagePtr gmailMessage;
    std::optional<QList<GmailMessagePtr>> gmailThreads;
    OutlookMessagePtr msMessage;
    std::optional<QList<OutlookMessagePtr>> msThreads;
    std::optional<QString> pageToken;
    MailEntityType type = MailEntityType::google;
    QString hostEmail;
    std::optional<QString> draftId;
    std::optional<QString> composedSubject; // set only from a composed MIME message
    std::optional<QString> composedHtml;    // likewise
    std::optional<QDateTime> localChangedAt;
    // Set only on a composed reply: the mail it answers.
    std::optional<MailReplyTarget> replyTo;

    static MailEntity google(QString hostEmail, GmailMessagePtr message,
                             std::optional<QList<GmailMessagePtr>> threads = std::nullopt,
                             std::optional<QString> pageToken = std::nullopt,
                             std::optional<QString> draftId = std::nullopt,
                             std::optional<QDateTime> localChangedAt = std::nullopt);
    static MailEntity microsoft(QString hostEmail, OutlookMessagePtr message,
                                std::optional<QList<OutlookMessagePtr>> threads = std::nullopt,
                                std::optional<QString> pageToken = std::nullopt,
                                std::optional<QString> draftId = std::nullopt,
                                std::optional<QDateTime> localChangedAt = std::nullopt);

    std::optional<QString> messageIdOf() const;
    QString mailKey() const;
    std::optional<QString> threadId() const;
    std::optional<QString> subject() const;
    std::optional<MailUserEntity> sender() const;
    QList<MailUserEntity> toRecipients() const;
    QList<MailUserEntity> ccRecipients() const;
    QList<MailUserEntity> bccRecipients() const;
    std::optional<QString> bodyHtml() const;
    std::optional<QDateTime> receivedAt() const;
    // The instant of receivedAt when that is a local time made from a header's date (the
    // usual case of a Gmail message); none otherwise, when receivedAt itself answers.
    std::optional<qint64> receivedAtLocalMsecs() const;
    // The date the mail list orders an entry by.
    std::optional<QDateTime> threadDate() const;
    // threadDate as milliseconds since the epoch, without building a date-time (list sorting).
    std::optional<qint64> threadDateMsecs() const;
    std::optional<QString> timeZoneOffsetText() const;
    QString webLink() const;
    bool isPinned() const;
    bool isUnread() const;
    bool isDraft() const;
    bool isSent() const;
    bool isArchived() const;
    bool isInTrash() const;
    bool isInSpam() const;
    // Attachments of the head message: their data only for a file the message carries itself.
    QList<MailFileEntity> attachments() const;
    std::optional<QList<MailEntity>> threadMessages() const;
    // "Tue, Sep 9, 1:55 PM (5 minutes ago)".
    QString relativeDateText(const QDateTime &now = QDateTime::currentDateTime()) const;

    // The head's label ids, whichever the provider.
    std::optional<QStringList> headLabelIds() const;
    bool hasLabel(const QString &labelId) const;

    MailEntity copyMailWith(const MailCopy &changes) const;

    QJsonObject toJson() const;
    // Whether toJson() of both is the same. Mails that share their message objects are
    // known to be without building either JSON form.
    bool hasSameJsonAs(const MailEntity &other) const;
    // Throws TypeError without a text "hostEmail" or on a value of the wrong JSON type.
    static MailEntity fromJson(const QJsonObject &json);

    // A Gmail head holding one header and the raw MIME text (sent copies, composed drafts).
    bool isLocalCopyForm() const;
};

// The named values of MailEntity::copyMailWith; each one left unset keeps the copied value.
struct MailCopy {
    std::optional<QStringList> labelIds = std::nullopt;
    std::optional<QList<MailEntity>> threads = std::nullopt;
    std::optional<QString> draftId = std::nullopt;
    std::optional<QDateTime> localChangedAt = std::nullopt;
};

// The moment the demo mail is written against: 2025-09-09 13:55 UTC. The demo's dates are
// stored as moments, so the reference is one as well, the same in every zone.
QDateTime mailDemoReferenceTime();
// The shift of demo mail dates: from the reference moment to the first use.
qint64 mailDemoDateShiftMs();
// Tests pin the shift; none computes it again at the next use.
void setMailDemoDateShiftForTesting(std::optional<qint64> shiftMs);

// The web client addresses (settings; tests may point them elsewhere).
inline constexpr char kGmailWebBase[] = "https://mail.google.com";
inline constexpr char kOutlookWebBase[] = "https://outlook.office.com";

} // namespace quorin
