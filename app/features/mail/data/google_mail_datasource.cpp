#include "app/features/mail/data/google_mail_datasource.h"

#include "app/core/config/deployment_setting.h"

#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/core/google/batch_requests.h"
#include "app/core/integrations/service_http.h"
#include "app/core/record/bounded_numbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>

#include <exception>
#include <vector>

namespace quorin {

namespace {

constexpr char kGmailApi[] = "gmail/v1";
constexpr int kPageSize = 40;
constexpr int kHistoryPageSize = 500;
constexpr int kListAllPageSize = 500;
// Gmail takes at most this many ids in one batchModify or batchDelete.
constexpr int kBatchIdLimit = 1000;

struct LabelChange {
    QStringList add;
    QStringList remove;
    // With one mail: the thread operation ("trash", "untrash", "modify") or none for a
    // message modify.
    std::optional<QString> threadOperation;
};

LabelChange labelChangeOf(GmailMailAction action)
{
    const QString unread = QStringLiteral("UNREAD");
    const QString starred = QStringLiteral("STARRED");
    const QString inbox = QStringLiteral("INBOX");
    const QString trash = QStringLiteral("TRASH");
    const QString spam = QStringLiteral("SPAM");
    switch (action) {
    case GmailMailAction::markAsRead: return {{}, {unread}, std::nullopt};
    case GmailMailAction::markAsUnread: return {{unread}, {}, std::nullopt};
    case GmailMailAction::star: return {{starred}, {}, std::nullopt};
    case GmailMailAction::unstar: return {{}, {starred}, std::nullopt};
    case GmailMailAction::archive: return {{}, {inbox}, std::nullopt};
    case GmailMailAction::unarchive: return {{inbox}, {}, std::nullopt};
    case GmailMailAction::trash: return {{trash}, {}, QStringLiteral("trash")};
    case GmailMailAction::untrash: return {{}, {trash}, QStringLiteral("untrash")};
    case GmailMailAction::markAsSpam: return {{spam}, {inbox}, QStringLiteral("modify")};
    case GmailMailAction::markAsNotSpam: return {{inbox}, {spam}, QStringLiteral("modify")};
    }
    return {};
}

QJsonObject modifyBody(const LabelChange &change, const std::optional<QStringList> &ids = std::nullopt)
{
    QJsonObject body;
    if (!change.add.isEmpty())
        body.insert(QStringLiteral("addLabelIds"), QJsonArray::fromStringList(change.add));
    if (ids)
        body.insert(QStringLiteral("ids"), QJsonArray::fromStringList(*ids));
    if (!change.remove.isEmpty())
        body.insert(QStringLiteral("removeLabelIds"), QJsonArray::fromStringList(change.remove));
    return body;
}

QByteArray compact(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

QStringList messageIdsOf(const QList<MailEntity> &mails)
{
    QStringList ids;
    for (const MailEntity &mail : mails) {
        if (std::optional<QString> id = mail.messageIdOf())
            ids << *id;
    }
    return ids;
}

QString requiredId(const std::optional<QString> &id, const QString &what)
{
    if (!id || id->isEmpty())
        throw StateError(QStringLiteral("the mail has no %1 id").arg(what));
    return *id;
}

const QStringList kUserPath{QStringLiteral("gmail"), QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("me")};

// "<search> after:<s> before:<s>", trimmed.
QString queryText(const MailPageQuery &query)
{
    QString text = query.searchText.value_or(QString());
    if (query.after)
        text += QStringLiteral(" after:") + QString::number(query.after->toMSecsSinceEpoch() / 1000);
    if (query.before)
        text += QStringLiteral(" before:") + QString::number(query.before->toMSecsSinceEpoch() / 1000);
    return text.trimmed();
}

BatchRequestPart getPart(const QStringList &tail, const QString &id, const QList<std::pair<QString, QString>> &query = {})
{
    BatchRequestPart part;
    part.method = QStringLiteral("GET");
    part.path = batchRequestPath(kUserPath + tail, query);
    part.contentType = QStringLiteral("application/http");
    part.id = id;
    return part;
}

// Listed item ids in order, repeats dropped; an item without an id is an error.
QStringList listedIds(const QJsonArray &items, const QString &what)
{
    QStringList ids;
    QSet<QString> seen;
    for (const QJsonValue &item : items) {
        const QJsonValue id = item.toObject().value(QStringLiteral("id"));
        if (!id.isString())
            throw FormatError(QStringLiteral("a listed %1 has no id").arg(what));
        if (seen.contains(id.toString()))
            continue;
        seen.insert(id.toString());
        ids << id.toString();
    }
    return ids;
}

std::optional<QString> nextPageTokenOf(const QJsonObject &listing)
{
    const QJsonValue token = listing.value(QStringLiteral("nextPageToken"));
    if (token.isString() && !token.toString().isEmpty())
        return token.toString();
    return std::nullopt;
}

std::optional<GmailMessage> readMessage(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    try {
        return gmailMessageFromJson(value.toObject());
    } catch (const Error &) {
        return std::nullopt;
    }
}

bool carriesAll(const GmailMessage &message, const QStringList &labelIds)
{
    for (const QString &label : labelIds) {
        if (!message.labelIds || !message.labelIds->contains(label))
            return false;
    }
    return true;
}

// The label ids of one account's listing; none stops the account (filter type none).
std::optional<std::optional<QStringList>> listingLabels(const MailPageQuery &query, const QString &email)
{
    const MailInboxFilterKind kind = query.filters.types.value(email, MailInboxFilterKind::all);
    if (query.inboxFilter && query.filters.types.contains(email) && kind == MailInboxFilterKind::none)
        return std::nullopt;
    if (!query.labelId) {
        if (!query.inboxFilter)
            return std::optional<QStringList>();
        if (kind == MailInboxFilterKind::withSpecificLabels) {
            if (!query.filters.labelIds.contains(email))
                return std::optional<QStringList>();
            return std::optional<QStringList>(query.filters.labelIds.value(email));
        }
        return std::optional<QStringList>(QStringList{QStringLiteral("INBOX")});
    }
    if (*query.labelId == QLatin1String("ALL"))
        return std::optional<QStringList>();
    if (*query.labelId == QLatin1String("UNREAD"))
        return std::optional<QStringList>(QStringList{QStringLiteral("UNREAD"), QStringLiteral("INBOX")});
    return std::optional<QStringList>(QStringList{*query.labelId});
}

} // namespace

const QStringList &gmailScopes()
{
    static const QStringList scopes{QStringLiteral("https://mail.google.com/"),
                                    QStringLiteral("https://www.googleapis.com/auth/contacts.other.readonly"),
                                    QStringLiteral("https://www.googleapis.com/auth/userinfo.profile"),
                                    QStringLiteral("https://www.googleapis.com/auth/userinfo.email")};
    return scopes;
}

std::optional<MailEntity> gmailThreadHead(const QJsonObject &thread, const QStringList &labelIds,
                                          const QString &accountEmail, const std::optional<QString> &pageToken)
{
    QList<GmailMessagePtr> messages;
    for (const QJsonValue &value : thread.value(QStringLiteral("messages")).toArray()) {
        if (std::optional<GmailMessage> message = readMessage(value))
            messages << std::make_shared<const GmailMessage>(std::move(*message));
    }
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (carriesAll(*messages.at(i), labelIds))
            return MailEntity::google(accountEmail, messages.at(i), messages, pageToken);
    }
    return std::nullopt;
}

QString gmailWatchTopic(const QString &cloudProjectId)
{
    return QStringLiteral("projects/") + cloudProjectId + QStringLiteral("/topics/quorin-gmail-pubsub");
}

QCoro::Task<QString> configuredGmailCloudProjectId()
{
    auto reading = deploymentSetting(QStringLiteral("gmailCloudProjectId"));
    QString project = co_await reading;
#ifdef QUORIN_GMAIL_CLOUD_PROJECT
    if (project.isEmpty())
        project = QStringLiteral(QUORIN_GMAIL_CLOUD_PROJECT);
#endif
    co_return project;
}

GoogleMailDatasource::GoogleMailDatasource(std::shared_ptr<AccountAccess> access, QUrl apiRoot, QString watchTopic)
    : m_access(std::move(access)), m_apiRoot(std::move(apiRoot)), m_watchTopic(std::move(watchTopic))
{
}

QList<IntegrationAccount> GoogleMailDatasource::googleAccounts() const
{
    QList<IntegrationAccount> accounts;
    for (const IntegrationAccount &account : m_access->accounts(IntegrationUse::mail)) {
        if (account.service == IntegrationService::google)
            accounts << account;
    }
    return accounts;
}

QUrl GoogleMailDatasource::gmailUrl(const QStringList &tail, const QList<std::pair<QString, QString>> &query) const
{
    return serviceUrl(m_apiRoot, kUserPath + tail, query);
}

QUrl GoogleMailDatasource::uploadUrl(const QStringList &tail) const
{
    return serviceUrl(m_apiRoot, QStringList{QStringLiteral("upload")} + kUserPath + tail,
                      {{QStringLiteral("uploadType"), QStringLiteral("multipart")}});
}

QCoro::Task<MailPages> GoogleMailDatasource::fetchMailPages(MailPageQuery query)
{
    const QList<IntegrationAccount> accounts = googleAccounts();
    std::vector<std::optional<MailFetchResultEntity>> pages(accounts.size());
    std::vector<QCoro::Task<>> running;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        running.push_back([](GoogleMailDatasource *self, IntegrationAccount account, MailPageQuery query,
                             std::optional<MailFetchResultEntity> *slot) -> QCoro::Task<> {
            const std::optional<std::optional<QStringList>> labels = listingLabels(query, account.email);
            if (!labels)
                co_return;
            auto listing = self->gmailListThreads(account, *labels, query);
            *slot = co_await listing;
        }(this, accounts.at(i), query, &pages[i]));
    }
    auto waiting = awaitAll(std::move(running));
    co_await waiting;
    MailPages result;
    for (qsizetype i = 0; i < accounts.size(); ++i)
        result.insert(accounts.at(i).email, pages[i].value_or(MailFetchResultEntity{}));
    co_return result;
}

