#include "app/features/preferences/application/mail_connect_records.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace quorin::preferences {

QJsonObject withAccountColor(QJsonObject colors, const QString &email, const QStringList &palette)
{
    if (colors.contains(email) || palette.isEmpty())
        return colors;
    // Colour texts compare as written: the palette's are lower case, so a colour stored in
    // capitals takes none of them.
    QSet<QString> used;
    for (const QJsonValue &value : std::as_const(colors))
        used.insert(value.toString());
    QString chosen = palette.first();
    for (const QString &color : palette) {
        if (!used.contains(color)) {
            chosen = color;
            break;
        }
    }
    colors.insert(email, chosen);
    return colors;
}

QJsonArray withImportedSignatures(QJsonArray stored, const QStringList &fetched)
{
    QSet<QString> known;
    std::optional<qint64> largest;
    for (const QJsonValue &value : std::as_const(stored)) {
        const QJsonObject signature = value.toObject();
        known.insert(signature.value(QStringLiteral("signature")).toString());
        const qint64 number = qint64(signature.value(QStringLiteral("number")).toDouble());
        largest = std::max(largest.value_or(number), number);
    }
    for (const QString &text : fetched) {
        if (known.contains(text))
            continue;
        known.insert(text);
        const qint64 number = largest ? *largest + 1 : 0;
        largest = number;
        stored.append(QJsonObject{{QStringLiteral("number"), number}, {QStringLiteral("signature"), text}});
    }
    return stored;
}

} // namespace quorin::preferences
