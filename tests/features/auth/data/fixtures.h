#pragma once

#include <QJsonObject>
#include <QString>

#include <ostream>

namespace quorin::test {

// A JSON object from tests/features/auth/data/fixtures; fails the test when unreadable.
QJsonObject loadFixture(const QString &name);
// `base` with `key` set to the JSON text `value` (e.g. "null", "[1]", "\"x\"").
QJsonObject withKey(QJsonObject base, const QString &key, const QByteArray &value);
QJsonObject parseObject(const QByteArray &text);

} // namespace quorin::test

// Readable gtest output for texts and for any record with a printable form.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quorin {
struct UserEntity;
struct LocalPrefEntity;
struct OAuthEntity;
struct MailSignatureEntity;
void PrintTo(const UserEntity &record, std::ostream *out);
void PrintTo(const LocalPrefEntity &record, std::ostream *out);
void PrintTo(const OAuthEntity &record, std::ostream *out);
void PrintTo(const MailSignatureEntity &record, std::ostream *out);
} // namespace quorin
