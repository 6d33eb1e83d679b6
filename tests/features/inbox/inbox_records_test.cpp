// The inbox records: suggestions as the model and the sample asset write them, state rows
// as the backend stores them, items and day lists as the local cache keeps them.
#include "app/features/inbox/data/inbox_entity.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace quorin;
using namespace quorin::inbox;

namespace {

// Text that does not parse gives an empty object and no error, so a slip in a literal shows up as
// missing members in the test that uses it.
QJsonObject objectOf(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A time on the machine's own clock, at midnight unless an hour is given. Expectations built with
// it hold in whatever zone the tests run.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

} // namespace

// The one text field target_date can hold the word ASAP, a day, an instant with an offset, a local
// time or something unreadable. Whatever it holds, the date that comes out is in local time.
TEST(InboxRecords, SuggestionTargetDatesReadAsTheirKindSays)
{
    // An empty target means that no date may come out. An empty asap means that the flag stays
    // unset: the word ASAP in the date does not set it.
    struct Case {
        const char *name;
        const char *json;
        std::optional<QDateTime> target;
        std::optional<bool> asap;
    };
    // 14:30 at nine hours ahead of UTC is 05:30 UTC, which is then put into local time as the
    // reader does.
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
        // The check above does not stop the test when it fails, so both sides are looked at again
        // before they are dereferenced.
        if (c.target && suggestion.targetDate) {
            EXPECT_EQ(*suggestion.targetDate, *c.target);
            // QDateTime compares instants, so the equality above would also accept the right
            // moment in UTC or with an offset. The kind of time needs this check of its own.
            EXPECT_EQ(suggestion.targetDate->timeSpec(), Qt::LocalTime);
        }
        EXPECT_EQ(suggestion.isAsap, c.asap);
    }
}

// Unlike an unreadable target date, which is dropped, these make the whole suggestion fail: a
// reason that is not known, a missing date type and a missing id.
TEST(InboxRecords, ASuggestionWithAnUnknownReasonOrNoDateTypeDoesNotRead)
{
    for (const char *json : {R"({"id":"a","reason":"later","date_type":"task"})", R"({"id":"a","reason":"urgent"})",
                             R"({"reason":"urgent","date_type":"task"})"}) {
        SCOPED_TRACE(json);
        EXPECT_ANY_THROW(InboxSuggestionEntity::fromJson(objectOf(json)));
    }
}

// The word ASAP is not written back. The sentinel goes out as an ordinary date and must be
// recognised by its value when it returns.
TEST(InboxRecords, TheAsapDateWrittenBackReadsAsTheSameDate)
{
    InboxSuggestionEntity suggestion;
    suggestion.id = QStringLiteral("a");
    suggestion.dateType = InboxSuggestionDateType::task;
    suggestion.targetDate = asapTargetDate();
    const QJsonObject json = suggestion.toJson();
    // The text has no Z and no offset, so it reads as local time. With a zone in it, the sentinel
    // would become another local date on a machine elsewhere and would no longer compare equal.
    EXPECT_EQ(json.value("target_date").toString(), "1000-01-01T00:00:00.000");
    EXPECT_EQ(InboxSuggestionEntity::fromJson(json).targetDate, asapTargetDate());
}

// The item id is a member for use in the program and not part of the stored row, so a row that was
// written and read back differs from the first one by it.
TEST(InboxRecords, AStateRowIsWrittenInUtcAndLosesItsItemIdOnTheWay)
{
    // The fields go by position: id, user, date, change time, the read, deleted and task flags,
    // and last the item id that is not to be written.
    InboxConfigEntity row{"u_mail_google_m1", "u", QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC),
                          std::nullopt, true, std::nullopt, std::nullopt, QStringLiteral("mail_google_a_m1")};
    const QJsonObject json = row.toJson();
    EXPECT_EQ(json.value("date_time").toString(), "2025-01-02T03:04:05.000Z");
    // A missing key would read as undefined, for which isNull is false. So this also shows that an
    // unset change time is written as an explicit null.
    EXPECT_TRUE(json.value("updated_at").isNull());
    EXPECT_FALSE(json.contains("inbox_id"));
    // Eight members less the item id. The unset ones count too, because they are written as null
    // and not left out.
    EXPECT_EQ(json.keys().size(), 7);
    const InboxConfigEntity back = InboxConfigEntity::fromJson(json);
    EXPECT_NE(back, row);
    // With the item id gone, the rows must match. The change to local time below leaves the
    // instant the same and alters just the way it is expressed.
    row.inboxId.reset();
    row.dateTime = row.dateTime.toLocalTime();
    EXPECT_EQ(back, row);
    // The date of a row is required, so one that cannot be read fails the row, where a suggestion
    // would go on without its target date.
    EXPECT_ANY_THROW(InboxConfigEntity::fromJson(objectOf(R"({"id":"x","user_id":"u","date_time":"yesterday"})")));
}

