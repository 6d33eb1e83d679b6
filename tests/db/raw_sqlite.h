#pragma once

// Direct sqlite3 access for tests: builds old schemas, injects faults and reads a file
// the way a person with the sqlite3 tool would, independently of the code under test.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <set>

struct sqlite3;

namespace quorin::test {

class RawSqlite {
public:
    explicit RawSqlite(const QString &path);
    ~RawSqlite();
    RawSqlite(const RawSqlite &) = delete;
    RawSqlite &operator=(const RawSqlite &) = delete;

    void exec(const QString &sql);
    // Binds text parameters, or bytes for a QByteArray.
    void insert(const QString &sql, const QList<QVariant> &values);
    // The first column of each row, as text ("NULL" for NULL).
    QStringList column(const QString &sql);
    QByteArray blob(const QString &sql);
    int userVersion();
    // table -> set of "name type NULL|NOT NULL [pk]" lines, plus the CHECK clauses.
    std::map<QString, std::set<QString>> schema();

private:
    sqlite3 *m_db = nullptr;
};

QByteArray gzipCompress(const QByteArray &plain);

} // namespace quorin::test
