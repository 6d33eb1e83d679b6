/*
 * Opens a throwaway database once per process, closes it, reads the schema back over a raw
 * connection and hands out copies of that cached result.
 */
#include "tests/db/db_test_helpers.h"

#include "tests/db/raw_sqlite.h"

namespace quorin::test {

std::map<QString, std::set<QString>> freshSchema()
{
    static const auto schema = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fresh.sqlite"));
        {
            db::AppDatabase database(path);
            await(database.select(QStringLiteral("SELECT 1")));
        }
        return RawSqlite(path).schema();
    }();
    return schema;
}

} // namespace quorin::test
