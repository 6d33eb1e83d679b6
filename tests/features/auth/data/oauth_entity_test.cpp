#include "app/core/errors.h"
#include "app/features/auth/data/oauth_entity.h"
#include "tests/features/auth/data/fixtures.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::loadFixture;
using quorin::test::parseObject;
using quorin::test::withKey;

namespace {

QJsonObject slackFixture()
{
    return loadFixture(QStringLiteral("oauth_slack_full.json"));
}

QJsonObject googleFixture()
{
    return loadFixture(QStringLiteral("oauth_google_minimal.json"));
}

OAuthEntity account(const QString &email, OAuthType type, std::optional<QString> teamId = std::nullopt)
{
    OAuthEntity a;
    a.email = email;
    a.type = type;
    if (teamId) {
        SlackMessageTeamEntity team;
        team.id = *teamId;
        team.name = QStringLiteral("Team ") + *teamId;
        a.team = MessageTeamEntity{team};
    }
    return a;
}

} // namespace

TEST(OAuthEntity, SlackAccountWithEveryFieldRoundTrips)
{
    const OAuthEntity a = oAuthEntityFromJson(slackFixture());

    SlackMessageTeamIconEntity icon;
    icon.imageDefault = false;
    icon.image_34 = "https://icons.example.com/34.png";
    icon.image_44 = "https://icons.example.com/44.png";
    icon.image_68 = "https://icons.example.com/68.png";
    icon.image_88 = "https://icons.example.com/88.png";
    icon.image_102 = "https://icons.example.com/102.png";
    icon.image_132 = "https://icons.example.com/132.png";
    icon.image_230 = "https://icons.example.com/230.png";
    SlackMessageTeamEntity team;
    team.id = "T0123ABC";
    team.name = "Vale Studio";
    team.domain = "valestudio";
    team.email_domain = "valestudio.example";
    team.avatar_base_url = "https://avatars.example.com/";
    team.isVerified = true;
    team.publicUrl = "https://valestudio.example.com/";
    team.enterprise_id = "E0456DEF";
    team.enterprise_name = "Vale Group";
    team.icon = icon;
    OAuthEntity expected;
    expected.email = "robin.vale@example.com";
    expected.name = "Robin Vale";
    expected.imageUrl = "https://images.example.com/robin-slack.png";
    expected.notificationUrl =
        "https://backend.example.com/storage/v1/object/public/notification_profile/slack/T0123ABC.png";
    expected.serverCode = "{\"code\":\"srv-SECRET-CODE\"}";
    expected.accessToken = parseObject(R"({"access_token": "xoxc-SECRET-ACCESS", "cookie": "xoxd-SECRET-COOKIE"})");
    expected.refreshToken = "";
    expected.type = OAuthType::slack;
    expected.team = MessageTeamEntity{team};
    expected.needReAuth = true;

    EXPECT_EQ(a, expected);
    EXPECT_EQ(a.slackTeamId(), "T0123ABC");
    EXPECT_EQ(a.slackTeamName(), "Vale Studio");
    EXPECT_EQ(oAuthEntityToJson(a), slackFixture());
}

TEST(OAuthEntity, AccountWithOnlyRequiredKeysRoundTrips)
{
    const OAuthEntity a = oAuthEntityFromJson(googleFixture());
    OAuthEntity expected;
    expected.email = "robin.vale@example.com";
    expected.type = OAuthType::google;
    EXPECT_EQ(a, expected);
    EXPECT_FALSE(a.slackTeamId().has_value());
    EXPECT_EQ(oAuthEntityToJson(a), googleFixture());
}

TEST(OAuthEntity, SlackTeamKeepsOnlyTheOptionalKeysThatWereSet)
{
    const QJsonObject json = withKey(googleFixture(), "team",
        R"({"type": "slack", "_slackTeam": {"id": "T1", "name": "N", "domain": "d", "email_domain": "e.example",
            "is_verified": false, "icon": {"image_44": "https://i.example/44.png"}}})");
    const OAuthEntity a = oAuthEntityFromJson(json);
    ASSERT_TRUE(a.team.has_value());
    EXPECT_FALSE(a.team->slackTeam.avatar_base_url.has_value());
    EXPECT_EQ(a.team->slackTeam.isVerified, false);
    EXPECT_FALSE(a.team->slackTeam.icon->imageDefault.has_value());
    EXPECT_EQ(oAuthEntityToJson(a), json);
}

