#include "app/ui/app_theme.h"

#include <gtest/gtest.h>

using namespace quorin::ui;

TEST(AppTheme, Placeholder)
{
    EXPECT_EQ(buildAppTheme(AppTheme{Brightness::light}), buildAppTheme(AppTheme{Brightness::light}));
}
