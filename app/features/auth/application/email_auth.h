#pragma once

// The vocabulary of the sign-in screens' operations on the auth controller.

#include "app/core/result.h"

#include <QString>

#include <optional>

namespace quorin {

enum class LoginType { google, apple, email };

// Why the auth service refused an e-mail sign-up, as the sign-in dialog tells it apart.
enum class EmailAuthExceptionType { emailAddressInvalid, emailExists, emailNotConfirmed, overEmailSendRateLimit, unknown };
// The auth service's error code read as a refusal; a code it does not know is `unknown`.
EmailAuthExceptionType emailAuthExceptionTypeForCode(const QString &code);

// Where an e-mail sign-in or sign-up that did not fail has left the person.
enum class EmailAuthStep { signedIn, awaitingConfirmation };

// An e-mail sign-in or sign-up: the step reached or its failure, and, when the auth
// service itself refused, why (with the service's own words when it failed itself). A
// failure without a refusal never got the service's answer (no connection, a time-out,
// an unreadable answer): it is unreachable.
struct EmailAuthOutcome {
    Result<EmailAuthStep> result;
    std::optional<EmailAuthExceptionType> refusal;
    std::optional<QString> serviceMessage = std::nullopt;
    bool unreachable = false;
};

} // namespace quorin
