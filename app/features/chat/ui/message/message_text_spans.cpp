#include "app/features/chat/ui/message/message_text_spans.h"

#include "app/features/chat/data/message_accessors.h"

#include <QRegularExpression>

#include <array>

namespace quorin::chat_ui {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

struct Lookups {
    const std::optional<QString> &channelId;
    const QList<MessageChannelEntity> &channels;
    const QList<MessageGroupEntity> &groups;
    const QList<MessageMemberEntity> &members;
};

TextSpan plainSpan(const QString &text) { return TextSpan{TextSpan::Kind::text, TextSpan::Style::plain, text, {}, {}}; }

TextSpan styledSpan(const QString &text, TextSpan::Style style)
{
    return TextSpan{TextSpan::Kind::text, style, text, {}, {}};
}

void convert(const QString &text, int stage, const Lookups &lookups, QList<TextSpan> &out);

QList<TextSpan> nested(const QString &text, const Lookups &lookups)
{
    QList<TextSpan> spans;
    convert(text, 0, lookups, spans);
    if (spans.isEmpty())
        spans << plainSpan(QString());
    return spans;
}

QUrl openableUrl(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return QUrl();
    return url;
}

// The entry with the longest non-empty name that begins `name`, or -1.
template<typename T, typename NameOf>
qsizetype longestPrefix(const QList<T> &entries, const QString &name, NameOf nameOf)
{
    qsizetype best = -1;
    qsizetype bestLength = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::optional<QString> candidate = nameOf(entries.at(i));
        if (candidate && !candidate->isEmpty() && name.startsWith(*candidate) && candidate->size() > bestLength) {
            best = i;
            bestLength = candidate->size();
        }
    }
    return best;
}

void emitMention(const QRegularExpressionMatch &match, const Lookups &lookups, QList<TextSpan> &out)
{
    const QString matched = match.captured(0);
    // A channel reference's name is what follows its "#".
    QString name = match.hasCaptured(3) ? match.captured(3) : matched;
    name.remove(QLatin1Char('@'));
    name.remove(kZeroWidthSpace);
    std::optional<QString> me;
    for (const MessageChannelEntity &channel : lookups.channels) {
        if (lookups.channelId && channel.slackChannel && channel.slackChannel->id == lookups.channelId) {
            me = channel.meId;
            break;
        }
    }
    const auto withRest = [&](const QString &shown, TextSpan::Style style, const QStringList &removed) {
        out << styledSpan(shown, style);
        QString rest = matched;
        for (const QString &mention : removed)
            rest.remove(mention);
        if (!rest.isEmpty())
            out << plainSpan(rest);
    };
    const qsizetype member = longestPrefix(lookups.members, name, [](const MessageMemberEntity &m) { return memberDisplayName(m); });
    if (member >= 0) {
        const MessageMemberEntity &found = lookups.members.at(member);
        const QString shown = QLatin1Char('@') + *memberDisplayName(found);
        const bool mine = me && found.slackMember.id == me;
        withRest(shown, mine ? TextSpan::Style::mentionOfMe : TextSpan::Style::mention, {shown});
        return;
    }
    const qsizetype group = longestPrefix(lookups.groups, name, [](const MessageGroupEntity &g) { return g.slackGroup.handle; });
    if (group >= 0) {
        const MessageGroupEntity &found = lookups.groups.at(group);
        const QString shown = QLatin1Char('@') + *found.slackGroup.handle;
        const bool mine = me && found.users().value_or(QStringList()).contains(*me);
        withRest(shown, mine ? TextSpan::Style::mentionOfMe : TextSpan::Style::mention, {shown});
        return;
    }
    const qsizetype channel = longestPrefix(lookups.channels, name, [](const MessageChannelEntity &c) {
        return c.slackChannel ? c.slackChannel->name : std::nullopt;
    });
    if (channel >= 0) {
        const QString channelName = *lookups.channels.at(channel).slackChannel->name;
        // Referred to with either sign, the name is shown once, as the channel.
        withRest(QLatin1Char('#') + channelName, TextSpan::Style::mention,
                 {QLatin1Char('#') + channelName, QLatin1Char('@') + channelName});
        return;
    }
    for (const QLatin1String broadcast : {QLatin1String("here"), QLatin1String("channel")}) {
        if (name == broadcast) {
            const QString shown = QLatin1Char('@') + broadcast;
            withRest(shown, TextSpan::Style::mention, {shown});
            return;
        }
    }
    out << plainSpan(matched);
}

