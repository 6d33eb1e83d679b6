// The rules of the inbox list: items of mails and Slack messages, their ids and keys, the
// order, the state carried over a republish, the visible cut and the page tokens.
#include "app/features/inbox/application/inbox_items.h"
#include "tests/features/inbox/inbox_fixtures.h"
#include "tests/support/local_zone.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::inbox;
using namespace inbox_test;

namespace {

// The conversations a message can belong to in these tests: two channels and one direct
// conversation. A test that needs an unknown conversation uses an id outside this list, such as
// C9.
const QList<MessageChannelEntity> kChannels{conversation("C1", false), conversation("C2", false), conversation("D1", true)};

// Builds the item of a message that is expected to make one. The function returns a value, so it
// cannot use ASSERT: on a failure it records it and goes on with an empty item instead of
// dereferencing an empty optional.
InboxEntity chatItem(const MessageEntity &message, const StateRows &rows = {})
{
    const auto cache = membersCache();
    std::optional<InboxEntity> item = inboxItemFromChatMessage(message, rows, QStringLiteral("u"), kChannels, *cache);
    EXPECT_TRUE(item.has_value());
    return item.value_or(InboxEntity{});
}

// Names items by their source: a mail by its message id, a message by conversation and ts, as in
// D1/1757500000.000100. An item must have one of the two linked.
QStringList idsOf(const QList<InboxEntity> &items)
{
    QStringList ids;
    for (const InboxEntity &item : items)
        ids << (item.linkedMail ? item.linkedMail->messageId : item.linkedMessage->channelId + "/" + item.linkedMessage->messageId);
    return ids;
}

} // namespace

TEST(InboxItems, AMailItemCarriesItsIdsTitleAndAFreshStateRow)
{
    mail_test::SignedIn signedIn;
    // The empty subject makes the item fall back to a title of its own, while the linked mail
    // keeps the empty one.
    const MailEntity withoutSubject = mail("m1", "Tue, 9 Sep 2025 10:00:00 +0000", {"INBOX", "UNREAD"}, "7", kAccount, "");
    const InboxEntity item = inboxItemFromMail(withoutSubject, {}, QStringLiteral("u"));
    EXPECT_EQ(item.id, "mail_google_ann@example.com_m1");
    EXPECT_EQ(item.title, "(No Subject)");
    ASSERT_TRUE(item.linkedMail);
    EXPECT_EQ(item.linkedMail->title, "");
    EXPECT_EQ(item.linkedMail->fromName, "Bo");
    EXPECT_EQ(item.linkedMail->pageToken, "7");
    ASSERT_TRUE(item.config);
    EXPECT_EQ(item.config->id, "u_mail_google_m1");
    // The flag is an optional, so this checks that the row holds no answer at all. A row that held
    // false would fail here.
    EXPECT_FALSE(item.config->isRead);
    EXPECT_FALSE(isInboxItemRead(item)); // unread by its label while the row says nothing
    EXPECT_FALSE(isInboxItemDeleted(item));
}

// A ts is unique only within its conversation, so both the item id and the duplicate key have to
// contain the conversation as well. Without it the second message would vanish as a duplicate or
// take over the first one's read state.
TEST(InboxItems, TheSameTsInTwoConversationsStaysTwoItemsWithTheirOwnState)
{
    const MessageEntity first = message("C1", 1757500000, "<@UME> one");
    const MessageEntity second = message("C2", 1757500000, "<@UME> two");
    // The fields go by position: id, user, date, change time, then the read, deleted and task
    // flags and the item id. This row is marked as read and bears the id of the message in C1, so
    // the one in C2 must not find it.
    InboxConfigEntity read{chatStateRowId("u", kTeam, "C1", first.slackMessage.ts.value()), "u", QDateTime::currentDateTime(),
                           std::nullopt, true, std::nullopt, std::nullopt, std::nullopt};
    const StateRows rows = stateRowsById({read});
    const InboxEntity a = chatItem(first, rows);
    const InboxEntity b = chatItem(second, rows);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(inboxDedupeKey(a), inboxDedupeKey(b));
    EXPECT_EQ(dedupedNewestFirst({a, b}).size(), 2);
    EXPECT_TRUE(isInboxItemRead(a));
    // The second item still gets a row, one that says nothing yet.
    EXPECT_EQ(b.config->isRead, std::nullopt);
    EXPECT_EQ(a.title, "@Ann one");
}

