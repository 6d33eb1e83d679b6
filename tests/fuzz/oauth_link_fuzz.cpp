// Links the browser hands back after a sign-in: the backend's own sign-in link and the
// integrations' authorisation answers.

#include "app/core/backend/backend_client.h"
#include "app/features/auth/integrations/authorization_flow.h"

#include <cstdint>

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)backend::readIncomingAuthLink(QUrl(text)).code.size();
    for (const integrations::MissingState missing :
         {integrations::MissingState::ignored, integrations::MissingState::acceptedWithProofKey}) {
        if (const auto values = integrations::readAuthorizationLink(
                text, QStringLiteral("oauth"), {QStringLiteral("code")}, QStringLiteral("state-1"), missing))
            (void)values->size();
    }
    return 0;
}
