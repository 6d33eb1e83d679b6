#include "app/features/mail/data/mail_repository.h"

#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/core/integrations/account_access.h"
#include "app/core/integrations/service_http.h"
#include "app/core/left_from_error.h"

#include <algorithm>
#include <vector>

namespace quorin {

namespace {

QString errorKind(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ServiceRequestError &e) {
        return e.typeName() + QStringLiteral(" (HTTP %1)").arg(e.status());
    } catch (const Error &e) {
        return e.typeName();
    } catch (const std::exception &) {
        return QStringLiteral("std::exception");
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

template <typename T>
Result<T> failed(const std::exception_ptr &error = std::current_exception())
{
    return Result<T>(mailFailure(error));
}

// Runs `operation` on every remote source at once, in source order, and folds the maps
// so that a later source's entry wins.
template <typename Map, typename Operation>
QCoro::Task<Map> mergedFromRemotes(const MailRepository::RemoteSources &remotes, Operation operation)
{
    std::vector<std::shared_ptr<RemoteMailDatasource>> sources;
    for (DatasourceType type : remoteDatasourceTypes()) {
        const auto found = remotes.find(type);
        if (found != remotes.end() && found->second)
            sources.push_back(found->second);
    }
    std::vector<Map> answers(sources.size());
    std::vector<QCoro::Task<>> running;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        running.push_back([](std::shared_ptr<RemoteMailDatasource> source, Operation operation, Map *slot) -> QCoro::Task<> {
            auto answering = operation(*source);
            *slot = co_await answering;
        }(sources[i], operation, &answers[i]));
    }
    auto waiting = awaitAll(std::move(running));
    co_await waiting;
    Map merged;
    for (const Map &answer : answers) {
        for (auto it = answer.cbegin(); it != answer.cend(); ++it)
            merged.insert(it.key(), it.value());
    }
    co_return merged;
}

} // namespace

Failure mailFailure(const std::exception_ptr &error)
{
    const StackTrace stack = StackTrace::current();
    fileErrorReport(QStringLiteral("debugLeft: ") + errorKind(error) + QStringLiteral(": ") + stack.toString());
    return Failure::badRequest(describeException(error), stack);
}

MailRepository::MailRepository(RemoteSources remotes, std::shared_ptr<DriftMailDatasource> local,
                               std::shared_ptr<AccountAccess> access)
    : m_remotes(std::move(remotes)), m_local(std::move(local)), m_access(std::move(access))
{
}

std::shared_ptr<RemoteMailDatasource> MailRepository::sourceOf(DatasourceType type) const
{
    const auto found = m_remotes.find(type);
    return found == m_remotes.end() ? nullptr : found->second;
}

std::shared_ptr<RemoteMailDatasource> MailRepository::source(MailEntityType type) const
{
    return sourceOf(type == MailEntityType::microsoft ? DatasourceType::microsoft : DatasourceType::google);
}

QCoro::Task<Result<MailPages>> MailRepository::fetchMailPages(MailPageQuery query, bool local)
{
    if (local) {
        try {
            if (!m_local)
                throw StateError(QStringLiteral("no local mail cache"));
            auto reading = m_local->fetchMailPages(query);
            MailPages pages = co_await reading;
            co_return pages;
        } catch (...) {
            co_return failed<MailPages>();
        }
    }
    try {
        if (!query.accountEmail) {
            auto fetching = mergedFromRemotes<MailPages>(m_remotes, [query](RemoteMailDatasource &source) {
                return source.fetchMailPages(query);
            });
            MailPages pages = co_await fetching;
            co_return pages;
        }
        const QList<IntegrationAccount> accounts = m_access ? m_access->accounts(IntegrationUse::mail) : QList<IntegrationAccount>();
        std::optional<IntegrationAccount> account;
        for (const IntegrationAccount &candidate : accounts) {
            if (candidate.email == *query.accountEmail) {
                account = candidate;
                break;
            }
        }
        if (!account)
            throw StateError(QStringLiteral("The mail account is not connected"));
        const std::shared_ptr<RemoteMailDatasource> source
            = sourceOf(account->service == IntegrationService::microsoft ? DatasourceType::microsoft : DatasourceType::google);
        if (!source)
            throw StateError(QStringLiteral("No mail source for the account's provider"));
        auto fetching = source->fetchMailPages(query);
        MailPages pages = co_await fetching;
        co_return pages;
    } catch (...) {
        co_return failed<MailPages>();
    }
}

QCoro::Task<Result<QList<MailEntity>>> MailRepository::fetchThread(std::optional<QString> accountEmail,
                                                                   std::optional<QString> labelId, QString threadId,
                                                                   MailEntityType type)
{
    try {
        const std::shared_ptr<RemoteMailDatasource> remote = source(type);
        if (!remote)
            throw StateError(QStringLiteral("No mail source for the provider"));
        auto fetching = remote->fetchThread(accountEmail, labelId, threadId);
        QList<MailEntity> messages = co_await fetching;
        co_return messages;
    } catch (...) {
        co_return failed<QList<MailEntity>>();
    }
}

QCoro::Task<Result<MailLabelsByAccount>> MailRepository::fetchLabels(bool local)
{
    try {
        if (local) {
            if (!m_local)
                throw StateError(QStringLiteral("no local mail cache"));
            auto reading = m_local->fetchLabels();
            MailLabelsByAccount labels = co_await reading;
            co_return labels;
        }
        auto fetching = mergedFromRemotes<MailLabelsByAccount>(m_remotes, [](RemoteMailDatasource &source) {
            return source.fetchLabels();
        });
        MailLabelsByAccount labels = co_await fetching;
        co_return labels;
    } catch (...) {
        co_return failed<MailLabelsByAccount>();
    }
}

QCoro::Task<Result<MailAttachmentData>> MailRepository::fetchAttachments(QStringList attachmentIds, QString accountEmail,
                                                                         QString messageId, MailEntityType type)
{
    try {
        const std::shared_ptr<RemoteMailDatasource> remote = source(type);
        if (!remote)
            co_return MailAttachmentData{};
        auto fetching = remote->fetchAttachments(attachmentIds, accountEmail, messageId);
        MailAttachmentData data = co_await fetching;
        co_return data;
    } catch (...) {
        co_return failed<MailAttachmentData>();
    }
}

QCoro::Task<Result<QMap<QString, QString>>> MailRepository::setUpPush()
{
    try {
        auto setting = mergedFromRemotes<QMap<QString, QString>>(m_remotes, [](RemoteMailDatasource &source) {
            return source.setUpPushChannels();
        });
        QMap<QString, QString> ids = co_await setting;
        co_return ids;
    } catch (...) {
        co_return failed<QMap<QString, QString>>();
    }
}

QCoro::Task<Result<bool>> MailRepository::emptyFolder(std::optional<QString> accountEmail, QString labelId)
{
    try {
        std::vector<std::shared_ptr<RemoteMailDatasource>> sources;
        for (DatasourceType type : remoteDatasourceTypes()) {
            if (const std::shared_ptr<RemoteMailDatasource> found = sourceOf(type))
                sources.push_back(found);
        }
        std::vector<char> emptied(sources.size(), 0);
        std::vector<QCoro::Task<>> running;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            running.push_back([](std::shared_ptr<RemoteMailDatasource> source, std::optional<QString> account, QString label,
                                 char *slot) -> QCoro::Task<> {
                auto emptying = source->emptyMailFolder(account, label);
                const bool done = co_await emptying;
                *slot = done ? 1 : 0;
            }(sources[i], accountEmail, labelId, &emptied[i]));
        }
        auto waiting = awaitAll(std::move(running));
        co_await waiting;
        const bool all = std::all_of(emptied.cbegin(), emptied.cend(), [](char done) { return done != 0; });
        co_return all;
    } catch (...) {
        co_return failed<bool>();
    }
}

