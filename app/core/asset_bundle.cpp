/*
 * Reads asset files below a root folder and keeps their decoded texts in memory. loadString looks
 * in the cache, otherwise reads the file on a thread-pool thread and stores the text after
 * resuming. The methods share one static State without a lock, so they have to be called from one
 * thread.
 */
#include "app/core/asset_bundle.h"

#include "app/core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <optional>

namespace quorin {

struct AssetBundle::State {
    QString root;
    QHash<QString, QString> texts;
};

AssetBundle &AssetBundle::instance()
{
    static AssetBundle bundle;
    return bundle;
}

AssetBundle::State &AssetBundle::state() const
{
    static State instance;
    return instance;
}

QString AssetBundle::root() const
{
    if (state().root.isEmpty())
        return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    return state().root;
}

void AssetBundle::setRoot(const QString &root)
{
    state().root = root;
    // The cached texts belong to the old root, where the same key may name a different file.
    state().texts.clear();
}

QString AssetBundle::filePath(const QString &key) const
{
    return QDir(root()).filePath(key);
}

QCoro::Task<QString> AssetBundle::loadString(QString key)
{
    if (const auto cached = state().texts.constFind(key); cached != state().texts.cend())
        co_return *cached;

    // The path is worked out before the read starts and copied into the lambda, so the worker
    // thread does not touch the shared state.
    const QString path = filePath(key);
    // g++ 12 destroys temporaries of a co_await expression twice, so the future is a
    // named local.
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    });
    const std::optional<QByteArray> bytes = co_await reading;
    if (!bytes)
        throw AssetError(QStringLiteral("Unable to load asset: \"%1\" (%2)").arg(key, path));
    const QString text = QString::fromUtf8(*bytes);
    // Only a successful read is stored, so a key that failed is read from disk again next time.
    state().texts.insert(key, text);
    co_return text;
}

void AssetBundle::clearCache()
{
    state().texts.clear();
}

} // namespace quorin
