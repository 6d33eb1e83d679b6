// The bounded reading of outside HTML: the nesting bound's tag scanner, the cut at the
// size bound, the parse and the walk without recursion.

#include "app/core/html/bounded_html.h"

#include <algorithm>
#include <cstdint>

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView html(reinterpret_cast<const char *>(data), qsizetype(size));
    // Small bounds, so that short inputs reach the cut and the dropped tags.
    const int depth = size > 0 ? data[0] % 8 : 4;
    (void)html::withBoundedNesting(html, depth);
    (void)html::boundedPrefix(html, qsizetype(size / 2));
    const html::BoundedHtml parsed(html, 1 << 16, depth + 1);
    int open = 0;
    int deepest = 0;
    html::walkTree(
        parsed.root(),
        [&](const GumboNode *node) {
            if (!html::isElement(node))
                return false;
            deepest = std::max(deepest, ++open);
            return true;
        },
        [&](const GumboNode *) { --open; });
    // html, body, the bounded elements, and those HTML closes by itself within them.
    if (open != 0)
        __builtin_trap();
    return 0;
}
