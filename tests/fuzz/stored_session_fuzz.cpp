// The stored session file: reads as a session or as none, and its times can be used in
// arithmetic without overflow.

#include "app/core/backend/auth_session.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

using namespace quorin::backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const std::optional<AuthSession> session = sessionFromJson(document.object());
    if (!session)
        return 0;
    const qint64 due = session->refreshDueAt();
    if (due > AuthSession::kMaxExpiresAt || session->expiresAt < 0 || session->expiresIn < 0)
        std::abort();
    (void)session->isExpired(1'700'000'000);
    (void)session->toString();
    if (sessionFromJson(sessionToJson(*session)) != session)
        std::abort();
    return 0;
}
