/*
 * Holds one process-wide builder in a function-local static, made on first use, so setting it
 * during static initialisation works too.
 */
#include "app/core/startup/guide_task_rows.h"

namespace quorin::startup {

namespace {
GuideTaskRowsBuilder &builder()
{
    static GuideTaskRowsBuilder current;
    return current;
}
} // namespace

void setGuideTaskRowsBuilder(GuideTaskRowsBuilder next)
{
    builder() = std::move(next);
}

QJsonArray buildGuideTaskRows(const QDateTime &now, const QString &userId)
{
    return builder() ? builder()(now, userId) : QJsonArray();
}

} // namespace quorin::startup
