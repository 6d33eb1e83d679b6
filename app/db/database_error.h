#pragma once

#include "app/core/errors.h"

namespace quorin::db {

// A failure of the local database: a statement SQLite refused, a file that cannot be
// opened, a schema step that failed, a value that is not valid UTF-8. The message names
// what failed; `code()` is SQLite's result code when SQLite produced the error, else 0.
class DatabaseError : public Error {
public:
    explicit DatabaseError(QString message, int code = 0) : Error(std::move(message)), m_code(code) {}
    QString typeName() const override { return QStringLiteral("DatabaseError"); }
    int code() const { return m_code; }

private:
    int m_code;
};

} // namespace quorin::db
