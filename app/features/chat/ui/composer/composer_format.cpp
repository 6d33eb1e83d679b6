#include "app/features/chat/ui/composer/composer_format.h"

#include "app/core/html/bounded_html.h"
#include "app/ui/app_theme.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include <vector>

namespace quorin::chat_ui {

namespace {

constexpr QChar kMentionEdge(0x200B);

QTextListFormat::Style listStyleOf(ComposerFormat format)
{
    return format == ComposerFormat::numberedList ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
}

// The blocks the cursor's selection touches (its own block without one).
QList<QTextBlock> selectedBlocks(const QTextCursor &cursor)
{
    QList<QTextBlock> blocks;
    const QTextDocument *document = cursor.document();
    QTextBlock block = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    for (; block.isValid(); block = block.next()) {
        blocks << block;
        if (block == last)
            break;
    }
    return blocks;
}

bool blockHas(const QTextBlock &block, ComposerFormat format)
{
    switch (format) {
    case ComposerFormat::numberedList:
    case ComposerFormat::bulletList: {
        const QTextList *list = block.textList();
        if (!list)
            return false;
        const bool numbered = list->format().style() == QTextListFormat::ListDecimal
                              || list->format().style() == QTextListFormat::ListLowerAlpha
                              || list->format().style() == QTextListFormat::ListLowerRoman;
        return numbered == (format == ComposerFormat::numberedList);
    }
    case ComposerFormat::codeBlock: return block.blockFormat().boolProperty(kCodeBlockProperty);
    case ComposerFormat::quote: return block.blockFormat().boolProperty(kQuoteProperty);
    default: return false;
    }
}

bool charHas(const QTextCharFormat &format, ComposerFormat kind)
{
    switch (kind) {
    case ComposerFormat::bold: return format.fontWeight() >= QFont::Bold;
    case ComposerFormat::italic: return format.fontItalic();
    case ComposerFormat::strike: return format.fontStrikeOut();
    case ComposerFormat::inlineCode: return format.boolProperty(kInlineCodeProperty);
    default: return false;
    }
}

QTextCharFormat charFormatFor(ComposerFormat kind, bool on)
{
    QTextCharFormat format;
    switch (kind) {
    case ComposerFormat::bold: format.setFontWeight(on ? QFont::Bold : QFont::Normal); break;
    case ComposerFormat::italic: format.setFontItalic(on); break;
    case ComposerFormat::strike: format.setFontStrikeOut(on); break;
    case ComposerFormat::inlineCode:
        format.setProperty(kInlineCodeProperty, on);
        format.setFontFixedPitch(on);
        format.setFontFamilies(on ? QStringList{QStringLiteral("monospace")} : QStringList());
        if (on)
            format.setBackground(ui::surfaceVariantColor());
        break;
    default: break;
    }
    return format;
}

// Turning inline code off must also drop its font and shade, which a merge cannot unset.
void clearInlineCode(QTextCursor cursor)
{
    if (!cursor.hasSelection())
        return;
    const int end = cursor.selectionEnd();
    QTextCursor walk(cursor.document());
    walk.setPosition(cursor.selectionStart());
    while (walk.position() < end) {
        walk.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        QTextCharFormat format = walk.charFormat();
        format.clearProperty(kInlineCodeProperty);
        format.clearProperty(QTextFormat::FontFamilies);
        format.clearProperty(QTextFormat::FontFixedPitch);
        format.clearBackground();
        walk.setCharFormat(format);
        walk.clearSelection();
    }
}

void setBlockProperty(QTextCursor &cursor, const QTextBlock &block, int property, bool on)
{
    QTextCursor at(block);
    QTextBlockFormat format = block.blockFormat();
    if (on)
        format.setProperty(property, true);
    else
        format.clearProperty(property);
    // Quoted and code lines stand in from the rule and the shade the editor paints.
    const bool set = format.boolProperty(kQuoteProperty) || format.boolProperty(kCodeBlockProperty);
    format.setLeftMargin(set ? kBlockInset : 0);
    at.setBlockFormat(format);
    Q_UNUSED(cursor);
}

void leaveList(const QTextBlock &block)
{
    if (QTextList *list = block.textList()) {
        list->remove(block);
        QTextCursor at(block);
        QTextBlockFormat format = block.blockFormat();
        format.setIndent(0);
        at.setBlockFormat(format);
    }
}

void toggleList(QTextEdit &edit, ComposerFormat kind)
{
    QTextCursor cursor = edit.textCursor();
    const QList<QTextBlock> blocks = selectedBlocks(cursor);
    const bool on = !blockHas(blocks.first(), kind);
    cursor.beginEditBlock();
    QTextList *joined = nullptr;
    for (const QTextBlock &block : blocks) {
        setBlockProperty(cursor, block, kCodeBlockProperty, false);
        setBlockProperty(cursor, block, kQuoteProperty, false);
        if (!on) {
            leaveList(block);
            continue;
        }
        if (QTextList *list = block.textList()) {
            // A list of the other kind turns into this kind, keeping its level.
            QTextListFormat format = list->format();
            format.setStyle(listStyleOf(kind));
            list->setFormat(format);
            joined = list;
            continue;
        }
        if (joined) {
            joined->add(block);
            continue;
        }
        // A line right after a list of this kind at the top level joins it.
        const QTextBlock previous = block.previous();
        if (previous.isValid() && blockHas(previous, kind) && previous.textList()->format().indent() == 1) {
            joined = previous.textList();
            joined->add(block);
            continue;
        }
        QTextCursor at(block);
        QTextListFormat format;
        format.setStyle(listStyleOf(kind));
        format.setIndent(1);
        joined = at.createList(format);
    }
    cursor.endEditBlock();
}

void toggleBlockProperty(QTextEdit &edit, ComposerFormat kind)
{
    const int property = kind == ComposerFormat::codeBlock ? kCodeBlockProperty : kQuoteProperty;
    const int other = kind == ComposerFormat::codeBlock ? kQuoteProperty : kCodeBlockProperty;
    QTextCursor cursor = edit.textCursor();
    const QList<QTextBlock> blocks = selectedBlocks(cursor);
    const bool on = !blockHas(blocks.first(), kind);
    cursor.beginEditBlock();
    for (const QTextBlock &block : blocks) {
        if (on) {
            leaveList(block);
            setBlockProperty(cursor, block, other, false);
        }
        setBlockProperty(cursor, block, property, on);
    }
    cursor.endEditBlock();
}

QString formatEscaped(const QString &text) { return text.toHtmlEscaped(); }

// One block's characters as inline HTML.
QString inlineHtml(const QTextBlock &block, bool preformatted)
{
    QString html;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        QString text = formatEscaped(fragment.text());
        if (preformatted) {
            text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            html += text;
            continue;
        }
        text.replace(QChar::LineSeparator, QStringLiteral("<br/>"));
        if (format.boolProperty(kInlineCodeProperty))
            text = QStringLiteral("<code>") + text + QStringLiteral("</code>");
        if (format.fontStrikeOut())
            text = QStringLiteral("<del>") + text + QStringLiteral("</del>");
        if (format.fontItalic())
            text = QStringLiteral("<em>") + text + QStringLiteral("</em>");
        if (format.fontWeight() >= QFont::Bold)
            text = QStringLiteral("<strong>") + text + QStringLiteral("</strong>");
        if (format.isAnchor() && !format.anchorHref().isEmpty())
            text = QStringLiteral("<a href=\"") + formatEscaped(format.anchorHref()) + QStringLiteral("\">") + text
                   + QStringLiteral("</a>");
        html += text;
    }
    return html;
}

enum class BlockKind { plain, list, code, quote };

BlockKind kindOf(const QTextBlock &block)
{
    if (block.textList())
        return BlockKind::list;
    if (block.blockFormat().boolProperty(kCodeBlockProperty))
        return BlockKind::code;
    if (block.blockFormat().boolProperty(kQuoteProperty))
        return BlockKind::quote;
    return BlockKind::plain;
}

} // namespace

