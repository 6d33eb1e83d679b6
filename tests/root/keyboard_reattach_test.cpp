#include "app/core/named_timers.h"
#include "app/root/keyboard_reattach.h"
#include "tests/support/async_test.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::root;
using namespace std::chrono_literals;

namespace {

class KeyboardReattach : public ::testing::Test {
protected:
    void SetUp() override
    {
        HardwareKeyboard::instance().clearState();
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
        HardwareKeyboard::instance().clearState();
        setAppRootFocusWidget(nullptr);
    }

    void hold(std::initializer_list<Qt::Key> keys)
    {
        for (Qt::Key key : keys)
            QTest::keyPress(second, key);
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
        std::initializer_list<Qt::Key> held;
        bool runs;
    };
    const Case cases[] = {
        {{Qt::Key_Control}, false},
        {{Qt::Key_Control, Qt::Key_K}, false},
        {{Qt::Key_Shift, Qt::Key_A}, false},
        {{Qt::Key_A}, true},
        {{Qt::Key_A, Qt::Key_B}, true},
        {{Qt::Key_Control, Qt::Key_Shift, Qt::Key_K}, true},
        {{}, true},
    };
    for (const Case &c : cases) {
        named::cancel(QLatin1String(kKeyboardReattachTag));
        HardwareKeyboard::instance().clearState();
        hold(c.held);
        EXPECT_EQ(HardwareKeyboard::instance().heldKeys().size(), qsizetype(c.held.size()));
        reattaches = 0;
        reattachKeyboardFocus({nullptr, true, false});
        EXPECT_EQ(reattaches, c.runs ? 1 : 0) << c.held.size();
        // A run forgets the held keys; a skipped one keeps them.
        EXPECT_EQ(HardwareKeyboard::instance().heldKeys().isEmpty(), c.runs || c.held.size() == 0);
    }
    // Immediate goes ahead whatever is held.
    named::cancel(QLatin1String(kKeyboardReattachTag));
    hold({Qt::Key_Control});
    reattaches = 0;
    reattachKeyboardFocus({nullptr, true, true});
    EXPECT_EQ(reattaches, 2); // once at once, once more through the freed slot
}

TEST_F(KeyboardReattach, ReleasedKeysAndDeactivationAreForgotten)
{
    hold({Qt::Key_Control, Qt::Key_K});
    QTest::keyRelease(second, Qt::Key_K);
    EXPECT_EQ(HardwareKeyboard::instance().heldKeys(), QSet<int>{Qt::Key_Control});
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_TRUE(HardwareKeyboard::instance().heldKeys().isEmpty());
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
