/*
 * Connects a Google or Microsoft account for mail or calendar use and returns the entity
 * describing it. Both paths run the same sequence: load the client id, send the user through the
 * browser, exchange the code for tokens, read the profile, then compose and publish the
 * notification picture. The redirect address and the verifier travel along with the code because
 * the exchange must repeat them. An account without an email address yields nothing, and no
 * picture is published for it. Stored accounts are only read here, to find the picture being
 * replaced.
 */
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/connect_accounts.h"

#include "app/core/backend/backend_client.h"
#include "app/core/formatting.h"
#include "app/features/auth/integrations/account_avatar.h"
#include "app/features/auth/integrations/authorization_flow.h"
#include "app/features/auth/integrations/integration_http.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_answers.h"
#include "app/features/auth/integrations/token_refresh.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace quorin::integrations {

namespace {

QUrl projectUrl(const QString &path)
{
    return endpointUrl(serviceEndpoints().backendProject, path);
}

// Stands in for the profile photo when Microsoft Graph does not deliver one: a plain grey square,
// encoded as PNG so that it passes through the same decoding and drawing as a real photo.
QByteArray placeholderPhoto()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(0xC8, 0xCC, 0xD2));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Treats absence and emptiness differently. A profile without the list gives none, but a list that
// is present and empty, or is not an array, throws. With {"names":[{"displayName":"Example"}]},
// asking for names and displayName gives Example. A first entry whose field is absent or not a
// string gives none, and later entries are not looked at.
std::optional<QString> firstField(const QJsonObject &json, const QString &list, const QString &field)
{
    if (!json.contains(list))
        return std::nullopt;
    const QJsonArray entries = json.value(list).toArray();
    if (entries.isEmpty())
        throw IntegrationError(IntegrationFailure::invalidAnswer, QStringLiteral("The Google profile has an empty ") + list);
    const QJsonValue value = entries.first().toObject().value(field);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The accounts stored for the purpose a connection is made for.
std::optional<QList<OAuthEntity>> storedAccounts(bool mail)
{
    const std::shared_ptr<IntegrationPrefs> prefs = integrationPrefs();
    if (!prefs)
        return std::nullopt;
    const LocalPrefEntity record = prefs->current();
    return mail ? record.mailOAuths : record.calendarOAuths;
}

} // namespace

QString toString(IntegrationType type)
{
    // Indexed by the enumerator's number, so the names must stand in the order of the enum and a
    // new enumerator needs its name here; otherwise the lookup gives the wrong text or runs past
    // the array.
    static const char *const names[] = {"calendar", "email", "messenger", "margin"};
    return QStringLiteral("IntegrationType.") + QString::fromLatin1(names[static_cast<int>(type)]);
}

const QStringList &googleCalendarScopes()
{
    static const QStringList scopes{QStringLiteral("https://www.googleapis.com/auth/calendar"),
                                    QStringLiteral("https://www.googleapis.com/auth/contacts.other.readonly"),
                                    QStringLiteral("https://www.googleapis.com/auth/userinfo.profile"),
                                    QStringLiteral("https://www.googleapis.com/auth/userinfo.email")};
    return scopes;
}

const QStringList &gmailScopes()
{
    static const QStringList scopes{QStringLiteral("https://mail.google.com/"),
                                    QStringLiteral("https://www.googleapis.com/auth/contacts.other.readonly"),
                                    QStringLiteral("https://www.googleapis.com/auth/userinfo.profile"),
                                    QStringLiteral("https://www.googleapis.com/auth/userinfo.email")};
    return scopes;
}

// The offline_access scope is what makes Microsoft issue a refresh token, and User.Read covers the
// profile and photo requests made after the exchange.
const QStringList &microsoftCalendarScopes()
{
    static const QStringList scopes{QStringLiteral("openid"),    QStringLiteral("profile"),
                                    QStringLiteral("offline_access"), QStringLiteral("User.Read"),
                                    QStringLiteral("Calendars.ReadWrite"), QStringLiteral("Contacts.Read")};
    return scopes;
}

