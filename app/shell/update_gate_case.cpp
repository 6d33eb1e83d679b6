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

GateTexts gateTexts(GateCase gate, RuntimeProblem problem)
{
    switch (gate) {
    case GateCase::runtimeMissing:
        // Qt WebEngine comes with the system here: there is no runtime to download, so
        // each cause says what to do instead.
        switch (problem) {
        case RuntimeProblem::sandboxAsRoot:
            return {QStringLiteral("Web views cannot run as root"),
                    QStringLiteral("To view and edit emails, Quorin needs the browser sandbox, which refuses to run "
                                   "for the root user. Start Quorin as a normal user, or set "
                                   "QTWEBENGINE_DISABLE_SANDBOX=1 before starting it."),
                    {}};
        case RuntimeProblem::noOpenGL:
            return {QStringLiteral("Web views need OpenGL"),
                    QStringLiteral("To view and edit emails, Quorin needs OpenGL, which this display does not offer. "
                                   "Start Quorin in a desktop session with graphics support."),
                    {}};
        case RuntimeProblem::notInstalled:
        case RuntimeProblem::none:
            break;
        }
        return {QStringLiteral("Need Qt WebEngine"),
                QStringLiteral("To view and edit emails, Quorin needs Qt WebEngine, which is not fully installed on "
                               "this computer. Install Qt WebEngine and start Quorin again."),
                {}};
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