TEST(OAuthEntity, TeamWithoutOrWithUnknownTypeIsASlackTeam)
{
    for (const char *team : {R"({"_slackTeam": {"id": "T1", "name": "N", "domain": "d", "email_domain": "e"}})",
                             R"({"type": "discord", "_slackTeam": {"id": "T1", "name": "N", "domain": "d", "email_domain": "e"}})",
                             R"({"type": null, "_slackTeam": {"id": "T1", "name": "N", "domain": "d", "email_domain": "e"}})"}) {
        SCOPED_TRACE(team);
        const OAuthEntity a = oAuthEntityFromJson(withKey(googleFixture(), "team", team));
        ASSERT_TRUE(a.team.has_value());
        EXPECT_EQ(a.team->type(), MessageTeamEntityType::slack);
        EXPECT_EQ(a.slackTeamId(), "T1");
        EXPECT_EQ(oAuthEntityToJson(a).value("team").toObject().value("type"), "slack");
    }
}

TEST(OAuthEntity, MalformedAccountDoesNotRead)
{
    struct Case {
        const char *key;
        const char *json;
    };
    const Case cases[] = {
        {"email", "null"},
        {"email", "3"},
        {"refresh_token", "null"},
        {"access_token", "\"ya29.token\""},
        {"access_token", "null"},
        {"type", "\"github\""},
        {"type", "\"Google\""},
        {"type", "null"},
        {"name", "5"},
        {"server_code", "{}"},
        {"need_re_auth", "\"yes\""},
        {"team", "\"T1\""},
        {"team", R"({"type": "slack"})"},
        {"team", R"({"_slackTeam": {"id": "T1", "name": "N", "email_domain": "e"}})"},
        {"team", R"({"_slackTeam": {"id": "T1", "name": "N", "domain": "d", "email_domain": "e", "is_verified": "y"}})"},
        {"team", R"({"_slackTeam": {"id": "T1", "name": "N", "domain": "d", "email_domain": "e", "icon": {"image_34": 34}}})"},
        {"team", R"({"_slackTeam": {"id": "T1", "name": "N", "domain": "d", "email_domain": "e", "icon": []}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.json);
        EXPECT_THROW(oAuthEntityFromJson(withKey(googleFixture(), c.key, c.json)), Error);
    }
    QJsonObject noRefreshToken = googleFixture();
    noRefreshToken.remove("refresh_token");
    EXPECT_THROW(oAuthEntityFromJson(noRefreshToken), TypeError);
}

TEST(OAuthEntity, NullOptionalKeysAndUnknownKeysAreIgnored)
{
    QJsonObject json = googleFixture();
    for (const char *key : {"name", "image_url", "notification_url", "server_code", "team", "need_re_auth"})
        json.insert(QLatin1String(key), QJsonValue::Null);
    json.insert("scopes", QJsonArray{"mail"});
    const OAuthEntity a = oAuthEntityFromJson(json);
    EXPECT_EQ(a, oAuthEntityFromJson(googleFixture()));
    EXPECT_EQ(oAuthEntityToJson(a), googleFixture());
}

TEST(OAuthEntity, IntegrationAccountKeyNamesTypeEmailAndTeam)
{
    EXPECT_EQ(integrationAccountKey(account("a@x.example", OAuthType::google)), "google_a@x.example_null");
    EXPECT_EQ(integrationAccountKey(account("a@x.example", OAuthType::microsoft)), "microsoft_a@x.example_null");
    EXPECT_EQ(integrationAccountKey(account("a@x.example", OAuthType::slack, "T0123")), "slack_a@x.example_T0123");
}

TEST(OAuthEntity, SameAccountMeansSameEmailTypeAndTeam)
{
    const OAuthEntity google = account("a@x.example", OAuthType::google);
    OAuthEntity refreshed = google;
    refreshed.refreshToken = "new";
    refreshed.needReAuth = true;
    EXPECT_TRUE(isSameAccount(google, refreshed));
    EXPECT_FALSE(isSameAccount(google, account("b@x.example", OAuthType::google)));
    EXPECT_FALSE(isSameAccount(google, account("a@x.example", OAuthType::microsoft)));
    EXPECT_TRUE(isSameAccount(account("a@x.example", OAuthType::slack, "T1"), account("a@x.example", OAuthType::slack, "T1")));
    EXPECT_FALSE(isSameAccount(account("a@x.example", OAuthType::slack, "T1"), account("a@x.example", OAuthType::slack, "T2")));
    EXPECT_FALSE(isSameAccount(account("a@x.example", OAuthType::slack, "T1"), account("a@x.example", OAuthType::slack)));
}

TEST(OAuthEntity, MarkingForReauthorisationChangesOnlyTheSameAccountInPlace)
{
    const QList<OAuthEntity> accounts{
        account("a@x.example", OAuthType::slack, "T1"),
        account("a@x.example", OAuthType::slack, "T2"),
        account("b@x.example", OAuthType::slack, "T1"),
    };
    const QList<OAuthEntity> marked = markAccountNeedsReauth(accounts, accounts.at(1));
    ASSERT_EQ(marked.size(), 3);
    EXPECT_EQ(marked.at(0), accounts.at(0));
    EXPECT_EQ(marked.at(1).needReAuth, true);
    EXPECT_TRUE(isSameAccount(marked.at(1), accounts.at(1)));
    EXPECT_EQ(marked.at(2), accounts.at(2));

    const QList<OAuthEntity> cleared = clearAccountNeedsReauth(marked, accounts.at(1));
    EXPECT_EQ(cleared.at(1).needReAuth, false);
    EXPECT_EQ(cleared.at(0), accounts.at(0));
    EXPECT_EQ(cleared.at(2), accounts.at(2));

    // An account that is not in the list changes nothing.
    EXPECT_EQ(markAccountNeedsReauth(accounts, account("c@x.example", OAuthType::slack, "T1")), accounts);
}

TEST(OAuthEntity, AccountsWithEqualFieldsAreEqualEvenWhenTheirTeamsWereReadSeparately)
{
    const OAuthEntity a = oAuthEntityFromJson(slackFixture());
    const OAuthEntity b = oAuthEntityFromJson(slackFixture());
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    OAuthEntity c = b;
    c.accessToken.insert("access_token", "xoxc-other");
    EXPECT_NE(a, c);
}

TEST(OAuthEntity, PrintableFormMasksTheTokens)
{
    const OAuthEntity a = oAuthEntityFromJson(slackFixture());
    EXPECT_EQ(a.toString(),
              "OAuthEntity(email: robin.vale@example.com, name: Robin Vale, "
              "imageUrl: https://images.example.com/robin-slack.png, "
              "notificationUrl: https://backend.example.com/storage/v1/object/public/notification_profile/slack/T0123ABC.png, "
              "serverCode: ***, accessToken: ***, refreshToken: ***, type: OAuthType.slack, "
              "team: MessageTeamEntity.slack(slackTeam: SlackMessageTeamEntity(id: T0123ABC, name: Vale Studio, "
              "domain: valestudio, email_domain: valestudio.example, avatar_base_url: https://avatars.example.com/, "
              "isVerified: true, publicUrl: https://valestudio.example.com/, enterprise_id: E0456DEF, "
              "enterprise_name: Vale Group, icon: SlackMessageTeamIconEntity(imageDefault: false, "
              "image_34: https://icons.example.com/34.png, image_44: https://icons.example.com/44.png, "
              "image_68: https://icons.example.com/68.png, image_88: https://icons.example.com/88.png, "
              "image_102: https://icons.example.com/102.png, image_132: https://icons.example.com/132.png, "
              "image_230: https://icons.example.com/230.png))), needReAuth: true)");
    EXPECT_EQ(oAuthEntityFromJson(googleFixture()).toString(),
              "OAuthEntity(email: robin.vale@example.com, name: null, imageUrl: null, notificationUrl: null, "
              "serverCode: null, accessToken: ***, refreshToken: ***, type: OAuthType.google, team: null, "
              "needReAuth: null)");
}
