#pragma once

#include <QRegularExpression>
#include <QString>

#include <functional>

// The patterns of Slack's text formats, written for PCRE2 so that they match exactly what
// their ECMAScript originals match: PCRE's "\s" is ASCII-only and its "." and "$" differ
// at line ends, so both are spelled out (see the .cpp).
namespace quorin::slack_text {

// Slack's formatting patterns and its token pattern; each compiled once.
const QRegularExpression &quotePattern();      // &gt;\s*(.*?)(?=\n|$)
const QRegularExpression &strikePattern();     // ~([^~]+)~
const QRegularExpression &emphasisPattern();   // _([^_]+)_
const QRegularExpression &strongPattern();     // \*([^\*]+)\*
const QRegularExpression &tokenPattern();      // the seven token pieces, groups 1 to 8
// The token pattern over text whose own elements are written with U+E000 and U+E001 for
// their angle brackets: those play the brackets' part, so tokens match as if the elements
// were written out, and no bracket of Slack's text can pass for the elements' own.
const QRegularExpression &markupTokenPattern();
inline constexpr char16_t kMarkupOpen = 0xE000;
inline constexpr char16_t kMarkupClose = 0xE001;
// Brackets of a stand-in for a token kept whole while the formatting patterns run.
inline constexpr char16_t kDateOpen = 0xE002;
inline constexpr char16_t kDateClose = 0xE003;
const QRegularExpression &mentionPattern();    // composer mentions, groups 1 to 3
// The tokens whose text the formatting patterns could cut: a date (group 1), a bracketed
// address (group 2) or an emoji name between colons (group 3).
const QRegularExpression &wholeTokenPattern();

// Every non-overlapping match, left to right, replaced by what `replace` gives for it.
QString replaceAll(const QString &text, const QRegularExpression &pattern,
                   const std::function<QString(const QRegularExpressionMatch &)> &replace);

// The capture group when it took part in the match.
inline bool has(const QRegularExpressionMatch &match, int group)
{
    return match.hasCaptured(group);
}

} // namespace quorin::slack_text
