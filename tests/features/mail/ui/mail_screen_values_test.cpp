#include "../mail_fixtures.h"

#include "app/features/mail/ui/details/mail_details_screen.h"
#include "app/features/mail/ui/list/mail_context_menu.h"
#include "app/features/mail/ui/list/mail_row.h"
#include "app/features/mail/ui/tab/mail_label_sidebar.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::mail_ui;
using namespace mail_test;

namespace {

MailLabelEntity gmailLabel(const QString &id, qint64 total, qint64 unread, const QString &name = {})
{
    GmailLabel label;
    label.id = id;
    label.name = name.isEmpty() ? id : name;
    label.messagesTotal = total;
    label.messagesUnread = unread;
    return MailLabelEntity{label, std::nullopt};
}

MailLabelEntity outlookFolder(const QString &wellKnown, const QString &display, qint64 total, qint64 unread)
{
    OutlookMailFolderEntity folder;
    folder.id = QStringLiteral("f-") + wellKnown;
    folder.displayName = display;
    folder.wellKnownName = wellKnown;
    folder.totalItemCount = total;
    folder.unreadItemCount = unread;
    return MailLabelEntity{std::nullopt, folder};
}

const ui::SidebarItem *find(const QList<ui::SidebarItem> &items, const QString &key)
{
    for (const ui::SidebarItem &item : items) {
        if (item.key == key)
            return &item;
        if (const ui::SidebarItem *inner = find(item.children, key))
            return inner;
    }
    return nullptr;
}

MailEntity mail(const QString &id, const QStringList &labels, const QString &from = QStringLiteral("Ann <ann@example.com>"),
                const QString &to = QStringLiteral("me@example.com"))
{
    return gmailEntry(gmailMessage(id, {{"From", from}, {"To", to}, {"Subject", "Hi"}}, labels));
}

} // namespace

TEST(MailSidebarItems, SumsEachEntrysCountAsItsLabelCounts)
{
    const MailLabelsByAccount labels{
        {"a@example.com", {gmailLabel("INBOX", 10, 3), gmailLabel("STARRED", 2, 1), gmailLabel("IMPORTANT", 9, 4, "IMPORTANT"),
                           gmailLabel("UNREAD", 7, 7), gmailLabel("SENT", 5, 0), gmailLabel("TRASH", 6, 1)}},
        {"b@example.com", {gmailLabel("INBOX", 8, 4), gmailLabel("STARRED", 1, 0)}},
        {"c@example.com", {outlookFolder("deleteditems", "Deleted Items", 3, 2), outlookFolder("inbox", "Inbox", 4, 1)}},
    };
    const QList<ui::SidebarItem> items = mailSidebarItems(labels);
    struct Case {
        const char *key;
        const char *title;
        std::optional<int> count;
    };
    const Case cases[] = {
        {"INBOX", "Inbox", std::nullopt},            // never counted
        {"UNREAD", "Unread", 3 + 4 + 1},             // every inbox's unread
        {"STARRED", "Pinned", 3},                    // totals
        {"SENT", "Sent", std::nullopt},              // unread: none
        {"TRASH", "Trash", 1 + 2},                   // unread, Outlook's deleted items included
        {"ALL", "All Mail", std::nullopt},
        {"a@example.comSTARRED", "Pinned", 2},       // a Gmail STARRED label reads "Pinned", its total
        {"a@example.comIMPORTANT", "Important", 4},  // other labels their unread count
        {"a@example.comUNREAD", "Unread", std::nullopt},
        {"c@example.comTRASH", "Trash", 3},          // "deleteditems" is the trash, its total
        {"b@example.comINBOX", "Inbox", 4},
    };
    for (const Case &c : cases) {
        const ui::SidebarItem *item = find(items, QString::fromLatin1(c.key));
        ASSERT_TRUE(item) << c.key;
        EXPECT_EQ(item->shownTitle(), QString::fromLatin1(c.title)) << c.key;
        EXPECT_EQ(item->badgeCount, c.count) << c.key;
    }
    // Five entries, "More", then a group per account in the map's order.
    QStringList top;
    for (const ui::SidebarItem &item : items)
        top << item.key;
    EXPECT_EQ(top, (QStringList{"INBOX", "UNREAD", "STARRED", "DRAFT", "SENT", "More", "a@example.com", "b@example.com", "c@example.com"}));
    // An entry's key tells its account and label; the same label of two accounts stays apart.
    EXPECT_EQ(mailSidebarSelection(labels, "b@example.comINBOX"), std::make_pair(std::optional<QString>("b@example.com"), QString("INBOX")));
    EXPECT_EQ(mailSidebarSelection(labels, "SPAM"), std::make_pair(std::optional<QString>(), QString("SPAM")));
}

