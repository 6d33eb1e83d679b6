#pragma once

#include "app/features/chat/data/slack_workspace_entities.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorin::chat_ui {

// One inline span of flattened chat text for a rich-text label.
struct TextSpan {
    enum class Kind {
        // A text, styled or plain.
        text,
        // No text of its own: its children inherit its style.
        group,
        // A pressable label (its children) that opens `url`.
        link,
        // A filled rectangle holding its children in the code style.
        code,
    };
    enum class Style {
        plain,
        strikeItalic,
        bold,
        italic,
        code,
        linkLabel,
        // A mention of the signed-in user (the primary colour).
        mentionOfMe,
        // Any other resolved mention, channel reference or broadcast (the secondary colour).
        mention,
    };
    Kind kind = Kind::text;
    Style style = Style::plain;
    QString text;
    QList<TextSpan> children;
    // Links only: empty when the address may not be opened (only http, https and mailto are).
    QUrl url;
    bool operator==(const TextSpan &) const = default;
};

// Chat text flattened to plain text (asterisks, backticks, Markdown-style links, "@" and
// zero-width-space mentions) as inline spans. A mention resolves to the member, group or
// channel with the longest name that begins it, so «@Team Lead» is one mention even
// when «Team» is a member too.
QList<TextSpan> messageTextToSpans(const QString &text, const std::optional<QString> &channelId,
                                   const QList<MessageChannelEntity> &channels, const QList<MessageGroupEntity> &groups,
                                   const QList<MessageMemberEntity> &members);

// A printed span tree: plain texts quoted, styled ones prefixed by their style, groups,
// links and code with their children in brackets.
QString printSpans(const QList<TextSpan> &spans);

} // namespace quorin::chat_ui
