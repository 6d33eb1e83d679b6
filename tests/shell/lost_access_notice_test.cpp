#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/ui/reconnect_notice.h"
#include "app/shell/lost_access_notice.h"
#include "app/ui/quorin_button.h"
#include "app/ui/ui_metrics.h"
#include "tests/ui/ui_fixture.h"

#include <gtest/gtest.h>

namespace quorin::shell {
namespace {

QString text(const char *s) { return QString::fromUtf8(s); }

OAuthEntity account(OAuthType type, const char *email, bool needsReconnection)
{
    OAuthEntity entity;
    entity.email = text(email);
    entity.type = type;
    entity.refreshToken = text("r");
    entity.needReAuth = needsReconnection;
    return entity;
}

TEST(LostAccessNames, EachProviderByItsListAndType)
{
    const struct {
        OAuthType type;
        bool inMailList;
        const char *name;
    } cases[] = {
        {OAuthType::slack, false, "Slack"},         {OAuthType::slack, true, "Slack"},
        {OAuthType::discord, false, "Discord"},     {OAuthType::discord, true, "Discord"},
        {OAuthType::apple, false, ""},              {OAuthType::apple, true, ""},
        {OAuthType::google, true, "Gmail"},         {OAuthType::google, false, "Google Calendar"},
        {OAuthType::microsoft, true, "Outlook"},    {OAuthType::microsoft, false, "Outlook Calendar"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(integrationProviderName(c.type, c.inMailList), text(c.name)) << int(c.type) << c.inMailList;
}

TEST(LostAccessChoice, ChatThenMailThenCalendarAndNothingOnceIgnored)
{
    const OAuthEntity slack = account(OAuthType::slack, "ada@northwind.io", true);
    const OAuthEntity gmail = account(OAuthType::google, "ada.lovelace@gmail.com", true);
    const OAuthEntity outlook = account(OAuthType::microsoft, "ada@contoso.com", true);
    const OAuthEntity healthy = account(OAuthType::google, "ada@northwind.io", false);
    const struct {
        const char *name;
        std::optional<QList<OAuthEntity>> chat, mail, calendar;
        std::optional<bool> ignored;
        std::optional<LostAccessNoticeText> notice;
    } cases[] = {
        {"chat before mail", QList<OAuthEntity>{slack}, QList<OAuthEntity>{gmail}, std::nullopt, std::nullopt,
         LostAccessNoticeText{text("Slack account disconnected"),
                              text("Lost access to Slack account (ada@northwind.io). Reconnect to continue syncing.")}},
        {"the mail entry of an account in both lists", std::nullopt, QList<OAuthEntity>{healthy, gmail}, QList<OAuthEntity>{gmail},
         std::nullopt,
         LostAccessNoticeText{text("Gmail account disconnected"),
                              text("Lost access to Gmail account (ada.lovelace@gmail.com). Reconnect to continue syncing.")}},
        {"a calendar account", QList<OAuthEntity>{}, QList<OAuthEntity>{healthy}, QList<OAuthEntity>{outlook}, false,
         LostAccessNoticeText{text("Outlook Calendar account disconnected"),
                              text("Lost access to Outlook Calendar account (ada@contoso.com). Reconnect to continue syncing.")}},
        {"ignored", QList<OAuthEntity>{slack}, QList<OAuthEntity>{gmail}, std::nullopt, true, std::nullopt},
        {"every account connected", std::nullopt, QList<OAuthEntity>{healthy}, std::nullopt, std::nullopt, std::nullopt},
        {"no accounts", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        LocalPrefEntity prefs;
        prefs.messengerOAuths = c.chat;
        prefs.mailOAuths = c.mail;
        prefs.calendarOAuths = c.calendar;
        prefs.oAuthDisconnectedIgnored = c.ignored;
        EXPECT_EQ(lostAccessNoticeFor(prefs), c.notice) << c.name;
    }
}

// The notices of one main window against a container whose preference record the test
// sets, on the UI clock's manual time.
class LostAccessNoticesTest : public ui::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        providers = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{signedInIsRealUserProvider.overrideWithValue(false)});
    }
    void TearDown() override
    {
        providers.reset();
        UiTest::TearDown();
    }

    void setPrefs(const LocalPrefEntity &prefs) { providers->notifier(localPrefControllerProvider)->replaceRecord(prefs); }
    LocalPrefEntity prefsNow() { return *providers->read(localPrefControllerProvider).valueOrNull(); }
    ReconnectNotice *notice() const { return root->findChild<ReconnectNotice *>(); }

    static LocalPrefEntity withLostGmail(bool lost)
    {
        LocalPrefEntity prefs;
        prefs.mailOAuths = QList<OAuthEntity>{account(OAuthType::google, "ada.lovelace@gmail.com", lost)};
        return prefs;
    }

    std::unique_ptr<state::ProviderContainer> providers;
};

TEST_F(LostAccessNoticesTest, ShowsOnceAfterTheWaitAndNotWhenReconnectedMeanwhile)
{
    LostAccessNotices notices(*providers);
    setPrefs(withLostGmail(true));
    notices.showLostAccessNotice();
    advance(LostAccessNotices::kWaitMs - 100);
    flush();
    EXPECT_FALSE(notice());
    advance(200);
    flush();
    ASSERT_TRUE(notice());
    EXPECT_TRUE(notices.shown());
    EXPECT_EQ(notice()->title(), text("Gmail account disconnected"));

    // Closed and asked again (a focus regain): no second notice from this window.
    root->pop();
    flush();
    notices.showLostAccessNotice();
    advance(LostAccessNotices::kWaitMs + 100);
    flush();
    EXPECT_FALSE(notice());

    // Another window, and the account is reconnected during the wait.
    LostAccessNotices later(*providers);
    later.showLostAccessNotice();
    advance(1000);
    setPrefs(withLostGmail(false));
    advance(LostAccessNotices::kWaitMs);
    flush();
    EXPECT_FALSE(notice());
    EXPECT_FALSE(later.shown());
}

TEST_F(LostAccessNoticesTest, TheIgnoreActionStoresTheChoiceAndReconnectClosesTheNotice)
{
    setPrefs(withLostGmail(true));
    LostAccessNotices notices(*providers);
    notices.showLostAccessNotice();
    advance(LostAccessNotices::kWaitMs + 100);
    flush();
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->reconnectButton()->width(), qRound(ui::px(288)));
    notice()->ignoreButton()->onTap();
    flush();
    EXPECT_FALSE(notice());
    EXPECT_EQ(prefsNow().oAuthDisconnectedIgnored, true);

    LostAccessNotices next(*providers);
    next.showLostAccessNotice();
    advance(LostAccessNotices::kWaitMs + 100);
    flush();
    EXPECT_FALSE(notice());

    setPrefs(withLostGmail(true));
    LostAccessNotices third(*providers);
    third.showLostAccessNotice();
    advance(LostAccessNotices::kWaitMs + 100);
    flush();
    ASSERT_TRUE(notice());
    notice()->reconnectButton()->onTap();
    flush();
    EXPECT_FALSE(notice());
    EXPECT_NE(prefsNow().oAuthDisconnectedIgnored, true);
}

} // namespace
} // namespace quorin::shell
