#pragma once

#include "app/core/integrations/account_access.h"
#include "app/features/mail/data/mail_entity.h"

#include <QJsonObject>

#include <QList>
#include <QString>
#include <utility>

namespace mail_test {

using Headers = QList<std::pair<QString, QString>>;

// A Gmail message with the given id, thread, labels and payload headers.
quorin::GmailMessage gmailMessage(const QString &id, const Headers &headers, const QStringList &labels = {},
                                  const QString &threadId = QStringLiteral("t1"));
// base64url of the text, as Gmail sends part data.
QString gmailData(const QByteArray &text);
// A Gmail list entry: the head and the thread.
quorin::MailEntity gmailEntry(const quorin::GmailMessage &head, const QList<quorin::GmailMessage> &thread = {},
                              const QString &hostEmail = QStringLiteral("me@example.com"));

// Connected mail accounts with one fixed token; failures reported are kept.
class MailAccounts : public quorin::AccountAccess {
public:
    explicit MailAccounts(QList<quorin::IntegrationAccount> accounts, QString token = QStringLiteral("ya29.mail"))
        : m_accounts(std::move(accounts)), m_token(std::move(token)) {}
    QList<quorin::IntegrationAccount> accounts(quorin::IntegrationUse use) const override;
    QCoro::Task<QString> accessToken(quorin::IntegrationUse use, quorin::IntegrationAccount account, QStringList scopes,
                                     bool renew) override;
    QCoro::Task<> reportRequestFailure(quorin::IntegrationUse use, quorin::IntegrationAccount account,
                                       QString errorText) override;

    QStringList reportedFailures;
    QStringList scopesAsked;

private:
    QList<quorin::IntegrationAccount> m_accounts;
    QString m_token;
};

quorin::IntegrationAccount gmailAccount(const QString &email);

// Gmail API JSON of a message and of a thread of messages.
QJsonObject gmailMessageJson(const QString &id, const QString &threadId, const QStringList &labels,
                             const QString &subject = QStringLiteral("Hello"),
                             const QString &date = QStringLiteral("Tue, 9 Sep 2025 10:00:00 +0000"));
QJsonObject gmailThreadJson(const QString &id, const QList<QJsonObject> &messages);

// Signs a real user in for the scope, so that mail dates are shown unshifted.
class SignedIn {
public:
    explicit SignedIn(bool signedIn = true);
    ~SignedIn();

private:
    bool m_before;
};

// After a started program's test: the mail data sources point at the real services
// again, the accounts' credentials and the program's records are forgotten, and the next
// start in this process begins signed out.
void restoreMailServices();

} // namespace mail_test
