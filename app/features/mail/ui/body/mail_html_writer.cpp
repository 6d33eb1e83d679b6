#include "app/features/mail/ui/body/mail_html_writer.h"

#include "app/core/html/bounded_html.h"

#include <QSet>

#include <vector>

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

void escapeInto(QString &out, QStringView value, bool attribute)
{
    // Runs of ordinary characters go in at once.
    const QChar *data = value.data();
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        QLatin1String replacement;
        switch (data[i].unicode()) {
        case '&': replacement = QLatin1String("&amp;"); break;
        case '<': if (!attribute) replacement = QLatin1String("&lt;"); break;
        case '>': if (!attribute) replacement = QLatin1String("&gt;"); break;
        case '"': if (attribute) replacement = QLatin1String("&quot;"); break;
        case 0xa0: replacement = QLatin1String("&nbsp;"); break;
        default: break;
        }
        if (replacement.isNull())
            continue;
        out.append(data + plainFrom, i - plainFrom);
        out += replacement;
        plainFrom = i + 1;
    }
    out.append(data + plainFrom, value.size() - plainFrom);
}

// The lowercase names of the tags the parser knows, made once.
const QString &knownTagName(GumboTag tag)
{
    static const std::vector<QString> names = [] {
        std::vector<QString> list(std::size_t(GUMBO_TAG_LAST) + 1);
        for (int t = 0; t < int(GUMBO_TAG_LAST); ++t)
            list[std::size_t(t)] = QString::fromLatin1(gumbo_normalized_tagname(GumboTag(t)));
        return list;
    }();
    return names[std::size_t(tag)];
}

} // namespace

QString htmlTagName(const GumboNode *node)
{
    const GumboElement &element = node->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN && element.tag < GUMBO_TAG_LAST)
        return knownTagName(element.tag);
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
                out += QLatin1Char('<');
                out += tag;
                for (const auto &[name, value] : std::as_const(attributes)) {
                    out += QLatin1Char(' ');
                    out += name;
                    out += QLatin1String("=\"");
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
            if (html::isElement(node) && (outer || node != top)) {
                out += QLatin1String("</");
                out += htmlTagName(node);
                out += QLatin1Char('>');
            }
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