// The former row id was made of the user and the ts alone, without team and conversation. A row
// stored that way is still found, but the item carries its state on under the present id, so a
// later write goes to the new form.
TEST(InboxItems, AStateRowStoredUnderTheFormerChatIdKeepsItsState)
{
    const MessageEntity sent = message("D1", 1757500000, "hi");
    // The true stands in the place of the deleted flag, after the change time and the read flag
    // that are left unset.
    InboxConfigEntity legacy{legacyChatStateRowId("u", sent.slackMessage.ts.value()), "u", QDateTime::currentDateTime(),
                             std::nullopt, std::nullopt, true, std::nullopt, std::nullopt};
    const InboxEntity item = chatItem(sent, stateRowsById({legacy}));
    EXPECT_EQ(item.config->id, chatStateRowId("u", kTeam, "D1", sent.slackMessage.ts.value()));
    EXPECT_TRUE(isInboxItemDeleted(item));
}

// Both lookups have to succeed before there is an item: C9 is not in kChannels, and U404 is not in
// the members cache although its conversation C1 is known.
TEST(InboxItems, AMessageOfAnUnknownConversationOrSenderMakesNoItem)
{
    const auto cache = membersCache();
    EXPECT_FALSE(inboxItemFromChatMessage(message("C9", 1757500000, "x"), {}, "u", kChannels, *cache));
    EXPECT_FALSE(inboxItemFromChatMessage(message("C1", 1757500000, "x", "U404"), {}, "u", kChannels, *cache));
}

// Tasks are found for a tile by comparing linkedTaskKey with the item's id, so the key rebuilt
// from nothing but the task's link must come out the same, for a message as well as for a mail.
TEST(InboxItems, ALinkedTaskIsFiledUnderTheIdOfItsItem)
{
    const InboxEntity item = chatItem(message("D1", 1757500000, "hi"));
    TaskEntity task;
    // A task holds its links in a shared list that cannot change. It gets a copy of the item's own
    // link, so both sides start from the same ids.
    task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>(QList<LinkedMessageEntity>{*item.linkedMessage});
    EXPECT_EQ(linkedTaskKey(task), item.id);
    mail_test::SignedIn signedIn;
    const InboxEntity mailed = inboxItemFromMail(mail("m1", "Tue, 9 Sep 2025 10:00:00 +0000"), {}, "u");
    TaskEntity fromMail;
    fromMail.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(QList<LinkedMailEntity>{*mailed.linkedMail});
    EXPECT_EQ(linkedTaskKey(fromMail), mailed.id);
}

// A source that has more pages may still deliver anything older than its oldest loaded item.
// Showing items below that point would let later pages push in between them, so the list is cut
// there.
TEST(InboxItems, TheVisibleListStopsWhereTheSlowestSourceWithMorePagesHasReached)
{
    mail_test::SignedIn signedIn;
    const auto item = [](const QString &id, const QString &time, const QString &account, std::optional<QString> token) {
        return inboxItemFromMail(mail(id, "Tue, 9 Sep 2025 " + time + ":00 +0000", {"INBOX"}, token, account), {}, "u");
    };
    // Account a has loaded down to 10:00 and b down to 14:00, both with a further page. The cut
    // falls at 14:00, the later of the two, which hides a2 until b has loaded more.
    const QList<InboxEntity> items{item("a1", "16:00", "a@x", "2"), item("a2", "10:00", "a@x", "2"),
                                   item("b1", "15:00", "b@x", "5"), item("b2", "14:00", "b@x", "5")};
    EXPECT_EQ(idsOf(visibleInboxItems(items, false)), (QStringList{"a1", "b1", "b2"}));
    // Once b has no further page it no longer holds the list back.
    QList<InboxEntity> lastOfB = items;
    // Index 3 is b2, the oldest mail of b. The newer b1 keeps its token 5, so it is the token of
    // the oldest item that tells whether a source goes on. With b finished, the cut moves to 10:00
    // and a2 appears.
    lastOfB[3] = item("b2", "14:00", "b@x", std::nullopt);
    EXPECT_EQ(idsOf(visibleInboxItems(lastOfB, false)), (QStringList{"a1", "b1", "b2", "a2"}));
}

