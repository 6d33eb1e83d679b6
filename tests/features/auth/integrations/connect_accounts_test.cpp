/*
 * Connects Google and Microsoft accounts from end to end against local peers and checks both the
 * requests sent and the accounts that result. A typical test starts a connection without awaiting
 * it, reads the consent page address the fake browser recorded, has a peer issue a code for that
 * page, and sends the app link that carries the code back. Only then does it await the result,
 * since the connection cannot finish before the link arrives. Peers, link stream and recorded
 * pages are shared through the fixture, so page numbers count upwards within a test. Two plain
 * tests without the fixture cover redirects of authorised requests and a printable enum form.
 */
#include "app/features/auth/integrations/connect_accounts.h"
#include "app/features/auth/integrations/integration_http.h"
#include "tests/features/auth/integrations/connect_fixture.h"
#include "tests/peers/redirect/redirect_peer.h"

#include <QJsonArray>

namespace quorin::test {
namespace {

using integrations::IntegrationFailure;
using integrations::TokenRecord;

const QStringList kGmailScopes = integrations::gmailScopes();
const QStringList kOutlookScopes = integrations::microsoftMailScopes();

// Builds the link that brings the browser's answer back to the app. The host names the provider,
// and the query holds the pairs in the given order.
QString appLink(const QString &host, const QList<std::pair<QString, QString>> &query)
{
    QUrl url;
    url.setScheme(QStringLiteral("com.brinvault.plovet"));
    url.setHost(host);
    QUrlQuery q;
    // Each value is percent-encoded first because QUrlQuery leaves characters such as "+" as they
    // are. A code "4/nope" travels as "4%2Fnope" and reads back as "4/nope" once fully decoded.
    for (const auto &[key, value] : query)
        q.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(q);
    return url.toString(QUrl::FullyEncoded);
}

class ConnectAccountsTest : public ConnectFixture {
protected:
    // The base class has to start the peers first, as the profile below uses the Google peer's
    // address. Tests that need another answer overwrite these profiles before they send the link.
    void SetUp() override
    {
        ConnectFixture::SetUp();
        google.setProfile(QJsonObject{
            {"emailAddresses", QJsonArray{QJsonObject{{"value", "ann@gmail.com"}}}},
            {"names", QJsonArray{QJsonObject{{"displayName", "Ann Lee"}}}},
            {"photos", QJsonArray{QJsonObject{{"url", QString(google.url().toString() + QStringLiteral("/photo-missing"))}}}}});
        microsoft.setProfile(QJsonObject{{"mail", "bo@outlook.com"}, {"displayName", "Bo"}, {"userPrincipalName", "bo@outlook.com"}});
        microsoft.setPhoto(pngOf(Qt::green, 360, 360));
    }

