/*
 * Checks the profile button of the shell: how initials are cut from a name, how the button follows
 * the window width, what a signed-out workspace shows, and what the menu offers. The initials
 * table calls a plain function and needs no window. The other tests share a fixture and, where
 * they need the widget, build a ProfileMenu on its container and page and drive it with clicks,
 * resizes and changes of user. Opened menus and dialogs show up as extra routes on root, so a
 * count of two means something lies over the first page.
 */
#include "app/core/flags/preference_window_flag.h"
#include "app/shell/profile_menu.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "shell_fixture.h"

namespace quorin::shell::test {
namespace {

// Two words give the first character of each and further words are ignored, so "  dana   whitfield
// lee " becomes DW. A single word gives its first two characters, so "ana" becomes AN, or one if
// it has no more. A slash parts words just as a space does, and a name made only of separators
// gives no initials.
TEST(ProfileInitialsTest, InitialsAreTwoUserPerceivedCharactersOfTheName)
{
    struct Case {
        QString name;
        QString initials;
    };
    const Case cases[] = {
        {QStringLiteral("Dana Whitfield"), QStringLiteral("DW")},
        {QStringLiteral("  dana   whitfield  lee "), QStringLiteral("DW")},
        {QStringLiteral("ana"), QStringLiteral("AN")},
        {QStringLiteral("a"), QStringLiteral("A")},
        {QStringLiteral("Dana/Whitfield"), QStringLiteral("DW")},
        {QStringLiteral("dana / ops"), QStringLiteral("DO")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QStringLiteral("//"), QString()},
        // A letter with a combining accent is one character.
        {QStringLiteral("e\u0301mile zola"), QStringLiteral("E\u0301Z")},
        {QStringLiteral("e\u0301"), QStringLiteral("E\u0301")},
        {QStringLiteral("e\u0301lodie"), QStringLiteral("E\u0301L")},
        // So is an emoji sequence joined by zero-width joiners.
        {QStringLiteral("\U0001F469\u200D\U0001F4BB"), QStringLiteral("\U0001F469\u200D\U0001F4BB")},
        {QStringLiteral("\U0001F469\u200D\U0001F4BBdev"), QStringLiteral("\U0001F469\u200D\U0001F4BBD")},
        {QStringLiteral("李小龙"), QStringLiteral("李小")},
    };
    // The name is streamed because the rows share one assertion, and the failure has to tell which
    // of them broke.
    for (const Case &c : cases)
        EXPECT_EQ(profileInitials(c.name), c.initials) << c.name.toStdString();
}

class ProfileMenuTest : public ShellTest {
protected:
    // The preference flag and the compose source are not held by the fixture, so a value left set
    // would reach the next test. Resetting them here also covers a test that stopped early at a
    // failed ASSERT.
    void TearDown() override
    {
        preferenceWindowOpen().setValue(false);
        ui::UiGlobals::setComposeOpenSource(nullptr);
        ShellTest::TearDown();
    }
    // Flushes before returning, so a test can read sizes and child widgets at once.
    ProfileMenu *menu()
    {
        auto *made = new ProfileMenu(*container, page);
        made->move(10, 400);
        made->show();
        flush();
        return made;
    }
    void pressControl(Qt::Key key)
    {
        QTest::keyPress(root.get(), Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(root.get(), key, Qt::ControlModifier);
        QTest::keyRelease(root.get(), key, Qt::ControlModifier);
        QTest::keyRelease(root.get(), Qt::Key_Control);
        flush();
    }
};

// The limit belongs to the small layout: 900 is still collapsed and 901 is not. The same widget is
// measured twice, so it must follow the resize without being rebuilt.
TEST_F(ProfileMenuTest, TheButtonAndPictureShrinkAtNineHundredPixels)
{
    signIn();
    resizeWindow(900);
    ProfileMenu *shown = menu();
    ASSERT_FALSE(shown->showsSignIn());
    EXPECT_EQ(shown->size(), QSize(36, 36));
    EXPECT_EQ(shown->tile()->tileSize(), 24);
    // In both layouts the initials are 0.375 of the tile: 24 * 0.375 = 9 and 28 * 0.375 = 10.5.
    EXPECT_DOUBLE_EQ(shown->tile()->initialsFontSize(), 9);
    resizeWindow(901);
    EXPECT_EQ(shown->size(), QSize(44, 44));
    EXPECT_EQ(shown->tile()->tileSize(), 28);
    EXPECT_DOUBLE_EQ(shown->tile()->initialsFontSize(), 10.5);
}

TEST_F(ProfileMenuTest, AUserWithoutAPictureSeesThePlaceholderAndABrokenPictureShowsInitials)
{
    signIn();
    ProfileMenu *shown = menu();
    EXPECT_FALSE(shown->tile()->showsInitials()) << "the placeholder picture, never initials";

    UserEntity withPicture = realUser();
    withPicture.avatarUrl = QStringLiteral("http://127.0.0.1:9/avatar.png"); // nothing listens there
    auth()->setUserState(withPicture);
    flush();
    // The failed download is only noticed once the event loop has run. The tile is fetched again
    // on each pass and checked for null, so the wait copes with it being replaced when the user
    // changes.
    ASSERT_TRUE(quorin::test::spinUntil([&] { return shown->tile() && shown->tile()->showsInitials(); }));
    EXPECT_EQ(shown->tile()->initials(), QStringLiteral("DW"));
}

TEST_F(ProfileMenuTest, TheSignedOutWorkspaceShowsSignInWhichOpensTheSignInDialog)
{
    resizeWindow(1200);
    ProfileMenu *shown = menu();
    ASSERT_TRUE(shown->showsSignIn());
    EXPECT_FALSE(shown->anchor());
    // Taken while the window is wide, as the collapsed height is only compared with it and no
    // exact caption height is assumed.
    const int expandedHeight = shown->height();
    resizeWindow(900);
    EXPECT_EQ(shown->width(), 36);
    EXPECT_LT(shown->height(), expandedHeight) << "the caption is hidden when collapsed";

    QTest::mouseClick(shown->signInButton(), Qt::LeftButton);
    advance(300);
    flush();
    ASSERT_EQ(root->routes().size(), 2);
    EXPECT_TRUE(root->topRoute()->findChild<SignInDialog *>());
}

TEST_F(ProfileMenuTest, TheMenuListsItsThreeEntriesInOrder)
{
    signIn();
    ProfileMenu *shown = menu();
    QTest::mouseClick(shown->anchor()->button(), Qt::LeftButton);
    advance(300);
    flush();
    ASSERT_EQ(root->routes().size(), 2);
    auto *list = root->topRoute()->findChild<ui::OptionList *>();
    ASSERT_TRUE(list);
    QStringList labels;
    // The labels come from the tooltip's data, while the opened list is checked only for its row
    // count. An item without a label adds an empty string, so it fails the comparison instead of
    // being skipped.
    for (const ui::QuorinButtonTooltipItem &item : profileMenuTooltip().items)
        labels.append(item.menuLabel.value_or(QString()));
    EXPECT_EQ(labels, (QStringList{"Preference", "Join Slack community", "Download for mobile"}));
    EXPECT_EQ(list->rows().size(), 3);
}

TEST_F(ProfileMenuTest, PreferenceIsCtrlCommaAndDoesNothingMoreWhileTheSettingsWindowIsOpen)
{
    const ui::QuorinButtonTooltip tooltip = profileMenuTooltip();
    EXPECT_TRUE(tooltip.whileComposeOpen);
    ASSERT_EQ(tooltip.items.size(), 3);
    const ui::QuorinButtonTooltipItem &preference = tooltip.items.first();
    EXPECT_EQ(preference.keys, (ui::KeyList{ui::LogicalKey::control, ui::characterKey(u',')}));

    // Puts up a second route to watch. The action returns true both times, so only the route count
    // tells the cases apart: it stays at 2 while the flag is set and drops to 1 once it is
    // cleared.
    ui::showAppDialog([] { return new QWidget; }, {});
    flush();
    preferenceWindowOpen().setValue(true);
    EXPECT_TRUE(preference.action());
    EXPECT_EQ(root->routes().size(), 2) << "an open settings window is left as it is";
    preferenceWindowOpen().setValue(false);
    EXPECT_TRUE(preference.action());
    EXPECT_EQ(root->routes().size(), 1) << "the settings open over the first route";
}

TEST_F(ProfileMenuTest, JoiningTheCommunityOpensItsInvitePage)
{
    openCommunityInvite();
    // Comparing the whole list also fails if the page is opened twice.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://quorin.app/community")});
}

} // namespace
} // namespace quorin::shell::test
