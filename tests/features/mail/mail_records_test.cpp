/*
 * Checks the mail records as plain values: how labels, Outlook messages and fetched pages are read
 * from JSON, written back, copied and compared. No peer, database or container takes part; the
 * records are parsed from literals or filled in by hand. Several tests go in a circle, reading a
 * record, writing it and reading it again, so the two directions must agree on what is left out
 * and what is written as null. The others run through a table of cases.
 */
#include "app/core/errors.h"
#include "app/features/mail/data/mail_fetch_result.h"
#include "app/features/mail/data/mail_label_entity.h"
#include "app/features/mail/data/outlook_message_entity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// Text that is not valid JSON gives an empty object and no error, so a slip in a literal shows up
// later as missing fields.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Fills only the Outlook side of the label, as gmailLabel fills only the Gmail side. Without a
// well-known name the folder counts as one made by the user.
MailLabelEntity folder(const char *id, const char *name, std::optional<QString> wellKnown)
{
    OutlookMailFolderEntity f;
    f.id = QString::fromLatin1(id);
    f.displayName = QString::fromLatin1(name);
    f.wellKnownName = wellKnown;
    return {std::nullopt, f};
}

MailLabelEntity gmailLabel(const char *id, std::optional<QString> name)
{
    GmailLabel label;
    label.id = QString::fromLatin1(id);
    label.name = name;
    return {label, std::nullopt};
}

} // namespace

TEST(MailLabels, OutlookFoldersMapOntoTheCommonLabelIds)
{
    // The labelId here is the mapped one, expected from outlookFolderLabelId. The plain labelId
    // stays "F-1" in all cases.
    struct Case {
        const char *wellKnown;
        const char *labelId;
        const char *displayName;
    };
    // Three outcomes are covered. "deleteditems" maps to TRASH and is shown as "trash"; "clutter"
    // has no common label, so it keeps F-1 and gets a readable name; a folder without a well-known
    // name shows its own name, Receipts.
    const Case cases[] = {
        {"inbox", "INBOX", "inbox"},       {"archive", "ARCHIVE", "archive"}, {"deleteditems", "TRASH", "trash"},
        {"drafts", "DRAFT", "draft"},      {"sentitems", "SENT", "sent"},     {"junkemail", "SPAM", "spam"},
        {"clutter", "F-1", "Clutter"},     {"syncissues", "F-1", "Sync Issues"},
        {"recoverableitemsdeletions", "F-1", "Recoverable Items Deletions"},
        {nullptr, "F-1", "Receipts"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wellKnown ? c.wellKnown : "user folder");
        const MailLabelEntity label
            = folder("F-1", "Receipts", c.wellKnown ? std::optional(QString::fromLatin1(c.wellKnown)) : std::nullopt);
        EXPECT_EQ(label.outlookFolderLabelId(), QString::fromLatin1(c.labelId));
        EXPECT_EQ(label.labelDisplayName(), QString::fromLatin1(c.displayName));
        EXPECT_EQ(label.labelId(), QStringLiteral("F-1"));
    }
}

TEST(MailLabels, GmailSystemIdsHaveFixedNames)
{
    EXPECT_EQ(gmailLabel("CATEGORY_SOCIAL", QStringLiteral("CATEGORY_SOCIAL")).labelDisplayName(), QStringLiteral("Social"));
    EXPECT_EQ(gmailLabel("INBOX", QStringLiteral("INBOX")).labelDisplayName(), QStringLiteral("Inbox"));
    EXPECT_EQ(gmailLabel("Label_7", QStringLiteral("Receipts/2025")).labelDisplayName(), QStringLiteral("Receipts/2025"));
    // A Gmail label has no folder to map, so its own id comes back unchanged.
    EXPECT_EQ(gmailLabel("Label_7", std::nullopt).outlookFolderLabelId(), QStringLiteral("Label_7"));
    // A name is what makes a label shown at all, even a system one.
    EXPECT_FALSE(gmailLabel("INBOX", std::nullopt).labelDisplayName());
    // With neither side filled in there is nothing to show or map, and both calls return no value
    // instead of an empty string.
    EXPECT_FALSE(MailLabelEntity{}.labelDisplayName());
    EXPECT_FALSE(MailLabelEntity{}.outlookFolderLabelId());
}

