/*
 * Hands made-up service answers straight to the functions that read token answers, with no server
 * and no waiting. An answer is built as JSON text with a status, and the reader gives back a token
 * or throws an IntegrationError. One test runs a table of lifetimes through the three readers and
 * compares expiries; the other checks what a failed answer reports and which refresh token a
 * renewal keeps.
 */
#include "app/features/auth/integrations/token_answers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorin;
using namespace quorin::integrations;

namespace {

HttpAnswer tokenAnswer(int status, const QJsonObject &body)
{
    HttpAnswer answer;
    answer.status = status;
    // The body goes through JSON text, as it would on the wire. QJsonDocument writes NaN as null,
    // so the NaN case reaches a reader as a lifetime that is no number.
    answer.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return answer;
}

QJsonObject tokenBody(double lifetime)
{
    return {{QStringLiteral("access_token"), QStringLiteral("access")},
            {QStringLiteral("token_type"), QStringLiteral("Bearer")},
            {QStringLiteral("expires_in"), lifetime},
            {QStringLiteral("refresh_token"), QStringLiteral("refresh")}};
}

} // namespace

// Every reader of a token answer holds its lifetime between now and ten years ahead: a
// lifetime no service gives neither overflows the date arithmetic nor leaves a token that
// never expires or has no expiry at all. A lifetime that is no whole number is no token.
TEST(TokenAnswers, EveryReaderBoundsTheLifetimeItIsGiven)
{
    // A fixed time passed to the readers makes the expected expiry exact, with no allowance for
    // running time.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);
    const qint64 tenYears = 10LL * 366 * 24 * 3600;
    struct Case {
        double lifetime;
        std::optional<qint64> expected; // seconds after `now`; none: refused
    };
    // -9223372036854775808.0 is the lowest qint64 and is raised to 0. 9.2e18 still fits a qint64
    // and is cut to ten years, 316224000 seconds. 1e300 fits no qint64, so it is refused rather
    // than cut.
    const Case cases[] = {
        {3599, 3599},
        {0, 0},
        {-9223372036854775808.0, 0},
        {9.2e18, tenYears},
        {1e300, std::nullopt},
        {1.5, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    const struct Reader {
        const char *name;
        std::function<QDateTime(const HttpAnswer &)> read;
        // Seconds the reader takes off the lifetime. With 20, a lifetime of 3599 expires 3579
        // seconds after now, and one of 0 is already 20 seconds past.
        qint64 margin;
    } readers[] = {
        {"code exchange", [&](const HttpAnswer &a) { return readTokenAnswer(a, now, QStringLiteral("Google")).token.expiry; }, 0},
        {"Google renewal", [&](const HttpAnswer &a) { return readGoogleRenewal(a, QStringLiteral("r"), now).token.expiry; }, 20},
        {"Microsoft renewal", [&](const HttpAnswer &a) { return readMicrosoftRenewal(a, QStringLiteral("r"), now).token.expiry; }, 0},
    };
    for (const Reader &reader : readers) {
        for (const Case &c : cases) {
            const HttpAnswer answer = tokenAnswer(200, tokenBody(c.lifetime));
            if (!c.expected) {
                EXPECT_THROW(reader.read(answer), IntegrationError) << reader.name << " " << c.lifetime;
                continue;
            }
            QDateTime expiry;
            ASSERT_NO_THROW(expiry = reader.read(answer)) << reader.name << " " << c.lifetime;
            ASSERT_TRUE(expiry.isValid()) << reader.name << " " << c.lifetime;
            EXPECT_EQ(now.secsTo(expiry), *c.expected - reader.margin) << reader.name << " " << c.lifetime;
        }
    }
}

TEST(TokenAnswers, RefusalsSayWhatTheServiceSaidAndNothingTheClientSent)
{
    const HttpAnswer refused = tokenAnswer(400, {{QStringLiteral("error"), QStringLiteral("invalid_grant")}});
    // Caught by hand because both the kind and the message are checked; FAIL ends the test if
    // nothing is thrown.
    try {
        (void)readTokenAnswer(refused, QDateTime::currentDateTimeUtc(), QStringLiteral("Microsoft"));
        FAIL() << "a refusal was read as a token";
    } catch (const IntegrationError &error) {
        EXPECT_EQ(error.kind(), IntegrationFailure::refused);
        EXPECT_EQ(error.message(), QStringLiteral("Microsoft refused the authorisation code: invalid_grant"));
    }
    try {
        (void)readGoogleRenewal(tokenAnswer(503, {}), QStringLiteral("r"), QDateTime::currentDateTimeUtc());
        FAIL() << "an outage was read as a token";
    } catch (const IntegrationError &error) {
        // A 503 says nothing about the grant, so it counts as a network failure and not as a
        // refusal.
        EXPECT_EQ(error.kind(), IntegrationFailure::network);
    }
    // Google keeps the refresh token unless it names a new one.
    QJsonObject kept = tokenBody(3600);
    kept.remove(QStringLiteral("refresh_token"));
    EXPECT_EQ(readGoogleRenewal(tokenAnswer(200, kept), QStringLiteral("old"), QDateTime::currentDateTimeUtc()).refreshToken,
              QStringLiteral("old"));
}
