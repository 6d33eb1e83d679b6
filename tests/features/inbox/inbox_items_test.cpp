// The rules of the inbox list: items of mails and Slack messages, their ids and keys, the
// order, the state carried over a republish, the visible cut and the page tokens.
#include "app/features/inbox/application/inbox_items.h"
#include "tests/features/inbox/inbox_fixtures.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::inbox;
using namespace inbox_test;

namespace {

const QList<MessageChannelEntity> kChannels{conversation("C1", false), conversation("C2", false), conversation("D1", true)};

InboxEntity chatItem(const MessageEntity &message, const StateRows &rows = {})
{
    const auto cache = membersCache();
    std::optional<InboxEntity> item = inboxItemFromChatMessage(message, rows, QStringLiteral("u"), kChannels, *cache);
    EXPECT_TRUE(item.has_value());
    return item.value_or(InboxEntity{});
}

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
    EXPECT_FALSE(item.config->isRead);
    EXPECT_FALSE(isInboxItemRead(item)); // unread by its label while the row says nothing
    EXPECT_FALSE(isInboxItemDeleted(item));
}

TEST(InboxItems, TheSameTsInTwoConversationsStaysTwoItemsWithTheirOwnState)
{
    const MessageEntity first = message("C1", 1757500000, "<@UME> one");
    const MessageEntity second = message("C2", 1757500000, "<@UME> two");
    InboxConfigEntity read{chatStateRowId("u", kTeam, "C1", first.slackMessage.ts.value()), "u", QDateTime::currentDateTime(),
                           std::nullopt, true, std::nullopt, std::nullopt, std::nullopt};
    const StateRows rows = stateRowsById({read});
    const InboxEntity a = chatItem(first, rows);
    const InboxEntity b = chatItem(second, rows);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(inboxDedupeKey(a), inboxDedupeKey(b));
    EXPECT_EQ(dedupedNewestFirst({a, b}).size(), 2);
    EXPECT_TRUE(isInboxItemRead(a));
    EXPECT_EQ(b.config->isRead, std::nullopt);
    EXPECT_EQ(a.title, "@Ann one");
}

TEST(InboxItems, AStateRowStoredUnderTheFormerChatIdKeepsItsState)
{
    const MessageEntity sent = message("D1", 1757500000, "hi");
    InboxConfigEntity legacy{legacyChatStateRowId("u", sent.slackMessage.ts.value()), "u", QDateTime::currentDateTime(),
                             std::nullopt, std::nullopt, true, std::nullopt, std::nullopt};
    const InboxEntity item = chatItem(sent, stateRowsById({legacy}));
    EXPECT_EQ(item.config->id, chatStateRowId("u", kTeam, "D1", sent.slackMessage.ts.value()));
    EXPECT_TRUE(isInboxItemDeleted(item));
}

TEST(InboxItems, AMessageOfAnUnknownConversationOrSenderMakesNoItem)
{
    const auto cache = membersCache();
    EXPECT_FALSE(inboxItemFromChatMessage(message("C9", 1757500000, "x"), {}, "u", kChannels, *cache));
    EXPECT_FALSE(inboxItemFromChatMessage(message("C1", 1757500000, "x", "U404"), {}, "u", kChannels, *cache));
}

TEST(InboxItems, ALinkedTaskIsFiledUnderTheIdOfItsItem)
{
    const InboxEntity item = chatItem(message("D1", 1757500000, "hi"));
    TaskEntity task;
    task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>(QList<LinkedMessageEntity>{*item.linkedMessage});
    EXPECT_EQ(linkedTaskKey(task), item.id);
    mail_test::SignedIn signedIn;
    const InboxEntity mailed = inboxItemFromMail(mail("m1", "Tue, 9 Sep 2025 10:00:00 +0000"), {}, "u");
    TaskEntity fromMail;
    fromMail.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(QList<LinkedMailEntity>{*mailed.linkedMail});
    EXPECT_EQ(linkedTaskKey(fromMail), mailed.id);
}

