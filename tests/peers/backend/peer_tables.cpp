#include "tests/peers/backend/peer_tables.h"

#include <QJsonDocument>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

namespace quorin::testpeer {

namespace {

PeerHttpError pgError(int status, const QString &code, const QString &message, const QJsonValue &details = QJsonValue::Null,
                      const QJsonValue &hint = QJsonValue::Null)
{
    return {status, QJsonObject{{QStringLiteral("code"), code},
                                {QStringLiteral("details"), details},
                                {QStringLiteral("hint"), hint},
                                {QStringLiteral("message"), message}}};
}

PeerHttpError parseError(const QString &what, const QString &details)
{
    return pgError(400, QStringLiteral("PGRST100"),
                   QStringLiteral("\"failed to parse filter (") + what + QStringLiteral(")\" (line 1, column 1)"), details);
}

PeerHttpError unknownColumn(const PeerTableSpec &layout, const QString &column)
{
    return pgError(400, QStringLiteral("42703"),
                   QStringLiteral("column ") + layout.name + u'.' + column + QStringLiteral(" does not exist"));
}

} // namespace

PeerHttpError singleObjectRefusal(int rows)
{
    return pgError(406, QStringLiteral("PGRST116"), QStringLiteral("Cannot coerce the result to a single JSON object"),
                   QString(QStringLiteral("The result contains ") + QString::number(rows) + QStringLiteral(" rows")));
}

namespace {

PeerHttpError rlsViolation(const PeerTableSpec &layout, bool anonymous)
{
    return pgError(anonymous ? 401 : 403, QStringLiteral("42501"),
                   QStringLiteral("new row violates row-level security policy for table \"") + layout.name + u'"');
}

struct Sql {
    QString text;
    QList<QVariant> binds;

