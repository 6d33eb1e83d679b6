/*
 * Runs NotificationRowStore against a backend peer and checks what ends up in the peer's
 * notifications table. A save answers at once with the row it was given, while the write itself
 * goes through a throttle and may come later, so the tests wait on the peer's rows instead of the
 * save's result. The throttle's tag is a constant of the store class, shared by its instances;
 * tests cancel it wherever the next save must not be held by an earlier one. The last test needs
 * no backend and covers the entity's JSON and printable forms.
 */
#include "tests/core/backend/backend_fixture.h"

#include "app/core/named_timers.h"
#include "app/features/auth/notifications/notification_entity.h"
#include "app/features/auth/notifications/notification_row_store.h"

#include <QElapsedTimer>
#include <QJsonArray>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

QString text(const char *s) { return QString::fromLatin1(s); }

const QStringList kNotificationColumns{
    text("id"), text("device_id"), text("user_id"), text("platform"), text("fcm_token"), text("apns_token"),
    text("show_task_notification"), text("show_calendar_notification"), text("show_gmail_notification"),
    text("show_slack_notification"), text("show_outlook_mail_notification"), text("linked_gmails"),
    text("linked_google_calendars"), text("linked_slack_teams"), text("token_slack_teams"), text("linked_outlook_mails"),
    text("gmail_server_code"), text("gcal_server_code"), text("slack_server_code"), text("gmail_notification_image"),
    text("gcal_notification_image"), text("slack_notification_image"), text("outlook_mail_server_code"),
    text("outlook_mail_notification_image")};

class DeviceRow : public test::BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        named::cancel(text(NotificationRowStore::kSaveThrottleTag));
        peer.addTable({text("notifications"), kNotificationColumns, text("id"), text("user_id")});
        ann = signedInClient(text("ann@example.com"), &annId);
        store = std::make_unique<NotificationRowStore>(ann.get());
    }

    // Cancelling stops a held save from firing later, and the short spin lets work already under
    // way finish while store and client still exist. The store was given the bare client pointer,
    // so it goes first.
    void TearDown() override
    {
        named::cancel(text(NotificationRowStore::kSaveThrottleTag));
        test::spin(50ms);
        store.reset();
        ann.reset();
    }

    // The token is set to the device id, so rows of different devices have different tokens unless
    // a test overwrites one.
    NotificationEntity row(const QString &userId, const QString &deviceId) const
    {
        NotificationEntity r;
        r.id = notificationRowId(userId, deviceId);
        r.deviceId = deviceId;
        r.userId = userId;
        r.platform = text("linux");
        r.fcmToken = deviceId;
        return r;
    }

    int rowWrites() const
    {
        // Only POSTs to the table count, so the deletes and reads a save may bring along do not
        // disturb the figure.
        int writes = 0;
        for (const auto &request : peer.requests())
            writes += request.method == "POST" && request.path.endsWith(u"/rest/v1/notifications");
        return writes;
    }

    std::optional<QJsonObject> storedRow(const QString &id) const
    {
        for (const QJsonValue &value : peer.tableRows(text("notifications"))) {
            if (value.toObject().value(text("id")).toString() == id)
                return value.toObject();
        }
        return std::nullopt;
    }

    QString annId;
    std::unique_ptr<backend::BackendClient> ann;
    std::unique_ptr<NotificationRowStore> store;
};

