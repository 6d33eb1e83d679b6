/*
 * Fixes the time zone of the test process through a static initialiser, and reads JSON files for
 * tests, reporting an unreadable or malformed one as a test failure and carrying on with an empty
 * value.
 */
#include "tests/features/calendar/data/pinned_zone.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Runs before main(), whose defaults only fill what is unset.
const bool kZonePinned = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

} // namespace

namespace calendar_test {

QJsonValue readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        ADD_FAILURE() << path.toStdString() << ": " << error.errorString().toStdString();
    // A malformed file leaves a null document, which is returned as an empty object.
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QJsonObject readObject(const QString &path)
{
    return readJson(path).toObject();
}

} // namespace calendar_test
