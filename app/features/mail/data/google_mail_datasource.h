#pragma once

#include "app/core/integrations/account_access.h"
#include "app/features/mail/data/gmail_history.h"
#include "app/features/mail/data/mail_datasource.h"

#include <QJsonObject>
#include <QUrl>

#include <memory>

namespace quorin {

// The full mail scope, then the contacts, profile and e-mail scopes.
const QStringList &gmailScopes();

// The head of a fetched thread: the last message carrying every listing label (the last
// message when there are none); none for a thread without such a message.
std::optional<MailEntity> gmailThreadHead(const QJsonObject &thread, const QStringList &labelIds,
                                          const QString &accountEmail, const std::optional<QString> &pageToken);

// The Pub/Sub topic Gmail's watch publishes to: "projects/<project>/topics/quorin-gmail-pubsub".
QString gmailWatchTopic(const QString &cloudProjectId);
// The backend's Google Cloud project: the configuration's "gmailCloudProjectId", else the
// one the build was given, else none (and then no mailbox is watched).
QCoro::Task<QString> configuredGmailCloudProjectId();

// A change of where Gmail mails stand, by their system labels.
enum class GmailMailAction { markAsRead, markAsUnread, star, unstar, archive, unarchive, trash, untrash, markAsSpam, markAsNotSpam };

// Gmail v1 over the connected Google mail accounts. Listed items are fetched through the
// batch endpoint, everything else from `apiRoot`.
class GoogleMailDatasource : public RemoteMailDatasource {
public:
    explicit GoogleMailDatasource(std::shared_ptr<AccountAccess> access,
                                  QUrl apiRoot = QUrl(QStringLiteral("https://gmail.googleapis.com")),
                                  QString watchTopic = {}); // empty: the configured project's topic

    QCoro::Task<MailPages> fetchMailPages(MailPageQuery query) override;
    QCoro::Task<MailLabelsByAccount> fetchLabels() override;
    QCoro::Task<QList<MailEntity>> fetchThread(std::optional<QString> accountEmail, std::optional<QString> labelId,
                                               QString threadId) override;
    QCoro::Task<MailAttachmentData> fetchAttachments(QStringList attachmentIds, QString accountEmail,
                                                     QString messageId) override;
    // A watch of every Google mail account (an existing one is renewed, none is
    // stopped): account e-mail to the mailbox's history id. An account whose watch was
    // refused is left out; one without a token fails the call.
    QCoro::Task<QMap<QString, QString>> setUpPushChannels() override;
    QCoro::Task<bool> emptyMailFolder(std::optional<QString> accountEmail, QString labelId) override;
    QCoro::Task<bool> discardDraft(MailEntity draft) override { return deleteDraft(std::move(draft)); }
    QCoro::Task<> applyMailAction(MailAction action, QList<MailEntity> mails) override;
    QCoro::Task<bool> deleteMailsForever(QList<MailEntity> mails) override { return deleteForever(std::move(mails)); }
    QCoro::Task<std::optional<MailEntity>> sendMail(MailEntity mail) override { return send(std::move(mail)); }
    QCoro::Task<std::optional<MailEntity>> saveMailDraft(MailEntity mail) override { return saveDraft(std::move(mail)); }
    QCoro::Task<QStringList> fetchMailSignatures() override { return fetchSignatures(); }
    // Stores the composed mail as a new draft, or as the draft it names: what Gmail
    // stored (read back in full). None when the mail's account is not connected or Gmail
    // named no draft. When only the read-back fails, the draft as Gmail first answered.
    QCoro::Task<std::optional<MailEntity>> saveDraft(MailEntity mail);
    // Sends the composed mail (a draft by its draft id): the sent message read back in
    // full. None when the account is not connected or Gmail named no message. Once Gmail
    // has taken the mail, a failing read-back still answers what the send gave, so a
    // retry never sends it twice.
    QCoro::Task<std::optional<MailEntity>> send(MailEntity mail);
    // Deletes the mail's draft (by its draft id); true when done or when the mail's
    // account is not connected. Throws without a draft id or when Gmail refuses.
    QCoro::Task<bool> deleteDraft(MailEntity draft);

    // Applies the action account by account, in the order the accounts were connected:
    // one request for an account's one mail (trash and spam then act on its whole thread),
    // a batch of its messages for several. Mails of no Google account are ignored. A
    // refused request ends the operation with its error; accounts done before keep it.
    QCoro::Task<> apply(GmailMailAction action, QList<MailEntity> mails);
    // Deletes the mails for good, each account's own: its one mail's thread, or its
    // messages. True when every account's deletion was taken; false when none of the
    // mails belongs to a Google account or one account's deletion was refused (the other
    // accounts go on).
    QCoro::Task<bool> deleteForever(QList<MailEntity> mails);
    // Deletes every message under the label, of that account or (none) of every Google
    // account; an account whose folder is already empty is skipped. True when every
    // folder asked for is empty now; false when an account is not connected or one
    // deletion was refused (the other accounts go on).
    QCoro::Task<bool> emptyFolder(std::optional<QString> accountEmail, QString labelId);

    // The signatures (HTML) the user keeps in Gmail for the send-as addresses of every
    // Google mail account, the first account's first; empty ones left out. Throws when
    // an account's cannot be had.
    QCoro::Task<QStringList> fetchSignatures();

    // One account's page of a listing with the given label ids (none: no restriction).
    QCoro::Task<MailFetchResultEntity> gmailListThreads(IntegrationAccount account, std::optional<QStringList> labelIds,
                                                        MailPageQuery query);
    QCoro::Task<QList<MailLabelEntity>> gmailListLabels(IntegrationAccount account);

    // The account's history records after `startHistoryId`, every page in order (500
    // records a page), with the mailbox's history id the last page gave. Throws when a
    // page cannot be had.
    QCoro::Task<GmailHistoryListing> gmailHistorySince(IntegrationAccount account, QString startHistoryId);
    // The account's threads with their messages, through the batch endpoint. A thread
    // whose part failed (or whose batch could not be sent) is missing from the answer, for
    // the caller to fetch on its own; nothing is reported here.
    QCoro::Task<QHash<QString, QList<MailEntity>>> gmailThreadsInBatch(IntegrationAccount account, QStringList threadIds);
    // The id of the account's draft whose message has this Message-ID header (none: no
    // header); none when the account holds no such draft. Throws when the lookup fails.
    QCoro::Task<std::optional<QString>> gmailDraftIdFor(IntegrationAccount account, std::optional<QString> messageIdHeader);

private:
    QList<IntegrationAccount> googleAccounts() const;
    // The connected Google accounts with their mails, in connection order, each group in
    // the order given.
    QList<std::pair<IntegrationAccount, QList<MailEntity>>> byAccount(const QList<MailEntity> &mails) const;
    QCoro::Task<QStringList> listAllMessageIds(OperationToken &token, QString labelId);
    QCoro::Task<> deleteMessages(OperationToken &token, QStringList ids);
    QUrl gmailUrl(const QStringList &tail, const QList<std::pair<QString, QString>> &query = {}) const;
    // The upload endpoint of a method, for a multipart upload.
    QUrl uploadUrl(const QStringList &tail) const;
    QCoro::Task<MailFetchResultEntity> listDrafts(std::shared_ptr<OperationToken> token, QString queryText,
                                                  std::optional<QString> pageToken);

    std::shared_ptr<AccountAccess> m_access;
    QUrl m_apiRoot;
    QString m_watchTopic;
};

} // namespace quorin
