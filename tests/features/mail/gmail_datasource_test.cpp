/*
 * Runs the Gmail mail source against a local peer and checks both the entities that come back and
 * the requests that went out. A test fills the peer with threads, drafts, labels or attachments,
 * calls the source through runAsync, then reads what the peer recorded. A thread page takes two
 * steps: a listing gives the ids and a batch post fetches the threads. The source shares its
 * account object with the fixture, so requested scopes and reported failures can be read
 * afterwards. The batch address is set outside the source, so each test sets it first and restores
 * it at the end.
 */
#include "mail_fixtures.h"

#include "app/core/google/batch_requests.h"
#include "app/features/mail/data/google_mail_datasource.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::GmailPeer;
using quorin::test::gmailPeerPath;
using quorin::test::runAsync;

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
const QString kBo = QStringLiteral("bo@example.com");

class GmailSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer.setAccessToken(QStringLiteral("ya29.mail"));
        // The batch address does not come in through the source's constructor, so it is set on its
        // own here; without this line the batch posts would not go to the peer.
        setGoogleBatchBaseUrl(peer.batch().baseUrl());
        connect({kAnn});
    }
    void TearDown() override { setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com"))); }

    // Replaces both the accounts and the source, so a test can call it again after SetUp to work
    // with more accounts. The order matters: the source is built from the new access object, and
    // failures are later read from that same object.
    void connect(const QStringList &emails)
    {
        QList<IntegrationAccount> accounts;
        for (const QString &email : emails)
            accounts << gmailAccount(email);
        access = std::make_shared<MailAccounts>(accounts);
        source = std::make_unique<GoogleMailDatasource>(access, peer.baseUrl());
    }
    MailPages fetch(MailPageQuery query) { return runAsync(source->fetchMailPages(query), std::chrono::seconds(30)); }
    QStringList threadIdsOf(const MailFetchResultEntity &page)
    {
        // A mail without a thread id adds an empty string instead of being skipped, so the list
        // keeps one entry per message and a comparison shows where the id is absent.
        QStringList ids;
        for (const MailEntity &mail : page.messages)
            ids << mail.threadId().value_or(QString());
        return ids;
    }

    GmailPeer peer;
    std::shared_ptr<MailAccounts> access;
    std::unique_ptr<GoogleMailDatasource> source;
};

} // namespace

TEST_F(GmailSourceTest, ListsThreadHeadsByTheirLastMatchingMessage)
{
    // The newest message of t1 was archived; its head is the newest one still in the inbox.
    peer.addThread(gmailThreadJson("t1", {gmailMessageJson("m1", "t1", {"INBOX", "UNREAD"}, "Plans"),
                                          gmailMessageJson("m2", "t1", {"INBOX"}, "Re: Plans"),
                                          gmailMessageJson("m3", "t1", {"SENT"}, "Re: Plans")}));
    // The labels are spread over two messages, so no message heads t2 under UNREAD.
    peer.addThread(gmailThreadJson("t2", {gmailMessageJson("m4", "t2", {"UNREAD"}), gmailMessageJson("m5", "t2", {"INBOX"})}));
    peer.addThread(gmailThreadJson("t3/../x", {gmailMessageJson("m6", "t3/../x", {"INBOX", "UNREAD"})}));

    MailPageQuery inbox;
    inbox.labelId = QStringLiteral("INBOX");
    const MailFetchResultEntity page = fetch(inbox).value(kAnn);
    ASSERT_EQ(threadIdsOf(page), (QStringList{"t1", "t2", "t3/../x"})) << peer.batch().lastProblem().toStdString()
                                                                       << access->reportedFailures.join(";").toStdString();
    // Of t1's messages m1 and m2 carry INBOX and m3 carries SENT alone, so the last match is m2.
    // The next line shows that the head still holds the whole thread, m3 included.
    EXPECT_EQ(page.messages.first().messageIdOf(), QStringLiteral("m2"));
    EXPECT_EQ(page.messages.first().gmailThreads->size(), 3);
    EXPECT_EQ(page.messages.first().hostEmail, kAnn);
    EXPECT_FALSE(page.hasMore);
    EXPECT_FALSE(page.messages.first().pageToken);
    // The odd id stays one path segment in the batch part.
    ASSERT_EQ(peer.batch().posts().size(), 1);
    // The peer lists t3/../x last, so its part is the last one of the single post. If the slashes
    // went out unescaped, the path would name other segments than the thread's id.
    EXPECT_EQ(peer.batch().posts().first().parts.last().path, gmailPeerPath({"threads", "t3/../x"}) + "?format=full");

    MailPageQuery unread;
    unread.labelId = QStringLiteral("UNREAD");
    const MailFetchResultEntity unreadPage = fetch(unread).value(kAnn);
    // Asking for UNREAD also sends INBOX, so a message has to carry both labels to head its
    // thread. In t1 that leaves m1, because m2 is read; under INBOX alone the head was m2.
    EXPECT_EQ(peer.requests().last().query.allQueryItemValues("labelIds"), (QStringList{"UNREAD", "INBOX"}));
    EXPECT_EQ(threadIdsOf(unreadPage), (QStringList{"t1", "t3/../x"}));
    EXPECT_EQ(unreadPage.messages.first().messageIdOf(), QStringLiteral("m1"));
    EXPECT_EQ(access->scopesAsked, gmailScopes());
}

