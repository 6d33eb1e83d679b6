/*
 * Stores JSON session objects under string keys, either as one file per key or in a hash that
 * lasts as long as its object. The file variant turns the key into a path in a single place, so
 * loading, saving and removing always agree on the file. Problems on disk are not thrown: a failed
 * load returns no value, and a failed save logs a warning and returns.
 */
#include "app/core/backend/session_store.h"

#include "app/core/desktop_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorin::backend {

namespace {
Q_LOGGING_CATEGORY(lcStore, "quorin.backend.session")

// Keys come from our own configuration, but a file name must still never leave the folder.
QString safeFileName(const QString &key)
{
    QString name;
    // Separators and dots become underscores too, so "a/b.c" gives "a_b_c.json" and "../x" gives
    // "___x.json".
    for (const QChar c : key)
        name += (c.isLetterOrNumber() || c == u'-' || c == u'_') ? c : QChar(u'_');
    return name + QStringLiteral(".json");
}
} // namespace

FileSessionStore::FileSessionStore(QString folder) : m_folder(std::move(folder)) {}

QString FileSessionStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString FileSessionStore::filePath(const QString &key) const
{
    return QDir(m_folder).filePath(safeFileName(key));
}

std::optional<QJsonObject> FileSessionStore::load(const QString &key)
{
    QFile file(filePath(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Valid JSON is not enough: an array parses without error but still counts as no session, as
    // does an empty file.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcStore) << "ignoring an unreadable stored session";
        return std::nullopt;
    }
    return document.object();
}

void FileSessionStore::save(const QString &key, const QJsonObject &value)
{
    if (!makePrivateFolder(m_folder)) {
        qCWarning(lcStore) << "cannot create the session folder";
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous session in place.
    QSaveFile file(filePath(key));
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStore) << "cannot write the session file";
        return;
    }
    // The temporary file gets the mode before any secret is written into it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(value).toJson(QJsonDocument::Compact));
    if (!file.commit())
        qCWarning(lcStore) << "cannot write the session file";
    // Set again on the final path, which also covers an older file still there after a failed
    // commit.
    QFile::setPermissions(filePath(key), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void FileSessionStore::remove(const QString &key)
{
    QFile::remove(filePath(key));
}

std::optional<QJsonObject> MemorySessionStore::load(const QString &key)
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void MemorySessionStore::save(const QString &key, const QJsonObject &value)
{
    m_values.insert(key, value);
}

void MemorySessionStore::remove(const QString &key)
{
    m_values.remove(key);
}

} // namespace quorin::backend
