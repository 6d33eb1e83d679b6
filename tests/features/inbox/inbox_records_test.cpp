// The inbox records: suggestions as the model and the sample asset write them, state rows
// as the backend stores them, items and day lists as the local cache keeps them.
#include "app/features/inbox/data/inbox_entity.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::inbox;

namespace {

QJsonObject objectOf(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

} // namespace

TEST(InboxRecords, SuggestionTargetDatesReadAsTheirKindSays)
{
    struct Case {
        const char *name;
        const char *json;
        std::optional<QDateTime> target;
        std::optional<bool> asap;
    };
    const QDateTime offsetInstant = QDateTime(QDate(2024, 3, 15), QTime(5, 30), Qt::UTC).toLocalTime();
    const Case cases[] = {
        {"ASAP is the sentinel", R"({"id":"a","reason":"urgent","date_type":"task","target_date":"ASAP"})", asapTargetDate(), {}},
        {"a date alone is local midnight", R"({"id":"a","reason":"urgent","date_type":"task","target_date":"2024-03-15","is_date_only":true})",
         local(2024, 3, 15), {}},
        {"an offset names an instant", R"({"id":"a","reason":"urgent","date_type":"event","target_date":"2024-03-15T14:30:00+09:00"})",
         offsetInstant, {}},
        {"no zone is local time", R"({"id":"a","reason":"urgent","date_type":"event","target_date":"2024-03-15T14:30:00"})",
         local(2024, 3, 15, 14, 30), {}},
        {"null with ASAP flag has no date", R"({"id":"a","reason":"urgent","date_type":"task","target_date":null,"is_asap":true})",
         std::nullopt, true},
        {"text that is no date is left out", R"({"id":"a","reason":"urgent","date_type":"task","target_date":"next week"})",
         std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const InboxSuggestionEntity suggestion = InboxSuggestionEntity::fromJson(objectOf(c.json));
        EXPECT_EQ(suggestion.targetDate.has_value(), c.target.has_value());
        if (c.target && suggestion.targetDate) {
            EXPECT_EQ(*suggestion.targetDate, *c.target);
            EXPECT_EQ(suggestion.targetDate->timeSpec(), Qt::LocalTime);
        }
        EXPECT_EQ(suggestion.isAsap, c.asap);
    }
}

TEST(InboxRecords, ASuggestionWithAnUnknownReasonOrNoDateTypeDoesNotRead)
{
    for (const char *json : {R"({"id":"a","reason":"later","date_type":"task"})", R"({"id":"a","reason":"urgent"})",
                             R"({"reason":"urgent","date_type":"task"})"}) {
        SCOPED_TRACE(json);
        EXPECT_ANY_THROW(InboxSuggestionEntity::fromJson(objectOf(json)));
    }
}

TEST(InboxRecords, TheAsapDateWrittenBackReadsAsTheSameDate)
{
    InboxSuggestionEntity suggestion;
    suggestion.id = QStringLiteral("a");
    suggestion.dateType = InboxSuggestionDateType::task;
    suggestion.targetDate = asapTargetDate();
    const QJsonObject json = suggestion.toJson();
    EXPECT_EQ(json.value("target_date").toString(), "1000-01-01T00:00:00.000");
    EXPECT_EQ(InboxSuggestionEntity::fromJson(json).targetDate, asapTargetDate());
}

TEST(InboxRecords, AStateRowIsWrittenInUtcAndLosesItsItemIdOnTheWay)
{
    InboxConfigEntity row{"u_mail_google_m1", "u", QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC),
                          std::nullopt, true, std::nullopt, std::nullopt, QStringLiteral("mail_google_a_m1")};
    const QJsonObject json = row.toJson();
    EXPECT_EQ(json.value("date_time").toString(), "2025-01-02T03:04:05.000Z");
    EXPECT_TRUE(json.value("updated_at").isNull());
    EXPECT_FALSE(json.contains("inbox_id"));
    EXPECT_EQ(json.keys().size(), 7);
    const InboxConfigEntity back = InboxConfigEntity::fromJson(json);
    EXPECT_NE(back, row);
    row.inboxId.reset();
    row.dateTime = row.dateTime.toLocalTime();
    EXPECT_EQ(back, row);
    EXPECT_ANY_THROW(InboxConfigEntity::fromJson(objectOf(R"({"id":"x","user_id":"u","date_time":"yesterday"})")));
}

TEST(InboxRecords, ItemsCompareByStateAndSuggestionIdentityNotByTitle)
{
    InboxEntity a;
    a.id = QStringLiteral("mail_google_a_m1");
    a.title = QStringLiteral("One");
    InboxEntity b = a;
    b.title = QStringLiteral("Two");
    EXPECT_EQ(a, b);
    a.suggestion = std::make_shared<const InboxSuggestionEntity>();
    b.suggestion = std::make_shared<const InboxSuggestionEntity>();
    EXPECT_NE(a, b);
    b.suggestion = a.suggestion;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

TEST(InboxRecords, ACachedListKeepsTheItemsThatReadAndDropsTheOthers)
{
    const QJsonObject json = objectOf(R"({"inboxes":[
        {"id":"1","title":"first"},
        {"id":"2"},
        {"id":"3","title":"third","suggestion":{"id":"3","reason":"none","date_type":"task"}},
        7],
        "separator":["2025-01-02T03:04:05.000Z","not a date"]})");
    const InboxListEntity list = InboxListEntity::fromJson(json);
    ASSERT_EQ(list.inboxes.size(), 2);
    EXPECT_EQ(list.inboxes.at(0).id, "1");
    EXPECT_EQ(list.inboxes.at(1).id, "3");
    ASSERT_TRUE(list.inboxes.at(1).suggestion);
    EXPECT_EQ(list.separator.size(), 1);
    EXPECT_ANY_THROW(InboxListEntity::fromJson(objectOf(R"({"separator":[]})")));
    EXPECT_ANY_THROW(InboxListEntity::fromJson(objectOf(R"({"inboxes":[]})")));
    const InboxListEntity again = InboxListEntity::fromJson(list.toJson());
    EXPECT_EQ(again.inboxes.size(), 2);
    EXPECT_EQ(again.separator, list.separator);
}

