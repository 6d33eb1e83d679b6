/*
 * Derives the SQL definition, row reading, bound columns, JSON, text and hash of a table from one
 * compile-time list of its fields. The list pairs a column name and a JSON key with pointers to
 * the same field in the record and in the companion; forEachField walks it in order, and the Codec
 * of the field's base type converts the value. Reading goes from SqlRow through fromRow to a
 * record; writing goes from a record or caller through a companion and toColumns to bound values.
 * Order in the list matters: its first field becomes the primary key.
 */
#include "app/db/tables.h"

#include "app/core/errors.h"
#include "app/db/database_error.h"

#include <QJsonValue>
#include <QStringList>

#include <limits>
#include <tuple>

namespace quorin::db {

namespace {

// For a type that is not optional, Inner is the type itself, so code can ask for Inner without
// first checking which case it has.
template<typename T>
struct IsOptional : std::false_type {
    using Inner = T;
};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};

// Left undefined on purpose of the type system: a field whose base type has no specialization
// below fails to compile instead of being stored in some default form.
template<typename T>
struct Codec;

template<>
struct Codec<QString> {
    static QString sqlType() { return QStringLiteral("TEXT"); }
    static SqlValue toSql(const QString &value) { return value; }
    // SQLite can return another storage class than the column declares, so bytes are read as UTF-8
    // and numbers are printed: the integer 42 becomes "42".
    static QString fromSql(const SqlValue &value)
    {
        if (const auto *text = std::get_if<QString>(&value))
            return *text;
        if (const auto *bytes = std::get_if<QByteArray>(&value))
            return QString::fromUtf8(*bytes);
        if (const auto *integer = std::get_if<qint64>(&value))
            return QString::number(*integer);
        // Only REAL may be left at this point. A NULL would make std::get throw
        // std::bad_variant_access, so the caller must rule it out first, as fromRow does.
        return QString::number(std::get<double>(value));
    }
    static QJsonValue toJson(const QString &value) { return value; }
    static QString fromJson(const QJsonValue &value, const QString &key)
    {
        if (!value.isString())
            throw TypeError(QStringLiteral("\"%1\" is not a text").arg(key));
        return value.toString();
    }
    static QString print(const QString &value) { return value; }
};

template<>
struct Codec<QByteArray> {
    static QString sqlType() { return QStringLiteral("BLOB"); }
    static SqlValue toSql(const QByteArray &value) { return value; }
    // Text is accepted as its UTF-8 bytes, the reverse of what the text codec does with a BLOB. A
    // numeric value has no byte form here and throws.
    static QByteArray fromSql(const SqlValue &value)
    {
        if (const auto *bytes = std::get_if<QByteArray>(&value))
            return *bytes;
        if (const auto *text = std::get_if<QString>(&value))
            return text->toUtf8();
        throw DatabaseError(QStringLiteral("A number was found where bytes were expected"));
    }
    // JSON has no byte type, so the bytes travel as base64, which is pure ASCII and passes through
    // Latin-1 unchanged.
    static QJsonValue toJson(const QByteArray &value) { return QString::fromLatin1(value.toBase64()); }
    static QByteArray fromJson(const QJsonValue &value, const QString &key)
    {
        if (!value.isString())
            throw TypeError(QStringLiteral("\"%1\" is not base64 text").arg(key));
        // Without the abort option Qt skips characters outside the base64 alphabet and returns
        // whatever is left, so damaged input would pass as different bytes.
        auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw FormatError(QStringLiteral("\"%1\" is not valid base64").arg(key));
        return *decoded;
    }
    static QString print(const QByteArray &value)
    {
        QStringList bytes;
        bytes.reserve(value.size());
        // The cast to quint8 keeps bytes from 128 up positive where char is signed: the bytes 0x01
        // 0xFF print as [1, 255], not [1, -1].
        for (char byte : value)
            bytes.append(QString::number(quint8(byte)));
        return u'[' + bytes.join(QStringLiteral(", ")) + u']';
    }
};

// Shared by the integer, boolean and date codecs. A REAL within range loses its fraction toward
// zero, so 2.9 gives 2 and -2.9 gives -2.
qint64 integerFromSql(const SqlValue &value)
{
    if (const auto *integer = std::get_if<qint64>(&value))
        return *integer;
    if (const auto *real = std::get_if<double>(&value)) {
        // 2^63 is the first double past the range; converting one out of range (or NaN)
        // is undefined.
        constexpr double kLimit = 9223372036854775808.0;
        // The test is written as a negated "in range" because every comparison with NaN is false,
        // so NaN is refused too. The lower bound is inclusive since -2^63 is itself a valid
        // qint64.
        if (!(*real >= -kLimit && *real < kLimit))
            throw DatabaseError(QStringLiteral("The number %1 was found where an integer was expected").arg(*real));
        return qint64(*real);
    }
    throw DatabaseError(QStringLiteral("A text or bytes value was found where an integer was expected"));
}

template<>
struct Codec<qint64> {
    static QString sqlType() { return QStringLiteral("INTEGER"); }
    static SqlValue toSql(qint64 value) { return value; }
    static qint64 fromSql(const SqlValue &value) { return integerFromSql(value); }
    static QJsonValue toJson(qint64 value) { return value; }
    static qint64 fromJson(const QJsonValue &value, const QString &key)
    {
        // Qt has one JSON number type, so isDouble() is also true for whole numbers.
        if (!value.isDouble())
            throw TypeError(QStringLiteral("\"%1\" is not a number").arg(key));
        return value.toInteger();
    }
    static QString print(qint64 value) { return QString::number(value); }
};

template<>
struct Codec<bool> {
    static QString sqlType() { return QStringLiteral("INTEGER"); }
    // Writes exactly 0 or 1, the two values that the CHECK from buildDefinition admits.
    static SqlValue toSql(bool value) { return qint64(value ? 1 : 0); }
    static bool fromSql(const SqlValue &value)
    {
        // A REAL is compared directly, because integerFromSql would cut 0.5 down to 0 and turn it
        // into false. Any other nonzero number, such as 2, reads as true.
        if (const auto *real = std::get_if<double>(&value))
            return *real != 0;
        return integerFromSql(value) != 0;
    }
    static QJsonValue toJson(bool value) { return value; }
    static bool fromJson(const QJsonValue &value, const QString &key)
    {
        if (!value.isBool())
            throw TypeError(QStringLiteral("\"%1\" is not a boolean").arg(key));
        return value.toBool();
    }
    static QString print(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};

template<>
struct Codec<QDateTime> {
    static QString sqlType() { return QStringLiteral("INTEGER"); }
    // Whole seconds, the milliseconds dropped (toward zero), as the stored files hold them.
    static SqlValue toSql(const QDateTime &value) { return qint64(value.toMSecsSinceEpoch() / 1000); }
    static QDateTime fromSql(const SqlValue &value)
    {
        // Qt counts milliseconds in a qint64: more seconds than that cannot be a time.
        constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1000;
        const qint64 seconds = integerFromSql(value);
        // The limit is 9223372036854775 seconds on either side of zero; multiplied by 1000 it
        // still fits a qint64, so the conversion below cannot overflow.
        if (seconds < -kLimit || seconds > kLimit)
            throw DatabaseError(QStringLiteral("The number %1 is not a time in seconds").arg(seconds));
        return QDateTime::fromSecsSinceEpoch(seconds);
    }
    // JSON carries milliseconds while the column holds seconds. A time of 1500 ms is 1500 in JSON,
    // but it is stored as 1 and comes back from the database as 1000 ms.
    static QJsonValue toJson(const QDateTime &value) { return value.toMSecsSinceEpoch(); }
    static QDateTime fromJson(const QJsonValue &value, const QString &key)
    {
        if (!value.isDouble())
            throw TypeError(QStringLiteral("\"%1\" is not a number of milliseconds").arg(key));
        return QDateTime::fromMSecsSinceEpoch(value.toInteger());
    }
    static QString print(const QDateTime &value) { return value.toString(Qt::ISODateWithMs); }
};

// Strips the optional, so that one codec, say for bool, serves both NULL and NOT NULL columns.
// Callers deal with the empty case before they use the codec.
template<typename T>
using BaseOf = typename IsOptional<T>::Inner;

// Describes one column: its SQL name, its JSON key, and where its value lives in the record D and
// in the companion C. Both pointers share T, so a companion field of another type than the
// record's does not compile.
template<typename D, typename C, typename T>
struct Field {
    const char *column;
    const char *json;
    T D::*data;
    ColumnValue<T> C::*companion;

