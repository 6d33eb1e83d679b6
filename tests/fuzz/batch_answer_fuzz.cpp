// A multipart batch answer; the first line of the input is the Content-Type header.

#include "app/core/google/batch_requests.h"

#include <cstdint>

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray() : input.left(newline);
    const QByteArray body = newline < 0 ? input : input.mid(newline + 1);
    const QList<BatchResponsePart> parts = parseBatchResponse(body, contentType);
    for (const BatchResponsePart &part : parts)
        (void)part.contentId.size();
    return 0;
}