TEST_F(GmailSourceTest, PagesWithTheAccountsOwnTokenOnly)
{
    connect({kAnn, kBo});
    // With 45 threads the first page is full at 40 and leaves 5 for the second, so both the full
    // and the short page are covered. The two accounts talk to the same peer and see the same
    // threads.
    for (int i = 0; i < 45; ++i) {
        const QString id = QStringLiteral("t%1").arg(i);
        peer.addThread(gmailThreadJson(id, {gmailMessageJson("m" + id, id, {"INBOX"})}));
    }
    MailPageQuery first;
    first.labelId = QStringLiteral("ALL");
    const MailPages pages = fetch(first);
    ASSERT_EQ(pages.keys(), (QStringList{kAnn, kBo}));
    EXPECT_EQ(pages.value(kAnn).messages.size(), 40);
    EXPECT_TRUE(pages.value(kAnn).hasMore);
    EXPECT_EQ(pages.value(kAnn).nextPageToken, QStringLiteral("page/40"));
    // The token for the next page is found on the page and also on its first message. In the test
    // above, where nothing follows, the first message has no token.
    EXPECT_EQ(pages.value(kAnn).messages.first().pageToken, QStringLiteral("page/40"));
    // ALL is not sent as a label: the listing goes out with no labelIds parameter.
    EXPECT_FALSE(peer.requests().last().query.hasQueryItem("labelIds"));

    peer.batch();
    // The peer keeps the listings of the first fetch, so the count is taken here and the next
    // fetch is measured as the difference.
    const qsizetype before = peer.requestsTo(gmailPeerPath({"threads"})).size();
    MailPageQuery next = first;
    // Only Ann has a token in the map. Bo, who is connected but not named there, must not be
    // listed again from the start, so the whole fetch adds exactly one listing.
    next.pageTokens = QMap<QString, std::optional<QString>>{{kAnn, QStringLiteral("page/40")}};
    const MailPages more = fetch(next);
    const QList<GmailPeer::Request> listings = peer.requestsTo(gmailPeerPath({"threads"}));
    ASSERT_EQ(listings.size(), before + 1);
    EXPECT_EQ(listings.last().query.queryItemValue("pageToken", QUrl::FullyDecoded), QStringLiteral("page/40"));
    EXPECT_EQ(more.value(kAnn).messages.size(), 5);
    EXPECT_FALSE(more.value(kAnn).hasMore);
    EXPECT_TRUE(more.value(kBo).messages.isEmpty());
    EXPECT_FALSE(more.value(kBo).hasMore);
}