QCoro::Task<Result<bool>> MailRepository::deleteDraft(MailEntity draft)
{
    try {
        const std::shared_ptr<RemoteMailDatasource> remote = source(draft.type);
        if (!remote)
            throw StateError(QStringLiteral("No mail source for the draft's provider"));
        auto deleting = remote->discardDraft(draft);
        const bool deleted = co_await deleting;
        co_return deleted;
    } catch (...) {
        co_return failed<bool>();
    }
}

namespace {

// The mails by provider, in the order the providers first occur.
QList<std::pair<MailEntityType, QList<MailEntity>>> byProvider(const QList<MailEntity> &mails)
{
    QList<std::pair<MailEntityType, QList<MailEntity>>> groups;
    for (const MailEntity &mail : mails) {
        auto found = std::find_if(groups.begin(), groups.end(), [&mail](const auto &group) { return group.first == mail.type; });
        if (found == groups.end())
            groups.append({mail.type, {mail}});
        else
            found->second << mail;
    }
    return groups;
}

} // namespace

QCoro::Task<UnitResult> MailRepository::applyMailAction(MailAction action, QList<MailEntity> mails)
{
    try {
        const auto groups = byProvider(mails);
        std::vector<QCoro::Task<>> running;
        for (const auto &[type, own] : groups) {
            const std::shared_ptr<RemoteMailDatasource> remote = source(type);
            if (!remote)
                throw StateError(QStringLiteral("No mail source for the mails' provider"));
            running.push_back([](std::shared_ptr<RemoteMailDatasource> remote, MailAction action,
                                 QList<MailEntity> own) -> QCoro::Task<> {
                auto applying = remote->applyMailAction(action, own);
                co_await applying;
            }(remote, action, own));
        }
        auto waiting = awaitAll(std::move(running));
        co_await waiting;
        co_return Unit{};
    } catch (...) {
        co_return failed<Unit>();
    }
}

