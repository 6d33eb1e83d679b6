#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin::update {

inline constexpr char kStableFeedFile[] = "appcast.xml";
inline constexpr char kBetaFeedFile[] = "appcast-beta.xml";

// The update channel a user follows.
enum class FeedChannel { stable, beta };

// The folder on the update host that holds both feeds; unset (no checks) until the
// program sets it. Tests point it at a local peer.
QUrl updateFeedEndpoint();
void setUpdateFeedEndpoint(const QUrl &endpoint);

// The feed a channel follows, on the update-feed endpoint; empty while that is unset.
QUrl feedUrl(FeedChannel channel);

// The sparkle:os value of the items meant for this platform, for the start's check and
// for the updater alike.
inline constexpr char kPlatformOs[] = "linux";

// The build number of the feed's item for this platform: the trailing digits of the
// sparkle:version that stands in one tag with sparkle:os="linux" (in either order). None
// when there is no such item or its version ends in no digits.
std::optional<qint64> platformBuildFromFeed(const QByteArray &feed);

// A whole number from a build text ("926", " 926 "); none for anything else.
std::optional<qint64> parseBuildNumber(const QString &text);

// Stores whether the running build is newer than the published feed.
void setFeedOlderThanBuild(bool older);

// Reads the stable feed and sets the flag from the comparison with the running build.
// Never fails: without an answer the flag keeps its value. Returns the comparison it
// stored, if any.
QCoro::Task<std::optional<bool>> checkUpdateFeed();
QCoro::Task<std::optional<bool>> checkUpdateFeed(QString runningBuild);

} // namespace quorin::update