namespace {

// Texts a person or a peer may send: escapes, accents, a pair of surrogates and lone ones.
const QString kOddText = QStringLiteral("Quote \" back\\slash /slash\b\f\n\r\t\x01\x1f\x7f é € ")
    + QString(QChar(0xd83d)) + QChar(0xde00) + QChar(0xd83d) + QStringLiteral("x") + QChar(0xde00) + QChar(0xfffe);

InboxEntity fullMailItem()
{
    InboxEntity item;
    item.id = QStringLiteral("mail_google_a@x.test_m1");
    item.title = kOddText;
    item.description = QStringLiteral("Preview ") + kOddText;
    item.isPinned = true;
    item.isSuggestion = false;
    LinkedMailEntity mail;
    mail.title = kOddText;
    mail.hostMail = QStringLiteral("a@x.test");
    mail.messageId = QStringLiteral("m1");
    mail.threadId = QStringLiteral("t1");
    mail.type = MailEntityType::microsoft;
    mail.date = QDateTime(QDate(2025, 3, 30), QTime(2, 30, 15, 7), Qt::LocalTime);
    mail.link = QStringLiteral("https://mail.x.test/#inbox/m1");
    mail.pageToken = QStringLiteral("p2");
    mail.labelIds = QStringList{QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
    mail.timezone = QStringLiteral("+09:00");
    item.linkedMail = mail;
    item.config = InboxConfigEntity{QStringLiteral("u_mail_google_m1"), QStringLiteral("u"),
                                    QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC),
                                    QDateTime(QDate(2025, 10, 26), QTime(2, 30), Qt::OffsetFromUTC, 3600), true, false, true,
                                    QStringLiteral("never written")};
    InboxSuggestionEntity suggestion;
    suggestion.id = item.id;
    suggestion.summary = kOddText;
    suggestion.reason = InboxSuggestionReason::action_required;
    suggestion.dateType = InboxSuggestionDateType::event;
    suggestion.reasonedBody = QStringLiteral("by Friday");
    suggestion.targetDate = QDateTime(QDate(2025, 3, 15), QTime(14, 30), Qt::OffsetFromUTC, 9 * 3600);
    suggestion.duration = -9007199254740993LL;
    suggestion.isAsap = false;
    suggestion.isDateOnly = true;
    item.suggestion = std::make_shared<const InboxSuggestionEntity>(suggestion);
    return item;
}

InboxEntity fullChatItem()
{
    InboxEntity item;
    item.id = QStringLiteral("message_slack_T1_C1_1700000000.000100");
    item.title = QStringLiteral("@bo can you check?");
    LinkedMessageEntity message;
    message.teamId = QStringLiteral("T1");
    message.channelId = QStringLiteral("C1");
    message.userId = QStringLiteral("U1");
    message.messageId = QStringLiteral("1700000000.000100");
    message.threadId = QStringLiteral("1699999999.000100");
    message.userName = QStringLiteral("Bo ") + kOddText;
    message.date = QDateTime::fromMSecsSinceEpoch(1700000000100, Qt::OffsetFromUTC, -5 * 3600 - 1800);
    message.link = QStringLiteral("https://x.test/archives/C1/p1700000000000100");
    message.isDm = true;
    message.isGroupDm = false;
    message.isUserTagged = true;
    item.linkedMessage = message;
    return item;
}

} // namespace

