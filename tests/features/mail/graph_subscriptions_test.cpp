/*
 * Checks how the mail feature keeps its change subscription at Microsoft Graph. The tests of
 * graphEnsureSubscription load a GraphMailPeer with subscriptions, run the task to its end with
 * runAsync, then read back what the peer still holds and which requests it got. The others call
 * graphSubscriptionBody and graphSubscriptionExpiry directly with fixed times. The peer is given
 * the token first, because the run presents the same one.
 */
#include "app/features/mail/data/graph/graph_http.h"
#include "app/features/mail/data/graph/graph_subscriptions.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/support/async_test.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::GraphMailPeer;
using quorin::test::runAsync;

namespace {

const QString kToken = QStringLiteral("graph-mail-token");
const QString kAccount = QStringLiteral("maya@northwind.example");
const QUrl kWebhook(QStringLiteral("https://hooks.quorin.invalid/functions/v1/graph-mail"));

// An entry as the peer lists it. The address in notificationQueryOptions tells one account's
// subscription from another's, and the fixed expiry differs from what a renewal writes, so a
// renewal shows.
QJsonObject listed(const QString &id, const QString &email, const QString &resource = QStringLiteral("me/messages"))
{
    return QJsonObject{{"id", id}, {"resource", resource}, {"notificationQueryOptions", email},
                       {"expirationDateTime", "2025-09-12T08:00:00.000Z"}};
}

QStringList idsOf(const QList<QJsonObject> &subscriptions)
{
    QStringList ids;
    for (const QJsonObject &subscription : subscriptions)
        ids << subscription.value("id").toString();
    return ids;
}

} // namespace

// A subscription is the account's own only when both resource and address match. In the last case
// "cal" has the address but another resource and is left alone, s2 has the resource but another
// address and is removed, and s3 matches both and is renewed.
TEST(GraphSubscriptions, EachAccountKeepsExactlyOneLiveSubscriptionOnItsMessages)
{
    struct Case {
        const char *what;
        QList<QJsonObject> before;
        std::optional<QString> kept;     // the id that is renewed, none when one is created
        QStringList after;               // the ids left, a created one as "new"
    };
    const Case cases[] = {
        {"none yet", {}, std::nullopt, {"new"}},
        {"its own and a copy of it", {listed("s1", kAccount), listed("s2", kAccount)}, QStringLiteral("s1"), {"s1"}},
        {"only another address's", {listed("s1", "tom@harbourline.example")}, std::nullopt, {"new"}},
        {"another resource stays untouched",
         {listed("cal", kAccount, "me/events"), listed("s2", "tom@harbourline.example"), listed("s3", kAccount)},
         QStringLiteral("s3"), {"cal", "s3"}},
    };
    for (const Case &c : cases) {
        GraphMailPeer peer;
        peer.setAccessToken(kToken);
        peer.setSubscriptions(c.before);
        // One instant serves both the call and the expected expiry below, so the two strings can
        // agree to the millisecond.
        const QDateTime now = QDateTime::currentDateTime();
        const std::optional<QString> id = runAsync(graphEnsureSubscription(peer.graphRoot(), kToken, kAccount, kWebhook, now));
        ASSERT_TRUE(id) << c.what;
        if (c.kept) {
            EXPECT_EQ(*id, *c.kept) << c.what;
        }
        QStringList after = idsOf(peer.subscriptions());
        // The peer numbers the ids it makes, so a created one such as subscription-1 is turned
        // into "new" to match the table; seeded ids like s1 pass unchanged.
        after.replaceInStrings(QRegularExpression("^subscription-\\d+$"), "new");
        EXPECT_EQ(after, c.after) << c.what;
        for (const QJsonObject &subscription : peer.subscriptions()) {
            if (subscription.value("id").toString() != *id)
                continue;
            // Made or renewed now: a week ahead, in UTC, as the peer insists.
            EXPECT_EQ(subscription.value("expirationDateTime").toString(), graphSubscriptionExpiry(now)) << c.what;
            EXPECT_EQ(subscription.value("notificationQueryOptions").toString(), kAccount) << c.what;
        }
        for (const GraphMailPeer::Request &request : peer.requests())
            EXPECT_EQ(request.authorization, "Bearer " + kToken.toUtf8()) << c.what;
    }
}