    // What the consent page and the backend's redirect function do together.
    QString consentGoogle(const QUrlQuery &query)
    {
        // The code is issued for the redirect address and challenge of this very page, so only the
        // flow that opened the page holds the verifier for it. The state is passed back unchanged,
        // which is how the flow recognises its own link.
        const QString code = google.issueCode(value(query, "redirect_uri"), value(query, "code_challenge"));
        return appLink(QStringLiteral("google"), {{QStringLiteral("code"), code}, {QStringLiteral("state"), value(query, "state")}});
    }
    QString consentMicrosoft(const QUrlQuery &query)
    {
        const QString code = microsoft.issueCode(value(query, "redirect_uri"), value(query, "code_challenge"));
        return appLink(QStringLiteral("outlook"), {{QStringLiteral("code"), code}, {QStringLiteral("state"), value(query, "state")}});
    }
};

TEST_F(ConnectAccountsTest, GoogleConnectionSendsWhatGoogleChecksAndBuildsTheAccount)
{
    // Echoes the received server code under "redeemed". Finding that word in the account's
    // serverCode later shows that the backend's answer was stored there.
    backendPeer.addFunction(QStringLiteral("get_google_server_tokens"), [](const std::optional<QString> &, const QJsonValue &body) {
        return QJsonValue(QJsonObject{{"redeemed", body.toObject().value("server_code")}});
    });
    google.setIssueServerCode(true);

    auto connecting = integrations::connectGoogleAccount(kGmailScopes, QStringLiteral("mail"));
    // Spinning here lets the connection reach the point where it opens the browser, while its
    // result is still unawaited.
    const QUrlQuery query = openedQuery(1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().path(), QStringLiteral("/o/oauth2/v2/auth"));
    EXPECT_EQ(value(query, "response_type"), QStringLiteral("code"));
    EXPECT_EQ(value(query, "client_id"), kGoogleClient.identifier);
    EXPECT_EQ(value(query, "access_type"), QStringLiteral("offline"));
    EXPECT_EQ(value(query, "prompt"), QStringLiteral("consent"));
    EXPECT_EQ(value(query, "scope"), kGmailScopes.join(QLatin1Char(' ')));
    EXPECT_EQ(value(query, "redirect_uri"), QStringLiteral("https://project.example/functions/v1/redirect_gmail"));
    EXPECT_EQ(value(query, "code_challenge_method"), QStringLiteral("S256"));
    // The state ties a link to this attempt, so it has to be long enough not to be guessed; 32
    // characters is the lower bound checked.
    EXPECT_GE(value(query, "state").size(), 32);
    // The address passes through the browser, so neither the parameter name nor the client secret
    // itself may appear in it.
    EXPECT_FALSE(opened.first().toString(QUrl::FullyEncoded).contains(QStringLiteral("client_secret")));
    EXPECT_FALSE(opened.first().toString(QUrl::FullyEncoded).contains(kGoogleClient.secret));

    const QString good = consentGoogle(query);
    // The real code goes into the wrong links below, so that each is refused for its host, state
    // or scheme and not for a bad code. It is decoded here because appLink encodes it again.
    const QString code = QUrlQuery(QUrl(good)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // Links that must not complete the wait.
    links.send(appLink(QStringLiteral("google"), {{QStringLiteral("state"), value(query, "state")}}));
    links.send(appLink(QStringLiteral("google"), {{QStringLiteral("code"), code}, {QStringLiteral("state"), QStringLiteral("forged")}}));
    links.send(appLink(QStringLiteral("outlook"), {{QStringLiteral("code"), code}, {QStringLiteral("state"), value(query, "state")}}));
    // Without a state a link can only complete a pending flow of its own provider, and no
    // Microsoft flow is pending here.
    links.send(appLink(QStringLiteral("outlook"), {{QStringLiteral("code"), code}}));
    // The host has to match as a whole; beginning with "google" is not enough.
    links.send(appLink(QStringLiteral("google.attacker.example"), {{QStringLiteral("code"), code}, {QStringLiteral("state"), value(query, "state")}}));
    // Written by hand because appLink fixes the scheme. Host, code and state are all right here,
    // and only the scheme differs.
    links.send(QStringLiteral("https://google/?code=") + code + QStringLiteral("&state=") + value(query, "state"));
    // Gives a wrongly started code exchange time to reach the peer; without the wait, the count of
    // zero could be read too early.
    spin(std::chrono::milliseconds(20));
    EXPECT_EQ(google.codeRequests(), 0);
    links.send(good);

    const std::optional<OAuthEntity> account = runAsync(std::move(connecting));
    // On failure the message shows what the Google peer objected to, which the empty account alone
    // would not tell.
    ASSERT_TRUE(account) << google.lastProblem().toStdString();
    EXPECT_EQ(account->email, QStringLiteral("ann@gmail.com"));
    EXPECT_EQ(account->name, std::optional<QString>(QStringLiteral("Ann Lee")));
    EXPECT_EQ(account->type, OAuthType::google);
    EXPECT_FALSE(account->needReAuth.has_value());
    EXPECT_TRUE(account->refreshToken.startsWith(QStringLiteral("1//")));
    EXPECT_EQ(TokenRecord::fromJson(account->accessToken).type, QStringLiteral("Bearer"));
    ASSERT_TRUE(account->serverCode);
    EXPECT_TRUE(account->serverCode->contains(QStringLiteral("redeemed")));
    ASSERT_TRUE(account->notificationUrl);
    EXPECT_TRUE(account->notificationUrl->contains(QStringLiteral("/notification_profile/")));
    // A finished flow has to release its link subscription, or later links would still reach its
    // handler.
    EXPECT_EQ(links.activeSubscriptions(), 0);
}

// Runs three connections whose code exchange cannot give a usable account. Each must end with an
// integration error, not with an empty account.
TEST_F(ConnectAccountsTest, GoogleTokenAnswersThatFailTheConnection)
{
    // One failing exchange: arrange changes the peer before the connection starts, and link makes
    // the answer from the query of the opened page.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::function<QString(const QUrlQuery &)> link;
    };
    const QList<Case> cases{
        {"no refresh token", [this] { google.setIssueRefreshToken(false); },
         [this](const QUrlQuery &q) { return consentGoogle(q); }},
        {"wrong PKCE verifier",
         [] {},
         [this](const QUrlQuery &q) {
             // The code is bound to a challenge that the flow did not send, so the verifier it
             // presents at the exchange does not fit.
             const QString code = google.issueCode(value(q, "redirect_uri"), QStringLiteral("another-challenge"));
             return appLink(QStringLiteral("google"), {{QStringLiteral("code"), code}, {QStringLiteral("state"), value(q, "state")}});
         }},
        {"unknown code",
         [] {},
         [](const QUrlQuery &q) {
             return appLink(QStringLiteral("google"), {{QStringLiteral("code"), QStringLiteral("4/nope")}, {QStringLiteral("state"), value(q, "state")}});
         }},
    };
    int pages = 0;
    for (const Case &c : cases) {
        // Undoes what the first case switched off. Otherwise the later cases would also lack a
        // refresh token and could fail for that reason alone.
        google.setIssueRefreshToken(true);
        c.arrange();
        auto connecting = integrations::connectGoogleAccount(kGmailScopes, QStringLiteral("calendar"));
        // The recorded pages are not cleared between cases, so the three rounds wait for 1, 2 and
        // 3 pages in turn.
        const QUrlQuery query = openedQuery(++pages);
        links.send(c.link(query));
        const auto error = expectIntegrationError(std::move(connecting));
        EXPECT_TRUE(error) << c.name;
    }
}

// Two outcomes that are not errors: a failed server token call costs only serverCode, and a
// profile without an address yields an empty result.
TEST_F(ConnectAccountsTest, FailingServerTokenCallLeavesNoServerCodeAndNoEmailGivesNoAccount)
{
    google.setIssueServerCode(true);
    testpeer::PeerFault fault;
    fault.status = 500;
    backendPeer.injectFault(QStringLiteral("/functions/v1/get_google_server_tokens"), fault);
    auto connecting = integrations::connectGoogleAccount(kGmailScopes, QStringLiteral("calendar"));
    // The purpose selects the redirect address: "calendar" gives redirect_gcal, while "mail" gives
    // redirect_gmail.
    EXPECT_EQ(value(openedQuery(1), "redirect_uri"), QStringLiteral("https://project.example/functions/v1/redirect_gcal"));
    // The page is already recorded, so this second call returns its query at once.
    links.send(consentGoogle(openedQuery(1)));
    const auto account = runAsync(std::move(connecting));
    ASSERT_TRUE(account) << google.lastProblem().toStdString();
    EXPECT_FALSE(account->serverCode);

    // This profile has a name but no emailAddresses. The code exchange still succeeds, and the
    // missing address is what leaves the optional empty.
    google.setProfile(QJsonObject{{"names", QJsonArray{QJsonObject{{"displayName", "No Mail"}}}}});
    auto second = integrations::connectGoogleAccount(kGmailScopes, QStringLiteral("calendar"));
    links.send(consentGoogle(openedQuery(2)));
    EXPECT_FALSE(runAsync(std::move(second)));
}

// Covers the ways an authorisation ends without a link: replaced by a newer one of the same
// provider, cancelled by a call, or timed out. The failure kind tells the first two from the last.
TEST_F(ConnectAccountsTest, ReplacedAbandonedAndTimedOutAuthorisationsEndWithAnError)
{
    auto first = integrations::connectGoogleAccount(kGmailScopes, QStringLiteral("mail"));
    const QUrlQuery firstQuery = openedQuery(1);
    // Starting again for the same provider ends the first attempt. Its error is collected only
    // after the second page has opened.
    auto second = integrations::connectGoogleAccount(kGmailScopes, QStringLiteral("mail"));
    const QUrlQuery secondQuery = openedQuery(2);
    const auto replaced = expectIntegrationError(std::move(first));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->kind(), IntegrationFailure::cancelled);
    // The first page's link belongs to the replaced attempt.
    links.send(consentGoogle(firstQuery));
    spin(std::chrono::milliseconds(20));
    EXPECT_EQ(google.codeRequests(), 0);
    // The second attempt is still waiting, which shows that the stale link neither completed nor
    // ended it.
    links.send(consentGoogle(secondQuery));
    EXPECT_TRUE(runAsync(std::move(second)));

