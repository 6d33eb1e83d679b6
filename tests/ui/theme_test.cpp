/*
 * Checks the theme's colours and text styles, the rules that pick the current theme, and the
 * helpers for modifier keys and the root guard. buildAppTheme() returns plain values, which are
 * compared with fixed tables. The current theme depends on shared state instead: UiGlobals takes
 * the mode, and PlatformColorScheme holds the preference that decides when the mode is system.
 * Tests of that state set the values they need before they check anything.
 */
#include "ui_fixture.h"

#include "app/ui/key_router.h"

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

// The pointer to member lets one loop read the same slot from the light and the dark scheme; slot
// is the name printed on a failure.
struct SlotCase {
    const char *slot;
    QColor ColorScheme::*member;
    const char *light;
    const char *dark;
};

// A slot is checked once it has a row here. Some rows, such as onPrimary and primaryContainer, are
// equal in both themes and cannot tell the two apart.
const SlotCase kSlots[] = {
    {"primary", &ColorScheme::primary, "#4DC1F7", "#40BBED"},
    {"onPrimary", &ColorScheme::onPrimary, "#FFFFFF", "#FFFFFF"},
    {"primaryContainer", &ColorScheme::primaryContainer, "#CAEEFF", "#CAEEFF"},
    {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, "#11598C", "#093553"},
    {"secondary", &ColorScheme::secondary, "#5856D6", "#5E5CE6"},
    {"onSecondary", &ColorScheme::onSecondary, "#FFFFFF", "#FFFFFF"},
    {"secondaryContainer", &ColorScheme::secondaryContainer, "#D8D7FA", "#D8D7FA"},
    {"onSecondaryContainer", &ColorScheme::onSecondaryContainer, "#1B1B47", "#16163D"},
    {"tertiary", &ColorScheme::tertiary, "#6A698F", "#7A79A0"},
    {"onTertiary", &ColorScheme::onTertiary, "#FFFFFF", "#FFFFFF"},
    {"tertiaryContainer", &ColorScheme::tertiaryContainer, "#D6DAF8", "#D6DAF8"},
    {"onTertiaryContainer", &ColorScheme::onTertiaryContainer, "#1B1A2C", "#191825"},
    {"error", &ColorScheme::error, "#F91C4A", "#F22B54"},
    {"onError", &ColorScheme::onError, "#FFFFFF", "#FFFFFF"},
    {"errorContainer", &ColorScheme::errorContainer, "#FFE5EA", "#FFE5EA"},
    {"onErrorContainer", &ColorScheme::onErrorContainer, "#550918", "#410B16"},
    {"surface", &ColorScheme::surface, "#F3F3F5", "#232325"},
    {"onSurface", &ColorScheme::onSurface, "#000000", "#FFFFFF"},
    {"surfaceVariant", &ColorScheme::surfaceVariant, "#DCDCDE", "#39393A"},
    {"onSurfaceVariant", &ColorScheme::onSurfaceVariant, "#000000", "#FFFFFF"},
    {"outline", &ColorScheme::outline, "#EBEBED", "#2C2C2E"},
    {"outlineVariant", &ColorScheme::outlineVariant, "#2C2C2E", "#EBEBF0"},
    {"shadow", &ColorScheme::shadow, "#3A3A3C", "#DBDBE0"},
    {"scrim", &ColorScheme::scrim, "#DBDBDD", "#3A3A3C"},
    {"inverseSurface", &ColorScheme::inverseSurface, "#636365", "#8E8E93"},
    {"onInverseSurface", &ColorScheme::onInverseSurface, "#48484A", "#BDBDC2"},
    {"inversePrimary", &ColorScheme::inversePrimary, "#BDBDC0", "#48484A"},
    {"surfaceTint", &ColorScheme::surfaceTint, "#8E8E91", "#636366"},
    {"background", &ColorScheme::background, "#FFFFFF", "#1E1E1E"},
    {"onBackground", &ColorScheme::onBackground, "#000000", "#FFFFFF"},
};

