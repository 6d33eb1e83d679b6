#include "app/features/auth/data/feedback_entity.h"

#include "app/core/desktop_paths.h"

#include <QJsonArray>

namespace quorin {

namespace {
QString createdAtText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}
} // namespace

QString FeedbackEntity::toString() const
{
    return QStringLiteral("FeedbackEntity(id: ") + id + QStringLiteral(", authorId: ") + authorId +
           QStringLiteral(", description: ") + description + QStringLiteral(", createdAt: ") + createdAtText(createdAt) +
           QStringLiteral(", fileUrls: [") + fileUrls.join(QStringLiteral(", ")) + QStringLiteral("], version: ") +
           version + QStringLiteral(", isAutoReport: ") + (isAutoReport ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(", platform: ") + platform + QStringLiteral(", osVersion: ") + osVersion +
           QStringLiteral(", errorMessage: ") + errorMessage + QStringLiteral(")");
}

QJsonObject feedbackEntityToJson(const FeedbackEntity &feedback)
{
    return {
        {QStringLiteral("id"), feedback.id},
        {QStringLiteral("author_id"), feedback.authorId},
        {QStringLiteral("description"), feedback.description},
        {QStringLiteral("created_at"), createdAtText(feedback.createdAt)},
        {QStringLiteral("file_urls"), QJsonArray::fromStringList(feedback.fileUrls)},
        {QStringLiteral("version"), feedback.version},
        {QStringLiteral("is_auto_report"), feedback.isAutoReport},
        {QStringLiteral("platform"), feedback.platform},
        {QStringLiteral("os_version"), feedback.osVersion},
        {QStringLiteral("error_message"), feedback.errorMessage},
    };
}

QString feedbackVersion(const PackageInfo &package)
{
    return QStringLiteral("v") + package.version + QStringLiteral("+") + package.buildNumber;
}

} // namespace quorin
