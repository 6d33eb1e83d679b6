#include "app/core/named_timers.h"
#include "app/shell/keyboard_reattach.h"
#include "app/ui/key_router.h"
#include "tests/support/async_test.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::shell;
using namespace std::chrono_literals;

namespace {

class KeyboardReattach : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::KeyRouter::instance().install();
        keys().resetPressedKeys();
        named::cancel(QLatin1String(kKeyboardReattachTag));
        auto *layout = new QVBoxLayout(&window);
        first = new QLineEdit(&window);
        second = new QLineEdit(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        subscription = keyboardReattachSignal().listen([this] { ++reattaches; });
    }
    void TearDown() override
    {
        named::cancel(QLatin1String(kKeyboardReattachTag));
        keys().resetPressedKeys();
        setAppRootFocusWidget(nullptr);
    }

    static ui::KeyRouter &keys() { return ui::KeyRouter::instance(); }

    // Presses the modifiers, then the key, as a keyboard does; nothing is released.
    void hold(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyPress(second, key, modifiers);
    }

    QWidget window;
    QLineEdit *first = nullptr;
    QLineEdit *second = nullptr;
    int reattaches = 0;
    ValueNotifier<int>::Subscription subscription;
};

} // namespace

TEST_F(KeyboardReattach, AShortcutInProgressIsLeftAloneButThreeKeysAreNot)
{
    struct Case {
        const char *name;
        Qt::Key key; // Qt::Key_unknown: nothing held
        Qt::KeyboardModifiers modifiers;
        qsizetype held;
        bool runs;
    };
    const Case cases[] = {
        {"Control", Qt::Key_Control, Qt::NoModifier, 1, false},
        {"Control+K", Qt::Key_K, Qt::ControlModifier, 2, false},
        {"Shift+A", Qt::Key_A, Qt::ShiftModifier, 2, false},
        {"A", Qt::Key_A, Qt::NoModifier, 1, true},
        {"Control+Shift+K", Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, 3, true},
        {"nothing", Qt::Key_unknown, Qt::NoModifier, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        named::cancel(QLatin1String(kKeyboardReattachTag));
        keys().resetPressedKeys();
        if (c.key != Qt::Key_unknown)
            hold(c.key, c.modifiers);
        EXPECT_EQ(keys().pressedKeys().size(), c.held);
        reattaches = 0;
        reattachKeyboardFocus({nullptr, true, false});
        EXPECT_EQ(reattaches, c.runs ? 1 : 0);
        // A run forgets the held keys of the tracker shortcuts match against; a skipped
        // one keeps them.
        EXPECT_EQ(keys().pressedKeys().isEmpty(), c.runs);
    }
    // Immediate goes ahead whatever is held.
    named::cancel(QLatin1String(kKeyboardReattachTag));
    hold(Qt::Key_Control);
    reattaches = 0;
    reattachKeyboardFocus({nullptr, true, true});
    EXPECT_EQ(reattaches, 2); // once at once, once more through the freed slot
    EXPECT_TRUE(keys().pressedKeys().isEmpty());
}

TEST_F(KeyboardReattach, TheFocusGoesToTheGivenWidgetUnlessSkipped)
{
    second->setFocus();
    ASSERT_TRUE(second->hasFocus());
    reattachKeyboardFocus({first, true, false});
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(reattaches, 1);

    named::cancel(QLatin1String(kKeyboardReattachTag));
    reattachKeyboardFocus({first, false, false});
    EXPECT_TRUE(first->hasFocus());

    // No widget given and nothing focused: the root's focus widget.
    named::cancel(QLatin1String(kKeyboardReattachTag));
    first->clearFocus();
    setAppRootFocusWidget(second);
    reattachKeyboardFocus({});
    EXPECT_TRUE(second->hasFocus());
}

TEST_F(KeyboardReattach, CallsWithinTheSlotRunOnceAndThePeriodicCheckKeepsTheFocus)
{
    reattachKeyboardFocus({nullptr, true, false});
    reattachKeyboardFocus({nullptr, true, false});
    EXPECT_EQ(reattaches, 1);
    test::spin(300ms);
    reattachKeyboardFocus({nullptr, true, false});
    EXPECT_EQ(reattaches, 2);

    named::cancel(QLatin1String(kKeyboardReattachTag));
    second->setFocus();
    reattaches = 0;
    PeriodicKeyboardCheck check;
    check.start();
    EXPECT_TRUE(test::spinUntil([&] { return reattaches >= 2; }, 3s));
    check.stop();
    EXPECT_FALSE(check.isActive());
    EXPECT_TRUE(second->hasFocus());
    const int seen = reattaches;
    test::spin(600ms);
    EXPECT_EQ(reattaches, seen);
}
