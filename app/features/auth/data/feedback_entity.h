#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace quorin {

struct PackageInfo;

// One automatic error report: a row of the backend table "feedbacks".
struct FeedbackEntity {
    QString id;
    QString authorId;
    QString description;
    // Local wall time, written without an offset.
    QDateTime createdAt;
    QStringList fileUrls;
    QString version;
    bool isAutoReport = true;
    QString platform;
    QString osVersion;
    QString errorMessage;

    bool operator==(const FeedbackEntity &) const = default;
    // "FeedbackEntity(id: <id>, authorId: <authorId>, ...)" in field order.
    QString toString() const;
};

// All ten keys, always.
QJsonObject feedbackEntityToJson(const FeedbackEntity &feedback);

// "v" + version + "+" + build number.
QString feedbackVersion(const PackageInfo &package);

} // namespace quorin