// Mails continue from the token of their oldest loaded mail, chats from the highest page number,
// and a source whose last page is loaded has no token any more.
TEST(InboxItems, NextPageTokensFollowEachSource)
{
    mail_test::SignedIn signedIn;
    EXPECT_TRUE(mailNextPageTokens({}).isEmpty());
    // The mail of 12:00 is older than the one of 16:00, so its token page2 is the place to go on
    // from.
    const QList<InboxEntity> mails{
        inboxItemFromMail(mail("p1", "Tue, 9 Sep 2025 16:00:00 +0000", {"INBOX"}, "page1"), {}, "u"),
        inboxItemFromMail(mail("p2", "Tue, 9 Sep 2025 12:00:00 +0000", {"INBOX"}, "page2"), {}, "u")};
    EXPECT_EQ(mailNextPageTokens(mails).value(kAccount), "page2");

    QList<InboxEntity> chats;
    // The times rise with the page number, so the oldest message carries 2. Compared as texts, 9
    // would come after 10. Neither way gives the expected 10: the tokens have to be compared as
    // numbers.
    for (int page = 2; page <= 10; ++page)
        chats << chatItem(message("D1", 1757500000 + page, "hi", "U2", QString::number(page)));
    EXPECT_EQ(chatNextPageTokens(chats).value(QStringLiteral("dm") + kTeam), "10");
    // This message is older than the others and has no token. It ends the source even though the
    // messages before it still name pages.
    chats << chatItem(message("D1", 1757400000, "last page", "U2", std::nullopt));
    EXPECT_EQ(chatNextPageTokens(chats).value(QStringLiteral("dm") + kTeam), std::nullopt);
}

// When the list is built again, an item may come from a state row that is older than what the user
// sees. The change times decide whose state holds, while the mail's own contents come from the
// rebuilt item.
TEST(InboxItems, ARepublishedItemKeepsTheNewerStateOfTheShownOne)
{
    mail_test::SignedIn signedIn;
    InboxEntity shown = inboxItemFromMail(mail("m1", "Tue, 9 Sep 2025 10:00:00 +0000"), {}, "u");
    shown.config->isRead = true;
    shown.config->updatedAt = QDateTime::currentDateTime();
    // An empty suggestion is enough, since the check further down compares the pointer and not
    // what it points to.
    shown.suggestion = std::make_shared<const InboxSuggestionEntity>();
    InboxEntity rebuilt = inboxItemFromMail(mail("m1", "Tue, 9 Sep 2025 10:00:00 +0000", {"INBOX", "STARRED"}), {}, "u");
    // The map points at the shown item itself, which therefore has to outlive it.
    const QHash<QString, const InboxEntity *> byId{{shown.id, &shown}};
    // A fresh row (no change time) takes the rebuilt item as it is.
    EXPECT_EQ(mergeRepublishedItem(rebuilt, byId).config->isRead, std::nullopt);
    // Five seconds older than the shown row: the shown state wins and the item stays read.
    rebuilt.config->updatedAt = shown.config->updatedAt->addSecs(-5);
    const InboxEntity merged = mergeRepublishedItem(rebuilt, byId);
    EXPECT_EQ(merged.config->isRead, true);
    EXPECT_EQ(merged.suggestion, shown.suggestion);
    // The label exists on the rebuilt mail alone, so the merge must not simply return the shown
    // item.
    EXPECT_TRUE(merged.linkedMail->labelIds->contains("STARRED"));
    // Five seconds newer: now the rebuilt row wins, and its unset read flag replaces the shown
    // true.
    rebuilt.config->updatedAt = shown.config->updatedAt->addSecs(5);
    EXPECT_EQ(mergeRepublishedItem(rebuilt, byId).config->isRead, std::nullopt);
}

