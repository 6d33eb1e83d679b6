#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorin::backend {

// Where the client keeps its signed-in session between runs.
class SessionStore {
public:
    virtual ~SessionStore() = default;
    virtual std::optional<QJsonObject> load(const QString &key) = 0;
    virtual void save(const QString &key, const QJsonObject &value) = 0;
    virtual void remove(const QString &key) = 0;
};

// One private file (mode 0600) per key in a private folder (0700), by default the
// application's configuration folder. Unreadable or malformed files count as no session.
class FileSessionStore final : public SessionStore {
public:
    explicit FileSessionStore(QString folder = defaultFolder());

    std::optional<QJsonObject> load(const QString &key) override;
    void save(const QString &key, const QJsonObject &value) override;
    void remove(const QString &key) override;

    QString filePath(const QString &key) const;
    static QString defaultFolder();

private:
    QString m_folder;
};

// Keeps the session in memory only.
class MemorySessionStore final : public SessionStore {
public:
    std::optional<QJsonObject> load(const QString &key) override;
    void save(const QString &key, const QJsonObject &value) override;
    void remove(const QString &key) override;

private:
    QHash<QString, QJsonObject> m_values;
};

} // namespace quorin::backend