    using Type = T;
    // Whether a column allows NULL follows from the record's field type alone. Making a field
    // std::optional changes the table definition, the JSON rules and the insert check together.
    static constexpr bool nullable = IsOptional<T>::value;
    using Base = BaseOf<T>;
};

// Lets the compiler deduce D, C and T from the member pointers, so the table lists need not spell
// out types.
template<typename D, typename C, typename T>
constexpr Field<D, C, T> field(const char *column, const char *json, T D::*data, ColumnValue<T> C::*companion)
{
    return {column, json, data, companion};
}

template<typename D>
struct TableLayout;

// Specializes TableLayout for one record. The aliases D and C must come before the tuple, because
// the F entries expand to &D::member and &C::member. The companion's name is pasted from the
// record's, which gives names like DriftModelDataCompanion; the aliases below map these to the
// real types.
#define QUORIN_SPEC(DataType, TableName, ...)                                                      \
    template<>                                                                                     \
    struct TableLayout<DataType> {                                                                        \
        using D = DataType;                                                                        \
        using C = DataType##Companion;                                                             \
        static constexpr const char *name = TableName;                                             \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__);                               \
    };
// The companion type of FooData is FooCompanion; strip "Data" with a helper alias.
using DriftModelDataCompanion = DriftModelCompanion;
using InboxSuggestionModelDataCompanion = InboxSuggestionModelCompanion;
using MessageTeamModelDataCompanion = MessageTeamModelCompanion;
using MessageChannelModelDataCompanion = MessageChannelModelCompanion;
using MessageMemberModelDataCompanion = MessageMemberModelCompanion;
using MessageEmojiModelDataCompanion = MessageEmojiModelCompanion;
using MessageGroupModelDataCompanion = MessageGroupModelCompanion;
using ConnectionModelDataCompanion = ConnectionModelCompanion;
using ChatDraftModelDataCompanion = ChatDraftModelCompanion;

// Takes the SQL column name, the JSON key and the C++ member, in that order. F("team_id",
// "teamId", teamId) is stored as team_id but appears as teamId in JSON and in printed text.
#define F(column, json, member) field(column, json, &D::member, &C::member)

// In each list the key column must stay first, since buildDefinition takes the first field as
// primary key. The order also sets the column order of CREATE TABLE and the order in which missing
// fields are reported.
QUORIN_SPEC(DriftModelData, "drift_model", F("key", "key", key), F("value", "value", value))
QUORIN_SPEC(InboxSuggestionModelData, "inbox_suggestion_model", F("id", "id", id),
            F("summary", "summary", summary), F("reason", "reason", reason),
            F("reasoned_body", "reasoned_body", reasoned_body), F("target_date", "target_date", target_date),
            F("duration", "duration", duration), F("is_asap", "is_asap", is_asap),
            F("is_date_only", "is_date_only", is_date_only), F("date_type", "date_type", date_type))
QUORIN_SPEC(MessageTeamModelData, "message_team_model", F("id", "id", id), F("value", "value", value))
QUORIN_SPEC(MessageChannelModelData, "message_channel_model", F("id", "id", id), F("team_id", "teamId", teamId),
            F("value", "value", value))
QUORIN_SPEC(MessageMemberModelData, "message_member_model", F("id", "id", id), F("team_id", "teamId", teamId),
            F("value", "value", value), F("name", "name", name))
QUORIN_SPEC(MessageEmojiModelData, "message_emoji_model", F("id", "id", id), F("team_id", "teamId", teamId),
            F("value", "value", value), F("name", "name", name))
QUORIN_SPEC(MessageGroupModelData, "message_group_model", F("id", "id", id), F("team_id", "teamId", teamId),
            F("value", "value", value), F("name", "name", name))
QUORIN_SPEC(ConnectionModelData, "connection_model", F("id", "id", id), F("email", "email", email),
            F("name", "name", name), F("provider", "provider", provider))
QUORIN_SPEC(ChatDraftModelData, "chat_draft_model", F("id", "id", id), F("team_id", "teamId", teamId),
            F("channel_id", "channelId", channelId), F("thread_id", "threadId", threadId),
            F("content", "content", content), F("editing_message_id", "editingMessageId", editingMessageId))

#undef F
#undef QUORIN_SPEC

template<typename D, typename Visit>
void forEachField(Visit &&visit)
{
    // The comma fold calls the visitor from left to right. Each field has its own type, so a
    // generic visitor is compiled once per field type and can branch with if constexpr. A return
    // inside a visitor ends only that field's visit, while an exception ends the whole walk.
    std::apply([&](const auto &...fields) { (visit(fields), ...); }, TableLayout<D>::fields);
}

// Builds the run-time description from the compile-time list. Table::definition() keeps the
// result, so this work is done once per table.
template<typename D>
TableDefinition buildDefinition()
{
    TableDefinition definition;
    definition.name = QString::fromLatin1(TableLayout<D>::name);
    forEachField<D>([&](const auto &f) {
        using FieldType = std::remove_cvref_t<decltype(f)>;
        using Base = typename FieldType::Base;
        ColumnDefinition column;
        column.name = QString::fromLatin1(f.column);
        column.type = Codec<Base>::sqlType();
        column.nullable = FieldType::nullable;
        // Base has the optional stripped, so nullable booleans get the check too. For is_asap it
        // reads CHECK ("is_asap" IN (0, 1)); a NULL still passes, because SQLite rejects a row
        // only when the check is false.
        if constexpr (std::is_same_v<Base, bool>)
            column.check = QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(column.name);
        definition.columns.append(column);
    });
    // Relies on the list having at least one field, with the key column first.
    definition.primaryKey = definition.columns.first().name;
    return definition;
}

template<typename T>
QString printValue(const T &value)
{
    if constexpr (IsOptional<T>::value)
        return value ? Codec<typename IsOptional<T>::Inner>::print(*value) : QStringLiteral("null");
    else
        return Codec<T>::print(value);
}

// Labels the values with the JSON keys, not the column names, for example MessageTeamModelData(id:
// a, value: b).
template<typename D>
QString printData(const char *typeName, const D &data)
{
    QStringList parts;
    forEachField<D>([&](const auto &f) {
        parts.append(QString::fromLatin1(f.json) + QStringLiteral(": ") + printValue(data.*(f.data)));
    });
    return QString::fromLatin1(typeName) + u'(' + parts.join(QStringLiteral(", ")) + u')';
}

// Keeps apart two states that are easily confused: "Value(null)" is a present value that writes
// NULL, "Value.absent()" leaves the column out of the statement.
template<typename T>
QString printColumnValue(const ColumnValue<T> &value)
{
    return value.present() ? QStringLiteral("Value(") + printValue(value.value()) + u')'
                           : QStringLiteral("Value.absent()");
}

// D cannot be deduced from the arguments and must be named by the caller; it selects the field
// list, while C is the companion being printed.
template<typename D, typename C>
QString printCompanion(const char *typeName, const C &companion)
{
    QStringList parts;
    forEachField<D>([&](const auto &f) {
        parts.append(QString::fromLatin1(f.json) + QStringLiteral(": ") + printColumnValue(companion.*(f.companion)));
    });
    // rowid is not part of the field list, so it has to be added by hand here, as in toColumns.
    parts.append(QStringLiteral("rowid: ") + printColumnValue(companion.rowid));
    return QString::fromLatin1(typeName) + u'(' + parts.join(QStringLiteral(", ")) + u')';
}

template<typename D>
QJsonObject dataToJson(const D &data)
{
    QJsonObject json;
    forEachField<D>([&](const auto &f) {
        using FieldType = std::remove_cvref_t<decltype(f)>;
        const auto &value = data.*(f.data);
        // An empty optional is written as an explicit null, so the object has every key of the
        // table.
        if constexpr (FieldType::nullable)
            json.insert(QString::fromLatin1(f.json),
                        value ? Codec<typename FieldType::Base>::toJson(*value) : QJsonValue(QJsonValue::Null));
        else
            json.insert(QString::fromLatin1(f.json), Codec<typename FieldType::Base>::toJson(value));
    });
    return json;
}

// The reverse of dataToJson. Keys that are not in the field list are ignored, and the first bad
// field in list order throws, so no partly filled record is returned.
template<typename D>
D dataFromJson(const QJsonObject &json)
{
    D data;
    forEachField<D>([&](const auto &f) {
        using FieldType = std::remove_cvref_t<decltype(f)>;
        const QString key = QString::fromLatin1(f.json);
        const QJsonValue value = json.value(key);
        if constexpr (FieldType::nullable) {
            // A missing key and an explicit null mean the same for a nullable field. A value of
            // the wrong type still throws in the codec.
            if (value.isNull() || value.isUndefined())
                data.*(f.data) = std::nullopt;
            else
                data.*(f.data) = Codec<typename FieldType::Base>::fromJson(value, key);
        } else {
            if (value.isNull() || value.isUndefined())
                throw TypeError(QStringLiteral("\"%1\" is required").arg(key));
            data.*(f.data) = Codec<typename FieldType::Base>::fromJson(value, key);
        }
    });
    return data;
}

// Turns a record into a companion for writing. NOT NULL fields are always set, so the result
// passes requireInsertable; rowid stays absent.
template<typename D>
auto dataToCompanion(const D &data)
{
    typename TableLayout<D>::C companion;
    forEachField<D>([&](const auto &f) {
        using FieldType = std::remove_cvref_t<decltype(f)>;
        const auto &value = data.*(f.data);
        if constexpr (FieldType::nullable) {
            // An empty field stays absent instead of becoming a present NULL. An upsert from such
            // a companion therefore does not mention the column and cannot clear a stored value;
            // clearing takes a companion value that is present and holds nullopt.
            if (value)
                companion.*(f.companion) = value;
        } else {
            companion.*(f.companion) = value;
        }
    });
    return companion;
}

// Mixes the fields into the seed one after another, so records that compare equal must feed in
// equal values in the same order.
template<typename D>
size_t hashData(const D &data, size_t seed)
{
    QtPrivate::QHashCombine combine;
    forEachField<D>([&](const auto &f) {
        using FieldType = std::remove_cvref_t<decltype(f)>;
        const auto &value = data.*(f.data);
        if constexpr (FieldType::nullable) {
            // The presence flag goes in before the value, so that an empty optional and an
            // optional holding an empty text feed different input to the hash.
            seed = combine(seed, value.has_value());
            if (value) {
                // QDateTime compares by instant, so the hash uses the instant as well: the same
                // moment in local time and in UTC is equal and must hash alike.
                if constexpr (std::is_same_v<typename FieldType::Base, QDateTime>)
                    seed = combine(seed, value->toMSecsSinceEpoch());
                else
                    seed = combine(seed, *value);
            }
        } else {
            seed = combine(seed, value);
        }
    });
    return seed;
}

} // namespace

