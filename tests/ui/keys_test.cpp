/*
 * Checks keyboard handling from the names of keys up to their delivery to widgets. The first five
 * tests call free functions on plain values: key labels, tooltip text built from those labels, and
 * the matching of a set of pressed keys against a tooltip's items. The RouterTest cases send Qt
 * key events through QTest and watch which scopes receive them, with callbacks that append to a
 * local log, bump a counter or set a flag. Where a dialog opens or closes, flush() runs before the
 * result is read, so that the change of route is complete by then.
 */
#include "ui_fixture.h"

#include "app/ui/button_tooltip.h"
#include "app/ui/dialogs.h"
#include "app/ui/key_router.h"
#include "app/ui/quorin_button.h"

#include <QLineEdit>

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

// Letters are passed in lower case throughout these tests; the label table shows that key('k') is
// displayed as "K".
LogicalKey key(char c)
{
    return characterKey(QLatin1Char(c));
}

TEST(KeyLabels, FixedTableAndToolkitLabels)
{
    struct Case {
        LogicalKey key;
        const char *label;
    };
    const Case cases[] = {
        {LogicalKey::meta, "⌘"}, {LogicalKey::metaLeft, "⌘"}, {LogicalKey::controlRight, "Ctrl"},
        {LogicalKey::shiftLeft, "Shift"}, {LogicalKey::alt, "Alt"}, {LogicalKey::escape, "Esc"},
        {LogicalKey::backspace, "Backspace"}, {LogicalKey::enter, "Enter"}, {LogicalKey::arrowRight, "→"},
        {LogicalKey::arrowLeft, "←"}, {LogicalKey::arrowUp, "↑"}, {LogicalKey::arrowDown, "↓"},
        {LogicalKey::space, "Spacebar"}, {key('k'), "K"}, {key('1'), "1"}, {key(','), ","},
        {functionKey(5), "F5"}, {LogicalKey::deleteKey, "Delete"},
    };
    // Labels such as the arrows are not ASCII, so they are decoded as UTF-8; reading them as
    // Latin-1 would turn each into several characters.
    for (const Case &c : cases)
        EXPECT_EQ(keyLabel(c.key), QString::fromUtf8(c.label));
}

TEST(KeyLabels, KeyListsSortModifiersFirstAndJoinAlternatives)
{
    // The order of the input does not count: Control is listed after K here and still comes out
    // first.
    EXPECT_EQ(keyListText({key('k'), LogicalKey::control}), QStringLiteral("Ctrl K"));
    // The modifiers have a fixed order among themselves too, so Shift precedes Control although it
    // was given last.
    EXPECT_EQ(keyListText({key('k'), LogicalKey::control, LogicalKey::shift}), QStringLiteral("Shift Ctrl K"));
    EXPECT_EQ(keyListText({LogicalKey::enter, LogicalKey::meta, LogicalKey::alt}), QStringLiteral("⌘ Alt Enter"));
    QuorinButtonTooltipItem item({LogicalKey::control, key('k')}, QStringLiteral("Search"));
    // The alternatives follow the main keys, joined by " / ". The last one is the slash key
    // itself, which is why the expected text ends in two slashes.
    item.alternatives = {{LogicalKey::control, key('j')}, {key('/')}};
    EXPECT_EQ(shortcutLineText(item), QStringLiteral("Ctrl K / Ctrl J / /"));
}

TEST(KeyLabels, QtKeysMapThroughTheTable)
{
    EXPECT_EQ(logicalKeyFromQt(Qt::Key_K), key('k'));
    EXPECT_EQ(logicalKeyFromQt(Qt::Key_Return), LogicalKey::enter);
    EXPECT_EQ(logicalKeyFromQt(Qt::Key_Super_L), LogicalKey::metaLeft) << "Super counts as Meta";
    // Qt::Key_Control names no side, so the second argument decides: with 105 the result is the
    // right key, and without it the left one.
    EXPECT_EQ(logicalKeyFromQt(Qt::Key_Control, 105), LogicalKey::controlRight);
    EXPECT_EQ(logicalKeyFromQt(Qt::Key_Control), LogicalKey::controlLeft);
    EXPECT_EQ(logicalKeyFromQt(Qt::Key_F12), functionKey(12));
}

