/*
 * Stores each Update signal delivered to its slot, in order of arrival, so a test can run the
 * event loop until updates is no longer empty and then inspect it.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace quorin::test {

// Collects launcher-entry updates seen on the session bus.
class BadgeListener : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString path;
        QString appUri;
        QVariantMap properties;
    };
    std::vector<Update> updates;
    QString lastPath;

public Q_SLOTS:
    void onUpdate(const QString &appUri, const QVariantMap &properties)
    {
        updates.push_back({lastPath, appUri, properties});
    }
};

} // namespace quorin::test