bool isBlockFormat(ComposerFormat format)
{
    return format == ComposerFormat::numberedList || format == ComposerFormat::bulletList
           || format == ComposerFormat::codeBlock || format == ComposerFormat::quote;
}

bool formatActive(const QTextEdit &edit, ComposerFormat format)
{
    const QTextCursor cursor = edit.textCursor();
    if (isBlockFormat(format))
        return blockHas(cursor.block(), format);
    return charHas(cursor.hasSelection() ? cursor.charFormat() : edit.currentCharFormat(), format);
}

bool inAnyBlockFormat(const QTextEdit &edit)
{
    return kindOf(edit.textCursor().block()) != BlockKind::plain;
}

void toggleFormat(QTextEdit &edit, ComposerFormat format)
{
    if (format == ComposerFormat::numberedList || format == ComposerFormat::bulletList) {
        toggleList(edit, format);
        return;
    }
    if (format == ComposerFormat::codeBlock || format == ComposerFormat::quote) {
        toggleBlockProperty(edit, format);
        return;
    }
    const bool on = !formatActive(edit, format);
    QTextCursor cursor = edit.textCursor();
    const QTextCharFormat change = charFormatFor(format, on);
    if (cursor.hasSelection()) {
        if (format == ComposerFormat::inlineCode && !on)
            clearInlineCode(cursor);
        else
            cursor.mergeCharFormat(change);
    }
    QTextCharFormat typing = edit.currentCharFormat();
    if (format == ComposerFormat::inlineCode && !on) {
        typing.clearProperty(kInlineCodeProperty);
        typing.clearProperty(QTextFormat::FontFamilies);
        typing.clearProperty(QTextFormat::FontFixedPitch);
        typing.clearBackground();
        edit.setCurrentCharFormat(typing);
    } else {
        typing.merge(change);
        edit.setCurrentCharFormat(typing);
    }
}

