#include "app/db/app_database.h"
#include "app/features/mail/data/graph/microsoft_mail_datasource.h"
#include "app/features/mail/data/mime/mail_from_mime.h"
#include "app/features/mail/data/mime/mail_outbox.h"
#include "app/features/mail/data/mime/mime_message.h"
#include "tests/features/mail/graph_accounts.h"
#include "tests/features/mail/mail_fixtures.h"
#include "tests/features/mail/mime_fixtures.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <cstdlib>

using namespace quorin;
using quorin::test::GraphMailPeer;
using quorin::test::MailAccounts;
using quorin::test::runAsync;

namespace {

const QString kMaya = QStringLiteral("maya@northwind.example");
constexpr std::chrono::milliseconds kWindow{300};

MailEntity composed(const QString &subject)
{
    ComposedMail mail = test::newMail();
    mail.subject = subject;
    const MailUserEntity sender{kMaya, QStringLiteral("Maya Lindqvist"), MailEntityType::microsoft};
    return mailEntityFromMime(std::nullopt, sender, MailEntityType::microsoft, std::nullopt, MimeMessage::compose(mail), subject);
}

int sends(const GraphMailPeer &peer)
{
    int count = 0;
    for (const GraphMailPeer::Request &request : peer.requests())
        count += request.segments.value(3) == QLatin1String("send");
    return count;
}

// The outbox as the program wires it: Graph for sending and for drafts.
struct Wired {
    explicit Wired(db::AppDatabase &database, GraphMailPeer &peer)
        : accounts(std::make_shared<MailAccounts>(QHash<QString, QString>{{kMaya, "maya-token"}})),
          source(std::make_shared<MicrosoftMailDatasource>(accounts, peer.graphRoot())),
          outbox(
              database,
              [source = source](MailEntity mail) -> QCoro::Task<bool> {
                  auto sending = source->send(mail);
                  const std::optional<MailEntity> sent = co_await sending;
                  co_return sent.has_value();
              },
              [source = source](MailEntity mail) -> QCoro::Task<bool> {
                  auto saving = source->saveDraft(mail);
                  const std::optional<MailEntity> saved = co_await saving;
                  co_return saved.has_value();
              },
              kWindow)
    {
    }
    std::shared_ptr<MailAccounts> accounts;
    std::shared_ptr<MicrosoftMailDatasource> source;
    MailOutbox outbox;
};

class SendOutboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer.setAccessToken("maya-token");
        peer.setFolders(QJsonArray{QJsonObject{{"id", "drafts-id"}, {"wellKnownName", "drafts"}},
                                   QJsonObject{{"id", "sent-id"}, {"wellKnownName", "sentitems"}}});
    }
    mail_test::SignedIn signedIn;
    test::TempHome home;
    GraphMailPeer peer;
};

} // namespace

TEST_F(SendOutboxTest, AMailGoesOutAfterItsWindowAndNotAtAllAfterUndo)
{
    db::AppDatabase database{home.filePath(QStringLiteral("outbox.sqlite"))};
    Wired wired(database, peer);

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runAsync(wired.outbox.sendAfterWindow("first", composed("Agenda for Thursday"))), MailOutbox::Outcome::sent);
    EXPECT_GE(clock.elapsed(), kWindow.count());
    EXPECT_EQ(sends(peer), 1);

    peer.clear();
    QTimer::singleShot(kWindow / 3, [&wired] { wired.outbox.undo("second"); });
    EXPECT_EQ(runAsync(wired.outbox.sendAfterWindow("second", composed("Oops, wrong list"))), MailOutbox::Outcome::undone);
    test::spin(kWindow);
    EXPECT_TRUE(peer.requests().isEmpty());

    // Undo of one mail leaves another waiting mail alone.
    peer.clear();
    auto undone = wired.outbox.sendAfterWindow("third", composed("Draft budget"));
    auto kept = wired.outbox.sendAfterWindow("fourth", composed("Final budget"));
    wired.outbox.undo("third");
    EXPECT_EQ(runAsync(std::move(undone)), MailOutbox::Outcome::undone);
    EXPECT_EQ(runAsync(std::move(kept)), MailOutbox::Outcome::sent);
    EXPECT_EQ(sends(peer), 1);

    peer.setCreateStatus(500);
    EXPECT_EQ(runAsync(wired.outbox.sendAfterWindow("fifth", composed("Will fail"))), MailOutbox::Outcome::failed);
}