// Equality leaves out the title and compares suggestions by pointer. Code that compares items to
// find out whether something changed will therefore not notice a new title, but will notice a
// suggestion that was replaced by one with the same contents.
TEST(InboxRecords, ItemsCompareByStateAndSuggestionIdentityNotByTitle)
{
    InboxEntity a;
    a.id = QStringLiteral("mail_google_a_m1");
    a.title = QStringLiteral("One");
    InboxEntity b = a;
    b.title = QStringLiteral("Two");
    EXPECT_EQ(a, b);
    // Two suggestions with the same default contents, but two objects: that is enough to make the
    // items differ.
    a.suggestion = std::make_shared<const InboxSuggestionEntity>();
    b.suggestion = std::make_shared<const InboxSuggestionEntity>();
    EXPECT_NE(a, b);
    // Now both items share one object and are equal again, their titles still being One and Two.
    b.suggestion = a.suggestion;
    EXPECT_EQ(a, b);
    // Equal items must have equal hashes for QHash and QSet to work, so the hash may not take in
    // the title either.
    EXPECT_EQ(qHash(a), qHash(b));
}

// One damaged item must not cost the user the whole cached day, so reading drops what fails and
// keeps the rest. The two lists themselves are required: without inboxes or without separator the
// text is refused.
TEST(InboxRecords, ACachedListKeepsTheItemsThatReadAndDropsTheOthers)
{
    // Of the four elements, the second has no title and the fourth is no object, which leaves the
    // items 1 and 3. Of the two separators, the one that is no date goes.
    const QJsonObject json = objectOf(R"({"inboxes":[
        {"id":"1","title":"first"},
        {"id":"2"},
        {"id":"3","title":"third","suggestion":{"id":"3","reason":"none","date_type":"task"}},
        7],
        "separator":["2025-01-02T03:04:05.000Z","not a date"]})");
    const InboxListEntity list = InboxListEntity::fromJson(json);
    // Stops the test here on a wrong count, since the lines below reach for items by index.
    ASSERT_EQ(list.inboxes.size(), 2);
    EXPECT_EQ(list.inboxes.at(0).id, "1");
    EXPECT_EQ(list.inboxes.at(1).id, "3");
    ASSERT_TRUE(list.inboxes.at(1).suggestion);
    EXPECT_EQ(list.separator.size(), 1);
    EXPECT_ANY_THROW(InboxListEntity::fromJson(objectOf(R"({"separator":[]})")));
    EXPECT_ANY_THROW(InboxListEntity::fromJson(objectOf(R"({"inboxes":[]})")));
    // What survived the first reading must survive being written and read again.
    const InboxListEntity again = InboxListEntity::fromJson(list.toJson());
    EXPECT_EQ(again.inboxes.size(), 2);
    EXPECT_EQ(again.separator, list.separator);
}