TEST(TooltipMessage, TitleHintAndItemLines)
{
    QuorinButtonTooltip tip;
    // A camel-case text is split into words and capitalised, "closeWindow" giving "Close window",
    // while "Previous day" passes unchanged. Two spaces part the text from its keys, and a newline
    // parts the items.
    tip.items = {QuorinButtonTooltipItem({LogicalKey::escape}, QStringLiteral("closeWindow")),
                 QuorinButtonTooltipItem({LogicalKey::arrowLeft}, QStringLiteral("Previous day"))};
    EXPECT_EQ(tooltipMessage(tip).plainText(), QStringLiteral("Close window  Esc\nPrevious day  ←"));
    // keepCase switches the splitting off, so the item text appears exactly as given.
    tip.keepCase = true;
    EXPECT_EQ(tooltipMessage(tip).plainText(), QStringLiteral("closeWindow  Esc\nPrevious day  ←"));
    // An item without text must not leave the two separating spaces in front of its keys.
    tip.items = {QuorinButtonTooltipItem({LogicalKey::escape}, QString())};
    EXPECT_EQ(tooltipMessage(tip).plainText(), QStringLiteral("Esc")) << "a single item gives one line";
    // The Escape item is still in the list, yet the expected text has no "Esc": a title with its
    // shortcut text takes the place of the item lines.
    tip.title = QStringLiteral("Tabs");
    tip.shortcutText = QStringLiteral("1~7, W, M");
    EXPECT_EQ(tooltipMessage(tip).plainText(), QStringLiteral("Tabs  1~7, W, M"));
    // With keepCase off again the title may be recased, but the shortcut text must not be, or "W,
    // M" would lose its capitals.
    tip.keepCase = false;
    tip.title = QStringLiteral("View range");
    EXPECT_EQ(tooltipMessage(tip).plainText(), QStringLiteral("View range  1~7, W, M")) << "keys keep their marks";
    // Without shortcut text the title stands alone, with no trailing spaces.
    tip.shortcutText = QString();
    tip.title = QStringLiteral("Tabs");
    EXPECT_EQ(tooltipMessage(tip).plainText(), QStringLiteral("Tabs"));
    QuorinButtonTooltipItem del({LogicalKey::meta, LogicalKey::deleteKey}, QStringLiteral("Delete"));
    del.alternatives = {{LogicalKey::meta, LogicalKey::backspace}};
    QuorinButtonTooltip both;
    both.items = {del};
    // "⌘ Delete" drops only when "⌘ ⌫" is also listed; Backspace's label is not "⌫".
    EXPECT_EQ(tooltipMessage(both).plainText(), QStringLiteral("Delete  ⌘ Delete / ⌘ Backspace"));
}

