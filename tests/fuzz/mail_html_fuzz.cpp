// Mail bodies as HTML: the quote made safe for the compose editor, the snippet, the
// preview text and the decoding of character references.

#include "app/features/mail/data/mime/mail_snippet.h"
#include "app/features/mail/data/mime/quoted_html.h"

#include <cstdint>

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString safe = sanitizeQuotedHtml(html);
    // What was made safe stays safe when made safe again.
    if (sanitizeQuotedHtml(safe).contains(QLatin1String("<script"), Qt::CaseInsensitive))
        __builtin_trap();
    (void)mailSnippetFromHtml(html);
    (void)htmlPreviewText(html);
    (void)decodeHtmlEntities(html);
    return 0;
}
