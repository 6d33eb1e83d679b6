#pragma once

#include "app/core/integrations/account_access.h"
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

// Gmail v1 over the connected Google mail accounts. Listed items are fetched through the
// batch endpoint, everything else from `apiRoot`.
class GoogleMailDatasource : public RemoteMailDatasource {
public:
    explicit GoogleMailDatasource(std::shared_ptr<AccountAccess> access,
                                  QUrl apiRoot = QUrl(QStringLiteral("https://gmail.googleapis.com")));

    QCoro::Task<MailPages> fetchMailPages(MailPageQuery query) override;
    QCoro::Task<MailLabelsByAccount> fetchLabels() override;
    QCoro::Task<QList<MailEntity>> fetchThread(std::optional<QString> accountEmail, std::optional<QString> labelId,
                                               QString threadId) override;
    QCoro::Task<MailAttachmentData> fetchAttachments(QStringList attachmentIds, QString accountEmail,
                                                     QString messageId) override;

    // One account's page of a listing with the given label ids (none: no restriction).
    QCoro::Task<MailFetchResultEntity> gmailListThreads(IntegrationAccount account, std::optional<QStringList> labelIds,
                                                        MailPageQuery query);
    QCoro::Task<QList<MailLabelEntity>> gmailListLabels(IntegrationAccount account);

private:
    QList<IntegrationAccount> googleAccounts() const;
    QUrl gmailUrl(const QStringList &tail, const QList<std::pair<QString, QString>> &query = {}) const;
    QCoro::Task<MailFetchResultEntity> listDrafts(std::shared_ptr<OperationToken> token, QString queryText,
                                                  std::optional<QString> pageToken);

    std::shared_ptr<AccountAccess> m_access;
    QUrl m_apiRoot;
};

} // namespace quorin
