#pragma once

// What the update gate decides, apart from how it looks.

#include "app/core/config/update_entity.h"

#include <QJsonArray>
#include <QString>

#include <optional>

namespace quorin::shell {

// The "json_value" of the first "global_config" row whose "id" is "update"; an empty
// entity without one or when its value is malformed.
UpdateEntity updateEntityFromRows(const QJsonArray &rows);

enum class GateCase { none, runtimeMissing, updateRequired };

// What blocks the window: the missing web runtime first, then a running build below the
// minimum. An unknown running build or an unset minimum never asks for an update.
GateCase gateCaseFor(std::optional<qint64> runningBuild, const UpdateEntity &update, bool runtimeMissing);

// Why web views cannot start, as far as the gate tells a person what to do about it.
enum class RuntimeProblem { none, notInstalled, noOpenGL, sandboxAsRoot };

struct GateTexts {
    QString title;
    QString message;
    // Empty when the gate offers no action (nothing to download on this platform).
    QString button;
};
// The texts of `gate`; a missing runtime says what keeps web views from starting.
GateTexts gateTexts(GateCase gate, RuntimeProblem problem = RuntimeProblem::notInstalled);

// The running build from the package's build number ("926"); none when it is no number.
std::optional<qint64> runningBuildNumber(const QString &buildNumber);

} // namespace quorin::shell