// Equals the calendar list with Mail.ReadWrite and Mail.Send in place of Calendars.ReadWrite.
const QStringList &microsoftMailScopes()
{
    static const QStringList scopes{QStringLiteral("openid"),         QStringLiteral("profile"),
                                    QStringLiteral("offline_access"), QStringLiteral("User.Read"),
                                    QStringLiteral("Mail.ReadWrite"), QStringLiteral("Mail.Send"),
                                    QStringLiteral("Contacts.Read")};
    return scopes;
}

// Only the exact text "mail" selects the mail function; any other purpose, an empty or misspelt
// one included, goes to the calendar function. The same comparison in connectGoogleAccount picks
// the logo, the folder and the stored list, so they all follow one purpose.
QUrl googleRedirectUrl(const QString &purpose)
{
    return backendFunctionUrl(purpose == QLatin1String("mail") ? QStringLiteral("redirect_gmail") : QStringLiteral("redirect_gcal"));
}

QUrl microsoftRedirectUrl(const QString &purpose)
{
    return backendFunctionUrl(purpose == QLatin1String("mail") ? QStringLiteral("redirect_microsoft_mail")
                                                               : QStringLiteral("redirect_microsoft_calendar"));
}

QUrl microsoftDefaultPictureUrl()
{
    return projectUrl(QStringLiteral("/storage/v1/object/public/logo/microsoft_default.png"));
}

QCoro::Task<QMap<QString, QString>> openGoogleAuthorization(QString clientId, QUrl redirectUrl, QStringList scopes)
{
    // The verifier stays in the program until the code is exchanged. The address carries only its
    // challenge, so the code alone is not enough to obtain tokens.
    const ProofKey key = makeProofKey();
    const QString state = makeAuthorizationState();
    // Setting access_type to offline asks Google for a refresh token, and prompt=consent shows the
    // consent page again so that one also comes for an account that granted access earlier. The
    // scopes are joined with spaces, the separator OAuth prescribes.
    const QUrl address = withQuery(endpointUrl(serviceEndpoints().googleAccounts, QStringLiteral("/o/oauth2/v2/auth")),
                                   {toQueryEntry(QStringLiteral("response_type"), QStringLiteral("code")),
                                    toQueryEntry(QStringLiteral("client_id"), clientId),
                                    toQueryEntry(QStringLiteral("audience"), clientId),
                                    toQueryEntry(QStringLiteral("access_type"), QStringLiteral("offline")),
                                    toQueryEntry(QStringLiteral("prompt"), QStringLiteral("consent")),
                                    toQueryEntry(QStringLiteral("scope"), scopes.join(QLatin1Char(' '))),
                                    toQueryEntry(QStringLiteral("redirect_uri"), redirectUrl.toString()),
                                    toQueryEntry(QStringLiteral("state"), state),
                                    toQueryEntry(QStringLiteral("code_challenge"), key.challenge),
                                    toQueryEntry(QStringLiteral("code_challenge_method"), QStringLiteral("S256"))});
    auto waiting = waitForAuthorizationLink(AuthProvider::google, QStringLiteral("google"), {QStringLiteral("code")}, state, address,
                                            MissingState::acceptedWithProofKey);
    const QMap<QString, QString> link = co_await waiting;
    // The redirect address goes back with the code because the token request has to name the same
    // one that the authorisation page was given; a different one makes the exchange fail.
    co_return QMap<QString, QString>{{QStringLiteral("code"), link.value(QStringLiteral("code"))},
                                     {QStringLiteral("redirect"), redirectUrl.toString()},
                                     {QStringLiteral("code_verifier"), key.verifier}};
}

