#pragma once

// What connecting a mail account adds to the user record: a colour of its own and the
// signatures its provider keeps.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace quorin::preferences {

// `colors` ("mail_colors") with `email` given the first of `palette` that no account uses
// yet (the first of all when every one is taken); an address that has a colour keeps it.
QJsonObject withAccountColor(QJsonObject colors, const QString &email, const QStringList &palette);

// `stored` ("mail_signatures") with each fetched text that no stored signature has yet
// appended, numbered after the largest number (0 in an empty list).
QJsonArray withImportedSignatures(QJsonArray stored, const QStringList &fetched);

} // namespace quorin::preferences
