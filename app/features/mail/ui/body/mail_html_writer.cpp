#include "app/features/mail/ui/body/mail_html_writer.h"

#include "app/core/html/bounded_html.h"

#include <QSet>

namespace quorin::mail_ui {

namespace {

bool isVoid(const QString &tag)
{
    static const QSet<QString> tags{QStringLiteral("area"),  QStringLiteral("base"),   QStringLiteral("br"),
                                    QStringLiteral("col"),   QStringLiteral("embed"),  QStringLiteral("hr"),
                                    QStringLiteral("img"),   QStringLiteral("input"),  QStringLiteral("link"),
                                    QStringLiteral("meta"),  QStringLiteral("source"), QStringLiteral("track"),
                                    QStringLiteral("wbr"),   QStringLiteral("param")};
    return tags.contains(tag);
}

bool isRawText(const QString &tag)
{
    return tag == QLatin1String("style") || tag == QLatin1String("script") || tag == QLatin1String("xmp")
        || tag == QLatin1String("noscript") || tag == QLatin1String("plaintext");
}

void escapeInto(QString &out, const QString &value, bool attribute)
{
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += attribute ? QStringLiteral("<") : QStringLiteral("&lt;"); break;
        case '>': out += attribute ? QStringLiteral(">") : QStringLiteral("&gt;"); break;
        case '"': out += attribute ? QStringLiteral("&quot;") : QStringLiteral("\""); break;
        case 0xa0: out += QLatin1String("&nbsp;"); break;
        default: out += c;
        }
    }
}

} // namespace

QString htmlTagName(const GumboNode *node)
{
    const GumboElement &element = node->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

QString writeHtml(const GumboNode *top, const HtmlWriteRules &rules, bool outer)
{
    QString out;
    QList<bool> rawText; // whether the open element's text is written as it is
    html::walkTree(
        top,
        [&](const GumboNode *node) {
            if (rules.skip && node != top && rules.skip(node))
                return false;
            if (html::isText(node)) {
                const QString text = QString::fromUtf8(node->v.text.text);
                if (!rawText.isEmpty() && rawText.last())
                    out += text;
                else
                    escapeInto(out, text, false);
                return false;
            }
            if (node->type == GUMBO_NODE_COMMENT) {
                out += QStringLiteral("<!--") + QString::fromUtf8(node->v.text.text) + QStringLiteral("-->");
                return false;
            }
            if (!html::isElement(node))
                return node->type == GUMBO_NODE_DOCUMENT;
            const QString tag = htmlTagName(node);
            const bool written = outer || node != top;
            if (written) {
                HtmlAttributes attributes;
                const GumboElement &element = node->v.element;
                for (unsigned i = 0; i < element.attributes.length; ++i) {
                    const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
                    attributes.append({QString::fromUtf8(attribute->name).toLower(), QString::fromUtf8(attribute->value)});
                }
                if (rules.attributes)
                    rules.attributes(node, tag, attributes);
                out += QLatin1Char('<') + tag;
                for (const auto &[name, value] : std::as_const(attributes)) {
                    out += QLatin1Char(' ') + name + QStringLiteral("=\"");
                    escapeInto(out, value, true);
                    out += QLatin1Char('"');
                }
                out += QLatin1Char('>');
                if (isVoid(tag))
                    return false;
            }
            rawText << isRawText(tag);
            return true;
        },
        [&](const GumboNode *node) {
            if (!rawText.isEmpty())
                rawText.removeLast();
            if (html::isElement(node) && (outer || node != top))
                out += QStringLiteral("</") + htmlTagName(node) + QLatin1Char('>');
        });
    return out;
}

QString htmlTextOf(const GumboNode *node, const HtmlWriteRules &rules)
{
    QString text;
    html::walkTree(node, [&](const GumboNode *each) {
        if (rules.skip && each != node && rules.skip(each))
            return false;
        if (html::isText(each)) {
            text += QString::fromUtf8(each->v.text.text);
            return false;
        }
        return html::isElement(each);
    });
    return text;
}

} // namespace quorin::mail_ui
