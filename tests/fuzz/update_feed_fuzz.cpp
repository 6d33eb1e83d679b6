// The appcast feed of the update service, and the build numbers inside it.

#include "app/core/errors.h"
#include "app/core/update/update_checker.h"
#include "app/core/update/update_feed.h"

#include <QUrl>

#include <cstdint>

using namespace quorin;
using namespace quorin::update;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray feed(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QUrl base(QStringLiteral("https://updates.example.test/appcast.xml"));
    try {
        for (const AppcastItem &item : parseAppcast(feed, base))
            (void)parseBuildNumber(item.version);
    } catch (const Error &) {
    }
    (void)parseBuildNumber(QString::fromUtf8(feed.left(64)));
    return 0;
}
