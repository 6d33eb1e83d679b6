#include "mail_fixtures.h"

#include "app/core/asset_bundle.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/data/demo_mail_data.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::runAsync;

namespace {

const QString kGmail = QString::fromLatin1(kDemoGmailAccount);
const QString kOutlook = QString::fromLatin1(kDemoOutlookAccount);

class DemoMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousRoot = AssetBundle::instance().root();
        AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    }
    void TearDown() override { AssetBundle::instance().setRoot(previousRoot); }
    QString previousRoot;
};

} // namespace

TEST(DemoOutlookLabels, FolderFirstThenReadStateThenFlag)
{
    struct Case {
        const char *folder;
        bool read;
        bool flagged;
        QStringList labels;
    };
    const Case cases[] = {
        {"drafts", false, true, {"DRAFT"}},       {"sentitems", true, false, {"SENT"}}, {"junkemail", false, false, {"SPAM"}},
        {"deleteditems", true, true, {"TRASH"}},  {"inbox", false, true, {"INBOX", "UNREAD"}},
        {"archive", true, true, {"INBOX", "STARRED"}}, {"inbox", true, false, {"INBOX"}},
    };
    for (const Case &c : cases) {
        OutlookMessageEntity message;
        message.parentFolderId = QString::fromLatin1(c.folder);
        message.isRead = c.read;
        message.flag = OutlookFollowupFlag{c.flagged ? QStringLiteral("flagged") : QStringLiteral("notFlagged"), {}, {}, {}};
        EXPECT_EQ(demoOutlookLabels(message), c.labels) << c.folder;
    }
}

TEST_F(DemoMailTest, EachViewShowsThreadsHeadedByTheirLastMessageUnderTheLabel)
{
    const MailPages sent = runAsync(demoMailPages(QStringLiteral("SENT")));
    ASSERT_EQ(sent.keys(), (QStringList{kGmail, kOutlook}));
    EXPECT_FALSE(sent.value(kGmail).messages.isEmpty());
    for (const MailEntity &mail : sent.value(kGmail).messages) {
        EXPECT_TRUE(mail.isSent());
        // No later message of the thread is sent.
        const QList<GmailMessagePtr> &thread = *mail.gmailThreads;
        const qsizetype head = std::find(thread.begin(), thread.end(), mail.gmailMessage) - thread.begin();
        for (qsizetype k = head + 1; k < thread.size(); ++k)
            EXPECT_FALSE(thread.at(k)->labelIds->contains("SENT"));
    }
    for (const MailEntity &mail : sent.value(kOutlook).messages)
        EXPECT_EQ(mail.msMessage->parentFolderId, QStringLiteral("sentitems"));
    EXPECT_FALSE(sent.value(kOutlook).hasMore);
    EXPECT_FALSE(sent.value(kOutlook).nextPageToken);

    const MailPages inbox = runAsync(demoMailPages(QStringLiteral("INBOX")));
    bool unread = false, pinned = false, attachment = false, invitation = false, longChain = false;
    for (const MailFetchResultEntity &page : inbox) {
        EXPECT_GE(page.messages.size(), 15);
        for (const MailEntity &mail : page.messages) {
            EXPECT_EQ(mail.hostEmail, mail.type == MailEntityType::google ? kGmail : kOutlook);
            unread = unread || mail.isUnread();
            pinned = pinned || mail.isPinned();
            attachment = attachment || !mail.attachments().isEmpty();
            invitation = invitation || mail.subject().value_or(QString()).startsWith("Invitation:");
            longChain = longChain || mail.threadMessages()->size() >= 6;
            EXPECT_FALSE(mail.bodyHtml().value_or(QString()).isEmpty()) << mail.subject()->toStdString();
            SignedIn demo(false);
            EXPECT_TRUE(mail.threadDate());
            EXPECT_TRUE(mail.sender());
        }
    }
    EXPECT_TRUE(unread && pinned && attachment && invitation && longChain);
}

TEST_F(DemoMailTest, ASignedOutListShowsTheDemoMail)
{
    SignedIn demo(false);
    state::ProviderContainer container({mailRepositoryProvider.overrideWithValue(
        std::make_shared<MailRepository>(MailRepository::RemoteSources{}, nullptr, nullptr))});
    container.notifier(mailViewTargetProvider)->select({QStringLiteral("STARRED"), std::nullopt});
    container.read(mailListControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return !container.read(mailListControllerProvider).requireValue().isEmpty(); }));
    const MailPages pages = container.read(mailListControllerProvider).requireValue();
    for (const MailFetchResultEntity &page : pages) {
        for (const MailEntity &mail : page.messages)
            EXPECT_TRUE(mail.isPinned());
    }
    // Local changes do not reach the demo mail.
    container.notifier(mailListControllerProvider)->addLabelsToPageMails(pages.value(kGmail).messages, {"TRASH"});
    EXPECT_FALSE(container.read(mailListControllerProvider).requireValue().value(kGmail).messages.first().isInTrash());
    // Built again (as after a sign-out), the list reads its assets at once from the cache
    // and still shows them.
    container.invalidate(mailListControllerProvider);
    container.read(mailListControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return !container.read(mailListControllerProvider).requireValue().isEmpty(); }));
    EXPECT_EQ(container.read(mailListControllerProvider).requireValue().keys(), pages.keys());
    container.dispose();
}
