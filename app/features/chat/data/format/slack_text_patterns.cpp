#include "app/features/chat/data/format/slack_text_patterns_p.h"

namespace quorin::slack_text {

namespace {

// ECMAScript's \s: its white space and line terminators, U+FEFF included, U+0085 not.
#define ECMA_SPACE "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"
// ECMAScript's "." without the dotAll flag: anything but a line terminator.
#define ECMA_DOT "[^\\n\\r\\x{2028}\\x{2029}]"

QRegularExpression compiled(const QString &pattern)
{
    QRegularExpression expression(pattern);
    expression.optimize();
    Q_ASSERT(expression.isValid());
    return expression;
}

} // namespace

const QRegularExpression &quotePattern()
{
    // A quote starts a line: "&gt;" in the middle of a line ("a &gt; b") is the text it
    // is. "$" without the multi-line flag is the end of the whole text: \z, since PCRE's
    // "$" also matches before a final line feed.
    static const QRegularExpression pattern
        = compiled(QStringLiteral("(?:^|(?<=\\n))&gt;[" ECMA_SPACE "]*(" ECMA_DOT "*?)(?=\\n|\\z)"));
    return pattern;
}

const QRegularExpression &strikePattern()
{
    static const QRegularExpression pattern = compiled(QStringLiteral("~([^~]+)~"));
    return pattern;
}

const QRegularExpression &emphasisPattern()
{
    static const QRegularExpression pattern = compiled(QStringLiteral("_([^_]+)_"));
    return pattern;
}

const QRegularExpression &strongPattern()
{
    static const QRegularExpression pattern = compiled(QStringLiteral("\\*([^*]+)\\*"));
    return pattern;
}

namespace {

// The token pattern; with `open` and `close` standing for the brackets of the markup that
// the formatting stage wrote before it, the tokens see those elements as Slack's own
// patterns would have seen them.
QString tokenPatternText(const QString &open, const QString &close)
{
    // The braces around the date format are literal characters; \d is ASCII digits.
    return QStringLiteral(
               "%1@([^%2]+)%3"
               "|%1!date\\^([0-9]+)\\^\\{([^%2]+)\\}\\|([^%2]+)%3"
               "|%1!(?:channel|here)%3"
               "|(?:%1)?(?:https?://[^" ECMA_SPACE "|%2]+)(?:\\|[^%2]*)?(?:%3)?"
               "|%1(?:mailto:|slack://)[^" ECMA_SPACE "|%2]+(?:\\|[^%2]*)?%3"
               "|`%1([^|%2]+)\\|([^%2]+)%3`"
               "|:([^:" ECMA_SPACE "]+):[" ECMA_SPACE "]*"
               "|`([^`]+)`")
        .arg(open, close.mid(1, close.size() - 2), close);
}

} // namespace

const QRegularExpression &tokenPattern()
{
    static const QRegularExpression pattern = compiled(tokenPatternText(QStringLiteral("<"), QStringLiteral("[>]")));
    return pattern;
}

const QRegularExpression &markupTokenPattern()
{
    static const QRegularExpression pattern = compiled(
        tokenPatternText(QStringLiteral("[<\\x{E000}]"), QStringLiteral("[>\\x{E001}]")));
    return pattern;
}

const QRegularExpression &wholeTokenPattern()
{
    static const QRegularExpression pattern = compiled(QStringLiteral(
        "(<!date\\^[0-9]+\\^\\{[^>]+\\}\\|[^>]+>)"
        "|(<(?:https?://|mailto:|slack://)[^" ECMA_SPACE "|>]+(?:\\|[^>]*)?>)"
        "|:([^:" ECMA_SPACE "]+):"));
    return pattern;
}

const QRegularExpression &mentionPattern()
{
    // ECMAScript's [^] is any character, line feeds included.
    static const QRegularExpression pattern = compiled(QStringLiteral(
        "@([^" ECMA_SPACE "]+)"
        "|\\x{200B}@([\\s\\S]*?)\\x{200B}"
        "|\\x{200B}#([\\s\\S]*?)\\x{200B}"));
    return pattern;
}

QString replaceAll(const QString &text, const QRegularExpression &pattern,
                   const std::function<QString(const QRegularExpressionMatch &)> &replace)
{
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    if (!matches.hasNext())
        return text;
    out.reserve(text.size() + 32);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += replace(match);
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace quorin::slack_text