TEST(ShortcutMatching, ModifierRulesTable)
{
    struct Case {
        const char *name;
        KeyList item;
        QSet<LogicalKey> pressed;
        bool match;
    };
    // A missing Control or an extra Shift or Alt prevents a match, while an extra letter such as J
    // does not. Meta is disregarded in both directions: a Meta+K item matches K alone, and a K
    // item matches Meta+K. Items name the sideless modifier and the pressed set holds a left one,
    // so the two must be treated as equal. An item with no keys matches nothing, although all of
    // its zero keys are trivially pressed.
    const Case cases[] = {
        {"Escape alone", {LogicalKey::escape}, {LogicalKey::escape}, true},
        {"Shift+Escape", {LogicalKey::escape}, {LogicalKey::escape, LogicalKey::shiftLeft}, false},
        {"Ctrl+K", {LogicalKey::control, key('k')}, {LogicalKey::controlLeft, key('k')}, true},
        {"Ctrl+K with another letter", {LogicalKey::control, key('k')}, {LogicalKey::controlLeft, key('k'), key('j')}, true},
        {"Ctrl+Shift+K", {LogicalKey::control, key('k')}, {LogicalKey::controlLeft, LogicalKey::shiftLeft, key('k')}, false},
        {"K alone for Ctrl+K", {LogicalKey::control, key('k')}, {key('k')}, false},
        {"Meta+K item on K", {LogicalKey::meta, key('k')}, {key('k')}, true},
        {"Meta+K item on Meta+K", {LogicalKey::meta, key('k')}, {LogicalKey::metaLeft, key('k')}, true},
        {"K item on Meta+K", {key('k')}, {LogicalKey::metaLeft, key('k')}, true},
        {"K item on Alt+K", {key('k')}, {LogicalKey::altLeft, key('k')}, false},
        {"empty item", {}, {key('k')}, false},
    };
    for (const Case &c : cases) {
        QuorinButtonTooltip tip;
        tip.items = {QuorinButtonTooltipItem(c.item, QStringLiteral("x"))};
        EXPECT_EQ(matchShortcut(tip, c.pressed).has_value(), c.match) << c.name;
    }
    QuorinButtonTooltip alt;
    QuorinButtonTooltipItem item({key('a')}, QStringLiteral("a"));
    item.alternatives = {{key('b')}};
    alt.items = {QuorinButtonTooltipItem({key('z')}, QStringLiteral("z")), item};
    // The result is the index of the item, not of the alternative: B is the alternative of the
    // second item, so the answer is 1.
    EXPECT_EQ(matchShortcut(alt, {key('b')}), 1);
}

class RouterTest : public UiTest {
protected:
    // The callbacks keep the bare log pointer, so the log has to stay alive for as long as keys
    // are sent. The value of take is what onKeyDown returns: true stops the key at this scope,
    // false lets it go on to others.
    TabKeyEventScope *scopeOn(QWidget *owner, QStringList *log, const QString &name, bool take = true)
    {
        auto *scope = new TabKeyEventScope(owner);
        scope->onKeyDown = [log, name, take](const KeyEventInfo &) {
            *log << name;
            return take;
        };
        // The " up" suffix keeps releases apart from presses, so tests can look for the exact name
        // when they care about presses alone. A release handler returns nothing and therefore
        // cannot stop the delivery.
        scope->onKeyRelease = [log, name] { *log << name + QStringLiteral(" up"); };
        return scope;
    }
};

TEST_F(RouterTest, ShortcutReachesTheInnermostScopeAndStops)
{
    QStringList log;
    auto *outer = new QWidget(page);
    auto *inner = new QWidget(outer);
    outer->show();
    inner->show();
    // The scopes are created in the order page, inner, outer. The innermost one is neither first
    // nor last, so it can win by nesting alone and not by order of creation.
    scopeOn(page, &log, QStringLiteral("page"));
    scopeOn(inner, &log, QStringLiteral("inner"));
    scopeOn(outer, &log, QStringLiteral("outer"));
    // A press without its release, so the log can be compared whole before any " up" entry
    // arrives.
    QTest::keyPress(root.get(), Qt::Key_K);
    EXPECT_EQ(log, QStringList{QStringLiteral("inner")});
    log.clear();
    QTest::keyRelease(root.get(), Qt::Key_K);
    // Releases reach every scope.
    EXPECT_EQ(log.size(), 3);
}

TEST_F(RouterTest, ScopeBehindADialogGetsNoKeys)
{
    QStringList log;
    scopeOn(page, &log, QStringLiteral("page"));
    ModalDialogRoute *dialog = showAppDialog([] { return new QWidget; });
    flush();
    QTest::keyClick(root.get(), Qt::Key_K);
    // The second filter accepts just the whole word "page". A "page up" entry from the release is
    // allowed here, since it is the press that must not pass the dialog.
    EXPECT_TRUE(log.filter(QStringLiteral("page")).filter(QRegularExpression(QStringLiteral("^page$"))).isEmpty());
    dialog->close();
    flush();
    log.clear();
    QTest::keyClick(root.get(), Qt::Key_K);
    EXPECT_TRUE(log.contains(QStringLiteral("page")));
}

