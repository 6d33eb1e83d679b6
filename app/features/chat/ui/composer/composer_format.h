#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextFormat>

class QTextCursor;
class QTextDocument;
class QTextBlock;
class QTextEdit;

namespace quorin::chat_ui {

// The eight formats of the composer's toolbar, in its order.
enum class ComposerFormat { bold, italic, strike, inlineCode, numberedList, bulletList, codeBlock, quote };

// A code block and a quote are block properties of the composer's document; inline code is
// a property of the characters (each drawn in a shaded monospace run).
inline constexpr int kCodeBlockProperty = QTextFormat::UserProperty + 1;
inline constexpr int kQuoteProperty = QTextFormat::UserProperty + 2;
inline constexpr int kInlineCodeProperty = QTextFormat::UserProperty + 3;
// How far quoted and code lines stand in from the editor's left edge.
inline constexpr double kBlockInset = 10;

bool isBlockFormat(ComposerFormat format);
// Whether the format holds where the caret is (or over the selection's start).
bool formatActive(const QTextEdit &edit, ComposerFormat format);
// Turns the format on or off: over the selection, else for what is typed next (character
// formats) or for the caret's lines (block formats).
void toggleFormat(QTextEdit &edit, ComposerFormat format);
// Moves the selected lines (the caret's line without a selection) one level in (`step` 1)
// or out (-1); list lines change their list's level.
void indentLines(QTextEdit &edit, int step);
// Whether the caret's line is in any of the four block formats.
bool inAnyBlockFormat(const QTextEdit &edit);

// The document as the HTML the send flows take: consecutive plain lines one paragraph
// (lines joined by line breaks), lists as nested "ol"/"ul" with their items, a code
// block as "pre", a quote as "blockquote", and bold, italic, strike and inline code as
// "strong", "em", "del" and "code". The empty document is "<p><br/></p>".
QString composerDocumentHtml(const QTextDocument &document);

// The ids of what a loaded message mentions, by kind.
struct LoadedMentions {
    QStringList memberIds;
    QStringList groupIds;
    QStringList channelIds;
};

// Loads the HTML of a message (as the converters write it for editing, or as
// composerDocumentHtml writes it for drafts) into `document`: paragraphs, breaks, lists,
// code blocks, quotes, the four character formats, links as their text, and each mention
// element in the composer's mention form (U+200B, "@" or "#", the label, U+200B), whose
// targets are returned. Everything else gives its text.
LoadedMentions loadComposerHtml(QTextDocument &document, const QString &html);

} // namespace quorin::chat_ui
