#include "app/features/preferences/application/mail_signatures.h"

#include <QJsonArray>

#include <algorithm>

namespace quorin::preferences {

namespace {

const QString kSignatures = QStringLiteral("mail_signatures");
const QString kDefaults = QStringLiteral("default_signatures");
const QString kNumber = QStringLiteral("number");
const QString kText = QStringLiteral("signature");

qint64 numberOf(const QJsonValue &entry)
{
    return qint64(entry.toObject().value(kNumber).toDouble());
}

QJsonObject entry(qint64 number, const QString &html)
{
    return QJsonObject{{kNumber, number}, {kText, html}};
}

} // namespace

QList<MailSignature> mailSignaturesOf(const QJsonObject &user)
{
    QList<MailSignature> signatures;
    for (const QJsonValue &value : user.value(kSignatures).toArray())
        signatures.append({numberOf(value), value.toObject().value(kText).toString()});
    return signatures;
}

std::optional<MailSignature> defaultSignatureOf(const QJsonObject &user, const QString &email)
{
    const QJsonValue chosen = user.value(kDefaults).toObject().value(email);
    if (!chosen.isDouble())
        return std::nullopt;
    for (const MailSignature &signature : mailSignaturesOf(user)) {
        if (signature.number == qint64(chosen.toDouble()))
            return signature;
    }
    return std::nullopt;
}

QString signatureLabel(qint64 number)
{
    return QStringLiteral("Signature ") + QString::number(number + 1);
}

qint64 nextSignatureNumber(const QJsonObject &user)
{
    std::optional<qint64> largest;
    for (const QJsonValue &value : user.value(kSignatures).toArray())
        largest = std::max(largest.value_or(numberOf(value)), numberOf(value));
    return largest ? *largest + 1 : 0;
}

QJsonObject withNewSignature(const QJsonObject &user, qint64 number)
{
    QJsonArray signatures = user.value(kSignatures).toArray();
    signatures.append(entry(number, QString()));
    return QJsonObject{{kSignatures, signatures}};
}

QJsonObject withSignatureText(const QJsonObject &user, qint64 number, const QString &html)
{
    QJsonArray signatures = user.value(kSignatures).toArray();
    bool found = false;
    for (qsizetype i = 0; i < signatures.size(); ++i) {
        if (numberOf(signatures.at(i)) == number) {
            signatures.replace(i, entry(number, html));
            found = true;
        }
    }
    return found ? QJsonObject{{kSignatures, signatures}} : QJsonObject();
}

QJsonObject withoutSignature(const QJsonObject &user, qint64 number)
{
    QJsonArray kept;
    for (const QJsonValue &value : user.value(kSignatures).toArray()) {
        if (numberOf(value) != number)
            kept.append(value);
    }
    QJsonObject fields{{kSignatures, kept}};
    QJsonObject defaults = user.value(kDefaults).toObject();
    bool stale = false;
    for (auto it = defaults.begin(); it != defaults.end();) {
        if (it.value().isDouble() && qint64(it.value().toDouble()) == number) {
            it = defaults.erase(it);
            stale = true;
        } else {
            ++it;
        }
    }
    if (stale)
        fields.insert(kDefaults, defaults);
    return fields;
}

} // namespace quorin::preferences
