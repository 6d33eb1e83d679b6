#pragma once

#include "app/core/left_from_error.h"
#include "app/core/named_timers.h"
#include "app/features/auth/data/feedback_store.h"
#include "app/features/auth/data/user_repository.h"
#include "tests/core/backend/backend_fixture.h"
#include "tests/features/auth/data/fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quorin::test {

// The backend peer with the tables "users" (each row owned by the user of its "id") and
// "feedbacks" (owned by "author_id"), and Ann signed in.
class UserBackendFixture : public BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        peer.addTable({QStringLiteral("users"), loadFixture(QStringLiteral("user_full.json")).keys(), QStringLiteral("id"),
                       QStringLiteral("id")});
        peer.addTable({QStringLiteral("feedbacks"),
                       {QStringLiteral("id"), QStringLiteral("author_id"), QStringLiteral("description"),
                        QStringLiteral("created_at"), QStringLiteral("file_urls"), QStringLiteral("version"),
                        QStringLiteral("is_auto_report"), QStringLiteral("platform"), QStringLiteral("os_version"),
                        QStringLiteral("error_message")},
                       QStringLiteral("id"),
                       QStringLiteral("author_id")});
        ann = signedInClient(QStringLiteral("ann@example.com"), &annId);
        named::cancel(QString::fromLatin1(UserRepository::kSaveDebounceTag));
        setErrorReportSink({});
        setErrorReportShell(std::nullopt);
        peer.clearRequests();
    }

    void TearDown() override
    {
        named::cancel(QString::fromLatin1(UserRepository::kSaveDebounceTag));
        setErrorReportSink({});
        setErrorReportShell(std::nullopt);
    }

    // Bodies of the requests with this method and path, in order.
    QList<QJsonValue> sent(const QByteArray &method, const QString &path) const
    {
        QList<QJsonValue> bodies;
        for (const testpeer::PeerRequest &request : peer.requests()) {
            if (request.method == method && request.path == path) {
                const QJsonDocument document = QJsonDocument::fromJson(request.body);
                bodies.append(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
            }
        }
        return bodies;
    }

    QList<QJsonObject> userRowWrites() const
    {
        QList<QJsonObject> rows;
        for (const QJsonValue &body : sent("POST", QStringLiteral("/rest/v1/users")))
            rows.append(body.toArray().first().toObject());
        return rows;
    }

    QJsonObject rowOf(const QString &table, const QString &id) const
    {
        for (const QJsonValue &row : peer.tableRows(table)) {
            if (row.toObject().value(QStringLiteral("id")).toString() == id)
                return row.toObject();
        }
        return {};
    }

    void seedRow(backend::BackendClient &client, const QJsonObject &row)
    {
        runAsync(client.from(QStringLiteral("users")).upsert(QJsonArray{row}));
    }

    UserEntity userWithId(const QString &id)
    {
        UserEntity user;
        user.id = id;
        return user;
    }

    QString annId;
    std::unique_ptr<backend::BackendClient> ann;
};

} // namespace quorin::test
