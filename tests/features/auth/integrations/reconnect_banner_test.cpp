/*
 * Builds the reconnect banner without showing it, collects its label texts and triggers its button
 * through the handler, so no window or mouse event is involved.
 */
#include "app/features/auth/integrations/ui/reconnect_banner.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"

#include <gtest/gtest.h>

namespace quorin::test {
namespace {

TEST(ReconnectBannerTest, ShowsTheTextsAndReconnectsOnce)
{
    int reconnects = 0;
    integrations::ReconnectBanner banner(integrations::reconnectTitle(QStringLiteral("Gmail")),
                                         integrations::reconnectMessage(QStringLiteral("Gmail"), QStringLiteral("ann@gmail.com")),
                                         [&reconnects] { ++reconnects; });
    QStringList texts;
    // findChildren searches the whole tree below the banner, so labels nested inside the button
    // are included.
    for (const ui::TextLabel *label : banner.findChildren<ui::TextLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Gmail account disconnected")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Lost access to Gmail account (ann@gmail.com). Reconnect to continue syncing.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Reconnect")));

    ui::QuorinButton *button = banner.reconnectButton();
    // The options may be absent and the item list empty, so both are asserted before the first
    // item is read.
    ASSERT_TRUE(button->options());
    ASSERT_EQ(button->options()->items.size(), 1);
    EXPECT_EQ(button->options()->items.first().label, QStringLiteral("Reconnect"));
    // One call of the handler has to give exactly one callback.
    button->onTap();
    EXPECT_EQ(reconnects, 1);
}

} // namespace
} // namespace quorin::test
