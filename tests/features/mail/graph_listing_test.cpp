/*
 * Checks how pages, conversations, attachments and labels are read from Graph, with a
 * MicrosoftMailDatasource talking to a GraphMailPeer that holds a small mailbox. A page query
 * becomes one message listing by folder, filter or search; the conversations of the messages found
 * are then fetched in a batch, which drafts do without. Tests look at the result for the account
 * first and then at the recorded requests, where the listing comes before the batch. To go on, a
 * page's nextPageToken is handed back in pageTokens under the same address.
 */
#include "app/features/mail/data/graph/graph_http.h"
#include "app/features/mail/data/graph/graph_listing.h"
#include "app/features/mail/data/graph/microsoft_mail_datasource.h"
#include "tests/features/mail/graph_accounts.h"
#include "tests/features/mail/mail_fixtures.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::GraphMailPeer;
using quorin::test::MailAccounts;
using quorin::test::runAsync;

namespace {

const QString kMaya = QStringLiteral("maya@northwind.example");

// All messages fall in the same hour of one day, so a higher minute means a newer mail: 50 becomes
// 08:50 UTC. The minute must stay within 0 to 59, as QTime is invalid beyond that.
QJsonObject message(const QString &id, const QString &conversation, const QString &subject, int minute,
                    const QString &folder = QStringLiteral("inbox-id"), bool read = true, bool flagged = false)
{
    return QJsonObject{{"id", id},
                       {"conversationId", conversation},
                       {"parentFolderId", folder},
                       {"subject", subject},
                       {"isRead", read},
                       {"flag", QJsonObject{{"flagStatus", flagged ? "flagged" : "notFlagged"}}},
                       {"receivedDateTime", QDateTime(QDate(2025, 9, 9), QTime(8, minute), Qt::UTC).toString(Qt::ISODate)}};
}

// The Projects folder has no wellKnownName, so it stands for a folder of the user's own and is
// addressed by its id. Without the archive the list is that of a mailbox lacking this folder.
QJsonArray folders(bool withArchive = true)
{
    QJsonArray list{QJsonObject{{"id", "inbox-id"}, {"displayName", "Inbox"}, {"wellKnownName", "inbox"}, {"totalItemCount", 12}},
                    QJsonObject{{"id", "drafts-id"}, {"displayName", "Drafts"}, {"wellKnownName", "drafts"}},
                    QJsonObject{{"id", "sent-id"}, {"displayName", "Sent Items"}, {"wellKnownName", "sentitems"}},
                    QJsonObject{{"id", "projects-id"}, {"displayName", "Projects"}}};
    if (withArchive)
        list.append(QJsonObject{{"id", "archive-id"}, {"displayName", "Archive"}, {"wellKnownName", "archive"}});
    return list;
}

// Entries come in the order of the batch answers; most checks want the set.
QStringList idsOf(const MailFetchResultEntity &page)
{
    // The ids are sorted as text, so expected lists must be written in that order too. A mail
    // without an id appears as an empty string and is not lost.
    QStringList ids;
    for (const MailEntity &mail : page.messages)
        ids << mail.messageIdOf().value_or(QString());
    ids.sort();
    return ids;
}

// Gives a pointer into the page's own list, or null when no mail has the id. The page must outlive
// the pointer, so callers keep it in a variable.
const MailEntity *entry(const MailFetchResultEntity &page, const QString &id)
{
    for (const MailEntity &mail : page.messages) {
        if (mail.messageIdOf() == id)
            return &mail;
    }
    return nullptr;
}

class GraphListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer.setAccessToken("maya-token");
        peer.setFolders(folders());
        // m1 and m2 share a conversation across Inbox and Sent Items. The subject of m3 has quotes
        // and an ampersand for the search test. d1 is unread and flagged, yet its label is
        // expected to be DRAFT alone.
        peer.setMessages(QJsonArray{
            message("m1", "offsite", "Venue options", 50, "inbox-id", false),
            message("m2", "offsite", "Re: Venue options", 51, "sent-id"),
            message("m3", "invoice", "Invoice 2025-0912 \"final\" & paid", 40, "inbox-id", true, true),
            message("m4", "standup", "Stand-up notes", 30),
            message("d1", "draft-conv", "Draft: agenda", 20, "drafts-id", false, true),
        });
    }
    // The query is taken by value, so a test can change its own copy and ask again, as the paging
    // tests do.
    MailPages fetch(MailPageQuery query) { return runAsync(source.fetchMailPages(std::move(query))); }
    QStringList calls() const
    {
        QStringList list;
        for (const GraphMailPeer::Request &request : peer.requests())
            list << request.method + QLatin1Char(' ') + request.segments.join(QLatin1Char('/'));
        return list;
    }

    // The order of these members matters: source is built from accounts and peer, so both must be
    // declared before it.
    mail_test::SignedIn signedIn;
    GraphMailPeer peer;
    std::shared_ptr<MailAccounts> accounts = std::make_shared<MailAccounts>(QHash<QString, QString>{{kMaya, "maya-token"}});
    MicrosoftMailDatasource source{accounts, peer.graphRoot()};
};

} // namespace

