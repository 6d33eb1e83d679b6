#pragma once

// Links that Microsoft Graph hands out (next pages, deltas), checked before they are
// followed with the account's token.

#include <QString>
#include <QUrl>

#include <optional>

namespace quorin {

// A next link the service handed out, as a path below `root` ("/me/calendars/x/events?...");
// none for a link to anywhere else (another host, scheme or port, a path outside the root,
// a "." or ".." segment), which must not receive the token.
std::optional<QString> graphRelativeLink(const QString &link, const QUrl &root);

} // namespace quorin