TextSpan spanOfMatch(int stage, const QRegularExpressionMatch &match, const Lookups &lookups)
{
    switch (stage) {
    case 0:
        return TextSpan{TextSpan::Kind::group, TextSpan::Style::strikeItalic, {}, nested(match.captured(1), lookups), {}};
    case 1:
        return TextSpan{TextSpan::Kind::link, TextSpan::Style::linkLabel, {}, nested(match.captured(1), lookups),
                        openableUrl(match.captured(2))};
    case 2:
        return TextSpan{TextSpan::Kind::group, TextSpan::Style::bold, {}, nested(match.captured(1), lookups), {}};
    case 3:
        return TextSpan{TextSpan::Kind::group, TextSpan::Style::italic, {}, nested(match.captured(1), lookups), {}};
    default:
        return TextSpan{TextSpan::Kind::code, TextSpan::Style::code, {}, nested(match.captured(1), lookups), {}};
    }
}

// Each stage hands on only the text after its last match: what it emitted as plain text
// is not looked at again.
void convert(const QString &text, int stage, const Lookups &lookups, QList<TextSpan> &out)
{
    static const std::array<QRegularExpression, 6> patterns{
        QRegularExpression(QStringLiteral("~_(.*?)_~")),
        QRegularExpression(QStringLiteral("\\[(.*?)\\]\\((.*?)\\)")),
        QRegularExpression(QStringLiteral("\\*\\*(.*?)\\*\\*")),
        QRegularExpression(QStringLiteral("\\*(.*?)\\*")),
        QRegularExpression(QStringLiteral("`(.*?)`")),
        QRegularExpression(QStringLiteral("@([^@\\n]+)|\u200B@([\\s\\S]*?)\u200B|\u200B#([\\s\\S]*?)\u200B")),
    };
    if (stage == static_cast<int>(patterns.size())) {
        if (!text.isEmpty())
            out << plainSpan(text);
        return;
    }
    qsizetype at = 0;
    for (auto it = patterns[static_cast<size_t>(stage)].globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > at)
            out << plainSpan(text.mid(at, match.capturedStart() - at));
        if (stage == 5)
            emitMention(match, lookups, out);
        else
            out << spanOfMatch(stage, match, lookups);
        at = match.capturedEnd();
    }
    convert(text.mid(at), stage + 1, lookups, out);
}

QString styleName(TextSpan::Style style)
{
    switch (style) {
    case TextSpan::Style::plain:
        return QString();
    case TextSpan::Style::strikeItalic:
        return QStringLiteral("strike-italic");
    case TextSpan::Style::bold:
        return QStringLiteral("bold");
    case TextSpan::Style::italic:
        return QStringLiteral("italic");
    case TextSpan::Style::code:
        return QStringLiteral("code");
    case TextSpan::Style::linkLabel:
        return QStringLiteral("link");
    case TextSpan::Style::mentionOfMe:
        return QStringLiteral("primary");
    case TextSpan::Style::mention:
        return QStringLiteral("secondary");
    }
    return QString();
}

} // namespace

QList<TextSpan> messageTextToSpans(const QString &text, const std::optional<QString> &channelId,
                                   const QList<MessageChannelEntity> &channels, const QList<MessageGroupEntity> &groups,
                                   const QList<MessageMemberEntity> &members)
{
    return nested(text, Lookups{channelId, channels, groups, members});
}

QString printSpans(const QList<TextSpan> &spans)
{
    QStringList printed;
    for (const TextSpan &span : spans) {
        switch (span.kind) {
        case TextSpan::Kind::text: {
            QString text = span.text;
            text.replace(kZeroWidthSpace, QStringLiteral("\\u200b"));
            text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            printed << styleName(span.style) + QLatin1Char('"') + text + QLatin1Char('"');
            break;
        }
        case TextSpan::Kind::group:
        case TextSpan::Kind::code:
            printed << styleName(span.style) + QLatin1Char('[') + printSpans(span.children) + QLatin1Char(']');
            break;
        case TextSpan::Kind::link:
            printed << QStringLiteral("link<") + span.url.toString() + QStringLiteral(">[") + printSpans(span.children)
                           + QLatin1Char(']');
            break;
        }
    }
    return printed.join(QLatin1Char(' '));
}

} // namespace quorin::chat_ui
