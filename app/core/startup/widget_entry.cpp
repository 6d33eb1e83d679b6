/*
 * Turns a widget's link into a finished task in two places: the JSON that the widget shows and,
 * through a supplied service, the task itself. The link is parsed first, then the channel's data
 * is read, rewritten and sent back; after that the environment, passphrase, backend and a new
 * container are set up in that order for the marking step. Failures of the rewrite, the backend
 * start and the marking are contained, while a missing channel, a failed read or a failed
 * environment load reaches the awaiting caller.
 */
#include "app/core/startup/widget_entry.h"

#include "app/core/encrypted_text.h"
#include "app/core/errors.h"
#include "app/core/state/provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrlQuery>

#include <memory>
#include <vector>

namespace quorin::startup {

namespace {

Q_LOGGING_CATEGORY(lcWidget, "quorin.widget")

qint64 wholeNumber(const QUrlQuery &query, const QString &key)
{
    bool ok = false;
    // A number too large for 64 bits also clears ok, as does the empty string that a missing key
    // gives.
    const qint64 value = query.queryItemValue(key, QUrl::FullyDecoded).toLongLong(&ok);
    return ok ? value : 0;
}

// The containers the entry leaves behind live until the process ends.
std::vector<std::unique_ptr<state::ProviderContainer>> &leftContainers()
{
    // Held by pointer, so growth of the vector moves pointers only and references to earlier
    // containers stay valid.
    static std::vector<std::unique_ptr<state::ProviderContainer>> containers;
    return containers;
}

} // namespace

std::optional<WidgetTaskAction> parseWidgetAction(const std::optional<QUrl> &link)
{
    // QUrl turns a host into lower case, so the constant has to be lower case to match.
    if (!link || link->host() != QLatin1String(kWidgetActionHost))
        return std::nullopt;
    const QUrlQuery query(*link);
    if (!query.hasQueryItem(QStringLiteral("id")))
        return std::nullopt;
    WidgetTaskAction action;
    action.id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    action.recurringTaskId = query.queryItemValue(QStringLiteral("recurringTaskId"), QUrl::FullyDecoded);
    action.startAtMs = wholeNumber(query, QStringLiteral("startAtMs"));
    action.endAtMs = wholeNumber(query, QStringLiteral("endAtMs"));
    return action;
}

QString markDoneInWidgetData(const QString &widgetData, const QString &taskId)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(widgetData.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatError(QStringLiteral("the widget data is not a JSON object"));
    QJsonObject days = document.object();
    for (auto day = days.begin(); day != days.end(); ++day) {
        if (!day.value().isObject())
            continue;
        QJsonObject dayObject = day.value().toObject();
        QJsonArray appointments = dayObject.value(QStringLiteral("appointments")).toArray();
        bool changed = false;
        for (qsizetype i = 0; i < appointments.size(); ++i) {
            QJsonObject appointment = appointments.at(i).toObject();
            if (appointment.value(QStringLiteral("id")).toString() != taskId)
                continue;
            appointment.insert(QStringLiteral("isDone"), true);
            // at() gave a copy, so the changed appointment is put back into the array, as the
            // array and the day are put back further down.
            appointments.replace(i, appointment);
            // A missing count reads as 0. With a count of 3 and two matching appointments it goes
            // 3, 2, 1.
            const qint64 count = dayObject.value(QStringLiteral("taskAlldayCount")).toInteger();
            dayObject.insert(QStringLiteral("taskAlldayCount"), qMax<qint64>(0, count - 1));
            changed = true;
        }
        if (!changed)
            continue;
        dayObject.insert(QStringLiteral("appointments"), appointments);
        day.value() = dayObject;
    }
    return QString::fromUtf8(QJsonDocument(days).toJson(QJsonDocument::Compact));
}

WidgetEntryServices &widgetEntryServices()
{
    static WidgetEntryServices services;
    return services;
}

QCoro::Task<> backgroundCallback(std::optional<QUrl> link)
{
    // The services are copied for this run, so a later change to the shared instance does not
    // reach it.
    return backgroundCallback(std::move(link), widgetEntryServices());
}

QCoro::Task<> backgroundCallback(std::optional<QUrl> link, WidgetEntryServices services)
{
    const std::optional<WidgetTaskAction> action = parseWidgetAction(link);
    if (!action)
        co_return;

    // No error handler here: without a channel the entry ends before touching anything.
    if (!services.channel)
        throw StateError(QStringLiteral("no home-screen widget channel on this platform"));
    auto reading = services.channel->getWidgetData(QString::fromLatin1(kWidgetDataId));
    const std::optional<QString> data = co_await reading;

    if (data) {
        try {
            // Malformed data throws here before the save is reached, and the entry still goes on
            // to the backend.
            const QString updated = markDoneInWidgetData(*data, action->id);
            // Not waited for: the backend save below does not depend on it.
            services.channel->saveWidgetData(QString::fromLatin1(kWidgetDataId), updated);
        } catch (const std::exception &error) {
            qCInfo(lcWidget, "widget data left as it was: %s", error.what());
        }
    }

    Environment environment;
    if (services.loadEnvironment) {
        auto loading = services.loadEnvironment();
        environment = co_await loading;
    } else {
        auto loading = loadEnvironment();
        environment = co_await loading;
    }
    // Set before the backend starts and the container is made, so both run with the passphrase in
    // place.
    setEncryptionPassphrase(environment.encryptAESKey);

    if (services.startBackend) {
        try {
            auto starting = services.startBackend(environment);
            co_await starting;
        } catch (...) {
        }
    }

    // The list takes ownership before the marking step starts, so work that outlasts this
    // coroutine still finds its container alive.
    leftContainers().push_back(std::make_unique<state::ProviderContainer>());
    state::ProviderContainer &container = *leftContainers().back();

    if (!services.markTaskDone)
        co_return;
    try {
        auto marking = services.markTaskDone(container, *action);
        co_await marking;
    } catch (const std::exception &error) {
        qCInfo(lcWidget, "task not marked done: %s", error.what());
    } catch (...) {
    }
}

} // namespace quorin::startup
