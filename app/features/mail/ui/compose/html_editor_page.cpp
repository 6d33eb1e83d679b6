/*
 * Assembles the HTML documents the editor view loads, as UTF-8 bytes. colorBlock writes the rules
 * that depend on a colour set, and editorStyleBlock joins its light and dark results with the
 * fixed rules into one style element. That element goes into the head of the resource page or of
 * the blank document, so both look alike. Nothing is cached: each call reads the resource and
 * builds the style again.
 */
#include "app/features/mail/ui/compose/html_editor_page.h"

#include "app/core/colors.h"
#include "app/features/mail/ui/mail_selection_color.h"

#include <QFile>

namespace quorin::mail_ui {

namespace {

// The values go into the style sheet as they stand, so each must be a complete CSS colour such as
// "#4dc1f7". Both sets are filled by position, so changing the order of the fields would silently
// swap colours.
struct EditorColors {
    QString selection, accent, background, text, placeholder;
};

// Rules for one colour set, without a media query of their own; the caller wraps them. The
// !important marks let them win over ordinary rules of the page's style sheets.
QString colorBlock(const EditorColors &c)
{
    return QStringLiteral("::selection{background:") + c.selection + QStringLiteral(";}") +
           QStringLiteral("body,.note-editing-area,.note-status-output,.note-codable,.note-modal-content,input{background:") +
           c.background + QStringLiteral("!important;}body{caret-color:") + c.accent + QStringLiteral(";}") +
           QStringLiteral(".panel-heading,.note-toolbar,.note-statusbar{background:#343434!important;}") +
           QStringLiteral("input,select,textarea,.note-editable,[class^=note-icon-],.caseConverter-toggle,button>span,"
                          "button>i,textarea:focus,input:focus,span,label,.note-status-output{color:") +
           c.text + QStringLiteral("!important;}") + QStringLiteral(".note-btn:not(.note-color-btn){background:") +
           c.background + QStringLiteral(";}") + QStringLiteral(".note-placeholder{color:") + c.placeholder +
           QStringLiteral(";}") + QStringLiteral(".note-control-selection{border:1px solid ") + c.accent +
           QStringLiteral(";display:none;}") +
           QStringLiteral(".note-control-selection>div{width:7px;height:7px;border:1px solid ") + c.accent +
           QStringLiteral(";}") + QStringLiteral(".note-control-selection .note-control-sizing{background:") + c.accent +
           QStringLiteral(";}") + QStringLiteral(".note-control-selection .note-control-selection-bg{width:100%;height:100%;background:") +
           c.accent + QStringLiteral(";opacity:0.3;}") +
           QStringLiteral(".note-control-selection .note-control-selection-info{right:0;bottom:0;padding:5px;margin:5px;"
                          "color:#fff;background:") +
           c.accent + QStringLiteral(";font-size:12px;border-radius:5px;opacity:0.7;}");
}

} // namespace

QByteArray editorPageTemplate()
{
    QFile file(QString::fromLatin1(kEditorPageResource));
    // An empty result passes through withEditorStyle unchanged, since it has no "</head>", so
    // assembledEditorPage() is empty as well.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString editorStyleBlock()
{
    // The selection colour comes from the mail view's own function, so selected text looks the
    // same in both places; the other colours are fixed here.
    const EditorColors light{colorToHex(mailSelectionColor(false)), QStringLiteral("#4dc1f7"), QStringLiteral("#ebebed"),
                             QStringLiteral("#000000"), QStringLiteral("#636365")};
    const EditorColors dark{colorToHex(mailSelectionColor(true)), QStringLiteral("#40bbed"), QStringLiteral("#2c2c2e"),
                            QStringLiteral("#ffffff"), QStringLiteral("#8e8e93")};
    // Both schemes are in every page and the media queries choose between them, so a change of
    // scheme needs no reload.
    return QStringLiteral("<style>") +
           QStringLiteral(":root{--ui-sans:\"Segoe UI Variable\",\"Segoe UI\",system-ui,-apple-system,Arial,sans-serif;"
                          "--ui-kr:\"Pretendard Variable\",\"Noto Sans KR\",\"Malgun Gothic\",sans-serif;}"
                          "body{font-family:var(--ui-sans),var(--ui-kr);}.copy,.nav,.label{font-weight:500;}"
                          "h1,h2,p,h6{margin:0 0 4px!important;}h1{font-size:32px!important;}h2{font-size:18px!important;}"
                          "p{font-size:13px!important;}h6{font-size:10px!important;}"
                          ".note-btn:focus,.note-btn:active,.note-btn.active{background:#343434!important;}"
                          ".note-placeholder,.note-editable{font-size:13px;line-height:1.2;}"
                          ".note-control-selection>div{position:absolute;}"
                          ".note-control-nw{top:-5px;left:-5px;}.note-control-ne{top:-5px;right:-5px;}"
                          ".note-control-sw{bottom:-5px;left:-5px;}.note-control-se{bottom:-5px;right:-5px;}"
                          ".note-control-se:not(.note-control-holder){cursor:se-resize;}") +
           QStringLiteral("@media (prefers-color-scheme: light){") + colorBlock(light) + QStringLiteral("}") +
           QStringLiteral("@media (prefers-color-scheme: dark){") + colorBlock(dark) + QStringLiteral("}") +
           QStringLiteral("</style>");
}

QByteArray withEditorStyle(const QByteArray &page)
{
    // The search is case-sensitive. In "<head></head>" it gives 6, so the style lands between the
    // tags and after the page's own head styles, where it wins over rules of equal weight.
    const qsizetype head = page.indexOf("</head>");
    if (head < 0)
        return page;
    QByteArray assembled = page;
    assembled.insert(head, editorStyleBlock().toUtf8());
    return assembled;
}

QByteArray assembledEditorPage()
{
    return withEditorStyle(editorPageTemplate());
}

// Holds no script, hence no quorinSetUp to call; HtmlEditor::setUp returns early for this
// document.
QByteArray blankEditorDocument()
{
    return QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + editorStyleBlock().toUtf8() +
           QByteArray("</head><body></body></html>");
}

} // namespace quorin::mail_ui
