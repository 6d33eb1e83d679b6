#pragma once

#include "app/features/chat/data/format/slack_format_lookups.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

namespace quorin {

// The parts of a rich_text or context block (raw objects, styles already flags) as the
// HTML of the message view. Each part converts under its own guard: one that does not
// read is logged and skipped, keeping what it had written.
QString richTextBlockToHtml(const QJsonArray &elements, const SlackFormatLookups &lookups, bool forEditing);
// One inline element; `single` marks an emoji that stands alone in its section.
QString richTextElementsToHtml(const QJsonValue &element, const SlackFormatLookups &lookups, bool forEditing,
                               bool single);

// The same parts as plain text with Slack's markers ("*bold*", "• " items, "> " quotes).
QString richTextBlockToMrkdwn(const QJsonArray &elements, const SlackFormatLookups &lookups);
QString richTextElementsToMrkdwn(const QJsonValue &element, const SlackFormatLookups &lookups);

// Exactly one element is an emoji and the others read as blank text.
bool isSingleEmojiSection(const QJsonArray &elements, const SlackFormatLookups &lookups);

} // namespace quorin
