#pragma once

#include "app/core/webview/webview_module.h"

namespace quorin::webview {

// Registers the scheme our pages are served through. Before the first profile or page:
// Qt WebEngine reads its schemes once, as its browser process starts.
void registerPageScheme();
std::unique_ptr<EmbeddedView> makeEmbeddedView(EmbeddedView::Kind kind, QWidget *parent, EmbeddedView::Handlers handlers);
int embeddedViewsAlive();

} // namespace quorin::webview