namespace {

// Texts a person or a peer may send: escapes, accents, a pair of surrogates and lone ones.
const QString kOddText = QStringLiteral("Quote \" back\\slash /slash\b\f\n\r\t\x01\x1f\x7f é € ")
    + QString(QChar(0xd83d)) + QChar(0xde00) + QChar(0xd83d) + QStringLiteral("x") + QChar(0xde00) + QChar(0xfffe);

// A mail item with nearly all members set, and with values that are easy to get wrong in a writer
// or a reader. Other cases copy it and change single members.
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
    // In zones such as Europe/Berlin this clock time does not exist, as the clocks skip from 02:00
    // to 03:00 that day. The 7 milliseconds show whether the fraction is padded to three digits.
    mail.date = QDateTime(QDate(2025, 3, 30), QTime(2, 30, 15, 7), Qt::LocalTime);
    mail.link = QStringLiteral("https://mail.x.test/#inbox/m1");
    mail.pageToken = QStringLiteral("p2");
    mail.labelIds = QStringList{QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
    mail.timezone = QStringLiteral("+09:00");
    item.linkedMail = mail;
    // The change time has a fixed offset of one hour and falls in the hour that Central Europe
    // goes through twice that day. The last text is the item id, which a row does not write, so it
    // must not turn up in the cached text.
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
    // Nine hours ahead of UTC, as a fixed offset, in contrast to the local target dates of the
    // cases that change this item.
    suggestion.targetDate = QDateTime(QDate(2025, 3, 15), QTime(14, 30), Qt::OffsetFromUTC, 9 * 3600);
    // One beyond 2 to the power of 53, negative. A double cannot hold it and would give
    // -9007199254740992, so a path that passes through one is found out.
    suggestion.duration = -9007199254740993LL;
    suggestion.isAsap = false;
    suggestion.isDateOnly = true;
    item.suggestion = std::make_shared<const InboxSuggestionEntity>(suggestion);
    return item;
}

// The counterpart for chat messages. It has no description, state row or suggestion, so it also
// covers how those are written when they are absent.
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
    // 100 milliseconds past the second, at an offset of minus five and a half hours, which is
    // -19800 seconds. The sign and the half hour both matter when the offset is handled.
    message.date = QDateTime::fromMSecsSinceEpoch(1700000000100, Qt::OffsetFromUTC, -5 * 3600 - 1800);
    message.link = QStringLiteral("https://x.test/archives/C1/p1700000000000100");
    message.isDm = true;
    message.isGroupDm = false;
    message.isUserTagged = true;
    item.linkedMessage = message;
    return item;
}

// A named day list. The same lists serve the test of the writer and the test of the reader, so a
// case added here is checked both ways.
struct CachedListCase {
    const char *name;
    InboxListEntity list;
};

