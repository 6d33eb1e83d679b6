#pragma once

#include "app/features/mail/data/mail_fetch_result.h"
#include "app/features/mail/data/mail_label_entity.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

// Pages of one listing, by account e-mail.
using MailPages = QMap<QString, MailFetchResultEntity>;
// Labels of every account, by account e-mail.
using MailLabelsByAccount = QMap<QString, QList<MailLabelEntity>>;
// Attachment bytes by attachment id; none for an attachment the answer had no data for.
using MailAttachmentData = QMap<QString, std::optional<QByteArray>>;

// How an account's mail joins the unified inbox.
enum class MailInboxFilterKind { none, withSpecificLabels, all };

// The user's inbox filters, by account e-mail.
struct MailInboxFilters {
    QMap<QString, MailInboxFilterKind> types;
    QMap<QString, QStringList> labelIds;
};

// One listing request.
struct MailPageQuery {
    std::optional<QString> accountEmail; // none: every account
    bool inboxFilter = false;            // apply each account's inbox filter
    MailInboxFilters filters;
    std::optional<QString> searchText;
    // Next-page tokens by account; none asks for first pages. An account without a token
    // here has no further page.
    std::optional<QMap<QString, std::optional<QString>>> pageTokens;
    std::optional<QString> labelId; // a label id, "ALL", or none
    std::optional<QDateTime> after;
    std::optional<QDateTime> before;
};

// A change of where mails stand that every provider carries out: read state, star, trash,
// spam and inbox.
enum class MailAction { markAsRead, markAsUnread, star, unstar, trash, untrash, markAsSpam, markAsNotSpam, archive, unarchive };

// What every mail data source answers: pages and labels.
class MailDatasource {
public:
    virtual ~MailDatasource() = default;
    virtual QCoro::Task<MailPages> fetchMailPages(MailPageQuery query) = 0;
    virtual QCoro::Task<MailLabelsByAccount> fetchLabels() = 0;
};

// A provider's mail data source. Operations throw on failure.
class RemoteMailDatasource : public MailDatasource {
public:
    // The messages of one thread, in the provider's order.
    virtual QCoro::Task<QList<MailEntity>> fetchThread(std::optional<QString> accountEmail,
                                                       std::optional<QString> labelId, QString threadId) = 0;
    virtual QCoro::Task<MailAttachmentData> fetchAttachments(QStringList attachmentIds, QString accountEmail,
                                                             QString messageId) = 0;
    // Sets up (or renews) the provider's change notices for every connected account: by
    // account e-mail, what the push sync needs next (a Gmail history id, a Graph
    // subscription id). A provider without notices has none.
    virtual QCoro::Task<QMap<QString, QString>> setUpPushChannels() { co_return QMap<QString, QString>{}; }
    // Deletes every message under the label, of that account (none: of every account the
    // provider holds). True when every folder asked for is empty now.
    virtual QCoro::Task<bool> emptyMailFolder(std::optional<QString> accountEmail, QString labelId) = 0;
    // Discards the draft at the provider. True when it is gone.
    virtual QCoro::Task<bool> discardDraft(MailEntity draft) = 0;

    // The action at the provider for these mails (all of this provider). A source that
    // carries out no actions throws StateError.
    virtual QCoro::Task<> applyMailAction(MailAction action, QList<MailEntity> mails);
    // Deletes the mails for good: true when every deletion was taken.
    virtual QCoro::Task<bool> deleteMailsForever(QList<MailEntity> mails);
    // Sends the composed mail: what the provider sent, none when nothing went out.
    virtual QCoro::Task<std::optional<MailEntity>> sendMail(MailEntity mail);
    // Stores the composed mail as a draft: what the provider stored, none when nothing.
    virtual QCoro::Task<std::optional<MailEntity>> saveMailDraft(MailEntity mail);
    // The signatures (HTML) the user keeps at the provider; none by default.
    virtual QCoro::Task<QStringList> fetchMailSignatures() { co_return QStringList{}; }
};

} // namespace quorin