// Run by the test below as a child process of this binary: starts a send with a long
// window, waits until it is stored, and dies without any clean-up, as a crash would.
TEST(SendOutboxChild, StartsASendAndDies)
{
    const QString path = qEnvironmentVariable("QUORIN_OUTBOX_CHILD_DATABASE");
    if (path.isEmpty())
        GTEST_SKIP() << "run only as the child of AProgramThatEndsInsideTheWindowLosesNothing";
    mail_test::SignedIn signedIn;
    GraphMailPeer unused;
    db::AppDatabase database{path};
    auto accounts = std::make_shared<MailAccounts>(QHash<QString, QString>{{kMaya, "maya-token"}});
    auto source = std::make_shared<MicrosoftMailDatasource>(accounts, QUrl(qEnvironmentVariable("QUORIN_OUTBOX_CHILD_GRAPH")));
    // "handed over": the window is short and the provider call never ends; the child dies
    // while it runs.
    const bool handedOver = qEnvironmentVariable("QUORIN_OUTBOX_CHILD_MODE") == QLatin1String("handed over");
    MailOutbox outbox(
        database,
        [source, handedOver](MailEntity mail) -> QCoro::Task<bool> {
            if (handedOver) {
                auto never = QCoro::sleepFor(std::chrono::hours(1));
                co_await never;
            }
            auto sending = source->send(mail);
            const std::optional<MailEntity> sent = co_await sending;
            co_return sent.has_value();
        },
        [](MailEntity) -> QCoro::Task<bool> { co_return false; },
        handedOver ? std::chrono::milliseconds(50) : std::chrono::milliseconds(30'000));
    auto waiting = outbox.sendAfterWindow("cut-short", composed("Contract draft v3"));
    // Dies once the mail is in the file (handed over, in that mode), however long the
    // machine takes to get there.
    db::AppDatabase reader{path};
    for (int attempt = 0; attempt < 1'000; ++attempt) {
        test::spin(std::chrono::milliseconds(20));
        const QList<db::CacheEntry> rows = runAsync(reader.readCacheEntries({QStringLiteral("mail_outbox")}));
        if (!rows.isEmpty() && rows.first().value.contains(QLatin1String("cut-short"))
            && (!handedOver || rows.first().value.contains(QLatin1String("outboxHandedOver"))))
            std::_Exit(0);
    }
    std::_Exit(1);
}

TEST_F(SendOutboxTest, AProgramThatEndsInsideTheWindowLosesNothing)
{
    const QString path = home.filePath(QStringLiteral("outbox.sqlite"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUORIN_OUTBOX_CHILD_DATABASE", path);
    environment.insert("QUORIN_OUTBOX_CHILD_GRAPH", peer.graphRoot().toString());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SendOutboxChild.StartsASendAndDies"});
    ASSERT_TRUE(child.waitForFinished(30'000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    EXPECT_EQ(sends(peer), 0);

    // The program may start with two containers at once, each restoring: the mail comes
    // back once, and a mail this run is sending meanwhile is no leftover of the last one.
    db::AppDatabase database{path};
    Wired next(database, peer);
    Wired replacing(database, peer);
    auto sendingNow = replacing.outbox.sendAfterWindow("live", composed("Sent in this run"));
    auto restoringToo = replacing.outbox.restoreLeftovers();
    const QList<MailEntity> restored = runAsync(next.outbox.restoreLeftovers());
    const QList<MailEntity> restoredToo = runAsync(std::move(restoringToo));
    const QList<MailEntity> both = restored + restoredToo;
    EXPECT_EQ(runAsync(std::move(sendingNow)), MailOutbox::Outcome::sent);
    EXPECT_EQ(sends(peer), 1);
    peer.clear();
    ASSERT_EQ(both.size(), 1);
    EXPECT_EQ(both.first().subject(), "Contract draft v3");
    // Back as a draft of its account, never sent: its Undo window was cut short.
    EXPECT_EQ(sends(peer), 0);
    QJsonArray restoredDrafts;
    for (const QJsonValue &message : peer.messages()) {
        if (message.toObject().value("subject").toString() == "Contract draft v3")
            restoredDrafts.append(message);
    }
    ASSERT_EQ(restoredDrafts.size(), 1);
    EXPECT_EQ(restoredDrafts.first().toObject().value("parentFolderId").toString(), "drafts-id");
    EXPECT_TRUE(runAsync(next.outbox.restoreLeftovers()).isEmpty());
}

// Killed after the window, while the provider call runs: the mail may have gone, so the
// next start does not bring it back as a draft never sent.
TEST_F(SendOutboxTest, AProgramThatEndsWhileTheProviderHasTheMailMakesNoDraftOfIt)
{
    const QString path = home.filePath(QStringLiteral("outbox.sqlite"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUORIN_OUTBOX_CHILD_DATABASE", path);
    environment.insert("QUORIN_OUTBOX_CHILD_GRAPH", peer.graphRoot().toString());
    environment.insert("QUORIN_OUTBOX_CHILD_MODE", "handed over");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SendOutboxChild.StartsASendAndDies"});
    ASSERT_TRUE(child.waitForFinished(30'000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    db::AppDatabase database{path};
    Wired next(database, peer);
    EXPECT_TRUE(runAsync(next.outbox.restoreLeftovers()).isEmpty());
    EXPECT_TRUE(peer.messages().isEmpty());
    // And it left the outbox: nothing comes back at a later start either.
    EXPECT_TRUE(runAsync(next.outbox.restoreLeftovers()).isEmpty());
    const QList<db::CacheEntry> rows = runAsync(database.readCacheEntries({QStringLiteral("mail_outbox")}));
    EXPECT_TRUE(rows.isEmpty() || !rows.first().value.contains(QLatin1String("Contract draft v3")));
}