// Saves a changed row about every 40 ms for 2.6 s, noting the number of writes the peer has seen
// after each save, then checks every one-second stretch of those samples.
TEST_F(DeviceRow, RapidChangesWriteAtMostTwiceASecondAndEndWithTheLatestRow)
{
    peer.clearRequests();
    QElapsedTimer clock;
    clock.start();
    QList<std::pair<qint64, int>> samples; // (ms, writes so far)
    NotificationEntity latest = row(annId, text("dev-1"));
    int step = 0;
    while (clock.elapsed() < 2'600) {
        // A new value each round makes every row differ from the one before, so no save can be
        // passed over as unchanged.
        latest.linkedGmails = QStringList{QString::number(step++)};
        const Result<NotificationEntity> held = store->saveNotificationRow(latest);
        ASSERT_FALSE(held.isFailure());
        EXPECT_EQ(held.value(), latest);
        test::spin(40ms);
        samples.append({clock.elapsed(), rowWrites()});
    }
    // The throttle timer has to run out by itself, since cancelling it could lose the held last
    // row; the extra 200 ms let its request reach the peer.
    ASSERT_TRUE(test::spinUntil([&] { return !named::isActive(text(NotificationRowStore::kSaveThrottleTag)); }, 3s));
    test::spin(200ms);
    samples.append({clock.elapsed(), rowWrites()});

    // For each sample, later becomes the highest count seen up to 1000 ms after it. With 1 write
    // at 200 ms, samples up to 1200 ms may show at most 3. Earlier samples pass the time test too
    // but cannot raise the maximum, as the count never falls.
    for (const auto &[at, writes] : samples) {
        int later = writes;
        for (const auto &[at2, writes2] : samples) {
            if (at2 <= at + 1000)
                later = std::max(later, writes2);
        }
        EXPECT_LE(later - writes, 2) << "within the second after " << at << " ms";
    }
    // Three writes rule out a store that sends only the first and the last row of a long burst.
    EXPECT_GE(rowWrites(), 3);
    const std::optional<QJsonObject> stored = storedRow(latest.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(notificationEntityFromJson(*stored).linkedGmails, latest.linkedGmails);
}

TEST_F(DeviceRow, ASaveLeavesOneRowPerTokenAmongTheUsersOwnRowsOnly)
{
    QString bobId;
    auto bob = signedInClient(text("bob@example.com"), &bobId);
    NotificationRowStore bobStore(bob.get());
    // Bob's row carries the same token; it is not Ann's to delete. (A save answers with the
    // row at once; what was written is checked on the peer.)
    (void)bobStore.saveNotificationRow(row(bobId, text("shared")));
    ASSERT_TRUE(test::spinUntil([&] { return storedRow(notificationRowId(bobId, text("shared"))).has_value(); }, 2s));
    // Bob's store and Ann's share the throttle tag, so his save could otherwise hold hers back.
    named::cancel(text(NotificationRowStore::kSaveThrottleTag));

    NotificationEntity old = row(annId, text("old-device"));
    old.fcmToken = text("shared");
    (void)store->saveNotificationRow(old);
    ASSERT_TRUE(test::spinUntil([&] { return storedRow(old.id).has_value(); }, 2s));
    named::cancel(text(NotificationRowStore::kSaveThrottleTag));

    // Its token is its device id, shared, which the older row was given by hand. The two rows have
    // different ids and the same token, so this save has to remove the other.
    NotificationEntity now = row(annId, text("shared"));
    (void)store->saveNotificationRow(now);
    ASSERT_TRUE(test::spinUntil([&] { return storedRow(now.id).has_value(); }, 2s));
    // There is no further wait here, so the old row must be gone by the time the new one is seen.
    EXPECT_FALSE(storedRow(old.id)) << "the user's older row of the token is gone";
    EXPECT_TRUE(storedRow(notificationRowId(bobId, text("shared")))) << "another user's row stays";

    // Without a token nothing is deleted.
    named::cancel(text(NotificationRowStore::kSaveThrottleTag));
    NotificationEntity tokenless = row(annId, text("other"));
    tokenless.fcmToken.reset();
    // The save before this one may have sent a DELETE, which must not count against the tokenless
    // row.
    peer.clearRequests();
    (void)store->saveNotificationRow(tokenless);
    ASSERT_TRUE(test::spinUntil([&] { return storedRow(tokenless.id).has_value(); }, 2s));
    for (const auto &request : peer.requests())
        EXPECT_NE(request.method, "DELETE");
}

TEST_F(DeviceRow, SignOutDeletesThisDevicesRowAndDropsAWaitingSave)
{
    NotificationEntity mine = row(annId, text("dev-1"));
    (void)store->saveNotificationRow(mine);
    ASSERT_TRUE(test::spinUntil([&] { return storedRow(mine.id).has_value(); }, 2s));
    // The changed column makes this a new row to write, and the throttle is not cancelled, so the
    // save is still held when the delete comes.
    mine.showTaskNotification = false;
    (void)store->saveNotificationRow(mine); // waits for the window's end

    const Result<bool> deleted = test::runAsync(store->deleteDeviceRow(annId, text("dev-1")));
    ASSERT_FALSE(deleted.isFailure());
    EXPECT_FALSE(storedRow(mine.id));
    // Long enough for the held save's window to end, so a save that survived the delete would show
    // up by now.
    test::spin(1'300ms);
    EXPECT_FALSE(storedRow(mine.id)) << "the waiting save came back after the delete";
}

TEST_F(DeviceRow, FetchReadsTheRowOrFailsAsNotFound)
{
    // The device id comes first here, while deleteDeviceRow takes the user id first. Both are
    // strings, so the compiler does not notice a swap.
    const Result<NotificationEntity> missing = test::runAsync(store->fetchNotificationRow(text("dev-1"), annId));
    ASSERT_TRUE(missing.isFailure());
    EXPECT_EQ(missing.failure().kind(), Failure::Kind::empty);
    EXPECT_EQ(missing.failure().message(), text("Notification not found"));

    NotificationEntity mine = row(annId, text("dev-1"));
    mine.gmailServerCode = QJsonObject{{text("a@example.com"), text("code")}};
    mine.linkedGmails = QStringList{text("a@example.com")};
    (void)store->saveNotificationRow(mine);
    ASSERT_TRUE(test::spinUntil([&] { return storedRow(mine.id).has_value(); }, 2s));
    const Result<NotificationEntity> found = test::runAsync(store->fetchNotificationRow(text("dev-1"), annId));
    ASSERT_FALSE(found.isFailure());
    // The whole entity is compared, so fields left unset must come back unset as well.
    EXPECT_EQ(found.value(), mine);

    const Result<bool> updated = test::runAsync(store->updateTaskNotificationColumn(mine.id, false));
    ASSERT_FALSE(updated.isFailure());
    EXPECT_EQ(storedRow(mine.id)->value(text("show_task_notification")), QJsonValue(false));
    EXPECT_EQ(storedRow(mine.id)->value(text("linked_gmails")).toArray().size(), 1) << "other columns kept";
}

// The round trip must give exactly the nine keys put in: unset fields are left out instead of
// written as null, while a null inside show_gmail_notification is kept.
TEST(NotificationEntityJson, ReadsWritesAndRefusesWrongTypes)
{
    const QJsonObject json{{text("id"), text("u-d")},
                           {text("device_id"), text("d")},
                           {text("user_id"), text("u")},
                           {text("show_task_notification"), true},
                           {text("linked_gmails"), QJsonArray{text("a@example.com")}},
                           {text("show_gmail_notification"), QJsonObject{{text("a@example.com"), QJsonValue::Null}}},
                           {text("fcm_token"), text("push-token-of-this-device")},
                           {text("apns_token"), text("apple-push-token")},
                           {text("gmail_server_code"), QJsonObject{{text("a@example.com"), text("secret-code")}}}};
    const NotificationEntity row = notificationEntityFromJson(json);
    EXPECT_EQ(notificationEntityToJson(row), json);
    // The printable form names no code and no push token.
    for (const char *secret : {"secret-code", "push-token-of-this-device", "apple-push-token"})
        EXPECT_FALSE(row.toString().contains(text(secret))) << secret;
    // No platform is in the JSON, and the printable form says null for it.
    EXPECT_TRUE(row.toString().startsWith(text("NotificationEntity(id: u-d, deviceId: d, userId: u, platform: null")));

    // The wrong values are a null id, a number for a user id, a number inside a list, a string in
    // place of a list and an array in place of an object. Each is put into a fresh copy of the
    // valid JSON, so it alone can cause the TypeError.
    for (const auto &[key, value] : QList<std::pair<QString, QJsonValue>>{{text("id"), QJsonValue()},
                                                                           {text("user_id"), 3},
                                                                           {text("linked_gmails"), QJsonArray{1}},
                                                                           {text("linked_gmails"), text("a")},
                                                                           {text("gmail_server_code"), QJsonArray{}}}) {
        QJsonObject bad = json;
        if (value.isUndefined())
            bad.remove(key);
        else
            bad.insert(key, value);
        EXPECT_THROW(notificationEntityFromJson(bad), TypeError) << qPrintable(key);
    }
}

} // namespace