// A day is put in order within its own list: every arrangement must come out as a plain
// stable sort of the first of each duplicate would have it.
TEST(InboxItems, ADayIsNewestFirstWithTheFirstOfEachDuplicateAndTiesInArrivalOrder)
{
    const QDateTime start(QDate(2025, 9, 9), QTime(0, 0), Qt::UTC);
    // Item number n gets an id and a title of its own, so duplicates can be told apart afterwards
    // and can be recognised only by the linked mail. A negative message number leaves the item
    // with nothing linked.
    const auto item = [&](int n, int message, int minutes) {
        InboxEntity made;
        made.id = QStringLiteral("item%1").arg(n);
        made.title = QStringLiteral("arrival %1").arg(n);
        if (message >= 0) {
            LinkedMailEntity mail;
            mail.messageId = QStringLiteral("m%1").arg(message);
            mail.date = start.addSecs(minutes * 60);
            made.linkedMail = mail;
        }
        return made;
    };
    // A message's key joins its workspace, conversation and time with ':'; a key is the same
    // whichever parts it is joined from, also against a mail's id.
    const auto chatItem = [&](int n, const QString &team, const QString &channel, const QString &ts, int minutes) {
        InboxEntity made;
        made.id = QStringLiteral("chat%1").arg(n);
        made.title = QStringLiteral("arrival %1").arg(n);
        LinkedMessageEntity message;
        message.teamId = team;
        message.channelId = channel;
        message.messageId = ts;
        message.date = start.addSecs(minutes * 60);
        made.linkedMessage = message;
        return made;
    };
    // Starts from message number 0 so that a linked mail exists whose id can be replaced.
    const auto mailWithId = [&](int n, const QString &messageId, int minutes) {
        InboxEntity made = item(n, 0, minutes);
        made.linkedMail->messageId = messageId;
        return made;
    };
    // The plain form of the rule, to compare with: keep the first item of each key, then sort. An
    // item without a key is never a duplicate of another.
    const auto expected = [](const QList<InboxEntity> &items) {
        QList<InboxEntity> kept;
        QSet<QString> seen;
        for (const InboxEntity &one : items) {
            const std::optional<QString> key = inboxDedupeKey(one);
            if (key && seen.contains(*key))
                continue;
            if (key)
                seen.insert(*key);
            kept.append(one);
        }
        // The comparison must be strict for the sort to be valid. Equal dates then count as
        // equivalent, and the stable sort leaves them in arrival order.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const InboxEntity &a, const InboxEntity &b) { return inboxItemDate(a) > inboxItemDate(b); });
        QStringList titles;
        for (const InboxEntity &one : kept)
            titles << one.title;
        return titles;
    };
    struct Case {
        const char *name;
        QList<InboxEntity> items;
    };
    QList<InboxEntity> scattered;
    quint32 seed = 7;
    for (int n = 0; n < 60; ++n) {
        // A fixed seed gives the same list on each run, and the unsigned product wraps around in a
        // defined way.
        seed = seed * 1103515245u + 12345u;
        // Some duplicates (a message seen again), equal times, and items with nothing linked.
        const int message = n % 11 == 10 ? -1 : int(seed >> 8) % 45;
        // Of the 60 items, n = 10, 21, 32, 43 and 54 have nothing linked. The other 55 share 45
        // message numbers and 20 minutes, so repeated messages and equal times must both occur.
        // The shifts keep the values within an int, hence never negative.
        scattered << item(n, message, int(seed >> 16) % 20);
    }
    QList<InboxEntity> reversed;
    for (int n = 0; n < 12; ++n)
        reversed << item(n, n, n);
    QList<InboxEntity> sorted;
    for (int n = 0; n < 12; ++n)
        sorted << item(n, n, 100 - n);
    // With one message for all items, the first to arrive stays, at minute 5, although the second
    // is newer at minute 9. In the last case chats 2 and 3 split their parts differently, yet both
    // join to T1:C1:1:.0, while the mail ending in 1.0x differs from chat 6 by its last letter
    // alone.
    const Case cases[] = {
        {"nothing", {}},
        {"in order already", sorted},
        {"oldest first", reversed},
        {"scattered with duplicates, ties and unlinked items", scattered},
        {"every item the same message", {item(0, 1, 5), item(1, 1, 9), item(2, 1, 1)}},
        {"messages and mails whose keys join alike",
         {chatItem(0, "T1", "C1", "1.0", 3), chatItem(1, "T1", "C1", "1.0", 8), chatItem(2, "T1:C1", "1", ".0", 1),
          chatItem(3, "T1", "C1:1", ".0", 6), mailWithId(4, "T1:C1:1.0", 9), chatItem(5, "T1", "C1", "2.0", 3),
          chatItem(6, "T1", "C2", "1.0", 4), mailWithId(7, "T1:C2:1.0x", 2)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList titles;
        for (const InboxEntity &one : dedupedNewestFirst(c.items))
            titles << one.title;
        EXPECT_EQ(titles, expected(c.items));
    }
}

// An item's date is its mail's or message's instant with the local offset of that instant,
// also at the instants around a change of the clock (some of which fall inside an hour, by
// half an hour) and after the zone changed.
TEST(InboxItems, ItemDatesKeepTheInstantWithTheLocalOffsetOfItsMomentAroundClockChanges)
{
    mail_test::SignedIn signedIn;
    const auto cache = membersCache();
    // The first zone comes again at the end, after others have been in use, so an offset
    // remembered from an earlier zone would show. UTC covers the offset of zero.
    const struct {
        const char *zone;
        QDateTime change; // in UTC
    } cases[] = {
        {"Europe/Berlin", QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC)},
        {"Europe/Berlin", QDateTime(QDate(2025, 10, 26), QTime(1, 0), Qt::UTC)},
        {"Australia/Lord_Howe", QDateTime(QDate(2025, 4, 5), QTime(15, 0), Qt::UTC)},
        {"Australia/Lord_Howe", QDateTime(QDate(2025, 10, 4), QTime(15, 30), Qt::UTC)},
        {"America/St_Johns", QDateTime(QDate(2025, 3, 9), QTime(5, 30), Qt::UTC)},
        {"UTC", QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC)},
        {"Europe/Berlin", QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC)},
    };
    for (const auto &c : cases) {
        // Lives until the end of the case, so the local times below are worked out while this zone
        // is in place.
        test::LocalZone zone(c.zone);
        // Thirty-one instants, from two and a half hours before the change to as long after it,
        // with the change itself at 0.
        for (int minutes = -150; minutes <= 150; minutes += 10) {
            const QDateTime at = c.change.addSecs(minutes * 60);
            SCOPED_TRACE(std::string(c.zone) + " " + at.toString(Qt::ISODate).toStdString());
            // Made from the instant and not from a clock reading, because a reading can name two
            // instants: in Berlin 02:30 on 26 October 2025 comes at 00:30 and again at 01:30 UTC.
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(at.toMSecsSinceEpoch(), Qt::LocalTime);
            const InboxEntity mailItem = inboxItemFromMail(mail("m", at.toString(Qt::RFC2822Date)), {}, "u");
            const std::optional<InboxEntity> chatItem = inboxItemFromChatMessage(
                message("C1", at.toSecsSinceEpoch(), "hi"), {}, "u", kChannels, *cache);
            ASSERT_TRUE(chatItem);
            for (const QDateTime &date : {mailItem.linkedMail->date, chatItem->linkedMessage->date}) {
                // The message's ts ends in .000100, which is 100 microseconds. That is below the
                // millisecond a QDateTime holds, so the message also matches exactly.
                EXPECT_EQ(date.toMSecsSinceEpoch(), at.toMSecsSinceEpoch());
                EXPECT_EQ(date.offsetFromUtc(), local.offsetFromUtc());
                // Qt turns a fixed offset of zero into plain UTC, so the expected kind of time
                // depends on the offset.
                EXPECT_EQ(date.timeSpec(), local.offsetFromUtc() == 0 ? Qt::UTC : Qt::OffsetFromUTC);
                EXPECT_EQ(date, withFixedOffset(local));
            }
            EXPECT_EQ(mailItem.config->dateTime.offsetFromUtc(), local.offsetFromUtc());
        }
    }
}