    // A Microsoft authorisation does not replace a Google one.
    auto google2 = integrations::connectGoogleAccount(kGmailScopes, QStringLiteral("mail"));
    const QUrlQuery googleQuery = openedQuery(3);
    auto outlook = integrations::connectMicrosoftAccount(kOutlookScopes, QStringLiteral("mail"));
    // Waits for the Microsoft page so that the flow is really pending when it is cancelled. The
    // Google flow started before it must survive the cancellation.
    openedQuery(4);
    integrations::cancelAuthorization(integrations::AuthProvider::microsoft);
    const auto abandoned = expectIntegrationError(std::move(outlook));
    ASSERT_TRUE(abandoned);
    EXPECT_EQ(abandoned->kind(), IntegrationFailure::cancelled);
    links.send(consentGoogle(googleQuery));
    EXPECT_TRUE(runAsync(std::move(google2)));

    // Shortened just before the connection starts, and no link is sent, so the 50 ms run out.
    // SetUp puts the long timeout back for the next test.
    integrations::setAuthorizationTimeout(std::chrono::milliseconds(50));
    const auto timedOut = expectIntegrationError(integrations::connectMicrosoftAccount(kOutlookScopes, QStringLiteral("mail")));
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->kind(), IntegrationFailure::timedOut);
    // Besides reporting the error, a timeout has to clear the pending entry and the link
    // subscription.
    EXPECT_FALSE(integrations::hasPendingAuthorization(integrations::AuthProvider::microsoft));
    EXPECT_EQ(links.activeSubscriptions(), 0);
}

