#pragma once

#include <QJsonArray>
#include <QObject>
#include <QPointer>

#include <memory>

namespace quorin::backend {
class BackendClient;
class RealtimeChannel;
} // namespace quorin::backend

namespace quorin::shell {

// The backend table "global_config" followed live: every row change reads the whole
// table again, and `rowsChanged` brings the full list of rows each time. A failed read
// leaves the last list in place.
class GlobalConfigStream : public QObject {
    Q_OBJECT
public:
    explicit GlobalConfigStream(QPointer<backend::BackendClient> client, QObject *parent = nullptr);
    ~GlobalConfigStream() override;

    const QJsonArray &rows() const { return m_rows; }

Q_SIGNALS:
    void rowsChanged(const QJsonArray &rows);

private:
    void readRows();

    QPointer<backend::BackendClient> m_client;
    QPointer<backend::RealtimeChannel> m_channel;
    QJsonArray m_rows;
    quint64 m_reads = 0;
    quint64 m_applied = 0;
};

} // namespace quorin::shell
