#include "app/features/mail/data/google_mail_datasource.h"

#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/core/google/batch_requests.h"
#include "app/core/integrations/service_http.h"

#include <QJsonArray>
#include <QSet>

#include <exception>
#include <vector>

namespace quorin {

namespace {

constexpr char kGmailApi[] = "gmail/v1";
constexpr int kPageSize = 40;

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

GoogleMailDatasource::GoogleMailDatasource(std::shared_ptr<AccountAccess> access, QUrl apiRoot)
    : m_access(std::move(access)), m_apiRoot(std::move(apiRoot))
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
        QList<MailEntity> messages;
        for (const QJsonValue &value : answer.json().value(QStringLiteral("messages")).toArray()) {
            if (!value.isObject())
                throw FormatError(QStringLiteral("a thread message is not an object"));
            messages << MailEntity::google(account->email, std::make_shared<const GmailMessage>(gmailMessageFromJson(value.toObject())));
        }
        co_return messages;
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

} // namespace quorin
