// What the token endpoints answer: the first line of the input is the HTTP status, the
// rest the body. Each reader takes the answer or refuses it with a clear error.

#include "app/features/auth/integrations/token_answers.h"

#include <cstdint>

using namespace quorin;
using namespace quorin::integrations;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    HttpAnswer answer;
    answer.status = newline < 0 ? 200 : input.left(newline).trimmed().toInt();
    answer.body = newline < 0 ? input : input.mid(newline + 1);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);
    const auto read = [](auto reader) {
        try {
            reader();
        } catch (const Error &) {
        }
    };
    read([&] { (void)readGoogleRenewal(answer, QStringLiteral("refresh"), now).token.expiry.isValid(); });
    read([&] { (void)readMicrosoftRenewal(answer, QStringLiteral("refresh"), now).token.expiry.isValid(); });
    read([&] { (void)readTokenAnswer(answer, now, QStringLiteral("Google")).token.toJson(); });
    return 0;
}
