#pragma once

#include <QString>

namespace quorin::ui {

class RootHost;

// Start-up of the design system, once the application object exists: registers the
// shipped fonts from `fontsDir`, asks the desktop for its colour scheme (without
// waiting), and installs the key router.
void startDesignSystem(const QString &fontsDir);

// Makes `root` the root host (overlays, dialogs, snacks and key routing go through it),
// keeps it repainted when the zoom or text scale changes, and has assistive tools read the
// design system's controls.
void installRootHost(RootHost *root);

} // namespace quorin::ui
