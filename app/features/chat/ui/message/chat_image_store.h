#pragma once

#include "app/ui/network_image_view.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QNetworkReply;
class QNetworkRequest;

namespace quorin::chat_ui {

// Pictures of a chat view (avatars, image files), decoded once and kept while the view
// lives: the sample workspace's from the program's assets, others over the network with
// the workspace account's credentials only where they may go (Slack's own https hosts),
// never across a redirect to another host.
class ChatImageStore : public QObject {
    Q_OBJECT
public:
    explicit ChatImageStore(QObject *parent = nullptr);
    ~ChatImageStore() override;

    // The picture when it is there; otherwise null, and a load starts (once) whose end
    // signals `imageReady`.
    QImage image(const QString &url, const std::optional<ui::ImageCredentials> &credentials);
    bool failed(const QString &url) const { return m_failed.contains(url); }
    // How many pictures are held (memory stays bounded).
    qsizetype heldCount() const { return m_images.size(); }

    static constexpr qsizetype kMaxHeld = 400;

Q_SIGNALS:
    void imageReady(const QString &url);

private:
    void keep(const QString &url, const QImage &image);
    void onFinished(QNetworkReply *reply, const QString &url);

    QHash<QString, QImage> m_images;
    QStringList m_order;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    QList<QPointer<QNetworkReply>> m_replies;
};

// A request of a workspace's file or picture: the account's credentials only where
// `headersFor` lets them go, and then no redirect to another origin.
QNetworkRequest chatFileRequest(const QUrl &url, const std::optional<ui::ImageCredentials> &credentials, int timeoutMs);

// The headers that may carry a request of a workspace's file to `url`: none unless it is
// an https address of Slack's own hosts.
QList<QPair<QByteArray, QByteArray>> headersFor(const QUrl &url, const std::optional<ui::ImageCredentials> &credentials);

} // namespace quorin::chat_ui