TEST_F(GmailSourceTest, BuildsTheQueryFromSearchAndDates)
{
    struct Case {
        std::optional<QString> search;
        std::optional<QDateTime> after;
        std::optional<QDateTime> before;
        // An empty optional means the request must have no q parameter at all, which is not the
        // same as an empty one.
        std::optional<QString> q;
    };
    // The 999 milliseconds check that the time is cut down to whole seconds: midnight on 1
    // September is 1756684800, and rounding up would give 1756684801. The other bound lies eight
    // and a half days later, 734400 seconds, which gives 1757419200.
    const QDateTime after(QDate(2025, 9, 1), QTime(0, 0, 0, 999), QTimeZone::utc());
    const QDateTime before(QDate(2025, 9, 9), QTime(12, 0), QTimeZone::utc());
    // Blank text counts as no search. When there is text, the date terms follow it, separated by
    // spaces. The last row holds an ampersand that must arrive as part of the q value.
    const Case cases[] = {
        {QStringLiteral("   "), std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, after, std::nullopt, QStringLiteral("after:1756684800")},
        {QStringLiteral("from:ann invoice"), after, before, QStringLiteral("from:ann invoice after:1756684800 before:1757419200")},
        {QStringLiteral("a&labelIds=SPAM"), std::nullopt, std::nullopt, QStringLiteral("a&labelIds=SPAM")},
    };
    for (const Case &c : cases) {
        MailPageQuery query;
        query.searchText = c.search;
        query.after = c.after;
        query.before = c.before;
        fetch(query);
        const GmailPeer::Request &listing = peer.requests().last();
        EXPECT_EQ(listing.query.hasQueryItem("q"), c.q.has_value());
        if (c.q) {
            EXPECT_EQ(listing.query.queryItemValue("q", QUrl::FullyDecoded), *c.q);
        }
        // Search text cannot add parameters of its own.
        EXPECT_FALSE(listing.query.hasQueryItem("labelIds"));
    }
}

TEST_F(GmailSourceTest, AFailedListingGivesAMarkedEmptyPageAndIsReported)
{
    connect({kAnn, kBo});
    peer.failListing("threads", 429, "Quota exceeded for user");
    // A refused listing does not throw here: each account still gets its own page, so one failing
    // account need not cost the caller the pages of the others. Compare fetchThread and
    // fetchLabels below, which do throw.
    const MailPages pages = fetch(MailPageQuery{});
    ASSERT_EQ(pages.size(), 2);
    for (const QString &account : {kAnn, kBo}) {
        EXPECT_TRUE(pages.value(account).messages.isEmpty());
        EXPECT_EQ(pages.value(account).isRateLimited, true);
        EXPECT_FALSE(pages.value(account).hasMore);
    }
    // Two accounts failed, so there are two reports, one for each.
    ASSERT_EQ(access->reportedFailures.size(), 2);
    EXPECT_TRUE(access->reportedFailures.first().contains("HTTP 429"));
}

TEST_F(GmailSourceTest, InboxFiltersChooseTheLabelsPerAccount)
{
    connect({kAnn, kBo});
    QJsonObject draftMessage = gmailMessageJson("dm1", "dt1", {"DRAFT"}, "Draft to Bo");
    peer.addDraft(QJsonObject{{"id", "d1"}, {"message", draftMessage}});
    MailPageQuery query;
    query.inboxFilter = true;
    // Ann's filter is none, so she gets an empty page that is not marked as rate limited. Bo's
    // filter names DRAFT, which is answered from the drafts listing and not from the threads; the
    // request counts at the end show that one drafts listing was all it took.
    query.filters.types = {{kAnn, MailInboxFilterKind::none}, {kBo, MailInboxFilterKind::withSpecificLabels}};
    query.filters.labelIds = {{kBo, {QStringLiteral("DRAFT")}}};
    const MailPages pages = fetch(query);
    EXPECT_TRUE(pages.value(kAnn).messages.isEmpty());
    EXPECT_FALSE(pages.value(kAnn).isRateLimited);
    ASSERT_EQ(pages.value(kBo).messages.size(), 1);
    // The draft has an id of its own, d1, apart from its message id dm1, and the entity must carry
    // the former.
    EXPECT_EQ(pages.value(kBo).messages.first().draftId, QStringLiteral("d1"));
    EXPECT_EQ(pages.value(kBo).messages.first().hostEmail, kBo);
    EXPECT_TRUE(peer.requestsTo(gmailPeerPath({"threads"})).isEmpty());
    EXPECT_EQ(peer.requestsTo(gmailPeerPath({"drafts"})).size(), 1);
}

