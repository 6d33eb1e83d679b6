#pragma once

#include "app/core/config/environment.h"
#include "app/features/auth/data/oauth_entity.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin::integrations {

// The sections of the integrations settings page, in this order.
enum class IntegrationType { calendar, email, messenger, margin };
// "IntegrationType.calendar", ...
QString toString(IntegrationType type);

// The scopes each connection asks for, in order (the data sources pass them in).
const QStringList &googleCalendarScopes();
const QStringList &gmailScopes();
const QStringList &microsoftCalendarScopes();
const QStringList &microsoftMailScopes();

// "<project>/functions/v1/redirect_gmail" for "mail", ".../redirect_gcal" otherwise.
QUrl googleRedirectUrl(const QString &purpose);
// ".../redirect_microsoft_mail" for "mail", ".../redirect_microsoft_calendar" otherwise.
QUrl microsoftRedirectUrl(const QString &purpose);
// The picture every Microsoft account shows: "<project>/storage/v1/object/public/logo/microsoft_default.png".
QUrl microsoftDefaultPictureUrl();

// The consent page in the browser, then the link "com.brinvault.plovet://google?code=&state=".
// Returns {"code", "redirect", "code_verifier"}.
QCoro::Task<QMap<QString, QString>> openGoogleAuthorization(QString clientId, QUrl redirectUrl, QStringList scopes);
QCoro::Task<QMap<QString, QString>> openMicrosoftAuthorization(QString clientId, QUrl redirectUrl, QStringList scopes);

// Runs the authorisation for one purpose ("mail" or "calendar"), redeems the code, reads
// the profile and publishes the notification picture (through the process's backend
// client) in place of the account's previous one; a refused upload leaves the account its
// previous picture. None when the profile has no e-mail address. Throws on a refused or
// malformed token answer, a profile error (Google), a cancelled or timed-out
// authorisation.
QCoro::Task<std::optional<OAuthEntity>> connectGoogleAccount(QStringList scopes, QString purpose);
QCoro::Task<std::optional<OAuthEntity>> connectMicrosoftAccount(QStringList scopes, QString purpose);

} // namespace quorin::integrations
