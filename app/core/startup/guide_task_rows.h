#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QString>

#include <functional>

namespace quorin::startup {

// The backend rows of the onboarding tasks a new account receives. The task module sets
// the builder at start; the sign-in report writes what it returns.
using GuideTaskRowsBuilder = std::function<QJsonArray(const QDateTime &now, const QString &userId)>;

void setGuideTaskRowsBuilder(GuideTaskRowsBuilder builder);
// Empty while no builder is set.
QJsonArray buildGuideTaskRows(const QDateTime &now, const QString &userId);

} // namespace quorin::startup