// ---- Table<D, C> -------------------------------------------------------------------

template<typename D, typename C>
const TableDefinition &Table<D, C>::definition()
{
    // Built on the first call and kept until the program ends. Initialization of a local static is
    // thread-safe, and the fixed address is what allows allTables to hand out pointers.
    static const TableDefinition definition = buildDefinition<D>();
    return definition;
}

template<typename D, typename C>
D Table<D, C>::fromRow(const SqlRow &row, const QString &prefix)
{
    D data;
    forEachField<D>([&](const auto &f) {
        using FieldType = std::remove_cvref_t<decltype(f)>;
        const QString column = QString::fromLatin1(f.column);
        // The lookup goes by name, so the order of the columns in the SELECT does not matter and
        // extra columns are ignored.
        const SqlValue *value = row.find(column, prefix);
        // A column the query did not select is treated like NULL: an optional field becomes empty
        // without any error, a NOT NULL field throws.
        if (!value || isNull(*value)) {
            if constexpr (FieldType::nullable) {
                data.*(f.data) = std::nullopt;
                return;
            } else {
                throw DatabaseError(QStringLiteral("Column \"%1\" of %2 is NULL or missing in a result row")
                                        .arg(column, QString::fromLatin1(TableLayout<D>::name)));
            }
        }
        // NULL has been dealt with above, which the codecs' fromSql functions depend on.
        data.*(f.data) = Codec<typename FieldType::Base>::fromSql(*value);
    });
    return data;
}

