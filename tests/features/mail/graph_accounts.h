#pragma once

#include "app/core/integrations/account_access.h"
#include "app/features/mail/data/graph/microsoft_mail_datasource.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace quorin::test {

// Connected Microsoft mail accounts, connected in the alphabetical order of their
// addresses, with a token each; what the data source reports is kept.
class MailAccounts : public AccountAccess {
public:
    explicit MailAccounts(QHash<QString, QString> tokens) : m_tokens(std::move(tokens)) {}
    QList<IntegrationAccount> accounts(IntegrationUse use) const override
    {
        QList<IntegrationAccount> list;
        for (const QString &email : m_tokens.keys())
            list << IntegrationAccount{email, IntegrationService::microsoft};
        if (use == IntegrationUse::mail)
            std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.email < b.email; });
        return use == IntegrationUse::mail ? list : QList<IntegrationAccount>();
    }
    QCoro::Task<QString> accessToken(IntegrationUse, IntegrationAccount account, QStringList scopes, bool) override
    {
        EXPECT_EQ(scopes, microsoftMailScopes());
        asked << account.email;
        co_return m_tokens.value(account.email);
    }
    QCoro::Task<> reportRequestFailure(IntegrationUse use, IntegrationAccount account, QString errorText) override
    {
        EXPECT_EQ(use, IntegrationUse::mail);
        reported << account.email + QStringLiteral(": ") + errorText;
        co_return;
    }
    QStringList reported;
    QStringList asked; // accounts whose token was read, in order

private:
    QHash<QString, QString> m_tokens;
};

} // namespace quorin::test
