// Tokens of integration accounts never reach a printable form or an error text.

#include "app/core/errors.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "tests/features/auth/data/fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::parseObject;

namespace {

// Every token below carries this marker; it must appear in no text meant for people or logs.
constexpr const char *kMarker = "Zq7Xv9pL";

QJsonObject accountJson(const char *type)
{
    return parseObject(QByteArray(R"({"email": "a@x.example", "server_code": "4/Zq7Xv9pL-server-code",
        "access_token": {"type": "Bearer", "data": "ya29.Zq7Xv9pL-access", "expiry": "2024-01-01T00:00:00.000Z",
                         "access_token": "xoxc-Zq7Xv9pL", "cookie": "xoxd-Zq7Xv9pL-cookie"},
        "refresh_token": "1//Zq7Xv9pL-refresh", "type": ")") + type + R"(",
        "team": {"type": "slack", "_slackTeam": {"id": "T1", "name": "N", "domain": "d", "email_domain": "e"}}})");
}

void expectNoToken(const QString &text)
{
    EXPECT_FALSE(text.contains(QLatin1String(kMarker))) << text.toStdString();
}

// Runs a read that must fail and checks what the failure says.
template <typename Read>
void expectFailureWithoutToken(Read read)
{
    try {
        read();
        ADD_FAILURE() << "read did not fail";
    } catch (const Error &error) {
        expectNoToken(error.message());
        expectNoToken(error.toString());
        expectNoToken(QString::fromUtf8(error.what()));
    }
}

} // namespace

TEST(RecordSecrets, PrintableFormsNeverShowTokens)
{
    const OAuthEntity google = oAuthEntityFromJson(accountJson("google"));
    const OAuthEntity slack = oAuthEntityFromJson(accountJson("slack"));
    ASSERT_TRUE(google.serverCode->contains(QLatin1String(kMarker)));
    ASSERT_TRUE(google.refreshToken.contains(QLatin1String(kMarker)));

    LocalPrefEntity prefs;
    prefs.calendarOAuths = QList<OAuthEntity>{google};
    prefs.mailOAuths = QList<OAuthEntity>{google, google};
    prefs.messengerOAuths = QList<OAuthEntity>{slack};

    for (const QString &text : {google.toString(), slack.toString(), slack.team->toString(), prefs.toString(),
                                markAccountNeedsReauth(*prefs.mailOAuths, google).first().toString()})
        expectNoToken(text);
    EXPECT_TRUE(google.toString().contains("serverCode: ***, accessToken: ***, refreshToken: ***"));

    // The stored form, which is protected at rest, does keep them.
    EXPECT_TRUE(QJsonDocument(localPrefEntityToJson(prefs)).toJson().contains(kMarker));
}

TEST(RecordSecrets, FailedReadsNeverQuoteTokens)
{
    const auto withValue = [](const char *key, const QByteArray &json) {
        QJsonObject account = accountJson("google");
        account.insert(QLatin1String(key), parseObject("{\"v\": " + json + "}").value("v"));
        return account;
    };
    const QJsonObject broken[] = {
        withValue("access_token", "\"ya29.Zq7Xv9pL-access\""),
        withValue("refresh_token", "{\"token\": \"1//Zq7Xv9pL-refresh\"}"),
        withValue("server_code", "[\"4/Zq7Xv9pL-server-code\"]"),
        withValue("type", "\"github\""),
        withValue("email", "null"),
    };
    for (const QJsonObject &account : broken) {
        expectFailureWithoutToken([&] { oAuthEntityFromJson(account); });
        const QJsonObject prefs{{"mail_o_auths", QJsonArray{QJsonValue(accountJson("google")), QJsonValue(account)}}};
        expectFailureWithoutToken([&] { localPrefEntityFromJson(prefs); });
        const PartialLocalPref partial = readLocalPrefEntityPartially(prefs);
        ASSERT_EQ(partial.problems.size(), 1);
        expectNoToken(partial.problems.join(QLatin1Char('\n')));
        expectNoToken(partial.record.toString());
    }
}