    QString bind(const QVariant &value)
    {
        binds.append(value);
        return QStringLiteral("?") + QString::number(binds.size());
    }
};

QString jsonPath(const QString &column)
{
    return QStringLiteral("$.\"") + column + u'"';
}

const QHash<QString, QString> &comparisons()
{
    static const QHash<QString, QString> ops{{QStringLiteral("eq"), QStringLiteral("=")},
                                             {QStringLiteral("neq"), QStringLiteral("<>")},
                                             {QStringLiteral("gt"), QStringLiteral(">")},
                                             {QStringLiteral("gte"), QStringLiteral(">=")},
                                             {QStringLiteral("lt"), QStringLiteral("<")},
                                             {QStringLiteral("lte"), QStringLiteral("<=")}};
    return ops;
}

// "(a,b,\"c,d\")" -> a, b, c,d
std::optional<QStringList> parseList(const QString &text)
{
    if (!text.startsWith(u'(') || !text.endsWith(u')'))
        return std::nullopt;
    const QString inner = text.mid(1, text.size() - 2);
    QStringList items;
    if (inner.isEmpty())
        return items;
    QString current;
    bool quoted = false;
    bool wasQuoted = false;
    for (int i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (quoted) {
            if (c == u'\\' && i + 1 < inner.size())
                current += inner.at(++i);
            else if (c == u'"')
                quoted = false;
            else
                current += c;
        } else if (c == u'"') {
            quoted = true;
            wasQuoted = true;
        } else if (c == u',') {
            items.append(wasQuoted ? current : current.trimmed());
            current.clear();
            wasQuoted = false;
        } else if (c == u'(' || c == u')') {
            return std::nullopt;
        } else {
            current += c;
        }
    }
    if (quoted)
        return std::nullopt;
    items.append(wasQuoted ? current : current.trimmed());
    return items;
}

// One "column=[not.]op.value" filter as an SQL condition over the row's JSON document.
QString filterCondition(const PeerTableSpec &layout, const QString &column, const QString &raw, Sql &sql)
{
    if (!layout.columns.contains(column))
        throw unknownColumn(layout, column);
    QString rest = raw;
    bool negate = false;
    if (rest.startsWith(QStringLiteral("not."))) {
        negate = true;
        rest = rest.mid(4);
    }
    const int dot = rest.indexOf(u'.');
    if (dot <= 0)
        throw parseError(raw, QStringLiteral("unexpected end of input expecting operator"));
    const QString op = rest.left(dot);
    const QString value = rest.mid(dot + 1);
    const QString path = sql.bind(jsonPath(column));
    const QString field = QStringLiteral("json_extract(data, ") + path + u')';
    const QString type = QStringLiteral("json_type(data, ") + path + u')';
    QString condition;
    if (comparisons().contains(op)) {
        const QString cmp = comparisons().value(op);
        const QString v = sql.bind(value);
        condition = QStringLiteral("(CASE ") + type + QStringLiteral(" WHEN 'integer' THEN ") + field + cmp +
                    QStringLiteral("CAST(") + v + QStringLiteral(" AS REAL) WHEN 'real' THEN ") + field + cmp +
                    QStringLiteral("CAST(") + v + QStringLiteral(" AS REAL) WHEN 'true' THEN 1") + cmp + QStringLiteral("(CASE lower(") +
                    v + QStringLiteral(") WHEN 'true' THEN 1 WHEN 'false' THEN 0 END) WHEN 'false' THEN 0") + cmp +
                    QStringLiteral("(CASE lower(") + v + QStringLiteral(") WHEN 'true' THEN 1 WHEN 'false' THEN 0 END) WHEN 'null' THEN NULL ELSE ") +
                    field + cmp + v + QStringLiteral(" END)");
    } else if (op == u"like" || op == u"ilike") {
        QString pattern = value;
        pattern.replace(u'*', u'%');
        const QString v = sql.bind(pattern);
        condition = op == u"like" ? QString(field + QStringLiteral(" LIKE ") + v)
                                  : QString(QStringLiteral("lower(") + field + QStringLiteral(") LIKE lower(") + v + u')');
    } else if (op == u"is") {
        const QString lowered = value.toLower();
        if (lowered == u"null")
            condition = QStringLiteral("(") + type + QStringLiteral(" IS NULL OR ") + type + QStringLiteral(" = 'null')");
        else if (lowered == u"true" || lowered == u"false")
            condition = type + QStringLiteral(" = ") + sql.bind(lowered);
        else
            throw parseError(raw, QStringLiteral("unexpected \"") + value + QStringLiteral("\" expecting null or trilean value"));
    } else if (op == u"in") {
        const auto items = parseList(value);
        if (!items)
            throw parseError(raw, QStringLiteral("unexpected \"") + value.left(1) + QStringLiteral("\" expecting \"(\""));
        if (items->isEmpty()) {
            condition = QStringLiteral("0");
        } else {
            QStringList placeholders;
            for (const QString &item : *items)
                placeholders.append(sql.bind(item));
            condition = QStringLiteral("CAST(") + field + QStringLiteral(" AS TEXT) IN (") + placeholders.join(u',') + u')';
        }
    } else {
        throw parseError(raw, QStringLiteral("unexpected \"") + op + QStringLiteral("\" expecting operator"));
    }
    return negate ? QStringLiteral("NOT (") + condition + u')' : condition;
}

bool isReserved(const QString &key)
{
    return key == u"select" || key == u"order" || key == u"limit" || key == u"offset" || key == u"on_conflict" ||
           key == u"columns";
}

QJsonObject project(const PeerTableSpec &, const QJsonObject &row, const QStringList &columns)
{
    QJsonObject out;
    for (const QString &column : columns)
        out.insert(column, row.value(column).isUndefined() ? QJsonValue(QJsonValue::Null) : row.value(column));
    return out;
}

QString rowOwner(const PeerTableSpec &layout, const QJsonObject &row)
{
    return layout.ownerColumn.isEmpty() ? QString() : row.value(layout.ownerColumn).toString();
}

QString keyText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

} // namespace

PeerTables::PeerTables()
{
    sqlite3_open(":memory:", &m_db);
    exec(QStringLiteral("PRAGMA case_sensitive_like = ON"), {});
    exec(QStringLiteral("CREATE TABLE rows (tbl TEXT NOT NULL, pk TEXT NOT NULL, owner TEXT, seq INTEGER NOT NULL, "
                        "data TEXT NOT NULL, PRIMARY KEY (tbl, pk))"),
         {});
}

PeerTables::~PeerTables()
{
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

void PeerTables::addTable(const PeerTableSpec &layout)
{
    m_tables.append(layout);
}

const PeerTableSpec *PeerTables::table(const QString &name) const
{
    for (const PeerTableSpec &layout : m_tables) {
        if (layout.name == name)
            return &layout;
    }
    return nullptr;
}

void PeerTables::exec(const QString &sql, const QList<QVariant> &binds)
{
    query(sql, binds);
}

QList<QJsonObject> PeerTables::query(const QString &sql, const QList<QVariant> &binds) const
{
    // Requests come in a few shapes, each with its values bound: their statements are
    // prepared once. Odd shapes beyond the bound start the cache afresh.
    constexpr qsizetype kKeptStatements = 64;
    sqlite3_stmt *statement = m_statements.value(sql);
    if (!statement) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
            throw pgError(500, QStringLiteral("XX000"), QString::fromUtf8(sqlite3_errmsg(m_db)));
        if (m_statements.size() >= kKeptStatements) {
            for (sqlite3_stmt *kept : std::as_const(m_statements))
                sqlite3_finalize(kept);
            m_statements.clear();
        }
        m_statements.insert(sql, statement);
    }
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &value = binds.at(i);
        if (value.isNull()) {
            sqlite3_bind_null(statement, i + 1);
        } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(statement, i + 1, value.toLongLong());
        } else {
            const QByteArray utf8 = value.toString().toUtf8();
            sqlite3_bind_text(statement, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
    }
    QList<QJsonObject> rows;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        if (sqlite3_column_count(statement) > 0 && sqlite3_column_type(statement, 0) == SQLITE_TEXT) {
            const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            rows.append(QJsonDocument::fromJson(QByteArray(data, sqlite3_column_bytes(statement, 0))).object());
        }
    }
    const bool failed = step != SQLITE_DONE;
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (failed)
        throw pgError(500, QStringLiteral("XX000"), message);
    return rows;
}

