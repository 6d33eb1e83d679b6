/*
 * Checks the rules behind the shell by calling plain functions with tables of input and expected
 * output; no widget is created here. The rules cover keyboard shortcuts, zoom limits, text scale,
 * the space beside the compose bar, the tutorial steps and the work context of a tab. The tutorial
 * tests go through the same string keys from several sides: the ordered list, the lookup by key,
 * the way back from a target, and the tab a step needs. The tests share no state, so their order
 * does not matter.
 */
#include "app/shell/main_shell.h"
#include "app/shell/shell_shortcuts.h"
#include "app/shell/tutorial_items.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::shell;
using ui::LogicalKey;

namespace {

// Letters are given in lower case, as in key('w'), and no Shift is implied; a case that needs a
// modifier puts it in the held set itself.
LogicalKey key(char character)
{
    return ui::characterKey(QLatin1Char(character));
}

} // namespace

// The held set includes the pressed key, so a plain Ctrl shortcut is a set of two. The left, right
// and generic Ctrl keys must each count as Ctrl. Extra keys spoil the match: Ctrl, Shift and =
// make three and give none. Escape is the exception, since Ctrl and = with Escape still down also
// make three but must zoom in.
TEST(ShellShortcuts, CtrlWithOneKeyZoomsOrClosesAndEscapeAloneGoesBack)
{
    struct Case {
        // Printed when a case fails, because the key sets alone would be hard to tell apart.
        const char *what;
        QSet<LogicalKey> held;
        LogicalKey pressed;
        ShellShortcut expected;
    };
    const Case cases[] = {
        {"Ctrl+-", {LogicalKey::controlLeft, key('-')}, key('-'), ShellShortcut::zoomOut},
        {"Ctrl+=", {LogicalKey::controlRight, key('=')}, key('='), ShellShortcut::zoomIn},
        {"Ctrl+0", {LogicalKey::control, key('0')}, key('0'), ShellShortcut::resetZoom},
        {"Ctrl+W", {LogicalKey::controlLeft, key('w')}, key('w'), ShellShortcut::closeWindow},
        {"Ctrl+= with Escape still held", {LogicalKey::controlLeft, key('='), LogicalKey::escape}, key('='),
         ShellShortcut::zoomIn},
        {"Ctrl+Shift+= holds three keys", {LogicalKey::controlLeft, LogicalKey::shiftLeft, key('=')}, key('='),
         ShellShortcut::none},
        {"Alt+= is not Ctrl", {LogicalKey::altLeft, key('=')}, key('='), ShellShortcut::none},
        {"= alone", {key('=')}, key('='), ShellShortcut::none},
        {"Ctrl+R is not the shell's", {LogicalKey::controlLeft, key('r')}, key('r'), ShellShortcut::none},
        {"Escape alone", {LogicalKey::escape}, LogicalKey::escape, ShellShortcut::popRoute},
        {"Ctrl+Escape", {LogicalKey::controlLeft, LogicalKey::escape}, LogicalKey::escape, ShellShortcut::none},
        {"Shift+Escape", {LogicalKey::shiftLeft, LogicalKey::escape}, LogicalKey::escape, ShellShortcut::none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shellShortcutFor(c.held, c.pressed), c.expected) << c.what;
}

// The limits scale with the window ratio rather than being fixed numbers: 0.5 to 3.0 at ratio 1.0,
// but 1.0 to 6.0 at ratio 2.0.
TEST(ShellZoom, StepsByATenthFromTheWindowRatioAndStaysWithinHalfAndThreeTimesIt)
{
    // Three steps in from an unset ratio r give r + 0.3.
    for (const double windowRatio : {1.0, 1.5, 2.0}) {
        // Starts empty, so the first step counts from the window ratio and the later ones from the
        // result fed back in. At ratio 1.5 the values run 1.6, 1.7, 1.8.
        std::optional<double> stored;
        for (int step = 0; step < 3; ++step)
            stored = zoomedRatio(stored, windowRatio, kZoomStep);
        // A tenth has no exact binary form and repeated adding gathers rounding error, hence the
        // tolerance instead of an exact comparison.
        EXPECT_NEAR(*stored, windowRatio + 0.3, 1e-9) << windowRatio;
    }
    struct Case {
        std::optional<double> stored;
        double windowRatio;
        double step;
        double expected;
    };
    // A step that would cross a limit lands on it instead of being refused: 0.55 less 0.1 is 0.45,
    // which becomes 0.5, and 5.95 plus 0.1 is 6.05, which becomes 6.0 at ratio 2.0. A value
    // already on the limit stays there. The empty case steps down from the window ratio, 2.0 to
    // 1.9.
    const Case cases[] = {
        {0.55, 1.0, -kZoomStep, 0.5},
        {0.5, 1.0, -kZoomStep, 0.5},
        {2.95, 1.0, kZoomStep, 3.0},
        {3.0, 1.0, kZoomStep, 3.0},
        {1.05, 2.0, -kZoomStep, 1.0},
        {5.95, 2.0, kZoomStep, 6.0},
        {std::nullopt, 2.0, -kZoomStep, 1.9},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(zoomedRatio(c.stored, c.windowRatio, c.step), c.expected, 1e-9);

    // However often Ctrl+- is pressed, the ratio never reaches 0.
    std::optional<double> stored;
    // Five presses bring 1.0 down to 0.5 and the other 35 must leave it there; without the lower
    // limit, 40 presses would end at -3.0.
    for (int press = 0; press < 40; ++press)
        stored = zoomedRatio(stored, 1.0, -kZoomStep);
    EXPECT_NEAR(*stored, 0.5, 1e-9);
}

TEST(ShellTextScale, IsKeptBetweenPointEightAndOnePointFive)
{
    // Both limits appear as inputs too, so they must pass through unchanged, while 2.0 and 0.5 are
    // pulled in to the nearest limit.
    const std::pair<double, double> cases[] = {{2.0, 1.5}, {1.5, 1.5}, {1.2, 1.2}, {0.8, 0.8}, {0.5, 0.8}};
    for (const auto &[requested, shown] : cases)
        EXPECT_DOUBLE_EQ(shellTextScale(requested), shown) << requested;
}

// With the compose window closed the space is a flat 24. With it open, the results fit 12 plus a
// width that is 660 at most and otherwise the second argument less 264: 800 gives 536, and 200
// would go negative, so it adds nothing and leaves 12.
TEST(ShellComposeBar, SitsLeftOfTheOpenComposeWindow)
{
    EXPECT_DOUBLE_EQ(composeBarTrailingSpace(false, 1400), 24);
    EXPECT_DOUBLE_EQ(composeBarTrailingSpace(true, 1400), 12 + 660);
    EXPECT_DOUBLE_EQ(composeBarTrailingSpace(true, 800), 12 + 536);
    EXPECT_DOUBLE_EQ(composeBarTrailingSpace(true, 200), 12);
}

TEST(TutorialItems, FourteenStepsInTourOrderEachWithItsOwnTarget)
{
    const QList<std::pair<QString, ui::TutorialItem>> items = tutorialItems();
    const QStringList expectedOrder = {
        QStringLiteral("inboxListDescriptionShowcaseKey"), QStringLiteral("inboxItemShowcaseKey"),
        QStringLiteral("taskCalendarShowcaseKey"),         QStringLiteral("taskOnCalendarShowcaseKey"),
        QStringLiteral("taskLinkedMailShowcaseKey"),       QStringLiteral("taskLinkedChatShowcaseKey"),
        QStringLiteral("taskLinkedMailDetailShowcaseKey"), QStringLiteral("taskLinkedChatDetailShowcaseKey"),
        QStringLiteral("taskTabShowcaseKey"),              QStringLiteral("mailTabShowcaseKey"),
        QStringLiteral("chatTabShowcaseKey"),              QStringLiteral("calendarTabShowcaseKey"),
        QStringLiteral("chatCreateTaskShowcaseKey"),       QStringLiteral("mailCreateTaskShowcaseKey"),
    };
    // Collected in the loop and compared once afterwards, so a step that is missing, added or
    // moved shows up against the whole tour.
    QStringList order;
    for (const auto &[key, item] : items) {
        order << key;
        // Every item's target leads back to its own key.
        EXPECT_EQ(showcaseKeyForTarget(item.targetKey), key);
        EXPECT_EQ(tutorialItemForKey(key)->title, item.title);
        EXPECT_FALSE(item.title.isEmpty() || item.shortText.isEmpty() || item.description.isEmpty()) << qPrintable(key);
    }
    EXPECT_EQ(order, expectedOrder);

    const ui::TutorialItem linkedMail = *tutorialItemForKey(QStringLiteral("taskLinkedMailShowcaseKey"));
    EXPECT_EQ(linkedMail.title, QStringLiteral("Quick Mail Access"));
    EXPECT_EQ(linkedMail.extraTargetKeys, QStringList{QStringLiteral("taskOnCalendarShowcaseKey2")});
    // The escaped bytes are UTF-8, so the text has to go through fromUtf8. A hex escape swallows
    // every hex digit that follows it; here a space ends the last one, and an edit that puts a
    // digit or a letter from a to f there would change the byte.
    EXPECT_EQ(linkedMail.description,
              QString::fromUtf8("Click the \xF0\x9F\x91\x81 button to instantly open the linked mail in a popup."));
    EXPECT_EQ(tutorialItemForKey(QStringLiteral("calendarTabShowcaseKey"))->shortText,
              QString::fromUtf8("See and manage your team\xE2\x80\x99s calendars and events in a full-featured calendar view."));
    // An unknown key must give an empty optional, not a default item.
    EXPECT_FALSE(tutorialItemForKey(QStringLiteral("profileShowcaseKey")));

    // Fourteen main targets and two extra ones, each once.
    const QStringList targets = tutorialTargetKeys();
    EXPECT_EQ(targets.size(), 16);
    // The list and the set must both hold 16: a target listed twice would still count in the list
    // but shrink the set.
    EXPECT_EQ(QSet<QString>(targets.begin(), targets.end()).size(), 16);
    EXPECT_TRUE(targets.contains(QStringLiteral("eventOnCalendarShowcaseKey")));
    // Extra targets are no step of their own.
    EXPECT_FALSE(showcaseKeyForTarget(QStringLiteral("eventOnCalendarShowcaseKey")));
}

// The fourteen tour steps each need a move, and eight of them stay on home, even those whose keys
// mention linked mail or chat. Only the task tab step has true as its second value. An extra
// target, an unknown key and no key at all must give no move. A new tour step needs a row here as
// well as in the expected order above.
TEST(TutorialItems, EachStepShowsTheTabItNeeds)
{
    struct Case {
        std::optional<QString> key;
        std::optional<ShowcaseTabMove> move;
    };
    const Case cases[] = {
        {QStringLiteral("inboxListDescriptionShowcaseKey"), ShowcaseTabMove{TabType::home, false}},
        {QStringLiteral("inboxItemShowcaseKey"), ShowcaseTabMove{TabType::home, false}},
        {QStringLiteral("taskCalendarShowcaseKey"), ShowcaseTabMove{TabType::home, false}},
        {QStringLiteral("taskOnCalendarShowcaseKey"), ShowcaseTabMove{TabType::home, false}},
        {QStringLiteral("taskLinkedMailShowcaseKey"), ShowcaseTabMove{TabType::home, false}},
        {QStringLiteral("taskLinkedChatShowcaseKey"), ShowcaseTabMove{TabType::home, false}},
        {QStringLiteral("taskLinkedMailDetailShowcaseKey"), ShowcaseTabMove{TabType::home, false}},
        {QStringLiteral("taskLinkedChatDetailShowcaseKey"), ShowcaseTabMove{TabType::home, false}},
        {QStringLiteral("taskTabShowcaseKey"), ShowcaseTabMove{TabType::task, true}},
        {QStringLiteral("mailTabShowcaseKey"), ShowcaseTabMove{TabType::mail, false}},
        {QStringLiteral("mailCreateTaskShowcaseKey"), ShowcaseTabMove{TabType::mail, false}},
        {QStringLiteral("chatTabShowcaseKey"), ShowcaseTabMove{TabType::messages, false}},
        {QStringLiteral("chatCreateTaskShowcaseKey"), ShowcaseTabMove{TabType::messages, false}},
        {QStringLiteral("calendarTabShowcaseKey"), ShowcaseTabMove{TabType::calendar, false}},
        {QStringLiteral("eventOnCalendarShowcaseKey"), std::nullopt},
        {QStringLiteral("somethingElse"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // The key may be empty, so the failure label needs a fallback text.
    for (const Case &c : cases)
        EXPECT_EQ(tabForShowcaseKey(c.key), c.move) << qPrintable(c.key.value_or(QStringLiteral("(none)")));
}

TEST(MainShellRules, TheDefaultTabsAndTheWorkEachTabRecords)
{
    // The parentheses around the list are needed: the preprocessor does not treat braces as
    // grouping, so the commas would otherwise split it into extra macro arguments.
    EXPECT_EQ(defaultTabs(), (QList<TabType>{TabType::home, TabType::task, TabType::mail, TabType::messages, TabType::calendar}));
    struct Case {
        TabType tab;
        bool hasMailAccount;
        std::optional<WorkContext> context;
    };
    // Mail is the one tab listed with both account flags: with an account it records mail, without
    // one nothing. Inbox records nothing even with an account, while home and global count as
    // calendar work.
    const Case cases[] = {
        {TabType::messages, false, WorkContext::message},
        {TabType::mail, true, WorkContext::mail},
        {TabType::mail, false, std::nullopt},
        {TabType::inbox, true, std::nullopt},
        {TabType::task, false, WorkContext::task},
        {TabType::home, false, WorkContext::calendar},
        {TabType::calendar, true, WorkContext::calendar},
        {TabType::global, false, WorkContext::calendar},
    };
    for (const Case &c : cases)
        EXPECT_EQ(workContextForTab(c.tab, c.hasMailAccount), c.context) << qPrintable(toString(c.tab)) << c.hasMailAccount;
}
