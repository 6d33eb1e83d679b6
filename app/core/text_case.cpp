/*
 * Splits text into words and joins them again in another case. Both conversions go through
 * splitWords, so a change to its breaks alters snake and sentence case alike. Only ASCII letters,
 * digits and the apostrophe count as word characters; an accented letter acts as a separator.
 */
#include "app/core/text_case.h"

namespace quorin {

namespace {

bool isLower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool isUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isWordChar(char16_t c) { return isLower(c) || isUpper(c) || isDigit(c) || c == u'\''; }

} // namespace

QStringList splitWords(const QString &text)
{
    QStringList words;
    QString current;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isWordChar(c)) {
            // A whole run of separators is one break.
            words << current;
            current.clear();
            // Stops on the last separator of the run; the loop's own ++i then moves to the next
            // word.
            while (i + 1 < size && !isWordChar(text.at(i + 1).unicode()))
                ++i;
            continue;
        }
        if (!current.isEmpty()) {
            const char16_t previous = current.back().unicode();
            // A digit followed by a capital breaks too: "v2Beta" gives "v2" and "Beta", while
            // "tab2b" stays whole.
            const bool lowerToUpper = (isLower(previous) || isDigit(previous)) && isUpper(c);
            const bool acronymEnd = isUpper(previous) && isUpper(c) && i + 1 < size && isLower(text.at(i + 1).unicode());
            if (lowerToUpper || acronymEnd) {
                words << current;
                current.clear();
            }
        }
        current += QChar(c);
    }
    // Added even when empty, so the list has at least one entry, also for an empty text.
    words << current;
    return words;
}

QString toSnakeCase(const QString &text)
{
    QStringList words = splitWords(text);
    for (QString &word : words)
        word = word.toLower();
    return words.join(QLatin1Char('_'));
}

QString toSentenceCase(const QString &text)
{
    QStringList words = splitWords(text);
    for (QString &word : words)
        word = word.toLower();
    if (!words.isEmpty()) {
        QString &first = words.first();
        // Skips leading apostrophes: "'tis" becomes "'Tis". A digit ends the search, so "3d view"
        // keeps its small d.
        for (QChar &c : first) {
            if (isLower(c.unicode()) || isDigit(c.unicode())) {
                c = c.toUpper();
                break;
            }
        }
    }
    return words.join(QLatin1Char(' '));
}

} // namespace quorin