TEST_F(RouterTest, OneEscapeDoesNotBothCancelADialogAndPopBehindIt)
{
    // The shell's window-wide Escape pops the top route; a confirmation's Cancel takes
    // Escape first.
    int shellPops = 0;
    auto *shell = new TabKeyEventScope(page);
    // A window-level scope gets keys even while a dialog covers its page; the second Escape below
    // relies on that, because the first dialog is still open then.
    shell->windowLevel = true;
    shell->onKeyDown = [&](const KeyEventInfo &info) {
        if (info.key != LogicalKey::escape)
            return false;
        ++shellPops;
        // The result of pop() doubles as the answer to whether the key was taken.
        return root->pop();
    };
    ModalDialogRoute *first = showAppDialog([] { return new QWidget; });
    ModalDialogRoute *confirm = showConfirmDialog(QStringLiteral("Delete?"), QStringLiteral("Sure?"), nullptr);
    // A closed route may be deleted during flush(). The QPointer turns null in that case, so the
    // checks accept a null guard or a closed route and never touch a dead object.
    QPointer<ModalDialogRoute> firstGuard(first);
    QPointer<ModalDialogRoute> confirmGuard(confirm);
    flush();
    QTest::keyClick(root.get(), Qt::Key_Escape);
    flush();
    EXPECT_TRUE(confirmGuard.isNull() || confirmGuard->isClosed());
    EXPECT_EQ(shellPops, 0);
    // This has to be an ASSERT, as the next check dereferences the guard.
    ASSERT_FALSE(firstGuard.isNull());
    EXPECT_FALSE(firstGuard->isClosed()) << "the dialog behind stays";
    // The plain dialog takes no Escape itself, so this one reaches the shell, whose pop() closes
    // the dialog.
    QTest::keyClick(root.get(), Qt::Key_Escape);
    flush();
    EXPECT_EQ(shellPops, 1);
    EXPECT_TRUE(firstGuard.isNull() || firstGuard->isClosed());
}

TEST_F(RouterTest, TextFieldFocusBlocksScopesAndEscapeOnlyUnfocuses)
{
    QStringList log;
    auto *field = new QLineEdit(page);
    field->show();
    auto *tab = scopeOn(page, &log, QStringLiteral("tab"));
    // This scope declines its keys, so it cannot be what keeps them from the tab scope.
    auto *dialogLike = scopeOn(page, &log, QStringLiteral("editing"), false);
    // whileEditing lets a scope receive keys while a text field has the focus, which shuts out
    // ordinary scopes.
    dialogLike->whileEditing = true;
    root->activateWindow();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus() || QApplication::focusWidget() == field);
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
    // Control and F both reach the editing scope; the tab scope sees neither.
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^(tab|editing)$"))),
              (QStringList{QStringLiteral("editing"), QStringLiteral("editing")}));
    log.clear();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(log.contains(QStringLiteral("tab"))) << "that Escape only took the focus away";
    log.clear();
    // The same key again, now with the field unfocused, does reach the tab scope.
    QTest::keyClick(root.get(), Qt::Key_Escape);
    EXPECT_TRUE(log.contains(QStringLiteral("tab"))) << log.join(QLatin1Char(',')).toStdString() << " focus "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    Q_UNUSED(tab);
}

