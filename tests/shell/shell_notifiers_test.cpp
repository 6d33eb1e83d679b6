#include "app/core/flags/shell_notifiers.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(ShellNotifiersTest, AResetGivesFreshValuesAndSilencesEarlierListeners)
{
    resetShellGlobals();
    std::shared_ptr<ShellNotifiers> before = currentShellNotifiers();
    int heard = 0;
    auto subscription = before->currentTab.listen([&heard] { ++heard; });
    before->currentTab.setValue(TabType::mail);
    before->pendingNotificationRoute.setValue(NotificationRoute{{QStringLiteral("type"), QStringLiteral("gmail")}});
    before->loads.taskList.begin();
    ASSERT_EQ(heard, 1);

    resetShellGlobals();
    ShellNotifiers &after = shellNotifiers();
    EXPECT_NE(&after, before.get());
    EXPECT_EQ(after.currentTab.value(), TabType::home);
    EXPECT_FALSE(after.pendingNotificationRoute.value());
    EXPECT_FALSE(after.loads.taskList.loading.value());
    after.currentTab.setValue(TabType::task);
    EXPECT_EQ(heard, 1);
    // Whoever kept the old set still reads it.
    EXPECT_EQ(before->currentTab.value(), TabType::mail);
}

TEST(ShellNotifiersTest, ALoadClearsItsResultWhileItRunsAndRecordsHowItEnded)
{
    LoadState state;
    EXPECT_FALSE(state.loading.value());
    state.end(false);
    state.begin();
    EXPECT_EQ(state.loading.value(), std::optional<bool>(true));
    EXPECT_FALSE(state.result.value());
    state.end(true);
    EXPECT_EQ(state.loading.value(), std::optional<bool>(false));
    EXPECT_EQ(state.result.value(), std::optional<bool>(true));
}

} // namespace
} // namespace quorin
