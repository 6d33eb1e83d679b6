#pragma once

#include <QJsonObject>
#include <QString>

// Every test of this binary runs in Europe/Berlin (set before main), so daylight-saving
// changes fall where the tables expect them: 30 March 2025 and 26 October 2025.
namespace calendar_test {

QJsonObject readObject(const QString &path);
QJsonValue readJson(const QString &path);

} // namespace calendar_test
