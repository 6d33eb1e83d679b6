#include "app/core/backend/backend_error.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorin::backend {

namespace {

QString messageText(int status, const QString &code, const QString &message)
{
    QString text = QStringLiteral("HTTP ") + QString::number(status);
    if (!code.isEmpty())
        text += QStringLiteral(" (") + code + QStringLiteral(")");
    if (!message.isEmpty())
        text += QStringLiteral(": ") + message;
    return text;
}

QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

} // namespace

BackendError::BackendError(int status, QString code, QString message)
    : Error(status > 0 ? messageText(status, code, message) : message), m_status(status), m_code(std::move(code)),
      m_serviceMessage(std::move(message))
{
}

BackendError BackendError::fromResponse(int status, const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        const QString reason = body.isEmpty() ? QStringLiteral("empty error body")
                                              : QStringLiteral("unreadable error body");
        // Our words, not the service's: it said nothing readable.
        BackendError error(status, QStringLiteral("http_") + QString::number(status), reason);
        error.m_serviceMessage.clear();
        return error;
    }
    const QJsonObject object = document.object();
    QString code = textOf(object.value(QStringLiteral("error_code")));
    if (code.isEmpty() && object.value(QStringLiteral("code")).isString())
        code = object.value(QStringLiteral("code")).toString();
    if (code.isEmpty() && object.contains(QStringLiteral("error_description")))
        code = textOf(object.value(QStringLiteral("error")));
    if (code.isEmpty() && object.contains(QStringLiteral("statusCode")))
        code = textOf(object.value(QStringLiteral("error")));
    QString message;
    for (const char *key : {"msg", "message", "error_description", "error"}) {
        message = textOf(object.value(QLatin1String(key)));
        if (!message.isEmpty())
            break;
    }
    if (code.isEmpty())
        code = QStringLiteral("http_") + QString::number(status);
    return BackendError(status, code, message);
}

} // namespace quorin::backend
