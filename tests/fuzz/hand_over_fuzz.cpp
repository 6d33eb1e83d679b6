// The message a later launch sends to the running instance: any bytes decode as
// complete, incomplete or invalid, and a complete message encodes back to its bytes'
// meaning.

#include "host/single_instance.h"

#include <cstdint>
#include <cstdlib>

using namespace quorin::host::instance;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Message message;
    if (decodeMessage(bytes, &message) != Decoded::Complete)
        return 0;
    Message again;
    if (decodeMessage(encodeMessage(message), &again) != Decoded::Complete || again.request != message.request
        || again.arguments != message.arguments)
        std::abort();
    return 0;
}
