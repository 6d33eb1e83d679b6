#pragma once

#include "app/core/startup/app_module.h"
#include "app/features/mail/application/mail_compose.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace quorin {

// Mail: the repository and the list controllers in every container.
startup::AppModule mailModule();

// Signatures as the providers send them, made safe to keep in the user record and to show
// in the editor: scripts, frames, forms and event handlers go.
QStringList storableSignatures(const QStringList &fetched);

// The signatures of the user record `user`, in their stored order.
QList<ComposeSignature> storedSignatures(const QJsonObject &user);
// The number of the signature a new mail from `email` starts with: none when the record
// names none for it or names one that is not stored.
std::optional<qint64> storedDefaultSignature(const QJsonObject &user, const QString &email);

} // namespace quorin
