// MIME messages as the providers hand them over: parsed, their parts walked and decoded,
// and the Gmail payload made from them.

#include "app/features/mail/data/mime/mail_from_mime.h"
#include "app/features/mail/data/mime/mime_message.h"

#include <cstdint>

using namespace quorin;

namespace {

void walk(const MimePartInfo &part, int depth)
{
    (void)mimePartBodyBytes(part);
    if (depth > 64)
        return;
    for (const MimePartInfo &child : part.children)
        walk(child, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<MimeMessage> message = MimeMessage::parse(text);
    if (!message)
        return 0;
    (void)message->subject();
    (void)message->messageId();
    (void)message->date();
    (void)message->from();
    (void)message->to();
    (void)message->cc();
    (void)message->references();
    (void)message->inReplyTo();
    (void)message->html();
    walk(message->root(), 0);
    (void)mimeToGmailPayload(*message);
    return 0;
}
