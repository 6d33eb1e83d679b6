/*
 * Turns a stored OAuth account into a usable credential, renewing it over HTTP only when its token
 * has expired. Both refresh functions parse the account's stored token, look for one that is still
 * valid, and otherwise go through renewOnce, which lets callers of one account share a single
 * request. A successful renewal is kept in memory first and then written into the account lists; a
 * refused one marks the account instead. The in-memory state is process-wide and has no lock, so
 * the code relies on its coroutines running on one thread and interleaving only where they
 * suspend.
 */
#include "app/features/auth/integrations/token_refresh.h"

#include "app/features/auth/integrations/token_answers.h"

#include "app/core/record/bounded_numbers.h"
#include "app/core/record/json_fields.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/service_endpoints.h"

#include <QDebug>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <exception>

namespace quorin::integrations {

QJsonObject TokenRecord::toJson() const
{
    // The expiry is written in UTC with milliseconds, the same format fromJson parses, so a record
    // survives the round trip unchanged to the millisecond.
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("data"), data},
                       {QStringLiteral("expiry"), expiry.toUTC().toString(Qt::ISODateWithMs)}};
}

TokenRecord TokenRecord::fromJson(const QJsonObject &json)
{
    TokenRecord token;
    token.type = json::requireString(json, QStringLiteral("type"));
    token.data = json::requireString(json, QStringLiteral("data"));
    const QString expiry = json::requireString(json, QStringLiteral("expiry"));
    token.expiry = QDateTime::fromString(expiry, Qt::ISODateWithMs);
    // Qt reports unparsable text as an invalid date-time rather than by throwing, so the check
    // must come before the expiry is used in any comparison.
    if (!token.expiry.isValid())
        throw TypeError(QStringLiteral("The token's \"expiry\" is not an ISO-8601 date-time"));
    // Text with an offset is accepted and normalised: 14:00+02:00 becomes 12:00 UTC.
    token.expiry = token.expiry.toUTC();
    return token;
}

// Works on its own copy of the request, so the caller must use the returned one. An Authorization
// header already set on it is replaced.
QNetworkRequest GoogleApiClient::authorize(QNetworkRequest request) const
{
    request.setRawHeader("Authorization", "Bearer " + m_token.data.toUtf8());
    return request;
}

// Sends the token as it stands, without looking at its expiry; a holder of an old client can ask
// hasExpired() first.
QCoro::Task<HttpAnswer> GoogleApiClient::get(QUrl url) const
{
    QNetworkRequest request = authorize(QNetworkRequest(url));
    auto sending = sendHttp("GET", request);
    co_return co_await sending;
}

namespace {

// One renewal in progress; later callers of the same account wait for its outcome.
class RefreshFlight : public QObject {
    Q_OBJECT
public:
    // Stays true once set, so a waiter that checks late does not wait for a signal that has
    // already been emitted.
    bool finished = false;
    std::optional<TokenRecord> token;
    QString refreshToken;
    // Set when the renewal or its write-back threw; every waiter rethrows this same exception.
    std::exception_ptr error;

