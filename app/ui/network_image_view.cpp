/*
 * Loads a picture from a web address, decodes it and paints it to fit its box. The first show
 * event starts the work: a raster picture is looked up in the shared memory cache, and otherwise a
 * request goes out whose reply is checked for redirects, size and errors, in that order, before
 * decoding. Requests carry account headers only where the credentials match the address. Success
 * and failure both end in the settled signal. SVG pictures bypass both caches and the fade.
 */
#include "app/ui/network_image_view.h"

#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QDir>
#include <QEasingCurve>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace quorin::ui {

namespace {

constexpr qint64 kDiskCacheBytes = 64ll * 1024 * 1024;
// Counted in bytes of decoded pixels: a 1920 × 1080 picture at 4 bytes a pixel costs 8,294,400, so
// four fit and a fifth pushes out the least recently used.
constexpr int kMemoryCacheBytes = 32 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 20000;
constexpr int kFadeInMs = 500;
constexpr int kMaxRedirects = 5;

QEasingCurve easeIn()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return curve;
}

bool safeHeaderValue(const QByteArray &value)
{
    // A line break ends a header field, so a value holding one cannot go out as a single header;
    // request() skips it and sends the others.
    return !value.contains('\r') && !value.contains('\n');
}

// Where a picture of `source` size lands in `box` for the given fit.
QRectF fitted(QSizeF source, const QRectF &box, ImageFit fit)
{
    if (source.isEmpty())
        return box;
    QSizeF size = source;
    switch (fit) {
    case ImageFit::fill:
        return box;
    case ImageFit::contain:
        size = source.scaled(box.size(), Qt::KeepAspectRatio);
        break;
    case ImageFit::cover:
        size = source.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        break;
    case ImageFit::fitWidth:
        size = QSizeF(box.width(), source.height() * box.width() / source.width());
        break;
    case ImageFit::fitHeight:
        size = QSizeF(source.width() * box.height() / source.height(), box.height());
        break;
    case ImageFit::none:
        break;
    case ImageFit::scaleDown:
        if (source.width() > box.width() || source.height() > box.height())
            size = source.scaled(box.size(), Qt::KeepAspectRatio);
        break;
    }
    // A 200 × 100 source in a 100 × 100 box becomes 100 × 50 for contain, 25 below the top, and
    // stays 200 × 100 for cover, starting 50 left of the box; paintEvent() clips what sticks out.
    QRectF target(QPointF(), size);
    target.moveCenter(box.center());
    return target;
}

} // namespace

bool ImageCredentials::appliesTo(const QUrl &url) const
{
    if (!url.isValid() || url.scheme().compare(scheme, Qt::CaseInsensitive) != 0 || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return false;
    for (const QString &entry : hosts) {
        const QString allowed = entry.toLower();
        if (allowed.startsWith(u'.')) {
            // With the entry ".slack.com", files.slack.com matches, but slack.com and notslack.com
            // do not, because the dot is part of the comparison. The bare domain therefore needs
            // an entry of its own.
            if (host.endsWith(allowed) && host.size() > allowed.size())
                return true;
        } else if (host == allowed) {
            return true;
        }
    }
    return false;
}

QStringList slackCredentialHosts()
{
    return {QStringLiteral("slack.com"), QStringLiteral(".slack.com")};
}

ImageCredentials slackImageCredentials(const QString &accessToken, const std::optional<QString> &cookie)
{
    ImageCredentials credentials;
    credentials.hosts = slackCredentialHosts();
    credentials.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + accessToken.toUtf8()});
    if (cookie && !cookie->isEmpty())
        credentials.headers.append({QByteArrayLiteral("cookie"), "d=" + cookie->toUtf8()});
    return credentials;
}

QSize imageDecodeSize(double width, double height, double ratio)
{
    return QSize(int(std::lround(width * ratio)), int(std::lround(height * ratio)));
}

bool isSvgImageUrl(const QString &url)
{
    return url.contains(QLatin1String(".svg"));
}

// The loader is a function-local static and outlives the application object; the QPointer turns
// null when the manager is deleted with it.
struct NetworkImageLoader::Private {
    // Owned by the application object, so it goes before Qt's own teardown.
    QPointer<QNetworkAccessManager> network;
    QCache<QString, QImage> memory{kMemoryCacheBytes};
};

NetworkImageLoader &NetworkImageLoader::instance()
{
    static NetworkImageLoader loader;
    return loader;
}

