/*
 * Builds the script texts that run in the editor page and reads the page's format reports back
 * into C++ values. Text from callers becomes a quoted literal in escapeForEditorScript before it
 * joins a script. The colour, image and link helpers prepare arguments that the toolbar then sends
 * through these builders. Nothing here keeps state or runs a script; the quorin functions, the
 * element ids and the class names used must exist in the page under the same names.
 */
#include "app/features/mail/ui/compose/html_editor_scripts.h"

#include "app/core/colors.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace quorin::mail_ui {

namespace {

// HtmlEditor::restart spells the same element id in its own script, so the two must change
// together.
const QString kEditor = QStringLiteral("$('#summernote-2')");

QString attributeText(const QString &text)
{
    // toHtmlEscaped covers <, >, & and the double quote but not the single quote, so the result
    // belongs in double-quoted attributes.
    return text.toHtmlEscaped();
}

// A list of at least `size` entries, each true, false or null (false).
template <std::size_t N>
std::optional<std::array<bool, N>> flags(const QJsonObject &payload, const QString &key)
{
    const QJsonValue value = payload.value(key);
    // Entries past N are ignored: a list of five read with N = 4 gives its first four. A single
    // entry of another kind rejects the whole list.
    if (!value.isArray() || value.toArray().size() < qsizetype(N))
        return std::nullopt;
    std::array<bool, N> read{};
    const QJsonArray list = value.toArray();
    for (std::size_t i = 0; i < N; ++i) {
        const QJsonValue entry = list.at(qsizetype(i));
        if (!entry.isBool() && !entry.isNull())
            return std::nullopt;
        read[i] = entry.toBool(false);
    }
    return read;
}

} // namespace