template<typename D, typename C>
QList<std::pair<QString, SqlValue>> Table<D, C>::toColumns(const C &companion)
{
    // Column names are shared with the definition, so a row costs no name copies.
    const QList<ColumnDefinition> &definitions = definition().columns;
    QList<std::pair<QString, SqlValue>> columns;
    // The extra place is for rowid, which the definition does not list.
    columns.reserve(definitions.size() + 1);
    qsizetype index = 0;
    forEachField<D>([&](const auto &f) {
        using FieldType = std::remove_cvref_t<decltype(f)>;
        const auto &value = companion.*(f.companion);
        // The index must advance before the early return for absent values. Otherwise, in a
        // message_member_model companion without teamId, the next value would be paired with
        // definitions[1], "team_id", instead of "value".
        const QString &name = definitions[index++].name;
        if (!value.present())
            return;
        // The outer value() is the companion's, the inner one the optional's. A present but empty
        // optional becomes an empty SqlValue, which binds NULL.
        if constexpr (FieldType::nullable)
            columns.append({name, value.value() ? Codec<typename FieldType::Base>::toSql(*value.value()) : SqlValue{}});
        else
            columns.append({name, Codec<typename FieldType::Base>::toSql(value.value())});
    });
    // Comes last and only when set. The tables are created as ordinary rowid tables, so SQLite
    // accepts rowid as a column name and picks a number itself when it is left out.
    if (companion.rowid.present())
        columns.append({QStringLiteral("rowid"), companion.rowid.value()});
    return columns;
}