// Day lists with every member and the dates' odd corners, as the cache holds them.
std::vector<CachedListCase> cachedListCases()
{
    // Just an id and a null title, the least an item can have here.
    InboxEntity bare;
    bare.id = QStringLiteral("bare");
    bare.title = QString();
    InboxEntity undated = fullChatItem();
    // A date that is present but not valid, which is something else than an optional without a
    // value.
    undated.linkedMessage->date = QDateTime();
    // The change time is an optional that holds an invalid date, while the flags after it hold
    // nothing. The user is a null text. These forms lie close together and must still come out as
    // the JSON objects have them.
    undated.config = InboxConfigEntity{QStringLiteral("u_x"), QString(), QDateTime(), QDateTime(), {}, {}, {}, {}};
    InboxEntity asap = fullMailItem();
    asap.linkedMail->fromName = QStringLiteral("Ada");
    asap.linkedMail->title = QString();
    // An empty list of labels, not an unset one. The item with the local target date below has
    // them unset, so both forms are covered.
    asap.linkedMail->labelIds = QStringList();
    asap.linkedMail->link.reset();
    asap.linkedMail->pageToken.reset();
    asap.linkedMail->timezone.reset();
    // The last hour of the year 999 in UTC. In a zone an hour or more ahead it is already the year
    // 1000, so a change between UTC and local time crosses from three digits to four.
    asap.linkedMail->date = QDateTime(QDate(999, 12, 31), QTime(23, 0), Qt::UTC);
    // Has just its id and the sentinel date; the rest stays at the defaults of the type.
    InboxSuggestionEntity asapSuggestion;
    asapSuggestion.id = asap.id;
    asapSuggestion.targetDate = asapTargetDate();
    asap.suggestion = std::make_shared<const InboxSuggestionEntity>(asapSuggestion);
    InboxEntity local = fullMailItem();
    // The item points to a suggestion that is const, so it is changed by copying it, editing the
    // copy and pointing the item to a new object.
    InboxSuggestionEntity localSuggestion = *local.suggestion;
    // The last millisecond of a minute, where rounding would carry over into the next one.
    localSuggestion.targetDate = QDateTime(QDate(2025, 7, 1), QTime(9, 5, 59, 999), Qt::LocalTime);
    localSuggestion.dateType.reset();
    localSuggestion.duration = 90;
    local.suggestion = std::make_shared<const InboxSuggestionEntity>(localSuggestion);
    local.linkedMail->labelIds.reset();
    InboxEntity dayOnly = fullMailItem();
    InboxSuggestionEntity dayOnlySuggestion = *dayOnly.suggestion;
    // Midnight in local time, with the flag for a date without a time still set from the full
    // item.
    dayOnlySuggestion.targetDate = QDateTime(QDate(2025, 7, 1), QTime(0, 0), Qt::LocalTime);
    // 9223372036854775807, the largest value of 64 bits with a sign. Adding one digit too many or
    // rounding through a double would leave the range.
    dayOnlySuggestion.duration = std::numeric_limits<qint64>::max();
    dayOnly.suggestion = std::make_shared<const InboxSuggestionEntity>(dayOnlySuggestion);

    // The separators of the last case take in local time, UTC and a negative offset. They also
    // hold an instant before 1970, which is -999 milliseconds, a year of five digits and one of
    // three.
    return {
        {"an empty day", {}},
        {"a mail with every member", {{fullMailItem()}, {}}},
        {"a chat message with every member", {{fullChatItem()}, {}}},
        {"an item with nothing linked", {{bare}, {}}},
        {"dates that are not valid", {{undated}, {QDateTime()}}},
        {"the ASAP date and a year before 1000 in UTC", {{asap}, {}}},
        {"a local target date and no labels", {{local}, {}}},
        {"a day-only target date and the largest duration", {{dayOnly}, {}}},
        {"several items and separators of every kind",
         {{fullMailItem(), fullChatItem(), bare},
          {QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime), QDateTime(QDate(2025, 1, 2), QTime(3, 4), Qt::UTC),
           QDateTime(QDate(2025, 1, 2), QTime(3, 4), Qt::OffsetFromUTC, -3600), QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 1), Qt::UTC),
           QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), QDateTime(QDate(500, 6, 1), QTime(12, 0), Qt::LocalTime)}}},
    };
}

