// Window-level key scopes: the shell's shortcuts (Ctrl+1…9, Ctrl+R, the zoom keys,
// Escape) stay live under dialogs, popups and snacks, and one press acts once.
#include "ui_fixture.h"

#include "app/ui/dialogs.h"
#include "app/ui/key_router.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/snack.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorin::ui::test {
namespace {

// One shortcut in three forms: `name` goes into the log, `qtKey` is what press() sends and `key`
// is what a scope compares with.
struct ShellKey {
    const char *name;
    Qt::Key qtKey;
    LogicalKey key;
};

// The tab shortcuts work while typing; the refresh and zoom keys do not.
const ShellKey kTabKeys[] = {
    {"Ctrl+1", Qt::Key_1, LogicalKey(u'1')}, {"Ctrl+2", Qt::Key_2, LogicalKey(u'2')},
    {"Ctrl+3", Qt::Key_3, LogicalKey(u'3')}, {"Ctrl+4", Qt::Key_4, LogicalKey(u'4')},
    {"Ctrl+5", Qt::Key_5, LogicalKey(u'5')}, {"Ctrl+6", Qt::Key_6, LogicalKey(u'6')},
    {"Ctrl+7", Qt::Key_7, LogicalKey(u'7')}, {"Ctrl+8", Qt::Key_8, LogicalKey(u'8')},
    {"Ctrl+9", Qt::Key_9, LogicalKey(u'9')},
};
const ShellKey kShellKeys[] = {
    {"Ctrl+R", Qt::Key_R, LogicalKey(u'r')}, {"Ctrl+=", Qt::Key_Equal, LogicalKey(u'=')},
    {"Ctrl+-", Qt::Key_Minus, LogicalKey(u'-')}, {"Ctrl+0", Qt::Key_0, LogicalKey(u'0')},
};

// True when exactly two keys are held and one is Ctrl. Ctrl+1 gives a set of two and passes;
// Ctrl+Shift+1 gives three and does not. The key going down must already be in the router's set
// when a scope asks.
bool ctrlPlusOne()
{
    const QSet<LogicalKey> &held = KeyRouter::instance().pressedKeys();
    return held.size() == 2 && (held.contains(LogicalKey::controlLeft) || held.contains(LogicalKey::control));
}

// A scope that logs "<who>:<key name>" for the Ctrl combinations of `keys` it takes.
template <std::size_t N>
TabKeyEventScope *loggingScope(QWidget *owner, QStringList *log, const QString &who, const ShellKey (&keys)[N])
{
    auto *scope = new TabKeyEventScope(owner);
    // `keys` is captured by reference and `log` as a plain pointer, so both must outlive the
    // scope. The callers pass file-level arrays and the fixture's log.
    scope->onKeyDown = [log, who, &keys](const KeyEventInfo &info) {
        if (!ctrlPlusOne())
            return false;
        for (const ShellKey &k : keys) {
            if (k.key == info.key) {
                *log << who + QLatin1Char(':') + QString::fromLatin1(k.name);
                return true;
            }
        }
        // False leaves the key to whoever comes next, which is how two scopes on one page can
        // share the Ctrl keys.
        return false;
    };
    return scope;
}

// An editor that uses Ctrl+1 itself (a heading shortcut, say) and claims it as Qt's
// fields claim the keys they use.
class HeadingEditor : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Must be set before Ctrl+1 reaches the editor, since the key press branch writes through it
    // without a check.
    QStringList *log = nullptr;

protected:
    bool event(QEvent *event) override
    {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override tells Qt that the field wants the key itself, so it then arrives
        // as an ordinary key press, handled below. The modifiers must equal Ctrl exactly;
        // Ctrl+Shift+1 goes on to QLineEdit.
        if (event->type() == QEvent::ShortcutOverride && key->key() == Qt::Key_1 && key->modifiers() == Qt::ControlModifier) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_1 && key->modifiers() == Qt::ControlModifier) {
            *log << QStringLiteral("field:Ctrl+1");
            return true;
        }
        return QLineEdit::event(event);
    }
};

