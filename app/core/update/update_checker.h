#pragma once

#include "app/core/update/update_feed.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QTimer;

namespace quorin::update {

inline constexpr int kScheduledCheckSeconds = 3600;

// One enclosure of an appcast feed.
struct AppcastItem {
    QString version;
    std::optional<qint64> build; // trailing digits of the version
    QString os;
    QUrl url;                    // resolved against the feed
    std::optional<qint64> length;
    QByteArray dsaSignature;

    bool operator==(const AppcastItem &) const = default;
};

// The enclosures of a feed, in feed order; a version given as an item's
// <sparkle:version> element counts for its enclosure. Throws FormatError when the feed
// is not well-formed XML or holds no channel.
std::vector<AppcastItem> parseAppcast(const QByteArray &feed, const QUrl &feedUrl);

// The update service of this platform: it follows one feed, finds a newer build for this
// platform, downloads it and keeps it only when the publisher's signature holds.
// Installing is not done here.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        upToDate,   // nothing newer for this platform
        downloaded, // a newer build, downloaded and verified
        refused,    // a newer build whose download failed the signature or length check
        failed,     // no feed, no answer, a malformed feed or a failed download
        busy,       // a check was already running
    };
    struct CheckResult {
        Outcome outcome = Outcome::failed;
        std::optional<AppcastItem> item;
        QString filePath; // the verified file, for downloaded
        QString message;
    };

    explicit UpdateChecker(QObject *parent = nullptr);
    ~UpdateChecker() override;

    void setFeedUrl(const QUrl &url);
    QUrl feedUrl() const { return m_feedUrl; }
    // The public half of the publisher's key, in PEM form; the program's own key resource
    // by default. Without a key nothing is kept.
    void setPublicKeyPem(const QByteArray &pem) { m_publicKeyPem = pem; }
    void setRunningBuild(qint64 build) { m_runningBuild = build; }
    qint64 runningBuild() const { return m_runningBuild; }
    // Where verified updates are kept; by default the cache folder's "updates".
    void setDownloadFolder(const QString &folder) { m_downloadFolder = folder; }
    QString downloadFolder() const;

    // Checks now without waiting; the result comes with checkFinished.
    void checkForUpdatesInBackground();
    // Checks every `seconds` from now on; 0 stops the schedule.
    void setScheduledCheckInterval(int seconds);
    int scheduledCheckInterval() const { return m_intervalSeconds; }

    QCoro::Task<CheckResult> checkNow();

Q_SIGNALS:
    void checkFinished(const quorin::update::UpdateChecker::CheckResult &result);

private:
    QCoro::Task<CheckResult> runCheck();
    QCoro::Task<CheckResult> download(AppcastItem item);

    QNetworkAccessManager *m_client;
    QTimer *m_schedule;
    QUrl m_feedUrl;
    QByteArray m_publicKeyPem;
    qint64 m_runningBuild;
    QString m_downloadFolder;
    int m_intervalSeconds = 0;
    bool m_running = false;
};

// The program's one updater, made at first use and owned by the application object.
UpdateChecker &appUpdateChecker();

// What configureAutoUpdater reaches beyond the updater; unset hooks are skipped.
struct AutoUpdaterHooks {
    // The signed-in user's channel; none when nobody is signed in.
    std::function<std::optional<FeedChannel>()> signedInChannel;
    // Registers the mail push channels and saves the history ids they yield.
    std::function<QCoro::Task<>()> registerMailPushChannels;
    std::function<void()> connectMessageRealtime;
};

// The main shell's last start-up step: points the updater at the user's feed, checks now
// and every hour, then starts the mail and chat push channels. Never fails.
QCoro::Task<> configureAutoUpdater(UpdateChecker &updater, AutoUpdaterHooks hooks);

} // namespace quorin::update
