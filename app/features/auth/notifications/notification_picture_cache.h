#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

// Downloads the pictures of pushed notifications into the cache folder. Only https
// addresses, or addresses of the configured backend, are fetched; only image answers
// under the size cap are kept. Files are named by a hash of the address.
class NotificationPictureCache {
public:
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
    static constexpr int kTimeoutMs = 15'000;

    // `backendUrl`: the configured backend, whose addresses may be plain http.
    explicit NotificationPictureCache(QUrl backendUrl, QString folder = {});

    bool isAllowed(const QUrl &address) const;
    QString fileFor(const QUrl &address) const;

    // The cached file's path, or none when the address is refused or the download fails.
    QCoro::Task<std::optional<QString>> fetch(QUrl address) const;

private:
    QUrl m_backendUrl;
    QString m_folder;
};

} // namespace quorin
