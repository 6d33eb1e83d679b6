#pragma once

#include "app/core/errors.h"

#include <QByteArray>
#include <QString>

namespace quorin::backend {

// A request to the hosted backend that failed: an error answer of the service (its
// status, code and message), a transport failure or time-out (status 0), or an answer
// that could not be read. The message never holds a token or a password.
class BackendError : public Error {
public:
    BackendError(int status, QString code, QString message);

    int status() const { return m_status; }
    // The service's error code ("invalid_credentials", "PGRST100", "42501", ...), or a
    // code of ours: "timeout", "network", "bad_response", "session_missing".
    const QString &code() const { return m_code; }
    // The service's own words, without the status and the code the message adds.
    const QString &serviceMessage() const { return m_serviceMessage; }
    QString typeName() const override { return QStringLiteral("BackendError"); }

    bool isUnauthorized() const { return m_status == 401; }

    // Reads the service's error body, whichever of its services answered: auth
    // ({"error_code","msg"} or {"code","message"} or {"error","error_description"}),
    // tables ({"code","message","details","hint"}), storage ({"statusCode","error",
    // "message"}), functions ({"error"} or {"message"}).
    static BackendError fromResponse(int status, const QByteArray &body);

private:
    int m_status;
    QString m_code;
    QString m_serviceMessage;
};

// The message of the auth service's missing-session error.
inline constexpr char kSessionMissingMessage[] = "Auth session missing!";

} // namespace quorin::backend