// Every member of a list, dates with their kind of time and offset, suggestions by value:
// what equality of the records leaves out (titles, the suggestion's contents).
QString described(const InboxListEntity &list)
{
    QStringList out;
    // Gives the milliseconds, the kind of time and the offset: 2025-03-30T01:30:00Z in UTC becomes
    // 1743298200000/1/0. Two dates of the same instant but of different kinds thus give different
    // texts, which comparing the dates would not show.
    const auto date = [](const std::optional<QDateTime> &value) {
        if (!value)
            return QStringLiteral("none");
        if (!value->isValid())
            return QStringLiteral("invalid");
        return QStringLiteral("%1/%2/%3").arg(value->toMSecsSinceEpoch()).arg(int(value->timeSpec())).arg(value->offsetFromUtc());
    };
    // The quotes keep a text that reads none apart from a missing one. A null text and an empty
    // text both come out as a pair of quotes.
    const auto text = [](const std::optional<QString> &value) { return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("none"); };
    // An optional flag has three states: 1, 0 and none.
    const auto flag = [](const std::optional<bool> &value) { return value ? QString::number(*value) : QStringLiteral("none"); };
    for (const InboxEntity &item : list.inboxes) {
        // All texts are passed in one call of arg, which fills the places in one go. With a chain
        // of calls, a %1 inside a title would be taken for a place and filled as well.
        out << QStringLiteral("item %1 %2 %3 %4 %5").arg(text(item.id), text(item.title), text(item.description), flag(item.isPinned), flag(item.isSuggestion));
        if (const auto &mail = item.linkedMail) {
            // Labels are joined with a bar, so an empty list gives nothing between the blanks,
            // while an unset one gives none.
            out << QStringLiteral("mail %1 %2 %3 %4 %5 %6 %7 %8 %9").arg(text(mail->hostMail), text(mail->fromName), text(mail->messageId),
                                                                        text(mail->title), text(mail->threadId), QString::number(int(mail->type)),
                                                                        date(mail->date), text(mail->link), text(mail->pageToken))
                << QStringLiteral("  %1 %2 %3").arg(mail->labelIds ? mail->labelIds->join(u'|') : QStringLiteral("none"), flag(mail->encrypted), text(mail->timezone));
        }
        if (const auto &message = item.linkedMessage) {
            out << QStringLiteral("message %1 %2 %3 %4 %5 %6 %7 %8 %9").arg(text(message->teamId), text(message->channelId), text(message->userId),
                                                                           text(message->messageId), text(message->threadId), text(message->userName),
                                                                           text(message->channelName), QString::number(int(message->type)), date(message->date))
                << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7").arg(text(message->link), text(message->pageToken), flag(message->isDm), flag(message->isGroupDm),
                                                               flag(message->isChannel), flag(message->isUserTagged), flag(message->isMe));
        }
        if (const auto &row = item.config) {
            out << QStringLiteral("config %1 %2 %3 %4 %5 %6 %7 %8").arg(text(row->id), text(row->userId), date(row->dateTime), date(row->updatedAt),
                                                                       flag(row->isRead), flag(row->isDeleted), flag(row->isTask), text(row->inboxId));
        }
        // A suggestion that was read is always a new object, so its members are written out here
        // where comparing the items would merely compare pointers.
        if (const auto &suggestion = item.suggestion) {
            out << QStringLiteral("suggestion %1 %2 %3 %4 %5 %6 %7 %8 %9").arg(text(suggestion->id), text(suggestion->summary), QString::number(int(suggestion->reason)),
                                                                              suggestion->dateType ? QString::number(int(*suggestion->dateType)) : QStringLiteral("none"),
                                                                              text(suggestion->reasonedBody), date(suggestion->targetDate),
                                                                              suggestion->duration ? QString::number(*suggestion->duration) : QStringLiteral("none"),
                                                                              flag(suggestion->isAsap), flag(suggestion->isDateOnly));
        }
    }
    // Separators follow after the items, in the order of the list.
    for (const QDateTime &separator : list.separator)
        out << QStringLiteral("separator ") + date(separator);
    return out.join(u'\n');
}

// How Qt's document of the text reads, or why it does not.
std::string readByQtsParser(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // The sentence has to be the same as the one fromJsonText throws for such a text, since the
    // test compares the messages too. Changing it in one place means changing it in the other.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return "fails: the cached inbox list is not a JSON object";
    try {
        return described(InboxListEntity::fromJson(document.object())).toStdString();
    } catch (const std::exception &failure) {
        // Holds the reader's own message, so both ways must refuse a list for the same reason.
        return std::string("fails: ") + failure.what();
    }
}

// The same for the direct reader, in the same form as readByQtsParser, so that the two results can
// be compared as they are.
std::string readFromText(const QByteArray &text)
{
    try {
        return described(InboxListEntity::fromJsonText(text)).toStdString();
    } catch (const std::exception &failure) {
        return std::string("fails: ") + failure.what();
    }
}

} // namespace

// The cache's text is written straight from the records: it must be the very text Qt's
// writer makes of toJson, so that what was cached before reads the same and the reverse.
TEST(InboxRecords, TheCachedTextIsTheTextOfTheJsonObjects)
{
    for (const CachedListCase &c : cachedListCases()) {
        SCOPED_TRACE(c.name);
        // Byte for byte, which includes the order of the keys, the escapes and the form of the
        // numbers. A member added to toJson must therefore be added to toJsonText at the same
        // place.
        EXPECT_EQ(c.list.toJsonText(), QJsonDocument(c.list.toJson()).toJson(QJsonDocument::Compact));
    }
}

