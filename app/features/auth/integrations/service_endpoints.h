#pragma once

#include <QString>
#include <QUrl>

namespace quorin::integrations {

// Every outside address the integrations talk to. Tests point these at local peers.
struct ServiceEndpoints {
    // Google's consent page host ("/o/oauth2/v2/auth").
    QUrl googleAccounts{QStringLiteral("https://accounts.google.com")};
    // Google's token host ("/token").
    QUrl googleOAuth{QStringLiteral("https://oauth2.googleapis.com")};
    // People API root ("/v1/...").
    QUrl googlePeople{QStringLiteral("https://people.googleapis.com")};
    // Microsoft identity platform ("/common/oauth2/v2.0/...").
    QUrl microsoftLogin{QStringLiteral("https://login.microsoftonline.com")};
    // Microsoft Graph root ("/v1.0/...").
    QUrl microsoftGraph{QStringLiteral("https://graph.microsoft.com")};
    // Slack's web host ("/oauth/v2/authorize", "/signin").
    QUrl slackWeb{QStringLiteral("https://slack.com")};
    // Slack Web API root ("/team.info").
    QUrl slackApi{QStringLiteral("https://slack.com/api")};
    // The backend project that serves the redirect functions and the default pictures;
    // built in, not taken from the configuration asset. The release build sets the real
    // project here; the reserved ".invalid" name reaches nobody until then.
    QUrl backendProject{QStringLiteral("https://backend.quorin.invalid")};
};

const ServiceEndpoints &serviceEndpoints();
void setServiceEndpoints(const ServiceEndpoints &endpoints);

// `base` with `path` appended to its path ("https://h/api" + "/team.info").
QUrl endpointUrl(const QUrl &base, const QString &path);

// "<project>/functions/v1/<name>".
QUrl backendFunctionUrl(const QString &name);

inline constexpr char kAppLinkScheme[] = "com.brinvault.plovet";

} // namespace quorin::integrations
