/*
 * Follows an appcast feed, picks the highest build for this platform and downloads it when it is
 * newer than the running one. A timer or a direct call leads to checkNow, which lets one check run
 * at a time and turns exceptions into a failed result. From there runCheck reads the feed and
 * hands the chosen item to download, which keeps the file only after the length and signature
 * tests. A feed address has to be set before a check can succeed. At start-up configureAutoUpdater
 * sets the feed, checks, starts the schedule and then runs the push hooks.
 */
#include "app/core/update/update_checker.h"

#include "app/core/desktop_paths.h"
#include "app/core/errors.h"
#include "app/core/http_client_factory.h"
#include "app/core/update/update_signature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QXmlStreamReader>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace quorin::update {

namespace {

Q_LOGGING_CATEGORY(lcUpdate, "quorin.update")

std::optional<qint64> trailingBuild(const QString &version)
{
    // Walks back over the digits at the end: "1.4.0+57" leaves "57", while "1.4-beta" ends in no
    // digit and has no build.
    qsizetype start = version.size();
    while (start > 0 && version.at(start - 1).isDigit())
        --start;
    if (start == version.size())
        return std::nullopt;
    return parseBuildNumber(version.mid(start));
}

bool isDownloadable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace

std::vector<AppcastItem> parseAppcast(const QByteArray &feed, const QUrl &feedUrl)
{
    QXmlStreamReader reader(feed);
    std::vector<AppcastItem> items;
    bool sawChannel = false;
    bool inItem = false;
    QString itemVersion;
    size_t itemStart = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView name = reader.qualifiedName();
            if (name == QLatin1String("channel")) {
                sawChannel = true;
            } else if (name == QLatin1String("item")) {
                inItem = true;
                itemVersion.clear();
                // Marks where this item's enclosures begin, so that its end tag fills in versions
                // for them alone.
                itemStart = items.size();
            } else if (inItem && name == QLatin1String("sparkle:version")) {
                itemVersion = reader.readElementText().trimmed();
            } else if (inItem && name == QLatin1String("enclosure")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                AppcastItem item;
                item.version = attributes.value(QLatin1String("sparkle:version")).toString().trimmed();
                item.os = attributes.value(QLatin1String("sparkle:os")).toString().trimmed();
                item.url = feedUrl.resolved(QUrl(attributes.value(QLatin1String("url")).toString().trimmed()));
                bool ok = false;
                const qint64 length = attributes.value(QLatin1String("length")).toLongLong(&ok);
                // A missing, unreadable or non-positive length stays unset, and download then
                // compares no size.
                if (ok && length > 0)
                    item.length = length;
                item.dsaSignature = attributes.value(QLatin1String("sparkle:dsaSignature")).toUtf8();
                items.push_back(item);
            }
        } else if (reader.isEndElement() && reader.qualifiedName() == QLatin1String("item")) {
            // Waits for the end tag because the version element may come after the enclosure. A
            // version on the enclosure itself wins.
            for (size_t i = itemStart; i < items.size(); ++i) {
                if (items[i].version.isEmpty())
                    items[i].version = itemVersion;
            }
            inItem = false;
        }
    }
    // An XML error also makes atEnd true, so the loop ends as usual and the error is noticed only
    // here; the items read so far are dropped.
    if (reader.hasError())
        throw FormatError(QStringLiteral("the update feed is not well-formed: %1").arg(reader.errorString()));
    if (!sawChannel)
        throw FormatError(QStringLiteral("the update feed has no channel"));
    for (AppcastItem &item : items)
        item.build = trailingBuild(item.version);
    return items;
}

// A running build number that cannot be read counts as 0, so a positive build in the feed is taken
// as newer. The timer stays idle until setScheduledCheckInterval starts it.
UpdateChecker::UpdateChecker(QObject *parent)
    : QObject(parent),
      m_client(AppHttpClientFactory::instance().create(this)),
      m_schedule(new QTimer(this)),
      m_publicKeyPem(publisherKeyPem()),
      m_runningBuild(parseBuildNumber(packageInfo().buildNumber).value_or(0))
{
    connect(m_schedule, &QTimer::timeout, this, &UpdateChecker::checkForUpdatesInBackground);
}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::setFeedUrl(const QUrl &url)
{
    if (!isDownloadable(url))
        throw StateError(QStringLiteral("not an update feed address: %1").arg(url.toDisplayString()));
    m_feedUrl = url;
}