QJsonArray PeerTables::select(const PeerTableSpec &layout, const std::optional<QString> &userId, const Query &params)
{
    Sql sql;
    QStringList conditions{QStringLiteral("tbl = ") + sql.bind(layout.name)};
    if (!layout.ownerColumn.isEmpty())
        conditions.append(QStringLiteral("owner = ") + sql.bind(userId ? QVariant(*userId) : QVariant()));
    QStringList columns = layout.columns;
    QStringList orderTerms;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
    for (const auto &[key, value] : params) {
        if (key == u"select") {
            if (value.trimmed() != u"*" && !value.trimmed().isEmpty()) {
                columns.clear();
                for (const QString &column : value.split(u',')) {
                    const QString name = column.trimmed();
                    if (!layout.columns.contains(name))
                        throw unknownColumn(layout, name);
                    columns.append(name);
                }
            }
        } else if (key == u"order") {
            for (const QString &term : value.split(u',')) {
                const QStringList parts = term.split(u'.');
                if (!layout.columns.contains(parts.value(0)))
                    throw unknownColumn(layout, parts.value(0));
                bool descending = false;
                QString nulls = QStringLiteral(" NULLS LAST");
                for (int i = 1; i < parts.size(); ++i) {
                    if (parts[i] == u"desc") {
                        descending = true;
                        nulls = QStringLiteral(" NULLS FIRST");
                    } else if (parts[i] == u"nullsfirst") {
                        nulls = QStringLiteral(" NULLS FIRST");
                    } else if (parts[i] == u"nullslast") {
                        nulls = QStringLiteral(" NULLS LAST");
                    } else if (parts[i] != u"asc") {
                        throw parseError(term, QStringLiteral("unexpected \"") + parts[i] + QStringLiteral("\" expecting \"asc\", \"desc\""));
                    }
                }
                orderTerms.append(QStringLiteral("json_extract(data, ") + sql.bind(jsonPath(parts[0])) + u')' +
                                  (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")) + nulls);
            }
        } else if (key == u"limit" || key == u"offset") {
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            if (!ok || number < 0)
                throw parseError(value, QStringLiteral("unexpected \"") + value + QStringLiteral("\" expecting digit"));
            (key == u"limit" ? limit : offset) = number;
        } else if (!isReserved(key)) {
            conditions.append(filterCondition(layout, key, value, sql));
        }
    }
    orderTerms.append(QStringLiteral("seq ASC"));
    sql.text = QStringLiteral("SELECT data FROM rows WHERE ") + conditions.join(QStringLiteral(" AND ")) +
               QStringLiteral(" ORDER BY ") + orderTerms.join(QStringLiteral(", "));
    sql.text += QStringLiteral(" LIMIT ") + sql.bind(limit.value_or(-1));
    if (offset)
        sql.text += QStringLiteral(" OFFSET ") + sql.bind(*offset);
    QJsonArray out;
    for (const QJsonObject &row : query(sql.text, sql.binds))
        out.append(project(layout, row, columns));
    return out;
}

QJsonArray PeerTables::upsert(const PeerTableSpec &layout, const std::optional<QString> &userId, const QJsonArray &rows,
                              const QString &onConflict, const QString &resolution, QList<Change> &changes)
{
    if (layout.ownerColumn.isEmpty())
        throw rlsViolation(layout, !userId);
    const QString conflictColumn = onConflict.isEmpty() ? layout.primaryKey : onConflict;
    if (conflictColumn != layout.primaryKey)
        throw pgError(400, QStringLiteral("42P10"),
                      QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT columns"));
    if (layout.maxRowsPerWrite > 0 && rows.size() > layout.maxRowsPerWrite)
        throw PeerHttpError{413, {{QStringLiteral("message"), QStringLiteral("Payload Too Large")}}};
    QList<Change> pending;
    QList<std::pair<QString, QJsonObject>> writes;
    QJsonArray written;
    // A batch names its columns by its first row: every row must name the same ones.
    const QStringList batchKeys = rows.isEmpty() ? QStringList() : rows.first().toObject().keys();
    for (const QJsonValue &value : rows) {
        if (!value.isObject())
            throw pgError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
        QJsonObject row = value.toObject();
        if (rows.size() > 1 && row.keys() != batchKeys)
            throw pgError(400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"));
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            if (!layout.columns.contains(it.key()))
                throw pgError(400, QStringLiteral("PGRST204"),
                              QStringLiteral("Could not find the '") + it.key() + QStringLiteral("' column of '") + layout.name +
                                  QStringLiteral("' in the schema cache"));
        }
        if (!row.contains(layout.primaryKey) || row.value(layout.primaryKey).isNull())
            row.insert(layout.primaryKey, QUuid::createUuid().toString(QUuid::WithoutBraces));
        const QString pk = keyText(row.value(layout.primaryKey));
        Sql find;
        find.text = QStringLiteral("SELECT data FROM rows WHERE tbl = ") + find.bind(layout.name) + QStringLiteral(" AND pk = ") +
                    find.bind(pk);
        const QList<QJsonObject> existing = query(find.text, find.binds);
        // Rows written earlier in this same request count as existing too; a merge may
        // not touch one row twice in one command.
        std::optional<QJsonObject> before;
        for (const auto &[writtenPk, writtenRow] : writes) {
            if (writtenPk == pk) {
                if (resolution == u"merge-duplicates")
                    throw pgError(400, QStringLiteral("21000"),
                                  QStringLiteral("ON CONFLICT DO UPDATE command cannot affect row a second time"), QJsonValue::Null,
                                  QStringLiteral("Ensure that no rows proposed for insertion within the same command have duplicate constrained values."));
                before = writtenRow;
            }
        }
        if (!before && !existing.isEmpty())
            before = existing.first();
        QJsonObject after = row;
        if (before) {
            if (resolution == u"ignore-duplicates")
                continue;
            if (resolution != u"merge-duplicates")
                throw pgError(409, QStringLiteral("23505"),
                              QStringLiteral("duplicate key value violates unique constraint \"") + layout.name +
                                  QStringLiteral("_pkey\""),
                              QString(QStringLiteral("Key (") + layout.primaryKey + QStringLiteral(")=(") + pk + QStringLiteral(") already exists.")));
            if (!userId || rowOwner(layout, *before) != *userId)
                throw rlsViolation(layout, !userId);
            after = *before;
            for (auto it = row.constBegin(); it != row.constEnd(); ++it)
                after.insert(it.key(), it.value());
        }
        if (!userId || rowOwner(layout, after) != *userId)
            throw rlsViolation(layout, !userId);
        QJsonObject full = project(layout, after, layout.columns);
        writes.append({pk, full});
        pending.append({before ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"), full,
                        before ? project(layout, *before, layout.columns) : QJsonObject(), rowOwner(layout, full)});
        written.append(full);
    }
    // Every row passed its checks: write them all, or none.
    exec(QStringLiteral("BEGIN"), {});
    try {
        for (const auto &[pk, row] : writes) {
            Sql write;
            write.text = QStringLiteral("INSERT INTO rows (tbl, pk, owner, seq, data) VALUES (") + write.bind(layout.name) + u',' +
                         write.bind(pk) + u',' + write.bind(rowOwner(layout, row)) + u',' + write.bind(++m_seq) + u',' +
                         write.bind(QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact))) +
                         QStringLiteral(") ON CONFLICT (tbl, pk) DO UPDATE SET owner = excluded.owner, data = excluded.data");
            exec(write.text, write.binds);
        }
        exec(QStringLiteral("COMMIT"), {});
    } catch (...) {
        exec(QStringLiteral("ROLLBACK"), {});
        throw;
    }
    changes.append(pending);
    return written;
}

QJsonArray PeerTables::remove(const PeerTableSpec &layout, const std::optional<QString> &userId, const Query &params,
                              QList<Change> &changes)
{
    bool filtered = false;
    for (const auto &[key, value] : params)
        filtered = filtered || !isReserved(key);
    if (!filtered)
        throw pgError(400, QStringLiteral("21000"), QStringLiteral("DELETE requires a WHERE clause"));
    if (layout.ownerColumn.isEmpty())
        return {};
    const QJsonArray doomed = select(layout, userId, params);
    for (const QJsonValue &value : doomed) {
        const QJsonObject row = value.toObject();
        Sql erase;
        erase.text = QStringLiteral("DELETE FROM rows WHERE tbl = ") + erase.bind(layout.name) + QStringLiteral(" AND pk = ") +
                     erase.bind(keyText(row.value(layout.primaryKey)));
        exec(erase.text, erase.binds);
        // Without a full replica identity a delete carries only the primary key.
        changes.append({QStringLiteral("DELETE"), {}, {{layout.primaryKey, row.value(layout.primaryKey)}}, rowOwner(layout, row)});
    }
    return doomed;
}

QJsonArray PeerTables::update(const PeerTableSpec &layout, const std::optional<QString> &userId, const QJsonObject &values,
                              const Query &params, bool expectOne, QList<Change> &changes)
{
    bool filtered = false;
    for (const auto &[key, value] : params)
        filtered = filtered || !isReserved(key);
    if (!filtered)
        throw pgError(400, QStringLiteral("21000"), QStringLiteral("UPDATE requires a WHERE clause"));
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!layout.columns.contains(it.key()))
            throw pgError(400, QStringLiteral("PGRST204"),
                          QStringLiteral("Could not find the '") + it.key() + QStringLiteral("' column of '") + layout.name +
                              QStringLiteral("' in the schema cache"));
    }
    // Rows of other users are invisible to the filter, so they are never matched.
    Query matching;
    for (const auto &[key, value] : params) {
        if (key != u"select")
            matching.append({key, value});
    }
    const QJsonArray before = layout.ownerColumn.isEmpty() ? QJsonArray() : select(layout, userId, matching);
    if (expectOne && before.size() != 1)
        throw singleObjectRefusal(int(before.size()));
    QList<std::pair<QString, QJsonObject>> writes;
    QList<Change> pending;
    QJsonArray written;
    for (const QJsonValue &value : before) {
        QJsonObject after = value.toObject();
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            after.insert(it.key(), it.value());
        if (!userId || rowOwner(layout, after) != *userId)
            throw rlsViolation(layout, !userId);
        const QString pk = keyText(value.toObject().value(layout.primaryKey));
        writes.append({pk, after});
        pending.append({QStringLiteral("UPDATE"), after, project(layout, value.toObject(), layout.columns), rowOwner(layout, after)});
        written.append(after);
    }
    exec(QStringLiteral("BEGIN"), {});
    try {
        for (const auto &[pk, row] : writes) {
            Sql write;
            // The key may change too: the row moves to its new key and keeps its place.
            write.text = QStringLiteral("UPDATE rows SET pk = ") + write.bind(keyText(row.value(layout.primaryKey))) +
                         QStringLiteral(", owner = ") + write.bind(rowOwner(layout, row)) + QStringLiteral(", data = ") +
                         write.bind(QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact))) +
                         QStringLiteral(" WHERE tbl = ") + write.bind(layout.name) + QStringLiteral(" AND pk = ") + write.bind(pk);
            exec(write.text, write.binds);
        }
        exec(QStringLiteral("COMMIT"), {});
    } catch (...) {
        exec(QStringLiteral("ROLLBACK"), {});
        throw;
    }
    changes.append(pending);
    return written;
}