TEST(InboxItems, TheVisibleListStopsWhereTheSlowestSourceWithMorePagesHasReached)
{
    mail_test::SignedIn signedIn;
    const auto item = [](const QString &id, const QString &time, const QString &account, std::optional<QString> token) {
        return inboxItemFromMail(mail(id, "Tue, 9 Sep 2025 " + time + ":00 +0000", {"INBOX"}, token, account), {}, "u");
    };
    const QList<InboxEntity> items{item("a1", "16:00", "a@x", "2"), item("a2", "10:00", "a@x", "2"),
                                   item("b1", "15:00", "b@x", "5"), item("b2", "14:00", "b@x", "5")};
    EXPECT_EQ(idsOf(visibleInboxItems(items, false)), (QStringList{"a1", "b1", "b2"}));
    // Once b has no further page it no longer holds the list back.
    QList<InboxEntity> lastOfB = items;
    lastOfB[3] = item("b2", "14:00", "b@x", std::nullopt);
    EXPECT_EQ(idsOf(visibleInboxItems(lastOfB, false)), (QStringList{"a1", "b1", "b2", "a2"}));
}

TEST(InboxItems, NextPageTokensFollowEachSource)
{
    mail_test::SignedIn signedIn;
    EXPECT_TRUE(mailNextPageTokens({}).isEmpty());
    const QList<InboxEntity> mails{
        inboxItemFromMail(mail("p1", "Tue, 9 Sep 2025 16:00:00 +0000", {"INBOX"}, "page1"), {}, "u"),
        inboxItemFromMail(mail("p2", "Tue, 9 Sep 2025 12:00:00 +0000", {"INBOX"}, "page2"), {}, "u")};
    EXPECT_EQ(mailNextPageTokens(mails).value(kAccount), "page2");

    QList<InboxEntity> chats;
    for (int page = 2; page <= 10; ++page)
        chats << chatItem(message("D1", 1757500000 + page, "hi", "U2", QString::number(page)));
    EXPECT_EQ(chatNextPageTokens(chats).value(QStringLiteral("dm") + kTeam), "10");
    chats << chatItem(message("D1", 1757400000, "last page", "U2", std::nullopt));
    EXPECT_EQ(chatNextPageTokens(chats).value(QStringLiteral("dm") + kTeam), std::nullopt);
}

TEST(InboxItems, ARepublishedItemKeepsTheNewerStateOfTheShownOne)
{
    mail_test::SignedIn signedIn;
    InboxEntity shown = inboxItemFromMail(mail("m1", "Tue, 9 Sep 2025 10:00:00 +0000"), {}, "u");
    shown.config->isRead = true;
    shown.config->updatedAt = QDateTime::currentDateTime();
    shown.suggestion = std::make_shared<const InboxSuggestionEntity>();
    InboxEntity rebuilt = inboxItemFromMail(mail("m1", "Tue, 9 Sep 2025 10:00:00 +0000", {"INBOX", "STARRED"}), {}, "u");
    const QHash<QString, const InboxEntity *> byId{{shown.id, &shown}};
    // A fresh row (no change time) takes the rebuilt item as it is.
    EXPECT_EQ(mergeRepublishedItem(rebuilt, byId).config->isRead, std::nullopt);
    rebuilt.config->updatedAt = shown.config->updatedAt->addSecs(-5);
    const InboxEntity merged = mergeRepublishedItem(rebuilt, byId);
    EXPECT_EQ(merged.config->isRead, true);
    EXPECT_EQ(merged.suggestion, shown.suggestion);
    EXPECT_TRUE(merged.linkedMail->labelIds->contains("STARRED"));
    rebuilt.config->updatedAt = shown.config->updatedAt->addSecs(5);
    EXPECT_EQ(mergeRepublishedItem(rebuilt, byId).config->isRead, std::nullopt);
}
