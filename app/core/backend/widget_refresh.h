#pragma once

// The backend's home-screen widget refresh, told of every stored change of a task or an
// event.

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

namespace backend {
class BackendClient;
}

inline constexpr char kWidgetRefreshFunction[] = "sendtaskoreventchangenotificationforwidgets";

// The body of the widget refresh: {"userId", "data", "type", "action"} in this order of
// meaning (JSON objects keep no order).
QJsonObject widgetRefreshBody(const std::optional<QString> &userId, const QJsonObject &data, const QString &type,
                              const QString &action);

// Posts the refresh for the client's signed-in user; nothing without a client or a
// session. A refused or failed call is logged, never thrown.
QCoro::Task<> postWidgetRefresh(QPointer<backend::BackendClient> client, QJsonObject data, QString type,
                                QString action);

} // namespace quorin
