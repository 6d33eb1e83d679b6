#pragma once

#include <QString>

namespace quorin::mail_ui {

// The page a message body is shown as: fonts, base size, paragraph padding, selection
// colour and sizing rules around the body, and in dark colours the body after its colour
// rewrite. Remote addresses of the body's links, images and styles ask for https.
QString mailHtmlDocument(const QString &bodyHtml, bool isDark, double contentWidth);

// `html` with "http://" turned into "https://" in the values of its tags' address
// attributes (and the url() references of their inline styles); text, comments and other
// attributes stay as written.
QString secureUrlAttributes(const QString &html);

// A number as page text: its shortest form, always with a fractional part (684.0, 523.5).
QString pageNumber(double value);

} // namespace quorin::mail_ui
