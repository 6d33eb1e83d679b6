#include "app/ui/design_system.h"

#include "app/ui/accessibility.h"
#include "app/ui/app_fonts.h"
#include "app/ui/app_icons.h"
#include "app/ui/key_router.h"
#include "app/ui/platform_color_scheme.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QDir>

namespace quorin::ui {

void startDesignSystem(const QString &fontsDir)
{
    startAppFonts(fontsDir);
    setAssetsDir(QDir(fontsDir).absoluteFilePath(QStringLiteral("..")));
    PlatformColorScheme::instance().start();
    KeyRouter::instance().install();
}

void installRootHost(RootHost *root)
{
    UiGlobals::setRootHost(root);
    installAccessibility();
    if (root)
        QObject::connect(&UiMetrics::instance(), &UiMetrics::changed, root, [root] { root->repaintAll(); });
}

} // namespace quorin::ui
