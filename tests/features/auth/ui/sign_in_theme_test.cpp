// The sign-in screens' texts and backgrounds follow the theme, light and dark.
#include "auth_ui_fixture.h"

#include "app/ui/app_theme.h"

namespace quorin::test {
namespace {

// Switches the theme under sign-in screens that are already open and judges the result by grabbed
// pixels and label fonts. A test calls switchTo, which returns once the cross-fade has had time to
// end, and then often pixelsNear, which counts matching pixels in a widget's part of the window
// picture. The theme mode is set through a static call and outlives a test, so TearDown puts light
// back before the base fixture goes down.
class SignInThemeTest : public AuthUiFixture {
protected:
    void TearDown() override
    {
        ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
        QTest::qWait(ui::kThemeAnimationMs + 50);
        AuthUiFixture::TearDown();
    }

    void switchTo(ui::ThemeMode mode)
    {
        ui::UiGlobals::setThemeMode(mode);
        // Past the cross-fade from the old look.
        QTest::qWait(ui::kThemeAnimationMs + 50);
        flush();
    }

    // Pixels of `widget`, as the window shows it, close to `color`.
    int pixelsNear(QWidget *widget, const QColor &color, int tolerance)
    {
        // The rectangle is in the root's coordinates because the root is what gets grabbed, so
        // backgrounds painted by the widget's ancestors are in the picture too.
        const QRect area(widget->mapTo(root.get(), QPoint(0, 0)), widget->size());
        const QImage image = root->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The comparison adds 0 or 1, and all three channels must be in range: with
                // tolerance 24 and a wanted red of 100, 76 to 124 pass and 125 rules the pixel
                // out.
                count += std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance
                      && std::abs(c.blue() - color.blue()) <= tolerance;
            }
        return count;
    }
};

TEST_F(SignInThemeTest, TheDialogsTextsAreDrawnInTheThemesTextColourInBothThemes)
{
    SignInDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    // A failed ASSERT in here leaves only the lambda, so the loops below still go on to the next
    // mode.
    const auto check = [&](const char *key, ui::ThemeMode mode) {
        SCOPED_TRACE(key);
        // Both pages have their own terms text; the one shown counts.
        QLabel *label = nullptr;
        for (QLabel *candidate : dialog->findChildren<QLabel *>(QString::fromLatin1(key))) {
            if (candidate->isVisible())
                label = candidate;
        }
        ASSERT_TRUE(label);
        ASSERT_TRUE(label->isVisible());
        // Glyph edges are blended with the background, so the tolerance of 24 also takes in
        // strokes that are not in the exact colour.
        EXPECT_GT(pixelsNear(label, ui::themeOutlineVariantColor(), 24), 20) << "no ink in the text colour";
        // Black is what Qt draws when nobody set a colour; on the dark theme it does not show.
        if (mode == ui::ThemeMode::dark)
            EXPECT_EQ(pixelsNear(label, Qt::black, 10), 0) << "black ink on the dark theme";
    };
    // Dark on both sides of light makes the open dialog change in both directions.
    const ui::ThemeMode modes[] = {ui::ThemeMode::dark, ui::ThemeMode::light, ui::ThemeMode::dark};
    for (ui::ThemeMode mode : modes) {
        switchTo(mode);
        SCOPED_TRACE(ui::toString(mode).toStdString());
        check("intro", mode);
    }
    // The terms are on the sign-up form.
    click(child(dialog, "emailChoice"));
    click(child(dialog, "signup"));
    flush();
    for (ui::ThemeMode mode : modes) {
        switchTo(mode);
        SCOPED_TRACE(ui::toString(mode).toStdString());
        check("terms", mode);
    }
}

TEST_F(SignInThemeTest, TheTextLinksTakeTheThemesTextButtonStyle)
{
    SignInDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    click(child(dialog, "emailChoice"));
    flush();
    const QFont expected = ui::currentComponents().textButton.textStyle.font();
    for (const char *key : {"signup", "forgot"}) {
        SCOPED_TRACE(key);
        auto *label = child(dialog, key)->findChild<QLabel *>();
        ASSERT_TRUE(label);
        EXPECT_DOUBLE_EQ(label->font().pointSizeF(), expected.pointSizeF());
        EXPECT_EQ(label->font().weight(), expected.weight());
    }
}

TEST_F(SignInThemeTest, TheConfirmationScreenFillsWithTheThemesBackground)
{
    auto *screen = new EmailConfirmationScreen(QStringLiteral("me@example.com"), QStringLiteral("secret1"), nullptr);
    root->pushPage(screen, QStringLiteral("confirm"));
    flush();
    for (ui::ThemeMode mode : {ui::ThemeMode::dark, ui::ThemeMode::light}) {
        switchTo(mode);
        SCOPED_TRACE(ui::toString(mode).toStdString());
        const QImage image = root->grab().toImage();
        // This match is exact, without a tolerance, so it holds only once the fade is over.
        EXPECT_EQ(image.pixelColor(5, 5).rgb(), ui::schemeBackgroundColor().rgb());
        auto *waiting = child<QLabel>(screen, "waitingText");
        ASSERT_TRUE(waiting);
        EXPECT_GT(pixelsNear(waiting, ui::themeOutlineVariantColor(), 24), 20);
    }
}

} // namespace
} // namespace quorin::test
