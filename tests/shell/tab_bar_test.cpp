#include "app/shell/sidebar_layout.h"
#include "app/shell/tab_bar.h"
#include "app/ui/dialogs.h"
#include "app/ui/quorin_button.h"
#include "app/ui/tutorial_showcase.h"
#include "shell_fixture.h"

#include <QLineEdit>

namespace quorin::shell::test {
namespace {

const QList<TabType> kDefaultTabs{TabType::home, TabType::task, TabType::mail, TabType::messages, TabType::calendar};

TEST(TabBarRulesTest, EachTabsShortcutDigitIsItsPlaceInTheList)
{
    struct Case {
        TabType tab;
        QList<TabType> tabs;
        std::optional<int> digit;
    };
    const QList<TabType> seven{TabType::home, TabType::messages, TabType::mail, TabType::calendar,
                               TabType::inbox, TabType::task, TabType::global};
    const Case cases[] = {
        {TabType::home, kDefaultTabs, 1},
        {TabType::task, kDefaultTabs, 2},
        {TabType::mail, kDefaultTabs, 3},
        {TabType::messages, kDefaultTabs, 4},
        {TabType::calendar, kDefaultTabs, 5},
        {TabType::inbox, kDefaultTabs, std::nullopt},
        {TabType::task, seven, 6},
        // Only the digits 1 to 6 are shortcuts.
        {TabType::global, seven, std::nullopt},
        {TabType::mail, {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tabShortcutDigit(c.tab, c.tabs), c.digit) << toString(c.tab).toStdString() << " of " << c.tabs.size();
}

TEST(TabBarRulesTest, EntriesCollapseAtNineHundredPixelsOrWhenAlwaysCollapsed)
{
    struct Case {
        double width;
        std::optional<TabBarDisplayType> type;
        bool collapsed;
    };
    const Case cases[] = {
        {900, TabBarDisplayType::standard, true},
        {901, TabBarDisplayType::standard, false},
        {901, std::nullopt, false},
        {900.5, std::nullopt, false},
        {600, std::nullopt, true},
        {1400, TabBarDisplayType::alwaysCollapsed, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isSidebarCollapsed(c.width, c.type), c.collapsed) << c.width;
}

TEST(TabBarRulesTest, MailCountsInboxLabelsWithUnreadMailOverAllAccounts)
{
    struct Case {
        const char *what;
        QList<UnreadEntry> labels;
        int count;
    };
    const Case cases[] = {
        {"one account with 3 unread, one with none", {{"INBOX", 3}, {"INBOX", 0}}, 1},
        {"two accounts with unread inbox mail", {{"INBOX", 2}, {"SENT", 5}, {"INBOX", 1}}, 2},
        {"unread mail outside the inbox", {{"STARRED", 4}, {"Label_12", 9}}, 0},
        {"no account", {}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mailUnreadCount(c.labels), c.count) << c.what;
}

TEST(TabBarRulesTest, ChatCountsUnreadConversationsTheUserDidNotExclude)
{
    struct Case {
        const char *what;
        QList<UnreadEntry> conversations;
        QStringList excluded;
        int count;
    };
    const QList<UnreadEntry> three{{"C01DESIGN", 2}, {"C02RANDOM", 0}, {"D03DANA", 1}};
    const Case cases[] = {
        {"nothing excluded", three, {}, 2},
        {"an unread conversation excluded", three, {"D03DANA"}, 1},
        {"a read conversation excluded", three, {"C02RANDOM"}, 2},
        {"every unread one excluded", three, {"C01DESIGN", "D03DANA"}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chatUnreadCount(c.conversations, c.excluded), c.count) << c.what;
}

TEST(TabBarRulesTest, OnlyTheChatAndMailTabsCarryACount)
{
    EXPECT_EQ(tabUnreadCount(TabType::messages, 3, 7), 7);
    EXPECT_EQ(tabUnreadCount(TabType::mail, 3, 7), 3);
    for (TabType tab : {TabType::home, TabType::calendar, TabType::inbox, TabType::task, TabType::global})
        EXPECT_EQ(tabUnreadCount(tab, 3, 7), 0) << toString(tab).toStdString();
}

class TabButtonTest : public ShellTest {
protected:
    TabButton *entry(TabType tab, QList<TabType> tabs = kDefaultTabs)
    {
        auto *button = new TabButton(*container, tab, std::move(tabs), page);
        button->move(10, 10);
        button->show();
        flush();
        return button;
    }
    QWidget *keyTarget() const
    {
        QWidget *focus = QApplication::focusWidget();
        return focus && focus->window() == root.get() ? focus : root.get();
    }
    void pressControl(Qt::Key key)
    {
        QTest::keyPress(keyTarget(), Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(keyTarget(), key, Qt::ControlModifier);
        QTest::keyRelease(keyTarget(), key, Qt::ControlModifier);
        QTest::keyRelease(keyTarget(), Qt::Key_Control);
        flush();
    }
};

TEST_F(TabButtonTest, TheEntryNarrowsToItsIconAtNineHundredPixelsAndFollowsTheWindowLive)
{
    resizeWindow(901);
    TabButton *mail = entry(TabType::mail);
    EXPECT_FALSE(mail->isCollapsed());
    EXPECT_EQ(mail->width(), 56);
    const int expandedHeight = mail->height();

    resizeWindow(900);
    EXPECT_TRUE(mail->isCollapsed());
    EXPECT_EQ(mail->width(), 36);
    EXPECT_LT(mail->height(), expandedHeight) << "the caption goes";

    // A zoom of 1.25 lays a 1000-pixel window out in 800 logical pixels.
    resizeWindow(1000);
    EXPECT_FALSE(mail->isCollapsed());
    ui::UiMetrics::instance().setZoom(1.25);
    flush();
    EXPECT_TRUE(mail->isCollapsed());
    ui::UiMetrics::instance().setZoom(1.0);
    flush();

    LocalPrefEntity record;
    record.tabBarDisplayType = TabBarDisplayType::alwaysCollapsed;
    setPrefs(record);
    EXPECT_TRUE(mail->isCollapsed());
}

TEST_F(TabButtonTest, TheEntryOfTheCurrentTabIsSelectedAndATapSelectsItsTab)
{
    TabButton *mail = entry(TabType::mail);
    TabButton *task = entry(TabType::task);
    EXPECT_FALSE(mail->isSelected());
    shellNotifiers().currentTab.setValue(TabType::mail);
    EXPECT_TRUE(mail->button()->isSelected());
    EXPECT_FALSE(task->button()->isSelected());

    QTest::mouseClick(task->button(), Qt::LeftButton, {}, task->button()->rect().center());
    advance(300);
    flush();
    EXPECT_EQ(shellNotifiers().currentTab.value(), TabType::task);
    EXPECT_TRUE(task->button()->isSelected());
    EXPECT_FALSE(mail->button()->isSelected());
}

TEST_F(TabButtonTest, CtrlDigitSelectsByPlaceWhileTypingWithTheComposeWindowOpen)
{
    for (TabType tab : kDefaultTabs)
        entry(tab);
    auto *field = new QLineEdit(page);
    field->show();
    field->setFocus();
    ui::UiGlobals::setComposeOpenSource([] { return true; });
    flush();
    ASSERT_EQ(QApplication::focusWidget(), field);

    pressControl(Qt::Key_3);
    EXPECT_EQ(shellNotifiers().currentTab.value(), TabType::mail);
    pressControl(Qt::Key_5);
    EXPECT_EQ(shellNotifiers().currentTab.value(), TabType::calendar);
    pressControl(Qt::Key_2);
    EXPECT_EQ(shellNotifiers().currentTab.value(), TabType::task);
    ui::UiGlobals::setComposeOpenSource(nullptr);
}

TEST_F(TabButtonTest, AShortcutClosesOpenDialogsFirstAndAnEmptyTabListDoesNothing)
{
    for (TabType tab : kDefaultTabs)
        entry(tab);
    ui::showAppDialog([] { return new QWidget; }, {});
    flush();
    ASSERT_EQ(root->routes().size(), 2);

    pressControl(Qt::Key_4);
    EXPECT_EQ(root->routes().size(), 1);
    EXPECT_EQ(shellNotifiers().currentTab.value(), TabType::messages);

    ui::showAppDialog([] { return new QWidget; }, {});
    flush();
    EXPECT_TRUE(onTabShortcut({}, TabType::calendar)) << "handled all the same";
    EXPECT_EQ(root->routes().size(), 2);
    EXPECT_EQ(shellNotifiers().currentTab.value(), TabType::messages);
}

TEST_F(TabButtonTest, TheTourKnowsTheFourTabEntriesOnlyForTheSignedOutWorkspace)
{
    TabButton *mail = entry(TabType::mail);
    TabButton *home = entry(TabType::home);
    EXPECT_EQ(ui::ShowcaseTargets::instance().target(QStringLiteral("mailTabShowcaseKey")), mail->button());
    ASSERT_TRUE(ui::ShowcaseTargets::instance().step(QStringLiteral("mailTabShowcaseKey")));
    EXPECT_EQ(ui::ShowcaseTargets::instance().step(QStringLiteral("mailTabShowcaseKey"))->title,
              QStringLiteral("Full-Featured Mail Tab"));
    EXPECT_FALSE(tabShowcaseKey(home->tab()));
    delete mail;
    flush();

    signIn();
    entry(TabType::mail);
    EXPECT_EQ(ui::ShowcaseTargets::instance().target(QStringLiteral("mailTabShowcaseKey")), nullptr);
}

} // namespace
} // namespace quorin::shell::test
