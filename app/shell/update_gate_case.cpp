#include "app/shell/update_gate_case.h"

#include <QJsonObject>

#include <exception>

namespace quorin::shell {

UpdateEntity updateEntityFromRows(const QJsonArray &rows)
{
    for (const QJsonValue &row : rows) {
        const QJsonObject object = row.toObject();
        if (object.value(QStringLiteral("id")).toString() != QStringLiteral("update"))
            continue;
        try {
            return updateEntityFromJson(object.value(QStringLiteral("json_value")).toObject());
        } catch (const std::exception &) {
            // A malformed row must neither block the window nor stop the stream.
            return {};
        }
    }
    return {};
}

GateCase gateCaseFor(std::optional<qint64> runningBuild, const UpdateEntity &update, bool runtimeMissing)
{
    if (runtimeMissing)
        return GateCase::runtimeMissing;
    if (runningBuild && update.windowsMinimumBuild && *runningBuild < *update.windowsMinimumBuild)
        return GateCase::updateRequired;
    return GateCase::none;
}

GateTexts gateTexts(GateCase gate)
{
    switch (gate) {
    case GateCase::runtimeMissing:
        return {QStringLiteral("Need WebView2 Runtime"),
                QStringLiteral("To view and edit emails in Quorin, you need the WebView2 Runtime. You can get it "
                               "from the official Microsoft website."),
                QStringLiteral("Download")};
    case GateCase::updateRequired:
        return {QStringLiteral("Update Required"),
                QStringLiteral("This version is no longer supported. Please update to continue."),
                QStringLiteral("Update")};
    case GateCase::none: break;
    }
    return {};
}

std::optional<qint64> runningBuildNumber(const QString &buildNumber)
{
    bool ok = false;
    const qint64 build = buildNumber.trimmed().toLongLong(&ok);
    return ok ? std::optional(build) : std::nullopt;
}

} // namespace quorin::shell
