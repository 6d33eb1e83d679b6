#pragma once

// The editor page as the editor web view loads it: the page built into the program's
// resources with the application's style block put before its "</head>", and the blank
// document of the hidden warm-up editor.

#include <QByteArray>
#include <QString>

namespace quorin::mail_ui {

// The page's path in the program's resources.
inline constexpr char kEditorPageResource[] = ":/assets/html_editor/summernote-no-plugins.html";

// The page as built; empty when the resources do not hold it.
QByteArray editorPageTemplate();
// The one style element of the editor: fonts, sizes and the light and dark colours.
QString editorStyleBlock();
// `page` with the style block before its first "</head>" (unchanged without one).
QByteArray withEditorStyle(const QByteArray &page);
// The page to serve: the template with the style block.
QByteArray assembledEditorPage();
// The styled empty document shown while the editor holds "about:blank".
QByteArray blankEditorDocument();

} // namespace quorin::mail_ui
