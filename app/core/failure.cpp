#include "app/core/failure.h"

#include <QHashFunctions>

namespace quorin {

Failure Failure::empty(std::optional<QString> message, StackTrace stackTrace)
{
    return Failure(Kind::empty, std::move(stackTrace), std::move(message));
}

Failure Failure::unauthorized(StackTrace stackTrace)
{
    return Failure(Kind::unauthorized, std::move(stackTrace), std::nullopt);
}

Failure Failure::badRequest(std::optional<QString> message, StackTrace stackTrace)
{
    return Failure(Kind::badRequest, std::move(stackTrace), std::move(message));
}

Failure Failure::copyWith(std::optional<StackTrace> stackTrace,
                          std::optional<std::optional<QString>> message) const
{
    return Failure(m_kind, stackTrace ? *stackTrace : m_stackTrace, message ? *message : m_message);
}

QString toString(Failure::Kind kind)
{
    switch (kind) {
    case Failure::Kind::empty:
        return QStringLiteral("empty");
    case Failure::Kind::unauthorized:
        return QStringLiteral("unauthorized");
    case Failure::Kind::badRequest:
        return QStringLiteral("badRequest");
    }
    return {};
}

QString Failure::toString() const
{
    return QStringLiteral("Failure.") + quorin::toString(m_kind) + QStringLiteral("(stackTrace: ")
        + m_stackTrace.toString() + QStringLiteral(", message: ")
        + m_message.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

size_t qHash(const Failure &failure, size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(failure.kind()), failure.stackTrace().identityHash(),
                      failure.message().value_or(QString()), failure.message().has_value());
}

} // namespace quorin
