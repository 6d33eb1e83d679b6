#include "tests/features/auth/data/fixtures.h"

#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/data/user_entity.h"
#include "tests/support/build_paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>

#include <gtest/gtest.h>

namespace quorin::test {

QJsonObject loadFixture(const QString &name)
{
    QFile file(quorin::test::buildPath("QUORIN_AUTH_FIXTURES_DIR", "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    return parseObject(file.readAll());
}

QJsonObject parseObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (!document.isObject())
        ADD_FAILURE() << "not a JSON object: " << error.errorString().toStdString();
    return document.object();
}

QJsonObject withKey(QJsonObject base, const QString &key, const QByteArray &value)
{
    const QJsonObject wrapper = parseObject("{\"v\": " + value + "}");
    base.insert(key, wrapper.value(QStringLiteral("v")));
    return base;
}

} // namespace quorin::test

namespace quorin {
void PrintTo(const UserEntity &record, std::ostream *out) { *out << record.toString().toStdString(); }
void PrintTo(const LocalPrefEntity &record, std::ostream *out) { *out << record.toString().toStdString(); }
void PrintTo(const OAuthEntity &record, std::ostream *out) { *out << record.toString().toStdString(); }
void PrintTo(const MailSignatureEntity &record, std::ostream *out) { *out << record.toString().toStdString(); }
} // namespace quorin
