#pragma once

// The user's mail signatures as the user record keeps them: "mail_signatures", a list of
// {"number", "signature"} in the user's order, and "default_signatures", a map from a mail
// account's address to the number of the signature a new mail of it starts with. The
// settings window edits them; the compose window reads them.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quorin::preferences {

struct MailSignature {
    qint64 number = 0;
    QString html;
    bool operator==(const MailSignature &) const = default;
};

// The stored signatures of `user`, in stored order.
QList<MailSignature> mailSignaturesOf(const QJsonObject &user);

// The signature a new mail from `email` starts with: none when the account has no entry or
// its entry names no stored signature.
std::optional<MailSignature> defaultSignatureOf(const QJsonObject &user, const QString &email);

// "Signature 1" for number 0: numbers are shown from one.
QString signatureLabel(qint64 number);

// The number a signature added to `user` gets: one past the largest, 0 in an empty list.
qint64 nextSignatureNumber(const QJsonObject &user);

// The record fields to write for each change, read from the current `user`:
// an empty signature appended under `number`;
QJsonObject withNewSignature(const QJsonObject &user, qint64 number);
// the signature `number` holding `html` (the others and the order unchanged; nothing
// when there is no such signature);
QJsonObject withSignatureText(const QJsonObject &user, qint64 number, const QString &html);
// the signature `number` removed, and every account whose default it was left without one,
// so a signature made later under the same number does not become their default unasked.
QJsonObject withoutSignature(const QJsonObject &user, qint64 number);

} // namespace quorin::preferences