QCoro::Task<Result<bool>> MailRepository::deleteForever(QList<MailEntity> mails)
{
    try {
        const auto groups = byProvider(mails);
        std::vector<char> deleted(groups.size(), 0);
        std::vector<QCoro::Task<>> running;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const std::shared_ptr<RemoteMailDatasource> remote = source(groups.at(i).first);
            if (!remote)
                throw StateError(QStringLiteral("No mail source for the mails' provider"));
            running.push_back([](std::shared_ptr<RemoteMailDatasource> remote, QList<MailEntity> own,
                                 char *slot) -> QCoro::Task<> {
                auto deleting = remote->deleteMailsForever(own);
                *slot = (co_await deleting) ? 1 : 0;
            }(remote, groups.at(i).second, &deleted[std::size_t(i)]));
        }
        auto waiting = awaitAll(std::move(running));
        co_await waiting;
        const bool all = !groups.isEmpty() && std::all_of(deleted.cbegin(), deleted.cend(), [](char done) { return done != 0; });
        co_return all;
    } catch (...) {
        co_return failed<bool>();
    }
}

QCoro::Task<Result<MailEntity>> MailRepository::sendMail(MailEntity mail)
{
    try {
        const std::shared_ptr<RemoteMailDatasource> remote = source(mail.type);
        if (!remote)
            throw StateError(QStringLiteral("No mail source for the mail's provider"));
        auto sending = remote->sendMail(mail);
        const std::optional<MailEntity> sent = co_await sending;
        if (!sent)
            throw StateError(QStringLiteral("The mail was not sent"));
        co_return *sent;
    } catch (...) {
        co_return failed<MailEntity>();
    }
}

QCoro::Task<Result<MailEntity>> MailRepository::saveDraft(MailEntity mail)
{
    try {
        const std::shared_ptr<RemoteMailDatasource> remote = source(mail.type);
        if (!remote)
            throw StateError(QStringLiteral("No mail source for the mail's provider"));
        auto saving = remote->saveMailDraft(mail);
        const std::optional<MailEntity> saved = co_await saving;
        if (!saved)
            throw StateError(QStringLiteral("The draft was not stored"));
        co_return *saved;
    } catch (...) {
        co_return failed<MailEntity>();
    }
}

QCoro::Task<Result<QStringList>> MailRepository::fetchSignatures()
{
    try {
        std::vector<std::shared_ptr<RemoteMailDatasource>> sources;
        for (DatasourceType type : remoteDatasourceTypes()) {
            if (const std::shared_ptr<RemoteMailDatasource> found = sourceOf(type))
                sources.push_back(found);
        }
        std::vector<QStringList> answers(sources.size());
        std::vector<QCoro::Task<>> running;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            running.push_back([](std::shared_ptr<RemoteMailDatasource> source, QStringList *slot) -> QCoro::Task<> {
                auto fetching = source->fetchMailSignatures();
                *slot = co_await fetching;
            }(sources[i], &answers[i]));
        }
        auto waiting = awaitAll(std::move(running));
        co_await waiting;
        QStringList all;
        for (const QStringList &answer : answers)
            all += answer;
        co_return all;
    } catch (...) {
        co_return failed<QStringList>();
    }
}

QCoro::Task<> RemoteMailDatasource::applyMailAction(MailAction, QList<MailEntity>)
{
    throw StateError(QStringLiteral("This mail source carries out no mail actions"));
    co_return;
}

QCoro::Task<bool> RemoteMailDatasource::deleteMailsForever(QList<MailEntity>)
{
    throw StateError(QStringLiteral("This mail source deletes no mail"));
    co_return false;
}

QCoro::Task<std::optional<MailEntity>> RemoteMailDatasource::sendMail(MailEntity)
{
    throw StateError(QStringLiteral("This mail source sends no mail"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<MailEntity>> RemoteMailDatasource::saveMailDraft(MailEntity)
{
    throw StateError(QStringLiteral("This mail source stores no drafts"));
    co_return std::nullopt;
}

QCoro::Task<> MailRepository::flushCachedPages()
{
    if (!m_local)
        co_return;
    auto flushing = m_local->flush();
    co_await flushing;
}

QCoro::Task<> MailRepository::saveLabels(MailLabelsByAccount labels)
{
    if (!m_local)
        co_return;
    auto writing = m_local->saveLabels(labels);
    co_await writing;
}

QCoro::Task<> MailRepository::saveMailPages(std::optional<QString> accountEmail, std::optional<QString> labelId,
                                            MailPages pages)
{
    if (!m_local)
        co_return;
    auto writing = m_local->saveMailPages(accountEmail, labelId, pages);
    co_await writing;
}

QCoro::Task<CachedMailViews> MailRepository::readCachedPages(QStringList viewKeys)
{
    if (!m_local)
        throw StateError(QStringLiteral("no local mail cache"));
    auto reading = m_local->readCachedPages(viewKeys);
    CachedMailViews views = co_await reading;
    co_return views;
}

QCoro::Task<> MailRepository::writeCachedPages(CachedMailViews views)
{
    if (!m_local)
        co_return;
    auto writing = m_local->writeCachedPages(views);
    co_await writing;
}

} // namespace quorin