QNetworkAccessManager *NetworkImageLoader::network()
{
    if (!m_d)
        m_d = std::make_shared<Private>();
    if (!m_d->network) {
        m_d->network = new QNetworkAccessManager(QCoreApplication::instance());
        if (m_folder.isEmpty())
            m_folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
        // The manager must be stored before this call: setCacheFolder() only remembers the folder
        // while there is none, and here it attaches the disk cache.
        setCacheFolder(m_folder);
    }
    return m_d->network;
}

void NetworkImageLoader::setCacheFolder(const QString &folder)
{
    m_folder = folder;
    if (!m_d || !m_d->network)
        return;
    auto *disk = new QNetworkDiskCache(m_d->network);
    disk->setCacheDirectory(folder);
    disk->setMaximumCacheSize(kDiskCacheBytes);
    // The manager takes the cache and deletes the one it held.
    m_d->network->setCache(disk);
    m_d->memory.clear();
}

qint64 NetworkImageLoader::maximumCacheBytes() const
{
    return kDiskCacheBytes;
}

std::optional<QImage> NetworkImageLoader::cachedImage(const QString &key) const
{
    if (!m_d)
        return std::nullopt;
    if (const QImage *image = m_d->memory.object(key))
        return *image;
    return std::nullopt;
}

void NetworkImageLoader::keepImage(const QString &key, const QImage &image)
{
    // Must come before the insert: it creates the private data and, when it makes the manager,
    // empties the memory cache.
    network();
    // The cache owns this copy and deletes it at once if it alone costs more than the limit, so a
    // kept picture may still be missing on the next lookup.
    m_d->memory.insert(key, new QImage(image), int(std::max<qsizetype>(1, image.sizeInBytes())));
}

void NetworkImageLoader::clearMemoryCache()
{
    if (m_d)
        m_d->memory.clear();
}

// Nothing is fetched yet, so the https and size limits can still be set until the first show. The
// SVG test reads the member m_url, which is declared earlier and already filled, because the
// parameter has been moved from by then.
NetworkImageView::NetworkImageView(QString url, double width, double height, std::optional<ImageFit> fit,
                                   ErrorBuilder errorBuilder, std::optional<ImageCredentials> credentials,
                                   QWidget *parent)
    : QWidget(parent), m_url(std::move(url)), m_width(width), m_height(height),
      m_fit(fit.value_or(ImageFit::scaleDown)), m_errorBuilder(std::move(errorBuilder)),
      m_credentials(std::move(credentials)), m_svg(isSvgImageUrl(m_url))
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(kFadeInMs);
    m_fade->setEasingCurve(easeIn());
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
    onStyleChanged(this, [this] { setFixedSize(sizeHint()); });
}

NetworkImageView::~NetworkImageView()
{
    if (m_reply)
        m_reply->abort();
}

QSize NetworkImageView::sizeHint() const
{
    return QSize(qRound(px(m_width)), qRound(px(m_height)));
}

void NetworkImageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The screen's pixel ratio is known once the view is on one.
    if (!m_started)
        start();
}

QString NetworkImageView::cacheKey() const
{
    // A picture decoded at 80 × 80 gets the suffix "@80x80", so one address shown at two sizes has
    // two entries. start() must have set m_decodeSize first.
    return m_url + u'@' + QString::number(m_decodeSize.width()) + u'x' + QString::number(m_decodeSize.height());
}

// A cached picture or a rejected address settles before showEvent() returns, so a listener has to
// be connected before the view is shown.
void NetworkImageView::start()
{
    m_started = true;
    // The zoom is part of the ratio: it scales what one logical pixel covers on screen.
    m_decodeSize = imageDecodeSize(m_width, m_height, devicePixelRatioF() * UiMetrics::instance().zoom());
    const QUrl url(m_url);
    if (m_url.isEmpty() || !url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")
        || (m_httpsOnly && url.scheme() != u"https")) {
        fail(m_svg ? QString() : m_url, QStringLiteral("no picture address"));
        return;
    }
    if (!m_svg) {
        if (std::optional<QImage> cached = NetworkImageLoader::instance().cachedImage(cacheKey())) {
            shown(*cached, true);
            return;
        }
    }
    request(url, m_credentials && m_credentials->appliesTo(url), 0);
}