TEST(MailContextMenu, OffersTheItemsOfTheLabelAndTheTargets)
{
    const MailEntity inbox = mail("m1", {"INBOX", "UNREAD"});
    const MailEntity other = mail("m2", {"INBOX"});
    // Addressed to someone besides the account: Reply All is offered.
    const MailEntity shared = mail("m4", {"INBOX"}, "Ann <ann@example.com>", "ME@example.com, bo@example.com");
    MailEntity outlook = MailEntity::microsoft("me@example.com", std::make_shared<const OutlookMessageEntity>());
    using Item = MailRightClickOptionType;
    struct Case {
        const char *label;
        QList<MailEntity> targets;
        QList<Item> items;
    };
    const Case cases[] = {
        {"INBOX", {inbox}, {Item::reply, Item::forward, Item::read, Item::pin, Item::createTask, Item::archive, Item::delete_, Item::spam}},
        {"INBOX", {shared}, {Item::reply, Item::replyAll, Item::forward, Item::read, Item::pin, Item::createTask, Item::archive,
                             Item::delete_, Item::spam}},
        {"INBOX", {shared, inbox, other}, {Item::read, Item::pin, Item::archive, Item::delete_, Item::spam}},
        {"SENT", {inbox, other}, {Item::read, Item::pin, Item::archive, Item::delete_}},
        {"SENT", {shared}, {Item::reply, Item::replyAll, Item::forward, Item::read, Item::pin, Item::createTask, Item::archive,
                            Item::delete_}},
        {"DRAFT", {inbox}, {Item::delete_}},
        {"DRAFT", {shared}, {Item::delete_}},
        {"SPAM", {inbox}, {Item::reply, Item::forward, Item::archive, Item::delete_, Item::spam}},
        {"SPAM", {inbox, other}, {Item::archive, Item::delete_, Item::spam}},
        {"TRASH", {shared}, {Item::reply, Item::replyAll, Item::forward, Item::delete_, Item::spam, Item::untrash}},
        {"TRASH", {inbox, other}, {Item::delete_, Item::spam, Item::untrash}},
        // Outlook keeps what it deletes from the trash and spam: no "Delete forever" there.
        {"TRASH", {outlook}, {Item::reply, Item::forward, Item::spam, Item::untrash}},
        {"trash", {inbox}, {Item::reply, Item::forward, Item::delete_, Item::spam, Item::untrash}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mailContextMenuItems(QString::fromLatin1(c.label), c.targets), c.items) << c.label;

    EXPECT_EQ(mailMenuItemTitle(Item::read, {inbox}, "INBOX"), QStringLiteral("Mark as read"));
    EXPECT_EQ(mailMenuItemTitle(Item::read, {other}, "INBOX"), QStringLiteral("Mark as unread"));
    EXPECT_EQ(mailMenuItemTitle(Item::delete_, {inbox}, "TRASH"), QStringLiteral("Delete forever"));
    const MailEntity spam = mail("m3", {"SPAM"});
    EXPECT_EQ(mailMenuItemTitle(Item::spam, {spam}, "SPAM"), QStringLiteral("Not spam"));
    EXPECT_FALSE(isDestructiveMenuItem(Item::spam, {spam}, "SPAM"));
    EXPECT_TRUE(isDestructiveMenuItem(Item::spam, {inbox}, "INBOX"));
    const std::pair<Item, const char *> titles[] = {
        {Item::reply, "Reply"}, {Item::replyAll, "Reply All"}, {Item::forward, "Forward"}, {Item::createTask, "Create task"}};
    for (const auto &[item, title] : titles) {
        EXPECT_EQ(mailMenuItemTitle(item, {inbox}, "INBOX"), QString::fromLatin1(title));
        EXPECT_FALSE(isDestructiveMenuItem(item, {inbox}, "INBOX")) << title;
    }
}

TEST(MailRow, TheSenderLineFollowsTheLabelAndTheThread)
{
    GmailMessage a = gmailMessage("a1", {{"From", "\"Ann Lee\" <ann@example.com>"}}, {"INBOX"});
    GmailMessage b = gmailMessage("b1", {{"From", "bo@example.com"}}, {"INBOX"});
    GmailMessage mine = gmailMessage("c1", {{"From", "Me <me@example.com>"}}, {"SENT"});
    GmailMessage again = gmailMessage("a2", {{"From", "Ann Lee <ann@example.com>"}}, {"INBOX"});
    EXPECT_EQ(mailRowSenderText(gmailEntry(again, {a, b, mine, again}), "INBOX"), QStringLiteral("Ann Lee, bo@example.com, me"));
    EXPECT_EQ(mailRowSenderText(gmailEntry(mine, {mine, mine}), "INBOX"), QStringLiteral("me"));
    const MailEntity noTo = gmailEntry(gmailMessage("s1", {{"From", "me@example.com"}}, {"SENT"}));
    EXPECT_EQ(mailRowSenderText(noTo, "SENT"), QStringLiteral("To: "));
    EXPECT_EQ(mailRowSenderText(noTo, "DRAFT"), QStringLiteral("(No Recipients)"));

    const MailRowTexts one = mailRowTexts(gmailEntry(a, {a}), "INBOX", {});
    EXPECT_EQ(one.threadSize, 1);
    const MailRowTexts two = mailRowTexts(gmailEntry(b, {a, b}), "INBOX", {});
    EXPECT_EQ(two.threadSize, 2);
    const MailRowTexts empty = mailRowTexts(gmailEntry(gmailMessage("e1", {}, {"INBOX"})), "INBOX", {});
    EXPECT_EQ(empty.subject, QStringLiteral("(No Subject)"));
    EXPECT_EQ(empty.preview, QStringLiteral("(No Content)"));
    EXPECT_EQ(empty.date, QString());
}

TEST(MailAttachments, NamesFromOutsideBecomeBaseNames)
{
    const std::pair<const char *, const char *> cases[] = {
        {"report.pdf", "report.pdf"},         {"../../.bashrc", ".bashrc"},   {"/etc/passwd", "passwd"},
        {"C:\\Users\\x\\evil.exe", "evil.exe"}, {"..", "attachment"},         {"dir/", "attachment"},
        {"a\nb.txt", "ab.txt"},               {"", "attachment"},
    };
    for (const auto &[name, base] : cases)
        EXPECT_EQ(attachmentBaseName(QString::fromLatin1(name)), QString::fromLatin1(base)) << name;
}
