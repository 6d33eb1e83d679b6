#pragma once

#include "app/core/startup/app_module.h"

#include <QStringList>

namespace quorin {

// Mail: the repository and the list controllers in every container.
startup::AppModule mailModule();

// Signatures as the providers send them, made safe to keep in the user record and to show
// in the editor: scripts, frames, forms and event handlers go.
QStringList storableSignatures(const QStringList &fetched);

} // namespace quorin