// The cache's text is written straight from the records: it must be the very text Qt's
// writer makes of toJson, so that what was cached before reads the same and the reverse.
TEST(InboxRecords, TheCachedTextIsTheTextOfTheJsonObjects)
{
    InboxEntity bare;
    bare.id = QStringLiteral("bare");
    bare.title = QString();
    InboxEntity undated = fullChatItem();
    undated.linkedMessage->date = QDateTime();
    undated.config = InboxConfigEntity{QStringLiteral("u_x"), QString(), QDateTime(), QDateTime(), {}, {}, {}, {}};
    InboxEntity asap = fullMailItem();
    asap.linkedMail->fromName = QStringLiteral("Ada");
    asap.linkedMail->title = QString();
    asap.linkedMail->labelIds = QStringList();
    asap.linkedMail->link.reset();
    asap.linkedMail->pageToken.reset();
    asap.linkedMail->timezone.reset();
    asap.linkedMail->date = QDateTime(QDate(999, 12, 31), QTime(23, 0), Qt::UTC);
    InboxSuggestionEntity asapSuggestion;
    asapSuggestion.id = asap.id;
    asapSuggestion.targetDate = asapTargetDate();
    asap.suggestion = std::make_shared<const InboxSuggestionEntity>(asapSuggestion);
    InboxEntity local = fullMailItem();
    InboxSuggestionEntity localSuggestion = *local.suggestion;
    localSuggestion.targetDate = QDateTime(QDate(2025, 7, 1), QTime(9, 5, 59, 999), Qt::LocalTime);
    localSuggestion.dateType.reset();
    localSuggestion.duration = 90;
    local.suggestion = std::make_shared<const InboxSuggestionEntity>(localSuggestion);
    local.linkedMail->labelIds.reset();

    struct Case {
        const char *name;
        InboxListEntity list;
    };
    const Case cases[] = {
        {"an empty day", {}},
        {"a mail with every member", {{fullMailItem()}, {}}},
        {"a chat message with every member", {{fullChatItem()}, {}}},
        {"an item with nothing linked", {{bare}, {}}},
        {"dates that are not valid", {{undated}, {QDateTime()}}},
        {"the ASAP date and a year before 1000 in UTC", {{asap}, {}}},
        {"a local target date and no labels", {{local}, {}}},
        {"several items and separators of every kind",
         {{fullMailItem(), fullChatItem(), bare},
          {QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime), QDateTime(QDate(2025, 1, 2), QTime(3, 4), Qt::UTC),
           QDateTime(QDate(2025, 1, 2), QTime(3, 4), Qt::OffsetFromUTC, -3600), QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 1), Qt::UTC),
           QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), QDateTime(QDate(500, 6, 1), QTime(12, 0), Qt::LocalTime)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.list.toJsonText(), QJsonDocument(c.list.toJson()).toJson(QJsonDocument::Compact));
    }
}
