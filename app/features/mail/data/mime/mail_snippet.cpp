#include "app/features/mail/data/mime/mail_snippet.h"

#include <gumbo.h>

#include <QRegularExpression>
#include <QStringList>

namespace quorin {

namespace {

const GumboNode *child(const GumboNode *node, unsigned index)
{
    return static_cast<const GumboNode *>(node->v.element.children.data[index]);
}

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

void collectText(const GumboNode *node, QString &out)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        out += QString::fromUtf8(node->v.text.text);
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
        return;
    const GumboElement &element = node->v.element;
    if (isLeftOut(element))
        return;
    for (unsigned i = 0; i < element.children.length; ++i)
        collectText(child(node, i), out);
    if (element.tag == GUMBO_TAG_BR || element.tag == GUMBO_TAG_P || element.tag == GUMBO_TAG_DIV
        || element.tag == GUMBO_TAG_LI)
        out += QLatin1Char('\n');
}

// Every text of the page as it reads, scripts and styles left out.
void collectAllText(const GumboNode *node, QString &out)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        out += QString::fromUtf8(node->v.text.text);
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
        return;
    const GumboElement &element = node->v.element;
    if (element.tag == GUMBO_TAG_SCRIPT || element.tag == GUMBO_TAG_STYLE || element.tag == GUMBO_TAG_HEAD)
        return;
    for (unsigned i = 0; i < element.children.length; ++i)
        collectAllText(child(node, i), out);
    out += QLatin1Char(' ');
}

const GumboNode *bodyOf(const GumboNode *root)
{
    for (unsigned i = 0; i < root->v.element.children.length; ++i) {
        const GumboNode *node = child(root, i);
        if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BODY)
            return node;
    }
    return nullptr;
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
    GumboOutput *output = gumbo_parse(document.constData());
    QString decoded;
    const GumboNode *root = output->root;
    for (unsigned i = 0; i < root->v.element.children.length; ++i) {
        const GumboNode *head = child(root, i);
        if (head->type != GUMBO_NODE_ELEMENT || head->v.element.tag != GUMBO_TAG_HEAD)
            continue;
        for (unsigned j = 0; j < head->v.element.children.length; ++j) {
            const GumboNode *title = child(head, j);
            if (title->type == GUMBO_NODE_ELEMENT && title->v.element.tag == GUMBO_TAG_TITLE) {
                for (unsigned k = 0; k < title->v.element.children.length; ++k) {
                    const GumboNode *textNode = child(title, k);
                    if (textNode->type == GUMBO_NODE_TEXT || textNode->type == GUMBO_NODE_WHITESPACE)
                        decoded += QString::fromUtf8(textNode->v.text.text);
                }
            }
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return decoded;
}

QString mailSnippetFromHtml(const QString &html)
{
    if (html.trimmed().isEmpty())
        return {};
    const QByteArray utf8 = html.toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    QString text;
    if (const GumboNode *body = bodyOf(output->root)) {
        for (unsigned i = 0; i < body->v.element.children.length; ++i)
            collectText(child(body, i), text);
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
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
    const QByteArray utf8 = html.toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    QString text;
    collectAllText(output->root, text);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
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
