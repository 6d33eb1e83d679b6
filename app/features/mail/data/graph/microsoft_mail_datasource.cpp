#include "app/features/mail/data/graph/microsoft_mail_datasource.h"

#include "app/core/config/deployment_setting.h"

#include "app/core/start_task.h"
#include "app/features/mail/data/graph/graph_batch.h"
#include "app/features/mail/data/graph/graph_drafts.h"
#include "app/features/mail/data/graph/graph_listing.h"
#include "app/features/mail/data/graph/graph_subscriptions.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace quorin {

namespace {

// Runs `operation` with the account's token; a failure goes to the accounts feature with
// its text and is rethrown.
template<typename T, typename Operation>
QCoro::Task<T> guarded(std::shared_ptr<AccountAccess> access, IntegrationAccount account, Operation operation)
{
    std::exception_ptr error;
    std::optional<T> result;
    try {
        OperationToken token(access, IntegrationUse::mail, account, microsoftMailScopes());
        auto reading = token.current();
        const QString bearer = co_await reading;
        auto running = operation(bearer);
        result.emplace(co_await running);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        auto reporting = reportAccountFailure(access, IntegrationUse::mail, account, error);
        co_await reporting;
        std::rethrow_exception(error);
    }
    T value = std::move(*result);
    co_return value;
}

QCoro::Task<std::optional<QString>> ensureFor(std::shared_ptr<AccountAccess> access, IntegrationAccount account,
                                              QString token, QUrl root, QUrl notificationUrl)
{
    std::exception_ptr error;
    std::optional<QString> id;
    try {
        auto ensuring = graphEnsureSubscription(root, token, account.email, notificationUrl, QDateTime::currentDateTime());
        id = co_await ensuring;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // One account's failed subscription leaves the others standing.
        auto reporting = reportAccountFailure(access, IntegrationUse::mail, account, error);
        co_await reporting;
        co_return std::nullopt;
    }
    co_return id;
}

QCoro::Task<QHash<QString, QString>> subscribeAccounts(std::shared_ptr<AccountAccess> access, QUrl root,
                                                       QUrl notificationUrl)
{
    QList<IntegrationAccount> accounts;
    for (const IntegrationAccount &account : access->accounts(IntegrationUse::mail)) {
        if (account.service == IntegrationService::microsoft)
            accounts << account;
    }
    // Tokens first, for all at once; one refused renewal fails the whole set-up.
    std::vector<QCoro::Task<QString>> reading;
    std::vector<std::unique_ptr<OperationToken>> tokens;
    for (const IntegrationAccount &account : accounts) {
        tokens.push_back(std::make_unique<OperationToken>(access, IntegrationUse::mail, account, microsoftMailScopes()));
        reading.push_back(tokens.back()->current());
    }
    QHash<QString, QString> tokenOf;
    std::exception_ptr failure;
    for (qsizetype i = 0; i < qsizetype(reading.size()); ++i) {
        try {
            const QString token = co_await reading[size_t(i)];
            tokenOf.insert(accounts.at(i).email, token);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);

    QStringList emails;
    for (const IntegrationAccount &account : accounts) {
        if (!emails.contains(account.email))
            emails << account.email;
    }
    std::vector<QCoro::Task<std::optional<QString>>> ensuring;
    for (const QString &email : emails) {
        const IntegrationAccount account = *findIntegrationAccount(accounts, IntegrationService::microsoft, email);
        ensuring.push_back(ensureFor(access, account, tokenOf.value(email), root, notificationUrl));
    }
    QHash<QString, QString> ids;
    for (qsizetype i = 0; i < emails.size(); ++i) {
        const std::optional<QString> id = co_await ensuring[size_t(i)];
        if (id)
            ids.insert(emails.at(i), *id);
    }
    co_return ids;
}

} // namespace

const QStringList &microsoftMailScopes()
{
    static const QStringList scopes = {QStringLiteral("openid"),         QStringLiteral("profile"),
                                       QStringLiteral("offline_access"), QStringLiteral("User.Read"),
                                       QStringLiteral("Mail.ReadWrite"), QStringLiteral("Mail.Send"),
                                       QStringLiteral("Contacts.Read")};
    return scopes;
}

QCoro::Task<QUrl> configuredGraphMailNotificationUrl()
{
    auto reading = deploymentSetting(QStringLiteral("outlookMailNotificationUrl"));
    QString address = co_await reading;
#ifdef QUORIN_GRAPH_MAIL_NOTIFICATION_URL
    if (address.isEmpty())
        address = QStringLiteral(QUORIN_GRAPH_MAIL_NOTIFICATION_URL);
#endif
    const QUrl url(address, QUrl::StrictMode);
    co_return url.isValid() && url.scheme() == QLatin1String("https") ? url : QUrl();
}

MicrosoftMailDatasource::MicrosoftMailDatasource(std::shared_ptr<AccountAccess> access, QUrl graphRoot, QUrl notificationUrl,
                                                 std::chrono::milliseconds renewalInterval)
    : m_access(std::move(access)), m_root(std::move(graphRoot)), m_notificationUrl(std::move(notificationUrl)),
      m_renewalInterval(renewalInterval), m_context(std::make_unique<QObject>())
{
}

MicrosoftMailDatasource::~MicrosoftMailDatasource() = default;

std::optional<IntegrationAccount> MicrosoftMailDatasource::accountOf(const QString &email) const
{
    return findIntegrationAccount(m_access->accounts(IntegrationUse::mail), IntegrationService::microsoft, email);
}

QList<IntegrationAccount> MicrosoftMailDatasource::microsoftAccounts() const
{
    QList<IntegrationAccount> accounts;
    for (const IntegrationAccount &account : m_access->accounts(IntegrationUse::mail)) {
        if (account.service == IntegrationService::microsoft)
            accounts << account;
    }
    return accounts;
}

QCoro::Task<MailPages> MicrosoftMailDatasource::fetchMailPages(MailPageQuery query)
{
    const QList<IntegrationAccount> accounts = microsoftAccounts();
    std::vector<QCoro::Task<MailFetchResultEntity>> running;
    for (const IntegrationAccount &account : accounts) {
        QStringList labelIds;
        const bool skipped = query.inboxFilter
                             && query.filters.types.value(account.email, MailInboxFilterKind::all) == MailInboxFilterKind::none;
        if (query.labelId) {
            if (*query.labelId != QLatin1String("ALL"))
                labelIds << *query.labelId;
        } else if (query.inboxFilter) {
            if (query.filters.types.value(account.email, MailInboxFilterKind::all) == MailInboxFilterKind::withSpecificLabels)
                labelIds = query.filters.labelIds.value(account.email);
            else
                labelIds << QStringLiteral("INBOX");
        }
        if (skipped) {
            running.push_back([]() -> QCoro::Task<MailFetchResultEntity> { co_return MailFetchResultEntity(); }());
            continue;
        }
        running.push_back(listAccount(account, query, labelIds));
    }
    MailPages pages;
    std::exception_ptr failure;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        try {
            MailFetchResultEntity page = co_await running[size_t(i)];
            pages.insert(accounts.at(i).email, std::move(page));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return pages;
}

QCoro::Task<MailFetchResultEntity> MicrosoftMailDatasource::listAccount(IntegrationAccount account, MailPageQuery query,
                                                                      QStringList labelIds)
{
    MailFetchResultEntity empty;
    if (query.accountEmail && *query.accountEmail != account.email)
        co_return empty;
    std::optional<QString> pageToken;
    if (query.pageTokens) {
        pageToken = query.pageTokens->value(account.email);
        if (!pageToken)
            co_return empty;
    }
    const std::optional<QString> search =
        query.searchText && !query.searchText->isEmpty() ? query.searchText : std::nullopt;
    OperationToken operation(m_access, IntegrationUse::mail, account, microsoftMailScopes());
    auto reading = operation.current();
    const QString token = co_await reading;
    const QUrl root = m_root;
    const QString dates = graphReceivedFilter(query.after, query.before);

    std::optional<QString> known = pageToken;
    std::exception_ptr error;
    try {
        if (labelIds == QStringList{QStringLiteral("DRAFT")}) {
            auto paging = graphMessagesPage(root, token, dates, QStringLiteral("drafts"), pageToken, search);
            const GraphMessagePage page = co_await paging;
            known = page.nextLink;
            MailFetchResultEntity result;
            QStringList seen;
            for (const OutlookMessageEntity &message : page.messages) {
                if (!message.id || seen.contains(*message.id))
                    continue;
                seen << *message.id;
                auto draft = std::make_shared<OutlookMessageEntity>(copyOutlookMessageWith(message, QStringList{QStringLiteral("DRAFT")}));
                result.messages << MailEntity::microsoft(account.email, draft, QList<OutlookMessagePtr>{draft}, page.nextLink,
                                                         message.id);
            }
            result.hasMore = page.nextLink.has_value();
            result.nextPageToken = page.nextLink;
            co_return result;
        }
        QString filter = dates;
        const auto appendClause = [&filter](const QString &clause) {
            filter = filter.isEmpty() ? QString(QLatin1Char(' ') + clause) : QString(filter + QStringLiteral(" and  ") + clause);
        };
        // Graph refuses a search together with a filter (400), so a search page is held
        // to the unread, flagged or dated mails here instead.
        std::function<bool(const OutlookMessageEntity &)> kept = [](const OutlookMessageEntity &) { return true; };
        if (labelIds == QStringList{QStringLiteral("UNREAD")}) {
            labelIds = {QStringLiteral("INBOX")};
            appendClause(QStringLiteral("isRead eq false"));
            kept = [](const OutlookMessageEntity &message) { return !message.isRead.value_or(false); };
        } else if (labelIds == QStringList{QStringLiteral("STARRED")}) {
            labelIds = {QStringLiteral("INBOX")};
            appendClause(QStringLiteral("flag/flagStatus eq 'flagged'"));
            kept = [](const OutlookMessageEntity &message) {
                return message.flag && message.flag->flagStatus.value_or(QString()) == QLatin1String("flagged");
            };
        }
        if (search) {
            filter.clear();
            const std::optional<QDateTime> after = query.after;
            const std::optional<QDateTime> before = query.before;
            kept = [kept, after, before](const OutlookMessageEntity &message) {
                const std::optional<QDateTime> &at = message.receivedDateTime;
                if ((after || before) && !at)
                    return false;
                return kept(message) && (!after || *at >= *after) && (!before || *at < *before);
            };
        }
        std::optional<QString> folder;
        for (const QString &id : labelIds) {
            folder = id;
            for (CommonMailLabels label : {CommonMailLabels::inbox, CommonMailLabels::draft, CommonMailLabels::archive,
                                           CommonMailLabels::sent, CommonMailLabels::spam, CommonMailLabels::trash}) {
                if (commonLabelId(label) == id)
                    folder = outlookWellKnownFolderName(label);
            }
            break;
        }
        auto paging = graphMessagesPage(root, token, filter, folder, pageToken, search);
        const GraphMessagePage page = co_await paging;
        known = page.nextLink;
        QList<OutlookMessageEntity> heads;
        QStringList seen;
        for (const OutlookMessageEntity &message : page.messages) {
            if (!message.id || seen.contains(*message.id) || !kept(message))
                continue;
            seen << *message.id;
            heads << copyOutlookMessageWith(message, graphLabelIds(message, labelIds));
        }
        if (heads.isEmpty()) {
            // A page whose mails were all held back still leads on to the next.
            empty.hasMore = page.nextLink.has_value();
            empty.nextPageToken = page.nextLink;
            co_return empty;
        }
        QList<QJsonObject> parts;
        for (const OutlookMessageEntity &head : heads)
            parts << graphConversationPart(*head.id, head.conversationId.value_or(QString()));
        auto batching = graphBatchRequest(root, token, parts);
        const QList<QJsonObject> answers = co_await batching;
        // A batch refused as a whole answers nothing for its heads: that is a failed page,
        // not a page without mail.
        if (answers.size() < parts.size())
            throw ServiceRequestError(QStringLiteral("Graph refused the conversations of a mail page"), 0);
        MailFetchResultEntity result;
        for (const QJsonObject &answer : answers) {
            const QString id = answer.value(QStringLiteral("id")).toString();
            const auto head = std::find_if(heads.begin(), heads.end(), [&id](const auto &m) { return m.id == id; });
            if (head == heads.end() || answer.value(QStringLiteral("status")).toInt() != 200
                || !answer.value(QStringLiteral("body")).isObject())
                continue;
            QList<OutlookMessagePtr> conversation;
            for (const QJsonValue &value : answer.value(QStringLiteral("body")).toObject().value(QStringLiteral("value")).toArray()) {
                const OutlookMessageEntity message = outlookMessageFromJson(value.toObject());
                conversation << std::make_shared<OutlookMessageEntity>(copyOutlookMessageWith(message, graphLabelIds(message, labelIds)));
            }
            result.messages << MailEntity::microsoft(account.email, std::make_shared<OutlookMessageEntity>(*head), conversation,
                                                     page.nextLink);
        }
        result.hasMore = page.nextLink.has_value();
        result.nextPageToken = page.nextLink;
        co_return result;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::mail, account, error);
    co_await reporting;
    // Marked, so that no one shows or caches it as an empty page; the others still arrive.
    MailFetchResultEntity failed;
    failed.isRateLimited = true;
    failed.hasMore = known.has_value();
    failed.nextPageToken = known;
    co_return failed;
}

QCoro::Task<MailLabelsByAccount> MicrosoftMailDatasource::fetchLabels()
{
    const QList<IntegrationAccount> accounts = microsoftAccounts();
    const QUrl root = m_root;
    std::vector<QCoro::Task<QList<MailLabelEntity>>> running;
    for (const IntegrationAccount &account : accounts) {
        running.push_back([](std::shared_ptr<AccountAccess> access, IntegrationAccount account,
                             QUrl root) -> QCoro::Task<QList<MailLabelEntity>> {
            OperationToken operation(access, IntegrationUse::mail, account, microsoftMailScopes());
            auto reading = operation.current();
            const QString token = co_await reading;
            auto listing = graphListFolders(root, token);
            QList<MailLabelEntity> labels = co_await listing;
            co_return labels;
        }(m_access, account, root));
    }
    MailLabelsByAccount labels;
    std::exception_ptr failure;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        try {
            QList<MailLabelEntity> list = co_await running[size_t(i)];
            labels.insert(accounts.at(i).email, std::move(list));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return labels;
}

QCoro::Task<QList<MailEntity>> MicrosoftMailDatasource::fetchThread(std::optional<QString> accountEmail,
                                                                    std::optional<QString> labelId, QString threadId)
{
    const QList<IntegrationAccount> accounts = microsoftAccounts();
    std::optional<IntegrationAccount> account;
    if (!accountEmail)
        account = accounts.isEmpty() ? std::nullopt : std::optional<IntegrationAccount>(accounts.first());
    else
        account = accountOf(*accountEmail);
    if (!account)
        co_return QList<MailEntity>();
    OperationToken operation(m_access, IntegrationUse::mail, *account, microsoftMailScopes());
    auto reading = operation.current();
    const QString token = co_await reading;
    const QString filter = QStringLiteral("conversationId eq '") + odataString(threadId) + QLatin1Char('\'');
    const QUrl url = serviceUrl(m_root, {QStringLiteral("me"), QStringLiteral("messages")},
                                {{QStringLiteral("$filter"), filter},
                                 {QStringLiteral("$top"), QStringLiteral("1000")},
                                 {QStringLiteral("$expand"), QStringLiteral("attachments")}});
    auto fetching = sendServiceRequest("GET", url, token, {}, false);
    const ServiceHttpAnswer answer = co_await fetching;
    requireSuccess(answer, QStringLiteral("Graph conversation"));
    const QJsonValue value = graphJsonObject(answer, QStringLiteral("Graph conversation")).value(QStringLiteral("value"));
    if (!value.isArray())
        throw ServiceRequestError(QStringLiteral("Graph conversation has no \"value\""), answer.status);
    QList<MailEntity> messages;
    const QStringList base = labelId ? QStringList{*labelId} : QStringList();
    for (const QJsonValue &item : value.toArray()) {
        const OutlookMessageEntity message = outlookMessageFromJson(item.toObject());
        messages << MailEntity::microsoft(account->email,
                                          std::make_shared<OutlookMessageEntity>(copyOutlookMessageWith(message, graphLabelIds(message, base))));
    }
    co_return messages;
}

QCoro::Task<std::optional<MailEntity>> MicrosoftMailDatasource::fetchMessageWithThread(QString accountEmail, QString messageId,
                                                                                     QList<MailLabelEntity> accountLabels)
{
    const std::optional<IntegrationAccount> account = accountOf(accountEmail);
    if (!account)
        co_return std::nullopt;
    const QUrl root = m_root;
    auto fetching = guarded<std::optional<OutlookMessageEntity>>(m_access, *account, [root, messageId](QString token)
                                                                 -> QCoro::Task<std::optional<OutlookMessageEntity>> {
        auto reading = sendServiceRequest("GET", serviceUrl(root, {QStringLiteral("me"), QStringLiteral("messages"), messageId},
                                                            {{QStringLiteral("$expand"), QStringLiteral("attachments")}}),
                                          token, {}, false);
        const ServiceHttpAnswer answer = co_await reading;
        // A message deleted before its notice was read is no longer there.
        if (answer.status == 404)
            co_return std::nullopt;
        requireSuccess(answer, QStringLiteral("Graph message"));
        std::optional<OutlookMessageEntity> message = outlookMessageFromJson(graphJsonObject(answer, QStringLiteral("Graph message")));
        co_return message;
    });
    const std::optional<OutlookMessageEntity> fetched = co_await fetching;
    if (!fetched)
        co_return std::nullopt;
    const QString label = graphMessageLabelId(*fetched, accountLabels);
    auto message = std::make_shared<const OutlookMessageEntity>(copyOutlookMessageWith(*fetched, graphLabelIds(*fetched, {label})));
    QList<OutlookMessagePtr> conversation;
    if (message->conversationId) {
        auto threading = fetchThread(accountEmail, label, *message->conversationId);
        const QList<MailEntity> thread = co_await threading;
        for (const MailEntity &mail : thread) {
            if (mail.msMessage)
                conversation << mail.msMessage;
        }
    }
    if (conversation.isEmpty())
        conversation << message;
    std::optional<QString> draftId;
    if (label == QLatin1String("DRAFT"))
        draftId = message->id;
    std::optional<MailEntity> mail = MailEntity::microsoft(accountEmail, message, conversation, std::nullopt, draftId);
    co_return mail;
}

QCoro::Task<MailAttachmentData> MicrosoftMailDatasource::fetchAttachments(QStringList attachmentIds, QString accountEmail,
                                                                         QString messageId)
{
    Q_UNUSED(attachmentIds); // every attachment of the message comes in one answer
    const std::optional<IntegrationAccount> account = accountOf(accountEmail);
    if (!account)
        co_return MailAttachmentData();
    const QUrl root = m_root;
    auto fetching = guarded<MailAttachmentData>(m_access, *account, [root, messageId](QString token) -> QCoro::Task<MailAttachmentData> {
        auto listing = sendServiceRequest("GET", serviceUrl(root, {QStringLiteral("me"), QStringLiteral("messages"), messageId,
                                                                   QStringLiteral("attachments")}),
                                          token, {}, false);
        const ServiceHttpAnswer answer = co_await listing;
        MailAttachmentData data;
        if (answer.status != 200 || answer.body.isEmpty())
            co_return data;
        try {
            for (const QJsonValue &item : graphJsonObject(answer, QStringLiteral("Graph attachments")).value(QStringLiteral("value")).toArray()) {
                if (!item.isObject())
                    co_return MailAttachmentData();
                const OutlookEventAttachment attachment = outlookAttachmentFromJson(item.toObject());
                std::optional<QByteArray> bytes;
                if (attachment.contentBytes)
                    bytes = QByteArray::fromBase64(attachment.contentBytes->toLatin1());
                data.insert(attachment.id.value_or(QString()), bytes);
            }
        } catch (const TypeError &) {
            co_return MailAttachmentData();
        }
        co_return data;
    });
    MailAttachmentData data = co_await fetching;
    co_return data;
}

QCoro::Task<std::optional<MailEntity>> MicrosoftMailDatasource::saveDraft(MailEntity mail)
{
    const std::optional<IntegrationAccount> account = accountOf(mail.hostEmail);
    if (!account)
        co_return std::nullopt;
    const QUrl root = m_root;
    auto saving = guarded<std::optional<MailEntity>>(m_access, *account, [root, mail](QString token) {
        return graphSaveDraft(root, std::move(token), mail);
    });
    std::optional<MailEntity> saved = co_await saving;
    co_return saved;
}

QCoro::Task<std::optional<MailEntity>> MicrosoftMailDatasource::send(MailEntity mail)
{
    const std::optional<IntegrationAccount> account = accountOf(mail.hostEmail);
    if (!account)
        co_return std::nullopt;
    const QUrl root = m_root;
    auto sending = guarded<std::optional<MailEntity>>(m_access, *account, [root, mail](QString token) {
        return graphSendMail(root, std::move(token), mail);
    });
    std::optional<MailEntity> sent = co_await sending;
    co_return sent;
}

QCoro::Task<bool> MicrosoftMailDatasource::deleteDraft(MailEntity mail)
{
    const std::optional<IntegrationAccount> account = accountOf(mail.hostEmail);
    if (!account)
        co_return false;
    const QUrl root = m_root;
    auto deleting = guarded<bool>(m_access, *account, [root, mail](QString token) -> QCoro::Task<bool> {
        auto running = graphDeleteDraft(root, std::move(token), mail);
        co_await running;
        co_return true;
    });
    const bool done = co_await deleting;
    co_return done;
}

QList<std::pair<IntegrationAccount, QStringList>> MicrosoftMailDatasource::byAccount(const QList<MailEntity> &mails) const
{
    QList<std::pair<IntegrationAccount, QStringList>> groups;
    QStringList visited;
    for (const IntegrationAccount &account : m_access->accounts(IntegrationUse::mail)) {
        if (account.service != IntegrationService::microsoft || visited.contains(account.email))
            continue;
        visited << account.email;
        QStringList ids;
        for (const MailEntity &mail : mails) {
            const std::optional<QString> id = mail.messageIdOf();
            if (mail.hostEmail == account.email && id)
                ids << *id;
        }
        if (!ids.isEmpty())
            groups.append({account, ids});
    }
    return groups;
}

QCoro::Task<> MicrosoftMailDatasource::applyMailAction(MailAction action, QList<MailEntity> mails)
{
    GraphMailAction graph = GraphMailAction::markAsRead;
    switch (action) {
    case MailAction::markAsRead: graph = GraphMailAction::markAsRead; break;
    case MailAction::markAsUnread: graph = GraphMailAction::markAsUnread; break;
    case MailAction::star: graph = GraphMailAction::star; break;
    case MailAction::unstar: graph = GraphMailAction::unstar; break;
    case MailAction::trash: graph = GraphMailAction::trash; break;
    case MailAction::untrash: graph = GraphMailAction::untrash; break;
    case MailAction::markAsSpam: graph = GraphMailAction::markAsSpam; break;
    case MailAction::markAsNotSpam: graph = GraphMailAction::markAsNotSpam; break;
    case MailAction::archive: graph = GraphMailAction::archive; break;
    case MailAction::unarchive: graph = GraphMailAction::unarchive; break;
    }
    auto applying = apply(graph, std::move(mails));
    co_await applying;
}

QCoro::Task<> MicrosoftMailDatasource::apply(GraphMailAction action, QList<MailEntity> mails)
{
    const QUrl root = m_root;
    // Named members, not a structured binding: clang 14 cannot capture a binding.
    for (const auto &group : byAccount(mails)) {
        auto applying = guarded<bool>(m_access, group.first, [root, ids = group.second, action](QString token) -> QCoro::Task<bool> {
            auto running = graphApplyAction(root, std::move(token), ids, action);
            co_await running;
            co_return true;
        });
        co_await applying;
    }
}

QCoro::Task<bool> MicrosoftMailDatasource::deleteForever(QList<MailEntity> mails)
{
    const QUrl root = m_root;
    bool allDeleted = true;
    for (const auto &group : byAccount(mails)) {
        auto deleting = guarded<bool>(m_access, group.first, [root, ids = group.second](QString token) {
            return graphDeleteForever(root, std::move(token), ids);
        });
        const bool deleted = co_await deleting;
        allDeleted = allDeleted && deleted;
    }
    co_return allDeleted;
}

QCoro::Task<bool> MicrosoftMailDatasource::emptyFolder(QString accountEmail, QString folder)
{
    const std::optional<IntegrationAccount> account = accountOf(accountEmail);
    if (!account)
        co_return false;
    const QUrl root = m_root;
    auto emptying = guarded<bool>(m_access, *account, [root, folder](QString token) {
        return graphEmptyFolder(root, std::move(token), folder);
    });
    const bool emptied = co_await emptying;
    co_return emptied;
}

QCoro::Task<QHash<QString, QString>> MicrosoftMailDatasource::setUpPush()
{
    auto stopping = stopPush();
    co_await stopping;
    if (m_notificationUrl.isEmpty()) {
        auto reading = configuredGraphMailNotificationUrl();
        m_notificationUrl = co_await reading;
    }
    if (m_notificationUrl.isEmpty()) {
        // Graph refuses a subscription whose webhook does not answer: none is asked for.
        logUnsetDeployment(QStringLiteral("outlookMailNotificationUrl"), QStringLiteral("Outlook mail push"));
        co_return {};
    }
    auto subscribing = subscribeAccounts(m_access, m_root, m_notificationUrl);
    QHash<QString, QString> ids = co_await subscribing;
    if (!m_renewal) {
        m_renewal = new QTimer(m_context.get());
        m_renewal->setInterval(m_renewalInterval);
        // The renewal reads nothing of this object but copies, so a data source that goes
        // while one runs takes nothing from under it.
        QObject::connect(m_renewal, &QTimer::timeout, m_context.get(),
                         [access = m_access, root = m_root, url = m_notificationUrl, context = m_context.get()] {
                             startTask(context, subscribeAccounts(access, root, url), "Graph subscription renewal");
                         });
        m_renewal->start();
    }
    co_return ids;
}

QCoro::Task<> MicrosoftMailDatasource::stopPush()
{
    co_return;
}

QCoro::Task<QMap<QString, QString>> MicrosoftMailDatasource::setUpPushChannels()
{
    auto setting = setUpPush();
    const QHash<QString, QString> ids = co_await setting;
    QMap<QString, QString> result;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        result.insert(it.key(), it.value());
    co_return result;
}

QCoro::Task<bool> MicrosoftMailDatasource::emptyMailFolder(std::optional<QString> accountEmail, QString labelId)
{
    // A common label's folder goes by its well-known name; any other label is a folder id.
    QString folder = labelId;
    for (CommonMailLabels label : {CommonMailLabels::inbox, CommonMailLabels::draft, CommonMailLabels::archive,
                                   CommonMailLabels::sent, CommonMailLabels::spam, CommonMailLabels::trash}) {
        if (commonLabelId(label) == labelId)
            folder = outlookWellKnownFolderName(label);
    }
    QStringList emails;
    if (accountEmail) {
        if (!accountOf(*accountEmail))
            co_return true; // not this provider's account
        emails << *accountEmail;
    } else {
        for (const IntegrationAccount &account : microsoftAccounts())
            emails << account.email;
    }
    bool allEmptied = true;
    for (const QString &email : emails) {
        auto emptying = emptyFolder(email, folder);
        const bool emptied = co_await emptying;
        allEmptied = allEmptied && emptied;
    }
    co_return allEmptied;
}

} // namespace quorin