// Checks presence only, not content. Nullable columns and rowid may be absent, because SQLite
// fills them in.
template<typename D, typename C>
void Table<D, C>::requireInsertable(const C &companion)
{
    forEachField<D>([&](const auto &f) {
        using FieldType = std::remove_cvref_t<decltype(f)>;
        if constexpr (!FieldType::nullable) {
            if (!(companion.*(f.companion)).present())
                throw DatabaseError(QStringLiteral("%1.%2: the value was required but is not present")
                                        .arg(QString::fromLatin1(TableLayout<D>::name), QString::fromLatin1(f.column)));
        }
    });
}

// Generates the out-of-line members of one record and its companion. The explicit instantiation
// emits the Table members here, since their bodies are not in the header; it must follow those
// bodies, as it covers only members already defined. The # operator makes the printed type name,
// such as "DriftModelData".
#define QUORIN_RECORD_IMPL(Prefix)                                                                 \
    template struct Table<Prefix##Data, Prefix##Companion>;                                        \
    QString Prefix##Data::toString() const { return printData(#Prefix "Data", *this); }           \
    QJsonObject Prefix##Data::toJson() const { return dataToJson(*this); }                          \
    Prefix##Data Prefix##Data::fromJson(const QJsonObject &json) { return dataFromJson<Prefix##Data>(json); } \
    Prefix##Companion Prefix##Data::toCompanion() const { return dataToCompanion(*this); }        \
    QString Prefix##Companion::toString() const                                                    \
    {                                                                                              \
        return printCompanion<Prefix##Data>(#Prefix "Companion", *this);                          \
    }                                                                                              \
    size_t qHash(const Prefix##Data &row, size_t seed) { return hashData(row, seed); }

// A table with a QUORIN_SPEC list also needs its line here, or uses of its record and Table
// functions will not link.
QUORIN_RECORD_IMPL(DriftModel)
QUORIN_RECORD_IMPL(InboxSuggestionModel)
QUORIN_RECORD_IMPL(MessageTeamModel)
QUORIN_RECORD_IMPL(MessageChannelModel)
QUORIN_RECORD_IMPL(MessageMemberModel)
QUORIN_RECORD_IMPL(MessageEmojiModel)
QUORIN_RECORD_IMPL(MessageGroupModel)
QUORIN_RECORD_IMPL(ConnectionModel)
QUORIN_RECORD_IMPL(ChatDraftModel)
#undef QUORIN_RECORD_IMPL

// ---- definitions -------------------------------------------------------------------

const ColumnDefinition *TableDefinition::column(const QString &name) const
{
    // A linear search with an exact, case-sensitive match. The returned pointer refers into this
    // definition's own list, so it is valid only while that list is unchanged.
    for (const ColumnDefinition &c : columns) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

namespace {
// Shared by createSql and addColumnSql, so a column added later is declared just as in a new
// table, for example "is_asap" INTEGER NULL CHECK ("is_asap" IN (0, 1)).
QString columnSql(const ColumnDefinition &column)
{
    QString sql = u'"' + column.name + QStringLiteral("\" ") + column.type +
                  (column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (!column.check.isEmpty())
        sql += u' ' + column.check;
    return sql;
}
} // namespace

// For message_team_model the columns part is "id" TEXT NOT NULL, "value" TEXT NOT NULL, PRIMARY
// KEY ("id"). Names are quoted because some, like key, are SQL keywords. On an existing table the
// statement changes nothing, so it cannot bring in a missing column; addColumnSql is for that.
QString TableDefinition::createSql() const
{
    QStringList parts;
    for (const ColumnDefinition &c : columns)
        parts.append(columnSql(c));
    parts.append(QStringLiteral("PRIMARY KEY (\"%1\")").arg(primaryKey));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2);").arg(name, parts.join(QStringLiteral(", ")));
}

// An unknown name throws before any SQL is made. The statement has no DEFAULT, so on a table that
// already holds rows SQLite accepts it only for a nullable column.
QString TableDefinition::addColumnSql(const QString &columnName) const
{
    const ColumnDefinition *c = column(columnName);
    if (!c)
        throw DatabaseError(QStringLiteral("Table %1 has no column %2").arg(name, columnName));
    return QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2;").arg(name, columnSql(*c));
}

const QList<const TableDefinition *> &allTables()
{
    // The list is made on first use, which also builds any definition not yet requested, so
    // nothing depends on the order in which globals are initialized. The pointers refer to the
    // static definitions and must not be deleted.
    static const QList<const TableDefinition *> tables{
        &DriftModel::definition(),         &InboxSuggestionModel::definition(), &MessageChannelModel::definition(),
        &MessageTeamModel::definition(),   &MessageMemberModel::definition(),   &MessageEmojiModel::definition(),
        &MessageGroupModel::definition(),  &ConnectionModel::definition(),      &ChatDraftModel::definition(),
    };
    return tables;
}

} // namespace quorin::db