QString escapeForEditorScript(const QString &text)
{
    // A JSON string is a script string; the array keeps QJsonDocument writing one value.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Cuts the array's brackets: a"b is written as ["a\"b"], and what remains is "a\"b" with its
    // outer quotes, so callers add none.
    QString literal = QString::fromUtf8(json.mid(1, json.size() - 2));
    // Valid in JSON, but line terminators in older script engines.
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

namespace editor_script {

// Replaces the whole content, unlike pasteHtml, which inserts at the caret.
QString setText(const QString &html)
{
    return kEditor + QStringLiteral(".summernote('code', ") + escapeForEditorScript(html) + QStringLiteral(");");
}

QString clearText()
{
    return kEditor + QStringLiteral(".summernote('code', '');");
}

QString pasteHtml(const QString &html)
{
    return kEditor + QStringLiteral(".summernote('pasteHTML', ") + escapeForEditorScript(html) + QStringLiteral(");");
}

QString execCommand(const QString &command, const std::optional<QString> &argument)
{
    // Commands that make blocks of lines keep the caret where it stood in the text (the
    // page's own helper); the others act at the caret as they are.
    static const QStringList blockCommands{QStringLiteral("insertOrderedList"), QStringLiteral("insertUnorderedList"),
                                           QStringLiteral("indent"),            QStringLiteral("outdent"),
                                           QStringLiteral("justifyLeft"),       QStringLiteral("justifyCenter"),
                                           QStringLiteral("justifyRight"),      QStringLiteral("justifyFull")};
    // The match is exact, so a name in other letter case would take the plain execCommand path
    // below.
    if (blockCommands.contains(command)) {
        QString script = QStringLiteral("quorinBlockCommand(") + escapeForEditorScript(command);
        if (argument)
            script += QStringLiteral(", ") + escapeForEditorScript(*argument);
        return script + QStringLiteral(");");
    }
    // The browser's call takes the command, a flag for its own dialog (false) and the value:
    // foreColor with FF0000 gives document.execCommand("foreColor", false, "FF0000");.
    QString script = QStringLiteral("document.execCommand(") + escapeForEditorScript(command) + QStringLiteral(", false");
    if (argument)
        script += QStringLiteral(", ") + escapeForEditorScript(*argument);
    return script + QStringLiteral(");");
}

QString focus()
{
    return kEditor + QStringLiteral(".summernote('focus');");
}

QString blur()
{
    return QStringLiteral("$('.note-editable').blur();");
}

// insertText enters the text as characters, so markup in it shows as typed and is not interpreted.
QString insertPlainText(const QString &text)
{
    return execCommand(QStringLiteral("insertText"), text);
}

// The fallback makes the answer an empty string when there is no selection object, which
// HtmlEditor::copySelectedText treats as nothing to copy.
QString selectedText()
{
    return QStringLiteral("window.getSelection()?.toString() ?? '';");
}

// Selects just the editable area and not the whole page. The focus comes first because taking it
// can move the selection; without such an area, as in the blank document, the script does nothing.
QString selectAll()
{
    return QStringLiteral("(function () { const area = document.getElementsByClassName('note-editable')[0];"
                          " if (!area) return; area.focus(); const range = document.createRange();"
                          " range.selectNodeContents(area); const selection = window.getSelection();"
                          " selection.removeAllRanges(); selection.addRange(range); })();");
}

QString fontSize(int size)
{
    // A whole number needs no quoting: 18 gives .summernote('fontSize', 18);.
    return kEditor + QStringLiteral(".summernote('fontSize', %1);").arg(size);
}

// The page decides between the cases when the script runs. An existing block gets the new content;
// a missing one is appended after two line breaks when there is a signature; with neither, the
// content is written back unchanged.
QString applySignature(const std::optional<QString> &signatureHtml)
{
    // No signature becomes an empty literal, so an existing block is emptied but stays in the mail
    // for the next signature to fill.
    const QString html = escapeForEditorScript(signatureHtml.value_or(QString()));
    const QString whenMissing = signatureHtml
        ? QString(kEditor + QStringLiteral(".summernote('code', ") + kEditor +
              QStringLiteral(".summernote('code') + '<br><br><div id=\"quorin_signature\">' + ") + html +
              QStringLiteral(" + '</div>');"))
        : QString(kEditor + QStringLiteral(".summernote('code', ") + kEditor + QStringLiteral(".summernote('code'));"));
    // Setting innerHTML changes the document behind Summernote's back, so the content is then read
    // and passed through its own setter.
    return QStringLiteral("(function () { const block = document.getElementById('quorin_signature');"
                          " if (block) { block.innerHTML = ") +
           html + QStringLiteral("; ") + kEditor + QStringLiteral(".summernote('code', ") + kEditor +
           QStringLiteral(".summernote('code')); return; } ") + whenMissing + QStringLiteral(" })();");
}

// Needs a selection with at least one range, because getRangeAt(0) throws in the page without one.
QString caretRectangles()
{
    return QStringLiteral("JSON.stringify(document.getSelection().getRangeAt(0).getClientRects());");
}

QString linkAtCaret()
{
    return QStringLiteral("quorinLinkAtCaret();");
}

QString applyLink(const QString &url)
{
    return QStringLiteral("quorinApplyLink(") + escapeForEditorScript(url) + QStringLiteral(");");
}

QString removeLink()
{
    return QStringLiteral("quorinRemoveLink();");
}

QString collapseSelectionToEnd()
{
    return QStringLiteral("window.getSelection().collapseToEnd();");
}

} // namespace editor_script

QString editorColorArgument(const QColor &color)
{
    // Two digits for each part, padded with zero: red 255, green 10, blue 0 gives "FF0A00". The
    // alpha value is left out.
    return QStringLiteral("%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString editorImageHtml(const QString &fileName, const QByteArray &bytes)
{
    const QString name = QFileInfo(fileName).fileName();
    // The last dot counts: "cat.photo.png" gives "png". A name without a dot serves as the
    // extension itself.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? name : name.mid(dot + 1);
    return QStringLiteral("<img src=\"data:image/") + attributeText(extension) + QStringLiteral(";base64,") +
           QString::fromLatin1(bytes.toBase64()) + QStringLiteral("\" data-filename=\"") + attributeText(name) +
           QStringLiteral("\" style=\"width: 50%\"/>");
}

std::optional<QString> editorLinkAddress(const QString &typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // A scheme is letters before a colon that is not a port's ("example.com:8080").
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d)"));
    if (!scheme.match(text).hasMatch()) {
        const bool mail = text.contains(QLatin1Char('@')) && !text.contains(QLatin1Char('/'));
        text.prepend(mail ? QStringLiteral("mailto:") : QStringLiteral("https://"));
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString kind = url.scheme().toLower();
    if (kind == QLatin1String("http") || kind == QLatin1String("https")) {
        if (url.host().isEmpty())
            return std::nullopt;
    } else if (kind == QLatin1String("mailto")) {
        // path() leaves out a query such as "?subject=x". There must be text on both sides of the
        // first "@", so "@example.com" and "anna@" are refused.
        const QString address = url.path();
        const qsizetype at = address.indexOf(QLatin1Char('@'));
        if (at <= 0 || at == address.size() - 1)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Fully encoded, so spaces and non-ASCII characters leave here in their escaped form.
    return url.toString(QUrl::FullyEncoded);
}

std::optional<EditorFormatState> readFormatSettings(const QJsonObject &payload)
{
    // The font size serves to recognise the report's form; EditorFormatState has no field for it.
    if (!payload.value(QStringLiteral("fontSize")).isString())
        return std::nullopt;
    const auto font = flags<3>(payload, QStringLiteral("font"));
    const auto paragraph = flags<2>(payload, QStringLiteral("paragraph"));
    const auto align = flags<4>(payload, QStringLiteral("align"));
    const QJsonValue color = payload.value(QStringLiteral("color"));
    if (!font || !paragraph || !align || !color.isArray() || color.toArray().size() < 2)
        return std::nullopt;
    EditorFormatState state;
    // Both entries are the browser's command values of the same kind ("rgb(r, g, b)").
    std::optional<QColor> colors[2];
    // Entry 0 is the font colour and entry 1 the background. Null or empty text leaves that colour
    // unset, while text that readCssColor cannot read rejects the whole report.
    for (int i = 0; i < 2; ++i) {
        const QJsonValue entry = color.toArray().at(i);
        if (!entry.isString() && !entry.isNull())
            return std::nullopt;
        const QString text = entry.toString().trimmed();
        if (text.isEmpty())
            continue;
        colors[i] = readCssColor(text);
        if (!colors[i])
            return std::nullopt;
        colors[i]->setAlpha(255);
    }
    state.fontColor = colors[0];
    state.backgroundColor = colors[1];
    // The positions are an agreement with the page: bold, italic, underline in "font", then
    // bulleted before numbered in "paragraph".
    state.bold = (*font)[0];
    state.italic = (*font)[1];
    state.underline = (*font)[2];
    state.bulleted = (*paragraph)[0];
    state.numbered = (*paragraph)[1];
    state.align = *align;
    return state;
}

} // namespace quorin::mail_ui
