// Fetched pages read by the quick-link editor: the page's title and its icons.

#include "app/shell/quick_link_lookup.h"

#include <cstdint>

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QUrl address(QStringLiteral("https://docs.example.test/handbook/intro"));
    (void)shell::pageTitleOf(page);
    for (const QUrl &icon : shell::pageIconsOf(page, address)) {
        if (icon.scheme() != QLatin1String("http") && icon.scheme() != QLatin1String("https"))
            __builtin_trap();
    }
    return 0;
}
