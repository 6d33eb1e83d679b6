#pragma once

#include <QString>

namespace quorin {

// Mail HTML made safe to place inside the compose editor's page, which runs scripts and
// has the app's bridge: only formatting elements and attributes stay, links keep http,
// https and mailto, images http, https, cid and raster data; scripts, styles sheets,
// frames, forms, event handlers and ids go. Unknown elements give way to their content.
QString sanitizeQuotedHtml(const QString &html);

} // namespace quorin