    // Call this only after the outcome fields are filled, because the signal resumes waiters that
    // read them. The flag is set before the signal since a resumed waiter tests it again.
    void finish()
    {
        finished = true;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

// All three maps use credentialsCacheKey as their key. A flight is present only while its renewal
// runs, whereas the other two keep their latest entry until it is replaced or the cache is reset.
struct CredentialsState {
    QHash<QString, std::shared_ptr<RefreshFlight>> flights;
    QHash<QString, RenewedCredentials> renewed;
    struct CachedClient {
        std::shared_ptr<GoogleApiClient> client;
        // The refresh token of the account the client was made for; once the account carries
        // another one, the entry no longer matches.
        QString refreshToken;
    };
    QHash<QString, CachedClient> googleClients;
};

// The static is built on first use and lives until exit, so a reference to it may be held across
// co_await. Iterators into its maps may not, as another coroutine can change them meanwhile.
CredentialsState &state()
{
    static CredentialsState s;
    return s;
}

// Mail wins when both flags are set.
QString purposeWord(bool isCalendar, bool isMail)
{
    if (isMail)
        return QStringLiteral("mail");
    if (isCalendar)
        return QStringLiteral("calendar");
    return {};
}

// Indexes the name table by the enumerator's numeric value, so the table has to follow the order
// of the enumerators.
QString typeName(OAuthType type)
{
    return QStringLiteral("OAuthType.") + QString::fromLatin1(EnumNames<OAuthType>::names[static_cast<std::size_t>(type)]);
}

// Applies the change inside the update callback, to the list of the record handed in there, not to
// a list read earlier. Without preferences or a purpose it silently does nothing, and a renewed
// token then lives only in memory.
QCoro::Task<> storeAccounts(AccountPurpose purpose, std::function<QList<OAuthEntity>(QList<OAuthEntity>)> change)
{
    std::shared_ptr<IntegrationPrefs> prefs = integrationPrefs();
    if (!prefs || purpose == AccountPurpose::none)
        co_return;
    auto updating = prefs->update([purpose, change](LocalPrefEntity &record) {
        setAccountsOf(record, purpose, change(accountsOf(record, purpose)));
    });
    co_await updating;
}

// Entries are matched by email and type, and each match is updated. If the account has been
// removed meanwhile, the list goes back unchanged and nothing is added.
QCoro::Task<> writeBack(OAuthEntity account, AccountPurpose purpose, TokenRecord token, QString refreshToken)
{
    auto storing = storeAccounts(purpose, [account, token, refreshToken](QList<OAuthEntity> accounts) {
        for (OAuthEntity &entry : accounts) {
            if (entry.email == account.email && entry.type == account.type) {
                entry.accessToken = token.toJson();
                entry.refreshToken = refreshToken;
                // A successful renewal shows that access works again, so an earlier reconnection
                // mark is lifted.
                entry.needReAuth = false;
            }
        }
        return accounts;
    });
    co_await storing;
}

QCoro::Task<> markForReconnection(OAuthEntity account, AccountPurpose purpose)
{
    auto storing = storeAccounts(purpose, [account](QList<OAuthEntity> accounts) {
        return markAccountNeedsReauth(accounts, account);
    });
    co_await storing;
}

QCoro::Task<RenewedCredentials> renewGoogle(QString refreshToken, ClientId clientId)
{
    QNetworkRequest request(endpointUrl(serviceEndpoints().googleOAuth, QStringLiteral("/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    const QByteArray body = formBody({{QStringLiteral("client_id"), clientId.identifier},
                                      {QStringLiteral("client_secret"), clientId.secret},
                                      {QStringLiteral("refresh_token"), refreshToken},
                                      {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
    auto sending = sendHttp("POST", request, body);
    const HttpAnswer answer = co_await sending;
    requireHttpAnswer(answer, QStringLiteral("Google token renewal"));
    // The clock is read after the answer has arrived, while the Microsoft renewal passes the
    // instant before its request.
    co_return readGoogleRenewal(answer, refreshToken, QDateTime::currentDateTimeUtc());
}

// Unlike the Google request, this one sends no client secret but names the scopes, joined by
// spaces: "a" and "b" go out as "a b".
QCoro::Task<RenewedCredentials> renewMicrosoft(QString refreshToken, ClientId clientId, QStringList scopes)
{
    const QDateTime started = QDateTime::currentDateTime();
    QNetworkRequest request(endpointUrl(serviceEndpoints().microsoftLogin, QStringLiteral("/common/oauth2/v2.0/token")));
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    const QByteArray body = formBody({{QStringLiteral("client_id"), clientId.identifier},
                                      {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                      {QStringLiteral("refresh_token"), refreshToken},
                                      {QStringLiteral("scope"), scopes.join(QLatin1Char(' '))}});
    auto sending = sendHttp("POST", request, body);
    const HttpAnswer answer = co_await sending;
    requireHttpAnswer(answer, QStringLiteral("Microsoft token renewal"));
    co_return readMicrosoftRenewal(answer, refreshToken, started);
}

// Renews the account's token once: a caller that finds a renewal of the same account in
// progress waits for it; a caller holding a stale copy of a token renewed a moment ago gets
// the renewed one. The renewal's write-back and mark happen once, in the renewing caller.
QCoro::Task<RenewedCredentials> renewOnce(OAuthEntity account, AccountPurpose purpose, QString key,
                                          std::function<QCoro::Task<RenewedCredentials>()> renew)
{
    CredentialsState &s = state();
    // An entry counts only if it was renewed from the refresh token this caller holds. If R1 was
    // renewed to R2, a caller still holding R1 gets that result without a request; a caller
    // holding R2 passes on.
    if (auto known = s.renewed.find(key);
        known != s.renewed.end() && known->fromRefreshToken == account.refreshToken && !known->token.isExpired())
        co_return RenewedCredentials(*known);

    // The copied shared pointer keeps the flight alive after the renewing caller has removed it
    // from the map.
    if (std::shared_ptr<RefreshFlight> flight = s.flights.value(key)) {
        // A wait that runs out after 120 seconds only leads to another check; the loop ends when
        // the flight is finished.
        while (!flight->finished) {
            auto waiting = qCoro(flight.get(), &RefreshFlight::done, std::chrono::seconds(120));
            co_await waiting;
        }
        if (flight->error)
            std::rethrow_exception(flight->error);
        if (!flight->token)
            throw IntegrationError(IntegrationFailure::timedOut, QStringLiteral("The token renewal did not finish"));
        RenewedCredentials shared;
        shared.token = *flight->token;
        // Flights are keyed by account, not by refresh token, so the shared result is labelled
        // with the token of the caller receiving it.
        shared.fromRefreshToken = account.refreshToken;
        shared.refreshToken = flight->refreshToken;
        co_return shared;
    }

    // Nothing suspends between the lookup above and this insert, so two callers cannot both start
    // a renewal. Adding a co_await in between would break that.
    auto flight = std::make_shared<RefreshFlight>();
    s.flights.insert(key, flight);
    try {
        auto renewing = renew();
        RenewedCredentials renewed = co_await renewing;
        // Stored before the write-back suspends, so callers arriving meanwhile already find it. It
        // also stays if the write-back throws.
        s.renewed.insert(key, renewed);
        auto storing = writeBack(account, purpose, renewed.token, renewed.refreshToken);
        co_await storing;
        flight->token = renewed.token;
        flight->refreshToken = renewed.refreshToken;
        s.flights.remove(key);
        flight->finish();
        co_return renewed;
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the exception is kept and the handling
        // goes on below.
        flight->error = std::current_exception();
    }
    // Removed before the marking suspends, so a call arriving then starts afresh instead of
    // joining a failed flight.
    s.flights.remove(key);
    bool refused = false;
    try {
        // Rethrown only to learn its type; a refusal leads to a mark, any other failure leaves the
        // account as it is.
        std::rethrow_exception(flight->error);
    } catch (const IntegrationError &error) {
        refused = error.kind() == IntegrationFailure::refused;
    } catch (...) {
    }
    if (refused) {
        try {
            auto marking = markForReconnection(account, purpose);
            co_await marking;
        } catch (...) {
            // The refusal is what the caller must hear about.
        }
    }
    // Waiters are released after the attempt to mark, so they find it completed when they see the
    // error.
    flight->finish();
    std::rethrow_exception(flight->error);
}

// The result tells whether the text matched, not whether an entry was changed.
QCoro::Task<bool> applyReauthRule(OAuthEntity account, QString errorText, bool isCalendar, bool isMail)
{
    if (!looksLikeAuthorizationError(errorText))
        co_return false;
    auto marking = markForReconnection(account, purposeOf(isCalendar, isMail));
    co_await marking;
    co_return true;
}

} // namespace

// Purpose and type are part of the key, so one address used for both mail and calendar is cached
// and renewed separately for each.
QString credentialsCacheKey(const OAuthEntity &account, bool isCalendar, bool isMail)
{
    return purposeWord(isCalendar, isMail) + QLatin1Char('_') + account.email + QLatin1Char('_') + typeName(account.type);
}

// Running flights are left alone, so a renewal in progress still adds its result after the reset.
void resetCredentialsCache()
{
    state().renewed.clear();
    state().googleClients.clear();
}

bool looksLikeAuthorizationError(const QString &errorText)
{
    // Matching is by substring: "401 Unauthorized" matches through "auth", while "invalid_grant"
    // contains neither of the other words and needs its own test.
    const QString lower = errorText.toLower();
    return lower.contains(QLatin1String("token")) || lower.contains(QLatin1String("auth"))
           || lower.contains(QLatin1String("invalid_grant"));
}

QCoro::Task<std::shared_ptr<GoogleApiClient>> refreshGoogleCredentials(OAuthEntity account, QStringList scopes,
                                                                       std::optional<ClientId> clientId, bool isCalendar,
                                                                       bool isMail)
{
    // Parsed first, so a malformed stored token throws even when a valid renewed one is in memory.
    const TokenRecord stored = TokenRecord::fromJson(account.accessToken);
    const QString key = credentialsCacheKey(account, isCalendar, isMail);
    CredentialsState &s = state();
    // The cached client when it carries `token`; otherwise a new one, cached from now on.
    // A client is matched by its token, not by its age: a caller's copy of the account may
    // have been read before a renewal was written back, and the client made from it must
    // not stand in for the renewal.
    auto clientWith = [&s, &key, &account, &scopes](const TokenRecord &token) {
        if (auto cached = s.googleClients.constFind(key); cached != s.googleClients.cend()
            && cached->refreshToken == account.refreshToken && cached->client->token() == token) {
            // A copy: returning the cached member itself would move it out of the cache.
            std::shared_ptr<GoogleApiClient> client = cached->client;
            return client;
        }
        auto client = std::make_shared<GoogleApiClient>(token, scopes);
        s.googleClients.insert(key, {client, account.refreshToken});
        return client;
    };

    // A renewal of this refresh token made in this process is newer than any stored copy,
    // which may still hold the token it replaced.
    if (auto known = s.renewed.constFind(key);
        known != s.renewed.cend() && known->fromRefreshToken == account.refreshToken && !known->token.isExpired())
        co_return clientWith(known->token);
    if (!stored.isExpired())
        co_return clientWith(stored);

    // The client id is loaded only once a renewal is needed and the caller gave none.
    if (!clientId) {
        auto loading = loadGoogleClientId();
        clientId = co_await loading;
    }
    const ClientId identity = *clientId;
    const QString refreshToken = account.refreshToken;
    // The request is passed as a function so that it is sent only if renewOnce finds neither a
    // result nor a flight to join.
    auto renewing = renewOnce(account, purposeOf(isCalendar, isMail), key,
                              [refreshToken, identity]() { return renewGoogle(refreshToken, identity); });
    const RenewedCredentials renewed = co_await renewing;
    // An older client stays alive for whoever still holds it.
    co_return clientWith(renewed.token);
}

// Checks the stored token before anything in memory, the reverse of the Google order; an expired
// stale copy still reaches the renewed token through renewOnce. No client is cached.
QCoro::Task<TokenRecord> refreshMicrosoftCredentials(OAuthEntity account, QStringList scopes,
                                                     std::optional<ClientId> clientId, bool isCalendar, bool isMail)
{
    const TokenRecord stored = TokenRecord::fromJson(account.accessToken);
    if (!stored.isExpired())
        co_return stored;
    if (!clientId) {
        auto loading = loadMicrosoftClientId();
        clientId = co_await loading;
    }
    const ClientId identity = *clientId;
    const QString refreshToken = account.refreshToken;
    const QString key = credentialsCacheKey(account, isCalendar, isMail);
    auto renewing = renewOnce(account, purposeOf(isCalendar, isMail), key, [refreshToken, identity, scopes]() {
        return renewMicrosoft(refreshToken, identity, scopes);
    });
    const RenewedCredentials renewed = co_await renewing;
    co_return TokenRecord(renewed.token);
}

// Follows the same rule as the Microsoft variant; the account passed in, not the function chosen,
// decides what is marked.
QCoro::Task<bool> flagGoogleReauthFromError(OAuthEntity account, QString errorText, bool isCalendar, bool isMail)
{
    auto applying = applyReauthRule(std::move(account), std::move(errorText), isCalendar, isMail);
    co_return co_await applying;
}

QCoro::Task<bool> flagMicrosoftReauthFromError(OAuthEntity account, QString errorText, bool isCalendar, bool isMail)
{
    auto applying = applyReauthRule(std::move(account), std::move(errorText), isCalendar, isMail);
    co_return co_await applying;
}

} // namespace quorin::integrations

#include "token_refresh.moc"
