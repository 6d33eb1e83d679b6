#pragma once

#include "tests/peers/backend/backend_peer.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace quorin::testpeer {

// The peer's rows, kept in an in-memory SQLite database as JSON documents. Filters,
// ordering and limits are evaluated by SQLite with every value from a request bound as
// a parameter; column names are checked against the table's declared columns. Errors
// are thrown as PeerHttpError with the service's status and body.
// The refusal of a single-object answer ("Accept: application/vnd.pgrst.object+json")
// when the result has `rows` rows instead of one.
PeerHttpError singleObjectRefusal(int rows);

class PeerTables {
public:
    PeerTables();
    ~PeerTables();

    void addTable(const PeerTableSpec &layout);
    const PeerTableSpec *table(const QString &name) const;

    struct Change {
        QString type; // "INSERT", "UPDATE", "DELETE"
        QJsonObject record;
        QJsonObject oldRecord;
        std::optional<QString> owner;
    };

    using Query = QList<std::pair<QString, QString>>;

    QJsonArray select(const PeerTableSpec &layout, const std::optional<QString> &userId, const Query &query);
    QJsonArray upsert(const PeerTableSpec &layout, const std::optional<QString> &userId, const QJsonArray &rows,
                      const QString &onConflict, const QString &resolution, QList<Change> &changes);
    QJsonArray remove(const PeerTableSpec &layout, const std::optional<QString> &userId, const Query &query,
                      QList<Change> &changes);
    // Sets `values` on every row of the caller that matches the filters; returns the new
    // rows. `expectOne`: anything but exactly one match is refused (406) and nothing is
    // written, as with the single-object answer.
    QJsonArray update(const PeerTableSpec &layout, const std::optional<QString> &userId, const QJsonObject &values,
                      const Query &query, bool expectOne, QList<Change> &changes);
    QJsonArray all(const QString &table) const;

    // Does `record` pass a realtime filter "column=op.value"? Throws for a malformed one.
    static bool matchesRealtimeFilter(const QString &filter, const QJsonObject &record);
    static bool isValidRealtimeFilter(const QString &filter);

private:
    QList<QJsonObject> query(const QString &sql, const QList<QVariant> &binds) const;
    void exec(const QString &sql, const QList<QVariant> &binds);

    sqlite3 *m_db = nullptr;
    // Prepared statements by their text, kept for the next request of the same shape.
    mutable QHash<QString, sqlite3_stmt *> m_statements;
    QList<PeerTableSpec> m_tables;
    qint64 m_seq = 0;
};

} // namespace quorin::testpeer
