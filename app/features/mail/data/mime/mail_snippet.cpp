#include "app/features/mail/data/mime/mail_snippet.h"

#include "app/core/html/bounded_html.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorin {

namespace {

using html::childAt;

bool hasClass(const GumboElement &element, const char *wanted)
{
    const GumboAttribute *attribute = gumbo_get_attribute(&element.attributes, "class");
    if (!attribute)
        return false;
    const QStringList classes = QString::fromUtf8(attribute->value).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                          Qt::SkipEmptyParts);
    return classes.contains(QLatin1String(wanted));
}

bool isLeftOut(const GumboElement &element)
{
    switch (element.tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_NAV: case GUMBO_TAG_FORM: case GUMBO_TAG_IFRAME: case GUMBO_TAG_BLOCKQUOTE:
        return true;
    default:
        break;
    }
    for (const char *name : {"gmail_quote", "gmail_attr", "yahoo_quoted", "moz-cite-prefix", "gmail_signature", "signature"}) {
        if (hasClass(element, name))
            return true;
    }
    return false;
}

// Appends the text under `top` in document order: `goesInto` tells which elements are
// read, `after` runs once an element's content has been.
template<typename GoesInto, typename After>
void appendTextUnder(const GumboNode *top, QString &out, GoesInto goesInto, After after)
{
    html::walkTree(
        top,
        [&](const GumboNode *node) {
            if (html::isText(node)) {
                out += QString::fromUtf8(node->v.text.text);
                return false;
            }
            return html::isElement(node) && goesInto(node->v.element);
        },
        [&](const GumboNode *node) { after(node->v.element.tag); });
}

void collectText(const GumboNode *top, QString &out)
{
    appendTextUnder(
        top, out, [](const GumboElement &element) { return !isLeftOut(element); },
        [&out](GumboTag tag) {
            if (tag == GUMBO_TAG_BR || tag == GUMBO_TAG_P || tag == GUMBO_TAG_DIV || tag == GUMBO_TAG_LI)
                out += QLatin1Char('\n');
        });
}

// Every text of the page as it reads, scripts and styles left out.
void collectAllText(const GumboNode *top, QString &out)
{
    appendTextUnder(
        top, out,
        [](const GumboElement &element) {
            return element.tag != GUMBO_TAG_SCRIPT && element.tag != GUMBO_TAG_STYLE && element.tag != GUMBO_TAG_HEAD;
        },
        [&out](GumboTag) { out += QLatin1Char(' '); });
}

QString joinWhileFits(const QStringList &pieces, qsizetype limit)
{
    QString joined;
    for (const QString &piece : pieces) {
        const QString longer = joined.isEmpty() ? piece : joined + QLatin1Char(' ') + piece;
        if (longer.size() > limit)
            break;
        joined = longer;
    }
    return joined;
}

} // namespace

QString decodeHtmlEntities(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    // Inside <title> the parser decodes character references and reads no tags; "<"
    // written as "&lt;" comes back as itself, so nothing in the text can end the title.
    QString escaped = text;
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    const QByteArray document = "<title>" + escaped.toUtf8() + "</title>";
    // Text inside a title nests nothing, so the whole of it is read however long.
    const html::BoundedHtml parsed(document, document.size());
    QString decoded;
    const GumboNode *root = parsed.root();
    for (unsigned i = 0; i < root->v.element.children.length; ++i) {
        const GumboNode *head = childAt(root, i);
        if (head->type != GUMBO_NODE_ELEMENT || head->v.element.tag != GUMBO_TAG_HEAD)
            continue;
        for (unsigned j = 0; j < head->v.element.children.length; ++j) {
            const GumboNode *title = childAt(head, j);
            if (title->type == GUMBO_NODE_ELEMENT && title->v.element.tag == GUMBO_TAG_TITLE) {
                for (unsigned k = 0; k < title->v.element.children.length; ++k) {
                    const GumboNode *textNode = childAt(title, k);
                    if (textNode->type == GUMBO_NODE_TEXT || textNode->type == GUMBO_NODE_WHITESPACE)
                        decoded += QString::fromUtf8(textNode->v.text.text);
                }
            }
        }
    }
    return decoded;
}

QString mailSnippetFromHtml(const QString &html)
{
    if (html.trimmed().isEmpty())
        return {};
    const html::BoundedHtml parsed(html.toUtf8());
    QString text;
    if (const GumboNode *body = parsed.body()) {
        for (unsigned i = 0; i < body->v.element.children.length; ++i)
            collectText(childAt(body, i), text);
    }
    text = decodeHtmlEntities(text);

    const auto lines = QRegularExpression::MultilineOption;
    const auto anyCase = QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression replyLines[] = {
        QRegularExpression(QStringLiteral("^On .* wrote:\\s*$"), anyCase),
        QRegularExpression(QStringLiteral("^From: .*\\s*$"), anyCase),
        QRegularExpression(QStringLiteral("^Sent: .*\\s*$"), anyCase),
        QRegularExpression(QStringLiteral("^To: .*\\s*$"), anyCase),
        QRegularExpression(QStringLiteral("^Subject: .*\\s*$"), anyCase),
        QRegularExpression(QStringLiteral("^>.*$"), lines),
    };
    for (const QRegularExpression &pattern : replyLines)
        text.remove(pattern);
    text.remove(QChar(0x200b));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    static const QRegularExpression breaks(QStringLiteral("\\s*\\n\\s*"));
    text.replace(blanks, QStringLiteral(" "));
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    text = text.trimmed();
    text.replace(breaks, QStringLiteral(" "));
    return truncateAtSentence(text.trimmed());
}

QString htmlPreviewText(const QString &html)
{
    if (html.trimmed().isEmpty())
        return {};
    const html::BoundedHtml parsed(html.toUtf8());
    QString text;
    collectAllText(parsed.root(), text);
    text = decodeHtmlEntities(text);
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    text.replace(spaces, QStringLiteral(" "));
    return text.trimmed();
}

QString truncateAtSentence(const QString &text)
{
    if (text.size() <= kMailSnippetLength)
        return text;
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=\\.|!|\\?|…)\\s"));
    QStringList sentences = text.split(sentenceEnd);
    for (QString &sentence : sentences)
        sentence = sentence.trimmed();
    const QString bySentence = joinWhileFits(sentences, kMailSnippetLength);
    if (!bySentence.isEmpty() && bySentence.size() >= kMailSnippetLength * 6 / 10)
        return bySentence;
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    // The ellipsis counts toward the limit.
    const QString byWord = joinWhileFits(text.split(whitespace), kMailSnippetLength - 1);
    if (byWord.size() >= kMailSnippetLength / 2)
        return byWord + QChar(0x2026);
    QString cut = text.left(kMailSnippetLength - 1);
    while (!cut.isEmpty() && cut.back().isSpace())
        cut.chop(1);
    return cut + QChar(0x2026);
}

} // namespace quorin
