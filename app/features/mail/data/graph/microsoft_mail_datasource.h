#pragma once

#include "app/core/integrations/account_access.h"
#include "app/features/mail/data/graph/graph_actions.h"
#include "app/features/mail/data/graph/graph_http.h"
#include "app/features/mail/data/mail_datasource.h"
#include "app/features/mail/data/mail_entity.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace quorin {

// "openid", "profile", "offline_access", "User.Read", "Mail.ReadWrite", "Mail.Send", "Contacts.Read".
const QStringList &microsoftMailScopes();

// Where Graph delivers the mail change notices: the backend's webhook, which relays
// them to the user's channel. The configuration's "outlookMailNotificationUrl", else the
// one the build was given, else none (and then nothing is subscribed).
QCoro::Task<QUrl> configuredGraphMailNotificationUrl();

// How often the subscriptions are renewed while the program runs: well inside their
// week, so one missed renewal loses nothing.
inline constexpr std::chrono::hours kGraphSubscriptionRenewal{24};

// The mail of the connected Microsoft accounts over Graph v1.0: listing and paging,
// conversations, attachments, folders, actions, drafts, sending and the change
// subscriptions. A failure inside an operation goes to the accounts feature (which
// decides whether the account must be reconnected).
class MicrosoftMailDatasource : public RemoteMailDatasource {
public:
    explicit MicrosoftMailDatasource(std::shared_ptr<AccountAccess> access, QUrl graphRoot = defaultGraphRoot(),
                                     QUrl notificationUrl = {}, // empty: the configured one
                                     std::chrono::milliseconds renewalInterval = kGraphSubscriptionRenewal);
    ~MicrosoftMailDatasource() override;

    // One page per account, all accounts at once. A page that could not be had is marked
    // rate-limited and holds no messages, never a page that looks empty.
    QCoro::Task<MailPages> fetchMailPages(MailPageQuery query) override;
    // Every account's folders as labels. Throws when one account's cannot be had.
    QCoro::Task<MailLabelsByAccount> fetchLabels() override;
    // The messages of a conversation (at most 1,000), labelled with `labelId`.
    QCoro::Task<QList<MailEntity>> fetchThread(std::optional<QString> accountEmail, std::optional<QString> labelId,
                                               QString threadId) override;
    // The message with its conversation as the mail of a change notice, labelled by its
    // folder (within `accountLabels`, the account's labels as last shown), "UNREAD" and
    // "STARRED". None when the account is not connected or the message is gone.
    QCoro::Task<std::optional<MailEntity>> fetchMessageWithThread(QString accountEmail, QString messageId,
                                                                  QList<MailLabelEntity> accountLabels);
    // Every attachment of the message, by attachment id.
    QCoro::Task<MailAttachmentData> fetchAttachments(QStringList attachmentIds, QString accountEmail,
                                                     QString messageId) override;

    // The stored draft, none when the mail's account is not connected or Graph kept
    // nothing.
    QCoro::Task<std::optional<MailEntity>> saveDraft(MailEntity mail);
    // The sent mail, none when the account is not connected or nothing went out.
    QCoro::Task<std::optional<MailEntity>> send(MailEntity mail);
    // True when the mail's account is connected (whatever Graph answered).
    QCoro::Task<bool> deleteDraft(MailEntity mail);

    // Applies the action to the mails, account by account in the order they were
    // connected: one request for one mail of an account, a batch for several. A failure
    // ends the operation; accounts visited before keep their change.
    QCoro::Task<> apply(GraphMailAction action, QList<MailEntity> mails);
    // Deletes the mails for good. True only when every deletion of every account was
    // taken; a refusal in one account leaves the others to go on.
    QCoro::Task<bool> deleteForever(QList<MailEntity> mails);
    // Deletes every message of the folder of that one account. True when it is empty
    // now; false when the account is not connected or a deletion was refused.
    QCoro::Task<bool> emptyFolder(QString accountEmail, QString folder);

    // One subscription per connected account (renewed from then on every
    // kGraphSubscriptionRenewal): account e-mail to subscription id, accounts whose
    // subscription failed left out. Throws when a token cannot be had.
    QCoro::Task<QHash<QString, QString>> setUpPush();
    // emptyFolder of the label's folder, for the one account or every Microsoft account.
    QCoro::Task<bool> emptyMailFolder(std::optional<QString> accountEmail, QString labelId) override;
    QCoro::Task<bool> discardDraft(MailEntity draft) override { return deleteDraft(std::move(draft)); }
    QCoro::Task<> applyMailAction(MailAction action, QList<MailEntity> mails) override;
    QCoro::Task<bool> deleteMailsForever(QList<MailEntity> mails) override { return deleteForever(std::move(mails)); }
    QCoro::Task<std::optional<MailEntity>> sendMail(MailEntity mail) override { return send(std::move(mail)); }
    QCoro::Task<std::optional<MailEntity>> saveMailDraft(MailEntity mail) override { return saveDraft(std::move(mail)); }
    // setUpPush as the push set-up of every mail provider.
    QCoro::Task<QMap<QString, QString>> setUpPushChannels() override;
    // Sends nothing: subscriptions lapse on their own.
    QCoro::Task<> stopPush();

private:
    std::optional<IntegrationAccount> accountOf(const QString &email) const;
    QList<IntegrationAccount> microsoftAccounts() const;
    QCoro::Task<MailFetchResultEntity> listAccount(IntegrationAccount account, MailPageQuery query, QStringList labelIds);
    // The connected Microsoft accounts with the ids of their mails, in connection order.
    QList<std::pair<IntegrationAccount, QStringList>> byAccount(const QList<MailEntity> &mails) const;

    std::shared_ptr<AccountAccess> m_access;
    QUrl m_root;
    QUrl m_notificationUrl;
    std::chrono::milliseconds m_renewalInterval;
    std::unique_ptr<QObject> m_context; // the renewal timer's owner; its tasks die with it
    QTimer *m_renewal = nullptr;
};

} // namespace quorin