// The title of a message names its members and groups as the workspace's lists do.
TEST(InboxItems, AMessageTitleNamesTheMembersAndGroupsItMentions)
{
    const auto cache = membersCache();
    // A member listed again under another name keeps the first.
    cache->appendMembers({MessageMemberEntity{slackMessageMemberEntityFromJson(
        QJsonObject{{"id", "U2"}, {"name", "Other"}, {"profile", QJsonObject{{"display_name", "Other"}}}})}});
    // A group is mentioned with the same marks as a member, so the title has to look in both
    // lists. It shows the group's handle.
    cache->appendGroups({MessageGroupEntity{slackMessageGroupEntityFromJson(
        QJsonObject{{"id", "S1"}, {"handle", "design"}, {"users", QJsonArray{kMe}}})}});
    // An id that neither list knows stays as it is after the @, and the escaped signs of Slack's
    // text are turned back into characters.
    const struct {
        const char *text;
        const char *title;
    } cases[] = {
        {"<@UME> and <@U2>", "@Ann and @Bo"},
        {"<@S1> asks", "@design asks"},
        {"<@U9> is unknown", "@U9 is unknown"},
        {"a &gt; b &amp; c", "a > b & c"},
        {"plain words", "plain words"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The default sender U2 and the conversation D1 are both known, as they must be for an
        // item to be made at all.
        const std::optional<InboxEntity> item
            = inboxItemFromChatMessage(message("D1", 1757500000, c.text), {}, "u", kChannels, *cache);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->title, QString::fromUtf8(c.title));
    }
}
