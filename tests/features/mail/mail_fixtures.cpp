/*
 * Builds Gmail test data in two shapes: typed messages wrapped into list entries, and JSON whose
 * bodies go through the same base64url encoding. Beside the data stand a scripted account access,
 * which answers for mail and records what it was asked, and a scoped switch of the signed-in flag.
 * A separate reset puts service addresses, credentials, tables and that flag back after a test
 * that started the program.
 */
#include "mail_fixtures.h"

#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/core/google/batch_requests.h"
#include "app/db/app_database.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/mail/data/mail_providers.h"

#include <QJsonArray>

namespace mail_test {

using namespace quorin;

GmailMessage gmailMessage(const QString &id, const Headers &headers, const QStringList &labels, const QString &threadId)
{
    GmailMessage message;
    message.id = id;
    message.threadId = threadId;
    message.labelIds = labels;
    GmailMessagePart payload;
    QList<GmailMessagePartHeader> list;
    for (const auto &[name, value] : headers)
        list.append({name, value});
    payload.headers = list;
    message.payload = payload;
    return message;
}

// Dropping the padding turns "Hi" into SGk, where plain base64 would give SGk=.
QString gmailData(const QByteArray &text)
{
    return QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// An empty thread gives an entry with no messages, since the head is not added to the list. Head
// and messages are copied into shared pointers, so the caller's objects may go away.
MailEntity gmailEntry(const GmailMessage &head, const QList<GmailMessage> &thread, const QString &hostEmail)
{
    QList<GmailMessagePtr> messages;
    for (const GmailMessage &message : thread)
        messages.append(std::make_shared<const GmailMessage>(message));
    return MailEntity::google(hostEmail, std::make_shared<const GmailMessage>(head), messages);
}

QList<IntegrationAccount> MailAccounts::accounts(IntegrationUse use) const
{
    return use == IntegrationUse::mail ? m_accounts : QList<IntegrationAccount>();
}

// Only the scopes of the latest request are kept, and the renew flag is ignored, so a renewal
// answers the same token.
QCoro::Task<QString> MailAccounts::accessToken(IntegrationUse use, IntegrationAccount, QStringList scopes, bool)
{
    if (use != IntegrationUse::mail)
        throw StateError(QStringLiteral("not a mail account"));
    scopesAsked = scopes;
    QString token = m_token;
    co_return token;
}

// Failures for another use are dropped without an error, unlike a token request, which throws.
QCoro::Task<> MailAccounts::reportRequestFailure(IntegrationUse use, IntegrationAccount account, QString errorText)
{
    if (use == IntegrationUse::mail)
        reportedFailures << account.email + QStringLiteral(": ") + errorText;
    co_return;
}

IntegrationAccount gmailAccount(const QString &email)
{
    return {email, IntegrationService::google};
}

// The subject serves twice, as a header and unescaped inside the HTML body, so a test can find it
// through either.
QJsonObject gmailMessageJson(const QString &id, const QString &threadId, const QStringList &labels, const QString &subject,
                             const QString &date)
{
    QJsonArray labelArray;
    for (const QString &label : labels)
        labelArray.append(label);
    return QJsonObject{{"id", id},
                       {"threadId", threadId},
                       {"labelIds", labelArray},
                       {"payload", QJsonObject{{"mimeType", "text/html"},
                                               {"headers", QJsonArray{QJsonObject{{"name", "Subject"}, {"value", subject}},
                                                                      QJsonObject{{"name", "Date"}, {"value", date}}}},
                                               {"body", QJsonObject{{"data", gmailData("<p>" + subject.toUtf8() + "</p>")}}}}}};
}

QJsonObject gmailThreadJson(const QString &id, const QList<QJsonObject> &messages)
{
    QJsonArray list;
    for (const QJsonObject &message : messages)
        list.append(message);
    return QJsonObject{{"id", id}, {"messages", list}};
}

SignedIn::SignedIn(bool signedIn) : m_before(signedInNotifier().value())
{
    signedInNotifier().setValue(signedIn);
}

// Putting back the earlier value rather than false lets these nest: a signed-out scope inside a
// signed-in one ends signed in.
SignedIn::~SignedIn()
{
    signedInNotifier().setValue(m_before);
}

void restoreMailServices()
{
    quorin::setGmailApiRoot(QUrl(QStringLiteral("https://gmail.googleapis.com")));
    quorin::setGraphMailApiRoot(QUrl(QStringLiteral("https://graph.microsoft.com/v1.0")));
    quorin::setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com")));
    quorin::integrations::setIntegrationPrefs(nullptr);
    quorin::integrations::resetCredentialsCache();
    quorin::signedInNotifier().setValue(false);
    // Clearing is asynchronous and is waited for here, because returning earlier could let the
    // next start read old records.
    QCoro::waitFor(quorin::db::appDatabase().clearAllTables());
}

} // namespace mail_test
