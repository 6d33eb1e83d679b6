#pragma once

#include "app/features/auth/data/oauth_entity.h"

#include <QByteArray>
#include <QList>
#include <QImage>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin::backend {
class BackendClient;
}

namespace quorin::integrations {

inline constexpr char kLogoGmail[] = "assets/logos/logo_gmail.png";
inline constexpr char kLogoGcal[] = "assets/logos/logo_gcal.png";
inline constexpr char kLogoOutlook[] = "assets/logos/logo_outlook.png";
inline constexpr char kLogoSlack[] = "assets/logos/logo_slack.png";
inline constexpr char kNotificationPictureBucket[] = "notification_profile";

// The account's notification picture as PNG: the picture (downloaded from `pictureUrl`
// over HTTP(S) unless `pictureBytes` is given) in a 1024 px rounded square with the
// service's logo on a white disc at its lower right. Falls back to the logo asset's own
// bytes when there is no picture or it does not decode. Throws AssetError when the logo
// asset cannot be read.
QCoro::Task<QByteArray> composeAccountAvatar(std::optional<QString> pictureUrl, QString logoAsset,
                                             std::optional<QByteArray> pictureBytes = std::nullopt);

// The drawing step on decoded images (exposed for tests); a null image when `picture` or
// `logo` is null.
QImage drawAccountAvatar(const QImage &picture, const QImage &logo);

// Uploads the picture to the public bucket under a fresh random name below the signed-in
// user's id ("<user id>/<folder>/<random>.png"), so that no one can guess or overwrite
// another account's file, and returns its public address. Once the upload succeeded, the
// account's previous picture `previousUrl` is deleted when it is one of ours in that
// folder (a failed delete leaves it). Throws when nobody is signed in or the upload fails.
QCoro::Task<QUrl> publishNotificationPicture(backend::BackendClient &client, QString folder, QByteArray pngBytes,
                                             std::optional<QString> previousUrl = std::nullopt);

// What a connection does with its picture: publishes `pngBytes` (none when empty) in
// place of `previousUrl` and yields the new address. A refused upload costs only the
// picture: the account keeps `previousUrl`, which still exists.
QCoro::Task<std::optional<QString>> replaceNotificationPicture(QString folder, QByteArray pngBytes,
                                                               std::optional<QString> previousUrl);

// The notification picture address of the account stored in `accounts` with this
// service, address and workspace; none when there is no such account.
std::optional<QString> storedNotificationUrl(const std::optional<QList<OAuthEntity>> &accounts, OAuthType type,
                                             const QString &email, const std::optional<QString> &teamId = std::nullopt);

} // namespace quorin::integrations