TEST_F(GmailSourceTest, FetchesAThreadFromItsOwnAccount)
{
    peer.addThread(gmailThreadJson("t/1", {gmailMessageJson("a", "t/1", {"INBOX"}), gmailMessageJson("b", "t/1", {"INBOX"}),
                                           gmailMessageJson("c", "t/1", {"SENT"})}));
    // With no account given, the one connected account is used. The label does not filter the
    // result: c is labelled SENT and still comes back with the two INBOX messages.
    const QList<MailEntity> messages = runAsync(source->fetchThread(std::nullopt, QStringLiteral("INBOX"), QStringLiteral("t/1")));
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[2].messageIdOf(), QStringLiteral("c"));
    EXPECT_FALSE(messages[2].gmailThreads);
    EXPECT_EQ(messages[0].hostEmail, kAnn);
    // The raw path is compared so that the slash inside the id has to arrive still escaped. The
    // replace puts the threads segment in front of the id.
    EXPECT_EQ(peer.requests().last().rawPath, gmailPeerPath({"t/1"}).replace("/me/", "/me/threads/"));

    const qsizetype sent = peer.requests().size();
    // An address that is not connected gives an empty list without any request, whereas a thread
    // the peer does not have throws. Only the second is reported, hence the single failure at the
    // end.
    EXPECT_TRUE(runAsync(source->fetchThread(QStringLiteral("nobody@example.com"), std::nullopt, QStringLiteral("t/1"))).isEmpty());
    EXPECT_EQ(peer.requests().size(), sent);
    EXPECT_THROW(runAsync(source->fetchThread(kAnn, std::nullopt, QStringLiteral("missing"))), Error);
    EXPECT_EQ(access->reportedFailures.size(), 1);
}

TEST_F(GmailSourceTest, FetchesEveryLabelInFull)
{
    connect({kAnn, kBo});
    peer.addLabel(QJsonObject{{"id", "INBOX"}, {"name", "INBOX"}, {"type", "system"}, {"messagesTotal", 120}, {"messagesUnread", 7}});
    peer.addLabel(QJsonObject{{"id", "Label_1"}, {"name", "Receipts"}, {"color", QJsonObject{{"backgroundColor", "#16a766"}, {"textColor", "#ffffff"}}}});
    const MailLabelsByAccount labels = runAsync(source->fetchLabels());
    ASSERT_EQ(labels.keys(), (QStringList{kAnn, kBo}));
    const QList<MailLabelEntity> list = labels.value(kAnn);
    ASSERT_EQ(list.size(), 2);
    // The labels are looked up by id, so the test does not depend on the order in which they come
    // back.
    QMap<QString, MailLabelEntity> byId;
    for (const MailLabelEntity &label : list)
        byId.insert(*label.labelId(), label);
    EXPECT_EQ(byId.value("INBOX").googleLabel->messagesUnread, 7);
    EXPECT_EQ(byId.value("Label_1").googleLabel->color->textColor, QStringLiteral("#ffffff"));

    peer.failListing("labels", 401, "Invalid Credentials");
    // A refused label listing makes the whole call throw, and the failure is reported to the
    // accounts as well.
    EXPECT_THROW(runAsync(source->fetchLabels()), Error);
    EXPECT_FALSE(access->reportedFailures.isEmpty());
}

TEST_F(GmailSourceTest, PairsAttachmentBytesWithTheirOwnIds)
{
    peer.setAttachment("msg-1", "att-a", "first file");
    peer.setAttachment("msg-1", "att-c", "third file");
    // att-b has no answer but an error part; the batch peer also answers in reverse order.
    const MailAttachmentData data = runAsync(source->fetchAttachments({"att-a", "att-b", "att-c"}, kAnn, "msg-1"));
    ASSERT_EQ(data.size(), 3);
    EXPECT_EQ(data.value("att-a"), QByteArray("first file"));
    // The size of 3 above shows that att-b has an entry, which is empty; a caller can thus tell a
    // failed attachment from one it never asked for.
    EXPECT_EQ(data.value("att-b"), std::nullopt);
    EXPECT_EQ(data.value("att-c"), QByteArray("third file"));
    EXPECT_TRUE(runAsync(source->fetchAttachments({"att-a"}, QStringLiteral("other@example.com"), "msg-1")).isEmpty());
}