// The cache's text is read without Qt's document where it can be: whatever the text, the
// list must be the one Qt's document of it reads as, member by member, or fail as it does.
TEST(InboxRecords, ACachedTextReadsAsQtsDocumentOfItReads)
{
    // Pairs of a name and a text, without an expected result: Qt's reading supplies that. A new
    // odd text needs just its name.
    std::vector<std::pair<std::string, QByteArray>> texts;
    for (const CachedListCase &c : cachedListCases()) {
        texts.emplace_back(std::string(c.name) + ", written", c.list.toJsonText());
        // The same list with line breaks and blanks between the tokens, which the cache does not
        // write itself but the reader has to accept.
        texts.emplace_back(std::string(c.name) + ", indented", QJsonDocument(c.list.toJson()).toJson(QJsonDocument::Indented));
    }
    // An item around a member written by hand, and the list around items.
    const auto withMember = [](const QByteArray &member) -> QByteArray {
        return R"({"inboxes":[{"id":"1","title":"first"},{"id":"2","title":"second",)" + member
            + R"(},{"id":"3","title":"third"}],"separator":[]})";
    };
    // The text goes into the description, as the item already has a valid title. It is put between
    // the quotes unchanged, so a test can hand in escapes or raw bytes.
    const auto withTitle = [&](const QByteArray &title) { return withMember("\"description\":\"" + title + '"'); };
    // This and the next three are left open on purpose: a case adds further members, if it wants
    // any, and then the closing brace.
    const QByteArray mail = R"("linked_mail":{"host_mail":"a@x.test","message_id":"m1","thread_id":"t1","date":"2025-03-30T01:30:00.000Z")";
    const QByteArray message = R"("linked_message":{"team_id":"T1","channel_id":"C1","user_id":"U1","message_id":"1.2","thread_id":"1.2","date":"2025-03-30T01:30:00.000Z")";
    const QByteArray suggestion = R"("suggestion":{"id":"2","reason":"urgent","date_type":"task")";
    const QByteArray config = R"("config":{"id":"u_2","user_id":"u","date_time":"2025-03-30T01:30:00.000Z")";
    const std::pair<const char *, QByteArray> odd[] = {
        {"keys in another order and unknown keys with nested values",
         R"({"x":{"a":[1,{"b":null}]},"separator":["2025-01-02T03:04:05.000Z"],"inboxes":[{"title":"t","more":[true,false,-0],"id":"i"}]})"},
        {"no separators", R"({"inboxes":[]})"},
        {"no items", R"({"separator":[]})"},
        {"items that are not a list", R"({"inboxes":{},"separator":[]})"},
        {"items twice", R"({"inboxes":[],"inboxes":[{"id":"1","title":"t"}],"separator":[]})"},
        {"elements that are not objects", R"({"inboxes":[7,"x",null,[],{"id":"1","title":"t"}],"separator":[]})"},
        {"separators that are no dates", R"({"inboxes":[],"separator":[1,null,"soon","2025-01-02T03:04:05+02:00","2025-01-02"]})"},
        {"a list", "[]"},
        {"nothing", ""},
        {"text after the object", R"({"inboxes":[],"separator":[]} x)"},
        {"a byte order mark", "\xef\xbb\xbf{\"inboxes\":[],\"separator\":[]}"},
        {"an unclosed list", R"({"inboxes":[{"id":"1","title":"t"})"},
        {"a misspelt null", withMember(R"("description":nul)")},
        {"a title that is a number", withMember(R"("title":7)")},
        {"a title written twice", withMember(R"("title":"again")")},
        {"a key with an escape", withMember(R"("descr\u0069ption":"d")")},
        {"a description that is null", withMember(R"("description":null)")},
        {"a flag that is a text", withMember(R"("is_pinned":"yes")")},
        {"escapes of every kind", withTitle(R"(\"\\\/\b\f\n\r\t\u00e9\u20ac\ud83d\ude00 \ud83d lone \ude00 \u0000)")},
        {"an escape JSON does not have", withTitle(R"(\q)")},
        {"a control character as it stands", withTitle("tab\there")},
        {"UTF-8 of two, three and four bytes, and non-characters", withTitle("\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbe \xf4\x8f\xbf\xbf")},
        {"an overlong form", withTitle("\xc0\xaf")},
        {"a surrogate in UTF-8", withTitle("\xed\xa0\x80")},
        {"a lone continuation byte", withTitle("\x80")},
        {"a cut sequence", withTitle("\xe2\x82")},
        {"beyond U+10FFFF", withTitle("\xf4\x90\x80\x80")},
        {"Latin-1 bytes", withTitle("caf\xe9")},
        {"deep values under an unknown key", withMember("\"deep\":" + QByteArray(100, '[') + QByteArray(100, ']'))},
        {"a mail without a type or labels", withMember(mail + "}")},
        {"a mail of an unknown type, null texts", withMember(mail + R"(,"type":"fax","title":null,"from_name":null,"label_ids":null})")},
        {"a mail whose type is a number", withMember(mail + R"(,"type":3})")},
        {"a mail of Microsoft, encrypted", withMember(mail + R"(,"type":"microsoft","encrypted":true,"title":"x"})")},
        {"a mail whose date is not a date", withMember(R"("linked_mail":{"host_mail":"a","message_id":"m","thread_id":"t","date":"today"})")},
        {"a mail whose date has an offset", withMember(R"("linked_mail":{"host_mail":"a","message_id":"m","thread_id":"t","date":"2025-03-30T03:30:00+02:00"})")},
        {"a mail without a thread", withMember(R"("linked_mail":{"host_mail":"a","message_id":"m","date":"2025-03-30T01:30:00.000Z"})")},
        {"labels that are not texts", withMember(mail + R"(,"label_ids":["INBOX",1]})")},
        {"a mail that is a text", withMember(R"("linked_mail":"m1")")},
        {"a chat message of few members", withMember(message + "}")},
        {"a chat message of another type, local date", withMember(R"("linked_message":{"team_id":"T1","channel_id":"C1","user_id":"U1","message_id":"1.2","thread_id":"1.2","date":"2025-03-30T01:30:00","type":"teams"})")},
        {"a suggestion with every date form",
         R"({"inboxes":[{"id":"1","title":"t","suggestion":{"id":"1","reason":"urgent","date_type":"task","target_date":"ASAP"}},)"
         R"({"id":"2","title":"t","suggestion":{"target_date":"2024-03-15","id":"2","reason":"important","date_type":"event","is_date_only":true}},)"
         R"({"id":"3","title":"t","suggestion":{"id":"3","reason":"none","date_type":"task","target_date":"2024-03-15T14:30:00+09:00"}},)"
         R"({"id":"4","title":"t","suggestion":{"id":"4","reason":"need_review","date_type":"task","target_date":"next week"}},)"
         R"({"id":"5","title":"t","suggestion":{"id":"5","reason":"urgent","date_type":"task","target_date":12}}],"separator":[]})"},
        {"a suggestion of an unknown reason", withMember(R"("suggestion":{"id":"2","reason":"later","date_type":"task"})")},
        {"a suggestion without a date type", withMember(R"("suggestion":{"id":"2","reason":"urgent"})")},
        {"a duration with a fraction", withMember(suggestion + R"(,"duration":1.5})")},
        {"a duration with an exponent", withMember(suggestion + R"(,"duration":2e3})")},
        {"a duration past 64 bits", withMember(suggestion + R"(,"duration":123456789012345678901})")},
        {"the lowest duration", withMember(suggestion + R"(,"duration":-9223372036854775808})")},
        {"a duration with a leading zero", withMember(suggestion + R"(,"duration":012})")},
        {"a number too large for a double", withMember(R"("x":1e400)")},
        {"a state row with every member", withMember(config + R"(,"updated_at":"2025-03-30T03:00:00.000Z","is_read":true,"is_deleted":false,"is_task":null})")},
        {"a state row whose date is not a date", withMember(R"("config":{"id":"u_2","user_id":"u","date_time":"yesterday"})")},
        {"a state row without its user", withMember(R"("config":{"id":"u_2","date_time":"2025-03-30T01:30:00.000Z"})")},
        {"a state row whose update is a number", withMember(config + R"(,"updated_at":5})")},
    };
    // The handwritten texts join the written ones, so all of them pass through the one comparison
    // below.
    for (const auto &[name, text] : odd)
        texts.emplace_back(name, text);
    for (const auto &[name, text] : texts) {
        SCOPED_TRACE(name);
        // Equal results mean the same list in each described member, or the same refusal with the
        // same message. A faster path in the reader may therefore not be stricter or more lenient
        // than Qt's parser on these texts.
        EXPECT_EQ(readFromText(text), readByQtsParser(text));
    }
}