void indentLines(QTextEdit &edit, int step)
{
    QTextCursor cursor = edit.textCursor();
    cursor.beginEditBlock();
    for (const QTextBlock &block : selectedBlocks(cursor)) {
        if (QTextList *list = block.textList()) {
            const int level = std::clamp(list->format().indent() + step, 1, 8);
            if (level == list->format().indent())
                continue;
            // The line moves into a list of its new level: the one just before it at that
            // level when there is one, else a new one of the same kind.
            QTextListFormat format = list->format();
            format.setIndent(level);
            list->remove(block);
            QTextList *target = nullptr;
            for (QTextBlock before = block.previous(); before.isValid() && before.textList(); before = before.previous()) {
                const int beforeLevel = before.textList()->format().indent();
                if (beforeLevel == level && before.textList()->format().style() == format.style()) {
                    target = before.textList();
                    break;
                }
                if (beforeLevel < level)
                    break;
            }
            if (target) {
                target->add(block);
            } else {
                QTextCursor at(block);
                at.createList(format);
            }
            continue;
        }
        QTextCursor at(block);
        QTextBlockFormat format = block.blockFormat();
        format.setIndent(std::clamp(format.indent() + step, 0, 8));
        at.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

QString composerDocumentHtml(const QTextDocument &document)
{
    QString html;
    // The lists open now, outermost first, each with an item open.
    QStringList openLists;
    const auto closeListsTo = [&](qsizetype depth) {
        while (openLists.size() > depth)
            html += QStringLiteral("</li></") + openLists.takeLast() + QLatin1Char('>');
    };
    QTextBlock block = document.begin();
    while (block.isValid()) {
        const BlockKind kind = kindOf(block);
        if (kind != BlockKind::list)
            closeListsTo(0);
        switch (kind) {
        case BlockKind::list: {
            const QTextList *list = block.textList();
            const QString tag = blockHas(block, ComposerFormat::numberedList) ? QStringLiteral("ol") : QStringLiteral("ul");
            // A level is at most one deeper than the list it follows.
            const qsizetype level = std::min<qsizetype>(std::max(0, list->format().indent() - 1), openLists.size());
            closeListsTo(level + 1);
            if (openLists.size() == level + 1 && openLists.last() != tag)
                closeListsTo(level);
            if (openLists.size() == level + 1) {
                html += QStringLiteral("</li><li>");
            } else {
                html += QLatin1Char('<') + tag + QStringLiteral("><li>");
                openLists << tag;
            }
            html += inlineHtml(block, false);
            block = block.next();
            break;
        }
        case BlockKind::code: {
            QStringList lines;
            for (; block.isValid() && kindOf(block) == BlockKind::code; block = block.next())
                lines << inlineHtml(block, true);
            html += QStringLiteral("<pre>") + lines.join(QLatin1Char('\n')) + QStringLiteral("</pre>");
            break;
        }
        case BlockKind::quote:
        case BlockKind::plain: {
            QStringList lines;
            for (; block.isValid() && kindOf(block) == kind; block = block.next())
                lines << inlineHtml(block, false);
            const QString joined = lines.join(QStringLiteral("<br/>"));
            if (kind == BlockKind::quote)
                html += QStringLiteral("<blockquote>") + joined + QStringLiteral("</blockquote>");
            else
                html += QStringLiteral("<p>") + (joined.isEmpty() ? QStringLiteral("<br/>") : joined) + QStringLiteral("</p>");
            break;
        }
        }
    }
    closeListsTo(0);
    return html;
}

namespace {

QString loaderTextOf(const GumboNode *top)
{
    QString text;
    html::walkTree(top, [&text](const GumboNode *node) {
        if (html::isText(node)) {
            text += QString::fromUtf8(node->v.text.text);
            return false;
        }
        return html::isElement(node);
    });
    return text;
}

// "1f44d-1f3fb" → the characters; empty for anything else.
QString loaderCharactersOf(const QString &codes)
{
    QString text;
    for (const QString &part : codes.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint code = part.toUInt(&ok, 16);
        if (!ok || code == 0 || code > 0x10FFFF)
            return {};
        const char32_t point = code;
        text += QString::fromUcs4(&point, 1);
    }
    return text;
}

class ComposerLoader {
public:
    explicit ComposerLoader(QTextDocument &document) : m_cursor(&document)
    {
        document.clear();
        m_cursor = QTextCursor(&document);
        m_formats.push_back(QTextCharFormat());
    }

    LoadedMentions run(const GumboNode *body)
    {
        html::walkTree(body, [this](const GumboNode *node) { return enter(node); },
                       [this](const GumboNode *node) { leave(node); });
        return m_mentions;
    }

private:
    bool enter(const GumboNode *node)
    {
        if (html::isText(node)) {
            QString text = QString::fromUtf8(node->v.text.text);
            if (m_pre == 0)
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            // Blanks between the parts of a list or a quote are no text of the message.
            if (node->type == GUMBO_NODE_WHITESPACE && !m_started)
                return false;
            write(text);
            return false;
        }
        if (!html::isElement(node))
            return false;
        if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BODY)
            return true;
        const QString tag = html::elementTag(node);
        if (mention(node))
            return false;
        QTextCharFormat format = m_formats.back();
        if (tag == QLatin1String("strong") || tag == QLatin1String("b")) {
            format.setFontWeight(QFont::Bold);
        } else if (tag == QLatin1String("em") || tag == QLatin1String("i")) {
            format.setFontItalic(true);
        } else if (tag == QLatin1String("del") || tag == QLatin1String("s") || tag == QLatin1String("strike")) {
            format.setFontStrikeOut(true);
        } else if (tag == QLatin1String("code") && m_pre == 0) {
            format.merge(charFormatFor(ComposerFormat::inlineCode, true));
        } else if (tag == QLatin1String("a")) {
            format.setAnchor(true);
            format.setAnchorHref(html::elementAttribute(node, "href"));
        } else if (tag == QLatin1String("br")) {
            write(m_pre > 0 ? QStringLiteral("\n") : QString(QChar::LineSeparator));
            return false;
        } else if (tag == QLatin1String("emoji")) {
            const QString characters = loaderCharactersOf(html::elementAttribute(node, "unicode"));
            const QString name = html::elementAttribute(node, "name");
            write(!characters.isEmpty() ? characters : (name.isEmpty() || name == u"null" ? QString() : u':' + name + u':'));
            return false;
        } else if (tag == QLatin1String("ol") || tag == QLatin1String("ul")) {
            m_lists.push_back({tag == QLatin1String("ol"), nullptr});
        } else if (tag == QLatin1String("li")) {
            startBlock();
            placeInList();
        } else if (tag == QLatin1String("pre")) {
            startBlock();
            ++m_pre;
            markBlock(kCodeBlockProperty);
        } else if (tag == QLatin1String("blockquote")) {
            startBlock();
            ++m_quote;
            markBlock(kQuoteProperty);
        } else if (tag == QLatin1String("img") || tag == QLatin1String("icon") || tag == QLatin1String("hr")) {
            return false;
        } else if (tag == QLatin1String("p") || tag == QLatin1String("div") || (tag.size() == 2 && tag.at(0) == u'h')) {
            if (m_lists.empty() && m_pre == 0 && m_quote == 0)
                startBlock();
        }
        m_formats.push_back(format);
        return true;
    }

    void leave(const GumboNode *node)
    {
        if (!html::isElement(node) || (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BODY))
            return;
        const QString tag = html::elementTag(node);
        if (tag == QLatin1String("ol") || tag == QLatin1String("ul")) {
            m_lists.pop_back();
            // What follows a list stands on a line of its own.
            m_afterBlock = true;
        } else if (tag == QLatin1String("pre")) {
            --m_pre;
            m_afterBlock = true;
        } else if (tag == QLatin1String("blockquote")) {
            --m_quote;
            m_afterBlock = true;
        } else if (tag == QLatin1String("p") || tag == QLatin1String("div")) {
            if (m_lists.empty() && m_pre == 0 && m_quote == 0)
                m_afterBlock = true;
        }
        if (m_formats.size() > 1)
            m_formats.pop_back();
    }

    // A mention element as the composer writes a mention.
    bool mention(const GumboNode *node)
    {
        struct Kind {
            const char *cssClass;
            const char *attribute;
            QStringList LoadedMentions::*ids;
        };
        static const Kind kKinds[] = {
            {"user-mention", "data-user-id", &LoadedMentions::memberIds},
            {"channel-mention", "data-channel-id", &LoadedMentions::channelIds},
            {"usergroup-mention", "data-group-id", &LoadedMentions::groupIds},
            {"broadcast-mention", "data-range", nullptr},
        };
        for (const Kind &kind : kKinds) {
            if (!html::elementHasClass(node, QLatin1String(kind.cssClass)))
                continue;
            QString shown = loaderTextOf(node).trimmed();
            QChar sign = QLatin1Char('@');
            if (shown.startsWith(u'@') || shown.startsWith(u'#')) {
                sign = shown.at(0);
                shown.remove(0, 1);
            }
            if (kind.ids) {
                const QString id = html::elementAttribute(node, kind.attribute);
                if (!id.isEmpty() && !(m_mentions.*kind.ids).contains(id))
                    (m_mentions.*kind.ids) << id;
            }
            // Within a paragraph a mention stays inline, whatever element carries it.
            write(kMentionEdge + QString(sign) + shown + kMentionEdge);
            return true;
        }
        return false;
    }

    void startBlock()
    {
        if (m_started)
            m_cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        m_started = true;
        m_afterBlock = false;
    }

    void markBlock(int property)
    {
        QTextBlockFormat format = m_cursor.blockFormat();
        format.setProperty(property, true);
        format.setLeftMargin(kBlockInset);
        m_cursor.setBlockFormat(format);
    }

    void placeInList()
    {
        if (m_lists.empty())
            return;
        ListLevel &level = m_lists.back();
        if (level.list) {
            level.list->add(m_cursor.block());
            return;
        }
        QTextListFormat format;
        format.setStyle(level.numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
        format.setIndent(static_cast<int>(m_lists.size()));
        level.list = m_cursor.createList(format);
    }

    void write(const QString &text)
    {
        if (text.isEmpty())
            return;
        if (m_afterBlock)
            startBlock();
        m_started = true;
        QString shown = text;
        if (m_pre > 0)
            shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        m_cursor.insertText(shown, m_formats.back());
    }

    struct ListLevel {
        bool numbered;
        QTextList *list;
    };
    QTextCursor m_cursor;
    std::vector<QTextCharFormat> m_formats;
    std::vector<ListLevel> m_lists;
    int m_pre = 0;
    int m_quote = 0;
    bool m_started = false;
    bool m_afterBlock = false;
    LoadedMentions m_mentions;
};

} // namespace

LoadedMentions loadComposerHtml(QTextDocument &document, const QString &html)
{
    const html::BoundedHtml parsed(html.toUtf8());
    ComposerLoader loader(document);
    if (const GumboNode *body = parsed.body())
        return loader.run(body);
    return {};
}

} // namespace quorin::chat_ui
