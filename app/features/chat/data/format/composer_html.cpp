/*
 * Turns the composer's HTML into rich-text blocks and a plain-text fallback by parsing it and
 * walking its body once. Converter keeps two lists during that walk: inline parts waiting for a
 * section, and finished blocks. Paragraphs, links, emoji and mentions add to the waiting parts,
 * while a list, preformatted text or a quote first flushes them, so blocks keep the document's
 * order. The free helpers read the parse tree and build single JSON objects. Converter gathers
 * nested content recursively and resolves typed mentions through the caller's lookups.
 */
#include "app/features/chat/data/format/composer_html.h"

#include "app/features/chat/data/format/slack_text_patterns_p.h"

#include "app/core/html/bounded_html.h"

#include <QJsonObject>

namespace quorin {

namespace {

const QString kType = QStringLiteral("type");
const QString kText = QStringLiteral("text");
const QString kElements = QStringLiteral("elements");

// Returns the lower-case tag name, or an empty string for a node that is not an element, so
// callers can compare the result without checking the node type first.
QString tagOf(const GumboNode *node)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return {};
    const GumboElement &element = node->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    // Custom elements (emoji) keep their name only in the source text.
    GumboStringPiece piece = element.original_tag;
    // Narrows the local copy of the piece to the bare name, so "<Emoji name=x>" becomes "Emoji"
    // and is then lower-cased. The piece points into the parsed source, which must still be alive
    // here.
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

// Reads the element member of the node's union, so the node must be an element. An absent
// attribute gives nullopt, while one written with an empty value gives an empty string.
std::optional<QString> attributeOf(const GumboNode *node, const char *name)
{
    const GumboAttribute *attribute = gumbo_get_attribute(&node->v.element.attributes, name);
    if (!attribute)
        return std::nullopt;
    return QString::fromUtf8(attribute->value);
}

// Compares whole class names: "user-mention active" has the class user-mention, but
// "user-mention-old" does not.
bool hasClass(const GumboNode *node, QLatin1String wanted)
{
    const std::optional<QString> classes = attributeOf(node, "class");
    if (!classes)
        return false;
    for (const QStringView name : QStringView(*classes).split(u' ', Qt::SkipEmptyParts))
        if (name == wanted)
            return true;
    return false;
}

// Whitespace nodes count as text, so a space standing alone between two inline elements is kept.
// All three kinds store their characters in v.text.
bool isTextNode(const GumboNode *node)
{
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

// Valid for documents and elements only; for other node types the union holds no child vector.
const GumboVector &childrenOf(const GumboNode *node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

template<typename Visit>
void forEachChild(const GumboNode *node, Visit &&visit)
{
    const GumboVector &children = childrenOf(node);
    for (unsigned i = 0; i < children.length; ++i)
        visit(static_cast<const GumboNode *>(children.data[i]));
}

// The walk callback returns whether to descend: text is copied and ends its branch, and elements
// are entered.
void appendTextContent(const GumboNode *top, QString &out)
{
    html::walkTree(top, [&out](const GumboNode *node) {
        if (isTextNode(node)) {
            out += QString::fromUtf8(node->v.text.text);
            return false;
        }
        return html::isElement(node);
    });
}

QString textContent(const GumboNode *node)
{
    QString out;
    appendTextContent(node, out);
    return out;
}

bool isList(const QString &tag)
{
    return tag == QLatin1String("ol") || tag == QLatin1String("ul");
}

// The style key is left out when no flag is set, so plain text carries only type and text.
QJsonObject textRun(const QString &text, const QJsonObject &style)
{
    QJsonObject run{{kType, kText}, {kText, text}};
    if (!style.isEmpty())
        run.insert(QStringLiteral("style"), style);
    return run;
}

// Writes an explicit JSON null for an absent value, so the key is present either way. The object
// is taken by value and the caller's own is not changed.
QJsonObject nullable(const QString &key, const std::optional<QString> &value, QJsonObject object)
{
    object.insert(key, value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
    return object;
}

// The label is the link's whole text, so formatting inside the link is flattened. Without an href
// the url is null.
QJsonObject linkObject(const GumboNode *node)
{
    return nullable(QStringLiteral("url"), attributeOf(node, "href"),
                    QJsonObject{{kType, QStringLiteral("link")}, {kText, textContent(node)}});
}

// A name is required; unicode and src are optional and become null when absent.
std::optional<QJsonObject> emojiObject(const GumboNode *node)
{
    const std::optional<QString> name = attributeOf(node, "name");
    if (!name)
        return std::nullopt;
    QJsonObject emoji{{kType, QStringLiteral("emoji")}, {QStringLiteral("name"), *name}};
    emoji = nullable(QStringLiteral("unicode"), attributeOf(node, "unicode"), emoji);
    return nullable(QStringLiteral("url"), attributeOf(node, "src"), emoji);
}

// The mention an element with a mention class stands for, by the id it carries.
std::optional<QJsonObject> mentionElementObject(const GumboNode *node)
{
    struct Kind {
        const char *cssClass;
        const char *attribute;
        const char *type;
        const char *key;
    };
    static const Kind kKinds[] = {
        {"user-mention", "data-user-id", "user", "user_id"},
        {"channel-mention", "data-channel-id", "channel", "channel_id"},
        {"usergroup-mention", "data-group-id", "usergroup", "usergroup_id"},
        {"broadcast-mention", "data-range", "broadcast", "range"},
    };
    // The first matching class decides. With data-user-id="U1" a user-mention gives type "user"
    // and user_id "U1"; if that attribute is missing the result is nullopt, even if a later class
    // would match.
    for (const Kind &kind : kKinds) {
        if (!hasClass(node, QLatin1String(kind.cssClass)))
            continue;
        const std::optional<QString> id = attributeOf(node, kind.attribute);
        if (!id)
            return std::nullopt;
        return QJsonObject{{kType, QLatin1String(kind.type)}, {QLatin1String(kind.key), *id}};
    }
    return std::nullopt;
}

// Tests the same four classes as the table in mentionElementObject, but ignores whether the id is
// there. A new kind of mention has to be added in both places.
bool hasMentionClass(const GumboNode *node)
{
    return hasClass(node, QLatin1String("user-mention")) || hasClass(node, QLatin1String("channel-mention"))
        || hasClass(node, QLatin1String("usergroup-mention")) || hasClass(node, QLatin1String("broadcast-mention"));
}

// Serves a single conversion: convert appends to the members without resetting them at the start.
// The lookups are held by reference and must outlive the object.
class Converter {
public:
    explicit Converter(const ComposerMentionLookups &lookups) : m_lookups(lookups) {}

    // Cuts text into plain runs and mentions in their written order. For a match covering
    // positions 3 to 7 of a 10-character text, it appends characters 0-2, the mention, then
    // characters 7-9. The position checks keep empty runs out when a match touches the start, the
    // end or another match.
    void splitMentions(const QString &text, const QJsonObject &style, QJsonArray &out) const
    {
        qsizetype last = 0;
        QRegularExpressionMatchIterator matches = slack_text::mentionPattern().globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.capturedStart() > last)
                out.append(textRun(text.mid(last, match.capturedStart() - last), style));
            out.append(mentionObject(match, style));
            last = match.capturedEnd();
        }
        if (last < text.size())
            out.append(textRun(text.mid(last), style));
    }

    QJsonObject mentionObject(const QRegularExpressionMatch &match, const QJsonObject &style) const
    {
        QString key;
        // The key is the pattern's third group when it took part in the match; otherwise it is the
        // whole match without zero-width spaces and "@" signs.
        if (slack_text::has(match, 3)) {
            key = match.captured(3);
        } else {
            key = match.captured(0);
            key.remove(QChar(0x200B)).remove(QLatin1Char('@'));
        }
        // An unset lookup counts as finding nothing. The order of the checks below sets the
        // precedence: member, group, conversation, then broadcast, so a member whose display name
        // is "here" wins over the broadcast.
        const std::optional<QString> member = m_lookups.memberId ? m_lookups.memberId(key) : std::nullopt;
        const std::optional<QString> group = m_lookups.groupId ? m_lookups.groupId(key) : std::nullopt;
        const std::optional<QString> channel = m_lookups.channelId ? m_lookups.channelId(key) : std::nullopt;
        if (member)
            return QJsonObject{{kType, QStringLiteral("user")}, {QStringLiteral("user_id"), *member}};
        if (group)
            return QJsonObject{{kType, QStringLiteral("usergroup")}, {QStringLiteral("usergroup_id"), *group}};
        if (channel)
            return QJsonObject{{kType, QStringLiteral("channel")}, {QStringLiteral("channel_id"), *channel}};
        if (key == QLatin1String("channel") || key == QLatin1String("here"))
            return QJsonObject{{kType, QStringLiteral("broadcast")}, {QStringLiteral("range"), key}};
        // An unresolved mention stays as text exactly as typed, including the characters removed
        // from the key, and keeps the surrounding style.
        return textRun(match.captured(0), style);
    }

    // Flattens the node's children into one array of inline parts. The node's own tag adds its
    // flag to a copy of the inherited style, so in "<strong>a<em>b</em></strong>" the run "a" is
    // bold and "b" is bold and italic, while siblings outside are unaffected.
    QJsonArray inlineElements(const GumboNode *node, const QJsonObject &inherited) const
    {
        static const QHash<QString, QString> kFlags{{QStringLiteral("strong"), QStringLiteral("bold")},
                                                    {QStringLiteral("em"), QStringLiteral("italic")},
                                                    {QStringLiteral("s"), QStringLiteral("strike")},
                                                    {QStringLiteral("del"), QStringLiteral("strike")},
                                                    {QStringLiteral("code"), QStringLiteral("code")}};
        QJsonObject style = inherited;
        if (const auto flag = kFlags.constFind(tagOf(node)); flag != kFlags.cend())
            style.insert(*flag, true);

        QJsonArray out;
        const GumboVector &children = childrenOf(node);
        for (unsigned i = 0; i < children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i]);
            if (isTextNode(child)) {
                const QString text = QString::fromUtf8(child->v.text.text);
                if (!text.isEmpty())
                    splitMentions(text, style, out);
                continue;
            }
            if (child->type != GUMBO_NODE_ELEMENT)
                continue;
            const QString tag = tagOf(child);
            // Gathering ends at the first nested list, which keeps its items out of the parent
            // item's text; appendLists emits them as separate entries.
            if (isList(tag))
                break;
            if (tag == QLatin1String("blockquote")) {
                out.append(QJsonObject{{kType, QStringLiteral("rich_text_quote")}, {kElements, inlineElements(child, style)}});
            } else if (tag == QLatin1String("br")) {
                out.append(QJsonObject{{kType, kText}, {kText, QStringLiteral("\n")}});
            } else if (tag == QLatin1String("a")) {
                out.append(linkObject(child));
            } else if (tag == QLatin1String("emoji") && attributeOf(child, "name")) {
                // Emoji and mentions inside gathered text stand where they are written.
                out.append(*emojiObject(child));
            } else if (const std::optional<QJsonObject> mention = mentionElementObject(child)) {
                out.append(*mention);
            } else {
                // The parts are appended one by one so the result stays flat; appending the
                // returned array itself would nest it.
                for (const QJsonValue &element : inlineElements(child, style))
                    out.append(element);
            }
        }
        return out;
    }

