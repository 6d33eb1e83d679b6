#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QUrl>

class QTextDocument;

namespace quorin::chat_ui {

// How a message body looks: the fonts and colours of the theme.
struct BodyLook {
    QFont font;
    QColor text;
    QColor link;
    QColor mention;
    QColor mentionFill;
    QColor codeFill;
    QColor quoteBar;
};

// Links in a message open only with these schemes: the web, mail, and the chat
// service's own app.
bool isOpenableChatLink(const QUrl &url);

// Anchors of mentions in the rendered document: "quorin-mention:user/U123" and the like.
inline constexpr char kMentionScheme[] = "quorin-mention";

// The message view's HTML (from the message converters) as a document: only the elements
// a message body uses (paragraphs, breaks, emphasis, code, quotes, lists, links,
// mentions, emoji) are taken; anything else gives its text only. The tree is walked
// without recursion and links keep only the schemes above.
void renderMessageBody(QTextDocument &document, const QString &html, const BodyLook &look);

} // namespace quorin::chat_ui