// The backend's redirect function may drop "state". Such a link completes the one
// pending flow of its provider, whose verifier alone can redeem the code; a link with
// another state never does.
TEST_F(ConnectAccountsTest, ALinkWithoutStateCompletesOnlyThePendingFlowOfItsProvider)
{
    // The same steps run for both providers; the flag picks the connect function, peer, host and
    // expected address.
    const struct {
        const char *what;
        bool google;
    } cases[] = {{"google", true}, {"microsoft", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts the page count afresh, so each round can wait for page 1. Without it the second
        // round would get the first round's query at once.
        opened.clear();
        auto connecting = c.google ? integrations::connectGoogleAccount(kGmailScopes, QStringLiteral("mail"))
                                   : integrations::connectMicrosoftAccount(kOutlookScopes, QStringLiteral("mail"));
        const QUrlQuery query = openedQuery(1);
        const QString withState = c.google ? consentGoogle(query) : consentMicrosoft(query);
        const QString host = c.google ? QStringLiteral("google") : QStringLiteral("outlook");
        const QString code = QUrlQuery(QUrl(withState)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        // The right state with one more letter, so a comparison by prefix would wrongly accept it.
        links.send(appLink(host, {{QStringLiteral("code"), code}, {QStringLiteral("state"), value(query, "state") + u'x'}}));
        // A state that is present but has no value counts as a wrong state. Only a link without
        // the key gets the exception tested here.
        links.send(appLink(host, {{QStringLiteral("code"), code}, {QStringLiteral("state"), QString()}}));
        // This link has no state either, but names the other provider, which has no pending flow
        // to complete.
        links.send(appLink(c.google ? QStringLiteral("outlook") : QStringLiteral("google"), {{QStringLiteral("code"), code}}));
        spin(std::chrono::milliseconds(20));
        EXPECT_EQ(c.google ? google.codeRequests() : microsoft.codeRequests(), 0);
        // The code, unused so far, now completes the flow. The refused links before it must not
        // have ended the wait.
        links.send(appLink(host, {{QStringLiteral("code"), code}}));
        const std::optional<OAuthEntity> account = runAsync(std::move(connecting));
        ASSERT_TRUE(account) << (c.google ? google.lastProblem() : microsoft.lastProblem()).toStdString();
        EXPECT_EQ(account->email, c.google ? QStringLiteral("ann@gmail.com") : QStringLiteral("bo@outlook.com"));
        EXPECT_EQ(links.activeSubscriptions(), 0);
    }
}

// Checks the Microsoft request and the account built from it, where serverCode is made of the
// account's own tokens instead of a backend answer.
TEST_F(ConnectAccountsTest, MicrosoftConnectionAsPublicClientWithPkce)
{
    auto connecting = integrations::connectMicrosoftAccount(kOutlookScopes, QStringLiteral("calendar"));
    const QUrlQuery query = openedQuery(1);
    EXPECT_EQ(opened.first().path(), QStringLiteral("/common/oauth2/v2.0/authorize"));
    EXPECT_EQ(value(query, "client_id"), kMicrosoftClient.identifier);
    EXPECT_EQ(value(query, "response_mode"), QStringLiteral("query"));
    EXPECT_EQ(value(query, "redirect_uri"), QStringLiteral("https://project.example/functions/v1/redirect_microsoft_calendar"));
    EXPECT_EQ(value(query, "code_challenge_method"), QStringLiteral("S256"));
    // An S256 challenge is a 32-byte SHA-256 hash in base64url without padding: 256 bits at 6 bits
    // a character make 43 characters.
    EXPECT_EQ(value(query, "code_challenge").size(), 43);
    // The right state under the wrong provider's host must be ignored. If its code "x" were taken,
    // the connection would fail before the real link arrives.
    links.send(appLink(QStringLiteral("google"), {{QStringLiteral("code"), QStringLiteral("x")}, {QStringLiteral("state"), value(query, "state")}}));
    links.send(consentMicrosoft(query));

    const auto account = runAsync(std::move(connecting));
    ASSERT_TRUE(account) << microsoft.lastProblem().toStdString();
    EXPECT_EQ(account->email, QStringLiteral("bo@outlook.com"));
    EXPECT_EQ(account->type, OAuthType::microsoft);
    EXPECT_EQ(account->imageUrl, std::optional<QString>(QStringLiteral("https://project.example/storage/v1/object/public/logo/microsoft_default.png")));
    ASSERT_TRUE(account->serverCode);
    // serverCode is JSON text. Its refresh token and whole access token object have to equal those
    // of the account, or the two copies would drift apart.
    const QJsonObject serverCode = QJsonDocument::fromJson(account->serverCode->toUtf8()).object();
    EXPECT_EQ(serverCode.value("refreshToken").toString(), account->refreshToken);
    EXPECT_EQ(serverCode.value("accessToken").toObject(), account->accessToken);
    EXPECT_TRUE(account->notificationUrl);

    // An account without a mailbox gives none, and a missing photo does not fail.
    microsoft.setProfile(QJsonObject{{"mail", QJsonValue::Null}, {"userPrincipalName", "nobox@x.com"}});
    microsoft.setPhoto({});
    auto second = integrations::connectMicrosoftAccount(kOutlookScopes, QStringLiteral("mail"));
    links.send(consentMicrosoft(openedQuery(2)));
    // The principal name looks like an address, yet it does not stand in for the missing mail
    // value, so the result is empty and no error is thrown.
    EXPECT_FALSE(runAsync(std::move(second)));
}

// Reconnecting an account replaces its picture: the previous one is deleted once the new
// one is stored, and a refused upload keeps the account (and its previous picture).
TEST_F(ConnectAccountsTest, AReconnectionReplacesThePictureAndARefusedUploadCostsOnlyThePicture)
{
    const QString bucket = QString::fromLatin1(integrations::kNotificationPictureBucket);
    // Runs one whole Microsoft connection. The page count is read before the start, so that with
    // two pages recorded it waits for the third and not for an old one.
    const auto connectMicrosoft = [&](const QString &purpose) {
        const int pages = int(opened.size());
        auto connecting = integrations::connectMicrosoftAccount(kOutlookScopes, purpose);
        links.send(consentMicrosoft(openedQuery(pages + 1)));
        return runAsync(std::move(connecting));
    };
    // Turns a public picture address into its path inside the bucket by cutting off the prefix, so
    // ".../public/<bucket>/a.png" becomes "a.png". A missing address gives an empty string.
    const auto storedPath = [&](const std::optional<QString> &address) {
        const QString prefix = QStringLiteral("/storage/v1/object/public/") + bucket + u'/';
        return address ? QUrl(*address).path().mid(prefix.size()) : QString();
    };

    const auto first = connectMicrosoft(QStringLiteral("mail"));
    ASSERT_TRUE(first && first->notificationUrl);
    // Exactly one object is stored, and the account's address points at it.
    EXPECT_EQ(backendPeer.storedPaths(bucket), QStringList{storedPath(first->notificationUrl)});

    // The calendar account of the same address has its own picture; the mail one stays.
    const auto calendar = connectMicrosoft(QStringLiteral("calendar"));
    ASSERT_TRUE(calendar && calendar->notificationUrl);
    EXPECT_EQ(backendPeer.storedPaths(bucket).size(), 2);

    // Makes both accounts known as connected, so that the next mail connection counts as a
    // reconnection and finds the picture it has to replace.
    setLists({*first}, {*calendar});
    const auto again = connectMicrosoft(QStringLiteral("mail"));
    ASSERT_TRUE(again && again->notificationUrl);
    // The new picture gets an address of its own instead of overwriting the old object.
    EXPECT_NE(again->notificationUrl, first->notificationUrl);
    // The list comparison depends on order, so the expected paths are sorted. Two entries mean
    // that the first mail picture is gone and the calendar one untouched.
    QStringList expected{storedPath(again->notificationUrl), storedPath(calendar->notificationUrl)};
    expected.sort();
    EXPECT_EQ(backendPeer.storedPaths(bucket), expected);

    // The storage refuses the upload: the connection still gives the account.
    setLists({*again}, {*calendar});
    // The HTTP status is 400 while the JSON body speaks of 403, so the refusal has to be handled
    // whichever of the two is looked at.
    backendPeer.injectFault(QStringLiteral("/storage/v1/object/") + bucket,
                            {testpeer::PeerFault::Kind::status, 400,
                             R"({"statusCode":"403","error":"Unauthorized","message":"new row violates row-level security policy"})", 1});
    const auto refused = connectMicrosoft(QStringLiteral("mail"));
    ASSERT_TRUE(refused) << "a refused upload fails only the picture";
    EXPECT_EQ(refused->email, QStringLiteral("bo@outlook.com"));
    // The account keeps the earlier address, and the stored objects stay the same, so that address
    // still leads to a picture.
    EXPECT_EQ(refused->notificationUrl, again->notificationUrl);
    EXPECT_EQ(backendPeer.storedPaths(bucket), expected);

    // A first connection whose upload is refused has no picture.
    setLists({}, {});
    backendPeer.injectFault(QStringLiteral("/storage/v1/object/") + bucket, {testpeer::PeerFault::Kind::status, 500, "{}", 1});
    const auto withoutPicture = connectMicrosoft(QStringLiteral("mail"));
    ASSERT_TRUE(withoutPicture);
    EXPECT_FALSE(withoutPicture->notificationUrl.has_value());
}

// A service that sends an authorised request to another origin gets no answer from it,
// and the other origin never sees the token, the session cookie or the form body.
TEST(IntegrationRedirects, CredentialsStayWithTheirOrigin)
{
    testpeer::RedirectPeer redirect;
    // Clients commonly turn a POST into a GET after 301 or 302, whereas 307 and 308 keep method
    // and body. Both kinds are covered because the body could leak only with the latter.
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        redirect.setRedirectStatus(status);
        // Drops the previous round's records, so that the count of redirects below is 1 for each
        // status.
        redirect.clear();
        // Resolving "/token" replaces just the path and keeps the redirecting peer's host and
        // port.
        QNetworkRequest request(redirect.redirectingUrl().resolved(QUrl(QStringLiteral("/token"))));
        request.setRawHeader("Authorization", "Bearer ya29.secret");
        request.setRawHeader("cookie", "d=xoxd-secret");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        const integrations::HttpAnswer answer =
            runAsync(integrations::sendHttp("POST", request, integrations::formBody({{QStringLiteral("refresh_token"), QStringLiteral("r-secret")}})));
        // The redirect surfaces as a transport error with status 0, so callers never see the 3xx
        // status as an answer.
        EXPECT_EQ(answer.status, 0);
        EXPECT_FALSE(answer.transportError.isEmpty());
        EXPECT_EQ(redirect.redirectsSent(), 1);
        // Holds as well when the other origin received no request at all.
        for (const auto &received : redirect.targetReceived()) {
            EXPECT_FALSE(received.headers.contains("authorization"));
            EXPECT_FALSE(received.headers.contains("cookie"));
            EXPECT_TRUE(received.body.isEmpty());
        }
    }
}

TEST(IntegrationTypeTest, PrintableForm)
{
    EXPECT_EQ(integrations::toString(integrations::IntegrationType::calendar), QStringLiteral("IntegrationType.calendar"));
    EXPECT_EQ(integrations::toString(integrations::IntegrationType::margin), QStringLiteral("IntegrationType.margin"));
}

// Drives a successful connection, a refused link and two failing refreshes while collecting log
// messages, then searches these and the account's printed form for secrets.
TEST_F(ConnectAccountsTest, NoSecretReachesALogLine)
{
    // Static because a Qt message handler is a plain function pointer, so the lambda cannot
    // capture a local list. It is cleared since it outlives a single run of the test.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        messages.append(message);
    });
    google.setIssueServerCode(true);
    backendPeer.addFunction(QStringLiteral("get_google_server_tokens"), [](const std::optional<QString> &, const QJsonValue &) {
        return QJsonValue(QJsonObject{{"server_token", "server-side-secret"}});
    });
    auto connecting = integrations::connectGoogleAccount(kGmailScopes, QStringLiteral("mail"));
    const QUrlQuery query = openedQuery(1);
    const QString link = consentGoogle(query);
    // A refused link is a likely thing to log, so this one carries a recognisable code of its own
    // to search for.
    links.send(appLink(QStringLiteral("google"), {{QStringLiteral("code"), QStringLiteral("4/leak")}, {QStringLiteral("state"), QStringLiteral("bad")}}));
    links.send(link);
    const auto connected = runAsync(std::move(connecting));
    OAuthEntity expired = *connected;
    // Expired five seconds ago, so the refresh cannot simply reuse it. With the refresh token
    // revoked as well, the call has to go through its error path.
    expired.accessToken = TokenRecord{QStringLiteral("Bearer"), QStringLiteral("t"), QDateTime::currentDateTimeUtc().addSecs(-5)}.toJson();
    google.revokeRefreshToken(expired.refreshToken);
    setLists({expired}, {});
    // The error itself does not matter here; what counts is the text logged on the way.
    expectIntegrationError(integrations::refreshGoogleCredentials(expired, {}, std::nullopt, false, true));
    const OAuthEntity microsoftAccount = account(OAuthType::microsoft, QStringLiteral("m@x.com"), QStringLiteral("ms-access"), -5, QStringLiteral("ms-refresh-secret"));
    expectIntegrationError(integrations::refreshMicrosoftCredentials(microsoftAccount, {}, std::nullopt, false, true));
    // Restored before the checks, so that the collected list no longer changes and later tests log
    // as usual.
    qInstallMessageHandler(previous);

    // Besides fixed values this holds those made during the run: the state of the opened page and
    // the refresh and access tokens of the new account.
    const QStringList secrets{kGoogleClient.secret, QStringLiteral("ms-secret-not-to-send"), QStringLiteral("4/leak"),
                              value(query, "state"), QStringLiteral("ms-refresh-secret"), QStringLiteral("ms-access"),
                              connected->refreshToken, TokenRecord::fromJson(connected->accessToken).data};
    const QString printed = connected->toString();
    for (const QString &secret : secrets) {
        for (const QString &message : messages)
            EXPECT_FALSE(message.contains(secret)) << message.toStdString();
        EXPECT_FALSE(printed.contains(secret));
    }
    // Makes sure there is a server code to hide; without one, the last check would prove nothing.
    ASSERT_TRUE(connected->serverCode);
    EXPECT_FALSE(printed.contains(QStringLiteral("server-side-secret")));
}

} // namespace
} // namespace quorin::test
