#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// How the composer's typed mentions are resolved: the first member whose display name,
// the first group whose handle, the first conversation whose name equals the text.
struct ComposerMentionLookups {
    std::function<std::optional<QString>(const QString &displayName)> memberId;
    std::function<std::optional<QString>(const QString &handle)> groupId;
    std::function<std::optional<QString>(const QString &name)> channelId;
};

// The composer's HTML as Slack rich text: the parts of each rich_text block to send, in
// order, and the plain-text fallback (the document's text).
struct ComposerRichText {
    QList<QJsonArray> blocks;
    QString fallbackText;
};

ComposerRichText composerHtmlToRichText(const QString &html, const ComposerMentionLookups &lookups);

} // namespace quorin
