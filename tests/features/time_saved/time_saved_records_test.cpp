// The time-saved records: their JSON, the derived key, logo and attributability, and
// the id a switch is stored under.

#include "app/core/errors.h"
#include "app/features/time_saved/data/time_saved_records.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

UserActionEntity actionOf(UserActionType type, std::optional<QString> provider, std::optional<QString> identifier,
                          std::optional<QString> id = std::nullopt)
{
    UserActionEntity action;
    action.type = type;
    action.oAuthType = std::move(provider);
    action.identifier = std::move(identifier);
    action.id = std::move(id);
    return action;
}

} // namespace

TEST(UserActionJson, ReadsBackWhatItWritesAndRefusesUnknownNames)
{
    UserActionEntity mail = actionOf(UserActionType::mail, QStringLiteral("google"), QStringLiteral("a@b.c"), QStringLiteral("m-1"));
    mail.createdAt = QDateTime(QDate(2026, 3, 16), QTime(9, 30, 0, 250), Qt::LocalTime);
    EXPECT_EQ(userActionFromJson(userActionToJson(mail)), mail);

    const UserActionEntity task = actionOf(UserActionType::task, std::nullopt, QStringLiteral("me@x.y"));
    const QJsonObject taskJson = userActionToJson(task);
    EXPECT_FALSE(taskJson.contains(QStringLiteral("o_auth_type")));
    EXPECT_FALSE(taskJson.contains(QStringLiteral("id")));
    EXPECT_EQ(userActionFromJson(taskJson), task);

    struct Refused {
        const char *what;
        QJsonObject json;
        const char *named;
    };
    const QList<Refused> refused{
        {"no type", QJsonObject{{"identifier", "x"}}, "task"},
        {"an unknown type", QJsonObject{{"type", "fax"}}, "calendar"},
        {"an unknown provider", QJsonObject{{"type", "mail"}, {"o_auth_type", "yahoo"}}, "microsoft"},
    };
    for (const Refused &c : refused) {
        try {
            (void)userActionFromJson(c.json);
            ADD_FAILURE() << c.what << " was read";
        } catch (const FormatError &error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.named))) << c.what << ": " << qPrintable(error.message());
        }
    }
}

TEST(UserActionDerived, LogoAndAttributabilityFollowTypeAndProvider)
{
    struct Case {
        UserActionEntity action;
        const char *logo;
        bool unattributable;
    };
    const QList<Case> cases{
        {actionOf(UserActionType::task, std::nullopt, std::nullopt), "assets/logos/logo_todo.png", false},
        {actionOf(UserActionType::calendar, QStringLiteral("microsoft"), std::nullopt), "assets/logos/logo_outlook.png", false},
        {actionOf(UserActionType::calendar, QStringLiteral("apple"), std::nullopt), "", true},
        {actionOf(UserActionType::calendar, QStringLiteral("slack"), std::nullopt), "", true},
        {actionOf(UserActionType::calendar, std::nullopt, std::nullopt), "", true},
        {actionOf(UserActionType::message, QStringLiteral("slack"), std::nullopt), "assets/logos/logo_slack.png", true},
        {actionOf(UserActionType::message, QStringLiteral("discord"), QStringLiteral("Guild")), "assets/logos/logo_discord.png", false},
        {actionOf(UserActionType::mail, QStringLiteral("google"), QStringLiteral("a@b.c")), "assets/logos/logo_gmail.png", false},
        {actionOf(UserActionType::mail, QStringLiteral("slack"), QStringLiteral("a@b.c")), "", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(userActionLogo(c.action), QLatin1String(c.logo)) << qPrintable(c.action.toString());
        EXPECT_EQ(isUnattributableAction(c.action), c.unattributable) << qPrintable(c.action.toString());
    }
}

TEST(UserActionSwitch, TheIdDependsOnlyOnTheTwoActionIdsAndTheKeyIgnoresIdAndTime)
{
    UserActionEntity first = actionOf(UserActionType::mail, QStringLiteral("google"), QStringLiteral("a@b.c"), QStringLiteral("a-1"));
    UserActionEntity second = actionOf(UserActionType::task, std::nullopt, QStringLiteral("a@b.c"), QStringLiteral("a-2"));
    const QString id = userActionSwitchId(first, second);
    EXPECT_EQ(userActionSwitchId(first, second), id) << "a retry or another device stores the same row";
    EXPECT_NE(userActionSwitchId(second, first), id);
    UserActionEntity later = second;
    later.id = QStringLiteral("a-3");
    EXPECT_NE(userActionSwitchId(first, later), id);

    UserActionEntity sameContext = first;
    sameContext.id = QStringLiteral("other");
    sameContext.createdAt = QDateTime::currentDateTime();
    EXPECT_EQ(userActionKey(sameContext), userActionKey(first));
    EXPECT_FALSE((UserActionSwitchEntity{id, QStringLiteral("u"), QDateTime::currentDateTime(), first, sameContext}.isContextChange()));
}

TEST(UserActionSwitchCounts, RowsOfTheProcedureAndRecordsOfTheCacheRead)
{
    const QJsonObject prev{{"type", "mail"}, {"o_auth_type", "google"}, {"identifier", "a@b.c"}};
    const QJsonObject next{{"type", "task"}, {"identifier", "a@b.c"}};
    const UserActionSwitchCountEntity row = userActionSwitchCountFromRow(
        QJsonObject{{"cnt", 4}, {"prev_action_id", prev}, {"next_action_id", next}, {"total_low_focus_duration_seconds", 90}},
        QStringLiteral("row"));
    EXPECT_EQ(row.count, 4);
    EXPECT_EQ(row.totalLowFocusDuration, 90.0);
    EXPECT_EQ(row.id(), QStringLiteral("UserActionType.mail_google_a@b.c_UserActionType.task_null_a@b.c"));
    const QList<UserActionSwitchCountEntity> records =
        userActionSwitchCountsFromJson(QJsonArray{userActionSwitchCountToJson(row)}, QStringLiteral("records"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first(), row);
    EXPECT_THROW(userActionSwitchCountFromRow(QJsonObject{{"cnt", 1}, {"prev_action_id", "id-only"}}, QStringLiteral("row")),
                 TypeError);
}
