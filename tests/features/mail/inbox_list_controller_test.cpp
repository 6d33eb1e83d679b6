/*
 * Drives InboxListController through a provider container and checks the items it makes from
 * mails. A test sets the user and filters on inboxMailUserProvider, hands mails to
 * addIncomingMails or a whole list to setInboxList, and reads the result from
 * inboxListControllerProvider. The accounts and the user must be in place before the first batch,
 * since the filter and the item's config come from them; the fixture's constructor sees to both.
 * Loops over cases share one container, so they force an empty list in before each case.
 */
#include "mail_fixtures.h"

#include "app/features/mail/application/inbox_list_controller.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
const QString kBo = QStringLiteral("bo@example.com");

// A null subject leaves the Subject header out altogether, which is not the same as an empty one.
// The thread id is "t" plus the mail's id, so m1 lies in thread tm1, and the snippet holds an
// entity so that its decoding can be seen.
MailEntity mailOf(const QString &account, const QString &id, const QStringList &labels, const QDateTime &at,
                  const QString &subject = QStringLiteral("Quarterly plan"))
{
    Headers headers{{"From", "Tom Berg <tom@example.com>"}, {"Date", at.toString(Qt::RFC2822Date)}};
    if (!subject.isNull())
        headers << std::pair{QStringLiteral("Subject"), subject};
    GmailMessage message = gmailMessage(id, headers, labels, "t" + id);
    message.snippet = QStringLiteral("Numbers &amp; dates for Q4");
    return gmailEntry(message, {message}, account);
}

class InboxListTest : public ::testing::Test {
protected:
    // Ann is listed before Bo, and the order matters: when a batch spans accounts, the first one
    // in this list gives the filter.
    InboxListTest()
        : access(std::make_shared<MailAccounts>(QList<IntegrationAccount>{gmailAccount(kAnn), gmailAccount(kBo)}))
    {
        container.notifier(accountAccessProvider)->setAccess(access);
        container.notifier(inboxMailUserProvider)->setUser({QStringLiteral("user-7"), {}});
    }
    std::shared_ptr<InboxListController> inbox() { return container.notifier(inboxListControllerProvider); }
    QStringList ids()
    {
        QStringList out;
        for (const inbox::InboxEntity &item : container.read(inboxListControllerProvider).inboxes)
            out << item.linkedMail->messageId;
        return out;
    }
    void filter(const QString &account, MailInboxFilterKind kind, QStringList labels = {})
    {
        // The user is read, changed as a copy and set back whole, so the filters of other accounts
        // stay as they were.
        InboxMailUser user = container.read(inboxMailUserProvider);
        user.filters.types.insert(account, kind);
        user.filters.labelIds.insert(account, labels);
        container.notifier(inboxMailUserProvider)->setUser(user);
    }

    SignedIn signedIn;
    std::shared_ptr<MailAccounts> access;
    state::ProviderContainer container;
    const QDateTime now = QDateTime::currentDateTime();
};

} // namespace

