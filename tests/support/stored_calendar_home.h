#pragma once

// A home as an earlier signed-in run of the program leaves it: a stored session for the
// local backend address and a preference record with one Google calendar account.

#include "app/core/backend/auth_session.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "tests/support/stored_pref_record.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

namespace quorin::test {

// The Google calendar account of such a home: refresh token "refresh-1", access token
// "ya29.first" for another hour.
inline OAuthEntity storedGoogleCalendarAccount(const QString &account)
{
    OAuthEntity stored;
    stored.email = account;
    stored.type = OAuthType::google;
    stored.refreshToken = QStringLiteral("refresh-1");
    stored.accessToken = integrations::TokenRecord{QStringLiteral("Bearer"), QStringLiteral("ya29.first"),
                                                   QDateTime::currentDateTimeUtc().addSecs(3600)}
                             .toJson();
    return stored;
}

// The session an earlier signed-in run of `account` left for the local backend address:
// the program starts signed in without asking the backend.
inline void storeSignedInSession(const QString &account)
{
    backend::AuthSession session;
    session.accessToken = QStringLiteral("stored-access-token");
    session.refreshToken = QStringLiteral("stored-refresh-token");
    session.tokenType = QStringLiteral("bearer");
    session.expiresIn = 86'400;
    session.expiresAt = QDateTime::currentSecsSinceEpoch() + 86'400;
    session.user.json = {{QStringLiteral("id"), QStringLiteral("5d1f4c0e-8d7a-4a4e-9d55-0c6f3b2b7a11")},
                         {QStringLiteral("email"), account}};
    backend::FileSessionStore().save(backend::defaultStorageKey(QUrl(QStringLiteral("http://127.0.0.1:54321"))),
                                     backend::sessionToJson(session));
}

inline void storeSignedInHomeWithCalendarAccount(const QString &account)
{
    storeSignedInSession(account);
    LocalPrefEntity record;
    record.calendarOAuths = QList<OAuthEntity>{storedGoogleCalendarAccount(account)};
    storePrefRecord(record);
}

} // namespace quorin::test
