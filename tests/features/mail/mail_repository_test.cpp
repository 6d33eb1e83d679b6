#include "mail_fixtures.h"

#include "app/core/google/batch_requests.h"
#include "app/core/left_from_error.h"
#include "app/db/app_database.h"
#include "app/features/mail/data/google_mail_datasource.h"
#include "app/features/mail/data/mail_repository.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::runAsync;

namespace {

const QString kAnn = QStringLiteral("ann@example.com");

class MailRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer.setAccessToken(QStringLiteral("ya29.mail"));
        setGoogleBatchBaseUrl(peer.batch().baseUrl());
        access = std::make_shared<MailAccounts>(QList<IntegrationAccount>{gmailAccount(kAnn)});
        local = std::make_shared<DriftMailDatasource>(database);
        repository = std::make_unique<MailRepository>(
            MailRepository::RemoteSources{{DatasourceType::google, std::make_shared<GoogleMailDatasource>(access, peer.baseUrl())}},
            local, access);
        setErrorReportSink([this](const QString &report) { reports << report; });
    }
    void TearDown() override
    {
        setErrorReportSink({});
        setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com")));
    }

    test::TempHome home;
    db::AppDatabase database{home.filePath(QStringLiteral("mail.sqlite"))};
    test::GmailPeer peer;
    std::shared_ptr<MailAccounts> access;
    std::shared_ptr<DriftMailDatasource> local;
    std::unique_ptr<MailRepository> repository;
    QStringList reports;
};

} // namespace

TEST_F(MailRepositoryTest, FailureReportsCarryNoProviderText)
{
    // Gmail echoes the query in its error: the search is mail content.
    peer.failListing("drafts", 400, "Invalid query: \"salary review for Dana\"");
    MailPageQuery query;
    query.accountEmail = kAnn;
    query.labelId = QStringLiteral("DRAFT");
    query.searchText = QStringLiteral("salary review for Dana");
    const Result<MailPages> result = runAsync(repository->fetchMailPages(query));
    ASSERT_TRUE(result.isFailure());
    EXPECT_TRUE(result.failure().message()->contains("salary review"));
    ASSERT_FALSE(reports.isEmpty());
    for (const QString &report : reports) {
        EXPECT_FALSE(report.contains("salary")) << report.toStdString();
        EXPECT_TRUE(report.contains("ServiceRequestError (HTTP 400)")) << report.toStdString();
    }
}

TEST_F(MailRepositoryTest, RoutesByAccountAndReadsTheCacheLocally)
{
    MailPageQuery stranger;
    stranger.accountEmail = QStringLiteral("eve@example.com");
    EXPECT_TRUE(runAsync(repository->fetchMailPages(stranger)).isFailure());

    MailPageQuery inbox;
    inbox.labelId = QStringLiteral("INBOX");
    const Result<MailPages> never = runAsync(repository->fetchMailPages(inbox, true));
    ASSERT_FALSE(never.isFailure());
    EXPECT_TRUE(never.value().isEmpty());

    peer.addThread(gmailThreadJson("t1", {gmailMessageJson("m1", "t1", {"INBOX"}, "Quarterly numbers")}));
    const Result<MailPages> fetched = runAsync(repository->fetchMailPages(inbox));
    ASSERT_FALSE(fetched.isFailure());
    runAsync(repository->saveMailPages(std::nullopt, QStringLiteral("INBOX"), fetched.value()));
    runAsync(database.flushCacheEntries());
    const Result<MailPages> cached = runAsync(repository->fetchMailPages(inbox, true));
    ASSERT_FALSE(cached.isFailure());
    ASSERT_EQ(cached.value().value(kAnn).messages.size(), 1);
    EXPECT_EQ(cached.value().value(kAnn).messages.first().subject(), QStringLiteral("Quarterly numbers"));
    // The view of one account is a row of its own.
    inbox.accountEmail = kAnn;
    EXPECT_TRUE(runAsync(repository->fetchMailPages(inbox, true)).value().isEmpty());
}

TEST_F(MailRepositoryTest, CachedViewsAndLabelsRoundTrip)
{
    MailFetchResultEntity page;
    page.messages << mail_test::gmailEntry(gmailMessage("m1", {}, {"STARRED"}), {}, kAnn);
    page.hasMore = true;
    page.nextPageToken = QStringLiteral("p2");
    runAsync(repository->writeCachedPages({{"STARRED_" + kAnn, {{kAnn, page}}}}));
    runAsync(database.flushCacheEntries());
    const CachedMailViews views = runAsync(repository->readCachedPages({"STARRED_" + kAnn, "INBOX_null"}));
    ASSERT_EQ(views.keys(), QStringList{"STARRED_" + kAnn});
    EXPECT_EQ(views.value("STARRED_" + kAnn).value(kAnn), page);
    EXPECT_TRUE(runAsync(repository->readCachedPages({"SPAM_null"})).isEmpty());

    OutlookMailFolderEntity folder;
    folder.id = QStringLiteral("AAMkFolder");
    folder.displayName = QStringLiteral("Receipts");
    runAsync(repository->saveLabels({{QStringLiteral("me@contoso.com"), {MailLabelEntity{std::nullopt, folder}}}}));
    runAsync(database.flushCacheEntries());
    const Result<MailLabelsByAccount> labels = runAsync(repository->fetchLabels(true));
    ASSERT_FALSE(labels.isFailure());
    const QList<MailLabelEntity> list = labels.value().value(QStringLiteral("me@contoso.com"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(list.first().googleLabel);
    EXPECT_EQ(list.first().msLabel, folder);
}
