#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace quorin::desktop {

// The link schemes that carry authorisation results back, in registration order.
inline constexpr char kUrlScheme[] = "com.brinvault.plovet";
inline constexpr char kSlackUrlScheme[] = "com.brinvault.plovet.slack";
QStringList urlSchemes();

// Registers both schemes, in order, on the desktop worker; nothing waits for it. A
// failed registration is logged and does not stop the other.
void registerUrlSchemes();

// Makes the running program the user's handler of `scheme`: the desktop entry
// <data home>/applications/quorin.desktop lists x-scheme-handler/<scheme> and starts the
// program with the link (Exec="<program>" %u), and <config home>/mimeapps.list names the
// entry as the default. When launch at login is on, its entry is rewritten for the
// running program too. Idempotent. Throws StateError or FormatError.
QCoro::Task<> registerUrlScheme(const QString &scheme);

// Removes the schemes from the desktop entry and the defaults that name it; deletes the
// entry when it handles nothing else. Throws StateError.
QCoro::Task<> unregisterUrlSchemes();

namespace detail {
void registerUrlSchemeNow(const QString &scheme, const QString &executable);
void unregisterUrlSchemesNow();
} // namespace detail

} // namespace quorin::desktop
