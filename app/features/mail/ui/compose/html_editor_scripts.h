#pragma once

// The scripts the application evaluates in the editor page, and what it reads of the
// page's reports. Every value that goes into a script is written as a script string
// literal by one encoder, so no text can end the literal or change the script.

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

namespace quorin::mail_ui {

// A double-quoted script string whose value is exactly `text`: quotes, backslashes, line
// breaks and every other character are kept.
QString escapeForEditorScript(const QString &text);

namespace editor_script {
QString setText(const QString &html);
QString clearText();
QString pasteHtml(const QString &html);
QString execCommand(const QString &command, const std::optional<QString> &argument = std::nullopt);
QString focus();
QString blur();
QString insertPlainText(const QString &text);
QString selectedText();
QString selectAll();
QString fontSize(int size);
// The signature block replaced by `signatureHtml`, or emptied when none.
QString applySignature(const std::optional<QString> &signatureHtml);
QString caretRectangles();
// The link at the caret, kept for the next two: {"url", "text"} as JSON text.
QString linkAtCaret();
// `url` must be an address editorLinkAddress gave.
QString applyLink(const QString &url);
QString removeLink();
QString collapseSelectionToEnd();
} // namespace editor_script

// The toolbar's colour argument: six upper-case hexadecimal digits, no "#".
QString editorColorArgument(const QColor &color);

// The image element the toolbar pastes for a picked picture: its bytes as a data URL
// named by the file's extension, the file name as its data-filename; both escaped for an
// attribute.
QString editorImageHtml(const QString &fileName, const QByteArray &bytes);

// The address a link in a mail may point to, from what a person typed: a web address
// (http or https, with a host) or a mail address (mailto). Without a scheme, text with an
// "@" and no "/" is a mail address and anything else a web address over https. None for
// every other kind of address (scripts, data, files, other schemes) and for text that is
// no address.
std::optional<QString> editorLinkAddress(const QString &typed);

// What the toolbar shows of the page's report on the format at the caret.
struct EditorFormatState {
    bool bold = false, italic = false, underline = false;
    bool bulleted = false, numbered = false;
    std::array<bool, 4> align{}; // left, center, right, justify
    std::optional<QColor> fontColor;
    std::optional<QColor> backgroundColor;
    bool operator==(const EditorFormatState &) const = default;
};

// Reads one report; none when it is not of the page's form (a required list missing or
// too short, a font size that is no text, a colour that is no CSS colour).
std::optional<EditorFormatState> readFormatSettings(const QJsonObject &payload);

} // namespace quorin::mail_ui
