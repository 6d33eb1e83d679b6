/*
 * Runs the credential refresh functions against fake Google and Microsoft services and an
 * in-memory preference store. A test puts an account in the store, asks for credentials, and then
 * compares three things: the token handed back, the record written to the store, and the number of
 * renewal requests the service counted. The credentials cache lives across calls, so tests that
 * loop over the same account empty it before each round. Failures are checked by their kind and by
 * the needReAuth mark they leave or do not touch.
 */
#include "tests/features/auth/integrations/integrations_fixture.h"

#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

#include <vector>

namespace quorin::test {
namespace {

using integrations::GoogleApiClient;
using integrations::IntegrationFailure;
using integrations::TokenRecord;

// The trailing false, true in both helpers selects the mail list for the write-back; the reverse
// order, used further down with a flagging call, selects the calendar list.
class TokenRefreshTest : public IntegrationsFixture {
protected:
    QCoro::Task<std::shared_ptr<GoogleApiClient>> refreshMailGoogle(const OAuthEntity &entity)
    {
        return integrations::refreshGoogleCredentials(entity, {}, kGoogleClient, false, true);
    }
    QCoro::Task<TokenRecord> refreshMailMicrosoft(const OAuthEntity &entity)
    {
        return integrations::refreshMicrosoftCredentials(entity, {QStringLiteral("Mail.ReadWrite")}, kMicrosoftClient,
                                                         false, true);
    }
    // Needs a mail list with at least one account, so setLists has to come first. It reads the
    // store afresh on each call and so shows what a renewal has written since.
    OAuthEntity storedMail() const { return prefs->current().mailOAuths->first(); }
};

TEST_F(TokenRefreshTest, FiveRequestsAtOnceRenewAnExpiredGoogleTokenOnce)
{
    google.addRefreshToken(QStringLiteral("1//r"));
    google.setTokenLifetime(3600);
    const OAuthEntity mail = account(OAuthType::google, QStringLiteral("a@x.com"), QStringLiteral("old"), -5, QStringLiteral("1//r"));
    const OAuthEntity calendar = account(OAuthType::google, QStringLiteral("a@x.com"), QStringLiteral("cal"), -5, QStringLiteral("1//c"));
    setLists({mail}, {calendar});

    // QCoro tasks start running when they are created, so all five requests are under way before
    // the first is waited for. Starting and finishing them one by one would test the cache, not
    // the sharing of one renewal.
    std::vector<QCoro::Task<std::shared_ptr<GoogleApiClient>>> requests;
    for (int i = 0; i < 5; ++i)
        requests.push_back(refreshMailGoogle(mail));
    QList<QString> tokens;
    for (auto &request : requests)
        tokens.append(runAsync(std::move(request))->token().data);

    EXPECT_EQ(google.refreshRequests(), 1);
    EXPECT_EQ(tokens.count(tokens.first()), 5);
    EXPECT_NE(tokens.first(), QStringLiteral("old"));

    const TokenRecord stored = TokenRecord::fromJson(storedMail().accessToken);
    EXPECT_EQ(stored.data, tokens.first());
    const qint64 remaining = QDateTime::currentDateTimeUtc().secsTo(stored.expiry);
    // The Google expiry is stored 20 seconds early, so a lifetime of 3600 leaves at most 3580
    // seconds. The lower bound, 3577, allows three seconds for the test itself to run.
    EXPECT_GE(remaining, 3600 - 20 - 3);
    EXPECT_LE(remaining, 3600 - 20);
    EXPECT_EQ(storedMail().needReAuth, std::optional<bool>(false));
    // The calendar account of the same address is another account.
    EXPECT_EQ(prefs->current().calendarOAuths->first(), calendar);

    // A caller still holding the expired copy gets the renewed token without a request.
    auto again = refreshMailGoogle(mail);
    // The entity passed in still says "old" and expired; the answer has to come from what the
    // earlier renewal left behind, which the unchanged request count confirms.
    EXPECT_EQ(runAsync(std::move(again))->token().data, tokens.first());
    EXPECT_EQ(google.refreshRequests(), 1);
}

// A lifetime no service gives (beyond a qint64 once counted, or below zero) still leaves a
// sound expiry: at once for one below zero, at most ten years ahead for a huge one.
TEST_F(TokenRefreshTest, AnAbsurdGoogleTokenLifetimeLeavesASoundExpiry)
{
    google.addRefreshToken(QStringLiteral("1//r"));
    struct Case {
        double lifetime;
        qint64 lowest;
        qint64 highest;
    };
    const qint64 tenYears = 10LL * 366 * 24 * 3600;
    // A lifetime below zero counts as 0, and the 20 second margin puts the expiry at -20; the
    // window down to -25 allows for running time. The huge one is cut to ten years less the same
    // margin, which also falls inside its window.
    for (const Case &c : {Case{-9223372036854775808.0, -25, -20}, Case{9.2e18, tenYears - 25, tenYears}}) {
        // Both rounds use the same address and refresh token. Emptying the cache keeps the second
        // from being answered with the first one's client.
        integrations::resetCredentialsCache();
        google.setTokenLifetime(c.lifetime);
        const OAuthEntity mail = account(OAuthType::google, QStringLiteral("a@x.com"), QStringLiteral("old"), -5,
                                         QStringLiteral("1//r"));
        setLists({mail}, {});
        auto refreshing = refreshMailGoogle(mail);
        EXPECT_NE(runAsync(std::move(refreshing))->token().data, QStringLiteral("old")) << c.lifetime;
        const TokenRecord stored = TokenRecord::fromJson(storedMail().accessToken);
        // Checked before the arithmetic, because secsTo gives 0 for an invalid time and the range
        // checks would then hide the real cause.
        ASSERT_TRUE(stored.expiry.isValid()) << c.lifetime;
        const qint64 remaining = QDateTime::currentDateTimeUtc().secsTo(stored.expiry);
        EXPECT_GE(remaining, c.lowest) << c.lifetime;
        EXPECT_LE(remaining, c.highest) << c.lifetime;
    }
}

TEST_F(TokenRefreshTest, GoogleTokenIsRenewedOnlyOnceExpired)
{
    google.addRefreshToken(QStringLiteral("1//r"));
    struct Case {
        int expiresIn;
        bool renewed;
    };
    // Two seconds left is still current: the margin is taken off when an answer is read, so the
    // check of a stored expiry adds none of its own.
    for (const Case &c : {Case{2, false}, Case{-1, true}}) {
        integrations::resetCredentialsCache();
        // The fake service counts over the whole test, so each round looks at the difference.
        const int before = google.refreshRequests();
        const OAuthEntity mail = account(OAuthType::google, QStringLiteral("a@x.com"), QStringLiteral("current"), c.expiresIn,
                                         QStringLiteral("1//r"));
        setLists({mail}, {});
        auto refreshing = refreshMailGoogle(mail);
        const auto client = runAsync(std::move(refreshing));
        EXPECT_EQ(google.refreshRequests() - before, c.renewed ? 1 : 0) << c.expiresIn;
        // Compares two booleans: the token is still "current" exactly when no renewal was due.
        EXPECT_EQ(client->token().data == QLatin1String("current"), !c.renewed) << c.expiresIn;
    }
}

// The cached client is handed out again and again, for a current stored token and for
// callers still holding an expired copy after a renewal.
TEST_F(TokenRefreshTest, TheCachedGoogleClientIsHandedOutOnEveryCall)
{
    google.addRefreshToken(QStringLiteral("1//r"));
    // With 600 no renewal is needed. With -5 the first call renews, and the next three still pass
    // the expired entity yet must get the client made by that renewal.
    for (const int expiresIn : {600, -5}) {
        SCOPED_TRACE(expiresIn);
        integrations::resetCredentialsCache();
        const OAuthEntity mail = account(OAuthType::google, QStringLiteral("a@x.com"), QStringLiteral("current"), expiresIn,
                                         QStringLiteral("1//r"));
        setLists({mail}, {});
        std::shared_ptr<GoogleApiClient> first;
        for (int i = 0; i < 4; ++i) {
            auto refreshing = refreshMailGoogle(mail);
            const auto client = runAsync(std::move(refreshing));
            ASSERT_TRUE(client) << "call " << i;
            if (!first)
                first = client;
            // Compares the pointers, so an equal but newly built client would fail.
            EXPECT_EQ(client, first) << "call " << i;
        }
    }
}

// A store that shows a write at once and finishes storing it only when opened, as the
// program's preference controller does (its state changes before the database write ends).
class HeldStoreIntegrationPrefs : public integrations::MemoryIntegrationPrefs {
public:
    using MemoryIntegrationPrefs::MemoryIntegrationPrefs;