QString UpdateChecker::downloadFolder() const
{
    if (!m_downloadFolder.isEmpty())
        return m_downloadFolder;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates");
}

void UpdateChecker::checkForUpdatesInBackground()
{
    // The pointer is passed as a parameter, not captured, because the coroutine outlives the
    // lambda object but keeps its own copy of parameters. The task starts at once and goes on
    // after its handle is dropped. A busy result emits no signal.
    [](QPointer<UpdateChecker> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        auto check = self->checkNow();
        const CheckResult result = co_await check;
        if (self && result.outcome != Outcome::busy)
            Q_EMIT self->checkFinished(result);
    }(this);
}

void UpdateChecker::setScheduledCheckInterval(int seconds)
{
    m_intervalSeconds = seconds > 0 ? seconds : 0;
    if (m_intervalSeconds == 0) {
        m_schedule->stop();
        return;
    }
    // Starting a running timer restarts it, so the next check comes one full interval from now;
    // nothing is checked immediately.
    m_schedule->start(std::chrono::seconds(m_intervalSeconds));
}

QCoro::Task<UpdateChecker::CheckResult> UpdateChecker::checkNow()
{
    if (m_running)
        co_return CheckResult{Outcome::busy, std::nullopt, QString(), QStringLiteral("a check is running")};
    // Set before the first suspension, so a second call made while this one waits on the network
    // gets busy.
    m_running = true;
    QPointer<UpdateChecker> self(this);
    CheckResult result;
    try {
        auto check = runCheck();
        result = co_await check;
    } catch (const std::exception &error) {
        // Feed errors thrown by parseAppcast end here as a failed result, which also lets the flag
        // below be cleared.
        result = CheckResult{Outcome::failed, std::nullopt, QString(), QString::fromUtf8(error.what())};
    }
    if (self)
        m_running = false;
    if (result.outcome == Outcome::failed || result.outcome == Outcome::refused)
        qCInfo(lcUpdate, "update check: %s", qPrintable(result.message));
    co_return result;
}

QCoro::Task<UpdateChecker::CheckResult> UpdateChecker::runCheck()
{
    if (m_feedUrl.isEmpty())
        co_return CheckResult{Outcome::failed, std::nullopt, QString(), QStringLiteral("no update feed")};
    QNetworkRequest request(m_feedUrl);
    std::unique_ptr<QNetworkReply> reply(m_client->get(request));
    QNetworkReply *pending = reply.get();
    co_await pending;
    // Reads as 0 when no HTTP answer came, so a connection error takes the failure path too.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        co_return CheckResult{Outcome::failed, std::nullopt, QString(),
                              QStringLiteral("the update feed answered %1 %2").arg(status).arg(reply->errorString())};
    const std::vector<AppcastItem> items = parseAppcast(reply->readAll(), m_feedUrl);

    std::optional<AppcastItem> newest;
    for (const AppcastItem &item : items) {
        if (item.os.compare(QLatin1String(kPlatformOs), Qt::CaseInsensitive) != 0 || !item.build || !isDownloadable(item.url))
            continue;
        // Strictly greater, so the first of two equal builds in feed order is kept.
        if (!newest || *item.build > *newest->build)
            newest = item;
    }
    // With build 120 running, a feed offering 118 and 120 ends here, and the result still carries
    // the 120 item; 121 would go on to the download.
    if (!newest || *newest->build <= m_runningBuild)
        co_return CheckResult{Outcome::upToDate, newest, QString(), QString()};
    auto fetch = download(*newest);
    co_return co_await fetch;
}