class WindowKeysTest : public UiTest {
public:
    void SetUp() override
    {
        // The base comes first because it creates `page`, which owns both scopes.
        UiTest::SetUp();
        // Both live on the shell's page, as the shell and its tab bar will register them.
        tabs = loggingScope(page, &log, QStringLiteral("tabs"), kTabKeys);
        tabs->windowLevel = true;
        tabs->whileEditing = true;
        tabs->whileComposeOpen = true;
        shell = loggingScope(page, &log, QStringLiteral("shell"), kShellKeys);
        shell->windowLevel = true;
        shell->whileComposeOpen = true;
        // The logging handler is copied before it is replaced. The new handler calls the copy for
        // what it does not take; calling shell->onKeyDown there would call itself without end.
        auto zoomAndRefresh = shell->onKeyDown;
        shell->onKeyDown = [this, zoomAndRefresh](const KeyEventInfo &info) {
            // Escape counts only when held alone. Ctrl+Escape makes two held keys and falls
            // through to zoomAndRefresh, which finds no match and returns false.
            if (info.key == LogicalKey::escape && KeyRouter::instance().pressedKeys().size() == 1) {
                // The entry is logged only after a successful pop, so "shell:Escape" in the log
                // means that the root reported a route closed.
                if (!root->pop())
                    return false;
                log << QStringLiteral("shell:Escape");
                return true;
            }
            return zoomAndRefresh(info);
        };
    }
    void TearDown() override
    {
        // Open routes are closed and given time to finish while the root still exists. The base
        // then destroys the root here rather than in the destructor, where `log`, which the scopes
        // point to, would be gone before it.
        root->popUntil([](Route *r) { return isFirstRoute(r); });
        advance(5000);
        UiTest::TearDown();
    }
    // Where the window sends a key: the focused widget, else the window.
    QWidget *keyTarget() const
    {
        QWidget *focus = QApplication::focusWidget();
        return focus && focus->window() == root.get() ? focus : root.get();
    }
    // Ctrl gets its own press and release around the key because the scopes look at the held keys,
    // not at the event's modifiers. The target is looked up again for each event, since a press
    // can move the focus or close what held it: after an Escape, the release may go to another
    // widget.
    void press(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        if (mods & Qt::ControlModifier)
            QTest::keyPress(keyTarget(), Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(keyTarget(), k, mods);
        QTest::keyRelease(keyTarget(), k, mods);
        if (mods & Qt::ControlModifier)
            QTest::keyRelease(keyTarget(), Qt::Key_Control);
        flush();
    }
    // Moves the manual clock on so that what was just opened can finish its transition, then
    // delivers the events this posted.
    void settle()
    {
        advance(600);
        flush();
    }

    QStringList log;
    TabKeyEventScope *tabs = nullptr;
    TabKeyEventScope *shell = nullptr;
};

ModalDialogRoute *openDialog(std::function<QWidget *()> builder = [] { return new QWidget; })
{
    AppDialogOptions options;
    options.size = QSizeF(300, 200);
    return showAppDialog(builder, options);
}

// A popup listing two sort orders; the rows can carry shortcuts.
DismissBarrierRoute *openOptionList(QStringList *log, std::optional<QuorinButtonTooltip> rowOptions = std::nullopt)
{
    AnchoredPopupRequest request;
    request.anchor = QPointF(100, 100);
    // Captures by value, so the request can build its content after this function has returned.
    // Choosing a row logs its value, as in "row:Newest".
    request.content = [log, rowOptions] {
        auto *list = new OptionList({QStringLiteral("Newest"), QStringLiteral("Oldest")}, [log](const QVariant &v) {
            *log << QStringLiteral("row:") + v.toString();
        });
        list->labelOf = [](const QVariant &v) { return v.toString(); };
        list->options = [rowOptions](const QVariant &v) {
            // Only one row carries the shortcut, so a single press cannot match both.
            return v.toString() == QStringLiteral("Newest") ? rowOptions : std::nullopt;
        };
        list->build();
        return list;
    };
    return showAnchoredPopup(request);
}

void openSnack()
{
    showSnack(Snack{TextSpan::plain(QStringLiteral("Event deleted")), {}});
}

// Each case opens its overlays and sends all 13 shortcuts, nine for tabs and four for the shell.
// The whole log is then compared, so a missing, repeated or misrouted key fails the case.
TEST_F(WindowKeysTest, ShellShortcutsStayLiveUnderDialogsPopupsAndSnacks)
{
    struct Case {
        const char *name;
        // Takes the log because an option list writes to it. A row chosen by mistake would add a
        // "row:" entry and break the comparison.
        std::function<void(QStringList *)> open;
    };
    const Case cases[] = {
        {"nothing open", [](QStringList *) {}},
        {"app dialog", [](QStringList *) { openDialog(); }},
        {"confirm dialog", [](QStringList *) { showConfirmDialog(QStringLiteral("Delete?"), QStringLiteral("Sure?"), {}); }},
        {"option list popup", [](QStringList *log) { openOptionList(log); }},
        {"snack", [](QStringList *) { openSnack(); }},
        {"dialog, popup and snack at once",
         [](QStringList *log) {
             openDialog();
             openOptionList(log);
             openSnack();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.open(&log);
        settle();
        // Counted once everything is open, so the check after the presses compares against the
        // case's own routes, not a fixed number.
        const int routes = root->routes().size();
        QStringList expected;
        for (const ShellKey &k : kTabKeys) {
            press(k.qtKey, Qt::ControlModifier);
            expected << QStringLiteral("tabs:") + QString::fromLatin1(k.name);
        }
        for (const ShellKey &k : kShellKeys) {
            press(k.qtKey, Qt::ControlModifier);
            expected << QStringLiteral("shell:") + QString::fromLatin1(k.name);
        }
        EXPECT_EQ(log.join(QLatin1Char(',')), expected.join(QLatin1Char(',')));
        EXPECT_EQ(root->routes().size(), routes) << "nothing open was closed by the shortcuts";
        // Returns to the bare page and lets manual time pass, so that the next case does not start
        // with this one's overlays.
        root->popUntil([](Route *r) { return isFirstRoute(r); });
        advance(5000);
        flush();
    }
}

// One press acts once: the top route's scopes and the focused field come first, and a
// window-level scope only gets what they leave.
TEST_F(WindowKeysTest, OnePressActsOnce)
{
    struct Case {
        const char *name;
        // Opens what the case needs; may add entries to the log as it acts.
        std::function<void(WindowKeysTest &)> open;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QStringList expected;
        // The focus stays in the field the case focused.
        std::optional<bool> fieldKeepsFocus;
    };
    // The layout makes the field a child of the dialog body. Focus is set after settling, when the
    // dialog is on screen, and the flush delivers the focus change before the key is pressed.
    auto fieldDialog = [](WindowKeysTest &t, QLineEdit *field) {
        openDialog([field] {
            auto *body = new QWidget;
            auto *layout = new QVBoxLayout(body);
            layout->addWidget(field);
            return body;
        });
        t.settle();
        field->setFocus();
        t.flush();
    };
    const Case cases[] = {
        {"a dialog that binds Ctrl+R",
         [](WindowKeysTest &t) {
             openDialog([&t] {
                 auto *body = new QWidget;
                 // Binds the same keys as the shell's scope, so both would match Ctrl+R. The
                 // single expected entry shows that the dialog took it and the shell did not act
                 // as well.
                 loggingScope(body, &t.log, QStringLiteral("dialog"), kShellKeys);
                 return body;
             });
             t.settle();
         },
         Qt::Key_R, Qt::ControlModifier, {QStringLiteral("dialog:Ctrl+R")}, std::nullopt},
        {"an option row that binds Ctrl+1",
         [](WindowKeysTest &t) {
             QuorinButtonTooltip tip;
             // The tab scope also matches Ctrl+1. The expected log holds the row's entry alone, so
             // the popup must come before the window-level scope.
             tip.items = {QuorinButtonTooltipItem({LogicalKey(u'1'), LogicalKey::control}, QStringLiteral("Newest"))};
             openOptionList(&t.log, tip);
             t.settle();
         },
         Qt::Key_1, Qt::ControlModifier, {QStringLiteral("row:Newest")}, std::nullopt},
        {"Escape in a dialog's focused field only unfocuses it",
         [fieldDialog](WindowKeysTest &t) { fieldDialog(t, new QLineEdit); }, Qt::Key_Escape, Qt::NoModifier, {}, false},
        {"Ctrl+= in a focused field is left to the field",
         [fieldDialog](WindowKeysTest &t) { fieldDialog(t, new QLineEdit); }, Qt::Key_Equal, Qt::ControlModifier, {},
         true},
        {"Ctrl+R in a focused field is left to the field",
         [fieldDialog](WindowKeysTest &t) { fieldDialog(t, new QLineEdit); }, Qt::Key_R, Qt::ControlModifier, {}, true},
        {"Ctrl+2 while typing switches the tab",
         [fieldDialog](WindowKeysTest &t) { fieldDialog(t, new QLineEdit); }, Qt::Key_2, Qt::ControlModifier,
         {QStringLiteral("tabs:Ctrl+2")}, true},
        {"Ctrl+1 in a field that uses it goes to the field only",
         [fieldDialog](WindowKeysTest &t) {
             auto *editor = new HeadingEditor;
             // The log is attached before the dialog opens, so the editor is ready when the key
             // comes.
             editor->log = &t.log;
             fieldDialog(t, editor);
         },
         Qt::Key_1, Qt::ControlModifier, {QStringLiteral("field:Ctrl+1")}, true},
        {"Escape with a dialog open closes only the dialog",
         [](WindowKeysTest &t) {
             openDialog();
             // The snack is open together with the dialog, so the case also checks that Escape
             // goes to the dialog's route with a snack showing.
             openSnack();
             t.settle();
         },
         Qt::Key_Escape, Qt::NoModifier, {QStringLiteral("shell:Escape")}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.open(*this);
        // Remembered before the press, because Escape may take the focus away and focusWidget()
        // would then no longer name the field.
        QWidget *focused = QApplication::focusWidget();
        const int routes = root->routes().size();
        press(c.key, c.mods);
        EXPECT_EQ(log.join(QLatin1Char(',')), c.expected.join(QLatin1Char(',')));
        // An empty optional skips the focus check. Otherwise the assertion ends the test if no
        // line edit had the focus, since the next line reads through the pointer.
        if (c.fieldKeepsFocus) {
            ASSERT_NE(qobject_cast<QLineEdit *>(focused), nullptr) << "the case focuses a field";
            EXPECT_EQ(focused->hasFocus(), *c.fieldKeepsFocus);
        }
        // This picks the case where Escape only unfocuses the field. The first press must leave
        // the log empty and the route count unchanged; the log is cleared so that the second press
        // is judged alone.
        if (c.key == Qt::Key_Escape && c.expected.isEmpty()) {
            // Only the focus went; the next Escape reaches the shell and closes the dialog.
            EXPECT_EQ(root->routes().size(), routes);
            log.clear();
            press(Qt::Key_Escape);
            EXPECT_EQ(log.join(QLatin1Char(',')), QStringLiteral("shell:Escape"));
        }
        // Both Escape cases meet here with one route fewer than `routes`: the plain dialog after
        // its single press, the focused field after its second.
        if (c.key == Qt::Key_Escape) {
            EXPECT_EQ(root->routes().size(), routes - 1) << "one route closed, not two";
        }
        root->popUntil([](Route *r) { return isFirstRoute(r); });
        advance(5000);
        flush();
    }
}

} // namespace
} // namespace quorin::ui::test
