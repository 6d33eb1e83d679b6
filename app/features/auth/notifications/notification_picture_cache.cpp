#include "app/features/auth/notifications/notification_picture_cache.h"

#include "app/core/http_client_factory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcPictures, "quorin.auth.notifications.pictures")

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

} // namespace

NotificationPictureCache::NotificationPictureCache(QUrl backendUrl, QString folder)
    : m_backendUrl(std::move(backendUrl)), m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/notification_pictures");
}

bool NotificationPictureCache::isAllowed(const QUrl &address) const
{
    if (!address.isValid() || address.host().isEmpty() || !address.userInfo().isEmpty())
        return false;
    if (address.scheme() == u"https")
        return true;
    return m_backendUrl.isValid() && sameOrigin(address, m_backendUrl);
}

QString NotificationPictureCache::fileFor(const QUrl &address) const
{
    const QByteArray hash = QCryptographicHash::hash(address.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256);
    return m_folder + u'/' + QString::fromLatin1(hash.toHex());
}

QCoro::Task<std::optional<QString>> NotificationPictureCache::fetch(QUrl address) const
{
    if (!isAllowed(address)) {
        qCWarning(lcPictures) << "a notification picture address was refused";
        co_return std::nullopt;
    }
    const QString path = fileFor(address);
    const QString folder = m_folder;
    // Both go through the event loop: an abort for size finishes the reply inside its own
    // progress signal, and this coroutine then ends within that signal, where deleting
    // the reply (or its manager, which owns it) would free what the signal still uses.
    const auto deleteLater = [](QObject *object) {
        if (object)
            object->deleteLater();
    };
    std::unique_ptr<QNetworkAccessManager, decltype(deleteLater)> nam(AppHttpClientFactory::instance().create(nullptr),
                                                                     deleteLater);
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply *reply = nam->get(request);
    std::unique_ptr<QNetworkReply, decltype(deleteLater)> owned(reply, deleteLater);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBytes || total > kMaxBytes)
            reply->abort();
    });
    co_await reply;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qCWarning(lcPictures) << "a notification picture could not be downloaded:" << reply->error() << status;
        co_return std::nullopt;
    }
    if (!isAllowed(reply->url()) || !contentType.startsWith(QStringLiteral("image/"), Qt::CaseInsensitive)) {
        qCWarning(lcPictures) << "a notification picture answer was refused";
        co_return std::nullopt;
    }
    const QByteArray data = reply->readAll();
    if (data.isEmpty() || data.size() > kMaxBytes)
        co_return std::nullopt;
    QDir().mkpath(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        qCWarning(lcPictures) << "a notification picture could not be stored";
        co_return std::nullopt;
    }
    co_return path;
}

} // namespace quorin
