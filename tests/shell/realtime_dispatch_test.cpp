/*
 * Checks the decisions taken when a notification or a changed record arrives: which tab to open,
 * which inbox items to refresh, whether a conversation's read time moves, whether the number of
 * accounts changed and which mail accounts take new tokens. The functions under test get plain
 * values and return their answer, so no window or signed-in user is needed. Small builders make
 * the records, and tables list the cases. An empty optional stands for "nothing to do" in the
 * read-time and token tests, and for "no tab" in the route test.
 */
#include "app/features/auth/realtime/realtime_records.h"
#include "app/shell/realtime_dispatch.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace quorin::shell {
namespace {

QString text(const char *s) { return QString::fromUtf8(s); }

// The tab follows from "type", unless the key "isHome" is present; its mere presence counts, so
// even an empty value leads home. An unknown type or an empty route gives no tab rather than a
// default one.
TEST(NotificationRouteTab, EachRouteLeadsToItsTab)
{
    const struct {
        NotificationRoute route;
        std::optional<TabType> tab;
    } cases[] = {
        {{{text("type"), text("task")}}, TabType::home},
        {{{text("type"), text("gcal")}}, TabType::home},
        {{{text("type"), text("gmail")}}, TabType::mail},
        {{{text("type"), text("slack")}}, TabType::messages},
        // "isHome" wins over the type's own tab, whatever its value.
        {{{text("type"), text("slack")}, {text("isHome"), text("true")}}, TabType::home},
        {{{text("type"), text("gmail")}, {text("isHome"), text("")}}, TabType::home},
        {{{text("type"), text("outlook")}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tabForNotificationRoute(c.route), c.tab) << c.route.value(text("type")).toStdString();
}

// A row of one config touches only the item of that config; items without a config of
// their own keep theirs.
TEST(InboxConfigRow, OnlyTheItemOfTheRowsConfigTakesIt)
{
    // The answer is a list of positions, not of configs. "c1" stands at 0 and 3, so both are
    // returned, and the items without a config at 1 and 4 are left out.
    const QList<std::optional<QString>> items{text("c1"), std::nullopt, text("c2"), text("c1"), std::nullopt};
    EXPECT_EQ(inboxItemsForConfigRow(items, text("c1")), (QList<int>{0, 3}));
    EXPECT_EQ(inboxItemsForConfigRow(items, text("c2")), (QList<int>{2}));
    EXPECT_TRUE(inboxItemsForConfigRow(items, text("c9")).isEmpty());
    EXPECT_TRUE(inboxItemsForConfigRow({}, text("c1")).isEmpty());
}

// The team id equals the one in unreadRow(), so the cases differ by channel id and times alone.
// `lastRead` is a text of seconds and `latest` a date, either of which may be missing.
MessageChannelEntity conversation(const QString &id, std::optional<QString> lastRead, std::optional<QDateTime> latest)
{
    SlackMessageChannelEntity slack;
    slack.id = id;
    slack.lastRead = std::move(lastRead);
    slack.lastUpdated = std::move(latest);
    MessageChannelEntity entity;
    entity.slackChannel = slack;
    entity.teamId = text("T01");
    entity.meId = text("U01");
    return entity;
}

realtime::MessageUnreadEntity unreadRow(const QString &channelId, const QDateTime &readAt)
{
    realtime::MessageUnreadEntity row;
    row.id = text("r1");
    row.channelId = channelId;
    row.teamId = text("T01");
    row.userId = text("u1");
    row.lastMessageUserReadAt = readAt;
    return row;
}

// A row changes a conversation when its time is later than the stored read time, or when none is
// stored; an equal time changes nothing. The conversation stays unread if its latest message is
// later than the new time, or if no latest message is known.
TEST(MessageUnreadRow, MovesTheReadTimeForwardOnlyAndTellsWhetherALaterMessageWaits)
{
    const QDateTime nine = QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC);
    // Read times are written as whole seconds since the epoch plus six zero decimals. The result
    // is compared as text further down, so the decimals must match exactly.
    const QString nineTs = QString::number(nine.toSecsSinceEpoch()) + text(".000000");
    const QString tenTs = QString::number(nine.addSecs(3600).toSecsSinceEpoch()) + text(".000000");
    // C1 was read at 10:00 and C2 at 9:00, both with a latest message at 11:00. A row of 10:00
    // therefore leaves C2 unread, and one of 11:30 leaves it read. C2 to C4 sit in the second
    // account, so the search has to go beyond the first.
    const QList<QList<MessageChannelEntity>> accounts{
        {conversation(text("C1"), tenTs, nine.addSecs(7200))},
        {conversation(text("C2"), nineTs, nine.addSecs(7200)), conversation(text("C3"), std::nullopt, std::nullopt),
         conversation(text("C4"), std::nullopt, nine.addSecs(1800))},
    };
    const struct {
        const char *name;
        realtime::MessageUnreadEntity row;
        bool changes;
        bool unread;
    } cases[] = {
        {"older than the own read time", unreadRow(text("C1"), nine.addSecs(1800)), false, false},
        {"equal to the own read time", unreadRow(text("C1"), nine.addSecs(3600)), false, false},
        {"later, a message after it", unreadRow(text("C2"), nine.addSecs(3600)), true, true},
        {"later than the latest message", unreadRow(text("C2"), nine.addSecs(9000)), true, false},
        {"no own read time, no latest message", unreadRow(text("C3"), nine), true, true},
        {"no own read time, latest message before", unreadRow(text("C4"), nine.addSecs(3600)), true, false},
        {"unknown conversation", unreadRow(text("C9"), nine.addSecs(3600)), false, false},
    };
    for (const auto &c : cases) {
        const std::optional<ConversationReadChange> change = readChangeForUnreadRow(accounts, c.row);
        // A wrong answer ends the test here, before the empty optional could be dereferenced.
        // Cases that rightly change nothing skip the remaining checks.
        ASSERT_EQ(change.has_value(), c.changes) << c.name;
        if (!change)
            continue;
        EXPECT_EQ(change->unread, c.unread) << c.name;
        EXPECT_EQ(change->conversation.slackChannel->id, c.row.channelId) << c.name;
        EXPECT_EQ(change->conversation.slackChannel->lastRead,
                  QString::number(c.row.lastMessageUserReadAt.toSecsSinceEpoch()) + text(".000000"))
            << c.name;
    }
}

// The expiry is fixed at 10:00, while serverCode() writes 11:00. Ada's codes below thus differ
// from her stored account in expiry alone, which is not enough to renew it.
OAuthEntity account(OAuthType type, const QString &email, const QString &accessData, const QString &refresh)
{
    OAuthEntity entity;
    entity.email = email;
    entity.type = type;
    entity.accessToken = {{text("type"), text("Bearer")}, {text("data"), accessData}, {text("expiry"), text("2024-03-05T10:00:00Z")}};
    entity.refreshToken = refresh;
    return entity;
}

// Only presence and length are compared. Going from no list to an empty one is a change, while
// replacing one account by a different one is not.
TEST(AccountCount, AnAbsentListIsNotAnEmptyOne)
{
    const QList<OAuthEntity> one{account(OAuthType::google, text("ada@example.com"), text("a"), text("r"))};
    const struct {
        std::optional<QList<OAuthEntity>> previous;
        std::optional<QList<OAuthEntity>> next;
        bool changed;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, QList<OAuthEntity>{}, true},
        {QList<OAuthEntity>{}, std::nullopt, true},
        {QList<OAuthEntity>{}, one, true},
        {one, one, false},
        {one, QList<OAuthEntity>{account(OAuthType::slack, text("b@example.com"), text("x"), text(""))}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(accountCountChanged(c.previous, c.next), c.changed);
}

QJsonObject serverCode(const QString &accessData, const QString &refresh)
{
    return {{text("accessToken"),
             QJsonObject{{text("type"), text("Bearer")}, {text("data"), accessData}, {text("expiry"), text("2024-03-05T11:00:00Z")}}},
            {text("refreshToken"), refresh}};
}

// Compact output of equal objects gives equal text, so the stored server code can be compared as a
// string.
QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An account is matched by e-mail and by its Microsoft type, and is renewed when both its access
// token and its refresh token differ from the stored ones. The others keep their contents and
// their index, and the whole list is returned.
TEST(DeviceOutlookTokens, OnlyAccountsWithNewTokensChangeAndKeepTheirPlaceInTheRest)
{
    const QString ada = text("ada@example.com");
    const QString ben = text("ben@example.com");
    // Ben has two accounts under one address, so matching by e-mail alone would overwrite the
    // Google one at index 1.
    const QList<OAuthEntity> stored{account(OAuthType::microsoft, ada, text("ada-old"), text("ada-r1")),
                                    account(OAuthType::google, ben, text("g-ben"), text("g-r")),
                                    account(OAuthType::microsoft, ben, text("ben-old"), text("ben-r1"))};

    // Two Outlook accounts on the record: Ada's unchanged, Ben's new (as JSON text).
    const QJsonObject codes{{ada, serverCode(text("ada-old"), text("ada-r1"))},
                            {ben, jsonText(serverCode(text("ben-new"), text("ben-r2")))}};
    const std::optional<QList<OAuthEntity>> updated = mailAccountsWithDeviceTokens(stored, std::nullopt, codes);
    ASSERT_TRUE(updated);
    ASSERT_EQ(updated->size(), 3);
    EXPECT_EQ(updated->at(0), stored.at(0));
    EXPECT_EQ(updated->at(1), stored.at(1)); // Ben's Google account is not his Outlook one
    const OAuthEntity &renewed = updated->at(2);
    EXPECT_EQ(renewed.type, OAuthType::microsoft);
    EXPECT_EQ(renewed.email, ben);
    EXPECT_EQ(renewed.accessToken.value(text("data")).toString(), text("ben-new"));
    EXPECT_EQ(renewed.refreshToken, text("ben-r2"));
    // The server code is kept as JSON text, while the tokens parsed from it go into their own
    // fields.
    EXPECT_EQ(renewed.serverCode, jsonText(serverCode(text("ben-new"), text("ben-r2"))));

    // In these cases the result is an empty optional, not an unchanged list. With equal codes on
    // both records, even Ben's new tokens are passed over, because the codes themselves did not
    // change. One new token beside one stored token is not enough either, and a value that can't
    // be read is skipped.
    const struct {
        const char *name;
        std::optional<QJsonObject> previous;
        std::optional<QJsonObject> next;
    } unchanged[] = {
        {"the same codes on both records", codes, codes},
        {"no codes on the new record", codes, std::nullopt},
        {"the stored refresh token", std::nullopt, QJsonObject{{ada, serverCode(text("ada-new"), text("ada-r1"))}}},
        {"the stored access token", std::nullopt, QJsonObject{{ada, serverCode(text("ada-old"), text("ada-r9"))}}},
        {"no Outlook account of that e-mail", std::nullopt, QJsonObject{{text("cy@example.com"), serverCode(text("n"), text("m"))}}},
        {"an unreadable value", std::nullopt, QJsonObject{{ada, text("{not json")}}},
        {"a value without tokens", std::nullopt, QJsonObject{{ada, QJsonObject{{text("refreshToken"), 7}}}}},
    };
    for (const auto &c : unchanged)
        EXPECT_FALSE(mailAccountsWithDeviceTokens(stored, c.previous, c.next)) << c.name;
}

} // namespace
} // namespace quorin::shell