QCoro::Task<QMap<QString, QString>> openMicrosoftAuthorization(QString clientId, QUrl redirectUrl, QStringList scopes)
{
    const ProofKey key = makeProofKey();
    const QString state = makeAuthorizationState();
    // With response_mode=query the code is put in the query part of the redirect, the same part
    // that readAuthorizationLink examines in the app link; it does not look at a fragment.
    const QUrl address = withQuery(endpointUrl(serviceEndpoints().microsoftLogin, QStringLiteral("/common/oauth2/v2.0/authorize")),
                                   {toQueryEntry(QStringLiteral("client_id"), clientId),
                                    toQueryEntry(QStringLiteral("response_type"), QStringLiteral("code")),
                                    toQueryEntry(QStringLiteral("redirect_uri"), redirectUrl.toString()),
                                    toQueryEntry(QStringLiteral("response_mode"), QStringLiteral("query")),
                                    toQueryEntry(QStringLiteral("scope"), scopes.join(QLatin1Char(' '))),
                                    toQueryEntry(QStringLiteral("state"), state),
                                    toQueryEntry(QStringLiteral("code_challenge"), key.challenge),
                                    toQueryEntry(QStringLiteral("code_challenge_method"), QStringLiteral("S256"))});
    auto waiting = waitForAuthorizationLink(AuthProvider::microsoft, QStringLiteral("outlook"), {QStringLiteral("code")}, state, address,
                                            MissingState::acceptedWithProofKey);
    const QMap<QString, QString> link = co_await waiting;
    co_return QMap<QString, QString>{{QStringLiteral("code"), link.value(QStringLiteral("code"))},
                                     {QStringLiteral("redirect"), redirectUrl.toString()},
                                     {QStringLiteral("code_verifier"), key.verifier}};
}

