#include "app/features/mail/data/graph/microsoft_mail_datasource.h"

#include "app/core/start_task.h"
#include "app/features/mail/data/graph/graph_drafts.h"
#include "app/features/mail/data/graph/graph_subscriptions.h"

#include <QDateTime>
#include <QTimer>

#include <exception>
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

QUrl defaultGraphMailNotificationUrl()
{
    return QUrl(QStringLiteral("https://backend.quorin.invalid/functions/v1/outlook-mail-notifications"));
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

QCoro::Task<> MicrosoftMailDatasource::apply(GraphMailAction action, QList<MailEntity> mails)
{
    const QUrl root = m_root;
    for (const auto &[account, ids] : byAccount(mails)) {
        auto applying = guarded<bool>(m_access, account, [root, ids, action](QString token) -> QCoro::Task<bool> {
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
    for (const auto &[account, ids] : byAccount(mails)) {
        auto deleting = guarded<bool>(m_access, account, [root, ids](QString token) {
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

} // namespace quorin
