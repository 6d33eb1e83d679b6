#include "app/features/chat/ui/message/chat_image_store.h"

#include "app/core/asset_bundle.h"
#include "app/features/chat/ui/message/message_file_download.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quorin::chat_ui {

namespace {

constexpr int kTransferTimeoutMs = 30000;
constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;

} // namespace

QList<QPair<QByteArray, QByteArray>> headersFor(const QUrl &url, const std::optional<ui::ImageCredentials> &credentials)
{
    if (!credentials || !credentials->appliesTo(url))
        return {};
    return credentials->headers;
}

QNetworkRequest chatFileRequest(const QUrl &url, const std::optional<ui::ImageCredentials> &credentials, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    const QList<QPair<QByteArray, QByteArray>> headers = headersFor(url, credentials);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // With credentials only the same origin may be followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         headers.isEmpty() ? QNetworkRequest::NoLessSafeRedirectPolicy
                                           : QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

ChatImageStore::ChatImageStore(QObject *parent) : QObject(parent) {}

ChatImageStore::~ChatImageStore()
{
    for (const QPointer<QNetworkReply> &reply : m_replies) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
}

void ChatImageStore::keep(const QString &url, const QImage &image)
{
    m_images.insert(url, image);
    m_order.removeAll(url);
    m_order.append(url);
    while (m_order.size() > kMaxHeld)
        m_images.remove(m_order.takeFirst());
}

QImage ChatImageStore::image(const QString &url, const std::optional<ui::ImageCredentials> &credentials)
{
    if (url.isEmpty() || m_failed.contains(url))
        return {};
    if (const auto found = m_images.constFind(url); found != m_images.cend())
        return *found;
    if (m_loading.contains(url))
        return {};
    if (isSampleWorkspaceFile(url)) {
        const QImage loaded(AssetBundle::instance().filePath(url));
        if (loaded.isNull()) {
            m_failed.insert(url);
            return {};
        }
        keep(url, loaded);
        return loaded;
    }
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        m_failed.insert(url);
        return {};
    }
    QNetworkReply *reply =
        ui::NetworkImageLoader::instance().network()->get(chatFileRequest(address, credentials, kTransferTimeoutMs));
    m_loading.insert(url);
    m_replies.append(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { onFinished(reply, url); });
    return {};
}

void ChatImageStore::onFinished(QNetworkReply *reply, const QString &url)
{
    reply->deleteLater();
    m_replies.removeAll(reply);
    m_loading.remove(url);
    QImage decoded;
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray bytes = reply->read(kMaxImageBytes);
        decoded.loadFromData(bytes);
    }
    if (decoded.isNull()) {
        m_failed.insert(url);
        return;
    }
    keep(url, decoded);
    Q_EMIT imageReady(url);
}

} // namespace quorin::chat_ui