QCoro::Task<MailFetchResultEntity> GoogleMailDatasource::gmailListThreads(IntegrationAccount account,
                                                                          std::optional<QStringList> labelIds,
                                                                          MailPageQuery query)
{
    const QString text = queryText(query);
    if (query.accountEmail && *query.accountEmail != account.email)
        co_return MailFetchResultEntity{};
    std::optional<QString> pageToken;
    if (query.pageTokens) {
        pageToken = query.pageTokens->value(account.email);
        if (!pageToken)
            co_return MailFetchResultEntity{};
    }
    auto token = std::make_shared<OperationToken>(m_access, IntegrationUse::mail, account, gmailScopes());

    if (labelIds == QStringList{QStringLiteral("DRAFT")}) {
        std::exception_ptr error;
        try {
            auto listing = listDrafts(token, text, pageToken);
            MailFetchResultEntity page = co_await listing;
            for (MailEntity &mail : page.messages)
                mail.hostEmail = account.email;
            co_return page;
        } catch (...) {
            error = std::current_exception();
        }
        auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, account, error);
        co_await reporting;
        std::rethrow_exception(error);
    }

    const QStringList labels = labelIds.value_or(QStringList());
    std::optional<QString> listedToken;
    bool listed = false;
    std::exception_ptr error;
    try {
        QList<std::pair<QString, QString>> params{{QStringLiteral("includeSpamTrash"), QStringLiteral("false")}};
        for (const QString &label : labels)
            params.append({QStringLiteral("labelIds"), label});
        params.append({QStringLiteral("maxResults"), QString::number(kPageSize)});
        if (pageToken)
            params.append({QStringLiteral("pageToken"), *pageToken});
        if (!text.isEmpty())
            params.append({QStringLiteral("q"), text});
        auto listing = sendAuthorized(*token, "GET", gmailUrl({QStringLiteral("threads")}, params));
        const ServiceHttpAnswer answer = co_await listing;
        requireSuccess(answer, QStringLiteral("Gmail thread listing"));
        const QJsonObject body = answer.json();
        listedToken = nextPageTokenOf(body);
        listed = true;
        QList<BatchRequestPart> parts;
        for (const QString &id : listedIds(body.value(QStringLiteral("threads")).toArray(), QStringLiteral("thread")))
            parts << getPart({QStringLiteral("threads"), id}, id, {{QStringLiteral("format"), QStringLiteral("full")}});
        MailFetchResultEntity page;
        page.nextPageToken = listedToken;
        page.hasMore = listedToken.has_value();
        if (!parts.isEmpty()) {
            auto fetching = batchRequestsWithRenewal(QString::fromLatin1(kGmailApi), token, parts);
            const QList<Result<QJsonObject>> threads = co_await fetching;
            for (const Result<QJsonObject> &thread : threads) {
                if (thread.isFailure())
                    continue;
                if (std::optional<MailEntity> head = gmailThreadHead(thread.value(), labels, account.email, listedToken))
                    page.messages << *head;
            }
        }
        co_return page;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, account, error);
    co_await reporting;
    // This account's page is marked and empty; the other accounts' pages still arrive.
    MailFetchResultEntity failed;
    failed.isRateLimited = true;
    if (listed) {
        failed.nextPageToken = listedToken;
        failed.hasMore = listedToken.has_value();
    }
    co_return failed;
}

