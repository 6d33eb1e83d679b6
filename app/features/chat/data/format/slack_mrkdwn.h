#pragma once

#include "app/features/chat/data/format/slack_format_lookups.h"

#include <QString>

namespace quorin {

// Slack's mrkdwn (with its "&amp;", "&lt;", "&gt;" escapes and its <…> tokens) as the HTML
// of the message view. `forEditing` writes mentions as paragraphs for the composer; a
// padded text (unpadded false) is wrapped in a span that leaves a gap after it.
QString mrkdwnToHtml(const QString &text, const SlackFormatLookups &lookups, bool forEditing, bool unpadded = true);

// Slack's mrkdwn as plain text with light markdown: quotes as "> ", mentions by name,
// links by label, emoji as characters, code in backquotes; bold, italic and strike keep
// Slack's markers.
QString mrkdwnToMarkdown(const QString &text, const SlackFormatLookups &lookups);

// The English ordinal suffix of a day of the month: "st", "nd", "rd", "th". Throws
// std::invalid_argument("Invalid day of the month") outside 1 to 31.
QString ordinalSuffix(int day);

} // namespace quorin