TEST(MailLabels, CopiesChangeOnlyTheGivenCounts)
{
    MailLabelEntity gmail = gmailLabel("INBOX", QStringLiteral("INBOX"));
    gmail.googleLabel->messagesTotal = 40;
    gmail.googleLabel->messagesUnread = 3;
    // The total is not given, so 40 stays, while unread drops from 3 to 2.
    const MailLabelEntity fewerUnread = gmail.copyLabelWith(std::nullopt, 2, QStringLiteral("ignored"));
    EXPECT_EQ(fewerUnread.googleLabel->messagesTotal, 40);
    EXPECT_EQ(fewerUnread.googleLabel->messagesUnread, 2);

    MailLabelEntity outlook = folder("F", "Inbox", std::nullopt);
    outlook.msLabel->totalItemCount = 12;
    // For a folder the third argument becomes the well-known name, which is why the copy now maps
    // to INBOX instead of its own id F.
    const MailLabelEntity named = outlook.copyLabelWith(std::nullopt, 5, QStringLiteral("inbox"));
    EXPECT_EQ(named.msLabel->totalItemCount, 12);
    EXPECT_EQ(named.msLabel->unreadItemCount, 5);
    EXPECT_EQ(named.outlookFolderLabelId(), QStringLiteral("INBOX"));
}

TEST(MailLabels, JsonKeepsBothSidesAndReadsWholeCounts)
{
    // Counts may arrive as fractions and are cut, not rounded: 12.0 reads as 12 and 3.7 as 3.
    const MailLabelEntity read = MailLabelEntity::fromJson(parse(R"({"_googleLabel": null,
        "_msLabel": {"id": "F", "displayName": "Inbox", "totalItemCount": 12.0, "unreadItemCount": 3.7,
                     "childFolderCount": 0}})"));
    ASSERT_TRUE(read.msLabel);
    EXPECT_EQ(read.msLabel->totalItemCount, 12);
    EXPECT_EQ(read.msLabel->unreadItemCount, 3);
    EXPECT_EQ(MailLabelEntity::fromJson(read.toJson()), read);
    const QJsonObject written = read.toJson();
    // Two ways of writing "nothing": a missing side of the label stays as a null key, while a
    // missing well-known name is left out altogether.
    EXPECT_TRUE(written.value(QStringLiteral("_googleLabel")).isNull());
    EXPECT_FALSE(written.value(QStringLiteral("_msLabel")).toObject().contains(QStringLiteral("wellKnownName")));

    MailLabelEntity gmail = gmailLabel("Label_1", QStringLiteral("Travel"));
    gmail.googleLabel->color = GmailLabelColor{QStringLiteral("#16a766"), QStringLiteral("#ffffff")};
    gmail.googleLabel->threadsUnread = 4;
    const QJsonObject json = gmail.toJson();
    EXPECT_EQ(json.value(QStringLiteral("_googleLabel"))[QStringLiteral("color")][QStringLiteral("textColor")].toString(),
              QStringLiteral("#ffffff"));
    EXPECT_EQ(MailLabelEntity::fromJson(json), gmail);
    // A number where the id belongs is refused and not turned into text.
    EXPECT_THROW(MailLabelEntity::fromJson(parse(R"({"_msLabel": {"id": 7}})")), TypeError);
}

TEST(OutlookMessages, ReadGraphAnswersAndRoundTrip)
{
    // The literal holds two edge cases: a recipient without an address, which must keep its place
    // in the list, and an unknown key, which must not stop the reading.
    const OutlookMessageEntity message = outlookMessageFromJson(parse(R"({
        "id": "AAMk1", "subject": "Budget", "conversationId": "conv-1", "isRead": false,
        "receivedDateTime": "2025-09-09T11:20:00Z",
        "from": {"emailAddress": {"name": "Priya", "address": "priya@contoso.com"}},
        "toRecipients": [{"emailAddress": {"name": "Me", "address": "me@contoso.com"}}, {}],
        "body": {"contentType": "html", "content": "<p>Hi</p>"},
        "flag": {"flagStatus": "flagged"},
        "attachments": [{"id": "att1", "name": "plan.xlsx", "contentType": "application/vnd.ms-excel", "size": 12}],
        "unknownKey": 1})"));
    EXPECT_EQ(message.receivedDateTime, QDateTime(QDate(2025, 9, 9), QTime(11, 20), QTimeZone::utc()));
    EXPECT_EQ(message.flag->flagStatus, QStringLiteral("flagged"));
    // A key that was not sent stays without a value, which is not the same as an empty list.
    EXPECT_FALSE(message.labelIds);
    ASSERT_EQ(message.toRecipients->size(), 2);
    EXPECT_FALSE((*message.toRecipients)[1].emailAddress);
    EXPECT_EQ(outlookMessageFromJson(outlookMessageToJson(message)), message);

    const QJsonObject written = outlookMessageToJson(message);
    // At the top level an absent field is left out. Inside a recipient and inside the flag it is
    // written as null, so the flag has four keys although only its status was read.
    EXPECT_FALSE(written.contains(QStringLiteral("sender")));
    EXPECT_TRUE(written.value(QStringLiteral("toRecipients"))[1].toObject().contains(QStringLiteral("emailAddress")));
    EXPECT_TRUE(written.value(QStringLiteral("toRecipients"))[1][QStringLiteral("emailAddress")].isNull());
    const QJsonObject flag = written.value(QStringLiteral("flag")).toObject();
    EXPECT_EQ(flag.keys().size(), 4);
    EXPECT_TRUE(flag.value(QStringLiteral("dueDateTime")).isNull());

    EXPECT_FALSE(outlookMessageFromJson(parse(R"({"id": "x"})")).flag);
    EXPECT_THROW(outlookMessageFromJson(parse(R"({"subject": 3})")), TypeError);
    // Text that is not a date must fail, but which exception it raises is left open here.
    EXPECT_ANY_THROW(outlookMessageFromJson(parse(R"({"receivedDateTime": "last Tuesday"})")));
}