    // The base class applies the change first, so current() shows it at once, while the task
    // returned to the caller stays unfinished until open() is called.
    QCoro::Task<> update(std::function<void(LocalPrefEntity &)> change) override
    {
        auto applying = MemoryIntegrationPrefs::update(std::move(change));
        co_await applying;
        // The wait also ends after ten seconds without a signal. Checking m_open again means that
        // only open() lets the write finish, not the passing of time.
        while (!m_open) {
            auto waiting = qCoro(&m_gate, &QTimer::timeout, std::chrono::seconds(10));
            co_await waiting;
        }
    }
    void open()
    {
        // Set before the timer starts, so a waiter woken by the timeout finds the flag true and
        // leaves its loop. Later updates skip the loop altogether.
        m_open = true;
        m_gate.start(0);
    }

private:
    QTimer m_gate{};
    bool m_open = false;
};

// One caller reads the account while its token is current and gets a client of it; the
// service then refuses that token and a renewal starts; while the renewal is still being
// stored, a second refused caller reads the account (the renewed token, marked spent by
// the refusal): it gets the renewed token, not the first caller's client of the refused one.
TEST_F(TokenRefreshTest, ACallerDuringARenewalsWriteBackGetsTheRenewedTokenNotAnOlderCachedClient)
{
    google.addRefreshToken(QStringLiteral("1//r"));
    const OAuthEntity mail = account(OAuthType::google, QStringLiteral("a@x.com"), QStringLiteral("old"), 3600, QStringLiteral("1//r"));
    LocalPrefEntity record;
    record.mailOAuths = QList<OAuthEntity>{mail};
    auto held = std::make_shared<HeldStoreIntegrationPrefs>(record);
    // From here the refresh code works on this store, so the test reads held->current();
    // storedMail() would show the fixture's own store.
    integrations::setIntegrationPrefs(held);
    // Works on a copy and moves only the expiry into the past; the token text stays the same, as
    // for a caller whose current token was turned down by the service.
    const auto refused = [](OAuthEntity copy) {
        TokenRecord token = TokenRecord::fromJson(copy.accessToken);
        token.expiry = QDateTime::currentDateTimeUtc().addSecs(-1);
        copy.accessToken = token.toJson();
        return copy;
    };

    auto first = refreshMailGoogle(mail);
    // The token has an hour left, so this call makes a client of "old" without a renewal. That is
    // the older client the second caller must not be given.
    EXPECT_EQ(runAsync(std::move(first))->token().data, QStringLiteral("old"));

    auto renewing = refreshMailGoogle(refused(mail));
    std::optional<QString> renewedToken;
    QObject context;
    // Taken through a callback because this renewal cannot finish before held->open(); waiting for
    // it here would block the steps that have to happen in between.
    QCoro::connect(std::move(renewing), &context, [&](const std::shared_ptr<GoogleApiClient> &client) {
        renewedToken = client->token().data;
    });
    // Marks the moment under test: the renewed token can be read from the store, but the write
    // that put it there has not ended.
    ASSERT_TRUE(spinUntil([&] { return TokenRecord::fromJson(held->current().mailOAuths->first().accessToken).data != QStringLiteral("old"); }, std::chrono::seconds(10)));
    const QString stored = TokenRecord::fromJson(held->current().mailOAuths->first().accessToken).data;

    auto second = refreshMailGoogle(refused(held->current().mailOAuths->first()));
    EXPECT_EQ(runAsync(std::move(second))->token().data, stored);
    held->open();
    ASSERT_TRUE(spinUntil([&] { return renewedToken.has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(*renewedToken, stored);
    // The second caller's copy was expired too, yet it caused no request of its own.
    EXPECT_EQ(google.refreshRequests(), 1);
    // The first caller's next call gets the renewal as well.
    auto third = refreshMailGoogle(mail);
    // The entity passed still names "old" with most of an hour left, so its expiry alone would not
    // lead to the renewed token.
    EXPECT_EQ(runAsync(std::move(third))->token().data, stored);
}

TEST_F(TokenRefreshTest, GoogleClientSendsTheBearerToken)
{
    google.addAccessToken(QStringLiteral("valid"));
    google.setProfile(QJsonObject{{"resourceName", "people/1"}});
    // With 600 seconds left the token is used as it stands, so the fake service has to know
    // "valid" before the request goes out.
    const OAuthEntity mail = account(OAuthType::google, QStringLiteral("a@x.com"), QStringLiteral("valid"), 600, QStringLiteral("1//r"));
    auto refreshing = refreshMailGoogle(mail);
    const auto client = runAsync(std::move(refreshing));
    QUrl url = integrations::endpointUrl(google.url(), QStringLiteral("/v1/people/me"));
    url.setQuery(QStringLiteral("personFields=emailAddresses,names,photos"));
    auto getting = client->get(url);
    EXPECT_EQ(runAsync(std::move(getting)).status, 200) << google.lastProblem().toStdString();
}

TEST_F(TokenRefreshTest, RevokedGoogleRefreshTokenMarksAndALaterRenewalClears)
{
    const OAuthEntity mail = account(OAuthType::google, QStringLiteral("a@x.com"), QStringLiteral("old"), -5, QStringLiteral("1//r"));
    setLists({mail}, {});

    // No refresh token has been registered with the fake service yet, so it answers this renewal
    // with invalid_grant.
    const auto error = expectIntegrationError(refreshMailGoogle(mail));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), IntegrationFailure::refused);
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("Failed to obtain access credentials. Error: invalid_grant")))
        << error->message().toStdString();
    EXPECT_EQ(storedMail().needReAuth, std::optional<bool>(true));
    // A refusal changes the mark but leaves the old access token in the record.
    EXPECT_EQ(storedMail().accessToken, mail.accessToken);

