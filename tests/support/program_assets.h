#pragma once

// A copy of the program's assets whose configuration names a local backend, for tests
// that start the program signed in against a backend peer.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace quorin::test {

// Links every asset of `sourceAssets` under `root` + "/assets" and writes a configuration
// naming `backend` and `anonKey`, with `extra` keys laid over it.
inline bool makeAssetsFor(const QString &sourceAssets, const QString &root, const QUrl &backend, const QString &anonKey,
                          const QJsonObject &extra = {})
{
    const QDir source(sourceAssets);
    QDir assets(root);
    if (!assets.mkpath(QStringLiteral("assets/config")))
        return false;
    for (const QString &entry : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry != u"config" && !QFile::link(source.filePath(entry), assets.filePath(QStringLiteral("assets/") + entry)))
            return false;
    }
    QFile original(source.filePath(QStringLiteral("config/config.json")));
    if (!original.open(QIODevice::ReadOnly))
        return false;
    QJsonObject config = QJsonDocument::fromJson(original.readAll()).object();
    config.insert(QStringLiteral("supabaseUrl"), backend.toString());
    config.insert(QStringLiteral("supabaseAnonKey"), anonKey);
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        config.insert(it.key(), it.value());
    QFile written(assets.filePath(QStringLiteral("assets/config/config.json")));
    return written.open(QIODevice::WriteOnly) && written.write(QJsonDocument(config).toJson()) > 0;
}

} // namespace quorin::test