TEST(GraphSubscriptions, ANewSubscriptionCarriesItsAccountAndWebhook)
{
    // 13:55 in Berlin is 11:55 UTC in September; seven days less ten minutes later is 11:45 UTC on
    // the 16th.
    const QDateTime now(QDate(2025, 9, 9), QTime(13, 55), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(graphSubscriptionBody(kAccount, kWebhook, now),
              QJsonObject({{"changeType", "created,updated,deleted"},
                           {"notificationUrl", "https://hooks.quorin.invalid/functions/v1/graph-mail"},
                           {"resource", "me/messages"},
                           {"expirationDateTime", "2025-09-16T11:45:00.000Z"},
                           {"notificationQueryOptions", kAccount},
                           {"clientState", kAccount}}));
}

TEST(GraphSubscriptions, TheExpiryIsAFixedSpanAheadInUtcWhateverTheLocalZone)
{
    // The span is seven days less 600 s. In the Los Angeles case the UTC date is already the next
    // one: 23:30:15.250 on 5 March is 07:30:15.250 on the 6th, which gives 07:20:15.250 on the
    // 13th.
    const std::pair<QDateTime, const char *> cases[] = {
        {QDateTime(QDate(2025, 9, 9), QTime(12, 0), QTimeZone("Europe/Berlin")), "2025-09-16T09:50:00.000Z"},
        // The clocks go back within the week: still exactly 604,200 s later.
        {QDateTime(QDate(2025, 10, 20), QTime(12, 0), QTimeZone("Europe/Berlin")), "2025-10-27T09:50:00.000Z"},
        {QDateTime(QDate(2025, 3, 5), QTime(23, 30, 15, 250), QTimeZone("America/Los_Angeles")), "2025-03-13T07:20:15.250Z"},
        {QDateTime(QDate(2025, 12, 31), QTime(0, 0), QTimeZone::utc()), "2026-01-06T23:50:00.000Z"},
    };
    for (const auto &[now, expected] : cases)
        EXPECT_EQ(graphSubscriptionExpiry(now), QString::fromLatin1(expected)) << now.toString(Qt::ISODate).toStdString();
}

TEST(GraphSubscriptions, AListingThatCannotBeReadFailsAndChangesNothing)
{
    // The first listing is not JSON, the second is valid JSON with an error and no list. Both must
    // throw; taken for an empty list, they would lead to a creation.
    for (const QByteArray &listing : {QByteArray("<html>maintenance</html>"), QByteArray(R"({"error": {"code": "x"}})")}) {
        GraphMailPeer peer;
        peer.setAccessToken(kToken);
        peer.setSubscriptions({listed("s1", "tom@harbourline.example")});
        peer.setSubscriptionListing(listing);
        EXPECT_THROW(runAsync(graphEnsureSubscription(peer.graphRoot(), kToken, kAccount, kWebhook,
                                                      QDateTime::currentDateTime())),
                     ServiceRequestError)
            << listing.constData();
        // The single request is the listing itself. Nothing was deleted or created after it, so
        // even another address's s1, which a readable listing would have cost its place, is still
        // there.
        EXPECT_EQ(peer.requests().size(), 1);
        EXPECT_EQ(idsOf(peer.subscriptions()), QStringList{"s1"});
    }
}

TEST(GraphSubscriptions, ARefusedCreationGivesNoId)
{
    // Eight days back plus the span of seven days less ten minutes puts the expiry one day and ten
    // minutes in the past. The refusal comes back as an empty optional, not as an exception.
    GraphMailPeer peer;
    peer.setAccessToken(kToken);
    // Graph refuses an expiry in the past.
    EXPECT_EQ(runAsync(graphEnsureSubscription(peer.graphRoot(), kToken, kAccount, kWebhook,
                                               QDateTime::currentDateTime().addDays(-8))),
              std::nullopt);
    EXPECT_TRUE(peer.subscriptions().isEmpty());
}
