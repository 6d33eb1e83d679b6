#pragma once

#include "app/core/stack_trace.h"

#include <QString>

#include <optional>

namespace quorin {

// The failure side of every repository result.
class Failure {
public:
    enum class Kind { empty, unauthorized, badRequest };

    static Failure empty(std::optional<QString> message = std::nullopt,
                         StackTrace stackTrace = StackTrace::current());
    static Failure unauthorized(StackTrace stackTrace = StackTrace::current());
    static Failure badRequest(std::optional<QString> message = std::nullopt,
                              StackTrace stackTrace = StackTrace::current());

    Kind kind() const { return m_kind; }
    const StackTrace &stackTrace() const { return m_stackTrace; }
    const std::optional<QString> &message() const { return m_message; }

    // Copy-with: the same kind with the given fields replaced.
    Failure copyWith(std::optional<StackTrace> stackTrace, std::optional<std::optional<QString>> message) const;

    // "Failure.<kind>(stackTrace: <stack>, message: <message or null>)"
    QString toString() const;

    bool operator==(const Failure &other) const = default;

private:
    Failure(Kind kind, StackTrace stackTrace, std::optional<QString> message)
        : m_kind(kind), m_stackTrace(std::move(stackTrace)), m_message(std::move(message)) {}

    Kind m_kind;
    StackTrace m_stackTrace;
    std::optional<QString> m_message;
};

QString toString(Failure::Kind kind);
size_t qHash(const Failure &failure, size_t seed = 0) noexcept;

} // namespace quorin
