/*
 * Turns the HTML of a mail into a reduced copy for use inside another page. The text is parsed
 * into a Gumbo tree, the children of its body are walked, and the output is written anew from the
 * nodes. writeStart decides what becomes of a node: text is escaped, some elements vanish with
 * their content, listed formatting elements are written with filtered attributes, and other
 * elements leave just their children. writeEnd closes what writeStart opened, by the same tag
 * list. Both append to one string owned by sanitizeQuotedHtml.
 */
#include "app/features/mail/data/mime/quoted_html.h"

#include "app/core/html/bounded_html.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace quorin {

namespace {

// Elements dropped with everything inside them.
bool isDroppedWhole(GumboTag tag)
{
    // Removing just the tags would not do for these: the text inside a script or style element
    // would be escaped into the output and show up as words of the mail.
    switch (tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_IFRAME: case GUMBO_TAG_FRAME: case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_APPLET: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_SVG: case GUMBO_TAG_MATH: case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_BASE:
    case GUMBO_TAG_TITLE: case GUMBO_TAG_HEAD: case GUMBO_TAG_INPUT: case GUMBO_TAG_BUTTON: case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_SELECT: case GUMBO_TAG_OPTION: case GUMBO_TAG_AUDIO: case GUMBO_TAG_VIDEO: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK: case GUMBO_TAG_CANVAS: case GUMBO_TAG_XMP: case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
        return true;
    default:
        return false;
    }
}

// A tag found neither here nor in isDroppedWhole is unwrapped: a form around a paragraph and an
// input leaves just the paragraph. writeStart and writeEnd both ask this list, which keeps start
// and end tags in pairs.
bool isKept(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_A: case GUMBO_TAG_ABBR: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_B: case GUMBO_TAG_BIG:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BR: case GUMBO_TAG_CAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_CITE:
    case GUMBO_TAG_CODE: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_DD: case GUMBO_TAG_DEL:
    case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_EM: case GUMBO_TAG_FONT:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_HR: case GUMBO_TAG_I: case GUMBO_TAG_IMG: case GUMBO_TAG_INS: case GUMBO_TAG_LI: case GUMBO_TAG_MARK:
    case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_Q: case GUMBO_TAG_S: case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN: case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY: case GUMBO_TAG_TD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD: case GUMBO_TAG_TR: case GUMBO_TAG_TT: case GUMBO_TAG_U: case GUMBO_TAG_UL: case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// Kept elements without content or end tag. A void tag added to isKept must be added here too, or
// writeStart would ask for its children to be visited.
bool isVoid(GumboTag tag)
{
    return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_IMG || tag == GUMBO_TAG_COL
           || tag == GUMBO_TAG_WBR;
}

// Names accepted on whichever kept element carries them, in lower case. Event handlers such as
// onclick fall out because they are not listed. writeStart decides on href, src and id by value,
// so they are absent; style is listed but gets its own check there.
const QSet<QString> &keptAttributes()
{
    static const QSet<QString> names = {
        QStringLiteral("alt"),     QStringLiteral("title"),       QStringLiteral("width"),       QStringLiteral("height"),
        QStringLiteral("align"),   QStringLiteral("valign"),      QStringLiteral("border"),      QStringLiteral("cellpadding"),
        QStringLiteral("cellspacing"), QStringLiteral("colspan"), QStringLiteral("rowspan"),     QStringLiteral("color"),
        QStringLiteral("face"),    QStringLiteral("size"),        QStringLiteral("dir"),         QStringLiteral("class"),
        QStringLiteral("style"),   QStringLiteral("bgcolor"),     QStringLiteral("start"),       QStringLiteral("type"),
        QStringLiteral("lang"),    QStringLiteral("nowrap"),      QStringLiteral("span"),
    };
    return names;
}

QString schemeOf(const QString &url)
{
    // Browsers skip control characters and blanks inside a scheme ("java\tscript:").
    QString compact;
    for (const QChar c : url) {
        if (c.unicode() > 0x20)
            compact += c;
    }
    const qsizetype colon = compact.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    const QString scheme = compact.left(colon).toLower();
    static const QRegularExpression valid(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    // A "/", "?" or "#" before the colon makes it a relative reference, not a scheme.
    return valid.match(scheme).hasMatch() ? scheme : QStringLiteral("relative");
}

bool isSafeLink(const QString &url)
{
    const QString scheme = schemeOf(url);
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

bool isSafeImage(const QString &url)
{
    const QString scheme = schemeOf(url);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("cid"))
        return true;
    // The scheme alone does not settle a data address, as it can hold other types than images.
    // "data:image/png;base64," passes; "data:image/svg+xml;base64," does not, and SVG can carry
    // script.
    static const QRegularExpression raster(QStringLiteral("^\\s*data:image/(png|jpeg|jpg|gif|webp|bmp);base64,"),
                                           QRegularExpression::CaseInsensitiveOption);
    return scheme == QLatin1String("data") && raster.match(url).hasMatch();
}

// Judges the attribute as a whole: one hit drops the complete style, its other declarations
// included. Case, white space and backslashes are taken out before the search, so "Position :
// Fixed" is compared as "position:fixed".
bool isSafeStyle(const QString &style)
{
    QString compact;
    for (const QChar c : style.toLower()) {
        if (!c.isSpace() && c != QLatin1Char('\\'))
            compact += c;
    }
    return !compact.contains(QLatin1String("expression(")) && !compact.contains(QLatin1String("javascript:"))
           && !compact.contains(QLatin1String("@import")) && !compact.contains(QLatin1String("behavior:"))
           && !compact.contains(QLatin1String("-moz-binding")) && !compact.contains(QLatin1String("position:fixed"));
}

// The parser has already decoded entities, so a mail that shows a tag as text arrives here with
// bare angle brackets; unless escaped again it would turn into a real tag. Quotes need escaping
// only in attributes, because writeStart puts values between double quotes.
void escapeInto(QString &out, const char *text, bool attribute)
{
    const QString value = QString::fromUtf8(text);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"':
            if (attribute) {
                out += QLatin1String("&quot;");
                break;
            }
            out += c;
            break;
        case 0xa0: out += QLatin1String("&nbsp;"); break;
        default: out += c;
        }
    }
}

// Writes the node's start tag and tells whether to go into its children.
bool writeStart(QString &out, const GumboNode *node)
{
    if (html::isText(node)) {
        escapeInto(out, node->v.text.text, false);
        return false;
    }
    if (!html::isElement(node))
        return false; // comments and the document type
    const GumboElement &element = node->v.element;
    // This test comes before isKept because its false skips the children too, while the true below
    // goes on into them without writing a tag.
    if (isDroppedWhole(element.tag))
        return false;
    if (!isKept(element.tag))
        return true;
    const char *name = gumbo_normalized_tagname(element.tag);
    out += QLatin1Char('<') + QLatin1String(name);
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
        const QString attributeName = QString::fromUtf8(attribute->name).toLower();
        const QString value = QString::fromUtf8(attribute->value);
        bool keep = keptAttributes().contains(attributeName);
        if (attributeName == QLatin1String("href"))
            keep = element.tag == GUMBO_TAG_A && isSafeLink(value);
        else if (attributeName == QLatin1String("src"))
            keep = element.tag == GUMBO_TAG_IMG && isSafeImage(value);
        else if (attributeName == QLatin1String("style"))
            keep = isSafeStyle(value);
        else if (attributeName == QLatin1String("id"))
            // The mark of a composed mail's signature block, which a reopened draft keeps.
            keep = value == QLatin1String("quorin_signature");
        if (!keep)
            continue;
        out += QLatin1Char(' ') + attributeName + QLatin1String("=\"");
        escapeInto(out, attribute->value, true);
        out += QLatin1Char('"');
    }
    out += QLatin1Char('>');
    return !isVoid(element.tag);
}

// Reads the element data without checking the node type, so it must be called only for elements.
// It does not ask isVoid either, and relies on not being called for br, img and the like.
void writeEnd(QString &out, const GumboNode *node)
{
    if (isKept(node->v.element.tag))
        out += QLatin1String("</") + QLatin1String(gumbo_normalized_tagname(node->v.element.tag)) + QLatin1Char('>');
}

} // namespace

QString sanitizeQuotedHtml(const QString &html)
{
    if (html.isEmpty())
        return {};
    const html::BoundedHtml parsed(html.toUtf8());
    QString out;
    out.reserve(html.size());
    // The body's content: what a mail shows, its head left behind.
    const GumboNode *body = parsed.body();
    if (!body)
        return out;
    // Starting at the children leaves the body element and its own attributes out of the result.
    for (unsigned i = 0; i < body->v.element.children.length; ++i) {
        html::walkTree(
            html::childAt(body, i), [&out](const GumboNode *node) { return writeStart(out, node); },
            [&out](const GumboNode *node) { writeEnd(out, node); });
    }
    return out;
}

} // namespace quorin
