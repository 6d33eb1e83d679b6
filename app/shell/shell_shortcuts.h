#pragma once

// The window-wide shortcuts of the shell and the arithmetic behind zoom and text scale.

#include "app/ui/logical_key.h"

#include <QSet>

#include <optional>

namespace quorin::shell {

enum class ShellShortcut { none, zoomOut, zoomIn, resetZoom, closeWindow, popRoute };

// What a key press asks of the shell, from the keys held now (the pressed key among
// them): Ctrl with exactly one of "-", "=", "0" or "w", or Escape held alone.
ShellShortcut shellShortcutFor(const QSet<ui::LogicalKey> &held, ui::LogicalKey key);

inline constexpr double kZoomStep = 0.1;
// The stored ratio stays within these multiples of the window's own ratio, so repeated
// zooming out never reaches 0.
inline constexpr double kMinZoomOfWindowRatio = 0.5;
inline constexpr double kMaxZoomOfWindowRatio = 3.0;

// The ratio to store after one zoom step (`step` is +0.1 or -0.1) from the stored ratio,
// or from the window's own ratio when none is stored.
double zoomedRatio(std::optional<double> stored, double windowRatio, double step);

// The text scale the shell draws at: the user's, kept within 0.8 to 1.5.
double shellTextScale(double requested);

// Where the minimised compose bar sits: the space right of it, 24 while no compose window
// is open, else 12 plus room for the open window (at most 660, never negative).
double composeBarTrailingSpace(bool composeWindowOpen, double windowWidth);

} // namespace quorin::shell
