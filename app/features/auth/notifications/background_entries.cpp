#include "app/features/auth/notifications/background_entries.h"

#include "app/core/backend/backend_client.h"
#include "app/core/desktop/taskbar_badge.h"
#include "app/core/encrypted_text.h"
#include "app/core/config/environment.h"
#include "app/core/errors.h"
#include "app/db/app_database.h"
#include "app/core/secrets/user_key_store.h"
#include "app/features/auth/data/local_pref_datasource.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/data/user_entity.h"
#include "app/core/start_task.h"
#include "app/core/record/bounded_numbers.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <exception>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcBackground, "quorin.auth.notifications.background")

const QString kPrefKey = QStringLiteral("pref");

// The background entries run without the start-up sequence, so they copy the
// passphrase themselves; records that need it are read after this.
QCoro::Task<> ensureEncryptionPassphrase()
{
    if (!encryptionPassphrase().isEmpty())
        co_return;
    try {
        auto loading = loadEnvironment();
        const Environment environment = co_await loading;
        setEncryptionPassphrase(environment.encryptAESKey);
    } catch (const Error &error) {
        qCWarning(lcBackground).noquote() << "no configuration for the background entry:" << error.typeName();
    }
}

std::optional<QJsonObject> jsonObject(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString logText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

QCoro::Task<> runAndReport(QCoro::Task<int> work, QuorinBackgroundDone done, void *context)
{
    const int status = co_await work;
    if (done)
        done(context, status);
}

QCoro::Task<> runNotification(QString messageJson, QuorinBackgroundDone done, void *context)
{
    auto work = handleBackgroundNotification(messageJson);
    auto running = runAndReport(std::move(work), done, context);
    co_await running;
}

QCoro::Task<> runTap(std::optional<QString> payloadJson, QuorinBackgroundDone done, void *context)
{
    auto work = handleBackgroundTap(db::appDatabase(), payloadJson);
    auto running = runAndReport(std::move(work), done, context);
    co_await running;
}

// Runs `start` on the application object's thread (at once when that is this thread).
template<typename Start>
int onApplicationThread(Start start)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return -1;
    QMetaObject::invokeMethod(application, std::move(start), Qt::AutoConnection);
    return 0;
}

} // namespace

// Until the local preference data source can be used here, this is the one place that
// touches the stored "pref" value. Only the "notification_payload" key is replaced, so
// nothing else of a stored record (keys this build does not know included) is lost. A
// stored value that is not plain JSON is protected: it is not overwritten.
QCoro::Task<> storeNotificationPayloadInPrefs(db::AppDatabase &database, std::optional<NavigationPayload> payload)
{
    // Through the same data source as the running program, so the stored record keeps
    // its protection and a value that does not read is kept aside, never lost.
    DriftLocalPrefDatasource prefs(database, secrets::userKeyStore());
    auto loading = prefs.load();
    LocalPrefEntity record = co_await loading;
    record.notificationPayload = std::move(payload);
    auto saving = prefs.save(std::move(record));
    co_await saving;
    // The process may end right after the entry reports back.
    auto flushing = database.flushCacheEntries();
    co_await flushing;
}

QCoro::Task<int> handleBackgroundNotification(QString messageJson)
{
    const std::optional<QJsonObject> message = jsonObject(messageJson);
    const QJsonValue data = message ? message->value(QStringLiteral("data")) : QJsonValue();
    if (!message || (!data.isUndefined() && !data.isNull() && !data.isObject())) {
        qCWarning(lcBackground) << "dropped a background notification that is not a JSON object with a data object";
        co_return QUORIN_BACKGROUND_DROPPED;
    }
    auto passphrase = ensureEncryptionPassphrase();
    co_await passphrase;
    const QJsonValue badge = data.toObject().value(QStringLiteral("badge"));
    if (badge.isUndefined() || badge.isNull())
        co_return QUORIN_BACKGROUND_HANDLED;
    const std::optional<qint64> count = record::wholeNumberAs<qint64>(badge);
    if (!count) {
        qCWarning(lcBackground) << "a background notification's badge is not an integer; the badge is left as it is";
        co_return QUORIN_BACKGROUND_DROPPED;
    }
    if (!desktop::setTaskbarBadge(int(std::clamp<qint64>(*count, 0, 1'000'000))))
        co_return QUORIN_BACKGROUND_FAILED;
    co_return QUORIN_BACKGROUND_HANDLED;
}

QCoro::Task<int> handleBackgroundTap(db::AppDatabase &database, std::optional<QString> payloadJson)
{
    auto passphrase = ensureEncryptionPassphrase();
    co_await passphrase;

    // The controller's click routing without a container: no device row, no window to
    // show; its store step writes to the database instead.
    std::optional<QCoro::Task<>> storing;
    NotificationController::Hooks hooks;
    hooks.storePayload = [&](const NavigationPayload &payload) {
        storing.emplace(storeNotificationPayloadInPrefs(database, payload));
    };
    NotificationController router(nullptr, placeholderUser().id, false, QString(), hooks);
    router.routeTappedNotification(payloadJson);
    if (payloadJson && !storing) {
        // The routing has logged why the payload did not read.
        co_return QUORIN_BACKGROUND_DROPPED;
    }
    if (!storing)
        storing.emplace(storeNotificationPayloadInPrefs(database, std::nullopt));
    try {
        co_await *storing;
    } catch (...) {
        qCWarning(lcBackground).noquote() << "a clicked notification's target could not be stored:"
                                          << logText(std::current_exception());
        co_return QUORIN_BACKGROUND_FAILED;
    }
    co_return QUORIN_BACKGROUND_HANDLED;
}

} // namespace quorin

extern "C" int onNotificationBackground(const char *messageJson, QuorinBackgroundDone done, void *context)
{
    // Copied now: the caller's text may be gone once this returns.
    QString message = messageJson ? QString::fromUtf8(messageJson) : QString();
    return quorin::onApplicationThread([message, done, context] {
        quorin::startTask(quorin::runNotification(message, done, context), "background notification");
    });
}

extern "C" int notificationTapBackground(const char *payloadJson, QuorinBackgroundDone done, void *context)
{
    std::optional<QString> payload;
    if (payloadJson)
        payload = QString::fromUtf8(payloadJson);
    return quorin::onApplicationThread([payload, done, context] {
        quorin::startTask(quorin::runTap(payload, done, context), "background notification tap");
    });
}
