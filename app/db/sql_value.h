#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace quorin::db {

// One SQLite value: NULL, INTEGER, REAL, TEXT or BLOB. Every value that reaches a
// statement is bound as a parameter of this type; no SQL is ever built from values.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

inline bool isNull(const SqlValue &value) { return std::holds_alternative<std::monostate>(value); }

// A statement with its parameters, bound in order to the "?" placeholders of `sql`.
struct SqlStatement {
    QString sql;
    QList<SqlValue> parameters;
};

// One result row. Column names are shared by all rows of one result.
class SqlRow {
public:
    SqlRow() = default;
    SqlRow(QStringList columns, QList<SqlValue> values)
        : m_columns(std::move(columns)), m_values(std::move(values)) {}

    const QStringList &columns() const { return m_columns; }
    const QList<SqlValue> &values() const { return m_values; }

    // The value of the column `name`, or of "prefix.name" when a prefix is given;
    // nullptr when the row has no such column.
    const SqlValue *find(const QString &name, const QString &prefix = {}) const;

private:
    QStringList m_columns;
    QList<SqlValue> m_values;
};

} // namespace quorin::db