TEST_F(GraphListingTest, AFolderPageComesWithItsConversationsAndPagesOn)
{
    // Three messages lie in the Inbox, m1, m3 and m4, so a page size of two gives one full page
    // and a last page with m4.
    peer.setPageSize(2);
    MailPageQuery query;
    query.labelId = QStringLiteral("INBOX");
    const MailFetchResultEntity first = fetch(query).value(kMaya);
    EXPECT_EQ(idsOf(first), (QStringList{"m1", "m3"}));
    EXPECT_TRUE(first.hasMore);
    ASSERT_TRUE(first.nextPageToken);
    EXPECT_FALSE(first.isRateLimited.value_or(false));
    // Guards the dereferences below, which would otherwise follow a null pointer.
    ASSERT_TRUE(entry(first, "m1") && entry(first, "m3"));
    const MailEntity &head = *entry(first, "m1");
    EXPECT_EQ(head.headLabelIds(), (QStringList{"INBOX", "UNREAD"}));
    EXPECT_EQ(entry(first, "m3")->headLabelIds(), (QStringList{"INBOX", "STARRED"}));
    ASSERT_TRUE(head.msThreads);
    EXPECT_EQ(head.msThreads->size(), 2); // the conversation reaches into Sent Items
    EXPECT_EQ(head.pageToken, first.nextPageToken);
    // A single batch with two parts, one for each of the two conversations on the page.
    EXPECT_EQ(peer.batchSizes(), QList<int>{2});
    EXPECT_EQ(peer.requests().first().segments, (QStringList{"me", "mailFolders", "inbox", "messages"}));

    query.pageTokens = QMap<QString, std::optional<QString>>{{kMaya, first.nextPageToken}};
    const MailFetchResultEntity second = fetch(query).value(kMaya);
    EXPECT_EQ(idsOf(second), QStringList{"m4"});
    EXPECT_FALSE(second.hasMore);

    // An account the map leaves out, and a page for another account, ask nothing.
    peer.clear();
    query.pageTokens = QMap<QString, std::optional<QString>>{{QStringLiteral("tom@harbourline.example"), QStringLiteral("x")}};
    // value() gives an empty page for a missing key, so this holds whether the account is left out
    // of the result or answered with no mails. The check on the requests below is what shows that
    // nothing was asked.
    EXPECT_TRUE(fetch(query).value(kMaya).messages.isEmpty());
    // Without this reset the map would still leave the account out, and the check on accountEmail
    // would prove nothing.
    query.pageTokens.reset();
    query.accountEmail = QStringLiteral("tom@harbourline.example");
    EXPECT_TRUE(fetch(query).value(kMaya).messages.isEmpty());
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(GraphListingTest, LabelsPickTheFolderAndTheFilter)
{
    struct Case {
        std::optional<QString> label;
        QStringList path;
        QString filter;
        QStringList ids;
        QString labelled;       // an entry whose labels are checked
        QStringList headLabels;
    };
    // UNREAD and STARRED are no folders: they read the Inbox with a filter, which keeps out d1
    // although it is unread and flagged. ALL reads across folders, and there m1 has UNREAD without
    // INBOX. The projects folder holds no mail, so its case has no entry to check.
    const Case cases[] = {
        {QStringLiteral("ALL"), {"me", "messages"}, "", {"d1", "m1", "m2", "m3", "m4"}, "m1", {"UNREAD"}},
        // Graph orders a filtered page only when the ordered property leads the filter.
        {QStringLiteral("UNREAD"), {"me", "mailFolders", "inbox", "messages"},
         "ReceivedDateTime ge 1900-01-01T00:00:00Z and isRead eq false", {"m1"}, "m1", {"INBOX", "UNREAD"}},
        {QStringLiteral("STARRED"), {"me", "mailFolders", "inbox", "messages"},
         "ReceivedDateTime ge 1900-01-01T00:00:00Z and flag/flagStatus eq 'flagged'", {"m3"}, "m3", {"INBOX", "STARRED"}},
        {QStringLiteral("SENT"), {"me", "mailFolders", "sentitems", "messages"}, "", {"m2"}, "m2", {"SENT"}},
        {QStringLiteral("projects-id"), {"me", "mailFolders", "projects-id", "messages"}, "", {}, "", {}},
        {QStringLiteral("DRAFT"), {"me", "mailFolders", "drafts", "messages"}, "", {"d1"}, "d1", {"DRAFT"}},
    };
    for (const Case &c : cases) {
        // The checks below take the first recorded request for the listing, so nothing from the
        // case before may remain.
        peer.clear();
        MailPageQuery query;
        query.labelId = c.label;
        const MailFetchResultEntity page = fetch(query).value(kMaya);
        const std::string what = c.label->toStdString();
        EXPECT_EQ(idsOf(page), c.ids) << what;
        ASSERT_FALSE(peer.requests().isEmpty()) << what;
        EXPECT_EQ(peer.requests().first().segments, c.path) << what;
        // An absent query item reads as an empty string, so an empty filter in a case means that
        // no filter was sent. Decoding fully lets the cases hold plain text.
        EXPECT_EQ(peer.requests().first().query.queryItemValue("$filter", QUrl::FullyDecoded), c.filter) << what;
        // Attachments come as names and sizes only, no bytes.
        EXPECT_EQ(peer.requests().first().query.queryItemValue("$expand", QUrl::FullyDecoded),
                  "attachments($select=id,name,contentType,size,isInline)")
            << what;
        EXPECT_EQ(peer.requests().first().query.queryItemValue("$orderby", QUrl::FullyDecoded), "receivedDateTime desc")
            << what;
        EXPECT_TRUE(peer.refusals().isEmpty()) << what << ": " << peer.refusals().join(", ").toStdString();
        // Null for the projects case, where the label check is skipped.
        if (const MailEntity *labelled = entry(page, c.labelled)) {
            EXPECT_EQ(labelled->headLabelIds(), c.headLabels) << what;
        }
    }
    // A draft is labelled only "DRAFT", is its own draft and needs no conversation batch.
    peer.clear();
    MailPageQuery drafts;
    drafts.labelId = QStringLiteral("DRAFT");
    const MailEntity draft = fetch(drafts).value(kMaya).messages.first();
    EXPECT_EQ(draft.draftId, "d1");
    EXPECT_TRUE(peer.batchSizes().isEmpty());

    // Dates go in UTC; with them the read-state clause follows an " and ".
    peer.clear();
    MailPageQuery dated;
    dated.labelId = QStringLiteral("UNREAD");
    // Berlin is two hours ahead of UTC on this day, so 10:00 there becomes 08:00Z in the filter,
    // and m1 at 08:50 is inside.
    dated.after = QDateTime(QDate(2025, 9, 9), QTime(10, 0), QTimeZone("Europe/Berlin"));
    dated.before = QDateTime(QDate(2025, 9, 10), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(idsOf(fetch(dated).value(kMaya)), QStringList{"m1"});
    // The start is included (ge) and the end is not (lt). The date clause already leads the
    // filter, so the 1900 bound of the undated case is absent. The two spaces before isRead are
    // part of the compared text.
    EXPECT_EQ(peer.requests().first().query.queryItemValue("$filter", QUrl::FullyDecoded),
              "ReceivedDateTime ge 2025-09-09T08:00:00.000Z and ReceivedDateTime lt 2025-09-10T00:00:00.000Z and  isRead eq false");
}

TEST_F(GraphListingTest, SearchTextStaysOneSearch)
{
    MailPageQuery query;
    query.labelId = QStringLiteral("ALL");
    query.searchText = QStringLiteral("\"final\" & paid");
    EXPECT_EQ(idsOf(fetch(query).value(kMaya)), QStringList{"m3"});
    const GraphMailPeer::Request &request = peer.requests().first();
    // The quotes inside the text are escaped with backslashes and the whole is put in quotes
    // again, so Graph gets one phrase and not separate terms.
    EXPECT_EQ(request.query.queryItemValue("$search", QUrl::FullyDecoded), "\"\\\"final\\\" & paid\"");
    // Graph refuses "$orderby" beside "$search"; the page is sorted here.
    EXPECT_FALSE(request.query.hasQueryItem("$orderby"));
    EXPECT_TRUE(peer.refusals().isEmpty()) << peer.refusals().join(", ").toStdString();
    // An ampersand that was not encoded would end the search value there and leave the rest of the
    // text as a query item of its own.
    EXPECT_FALSE(request.query.hasQueryItem(" paid\""));
}

TEST_F(GraphListingTest, ASearchSendsNoFilterAndKeepsToItsLabelAndDates)
{
    // Graph refuses a search beside a filter, an order or a skip; the label's and the
    // dates' conditions hold the answered page instead.
    peer.setMessages(QJsonArray{
        message("v1", "offsite", "Venue options", 50, "inbox-id", false),
        message("v2", "offsite-2", "Venue shortlist", 45, "inbox-id", true, true),
        message("v3", "offsite-3", "Venue budget", 35, "inbox-id", false, true),
        message("v4", "offsite-4", "Venue contract", 25, "sent-id", false),
        message("s1", "standup", "Stand-up notes", 30, "inbox-id", false),
    });
    // afterMinute counts from 08:00 UTC, the hour in which message() places its mails; without a
    // value the query has no start date.
    struct Case {
        QString label;
        std::optional<int> afterMinute;
        QStringList ids;
    };
    // The text matches v1 to v4 and not s1. v4 lies in Sent Items, so the Inbox labels drop it
    // although it is unread. UNREAD also drops v2, which is read, and with a start at 08:40 it
    // drops v3 from 08:35. ALL with a start at 08:30 keeps the three newer ones and loses v4 from
    // 08:25.
    const Case cases[] = {
        {QStringLiteral("INBOX"), std::nullopt, {"v1", "v2", "v3"}},
        {QStringLiteral("UNREAD"), std::nullopt, {"v1", "v3"}},
        {QStringLiteral("STARRED"), std::nullopt, {"v2", "v3"}},
        {QStringLiteral("UNREAD"), 40, {"v1"}},
        {QStringLiteral("ALL"), 30, {"v1", "v2", "v3"}},
    };
    for (const Case &c : cases) {
        peer.clear();
        MailPageQuery query;
        query.labelId = c.label;
        query.searchText = QStringLiteral("venue");
        if (c.afterMinute)
            query.after = QDateTime(QDate(2025, 9, 9), QTime(8, *c.afterMinute), Qt::UTC);
        const MailFetchResultEntity page = fetch(query).value(kMaya);
        const std::string what = c.label.toStdString() + (c.afterMinute ? " after" : "");
        EXPECT_TRUE(peer.refusals().isEmpty()) << what << ": " << peer.refusals().join(", ").toStdString();
        EXPECT_FALSE(page.isRateLimited.value_or(false)) << what;
        EXPECT_EQ(idsOf(page), c.ids) << what;
        ASSERT_FALSE(peer.requests().isEmpty()) << what;
        // The conditions of the label and the dates must therefore have been applied to the
        // answer, since the request did not hold them.
        EXPECT_FALSE(peer.requests().first().query.hasQueryItem("$filter")) << what;
    }

    // A search pages on by the link Graph gives, a page held back whole included.
    peer.setPageSize(1);
    peer.clear();
    MailPageQuery unread;
    unread.labelId = QStringLiteral("UNREAD");
    unread.searchText = QStringLiteral("venue");
    QStringList found;
    std::optional<QString> next;
    // With one message a page, v2 and v4 are held back and leave pages that have no entries and
    // still lead on. The loop must follow the token and not stop at an empty page. Five rounds are
    // enough for the four matches and end the loop if the tokens never do.
    for (int page = 0; page < 5; ++page) {
        if (next)
            unread.pageTokens = QMap<QString, std::optional<QString>>{{kMaya, next}};
        const MailFetchResultEntity answered = fetch(unread).value(kMaya);
        found << idsOf(answered);
        next = answered.nextPageToken;
        if (!next)
            break;
    }
    EXPECT_EQ(found, (QStringList{"v1", "v3"}));
    EXPECT_TRUE(peer.refusals().isEmpty()) << peer.refusals().join(", ").toStdString();
}

TEST_F(GraphListingTest, AFailedPageIsMarkedNeverAnEmptyPage)
{
    struct Case {
        const char *what;
        // The first peer is the one the datasource talks to; the second stands for a foreign host
        // and matters in the last case alone.
        std::function<void(GraphMailPeer &, GraphMailPeer &)> breakIt;
    };
    const Case cases[] = {
        {"the page refused", [](GraphMailPeer &p, GraphMailPeer &) { p.failFor("inbox", 503); }},
        {"the conversations refused as a whole", [](GraphMailPeer &p, GraphMailPeer &) { p.refuseBatch(0, 503); p.garbleBatch(0); }},
        {"a next link to another host", [](GraphMailPeer &p, GraphMailPeer &other) {
             // One message a page makes the first answer carry a next link, and that link is made
             // to point at the other peer.
             p.setPageSize(1);
             p.setForeignNextLink(other.graphRoot().toString() + "/me/mailFolders/inbox/messages?$skip=1");
         }},
    };
    for (const Case &c : cases) {
        // Peers and accounts are new for each case, so a failure set for one does not carry over.
        // The peer and source of the fixture play no part here.
        GraphMailPeer fresh;
        GraphMailPeer elsewhere;
        // The other peer accepts the same token, so a followed link would be answered normally;
        // its empty request list is what shows that the link was not taken.
        elsewhere.setAccessToken("maya-token");
        fresh.setAccessToken("maya-token");
        fresh.setFolders(folders());
        fresh.setMessages(QJsonArray{message("m1", "offsite", "Venue options", 50), message("m4", "standup", "Notes", 30)});
        c.breakIt(fresh, elsewhere);
        auto maya = std::make_shared<MailAccounts>(QHash<QString, QString>{{kMaya, "maya-token"}});
        MicrosoftMailDatasource failing(maya, fresh.graphRoot());
        MailPageQuery query;
        query.labelId = QStringLiteral("INBOX");
        MailFetchResultEntity page = runAsync(failing.fetchMailPages(query)).value(kMaya);
        if (QByteArray(c.what).startsWith("a next link")) {
            // The first page is fine; its next link is not followed.
            ASSERT_TRUE(page.nextPageToken) << c.what;
            query.pageTokens = QMap<QString, std::optional<QString>>{{kMaya, page.nextPageToken}};
            page = runAsync(failing.fetchMailPages(query)).value(kMaya);
            EXPECT_TRUE(elsewhere.requests().isEmpty()) << c.what;
        }
        // The flag marks a failed page whatever the cause, here a 503 as well as a link that was
        // not followed. Without it, the empty list would look like a folder with no mail.
        EXPECT_EQ(page.isRateLimited, true) << c.what;
        EXPECT_TRUE(page.messages.isEmpty()) << c.what;
        // The count is one in the next link case too, because its first page succeeds and reports
        // nothing.
        EXPECT_EQ(maya->reported.size(), 1) << c.what;
    }
}

TEST_F(GraphListingTest, ARefusedConversationDropsOnlyItsHead)
{
    // "invoice" is the conversation of m3. The listing itself succeeds and just the batch part for
    // that conversation is refused, so m3 is missing while the page stays unmarked.
    peer.failFor("invoice", 429);
    MailPageQuery query;
    query.labelId = QStringLiteral("INBOX");
    const MailFetchResultEntity page = fetch(query).value(kMaya);
    EXPECT_EQ(idsOf(page), (QStringList{"m1", "m4"}));
    EXPECT_FALSE(page.isRateLimited.value_or(false));
}

TEST_F(GraphListingTest, AConversationAndItsAttachmentsLoad)
{
    // The id has a slash, spaces and single quotes, which mean something in URLs and in OData text
    // values. Finding the thread shows that the id reaches the peer whole.
    QJsonObject withFiles = message("m9", "a/b 'c'", "Floor plan", 10);
    withFiles.insert("attachments", QJsonArray{QJsonObject{{"id", "att-1"}, {"name", "plan.pdf"}, {"contentBytes", "JVBERi0x"}},
                                               QJsonObject{{"id", "att-2"}, {"name", "link.url"}}});
    // setMessages() sets the complete mailbox, so the new message is added to a copy of what is
    // there.
    QJsonArray mailbox = peer.messages();
    mailbox.append(withFiles);
    peer.setMessages(mailbox);
    const QList<MailEntity> thread = runAsync(source.fetchThread(kMaya, QStringLiteral("INBOX"), QStringLiteral("a/b 'c'")));
    ASSERT_EQ(thread.size(), 1);
    EXPECT_EQ(thread.first().headLabelIds(), QStringList{"INBOX"});
    // The thread request is the latest one recorded at this point, hence last(). It asks for up to
    // 1000 messages at once.
    EXPECT_EQ(peer.requests().last().query.queryItemValue("$top"), "1000");

    const MailAttachmentData files = runAsync(source.fetchAttachments({}, kMaya, QStringLiteral("m9")));
    // contentBytes is base64: "JVBERi0x" decodes to the six bytes "%PDF-1".
    EXPECT_EQ(files.value("att-1"), QByteArray("%PDF-1"));
    // A file without contentBytes keeps its key and has no value. Looking up a missing key would
    // also give nullopt, so contains() is needed to tell the two apart.
    EXPECT_TRUE(files.contains("att-2"));
    EXPECT_EQ(files.value("att-2"), std::nullopt);
    EXPECT_TRUE(runAsync(source.fetchAttachments({}, QStringLiteral("someone@else.example"), QStringLiteral("m9"))).isEmpty());
}

TEST_F(GraphListingTest, FoldersBecomeLabelsWithTheirWellKnownNames)
{
    for (const bool withArchive : {true, false}) {
        // The same source is asked in both rounds, so a label list kept from the first would still
        // hold ARCHIVE in the second.
        peer.setFolders(folders(withArchive));
        const QList<MailLabelEntity> labels = runAsync(source.fetchLabels()).value(kMaya);
        QStringList ids;
        for (const MailLabelEntity &label : labels)
            ids << label.outlookFolderLabelId().value_or(QString());
        // The result is not sorted here, so its order is checked as well: ARCHIVE comes first when
        // present and the user's own folder last. STARRED and UNREAD belong to no folder of the
        // peer and are added to the list.
        QStringList expected{"DRAFT", "INBOX", "SENT", "STARRED", "UNREAD", "projects-id"};
        if (withArchive)
            expected.prepend("ARCHIVE");
        EXPECT_EQ(ids, expected) << withArchive;
        for (const MailLabelEntity &label : labels) {
            if (label.labelId() == QLatin1String("STARRED")) {
                EXPECT_EQ(label.labelDisplayName(), "Pinned");
            }
        }
    }
    EXPECT_EQ(outlookWellKnownFolderName(CommonMailLabels::trash), "deleteditems");
    // ALL stands for no Graph folder, so the name comes back unchanged.
    EXPECT_EQ(outlookWellKnownFolderName(CommonMailLabels::all), "ALL");
}