void NetworkImageView::request(const QUrl &url, bool withCredentials, int redirects)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    // SVG pictures come from the network each time and are not saved; a raster picture is taken
    // from the disk cache when it is there, even if stale.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         m_svg ? QNetworkRequest::AlwaysNetwork : QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, !m_svg);
    if (withCredentials) {
        for (const auto &[name, value] : m_credentials->headers) {
            if (safeHeaderValue(value))
                request.setRawHeader(name, value);
        }
        // Qt's own redirect policies re-send the credentials to another host: follow by hand.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    } else {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    m_redirects = redirects;
    m_credentialed = withCredentials;
    m_reply = NetworkImageLoader::instance().network()->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &NetworkImageView::onFinished);
    if (m_maximumBytes > 0) {
        QNetworkReply *reply = m_reply;
        // The total is -1 when the length is unknown, and then only the received count can pass
        // the limit. With a limit of 1,000 and a length of 5,000, the first report carrying that
        // total stops the transfer. The flag is set before abort(), because abort() emits finished
        // and onFinished() reads the flag. Comparing replies keeps a late report from an earlier
        // request from stopping a newer one.
        connect(m_reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
            if (reply == m_reply && (received > m_maximumBytes || total > m_maximumBytes)) {
                m_tooLarge = true;
                reply->abort();
            }
        });
    }
}

void NetworkImageView::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Deletion is deferred because this runs inside the reply's own signal. Clearing m_reply makes
    // room for the reply of a followed redirect.
    reply->deleteLater();
    m_reply = nullptr;
    const bool fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_credentialed && status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
        const QUrl from = reply->url();
        const QUrl to = from.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        // The first request counts as 0, so five redirects are followed and a sixth fails.
        if (m_redirects >= kMaxRedirects || !to.isValid() || (to.scheme() != u"https" && to.scheme() != u"http")) {
            fail(m_svg ? QString() : m_url, QStringLiteral("too many redirects"));
            return;
        }
        // The credentials stay with the host they were given for.
        const bool sameHost = to.host().compare(from.host(), Qt::CaseInsensitive) == 0 && to.port() == from.port();
        // Once dropped, the credentials stay dropped: the next request leaves redirects to Qt, so
        // this branch is not taken again.
        request(to, sameHost && m_credentials->appliesTo(to), m_redirects + 1);
        return;
    }
    // Tested before the general error, because a reply aborted for its size also carries a cancel
    // error. The second condition catches a body over the limit that finished without being
    // stopped.
    if (m_tooLarge || (m_maximumBytes > 0 && reply->bytesAvailable() > m_maximumBytes)) {
        m_tooLarge = false;
        fail(m_svg ? QString() : m_url, QStringLiteral("picture too large"));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(m_svg ? QString() : m_url, m_svg ? QString() : reply->errorString());
        return;
    }
    const QByteArray bytes = reply->readAll();
    if (m_svg) {
        auto renderer = std::make_unique<QSvgRenderer>(bytes);
        if (!renderer->isValid()) {
            fail({}, {});
            return;
        }
        m_renderer = std::move(renderer);
        m_fromCache = false;
        m_state = State::shown;
        m_opacity = 1;
        update();
        Q_EMIT settled();
        return;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!m_decodeSize.isEmpty())
        reader.setScaledSize(m_decodeSize);
    QImage image = reader.read();
    if (image.isNull()) {
        fail(m_url, reader.errorString());
        return;
    }
    NetworkImageLoader::instance().keepImage(cacheKey(), image);
    shown(std::move(image), fromCache);
}

void NetworkImageView::shown(QImage image, bool fromCache)
{
    m_image = std::move(image);
    m_fromCache = fromCache;
    m_state = State::shown;
    m_opacity = 0;
    m_fade->start();
    update();
    Q_EMIT settled();
}

void NetworkImageView::fail(const QString &url, const QString &error)
{
    m_state = State::failed;
    m_image = {};
    m_renderer.reset();
    // The builder is not called again while its widget lives, so the view gets one layout. If it
    // returns null the view stays blank, since paintEvent() draws only in the shown state.
    if (m_errorBuilder && !m_errorWidget) {
        m_errorWidget = m_errorBuilder(this, url, error);
        if (m_errorWidget) {
            auto *layout = new QVBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(m_errorWidget);
            m_errorWidget->show();
        }
    }
    update();
    Q_EMIT settled();
}

void NetworkImageView::paintEvent(QPaintEvent *)
{
    if (m_state != State::shown)
        return;
    QPainter painter(this);
    const QRectF box = rect();
    painter.setClipRect(box);
    if (m_renderer) {
        painter.setRenderHint(QPainter::Antialiasing);
        m_renderer->render(&painter, fitted(m_renderer->defaultSize(), box, ImageFit::contain));
        return;
    }
    painter.setOpacity(m_opacity);
    // The picture is already at its physical size; low filter quality is enough.
    const QSizeF logical = QSizeF(m_image.size()) / devicePixelRatioF();
    // At a zoom of 1 and a pixel ratio of 2, a picture 40 wide is decoded at 80 pixels, and
    // dividing by the ratio brings it back to 40 for the fit.
    painter.drawImage(fitted(logical, box, m_fit), m_image);
}

} // namespace quorin::ui
