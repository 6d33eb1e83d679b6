// Messages of the backend's realtime socket: the frame, and the row change a
// "postgres_changes" payload carries.

#include "app/core/backend/realtime.h"

#include <cstdint>

using namespace quorin::backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<RealtimeFrame> frame = readRealtimeFrame(text);
    if (!frame)
        return 0;
    const PostgresChangePayload change = postgresChangeFromPayload(frame->payload);
    (void)toString(change.eventType);
    (void)postgresChangeBindingIds(frame->payload).size();
    return 0;
}
