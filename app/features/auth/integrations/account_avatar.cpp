/*
 * Builds a rounded account picture with a service badge, stores it in a public bucket and looks up
 * the address stored earlier. An optional picture and a logo become PNG bytes first; those bytes
 * are then uploaded, and only afterwards is the file they replace removed, since a failed upload
 * would otherwise leave the account with no picture. A missing or undecodable picture degrades to
 * the plain logo, and a failed upload to the previous address, so that connecting an account can
 * go on.
 */
#include "app/features/auth/integrations/account_avatar.h"

#include "app/core/asset_bundle.h"
#include "app/core/backend/backend_client.h"
#include "app/core/errors.h"
#include "app/features/auth/integrations/integration_http.h"
#include "app/features/auth/integrations/integration_prefs.h"

#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace quorin::integrations {

namespace {

Q_LOGGING_CATEGORY(lcAvatar, "quorin.integrations.avatar")

constexpr int kSize = 1024;

// Scales `image` so that its shorter side is `size`, keeps the centred square and rounds
// its corners (radius 0: square corners).
QImage squareCut(const QImage &image, int size, int radius)
{
    // Expanding makes both sides at least as long as size, so the copy below stays inside the
    // scaled image. A 2000 x 1000 picture cut to 1024 becomes 2048 x 1024, and the square starts
    // at x = (2048 - 1024) / 2 = 512 and y = 0.
    const QImage scaled = image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QImage square = scaled.copy((scaled.width() - size) / 2, (scaled.height() - size) / 2, size, size);
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    if (radius > 0) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
        painter.setClipPath(outline);
    }
    painter.drawImage(0, 0, square);
    return out;
}

QByteArray readLogo(const QString &key)
{
    QFile file(AssetBundle::instance().filePath(key));
    if (!file.open(QIODevice::ReadOnly))
        throw AssetError(QStringLiteral("Unable to load asset: ") + key);
    return file.readAll();
}

QCoro::Task<std::optional<QByteArray>> download(QString address)
{
    const QUrl url(address, QUrl::StrictMode);
    // Only web addresses: a profile must not make us read and publish a local file.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) || url.host().isEmpty())
        co_return std::nullopt;
    auto sending = sendHttp("GET", QNetworkRequest(url));
    const HttpAnswer answer = co_await sending;
    // Status 0 is the one status treated as no picture. The body of any other answer, such as a
    // 404 page, is handed on, and the caller falls back to the logo when it does not decode as an
    // image.
    if (answer.status == 0)
        co_return std::nullopt;
    co_return answer.body;
}

QString randomName()
{
    QByteArray bytes(16, Qt::Uninitialized);
    // The generator fills 32-bit words, so the length must stay a multiple of four: 16 bytes are 4
    // words and give 32 hexadecimal characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

QImage drawAccountAvatar(const QImage &picture, const QImage &logo)
{
    if (picture.isNull() || logo.isNull())
        return {};
    const QImage rounded = squareCut(picture.convertToFormat(QImage::Format_ARGB32), kSize, 340);

    QImage white(420, 420, QImage::Format_ARGB32);
    white.fill(Qt::white);
    // A radius of 210 is half the side of 420, which turns the rounded square into a full circle.
    const QImage disc = squareCut(white, 420, 210);
    const QImage logoSquare = squareCut(logo.convertToFormat(QImage::Format_ARGB32), 260, 0);

    QImage badge(420, 420, QImage::Format_ARGB32_Premultiplied);
    badge.fill(Qt::transparent);
    {
        QPainter painter(&badge);
        painter.drawImage(0, 0, disc);
        // The logo is 260 wide, so an offset of (420 - 260) / 2 = 80 centres it on the disc.
        painter.drawImage(80, 80, logoSquare);
    }

    const int w = rounded.width();
    const int h = rounded.height();
    QImage out(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // With w = h = 1024 the integer divisions give a picture of 921 x 921 at the origin and a
        // badge of 438 x 438 at (585, 568). The badge ends at 1023 and 1006, so it sticks out
        // beyond the picture yet stays within the canvas.
        painter.drawImage(QRect(0, 0, w * 9 / 10, h * 9 / 10), rounded);
        painter.drawImage(QRect(4 * w / 7, 5 * h / 9, 3 * w / 7, 3 * h / 7), badge);
    }
    return out.convertToFormat(QImage::Format_RGBA8888);
}

QCoro::Task<QByteArray> composeAccountAvatar(std::optional<QString> pictureUrl, QString logoAsset,
                                             std::optional<QByteArray> pictureBytes)
{
    // Read before any download because the fallbacks below return these bytes; an unreadable asset
    // therefore throws even when the picture itself would be usable.
    const QByteArray logoBytes = readLogo(logoAsset);
    if (!pictureUrl)
        co_return logoBytes;
    std::optional<QByteArray> data = pictureBytes;
    // Given bytes win over the address even when they are empty. Empty bytes do not decode, so the
    // result is then the logo, without a download.
    if (!data) {
        auto downloading = download(*pictureUrl);
        data = co_await downloading;
    }
    if (!data)
        co_return logoBytes;
    const QImage picture = QImage::fromData(*data);
    const QImage logo = QImage::fromData(logoBytes);
    const QImage avatar = drawAccountAvatar(picture, logo);
    if (avatar.isNull())
        co_return logoBytes;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!avatar.save(&buffer, "PNG"))
        co_return logoBytes;
    co_return png;
}