TEST(AppTheme, EverySlotHasItsValueInBothBrightnesses)
{
    const ThemeData light = buildAppTheme(AppTheme{Brightness::light});
    const ThemeData dark = buildAppTheme(AppTheme{Brightness::dark});
    for (const SlotCase &c : kSlots) {
        EXPECT_EQ(light.colorScheme.*c.member, QColor(QLatin1String(c.light))) << c.slot;
        EXPECT_EQ(dark.colorScheme.*c.member, QColor(QLatin1String(c.dark))) << c.slot;
    }
    EXPECT_EQ(light.scaffoldBackground, QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(light.primarySwatch, QColor(0x67, 0x3A, 0xB7));
    // A second build from the same input must equal the first, so no state may leak between calls.
    EXPECT_EQ(buildAppTheme(AppTheme{Brightness::dark}), dark) << "pure";
    EXPECT_NE(light, dark);
}

TEST(AppTheme, TextStylesAndTransformers)
{
    const TextTheme t = buildAppTheme(AppTheme{}).textTheme;
    struct Case {
        const char *name;
        TextStyle style;
        double size;
        int weight;
        double lineHeight;
        // True for the display and headline styles, which have a font family and no letter
        // spacing. The others leave the family unset and are tightened by 0.3.
        bool appFont;
    };
    const Case cases[] = {
        {"displayLarge", t.displayLarge, 44, 700, 56, true}, {"displayMedium", t.displayMedium, 36, 700, 46, true},
        {"displaySmall", t.displaySmall, 30, 700, 38, true}, {"headlineLarge", t.headlineLarge, 28, 700, 36, true},
        {"headlineMedium", t.headlineMedium, 24, 700, 30, true}, {"headlineSmall", t.headlineSmall, 22, 700, 28, true},
        {"titleLarge", t.titleLarge, 20, 500, 26, false}, {"titleMedium", t.titleMedium, 16, 500, 20, false},
        {"titleSmall", t.titleSmall, 14, 500, 18, false}, {"bodyLarge", t.bodyLarge, 12, 500, 14, false},
        {"bodyMedium", t.bodyMedium, 11, 500, 14, false}, {"bodySmall", t.bodySmall, 10, 500, 12, false},
        {"labelLarge", t.labelLarge, 13, 500, 16, false}, {"labelMedium", t.labelMedium, 11, 500, 14, false},
        {"labelSmall", t.labelSmall, 10, 500, 12, false},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(c.style.size, c.size) << c.name;
        EXPECT_EQ(c.style.weight, c.weight) << c.name;
        // TextStyle keeps the line height as a factor of the size, the table in pixels: 44 *
        // factor = 56. The tolerance absorbs the rounding of 56/44.
        EXPECT_NEAR(c.style.size * *c.style.lineHeight, c.lineHeight, 1e-9) << c.name;
        EXPECT_EQ(c.style.family.has_value(), c.appFont) << c.name;
        EXPECT_DOUBLE_EQ(c.style.letterSpacing, c.appFont ? 0.0 : -0.3) << c.name;
        EXPECT_FALSE(c.style.color.has_value()) << c.name;
    }
    // applyAppFont raises a weight of 500 to 600, keeps 700 and leaves an unset weight unset. It
    // also takes the letter spacing from -0.3 back to 0.
    TextStyle w500 = t.bodyMedium;
    EXPECT_EQ(applyAppFont(w500).weight, 600);
    EXPECT_EQ(applyAppFont(t.displayLarge).weight, 700);
    TextStyle noWeight;
    EXPECT_FALSE(applyAppFont(noWeight).weight.has_value());
    EXPECT_DOUBLE_EQ(applyAppFont(w500).letterSpacing, 0.0);
    EXPECT_EQ(w500.weight, 500) << "the input is unchanged";
    // Bold is 700 for a style without a family, but 900 once applyAppFont has run on it first.
    EXPECT_EQ(boldTextStyle(t.titleSmall).weight, 700);
    EXPECT_FALSE(boldTextStyle(t.titleSmall).family.has_value());
    EXPECT_EQ(boldTextStyle(applyAppFont(t.titleSmall)).weight, 900);
    EXPECT_TRUE(withUnderline(t.bodySmall).underline);
    const ThemeData theme = buildAppTheme(AppTheme{});
    EXPECT_FALSE(theme.textTheme.titleLarge.family.has_value());
    EXPECT_EQ(theme.appBarTitleStyle.family, QStringLiteral("Suit"));
    EXPECT_EQ(theme.appBarTitleStyle.weight, 600);
}

class ThemeModeTest : public UiTest {};

TEST_F(ThemeModeTest, ModeAndPlatformSchemeDecideTheCurrentTheme)
{
    // The platform's preference shows through while the mode is system, so that mode is set first.
    UiGlobals::setThemeMode(ThemeMode::system);
    PlatformColorScheme::instance().setPreference(PlatformColorScheme::Preference::dark);
    EXPECT_TRUE(isDarkMode());
    EXPECT_EQ(currentTheme(), UiGlobals::darkTheme());
    // This is #40BBED, the dark primary of the table; 77, 193, 247 below is #4DC1F7, the light
    // one.
    EXPECT_EQ(currentPrimaryColor(), QColor(64, 187, 237));
    PlatformColorScheme::instance().setPreference(PlatformColorScheme::Preference::light);
    EXPECT_FALSE(isDarkMode());
    EXPECT_EQ(currentBrightness(), Brightness::light);
    EXPECT_EQ(currentPrimaryColor(), QColor(77, 193, 247));
    // The platform preference is still light here, so a dark result shows that an explicit mode
    // wins.
    UiGlobals::setThemeMode(ThemeMode::dark);
    EXPECT_TRUE(isDarkMode());
    EXPECT_EQ(themeSurfaceColor(), QColor(35, 35, 37));
    // These colours change slot with the mode, not just value: key text is the secondary text
    // colour in dark and the surface tint in light, the popup fill inverse primary and then scrim.
    EXPECT_EQ(keyTextColor(), secondaryTextColor());
    EXPECT_EQ(popupFillColor(), themeInversePrimaryColor());
    UiGlobals::setThemeMode(ThemeMode::light);
    EXPECT_EQ(keyTextColor(), surfaceTintColor());
    EXPECT_EQ(popupFillColor(), themeScrimColor());
    EXPECT_EQ(themeInversePrimaryColor(), QColor(189, 189, 192));
}

TEST_F(ThemeModeTest, ThemeChangeRepaintsWithTheNewColours)
{
    const QImage light = grabRoot();
    EXPECT_TRUE(colorNear(light.pixelColor(5, 5), QColor(0xFF, 0xFF, 0xFF)));
    UiGlobals::setThemeMode(ThemeMode::dark);
    advance(kThemeAnimationMs); // past the cross-fade from the old look
    const QImage dark = grabRoot();
    EXPECT_TRUE(colorNear(dark.pixelColor(5, 5), QColor(0x1E, 0x1E, 0x1E)));
}

TEST(ThemeModeNames, MissingOrUnknownNameGivesSystem)
{
    EXPECT_EQ(themeModeFromName(std::nullopt), ThemeMode::system);
    EXPECT_EQ(themeModeFromName(QStringLiteral("dark")), ThemeMode::dark);
    EXPECT_EQ(themeModeFromName(QStringLiteral("light")), ThemeMode::light);
    EXPECT_EQ(themeModeFromName(QStringLiteral("other")), ThemeMode::system);
    EXPECT_EQ(toString(ThemeMode::dark), QStringLiteral("ThemeMode.dark"));
}

TEST(PlatformScheme, PortalValuesMapToPreferences)
{
    // 0, 1 and 2 each have their own meaning here; a value outside them, such as 7, reads as no
    // preference.
    EXPECT_EQ(PlatformColorScheme::fromPortalValue(0), PlatformColorScheme::Preference::none);
    EXPECT_EQ(PlatformColorScheme::fromPortalValue(1), PlatformColorScheme::Preference::dark);
    EXPECT_EQ(PlatformColorScheme::fromPortalValue(2), PlatformColorScheme::Preference::light);
    EXPECT_EQ(PlatformColorScheme::fromPortalValue(7), PlatformColorScheme::Preference::none);
}

TEST(PlatformScheme, StartWithoutAPortalAnswersSoonAndKeepsNoPreference)
{
    // With no portal on the bus (or no bus at all) the call fails fast or times out at
    // one second; either way the preference stays "none" and nothing blocks.
    QElapsedTimer timer;
    timer.start();
    // The instance is shared by the whole process and may still hold what an earlier test set,
    // which would spoil the last check.
    PlatformColorScheme::instance().setPreference(PlatformColorScheme::Preference::none);
    PlatformColorScheme::instance().start();
    // Half of the one second timeout, so a start() that waited for the call to time out would fail
    // here.
    EXPECT_LT(timer.elapsed(), 500);
    QElapsedTimer wait;
    wait.start();
    // Runs the event loop in real time for longer than the timeout, so a late error is handled
    // before the preference is read.
    while (wait.elapsed() < 1200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(PlatformColorScheme::instance().preference(), PlatformColorScheme::Preference::none);
}

TEST(Modifiers, GenericSideAndMissingKeysCount)
{
    // A modifier counts when its generic key or one of its side keys is in the set; an empty set
    // holds none.
    EXPECT_TRUE(isShiftPressed({LogicalKey::shift}));
    EXPECT_TRUE(isShiftPressed({LogicalKey::shiftRight}));
    EXPECT_FALSE(isShiftPressed({LogicalKey::controlLeft}));
    EXPECT_TRUE(isControlPressed({LogicalKey::control}));
    EXPECT_TRUE(isMetaPressed({LogicalKey::metaLeft}));
    EXPECT_TRUE(isAltPressed({LogicalKey::altRight}));
    EXPECT_FALSE(isAltPressed({}));
}

TEST_F(ThemeModeTest, NoModifierFlagIgnoresAlt)
{
    // Each press is paired with its release, so Control is judged alone and no key stays held when
    // the test ends.
    QTest::keyPress(root.get(), Qt::Key_Alt);
    EXPECT_TRUE(noModifierHeld());
    QTest::keyRelease(root.get(), Qt::Key_Alt);
    QTest::keyPress(root.get(), Qt::Key_Control);
    EXPECT_FALSE(noModifierHeld());
    QTest::keyRelease(root.get(), Qt::Key_Control);
    EXPECT_TRUE(noModifierHeld());
}

TEST(RootContext, GuardAnswersFalseOnceARootWasBuilt)
{
    // Other tests build a root first; the guard then answers false.
    UiGlobals::setRootHost(nullptr);
    EXPECT_FALSE(UiGlobals::hasRootHost());
    // With the host gone the guard must return instead of throwing; the second call reads its
    // answer.
    EXPECT_NO_THROW(checkRootContext());
    EXPECT_FALSE(checkRootContext());
}

} // namespace
