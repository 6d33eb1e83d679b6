// Pictures of the title bar (tour and refresh forms) and of the update gate in both
// themes, written to the gallery folder for a person to look at.

#include "app/core/flags/shell_notifiers.h"
#include "app/core/state/provider.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/shell/title_bar.h"
#include "app/shell/update_gate.h"
#include "tests/ui/ui_fixture.h"

#include <QVBoxLayout>

namespace quorin::shell {
namespace {

using namespace quorin::ui;

class TitleBarGalleryTest : public ui::test::UiTest {
protected:
    void TearDown() override
    {
        UpdateGate::setRuntimeProbe(nullptr);
        ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
        advance(kThemeAnimationMs + 20);
        UiTest::TearDown();
    }
};

TEST_F(TitleBarGalleryTest, WritesPicturesOfTheTitleBarsAndTheGate)
{
    resetShellGlobals();
    state::ProviderContainer demo;
    state::ProviderContainer signedIn;
    UserEntity user = signedIn.read(authControllerProvider);
    user.id = QStringLiteral("3f9a4c2e-8d17-4b60-a5c1-92e7d0b4f6a8");
    user.email = QStringLiteral("jonas.berg@fjordline.example");
    signedIn.notifier(authControllerProvider)->setUserState(user);
    // The preferences follow the user; the record is set once they have.
    signedIn.read(localPrefControllerProvider);
    flush();
    LocalPrefEntity prefs;
    prefs.totalSavedTime = 6.75;
    signedIn.notifier(localPrefControllerProvider)->replaceRecord(prefs);

    // One bar at a time: the saved-time summary's key belongs to one widget.
    const auto saveBar = [&](state::ProviderContainer &providers, const QString &name) {
        auto *bar = new AppWindowTitleBar(providers, [](const QStringList &) {}, page);
        bar->setGeometry(0, 0, 900, 40);
        bar->show();
        flush();
        ui::test::saveGalleryInBothThemes(bar, name, &themeSurfaceColor);
        delete bar;
        flush();
    };
    saveBar(demo, QStringLiteral("title_bar_tour"));
    saveBar(signedIn, QStringLiteral("title_bar_refresh"));

    UpdateGate::setRuntimeProbe([] { return false; });
    auto *backdrop = new QWidget(page);
    backdrop->setGeometry(0, 0, 560, 360);
    backdrop->setAutoFillBackground(true);
    new UpdateGate(demo, backdrop);
    flush();
    ui::test::saveGalleryInBothThemes(backdrop, QStringLiteral("update_gate"), &schemeBackgroundColor);
    delete backdrop;
}

} // namespace
} // namespace quorin::shell