TEST(OutlookMessages, NewlyCreatedMeansAtMostFiveSecondsApart)
{
    const QDateTime created(QDate(2025, 9, 9), QTime(10, 0), QTimeZone::utc());
    struct Case {
        std::optional<qint64> changedAfterMs;
        bool newlyCreated;
    };
    // The limit is inclusive and holds in both directions: 5000 ms is still new and 5001 is not,
    // and a change dated 5000 ms before the creation counts too. Without a modification time the
    // message is not new.
    const Case cases[] = {{4900, true}, {5000, true}, {5001, false}, {-5000, true}, {-5100, false}, {std::nullopt, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.changedAfterMs.value_or(-1));
        OutlookMessageEntity message;
        message.createdDateTime = created;
        if (c.changedAfterMs)
            message.lastModifiedDateTime = created.addMSecs(*c.changedAfterMs);
        EXPECT_EQ(isNewlyCreated(message), c.newlyCreated);
    }
}

TEST(MailPages, CompareDeeplyAndKeepOptionalKeysOut)
{
    const QJsonObject json = parse(R"({"messages": [{"_gmailMessage": {"id": "m1", "threadId": "t1"},
        "_gmailThreads": [], "_msMessage": null, "_msThreads": null, "_pageToken": null, "_draftId": null,
        "type": "google", "hostEmail": "me@example.com"}], "has_more": true})");
    const MailFetchResultEntity page = MailFetchResultEntity::fromJson(json);
    const MailFetchResultEntity again = MailFetchResultEntity::fromJson(json);
    EXPECT_EQ(page, again);
    // The two pages were parsed separately and share no message objects, so both equality and hash
    // have to come from the contents.
    EXPECT_EQ(qHash(page), qHash(again));
    EXPECT_FALSE(page.nextPageToken);
    EXPECT_FALSE(page.hasRecent);
    EXPECT_FALSE(page.isRateLimited);
    const QJsonObject written = page.toJson();
    // QJsonObject returns its keys sorted, hence has_more first. The three optional fields are
    // left out because they have no value.
    EXPECT_EQ(written.keys(), (QStringList{QStringLiteral("has_more"), QStringLiteral("messages")}));

    MailFetchResultEntity relabelled = page.copyWith({page.messages.first().copyMailWith({.labelIds = QStringList{QStringLiteral("INBOX")}})});
    EXPECT_NE(relabelled, page);
    relabelled = page;
    // An explicit false differs from a field that was never set, so the pages must not compare
    // equal.
    relabelled.isRateLimited = false;
    EXPECT_NE(relabelled, page);

    QJsonObject noMore = json;
    noMore.remove(QStringLiteral("has_more"));
    // Unlike the optional fields, has_more is required, and a page without it is refused.
    EXPECT_THROW(MailFetchResultEntity::fromJson(noMore), TypeError);
    EXPECT_TRUE(page.toString().startsWith(QStringLiteral("MailFetchResultEntity(messages: [")));
    EXPECT_TRUE(page.toString().endsWith(QStringLiteral(", hasMore: true, nextPageToken: null, hasRecent: null, isRateLimited: null)")));
}