    // Writes one rich_text_list per item, each with a single section, and puts an item before the
    // lists nested in it. For "<ul><li>a<ol><li>b</li></ol></li><li>c</li></ul>" the output is
    // bullet "a" at indent 0, ordered "b" at indent 1, then bullet "c" at indent 0; offset follows
    // the same numbers as indent.
    void appendLists(const GumboNode *list, qint64 level, qint64 offset, QJsonArray &out) const
    {
        const QString style = tagOf(list) == QLatin1String("ol") ? QStringLiteral("ordered") : QStringLiteral("bullet");
        forEachChild(list, [&](const GumboNode *child) {
            if (child->type != GUMBO_NODE_ELEMENT)
                return;
            if (tagOf(child) == QLatin1String("li")) {
                const QJsonObject section{{kType, QStringLiteral("rich_text_section")},
                                          {kElements, inlineElements(child, QJsonObject())}};
                out.append(QJsonObject{{kType, QStringLiteral("rich_text_list")},
                                       {QStringLiteral("style"), style},
                                       {QStringLiteral("indent"), level},
                                       {QStringLiteral("offset"), offset},
                                       {QStringLiteral("border"), 0},
                                       {kElements, QJsonArray{section}}});
            }
            forEachChild(child, [&](const GumboNode *grandChild) {
                if (grandChild->type == GUMBO_NODE_ELEMENT && isList(tagOf(grandChild)))
                    appendLists(grandChild, level + 1, offset + 1, out);
            });
        });
    }

