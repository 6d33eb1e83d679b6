// Notifications the backend pushes on the device channel, as JSON objects.

#include "app/features/auth/notifications/notification_controller.h"

#include <QJsonDocument>

#include <cstdint>

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    if (const std::optional<PushedNotification> notification = readPushedNotification(document.object()))
        (void)notification->navigation.size();
    return 0;
}