// Under "all" and "labels" a batch is all or nothing: m0 is not added when m1 beside it does not
// qualify. With no filter set, each mail is judged alone, so m0 goes in and the archived m1 stays
// out.
TEST_F(InboxListTest, TheAccountsFilterDecidesWhetherABatchAddsAnything)
{
    struct Case {
        const char *name;
        std::optional<MailInboxFilterKind> kind;
        QStringList filterLabels;
        QList<QStringList> batch; // labels of each mail
        QStringList expected;
    };
    using K = MailInboxFilterKind;
    const std::vector<Case> cases{
        {"unset: the inbox mail only", std::nullopt, {}, {{"INBOX"}, {"Label_1"}}, {"m0"}},
        {"all: an archived mail stops the batch", K::all, {}, {{"INBOX"}, {"Label_1"}}, {}},
        {"all: every mail in the inbox", K::all, {}, {{"INBOX"}, {"INBOX", "UNREAD"}}, {"m0", "m1"}},
        {"none: never", K::none, {}, {{"INBOX"}}, {}},
        {"labels: every mail carries one", K::withSpecificLabels, {"Label_1", "Label_2"}, {{"INBOX", "Label_1"}, {"INBOX", "Label_2"}}, {"m0", "m1"}},
        {"labels: one mail carries none", K::withSpecificLabels, {"Label_1"}, {{"INBOX", "Label_1"}, {"INBOX"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InboxMailUser user{QStringLiteral("user-7"), {}};
        // Without a kind the account gets no filter entry at all, which behaves differently from
        // an entry of none.
        if (c.kind) {
            user.filters.types.insert(kAnn, *c.kind);
            user.filters.labelIds.insert(kAnn, c.filterLabels);
        }
        container.notifier(inboxMailUserProvider)->setUser(user);
        // The true forces the empty list in, so an item of the previous case cannot count as an
        // existing one.
        inbox()->setInboxList({}, std::nullopt, true, QDate::currentDate());
        QList<MailEntity> batch;
        for (const QStringList &labels : c.batch)
            batch << mailOf(kAnn, QStringLiteral("m%1").arg(batch.size()), labels, now);
        inbox()->addIncomingMails(batch);
        EXPECT_EQ(ids(), c.expected);
    }
}

// The order of the connected accounts decides, not that of the mails: in the second batch Ann's
// mail comes last, yet her "none" keeps Bo's b2 out as well.
TEST_F(InboxListTest, TheFirstConnectedAccountOfTheBatchGivesTheFilter)
{
    filter(kAnn, MailInboxFilterKind::none);
    inbox()->addIncomingMails({mailOf(kBo, "b1", {"INBOX"}, now)});
    EXPECT_EQ(ids(), QStringList{"b1"});
    // Ann's account comes first among the connected ones, so her filter decides.
    inbox()->addIncomingMails({mailOf(kBo, "b2", {"INBOX"}, now), mailOf(kAnn, "a1", {"INBOX"}, now)});
    EXPECT_EQ(ids(), QStringList{"b1"});
    // A batch of no connected account adds nothing.
    inbox()->addIncomingMails({mailOf("eve@example.com", "e1", {"INBOX"}, now)});
    EXPECT_EQ(ids(), QStringList{"b1"});
}

TEST_F(InboxListTest, OnlyInboxMailsOfTheShownDayBecomeItems)
{
    inbox()->addIncomingMails({mailOf(kAnn, "yesterday", {"INBOX"}, now.addDays(-1)), mailOf(kAnn, "today", {"INBOX"}, now)});
    EXPECT_EQ(ids(), QStringList{"today"});
}

TEST_F(InboxListTest, AnItemIsMadeFromTheMail)
{
    MailEntity pinned = mailOf(kAnn, "m1", {"INBOX", "STARRED"}, now);
    inbox()->addIncomingMails({pinned, mailOf(kAnn, "m2", {"INBOX"}, now, QString())});
    const QList<inbox::InboxEntity> items = container.read(inboxListControllerProvider).inboxes;
    ASSERT_EQ(items.size(), 2);
    const inbox::InboxEntity &item = items.at(0);
    // The item's id carries the account's address, whereas the config's id below starts with the
    // user's id and has no address.
    EXPECT_EQ(item.id, "mail_google_ann@example.com_m1");
    EXPECT_EQ(item.title, "Quarterly plan");
    EXPECT_EQ(item.description, "Numbers & dates for Q4");
    EXPECT_TRUE(item.isPinned);
    EXPECT_EQ(item.linkedMail->fromName, "Tom Berg");
    EXPECT_EQ(item.linkedMail->hostMail, kAnn);
    EXPECT_EQ(item.linkedMail->threadId, "tm1");
    EXPECT_EQ(item.linkedMail->labelIds, (QStringList{"INBOX", "STARRED"}));
    EXPECT_TRUE(item.linkedMail->encrypted);
    EXPECT_EQ(item.config.id, "user-7_mail_google_m1");
    EXPECT_EQ(item.config.userId, "user-7");
    // The mail has no UNREAD label and the item still counts as unread: the read state is the
    // item's own and is not taken from the labels.
    EXPECT_FALSE(item.config.isRead);

    // The placeholder for a missing subject stands only in the item's title; the linked mail keeps
    // an empty one.
    EXPECT_EQ(items.at(1).title, "(No Subject)");
    EXPECT_EQ(items.at(1).linkedMail->title, "");
}

TEST_F(InboxListTest, AMailThatHasAnItemKeepsItsStateAndMovesToTheEnd)
{
    inbox()->addIncomingMails({mailOf(kAnn, "m1", {"INBOX"}, now), mailOf(kAnn, "m2", {"INBOX"}, now)});
    inbox::InboxListEntity list = container.read(inboxListControllerProvider);
    // The state is set on a copy of the list, so it takes effect only once setInboxList puts that
    // copy back.
    list.inboxes[0].config.isRead = true;
    list.inboxes[0].config.taskId = QStringLiteral("task-1");
    inbox()->setInboxList(list, std::nullopt, true, QDate::currentDate());

    // What comes from the mail, such as the title, is replaced. The item's read state and task
    // stay, even though the incoming mail carries UNREAD.
    inbox()->addIncomingMails({mailOf(kAnn, "m1", {"INBOX", "UNREAD"}, now, "Quarterly plan v2")});
    const QList<inbox::InboxEntity> items = container.read(inboxListControllerProvider).inboxes;
    ASSERT_EQ(ids(), (QStringList{"m2", "m1"}));
    EXPECT_EQ(items.at(1).title, "Quarterly plan v2");
    EXPECT_TRUE(items.at(1).config.isRead);
    EXPECT_EQ(items.at(1).config.taskId, "task-1");
}

TEST_F(InboxListTest, MailActionsChangeTheItemsOfTheirThreads)
{
    struct Case {
        const char *name;
        std::function<void(InboxListController &)> change;
        QStringList expectedIds;
        QStringList labelsOfM1;
        bool pinnedM1;
    };
    // m1 starts with INBOX and STARRED. Pinning appends a star without looking for one, hence two
    // of them. Marking as read finds no UNREAD to take away and leaves the labels as they are.
    const std::vector<Case> cases{
        {"removed", [](auto &c) { c.removeInboxItemsOfThreads({"tm1"}); }, {"m2"}, {}, false},
        {"pinned twice keeps both stars", [](auto &c) { c.pinInboxItems({"tm1"}); }, {"m1", "m2"}, {"INBOX", "STARRED", "STARRED"}, true},
        {"unpinned drops every star", [](auto &c) { c.unpinInboxItems({"tm1"}); }, {"m1", "m2"}, {"INBOX"}, false},
        {"unread", [](auto &c) { c.markInboxItemsUnread({"tm1"}); }, {"m1", "m2"}, {"INBOX", "STARRED", "UNREAD"}, true},
        {"read", [](auto &c) { c.markInboxItemsRead({"tm1"}); }, {"m1", "m2"}, {"INBOX", "STARRED"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        inbox()->setInboxList({}, std::nullopt, true, QDate::currentDate());
        inbox()->addIncomingMails({mailOf(kAnn, "m1", {"INBOX", "STARRED"}, now), mailOf(kAnn, "m2", {"INBOX"}, now)});
        c.change(*inbox());
        EXPECT_EQ(ids(), c.expectedIds);
        const QList<inbox::InboxEntity> items = container.read(inboxListControllerProvider).inboxes;
        // After the removal m2 is the only item, so there is no m1 to compare and no second item
        // to index.
        if (c.expectedIds.first() != "m1")
            continue;
        EXPECT_EQ(items.at(0).linkedMail->labelIds, c.labelsOfM1);
        EXPECT_EQ(items.at(0).isPinned, c.pinnedM1);
        EXPECT_EQ(items.at(1).linkedMail->labelIds, QStringList{"INBOX"});
        EXPECT_FALSE(items.at(1).isPinned);
    }
}

TEST_F(InboxListTest, AListOfAnotherDayIsDroppedUnlessForced)
{
    inbox()->addIncomingMails({mailOf(kAnn, "m1", {"INBOX"}, now)});
    inbox()->setInboxList({}, std::nullopt, false, QDate::currentDate().addDays(1));
    EXPECT_EQ(ids(), QStringList{"m1"});
    // The date is today's this time, yet the unforced list, now with a text as second argument, is
    // dropped too.
    inbox()->setInboxList({}, QStringLiteral("plan"), false, QDate::currentDate());
    EXPECT_EQ(ids(), QStringList{"m1"});
    inbox()->removeMailItems(QStringLiteral("m1"));
    EXPECT_TRUE(ids().isEmpty());
}
