#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QSvgRenderer;
class QVariantAnimation;

namespace quorin::ui {

// Request headers that carry an account's credentials, and the hosts they belong to. They
// go only to those hosts over https: a picture anywhere else is fetched without them.
struct ImageCredentials {
    QList<QPair<QByteArray, QByteArray>> headers;
    // Exact host names; an entry starting with "." stands for every subdomain of the rest.
    QStringList hosts;
    // Only tests against a loopback peer set this to "http".
    QString scheme = QStringLiteral("https");

    bool appliesTo(const QUrl &url) const;
};

// The chat service's hosts that may see its credentials.
QStringList slackCredentialHosts();
// "Authorization: Bearer <token>", plus "cookie: d=<cookie>" when a session cookie is held,
// for the chat service's own hosts only.
ImageCredentials slackImageCredentials(const QString &accessToken, const std::optional<QString> &cookie);

enum class ImageFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };

// The pixel size a raster picture is decoded at: round(logical × ratio) on each side.
QSize imageDecodeSize(double width, double height, double ratio);

// Whether a URL takes the vector path: anywhere in the text, as callers rely on it for
// addresses with a query or a further extension.
bool isSvgImageUrl(const QString &url);

// The shared loader behind the image views: one network manager with a bounded disk cache
// in the cache folder, and a small memory cache of decoded pictures.
class NetworkImageLoader {
public:
    static NetworkImageLoader &instance();

    QNetworkAccessManager *network();
    // Uses `folder` for the disk cache from now on (tests point it at a temporary folder).
    void setCacheFolder(const QString &folder);
    QString cacheFolder() const { return m_folder; }
    qint64 maximumCacheBytes() const;

    // Decoded pictures by URL and pixel size.
    std::optional<QImage> cachedImage(const QString &key) const;
    void keepImage(const QString &key, const QImage &image);
    void clearMemoryCache();

private:
    NetworkImageLoader() = default;
    struct Private;
    std::shared_ptr<Private> m_d;
    QString m_folder;
};

// A picture from a web address: SVG pictures are rendered as vectors, others decoded at the
// size they are shown in physical pixels through the cache. When the picture cannot be
// shown, the error builder's widget takes its place.
class NetworkImageView : public QWidget {
    Q_OBJECT
public:
    // Builds the widget shown in place of a picture that failed (parent, url, error text).
    using ErrorBuilder = std::function<QWidget *(QWidget *parent, const QString &url, const QString &error)>;

    NetworkImageView(QString url, double width, double height, std::optional<ImageFit> fit = std::nullopt,
                     ErrorBuilder errorBuilder = {}, std::optional<ImageCredentials> credentials = std::nullopt,
                     QWidget *parent = nullptr);
    ~NetworkImageView() override;

    enum class State { loading, shown, failed };
    State state() const { return m_state; }
    bool isSvg() const { return m_svg; }
    // The decoded raster picture (null for SVG or before it loaded).
    QImage image() const { return m_image; }
    // Whether the last picture came from a cache instead of the network.
    bool cameFromCache() const { return m_fromCache; }
    QWidget *errorWidget() const { return m_errorWidget; }
    double opacity() const { return m_opacity; }

    QSize sizeHint() const override;

    // Before the view is first shown: only an https address is fetched (others fail), and
    // a picture of more than `bytes` fails instead of being read whole (0: no limit).
    void setHttpsOnly(bool only) { m_httpsOnly = only; }
    void setMaximumBytes(qint64 bytes) { m_maximumBytes = bytes; }

Q_SIGNALS:
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void request(const QUrl &url, bool withCredentials, int redirects);
    void onFinished();
    void fail(const QString &url, const QString &error);
    void shown(QImage image, bool fromCache);
    QString cacheKey() const;

    QString m_url;
    double m_width;
    double m_height;
    ImageFit m_fit;
    ErrorBuilder m_errorBuilder;
    std::optional<ImageCredentials> m_credentials;
    bool m_svg;
    bool m_started = false;
    bool m_credentialed = false;
    bool m_httpsOnly = false;
    qint64 m_maximumBytes = 0;
    bool m_tooLarge = false;
    int m_redirects = 0;
    State m_state = State::loading;
    bool m_fromCache = false;
    QImage m_image;
    QSize m_decodeSize;
    std::unique_ptr<QSvgRenderer> m_renderer;
    QPointer<QNetworkReply> m_reply;
    QPointer<QWidget> m_errorWidget;
    QVariantAnimation *m_fade;
    double m_opacity = 0;
};

} // namespace quorin::ui
