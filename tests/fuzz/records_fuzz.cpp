// The record readers of the local tables: a row as SQLite hands it back (any column of
// any type, huge numbers included) and the JSON form. Either reads or throws our Error.

#include "app/core/errors.h"
#include "app/db/tables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

using namespace quorin;
using namespace quorin::db;

namespace {

// The first byte picks how numbers arrive: as SQLite integers where they are whole, or
// always as reals.
SqlRow rowOf(const QJsonObject &object, bool reals)
{
    QStringList columns;
    QList<SqlValue> values;
    for (auto it = object.begin(); it != object.end(); ++it) {
        columns << it.key();
        const QJsonValue value = it.value();
        if (value.isDouble()) {
            const double number = value.toDouble();
            const qint64 whole = value.toInteger();
            if (!reals && double(whole) == number)
                values << SqlValue(whole);
            else
                values << SqlValue(number);
        } else if (value.isString()) {
            const QString text = value.toString();
            if (text.startsWith(QLatin1String("bytes:")))
                values << SqlValue(text.mid(6).toUtf8());
            else
                values << SqlValue(text);
        } else if (value.isBool()) {
            values << SqlValue(qint64(value.toBool()));
        } else {
            values << SqlValue();
        }
    }
    return SqlRow(columns, values);
}

template<typename Table>
void readBoth(const Table &, const QJsonObject &object, const SqlRow &row)
{
    try {
        const auto data = Table::fromRow(row);
        (void)data.toString();
        (void)Table::Data::fromJson(data.toJson());
    } catch (const Error &) {
    }
    try {
        const auto data = Table::Data::fromJson(object);
        (void)data.toString();
    } catch (const Error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool reals = data[0] & 1;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
    if (!document.isObject())
        return 0;
    const QJsonObject object = document.object();
    const SqlRow row = rowOf(object, reals);
    readBoth(driftModel, object, row);
    readBoth(inboxSuggestionModel, object, row);
    readBoth(messageTeamModel, object, row);
    readBoth(messageChannelModel, object, row);
    readBoth(messageMemberModel, object, row);
    readBoth(messageEmojiModel, object, row);
    readBoth(messageGroupModel, object, row);
    readBoth(connectionModel, object, row);
    readBoth(chatDraftModel, object, row);
    return 0;
}
