#pragma once

#include "app/core/datasource_type.h"
#include "app/core/result.h"
#include "app/features/mail/data/drift_mail_datasource.h"
#include "app/features/mail/data/mail_datasource.h"

#include <map>
#include <memory>

namespace quorin {

class AccountAccess;

// The one way to mail storage: the providers' data sources and the local cache. Calls to
// several sources run together; failures come back as results. Failure reports name only
// the kind of error: provider error texts may quote mail (a search, a subject), and none of
// that leaves the machine.
class MailRepository {
public:
    using RemoteSources = std::map<DatasourceType, std::shared_ptr<RemoteMailDatasource>>;

    MailRepository(RemoteSources remotes, std::shared_ptr<DriftMailDatasource> local,
                   std::shared_ptr<AccountAccess> access);

    // With `local`, the cached pages of the view; otherwise every account's pages (or the
    // one account's, through its provider).
    QCoro::Task<Result<MailPages>> fetchMailPages(MailPageQuery query, bool local = false);
    QCoro::Task<Result<QList<MailEntity>>> fetchThread(std::optional<QString> accountEmail,
                                                       std::optional<QString> labelId, QString threadId,
                                                       MailEntityType type);
    QCoro::Task<Result<MailLabelsByAccount>> fetchLabels(bool local = false);
    QCoro::Task<Result<MailAttachmentData>> fetchAttachments(QStringList attachmentIds, QString accountEmail,
                                                             QString messageId, MailEntityType type);

    // Every provider's change notices set up: by account e-mail, the Gmail history id or
    // the Graph subscription id (a later provider's entry wins).
    QCoro::Task<Result<QMap<QString, QString>>> setUpPush();

    // Empties the label's folder of that account (none: of every account) at every
    // provider at once. True only when every provider emptied all it was asked to.
    QCoro::Task<Result<bool>> emptyFolder(std::optional<QString> accountEmail, QString labelId);
    // Discards the draft at its own provider: its answer, or the failure.
    QCoro::Task<Result<bool>> deleteDraft(MailEntity draft);

    // The action at every provider of the mails, each provider given only its own mails
    // and all of them at once; the first failure fails the whole.
    QCoro::Task<UnitResult> applyMailAction(MailAction action, QList<MailEntity> mails);
    // Deletes the mails for good at their providers. True only when every provider took
    // every deletion of its mails: a provider that kept some means the mails shown as
    // gone must come back.
    QCoro::Task<Result<bool>> deleteForever(QList<MailEntity> mails);
    // Sends the composed mail through its own provider: what it sent. A provider that
    // sent nothing is a failure.
    QCoro::Task<Result<MailEntity>> sendMail(MailEntity mail);
    // Stores the composed mail as a draft at its own provider: what it stored. A
    // provider that stored nothing is a failure.
    QCoro::Task<Result<MailEntity>> saveDraft(MailEntity mail);
    // The signatures of every provider, Gmail's first.
    QCoro::Task<Result<QStringList>> fetchSignatures();

    QCoro::Task<> saveLabels(MailLabelsByAccount labels);
    QCoro::Task<> saveMailPages(std::optional<QString> accountEmail, std::optional<QString> labelId, MailPages pages);
    QCoro::Task<CachedMailViews> readCachedPages(QStringList viewKeys);
    QCoro::Task<> writeCachedPages(CachedMailViews views);
    // Writes the cache writes still pending, so the next read sees them.
    QCoro::Task<> flushCachedPages();

    std::shared_ptr<RemoteMailDatasource> source(MailEntityType type) const;

private:
    std::shared_ptr<RemoteMailDatasource> sourceOf(DatasourceType type) const;

    RemoteSources m_remotes;
    std::shared_ptr<DriftMailDatasource> m_local;
    std::shared_ptr<AccountAccess> m_access;
};

// The failure of a mail operation: the error's text for the caller, a report that names
// only the error's kind.
Failure mailFailure(const std::exception_ptr &error);

} // namespace quorin