    // Closes the waiting inline parts into one section block. It does nothing when none are
    // waiting, so it can be called before every block without producing empty sections.
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        m_blocks.append(QJsonArray{QJsonObject{{kType, QStringLiteral("rich_text_section")}, {kElements, m_pending}}});
        m_pending = QJsonArray();
    }

    // Visits the element and tells whether to go on into its descendants (not when the
    // element gathered them already). A list gathers its own nested lists.
    bool visit(const GumboNode *node)
    {
        const QString tag = tagOf(node);
        const GumboNode *parent = node->parent;
        const QString parentTag = parent ? tagOf(parent) : QString();
        bool gathered = false;
        if (isList(tag)) {
            // Earlier text must be closed first, or it would land after the list. The whole list
            // tree then becomes one block.
            flush();
            QJsonArray lists;
            appendLists(node, 0, 0, lists);
            m_blocks.append(lists);
            gathered = true;
        } else if (tag == QLatin1String("pre")) {
            const QString text = textContent(node);
            // Empty preformatted text makes no block and does not flush, so the inline parts
            // around it stay in one section.
            if (!text.isEmpty()) {
                flush();
                m_blocks.append(QJsonArray{QJsonObject{
                    {kType, QStringLiteral("rich_text_preformatted")},
                    {kElements, QJsonArray{QJsonObject{{kType, kText}, {kText, text}}}}}});
                gathered = true;
            }
        } else if (tag == QLatin1String("blockquote")) {
            const QJsonArray elements = inlineElements(node, QJsonObject());
            if (!elements.isEmpty()) {
                flush();
                m_blocks.append(QJsonArray{QJsonObject{{kType, QStringLiteral("rich_text_quote")}, {kElements, elements}}});
                gathered = true;
            }
        } else if (tag == QLatin1String("span") || tag == QLatin1String("p")) {
            if (parentTag != QLatin1String("li")) {
                // Paragraphs and spans only add to the waiting parts, so neighbouring ones share a
                // section until another kind of block or the end flushes them.
                for (const QJsonValue &element : inlineElements(node, QJsonObject()))
                    m_pending.append(element);
                gathered = true;
            }
        } else if (tag == QLatin1String("a")) {
            // Links directly under a paragraph or span are left to inlineElements on that parent,
            // which avoids adding them twice. This branch takes others, such as a link directly in
            // a div.
            if (parentTag != QLatin1String("p") && parentTag != QLatin1String("span") && attributeOf(node, "href")) {
                m_pending.append(linkObject(node));
                gathered = true;
            }
        } else if (tag == QLatin1String("emoji")) {
            // gathered stays false here and for mentions, so the walk still enters their
            // descendants.
            if (const std::optional<QJsonObject> emoji = emojiObject(node))
                m_pending.append(*emoji);
        } else if (hasMentionClass(node)) {
            if (const std::optional<QJsonObject> mention = mentionElementObject(node))
                m_pending.append(*mention);
        }
        return !gathered;
    }

    // For "<p>a</p><ul><li>b</li></ul><p>c</p>" the list flushes "a" into a section, adds its own
    // block, and the last flush closes "c": three blocks, with fallback text "abc". If there is no
    // body, both results stay empty.
    ComposerRichText convert(const QString &html)
    {
        const html::BoundedHtml parsed(html.toUtf8());
        ComposerRichText result;
        if (const GumboNode *body = parsed.body()) {
            result.fallbackText = textContent(body);
            html::walkTree(body, [this](const GumboNode *node) {
                return node->type == GUMBO_NODE_ELEMENT && visit(node);
            });
            // Trailing inline parts have no following block to close them, so without this call
            // they would be lost.
            flush();
        }
        // The editor's empty document.
        if (html == QLatin1String("<p><br/></p>"))
            m_blocks.clear();
        result.blocks = m_blocks;
        return result;
    }

private:
    const ComposerMentionLookups &m_lookups;
    QList<QJsonArray> m_blocks;
    QJsonArray m_pending;
};

} // namespace

// A fresh Converter per call keeps blocks from one document out of the next.
ComposerRichText composerHtmlToRichText(const QString &html, const ComposerMentionLookups &lookups)
{
    return Converter(lookups).convert(html);
}

} // namespace quorin
