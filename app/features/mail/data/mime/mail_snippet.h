#pragma once

#include <QString>

namespace quorin {

inline constexpr int kMailSnippetLength = 160;

// The short plain text a list shows for a mail, from its HTML body: quoted replies,
// signatures, scripts and page furniture left out, reply header lines and ">" lines
// dropped, blanks and line breaks folded, at most 160 characters.
QString mailSnippetFromHtml(const QString &html);

// `text` cut to at most 160 characters: after the last whole sentence when that keeps
// at least 96, else after the last whole word with "…" when that keeps at least 80,
// else 159 characters and "…".
QString truncateAtSentence(const QString &text);

// The whole text of an HTML body as it reads (scripts and styles left out), character
// references decoded, whitespace runs folded to one space, trimmed.
QString htmlPreviewText(const QString &html);

// Character references ("&amp;", "&#8217;", "&eacute;") in plain text replaced by their
// characters; nothing else changes.
QString decodeHtmlEntities(const QString &text);

} // namespace quorin