QCoro::Task<MailFetchResultEntity> GoogleMailDatasource::listDrafts(std::shared_ptr<OperationToken> token, QString text,
                                                                    std::optional<QString> pageToken)
{
    QList<std::pair<QString, QString>> params{{QStringLiteral("includeSpamTrash"), QStringLiteral("false")},
                                              {QStringLiteral("maxResults"), QString::number(kPageSize)}};
    if (pageToken)
        params.append({QStringLiteral("pageToken"), *pageToken});
    if (!text.isEmpty())
        params.append({QStringLiteral("q"), text});
    auto listing = sendAuthorized(*token, "GET", gmailUrl({QStringLiteral("drafts")}, params));
    const ServiceHttpAnswer answer = co_await listing;
    requireSuccess(answer, QStringLiteral("Gmail draft listing"));
    const QJsonObject body = answer.json();
    const std::optional<QString> listedToken = nextPageTokenOf(body);
    QList<BatchRequestPart> parts;
    for (const QString &id : listedIds(body.value(QStringLiteral("drafts")).toArray(), QStringLiteral("draft")))
        parts << getPart({QStringLiteral("drafts"), id}, id, {{QStringLiteral("format"), QStringLiteral("full")}});
    MailFetchResultEntity page;
    page.nextPageToken = listedToken;
    page.hasMore = listedToken.has_value();
    if (parts.isEmpty())
        co_return page;
    auto fetching = batchRequestsWithRenewal(QString::fromLatin1(kGmailApi), token, parts);
    const QList<Result<QJsonObject>> drafts = co_await fetching;
    for (const Result<QJsonObject> &draft : drafts) {
        if (draft.isFailure())
            continue;
        const QJsonValue id = draft.value().value(QStringLiteral("id"));
        std::optional<GmailMessage> message = readMessage(draft.value().value(QStringLiteral("message")));
        if (!id.isString() || !message)
            continue;
        auto head = std::make_shared<const GmailMessage>(std::move(*message));
        page.messages << MailEntity::google(QString(), head, QList<GmailMessagePtr>{head}, listedToken, id.toString());
    }
    co_return page;
}

namespace {

// The messages of a Gmail thread answer, each its own entry of the account.
QList<MailEntity> threadMessagesOf(const QJsonObject &thread, const QString &accountEmail)
{
    QList<MailEntity> messages;
    for (const QJsonValue &value : thread.value(QStringLiteral("messages")).toArray()) {
        if (!value.isObject())
            throw FormatError(QStringLiteral("a thread message is not an object"));
        messages << MailEntity::google(accountEmail, std::make_shared<const GmailMessage>(gmailMessageFromJson(value.toObject())));
    }
    return messages;
}

} // namespace

QCoro::Task<QHash<QString, QList<MailEntity>>> GoogleMailDatasource::gmailThreadsInBatch(IntegrationAccount account,
                                                                                          QStringList threadIds)
{
    QHash<QString, QList<MailEntity>> threads;
    if (threadIds.isEmpty())
        co_return threads;
    const auto token = std::make_shared<OperationToken>(m_access, IntegrationUse::mail, account, gmailScopes());
    QList<BatchRequestPart> parts;
    for (const QString &id : threadIds)
        parts << getPart({QStringLiteral("threads"), id}, id, {{QStringLiteral("format"), QStringLiteral("full")}});
    QList<Result<QJsonObject>> answers;
    try {
        auto fetching = batchRequestsWithRenewal(QString::fromLatin1(kGmailApi), token, parts);
        answers = co_await fetching;
    } catch (...) {
        // Each thread is then fetched on its own, which reports what goes wrong.
        co_return threads;
    }
    for (qsizetype i = 0; i < answers.size() && i < threadIds.size(); ++i) {
        if (answers.at(i).isFailure())
            continue;
        try {
            threads.insert(threadIds.at(i), threadMessagesOf(answers.at(i).value(), account.email));
        } catch (...) {
        }
    }
    co_return threads;
}