// Mails that share their message objects compare without their JSON being built; every
// other field of the JSON form must still tell them apart.
TEST(MailPages, MailsSharingTheirMessagesDifferByEveryOtherFieldOfTheirJson)
{
    // Each call makes a separate object, so mails built from the same pointer share it, while a
    // second call with the same id would give an equal but distinct one.
    const auto message = [](const QString &id) {
        GmailMessage made;
        made.id = id;
        made.threadId = QStringLiteral("t1");
        made.labelIds = QStringList{QStringLiteral("INBOX")};
        return std::make_shared<const GmailMessage>(made);
    };
    // This object is both the mail's own message and the last of its thread, so a mail copied from
    // it shares all its messages.
    const GmailMessagePtr head = message(QStringLiteral("m1"));
    const GmailMessagePtr older = message(QStringLiteral("m0"));
    const MailEntity mail = MailEntity::google(QStringLiteral("me@example.com"), head, QList<GmailMessagePtr>{older, head},
                                               QStringLiteral("page-2"), QStringLiteral("r-1"));
    using Change = std::function<void(MailEntity &)>;
    struct Case {
        const char *name;
        Change change;
        bool same;
    };
    // The local change time is not part of the JSON, so it must not tell two mails apart. An equal
    // message held in another object must not either, which rules out comparing by pointer alone.
    const QList<Case> cases{
        {"a copy", [](MailEntity &) {}, true},
        {"only the local change time", [](MailEntity &m) { m.localChangedAt = QDateTime::currentDateTime(); }, true},
        {"an equal message made apart",
         [](MailEntity &m) { m.gmailMessage = std::make_shared<const GmailMessage>(*m.gmailMessage); }, true},
        {"another account", [](MailEntity &m) { m.hostEmail = QStringLiteral("you@example.com"); }, false},
        {"another page token", [](MailEntity &m) { m.pageToken = QStringLiteral("page-3"); }, false},
        {"no draft id", [](MailEntity &m) { m.draftId.reset(); }, false},
        {"another provider", [](MailEntity &m) { m.type = MailEntityType::microsoft; }, false},
        {"a shorter thread", [](MailEntity &m) { m.gmailThreads = QList<GmailMessagePtr>{m.gmailMessage}; }, false},
        {"no thread", [](MailEntity &m) { m.gmailThreads.reset(); }, false},
        {"relabelled", [](MailEntity &m) { m = m.copyMailWith({.labelIds = QStringList{QStringLiteral("TRASH")}}); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MailEntity other = mail;
        c.change(other);
        EXPECT_EQ(other.hasSameJsonAs(mail), c.same);
        // Builds the full JSON as a cross-check, so the quick comparison cannot drift from what it
        // stands for.
        EXPECT_EQ(other.hasSameJsonAs(mail), other.toJson() == mail.toJson());
        MailFetchResultEntity page;
        page.messages = {mail, mail};
        MailFetchResultEntity changed = page;
        EXPECT_EQ(changed, page); // the very same list
        // Only the second entry is replaced, so the comparison has to look past an equal first
        // one. Writing through the index detaches the list, and page keeps its own.
        changed.messages[1] = other;
        EXPECT_EQ(changed == page, c.same);
    }
}

TEST(MailSmallRecords, EqualityJsonAndNames)
{
    const MailUserEntity typed{QStringLiteral("ann@example.com"), QStringLiteral("Ann"), MailEntityType::google};
    const MailUserEntity untyped{QStringLiteral("ann@example.com"), QStringLiteral("Ann"), std::nullopt};
    // The provider type is part of the comparison: one that is missing does not match one that is
    // set.
    EXPECT_NE(typed, untyped);
    EXPECT_EQ(typed, typed);
    EXPECT_EQ(qHash(typed), qHash(MailUserEntity(typed)));

    MailFileEntity file;
    file.name = QStringLiteral("a.txt");
    // The length is given explicitly, so the array holds exactly two bytes. The second must come
    // out as 255 and not as -1, so bytes are written unsigned.
    file.data = QByteArray("\x01\xff", 2);
    file.base64Data = QStringLiteral("Af8=");
    const QJsonObject fileJson = file.toJson();
    EXPECT_EQ(fileJson.keys().size(), 5);
    EXPECT_EQ(fileJson.value(QStringLiteral("data")).toArray(), (QJsonArray{1, 255}));
    EXPECT_EQ(enumToString(LocalUpdateType::updateLabel), QStringLiteral("LocalUpdateType.updateLabel"));
    // The enumerator ends in an underscore because delete is a C++ keyword. Its name is expected
    // without it.
    EXPECT_EQ(enumName(MailRightClickOptionType::delete_), QStringLiteral("delete"));
    EXPECT_EQ(commonLabelId(CommonMailLabels::pinned), QStringLiteral("STARRED"));
}
