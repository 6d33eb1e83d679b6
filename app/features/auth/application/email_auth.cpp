#include "app/features/auth/application/email_auth.h"

#include <utility>

namespace quorin {

EmailAuthExceptionType emailAuthExceptionTypeForCode(const QString &code)
{
    static const std::pair<const char *, EmailAuthExceptionType> table[] = {
        {"email_address_invalid", EmailAuthExceptionType::emailAddressInvalid},
        {"email_exists", EmailAuthExceptionType::emailExists},
        {"email_not_confirmed", EmailAuthExceptionType::emailNotConfirmed},
        {"over_email_send_rate_limit", EmailAuthExceptionType::overEmailSendRateLimit},
        {"unknown", EmailAuthExceptionType::unknown},
    };
    for (const auto &[name, type] : table) {
        if (code == QLatin1String(name))
            return type;
    }
    return EmailAuthExceptionType::unknown;
}

} // namespace quorin