QCoro::Task<QList<MailEntity>> GoogleMailDatasource::fetchThread(std::optional<QString> accountEmail,
                                                                 std::optional<QString>, QString threadId)
{
    const QList<IntegrationAccount> accounts = googleAccounts();
    // Without an address, the first Google mail account.
    const std::optional<IntegrationAccount> account
        = accountEmail ? findIntegrationAccount(accounts, IntegrationService::google, accountEmail)
                       : (accounts.isEmpty() ? std::nullopt : std::optional(accounts.first()));
    if (!account)
        co_return QList<MailEntity>{};
    OperationToken token(m_access, IntegrationUse::mail, *account, gmailScopes());
    std::exception_ptr error;
    try {
        auto fetching = sendAuthorized(token, "GET", gmailUrl({QStringLiteral("threads"), threadId},
                                                              {{QStringLiteral("format"), QStringLiteral("full")}}));
        const ServiceHttpAnswer answer = co_await fetching;
        requireSuccess(answer, QStringLiteral("Gmail thread"));
        co_return threadMessagesOf(answer.json(), account->email);
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, *account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

QCoro::Task<MailLabelsByAccount> GoogleMailDatasource::fetchLabels()
{
    const QList<IntegrationAccount> accounts = googleAccounts();
    std::vector<QList<MailLabelEntity>> lists(accounts.size());
    std::vector<QCoro::Task<>> running;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        running.push_back([](GoogleMailDatasource *self, IntegrationAccount account, QList<MailLabelEntity> *slot) -> QCoro::Task<> {
            auto listing = self->gmailListLabels(account);
            *slot = co_await listing;
        }(this, accounts.at(i), &lists[i]));
    }
    auto waiting = awaitAll(std::move(running));
    co_await waiting;
    MailLabelsByAccount result;
    for (qsizetype i = 0; i < accounts.size(); ++i)
        result.insert(accounts.at(i).email, lists[i]);
    co_return result;
}

QCoro::Task<QList<MailLabelEntity>> GoogleMailDatasource::gmailListLabels(IntegrationAccount account)
{
    auto token = std::make_shared<OperationToken>(m_access, IntegrationUse::mail, account, gmailScopes());
    std::exception_ptr error;
    try {
        auto listing = sendAuthorized(*token, "GET", gmailUrl({QStringLiteral("labels")}));
        const ServiceHttpAnswer answer = co_await listing;
        requireSuccess(answer, QStringLiteral("Gmail label listing"));
        QList<BatchRequestPart> parts;
        for (const QJsonValue &label : answer.json().value(QStringLiteral("labels")).toArray()) {
            const QJsonValue id = label.toObject().value(QStringLiteral("id"));
            if (!id.isString())
                throw FormatError(QStringLiteral("a listed label has no id"));
            parts << getPart({QStringLiteral("labels"), id.toString()}, id.toString());
        }
        QList<MailLabelEntity> labels;
        if (parts.isEmpty())
            co_return labels;
        auto fetching = batchRequestsWithRenewal(QString::fromLatin1(kGmailApi), token, parts);
        const QList<Result<QJsonObject>> bodies = co_await fetching;
        for (const Result<QJsonObject> &body : bodies) {
            if (body.isFailure() || !body.value().value(QStringLiteral("id")).isString())
                continue;
            try {
                labels << MailLabelEntity{gmailLabelFromJson(body.value()), std::nullopt};
            } catch (const Error &) {
                // A label that does not read is left out.
            }
        }
        co_return labels;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

QCoro::Task<MailAttachmentData> GoogleMailDatasource::fetchAttachments(QStringList attachmentIds, QString accountEmail,
                                                                       QString messageId)
{
    const std::optional<IntegrationAccount> account
        = findIntegrationAccount(googleAccounts(), IntegrationService::google, accountEmail);
    if (!account)
        co_return MailAttachmentData{};
    auto token = std::make_shared<OperationToken>(m_access, IntegrationUse::mail, *account, gmailScopes());
    std::exception_ptr error;
    try {
        QList<BatchRequestPart> parts;
        for (const QString &id : attachmentIds)
            parts << getPart({QStringLiteral("messages"), messageId, QStringLiteral("attachments"), id}, id);
        MailAttachmentData data;
        if (parts.isEmpty())
            co_return data;
        auto fetching = batchRequestsWithRenewal(QString::fromLatin1(kGmailApi), token, parts);
        const QList<Result<QJsonObject>> bodies = co_await fetching;
        // Each answer belongs to the part that asked for it (by its content id), never
        // to a position: a part that failed leaves its own id without bytes.
        for (qsizetype i = 0; i < parts.size() && i < bodies.size(); ++i) {
            const QString &id = parts.at(i).id;
            if (bodies.at(i).isFailure()) {
                data.insert(id, std::nullopt);
                continue;
            }
            const QJsonValue bytes = bodies.at(i).value().value(QStringLiteral("data"));
            data.insert(id, bytes.isString() ? std::optional(decodeGmailData(bytes.toString())) : std::nullopt);
        }
        co_return data;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, *account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

QCoro::Task<GmailHistoryListing> GoogleMailDatasource::gmailHistorySince(IntegrationAccount account,
                                                                       QString startHistoryId)
{
    OperationToken token(m_access, IntegrationUse::mail, account, gmailScopes());
    std::exception_ptr error;
    try {
        GmailHistoryListing history;
        std::optional<QString> pageToken;
        do {
            QList<std::pair<QString, QString>> params{{QStringLiteral("startHistoryId"), startHistoryId},
                                                      {QStringLiteral("maxResults"), QString::number(kHistoryPageSize)}};
            if (pageToken)
                params.append({QStringLiteral("pageToken"), *pageToken});
            auto listing = sendAuthorized(token, "GET", gmailUrl({QStringLiteral("history")}, params));
            const ServiceHttpAnswer answer = co_await listing;
            requireSuccess(answer, QStringLiteral("Gmail history"));
            const QJsonObject body = answer.json();
            for (const QJsonValue &record : body.value(QStringLiteral("history")).toArray())
                history.records << gmailHistoryFromJson(record.toObject());
            bool numeric = false;
            const quint64 current = body.value(QStringLiteral("historyId")).toString().toULongLong(&numeric);
            if (numeric)
                history.historyId = std::max(current, history.historyId.value_or(0));
            const std::optional<QString> next = nextPageTokenOf(body);
            // A page that hands back the token it was asked with would never end.
            if (next && next == pageToken)
                throw FormatError(QStringLiteral("Gmail history repeats its page token"));
            pageToken = next;
        } while (pageToken);
        co_return history;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

QCoro::Task<std::optional<QString>> GoogleMailDatasource::gmailDraftIdFor(IntegrationAccount account,
                                                                          std::optional<QString> messageIdHeader)
{
    OperationToken token(m_access, IntegrationUse::mail, account, gmailScopes());
    std::exception_ptr error;
    try {
        const QString query = QStringLiteral("rfc822msgid:") + messageIdHeader.value_or(QStringLiteral("null"));
        auto listing = sendAuthorized(token, "GET", gmailUrl({QStringLiteral("drafts")}, {{QStringLiteral("q"), query}}));
        const ServiceHttpAnswer answer = co_await listing;
        requireSuccess(answer, QStringLiteral("Gmail draft lookup"));
        const QJsonArray drafts = answer.json().value(QStringLiteral("drafts")).toArray();
        if (drafts.isEmpty())
            co_return std::nullopt;
        const QJsonValue id = drafts.first().toObject().value(QStringLiteral("id"));
        if (!id.isString())
            throw FormatError(QStringLiteral("a listed draft has no id"));
        co_return id.toString();
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

QCoro::Task<QMap<QString, QString>> GoogleMailDatasource::setUpPushChannels()
{
    QString topic = m_watchTopic;
    if (topic.isEmpty()) {
        auto reading = configuredGmailCloudProjectId();
        const QString project = co_await reading;
        if (project.isEmpty()) {
            // Gmail refuses a watch of a topic that does not exist: none is asked for.
            logUnsetDeployment(QStringLiteral("gmailCloudProjectId"), QStringLiteral("Gmail push"));
            co_return {};
        }
        topic = gmailWatchTopic(project);
    }
    const QList<IntegrationAccount> accounts = googleAccounts();
    // Every account's token first: one that cannot be had fails the whole set-up.
    std::vector<std::shared_ptr<OperationToken>> tokens;
    std::vector<QCoro::Task<>> reading;
    for (const IntegrationAccount &account : accounts) {
        tokens.push_back(std::make_shared<OperationToken>(m_access, IntegrationUse::mail, account, gmailScopes()));
        reading.push_back([](std::shared_ptr<OperationToken> token) -> QCoro::Task<> {
            auto current = token->current();
            co_await current;
        }(tokens.back()));
    }
    auto allRead = awaitAll(std::move(reading));
    co_await allRead;

    std::vector<std::optional<QString>> historyIds(accounts.size());
    std::vector<QCoro::Task<>> watching;
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("topicName"), topic}}).toJson(QJsonDocument::Compact);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        watching.push_back([](GoogleMailDatasource *self, std::shared_ptr<OperationToken> token, QByteArray body,
                              std::optional<QString> *slot) -> QCoro::Task<> {
            std::exception_ptr error;
            try {
                auto sending = sendAuthorized(*token, "POST", self->gmailUrl({QStringLiteral("watch")}), body);
                const ServiceHttpAnswer answer = co_await sending;
                requireSuccess(answer, QStringLiteral("Gmail watch"));
                const QJsonValue id = answer.json().value(QStringLiteral("historyId"));
                if (id.isString() && !id.toString().isEmpty())
                    *slot = id.toString();
                else if (const std::optional<quint64> number = record::wholeNumberAs<quint64>(id))
                    *slot = QString::number(*number);
            } catch (...) {
                error = std::current_exception();
            }
            // A refused watch costs only its own account.
            if (error) {
                auto reporting = reportAccountFailure(self->m_access, IntegrationUse::mail, token->account(), error);
                co_await reporting;
            }
        }(this, tokens[i], body, &historyIds[i]));
    }
    auto allWatched = awaitAll(std::move(watching));
    co_await allWatched;
    QMap<QString, QString> result;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (historyIds[i])
            result.insert(accounts.at(i).email, *historyIds[i]);
    }
    co_return result;
}

QList<std::pair<IntegrationAccount, QList<MailEntity>>> GoogleMailDatasource::byAccount(const QList<MailEntity> &mails) const
{
    QList<std::pair<IntegrationAccount, QList<MailEntity>>> groups;
    for (const IntegrationAccount &account : googleAccounts()) {
        QList<MailEntity> own;
        for (const MailEntity &mail : mails) {
            if (mail.hostEmail == account.email)
                own << mail;
        }
        if (!own.isEmpty())
            groups.append({account, own});
    }
    return groups;
}

QCoro::Task<> GoogleMailDatasource::applyMailAction(MailAction action, QList<MailEntity> mails)
{
    GmailMailAction gmail = GmailMailAction::markAsRead;
    switch (action) {
    case MailAction::markAsRead: gmail = GmailMailAction::markAsRead; break;
    case MailAction::markAsUnread: gmail = GmailMailAction::markAsUnread; break;
    case MailAction::star: gmail = GmailMailAction::star; break;
    case MailAction::unstar: gmail = GmailMailAction::unstar; break;
    case MailAction::trash: gmail = GmailMailAction::trash; break;
    case MailAction::untrash: gmail = GmailMailAction::untrash; break;
    case MailAction::markAsSpam: gmail = GmailMailAction::markAsSpam; break;
    case MailAction::markAsNotSpam: gmail = GmailMailAction::markAsNotSpam; break;
    case MailAction::archive: gmail = GmailMailAction::archive; break;
    case MailAction::unarchive: gmail = GmailMailAction::unarchive; break;
    }
    auto applying = apply(gmail, std::move(mails));
    co_await applying;
}

QCoro::Task<> GoogleMailDatasource::apply(GmailMailAction action, QList<MailEntity> mails)
{
    const LabelChange change = labelChangeOf(action);
    const QList<std::pair<IntegrationAccount, QList<MailEntity>>> groups = byAccount(mails);
    for (const auto &group : groups) {
        const IntegrationAccount &account = group.first;
        const QList<MailEntity> &own = group.second;
        OperationToken token(m_access, IntegrationUse::mail, account, gmailScopes());
        std::exception_ptr error;
        try {
            if (own.size() == 1 && change.threadOperation) {
                const QString thread = requiredId(own.first().threadId(), QStringLiteral("thread"));
                const bool modify = *change.threadOperation == QLatin1String("modify");
                auto sending = sendAuthorized(token, "POST", gmailUrl({QStringLiteral("threads"), thread, *change.threadOperation}),
                                              modify ? compact(modifyBody(change)) : QByteArray(), modify);
                const ServiceHttpAnswer answer = co_await sending;
                requireSuccess(answer, QStringLiteral("Gmail thread change"));
            } else if (own.size() == 1) {
                const QString message = requiredId(own.first().messageIdOf(), QStringLiteral("message"));
                auto sending = sendAuthorized(token, "POST", gmailUrl({QStringLiteral("messages"), message, QStringLiteral("modify")}),
                                              compact(modifyBody(change)));
                const ServiceHttpAnswer answer = co_await sending;
                requireSuccess(answer, QStringLiteral("Gmail message change"));
            } else {
                const QStringList ids = messageIdsOf(own);
                for (qsizetype from = 0; from < ids.size(); from += kBatchIdLimit) {
                    auto sending = sendAuthorized(token, "POST", gmailUrl({QStringLiteral("messages"), QStringLiteral("batchModify")}),
                                                  compact(modifyBody(change, ids.mid(from, kBatchIdLimit))));
                    const ServiceHttpAnswer answer = co_await sending;
                    requireSuccess(answer, QStringLiteral("Gmail message changes"));
                }
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, account, error);
            co_await reporting;
            std::rethrow_exception(error);
        }
    }
}

QCoro::Task<> GoogleMailDatasource::deleteMessages(OperationToken &token, QStringList ids)
{
    for (qsizetype from = 0; from < ids.size(); from += kBatchIdLimit) {
        const QJsonObject body{{QStringLiteral("ids"), QJsonArray::fromStringList(ids.mid(from, kBatchIdLimit))}};
        auto sending = sendAuthorized(token, "POST", gmailUrl({QStringLiteral("messages"), QStringLiteral("batchDelete")}), compact(body));
        const ServiceHttpAnswer answer = co_await sending;
        requireSuccess(answer, QStringLiteral("Gmail deletion"));
    }
}

QCoro::Task<bool> GoogleMailDatasource::deleteForever(QList<MailEntity> mails)
{
    const QList<std::pair<IntegrationAccount, QList<MailEntity>>> groups = byAccount(mails);
    if (groups.isEmpty())
        co_return false;
    bool allTaken = true;
    for (const auto &group : groups) {
        const IntegrationAccount &account = group.first;
        const QList<MailEntity> &own = group.second;
        OperationToken token(m_access, IntegrationUse::mail, account, gmailScopes());
        std::exception_ptr error;
        try {
            if (own.size() == 1) {
                const QString thread = requiredId(own.first().threadId(), QStringLiteral("thread"));
                auto sending = sendAuthorized(token, "DELETE", gmailUrl({QStringLiteral("threads"), thread}));
                const ServiceHttpAnswer answer = co_await sending;
                requireSuccess(answer, QStringLiteral("Gmail thread deletion"));
            } else {
                auto deleting = deleteMessages(token, messageIdsOf(own));
                co_await deleting;
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            allTaken = false;
            auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, account, error);
            co_await reporting;
        }
    }
    co_return allTaken;
}

QCoro::Task<QStringList> GoogleMailDatasource::listAllMessageIds(OperationToken &token, QString labelId)
{
    QStringList ids;
    std::optional<QString> pageToken;
    do {
        QList<std::pair<QString, QString>> params{{QStringLiteral("includeSpamTrash"), QStringLiteral("true")},
                                                  {QStringLiteral("labelIds"), labelId},
                                                  {QStringLiteral("maxResults"), QString::number(kListAllPageSize)}};
        if (pageToken)
            params.append({QStringLiteral("pageToken"), *pageToken});
        auto listing = sendAuthorized(token, "GET", gmailUrl({QStringLiteral("messages")}, params));
        const ServiceHttpAnswer answer = co_await listing;
        requireSuccess(answer, QStringLiteral("Gmail message listing"));
        const QJsonObject body = answer.json();
        for (const QJsonValue &message : body.value(QStringLiteral("messages")).toArray()) {
            const QJsonValue id = message.toObject().value(QStringLiteral("id"));
            if (id.isString() && !id.toString().isEmpty())
                ids << id.toString();
        }
        const std::optional<QString> next = nextPageTokenOf(body);
        if (next && next == pageToken)
            throw FormatError(QStringLiteral("Gmail message listing repeats its page token"));
        pageToken = next;
    } while (pageToken);
    co_return ids;
}

QCoro::Task<bool> GoogleMailDatasource::emptyFolder(std::optional<QString> accountEmail, QString labelId)
{
    QList<IntegrationAccount> accounts;
    if (accountEmail) {
        const std::optional<IntegrationAccount> account = findIntegrationAccount(googleAccounts(), IntegrationService::google, accountEmail);
        if (!account)
            co_return false;
        accounts << *account;
    } else {
        accounts = googleAccounts();
    }
    bool allEmptied = true;
    for (const IntegrationAccount &account : accounts) {
        OperationToken token(m_access, IntegrationUse::mail, account, gmailScopes());
        std::exception_ptr error;
        try {
            auto listing = listAllMessageIds(token, labelId);
            const QStringList ids = co_await listing;
            if (!ids.isEmpty()) {
                auto deleting = deleteMessages(token, ids);
                co_await deleting;
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            allEmptied = false;
            auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, account, error);
            co_await reporting;
        }
    }
    co_return allEmptied;
}

QCoro::Task<bool> GoogleMailDatasource::emptyMailFolder(std::optional<QString> accountEmail, QString labelId)
{
    // Another provider's account: nothing of it is here to empty.
    if (accountEmail && !findIntegrationAccount(googleAccounts(), IntegrationService::google, accountEmail))
        co_return true;
    auto emptying = emptyFolder(accountEmail, labelId);
    const bool emptied = co_await emptying;
    co_return emptied;
}

namespace {

GmailMessagePtr requiredMessage(const MailEntity &mail)
{
    if (!mail.gmailMessage)
        throw StateError(QStringLiteral("the mail has no Gmail message"));
    return mail.gmailMessage;
}

// Gmail's upload endpoint takes a message of up to 35 MB; the metadata endpoints far less.
constexpr qsizetype kGmailUploadLimit = 35 * 1024 * 1024;

// The composed message as it goes out: its MIME text, and what files it in its thread.
struct GmailOutgoing {
    QByteArray rfc822;
    QJsonObject message; // the Message resource beside the text: its thread, if any
};

GmailOutgoing outgoingOf(const MailEntity &mail)
{
    const GmailMessagePtr message = requiredMessage(mail);
    GmailOutgoing outgoing;
    const QByteArray raw = message->raw.value_or(QString()).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::Base64UrlEncoding);
    if (!decoded || decoded.decoded.isEmpty())
        throw StateError(QStringLiteral("the composed mail holds no MIME text"));
    outgoing.rfc822 = decoded.decoded;
    if (outgoing.rfc822.size() > kGmailUploadLimit)
        throw StateError(QStringLiteral("the mail is larger than the 35 MB Gmail takes"));
    std::optional<QString> threadId = message->threadId;
    if (!threadId && mail.replyTo)
        threadId = mail.replyTo->threadId;
    if (threadId && !threadId->isEmpty())
        outgoing.message.insert(QStringLiteral("threadId"), *threadId);
    return outgoing;
}

// A multipart upload: the JSON metadata, then the message as message/rfc822.
ServiceRequestBody multipartUpload(const QJsonObject &metadata, const QByteArray &rfc822)
{
    QByteArray boundary;
    do {
        boundary = "quorin_upload_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    } while (rfc822.contains(boundary));
    QByteArray body;
    body.reserve(rfc822.size() + 512);
    body += "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
    body += QJsonDocument(metadata).toJson(QJsonDocument::Compact);
    body += "\r\n--" + boundary + "\r\nContent-Type: message/rfc822\r\n\r\n";
    body += rfc822;
    body += "\r\n--" + boundary + "--\r\n";
    return ServiceRequestBody{body, "multipart/related; boundary=" + boundary, {}};
}

// What a write answered, as the stored message, when reading it back failed.
std::optional<GmailMessage> answeredMessage(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    try {
        return gmailMessageFromJson(value.toObject());
    } catch (const Error &) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<std::optional<MailEntity>> GoogleMailDatasource::saveDraft(MailEntity mail)
{
    const std::optional<IntegrationAccount> account
        = findIntegrationAccount(googleAccounts(), IntegrationService::google, mail.hostEmail);
    if (!account)
        co_return std::nullopt;
    OperationToken token(m_access, IntegrationUse::mail, *account, gmailScopes());
    std::exception_ptr error;
    QJsonObject stored;
    try {
        const GmailOutgoing outgoing = outgoingOf(mail);
        QJsonObject metadata{{QStringLiteral("message"), outgoing.message}};
        if (mail.draftId)
            metadata.insert(QStringLiteral("id"), *mail.draftId);
        const ServiceRequestBody body = multipartUpload(metadata, outgoing.rfc822);
        auto saving = mail.draftId ? sendAuthorizedBody(token, "PUT", uploadUrl({QStringLiteral("drafts"), *mail.draftId}), body)
                                   : sendAuthorizedBody(token, "POST", uploadUrl({QStringLiteral("drafts")}), body);
        const ServiceHttpAnswer answer = co_await saving;
        requireSuccess(answer, QStringLiteral("Gmail draft save"));
        stored = answer.json();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, *account, error);
        co_await reporting;
        std::rethrow_exception(error);
    }
    const QJsonValue draftId = stored.value(QStringLiteral("id"));
    if (!draftId.isString() || draftId.toString().isEmpty())
        co_return std::nullopt;
    try {
        auto reading = sendAuthorized(token, "GET", gmailUrl({QStringLiteral("drafts"), draftId.toString()},
                                                             {{QStringLiteral("format"), QStringLiteral("full")}}));
        const ServiceHttpAnswer answer = co_await reading;
        requireSuccess(answer, QStringLiteral("Gmail draft"));
        if (std::optional<GmailMessage> message = answeredMessage(answer.json().value(QStringLiteral("message")))) {
            std::optional<MailEntity> draft = MailEntity::google(account->email, std::make_shared<const GmailMessage>(std::move(*message)),
                                                                 std::nullopt, std::nullopt, draftId.toString());
            co_return draft;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, *account, error);
        co_await reporting;
    }
    // Stored all the same: the draft as the save answered it.
    std::optional<GmailMessage> message = answeredMessage(stored.value(QStringLiteral("message")));
    std::optional<MailEntity> draft = MailEntity::google(
        account->email, message ? std::make_shared<const GmailMessage>(std::move(*message)) : mail.gmailMessage, std::nullopt,
        std::nullopt, draftId.toString());
    co_return draft;
}

QCoro::Task<std::optional<MailEntity>> GoogleMailDatasource::send(MailEntity mail)
{
    const std::optional<IntegrationAccount> account
        = findIntegrationAccount(googleAccounts(), IntegrationService::google, mail.hostEmail);
    if (!account)
        co_return std::nullopt;
    OperationToken token(m_access, IntegrationUse::mail, *account, gmailScopes());
    std::exception_ptr error;
    QJsonObject sent;
    try {
        const GmailOutgoing outgoing = outgoingOf(mail);
        QJsonObject metadata = outgoing.message;
        QUrl url = uploadUrl({QStringLiteral("messages"), QStringLiteral("send")});
        // A mail with a draft id is that draft going out: the draft is sent, and no draft
        // of it stays behind.
        if (mail.draftId) {
            metadata = QJsonObject{{QStringLiteral("id"), *mail.draftId}, {QStringLiteral("message"), outgoing.message}};
            url = uploadUrl({QStringLiteral("drafts"), QStringLiteral("send")});
        }
        auto sending = sendAuthorizedBody(token, "POST", url, multipartUpload(metadata, outgoing.rfc822));
        const ServiceHttpAnswer answer = co_await sending;
        requireSuccess(answer, QStringLiteral("Gmail send"));
        sent = answer.json();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, *account, error);
        co_await reporting;
        std::rethrow_exception(error);
    }
    const QJsonValue messageId = sent.value(QStringLiteral("id"));
    if (!messageId.isString() || messageId.toString().isEmpty())
        co_return std::nullopt;
    try {
        auto reading = sendAuthorized(token, "GET", gmailUrl({QStringLiteral("messages"), messageId.toString()},
                                                             {{QStringLiteral("format"), QStringLiteral("full")}}));
        const ServiceHttpAnswer answer = co_await reading;
        requireSuccess(answer, QStringLiteral("Gmail sent message"));
        std::optional<MailEntity> result
            = MailEntity::google(account->email, std::make_shared<const GmailMessage>(gmailMessageFromJson(answer.json())));
        co_return result;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, *account, error);
        co_await reporting;
    }
    // The mail went out: answer with what the send said of it (id, thread, labels).
    GmailMessage answered = answeredMessage(sent).value_or(GmailMessage{});
    answered.id = messageId.toString();
    std::optional<MailEntity> result = MailEntity::google(account->email, std::make_shared<const GmailMessage>(std::move(answered)));
    co_return result;
}

QCoro::Task<QStringList> GoogleMailDatasource::fetchSignatures()
{
    QStringList signatures;
    const QList<IntegrationAccount> accounts = googleAccounts();
    for (const IntegrationAccount &account : accounts) {
        OperationToken token(m_access, IntegrationUse::mail, account, gmailScopes());
        std::exception_ptr error;
        try {
            auto listing = sendAuthorized(token, "GET", gmailUrl({QStringLiteral("settings"), QStringLiteral("sendAs")}));
            const ServiceHttpAnswer answer = co_await listing;
            requireSuccess(answer, QStringLiteral("Gmail send-as listing"));
            for (const QJsonValue &sendAs : answer.json().value(QStringLiteral("sendAs")).toArray()) {
                const QString signature = sendAs.toObject().value(QStringLiteral("signature")).toString();
                if (!signature.isEmpty())
                    signatures << signature;
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, account, error);
            co_await reporting;
            std::rethrow_exception(error);
        }
    }
    co_return signatures;
}

QCoro::Task<bool> GoogleMailDatasource::deleteDraft(MailEntity draft)
{
    const std::optional<IntegrationAccount> account
        = findIntegrationAccount(googleAccounts(), IntegrationService::google, draft.hostEmail);
    if (!account)
        co_return true;
    OperationToken token(m_access, IntegrationUse::mail, *account, gmailScopes());
    std::exception_ptr error;
    try {
        const QString id = requiredId(draft.draftId, QStringLiteral("draft"));
        auto deleting = sendAuthorized(token, "DELETE", gmailUrl({QStringLiteral("drafts"), id}));
        const ServiceHttpAnswer answer = co_await deleting;
        requireSuccess(answer, QStringLiteral("Gmail draft deletion"));
        co_return true;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, *account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

} // namespace quorin