// Returns none when the profile has no email address. A cancelled or timed-out authorisation and a
// refused profile request leave as exceptions, while a failed server-code exchange or picture
// upload costs only that part of the account.
QCoro::Task<std::optional<OAuthEntity>> connectGoogleAccount(QStringList scopes, QString purpose)
{
    auto loading = loadGoogleClientId();
    const ClientId clientId = co_await loading;
    const QDateTime started = QDateTime::currentDateTime();
    auto authorizing = openGoogleAuthorization(clientId.identifier, googleRedirectUrl(purpose), scopes);
    const QMap<QString, QString> authorization = co_await authorizing;

    QNetworkRequest request(endpointUrl(serviceEndpoints().googleOAuth, QStringLiteral("/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    // Google's exchange sends the client secret besides the verifier; the Microsoft one sends the
    // verifier without a secret.
    const QByteArray body = formBody({{QStringLiteral("client_id"), clientId.identifier},
                                      {QStringLiteral("client_secret"), clientId.secret},
                                      {QStringLiteral("redirect_uri"), authorization.value(QStringLiteral("redirect"))},
                                      {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                      {QStringLiteral("code"), authorization.value(QStringLiteral("code"))},
                                      {QStringLiteral("code_verifier"), authorization.value(QStringLiteral("code_verifier"))}});
    auto exchanging = sendHttp("POST", request, body);
    const HttpAnswer answer = co_await exchanging;
    const ExchangedTokens tokens = readTokenAnswer(answer, started, QStringLiteral("Google"));

    std::optional<QString> serverCode;
    if (tokens.serverCode) {
        try {
            auto invoking = integrationBackendClient().invokeFunction(QStringLiteral("get_google_server_tokens"),
                                                           QJsonObject{{QStringLiteral("server_code"), *tokens.serverCode}});
            const QJsonValue data = co_await invoking;
            // QJsonDocument writes only objects and arrays, so other values go through a variant.
            // An object is kept as JSON text such as {"a":1}, whereas the string abc is kept as
            // abc, without quotes.
            serverCode = data.isObject() ? QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact))
                         : data.isArray() ? QString::fromUtf8(QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact))
                                          : data.toVariant().toString();
        } catch (...) {
            // The account works without server-side tokens.
            serverCode.reset();
        }
    }

    const GoogleApiClient api(tokens.token, scopes);
    const QUrl meUrl = withQuery(endpointUrl(serviceEndpoints().googlePeople, QStringLiteral("/v1/people/me")),
                                 {toQueryEntry(QStringLiteral("personFields"), QStringLiteral("emailAddresses,names,photos"))});
    auto reading = api.get(meUrl);
    const HttpAnswer profileAnswer = co_await reading;
    requireHttpAnswer(profileAnswer, QStringLiteral("Google profile"));
    // A 401 or 403 means that Google rejected the token and is reported as refused; another
    // status, 500 for example, becomes invalidAnswer.
    if (profileAnswer.status != 200)
        throw IntegrationError(profileAnswer.status == 401 || profileAnswer.status == 403 ? IntegrationFailure::refused
                                                                                          : IntegrationFailure::invalidAnswer,
                               QStringLiteral("The Google profile request failed with status ")
                                   + QString::number(profileAnswer.status));
    const QJsonObject profile = profileAnswer.json();
    // Only the address is indispensable. A missing name is stored as none, and a missing photo
    // makes composeAccountAvatar return the plain logo, though an empty list for any of the three
    // throws.
    const std::optional<QString> email = firstField(profile, QStringLiteral("emailAddresses"), QStringLiteral("value"));
    const std::optional<QString> name = firstField(profile, QStringLiteral("names"), QStringLiteral("displayName"));
    const std::optional<QString> picture = firstField(profile, QStringLiteral("photos"), QStringLiteral("url"));
    if (!email)
        co_return std::nullopt;

    const bool mail = purpose == QLatin1String("mail");
    auto composing = composeAccountAvatar(picture, QString::fromLatin1(mail ? kLogoGmail : kLogoGcal));
    const QByteArray avatar = co_await composing;
    // An account already connected for this purpose is found by its email, so its old picture is
    // replaced and not left behind. A first connection finds none, and nothing is deleted.
    auto publishing = replaceNotificationPicture(mail ? QStringLiteral("gmail") : QStringLiteral("gcal"), avatar,
                                                 storedNotificationUrl(storedAccounts(mail), OAuthType::google, *email));
    const std::optional<QString> notificationUrl = co_await publishing;

    OAuthEntity account;
    account.email = *email;
    account.name = name;
    // This keeps Google's own picture address. The composed picture with the badge goes into
    // notificationUrl, which is still the previous address, or none, if the upload failed.
    account.imageUrl = picture;
    account.notificationUrl = notificationUrl;
    account.serverCode = serverCode;
    account.accessToken = tokens.token.toJson();
    account.refreshToken = tokens.refreshToken;
    account.type = OAuthType::google;
    co_return account;
}

// Differs from the Google path in how trouble shows: a failed profile request ends in none, not in
// an exception, and a failed photo request is covered by a placeholder.
QCoro::Task<std::optional<OAuthEntity>> connectMicrosoftAccount(QStringList scopes, QString purpose)
{
    auto loading = loadMicrosoftClientId();
    const ClientId clientId = co_await loading;
    const QUrl redirect = microsoftRedirectUrl(purpose);
    auto authorizing = openMicrosoftAuthorization(clientId.identifier, redirect, scopes);
    const QMap<QString, QString> authorization = co_await authorizing;

    const QDateTime started = QDateTime::currentDateTime();
    QNetworkRequest request(endpointUrl(serviceEndpoints().microsoftLogin, QStringLiteral("/common/oauth2/v2.0/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = formBody({{QStringLiteral("client_id"), clientId.identifier},
                                      {QStringLiteral("scope"), scopes.join(QLatin1Char(' '))},
                                      {QStringLiteral("code"), authorization.value(QStringLiteral("code"))},
                                      {QStringLiteral("redirect_uri"), authorization.value(QStringLiteral("redirect"))},
                                      {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                      {QStringLiteral("code_verifier"), authorization.value(QStringLiteral("code_verifier"))}});
    auto exchanging = sendHttp("POST", request, body);
    const HttpAnswer answer = co_await exchanging;
    const ExchangedTokens tokens = readTokenAnswer(answer, started, QStringLiteral("Microsoft"));
    // Google's server code comes from a backend function; here the two tokens themselves are
    // packed into the same text field as JSON, so it is set for each Microsoft account that is
    // returned.
    const QString serverCode = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("accessToken"), tokens.token.toJson()},
                                  {QStringLiteral("refreshToken"), tokens.refreshToken}})
            .toJson(QJsonDocument::Compact));

    // Both Graph requests below carry this header. It uses the bare token text, not the JSON form
    // that is stored in the account.
    const QByteArray bearer = "Bearer " + tokens.token.data.toUtf8();
    std::optional<QString> email;
    std::optional<QString> name;
    {
        QNetworkRequest me(endpointUrl(serviceEndpoints().microsoftGraph, QStringLiteral("/v1.0/me/")));
        me.setRawHeader("Authorization", bearer);
        auto reading = sendHttp("GET", me);
        const HttpAnswer profile = co_await reading;
        if (profile.status == 200) {
            const QJsonObject json = profile.json();
            // Graph can send null for mail when the account has no mailbox address. The string
            // test then leaves email unset, and the connection ends with none.
            if (json.value(QStringLiteral("mail")).isString())
                email = json.value(QStringLiteral("mail")).toString();
            if (json.value(QStringLiteral("displayName")).isString())
                name = json.value(QStringLiteral("displayName")).toString();
        } else {
            qDebug() << "Failed to fetch user info: status" << profile.status;
        }
    }
    // The photo is fetched before the address is checked, so a profile without one still costs
    // this second request. The check comes before the upload, so nothing is published for such a
    // profile.
    QByteArray photo;
    {
        QNetworkRequest request(endpointUrl(serviceEndpoints().microsoftGraph, QStringLiteral("/v1.0/me/photos/360x360/$value")));
        request.setRawHeader("Authorization", bearer);
        auto reading = sendHttp("GET", request);
        const HttpAnswer answer = co_await reading;
        if (answer.status == 200) {
            photo = answer.body;
        } else {
            qDebug() << "Failed to fetch user profile image: Failed to load image, status" << answer.status;
            photo = placeholderPhoto();
        }
    }
    if (!email)
        co_return std::nullopt;

    const QUrl defaultPicture = microsoftDefaultPictureUrl();
    // The photo converts to a filled optional even when it is empty, so the default address is not
    // downloaded here. It still has to be passed, since composeAccountAvatar returns the plain
    // logo when the address is none.
    auto composing = composeAccountAvatar(defaultPicture.toString(), QString::fromLatin1(kLogoOutlook), photo);
    const QByteArray avatar = co_await composing;
    // Mail and calendar pictures share the outlook folder, unlike Google's gmail and gcal. Random
    // file names keep them apart, and the purpose still decides which stored account supplies the
    // picture to delete.
    auto publishing = replaceNotificationPicture(QStringLiteral("outlook"), avatar,
                                                 storedNotificationUrl(storedAccounts(purpose == QLatin1String("mail")),
                                                                       OAuthType::microsoft, *email));
    const std::optional<QString> notificationUrl = co_await publishing;

    OAuthEntity account;
    account.email = *email;
    account.name = name;
    // The address kept is that of the default picture, not of the user's photo: the photo is
    // fetched with the bearer token and appears only inside the notification picture.
    account.imageUrl = defaultPicture.toString();
    account.notificationUrl = notificationUrl;
    account.serverCode = serverCode;
    account.accessToken = tokens.token.toJson();
    account.refreshToken = tokens.refreshToken;
    account.type = OAuthType::microsoft;
    co_return account;
}

} // namespace quorin::integrations