// Takes the item by value so that it lives in the coroutine across suspensions; refuse refers to
// that copy. The key and signature must be present before any folder, file or request is made.
QCoro::Task<UpdateChecker::CheckResult> UpdateChecker::download(AppcastItem item)
{
    const auto refuse = [&item](const QString &message) {
        return CheckResult{Outcome::refused, item, QString(), message};
    };
    if (m_publicKeyPem.isEmpty())
        co_return refuse(QStringLiteral("no public key to check the update with"));
    if (item.dsaSignature.isEmpty())
        co_return refuse(QStringLiteral("the update carries no signature"));

    const QString folder = downloadFolder();
    if (!QDir().mkpath(folder))
        co_return CheckResult{Outcome::failed, item, QString(), QStringLiteral("cannot create %1").arg(folder)};
    auto file = std::make_unique<QTemporaryFile>(
        folder + QStringLiteral("/Quorin-%1-XXXXXX.download").arg(*item.build));
    // Each early return below destroys the file object, which deletes the partial download from
    // disk.
    file->setAutoRemove(true); // until the signature holds
    if (!file->open())
        co_return CheckResult{Outcome::failed, item, QString(), QStringLiteral("cannot write in %1").arg(folder)};

    QNetworkRequest request(item.url);
    std::unique_ptr<QNetworkReply> reply(m_client->get(request));
    bool writeFailed = false;
    QTemporaryFile *target = file.get();
    QNetworkReply *pending = reply.get();
    // Writes the data as it arrives instead of holding the whole download in memory. A short write
    // is only noted here and judged once the reply has finished.
    connect(pending, &QNetworkReply::readyRead, target, [pending, target, &writeFailed] {
        const QByteArray chunk = pending->readAll();
        if (target->write(chunk) != chunk.size())
            writeFailed = true;
    });
    co_await pending;
    // Picks up bytes still buffered when the reply finished.
    const QByteArray rest = reply->readAll();
    if (target->write(rest) != rest.size())
        writeFailed = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The flush must come before the signature test, which is given the file's name and not this
    // open handle.
    if (status != 200 || writeFailed || !file->flush())
        co_return CheckResult{Outcome::failed, item, QString(),
                              QStringLiteral("the download answered %1 %2").arg(status).arg(reply->errorString())};
    if (item.length && file->size() != *item.length)
        co_return refuse(QStringLiteral("the download has %1 bytes, the feed announced %2").arg(file->size()).arg(*item.length));
    if (!verifyUpdateSignature(file->fileName(), item.dsaSignature, m_publicKeyPem))
        co_return refuse(QStringLiteral("the download's signature does not match the publisher's key"));
    // Reached only once the signature holds; from here the file outlasts its object, and its path
    // goes to the caller.
    file->setAutoRemove(false);
    const QString path = file->fileName();
    file->close();
    co_return CheckResult{Outcome::downloaded, item, path, QString()};
}

UpdateChecker &appUpdateChecker()
{
    // The pointer clears itself when the application object deletes the checker, so a later call
    // makes a new one instead of using a dead one.
    static QPointer<UpdateChecker> checker;
    if (!checker)
        checker = new UpdateChecker(QCoreApplication::instance());
    return *checker;
}

// The hooks are taken by value to stay alive across the wait below, and the updater is used only
// before it. Without a channel the updater is left alone, but the push hooks still run.
QCoro::Task<> configureAutoUpdater(UpdateChecker &updater, AutoUpdaterHooks hooks)
{
    try {
        const std::optional<FeedChannel> channel = hooks.signedInChannel ? hooks.signedInChannel() : std::nullopt;
        if (channel) {
            updater.setFeedUrl(feedUrl(*channel));
            updater.checkForUpdatesInBackground();
            updater.setScheduledCheckInterval(kScheduledCheckSeconds);
        }
    } catch (const std::exception &error) {
        qCInfo(lcUpdate, "updater not configured: %s", error.what());
    }
    // Awaited to its end before the realtime hook runs; an exception from it is swallowed, so that
    // hook gets its turn either way.
    if (hooks.registerMailPushChannels) {
        try {
            auto registration = hooks.registerMailPushChannels();
            co_await registration;
        } catch (const std::exception &error) {
            qCInfo(lcUpdate, "mail push channels: %s", error.what());
        } catch (...) {
        }
    }
    if (hooks.connectMessageRealtime) {
        try {
            hooks.connectMessageRealtime();
        } catch (...) {
        }
    }
}

} // namespace quorin::update