QJsonArray PeerTables::all(const QString &table) const
{
    Sql sql;
    sql.text = QStringLiteral("SELECT data FROM rows WHERE tbl = ") + sql.bind(table) + QStringLiteral(" ORDER BY seq");
    QJsonArray out;
    for (const QJsonObject &row : query(sql.text, sql.binds))
        out.append(row);
    return out;
}

bool PeerTables::isValidRealtimeFilter(const QString &filter)
{
    if (filter.isEmpty())
        return true;
    const int equals = filter.indexOf(u'=');
    if (equals <= 0)
        return false;
    const QString rest = filter.mid(equals + 1);
    const int dot = rest.indexOf(u'.');
    if (dot <= 0)
        return false;
    const QString op = rest.left(dot);
    if (op == u"in")
        return parseList(rest.mid(dot + 1)).has_value();
    return comparisons().contains(op);
}

bool PeerTables::matchesRealtimeFilter(const QString &filter, const QJsonObject &record)
{
    if (filter.isEmpty())
        return true;
    const int equals = filter.indexOf(u'=');
    const QString column = filter.left(equals);
    const QString rest = filter.mid(equals + 1);
    const int dot = rest.indexOf(u'.');
    const QString op = rest.left(dot);
    const QString value = rest.mid(dot + 1);
    const QJsonValue field = record.value(column);
    if (field.isUndefined() || field.isNull())
        return false;
    if (op == u"in") {
        const QStringList items = parseList(value).value_or(QStringList());
        return items.contains(keyText(field));
    }
    int order;
    if (field.isDouble()) {
        const double number = value.toDouble();
        order = field.toDouble() < number ? -1 : field.toDouble() > number ? 1 : 0;
    } else if (field.isBool()) {
        order = (field.toBool() ? QStringLiteral("true") : QStringLiteral("false")) == value ? 0 : 1;
    } else {
        order = field.toString().compare(value);
    }
    if (op == u"eq")
        return order == 0;
    if (op == u"neq")
        return order != 0;
    if (op == u"gt")
        return order > 0;
    if (op == u"gte")
        return order >= 0;
    if (op == u"lt")
        return order < 0;
    return order <= 0;
}

} // namespace quorin::testpeer
