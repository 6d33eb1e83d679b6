#include "app/features/chat/ui/message/message_body_document.h"

#include "app/core/html/bounded_html.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <vector>

namespace quorin::chat_ui {

namespace {

// "1f44d-1f3fb" → the characters.
QString emojiFromCodePoints(const QString &codes)
{
    QString text;
    for (const QString &part : codes.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint code = part.toUInt(&ok, 16);
        if (!ok || code > 0x10FFFF)
            return {};
        const char32_t point = code;
        text += QString::fromUcs4(&point, 1);
    }
    return text;
}

struct Frame {
    const GumboNode *node;
    unsigned next = 0;
    QTextCharFormat format;
    bool list = false;
    bool preformatted = false;
};

class BodyWriter {
public:
    BodyWriter(QTextDocument &document, const BodyLook &look) : m_cursor(&document), m_look(look)
    {
        document.setDefaultFont(look.font);
        QTextCharFormat base;
        base.setForeground(look.text);
        m_cursor.setCharFormat(base);
        m_base = base;
    }

    void write(const GumboNode *body)
    {
        std::vector<Frame> stack;
        stack.push_back(Frame{body, 0, m_base});
        while (!stack.empty()) {
            Frame &top = stack.back();
            const GumboVector &children = top.node->v.element.children;
            if (top.next >= children.length) {
                close(top);
                stack.pop_back();
                continue;
            }
            const auto *child = static_cast<const GumboNode *>(children.data[top.next++]);
            if (html::isText(child)) {
                text(QString::fromUtf8(child->v.text.text), top.format, top.preformatted);
                continue;
            }
            if (!html::isElement(child))
                continue;
            Frame next{child, 0, top.format, false, top.preformatted};
            if (open(next))
                stack.push_back(next);
        }
    }

private:
    void newBlock()
    {
        if (!m_blockEmpty || m_cursor.block().textList()) {
            QTextBlockFormat format;
            format.setTopMargin(2);
            m_cursor.insertBlock(format, m_base);
            m_blockEmpty = true;
        }
        m_lastBlank = false;
    }

    // Applies what the element means; false for an element whose content is left out.
    bool open(Frame &frame)
    {
        const QString tag = html::elementTag(frame.node);
        QTextCharFormat &format = frame.format;
        if (tag == QLatin1String("p") || tag == QLatin1String("div")) {
            newBlock();
        } else if (tag == QLatin1String("br")) {
            text(QString(QChar::LineSeparator), format, true);
            return false;
        } else if (tag == QLatin1String("strong") || tag == QLatin1String("b")) {
            format.setFontWeight(QFont::Bold);
        } else if (tag == QLatin1String("em") || tag == QLatin1String("i")) {
            format.setFontItalic(true);
        } else if (tag == QLatin1String("del") || tag == QLatin1String("s")) {
            format.setFontStrikeOut(true);
        } else if (tag == QLatin1String("code")) {
            format.setFontFixedPitch(true);
            format.setFontFamilies({QStringLiteral("monospace")});
            format.setBackground(m_look.codeFill);
        } else if (tag == QLatin1String("pre")) {
            newBlock();
            QTextBlockFormat block = m_cursor.blockFormat();
            block.setBackground(m_look.codeFill);
            m_cursor.setBlockFormat(block);
            format.setFontFamilies({QStringLiteral("monospace")});
            frame.preformatted = true;
        } else if (tag == QLatin1String("blockquote")) {
            newBlock();
            QTextBlockFormat block = m_cursor.blockFormat();
            block.setLeftMargin(12);
            m_cursor.setBlockFormat(block);
            format.setForeground(m_look.quoteBar.darker(140));
        } else if (tag == QLatin1String("ul") || tag == QLatin1String("ol")) {
            QTextListFormat list;
            list.setStyle(tag == QLatin1String("ul") ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
            list.setIndent(static_cast<int>(m_lists.size()) + 1);
            m_lists.push_back({list, nullptr});
            frame.list = true;
        } else if (tag == QLatin1String("li")) {
            if (!m_lists.empty()) {
                newBlock();
                auto &[style, list] = m_lists.back();
                if (!list)
                    list = m_cursor.createList(style);
                else
                    list->add(m_cursor.block());
                m_blockEmpty = true;
            }
        } else if (tag == QLatin1String("a")) {
            const QUrl url(html::elementAttribute(frame.node, "href"));
            if (isOpenableChatLink(url)) {
                format.setAnchor(true);
                format.setAnchorHref(url.toString());
                format.setForeground(m_look.link);
                format.setFontUnderline(true);
            }
        } else if (tag == QLatin1String("span")) {
            const std::pair<QLatin1String, const char *> kinds[] = {
                {QLatin1String("user-mention"), "data-user-id"},
                {QLatin1String("channel-mention"), "data-channel-id"},
                {QLatin1String("usergroup-mention"), "data-group-id"},
                {QLatin1String("broadcast-mention"), "data-range"}};
            for (const auto &[kind, key] : kinds) {
                if (!html::elementHasClass(frame.node, kind))
                    continue;
                format.setForeground(m_look.mention);
                format.setBackground(m_look.mentionFill);
                format.setAnchor(true);
                format.setAnchorHref(QLatin1String(kMentionScheme) + QLatin1Char(':') + kind + QLatin1Char('/')
                                     + html::elementAttribute(frame.node, key));
            }
        } else if (tag == QLatin1String("emoji")) {
            QString shown = emojiFromCodePoints(html::elementAttribute(frame.node, "unicode"));
            if (shown.isEmpty())
                shown = QLatin1Char(':') + html::elementAttribute(frame.node, "name") + QLatin1Char(':');
            text(shown, format, true);
            return false;
        } else if (tag == QLatin1String("img") || tag == QLatin1String("icon") || tag == QLatin1String("serviceicon")
                   || tag == QLatin1String("footericon") || tag == QLatin1String("script")
                   || tag == QLatin1String("style") || tag == QLatin1String("head")) {
            return false;
        }
        return true;
    }

    void close(const Frame &frame)
    {
        if (frame.list && !m_lists.empty()) {
            m_lists.pop_back();
            newBlock();
        }
    }

    void text(QString value, const QTextCharFormat &format, bool keepSpaces)
    {
        if (keepSpaces) {
            if (value != QString(QChar::LineSeparator))
                value.replace(QLatin1Char('\n'), QChar::LineSeparator);
        } else {
            // Runs of white space read as one blank, none at the start of a line.
            QString collapsed;
            collapsed.reserve(value.size());
            bool blank = m_blockEmpty || m_lastBlank;
            for (const QChar c : value) {
                if (c.isSpace()) {
                    if (!blank)
                        collapsed += QLatin1Char(' ');
                    blank = true;
                } else {
                    collapsed += c;
                    blank = false;
                }
            }
            value = collapsed;
        }
        if (value.isEmpty())
            return;
        m_cursor.insertText(value, format);
        m_blockEmpty = false;
        m_lastBlank = value.back().isSpace();
    }

    QTextCursor m_cursor;
    BodyLook m_look;
    QTextCharFormat m_base;
    bool m_blockEmpty = true;
    bool m_lastBlank = false;
    std::vector<std::pair<QTextListFormat, QTextList *>> m_lists;
};

} // namespace

bool isOpenableChatLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("slack");
}

void renderMessageBody(QTextDocument &document, const QString &html, const BodyLook &look)
{
    document.clear();
    document.setDocumentMargin(0);
    const html::BoundedHtml parsed(html.toUtf8());
    BodyWriter writer(document, look);
    if (const GumboNode *body = parsed.body())
        writer.write(body);
}

} // namespace quorin::chat_ui
