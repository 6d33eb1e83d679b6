#pragma once

// The task part of the local backend: the table "tasks" (rows owned through "owner_id"),
// the procedure "get_tasks_for_inboxes" and the widget-refresh function. The procedure
// and the function serve only a signed-in caller, and only for that caller's own id.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quorin::testpeer {

class BackendPeer;

struct WidgetRefreshCall {
    QString userId; // the token's user
    QJsonObject body;
};

class TaskBackend {
public:
    // Adds the table, the procedure and the function to `peer`.
    explicit TaskBackend(BackendPeer &peer);

    // The widget refreshes the function accepted, in order.
    const QList<WidgetRefreshCall> &widgetRefreshes() const { return m_refreshes; }
    // Calls refused for a missing user token, a forged user id or parameters the
    // procedure does not take.
    int refusedCalls() const { return m_refused; }

private:
    BackendPeer &m_peer;
    QList<WidgetRefreshCall> m_refreshes;
    int m_refused = 0;
};

// The columns of "tasks", in the order of the task's JSON.
QStringList taskColumns();

} // namespace quorin::testpeer