    google.addRefreshToken(QStringLiteral("1//r"));
    // Passes the stored, marked entity: the mark does not keep a renewal from being tried, and its
    // success turns the mark to false.
    auto refreshing = refreshMailGoogle(storedMail());
    runAsync(std::move(refreshing));
    EXPECT_EQ(storedMail().needReAuth, std::optional<bool>(false));
}

TEST_F(TokenRefreshTest, NetworkErrorsAndOutagesChangeNoMark)
{
    // Run with and without an earlier mark, so that wrongly setting one and wrongly clearing one
    // would both show.
    for (const bool marked : {false, true}) {
        OAuthEntity mail = account(OAuthType::google, QStringLiteral("a@x.com"), QStringLiteral("old"), -5, QStringLiteral("1//r"));
        if (marked)
            mail.needReAuth = true;
        setLists({mail}, {});

        google.setTokenOutage(503);
        auto outage = expectIntegrationError(refreshMailGoogle(mail));
        ASSERT_TRUE(outage);
        EXPECT_EQ(outage->kind(), IntegrationFailure::network);
        google.setTokenOutage(0);

        integrations::ServiceEndpoints closed = integrations::serviceEndpoints();
        // Points at a local port where the fake service does not listen, so the connection itself
        // fails; the outage above did get an answer, with status 503.
        closed.googleOAuth = QUrl(QStringLiteral("http://127.0.0.1:1"));
        integrations::setServiceEndpoints(closed);
        auto unreachable = expectIntegrationError(refreshMailGoogle(mail));
        ASSERT_TRUE(unreachable);
        EXPECT_EQ(unreachable->kind(), IntegrationFailure::network);
        // Put back for the next round, whose outage step has to reach the fake service again.
        closed.googleOAuth = google.url();
        integrations::setServiceEndpoints(closed);

        // Compares the whole entity, so a changed token or refresh token would fail as well as a
        // changed mark.
        EXPECT_EQ(storedMail(), mail) << marked;
    }
}

TEST_F(TokenRefreshTest, ReauthRuleFromServiceErrors)
{
    struct Case {
        const char *text;
        bool marks;
    };
    for (const Case &c : {Case{"401 Unauthorized", true}, Case{"invalid_grant", true}, Case{"Token expired", true},
                          Case{"Connection refused", false}, Case{"Rate limit exceeded", false}}) {
        OAuthEntity mail = account(OAuthType::google, QStringLiteral("a@x.com"), QStringLiteral("t"), 60, QStringLiteral("r"));
        // Marked beforehand so the two texts that are not about authorisation can show that they
        // do not clear it. The returned boolean tells the two groups apart.
        mail.needReAuth = true;
        setLists({mail}, {});
        auto flagging = integrations::flagGoogleReauthFromError(mail, QString::fromLatin1(c.text), false, true);
        EXPECT_EQ(runAsync(std::move(flagging)), c.marks) << c.text;
        // A failure that is not about authorisation leaves an earlier mark in place.
        EXPECT_EQ(storedMail().needReAuth, std::optional<bool>(true)) << c.text;
    }
    OAuthEntity fresh = account(OAuthType::microsoft, QStringLiteral("m@x.com"), QStringLiteral("t"), 60, QStringLiteral("r"));
    setLists({}, {fresh});
    // The flags are true, false here, so the mark goes to the calendar list. The mail list must
    // stay empty: flagging adds no account to the other list.
    auto flagging = integrations::flagMicrosoftReauthFromError(fresh, QStringLiteral("InvalidAuthenticationToken"), true, false);
    EXPECT_TRUE(runAsync(std::move(flagging)));
    EXPECT_EQ(prefs->current().calendarOAuths->first().needReAuth, std::optional<bool>(true));
    EXPECT_TRUE(prefs->current().mailOAuths->isEmpty());
}

TEST_F(TokenRefreshTest, MicrosoftRenewalOnceWithFullLifetimeAndRotatedRefreshToken)
{
    microsoft.addRefreshToken(QStringLiteral("M.r"));
    microsoft.setTokenLifetime(4000);
    const OAuthEntity mail = account(OAuthType::microsoft, QStringLiteral("m@x.com"), QStringLiteral("old"), -1, QStringLiteral("M.r"));
    setLists({mail}, {});

    std::vector<QCoro::Task<TokenRecord>> requests;
    for (int i = 0; i < 5; ++i)
        requests.push_back(refreshMailMicrosoft(mail));
    QList<QString> tokens;
    for (auto &request : requests)
        tokens.append(runAsync(std::move(request)).data);
    EXPECT_EQ(microsoft.refreshRequests(), 1) << microsoft.lastProblem().toStdString();
    EXPECT_EQ(tokens.count(tokens.first()), 5);

    const OAuthEntity stored = storedMail();
    EXPECT_EQ(TokenRecord::fromJson(stored.accessToken).data, tokens.first());
    // The service hands out a new refresh token with the renewal; keeping "M.r" in the record
    // would leave the next renewal with a replaced one.
    EXPECT_NE(stored.refreshToken, QStringLiteral("M.r"));
    const qint64 remaining = QDateTime::currentDateTimeUtc().secsTo(TokenRecord::fromJson(stored.accessToken).expiry);
    // Microsoft lifetimes are stored in full, without the 20 seconds taken off for Google: 4000
    // leaves between 3997 and 4000.
    EXPECT_GE(remaining, 4000 - 3);
    EXPECT_LE(remaining, 4000);
}

TEST_F(TokenRefreshTest, RefusedMicrosoftRenewalIsRaisedAndMarks)
{
    const OAuthEntity mail = account(OAuthType::microsoft, QStringLiteral("m@x.com"), QStringLiteral("old"), -1, QStringLiteral("M.gone"));
    setLists({mail}, {});
    const auto error = expectIntegrationError(refreshMailMicrosoft(mail));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), IntegrationFailure::refused);
    // The message may end up in front of a user or in a log, so it must not carry the refresh
    // token that was sent.
    EXPECT_FALSE(error->message().contains(QStringLiteral("M.gone")));
    EXPECT_EQ(storedMail().needReAuth, std::optional<bool>(true));

    // The same refresh token is now accepted, so the renewal succeeds and has to clear the mark
    // set by the refusal.
    microsoft.addRefreshToken(QStringLiteral("M.gone"));
    auto refreshing = refreshMailMicrosoft(storedMail());
    runAsync(std::move(refreshing));
    EXPECT_EQ(storedMail().needReAuth, std::optional<bool>(false));
}

} // namespace
} // namespace quorin::test