QCoro::Task<QUrl> publishNotificationPicture(backend::BackendClient &client, QString folder, QByteArray pngBytes,
                                             std::optional<QString> previousUrl)
{
    // The client is held by reference and may be destroyed while the upload is suspended, so this
    // pointer is tested before the client is used again.
    QPointer<backend::BackendClient> guard(&client);
    const std::optional<backend::AuthUser> user = client.auth().currentUser();
    // The user id and the folder become path segments, so a slash, a dot or an empty text is
    // refused before anything is uploaded.
    static const QRegularExpression safeSegment(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!user || !safeSegment.match(user->id()).hasMatch())
        throw StateError(QStringLiteral("No signed-in user to publish the notification picture for"));
    if (!safeSegment.match(folder).hasMatch())
        throw StateError(QStringLiteral("Not a picture folder name"));
    const QString path = user->id() + QLatin1Char('/') + folder + QLatin1Char('/') + randomName() + QStringLiteral(".png");
    backend::UploadOptions options;
    options.contentType = QStringLiteral("image/png");
    options.cacheControlSeconds = 3600;
    options.upsert = false;
    const QString bucket = QString::fromLatin1(kNotificationPictureBucket);
    auto uploading = client.uploadObject(bucket, path, pngBytes, options);
    co_await uploading;
    if (!guard)
        throw StateError(QStringLiteral("The backend client went away during the upload"));
    const QUrl published = client.publicObjectUrl(bucket, path);
    // Only a file of this user's folder is ever deleted, whatever the stored address says.
    const QString ours = client.publicObjectUrl(bucket, QString()).toString(QUrl::FullyEncoded) + user->id() + u'/' + folder + u'/';
    if (previousUrl && previousUrl->startsWith(ours) && *previousUrl != published.toString(QUrl::FullyEncoded)) {
        // Decoding comes before the pattern test so that an escaped slash is seen: a%2Fb.png
        // becomes a/b.png, loses its last 4 characters and fails on the slash. A query after the
        // name fails too.
        const QString name = QUrl::fromPercentEncoding(previousUrl->mid(ours.size()).toUtf8());
        if (safeSegment.match(name.chopped(name.endsWith(QStringLiteral(".png")) ? 4 : 0)).hasMatch()) {
            try {
                // By now the new picture is up, so an exception here is only logged and the new
                // address is still returned.
                auto removing = client.removeObjects(bucket, {user->id() + u'/' + folder + u'/' + name});
                const QStringList removed = co_await removing;
                if (removed.isEmpty())
                    qCInfo(lcAvatar) << "the previous notification picture was already gone";
            } catch (const std::exception &error) {
                qCWarning(lcAvatar) << "could not delete the previous notification picture:" << error.what();
            }
        }
    }
    co_return published;
}

QCoro::Task<std::optional<QString>> replaceNotificationPicture(QString folder, QByteArray pngBytes,
                                                               std::optional<QString> previousUrl)
{
    if (pngBytes.isEmpty())
        co_return previousUrl;
    try {
        auto publishing = publishNotificationPicture(integrationBackendClient(), folder, pngBytes, previousUrl);
        const QUrl published = co_await publishing;
        co_return std::optional<QString>(published.toString());
    } catch (const std::exception &error) {
        qCWarning(lcAvatar) << "the notification picture was not published:" << error.what();
    }
    co_return previousUrl;
}

std::optional<QString> storedNotificationUrl(const std::optional<QList<OAuthEntity>> &accounts, OAuthType type,
                                             const QString &email, const std::optional<QString> &teamId)
{
    // The first match decides, even when that account has no address. Without teamId the workspace
    // is not compared, and a missing list counts as an empty one.
    for (const OAuthEntity &account : accounts.value_or(QList<OAuthEntity>())) {
        if (account.type == type && account.email == email && (!teamId || account.slackTeamId() == teamId))
            return account.notificationUrl;
    }
    return std::nullopt;
}

} // namespace quorin::integrations