TEST_F(RouterTest, TabAndComposeFilters)
{
    QStringList log;
    auto *mail = scopeOn(page, &log, QStringLiteral("mail"));
    mail->tab = 2;
    auto *always = scopeOn(page, &log, QStringLiteral("compose"), false);
    // This scope returns false for its keys, so when the mail scope stays silent below, the reason
    // is its filter and not a key taken earlier.
    always->whileComposeOpen = true;
    int currentTab = 3;
    bool composeOpen = false;
    // Both sources read the locals by reference, so assigning currentTab or composeOpen takes
    // effect at the next key without setting the source again.
    UiGlobals::setCurrentTabSource([&] { return std::optional<int>(currentTab); });
    UiGlobals::setComposeOpenSource([&] { return composeOpen; });
    QTest::keyClick(root.get(), Qt::Key_K);
    EXPECT_FALSE(log.contains(QStringLiteral("mail")));
    currentTab = 2;
    log.clear();
    QTest::keyClick(root.get(), Qt::Key_K);
    EXPECT_TRUE(log.contains(QStringLiteral("mail")));
    // The tab still matches the mail scope, so the open compose window alone is what shuts it out
    // now.
    composeOpen = true;
    log.clear();
    QTest::keyClick(root.get(), Qt::Key_K);
    EXPECT_FALSE(log.contains(QStringLiteral("mail")));
    EXPECT_TRUE(log.contains(QStringLiteral("compose")));
}

TEST_F(RouterTest, RevealedRouteReactivatesItsScopes)
{
    int activations = 0;
    auto *scope = new TabKeyEventScope(page);
    scope->onActivate = [&] { ++activations; };
    ModalDialogRoute *dialog = showAppDialog([] { return new QWidget; });
    flush();
    dialog->close();
    flush();
    EXPECT_EQ(activations, 1);
    // A closing popup reactivates the scope just as a closing dialog does, and calls onActivate a
    // second time.
    scope->setActive(false);
    UiGlobals::notifyPopupClosed();
    EXPECT_TRUE(scope->isActive());
    EXPECT_EQ(activations, 2);
    scope->setActive(false);
    QStringList log;
    scope->onKeyDown = [&](const KeyEventInfo &) {
        log << QStringLiteral("k");
        return true;
    };
    QTest::keyClick(root.get(), Qt::Key_K);
    EXPECT_TRUE(log.isEmpty()) << "an inactive scope takes nothing";
}

TEST_F(RouterTest, PageScopeReevaluatesItsNoModifierFlagOnReturnAndOnRelease)
{
    bool noModifier = true;
    auto *calendar = new TabKeyEventScope(page);
    calendar->onActivate = [&] { updateNoModifierFlag([&](bool v) { noModifier = v; }); };
    calendar->onKeyRelease = [&] { updateNoModifierFlag([&](bool v) { noModifier = v; }); };
    ModalDialogRoute *dialog = showAppDialog([] { return new QWidget; });
    flush();
    // Control goes down while the dialog covers the page, so the page cannot rely on having seen
    // the press; it has to work out the flag again in onActivate.
    QTest::keyPress(root.get(), Qt::Key_Control);
    dialog->close();
    flush();
    EXPECT_TRUE(calendar->isActive());
    EXPECT_FALSE(noModifier) << "Control is held when the page comes back";
    // For the flag to turn true here, Control must already be out of the held keys when
    // onKeyRelease runs.
    QTest::keyRelease(root.get(), Qt::Key_Control);
    EXPECT_TRUE(noModifier);
}

TEST_F(RouterTest, HeldKeysResetWhenTheApplicationIsDeactivated)
{
    QTest::keyPress(root.get(), Qt::Key_Control);
    EXPECT_TRUE(isControlPressed(KeyRouter::instance().pressedKeys()));
    // The release of a key held while switching to another application goes to that application.
    // Without a reset Control would stay in the set and distort later shortcuts.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_TRUE(KeyRouter::instance().pressedKeys().isEmpty());
}

TEST_F(RouterTest, HiddenScopesAreSkipped)
{
    QStringList log;
    auto *hidden = new QWidget(page);
    hidden->hide();
    // Nesting alone would favour this scope over the page's, so the key reaches the page because
    // the inner widget is hidden.
    scopeOn(hidden, &log, QStringLiteral("hidden"));
    scopeOn(page, &log, QStringLiteral("page"));
    QTest::keyClick(root.get(), Qt::Key_K);
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^(hidden|page)$"))), QStringList{QStringLiteral("page")});
}

} // namespace
