#include "app/features/chat/data/format/slack_mrkdwn.h"

#include "app/core/emoji/emoji_table.h"
#include "app/core/time/calendar_dates.h"
#include "app/features/chat/data/format/slack_markup_p.h"
#include "app/features/chat/data/format/slack_text_patterns_p.h"

#include <QDateTime>

#include <stdexcept>

namespace quorin {

using namespace slack_markup;
using namespace slack_text;

namespace {

constexpr int kUser = 1, kDateSeconds = 2, kDateFormat = 3, kDateFallback = 4, kCodeLinkUrl = 5, kCodeLinkLabel = 6,
              kEmoji = 7, kCode = 8;

// The date of a <!date^seconds^{format}|fallback> token, or nothing for another format
// or a time that no date can show.
std::optional<QString> formattedSlackDate(const QString &secondsText, const QString &format)
{
    bool ok = false;
    const qint64 seconds = secondsText.toLongLong(&ok);
    // ±8.64e15 ms around the epoch is the range of a date; a larger number shows the
    // token's fallback text.
    if (!ok || seconds > 8'640'000'000'000LL)
        return std::nullopt;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(seconds * 1000);
    if (format == QLatin1String("time"))
        return formatWithSkeleton(at, QStringLiteral("jm"));
    if (format == QLatin1String("date_short_pretty"))
        return formatWithSkeleton(at, QStringLiteral("MMMd"));
    if (format == QLatin1String("date_long_pretty")) {
        const int day = at.date().day();
        return formatWithSkeleton(at, QStringLiteral("EEEE")) + QStringLiteral(", ")
            + formatWithSkeleton(at, QStringLiteral("MMMM")) + QLatin1Char(' ') + QString::number(day)
            + ordinalSuffix(day);
    }
    return std::nullopt;
}

QString dateText(const QRegularExpressionMatch &match)
{
    const std::optional<QString> formatted = formattedSlackDate(match.captured(kDateSeconds), match.captured(kDateFormat));
    return formatted ? *formatted : match.captured(kDateFallback);
}

QString mentionTag(bool forEditing)
{
    return forEditing ? QStringLiteral("p") : QStringLiteral("span");
}

QString linkHtml(const QString &href, const QString &label)
{
    if (!isAllowedHref(href))
        return label;
    return QStringLiteral("<a href=\"") + href + QStringLiteral("\" class=\"link\">") + label + QStringLiteral("</a>");
}

QString tokenToHtml(const QRegularExpressionMatch &match, const SlackFormatLookups &lookups, bool forEditing)
{
    const QString tag = mentionTag(forEditing);
    if (has(match, kUser)) {
        const QString id = match.captured(kUser);
        const std::optional<QString> name = lookups.memberName ? lookups.memberName(id) : std::nullopt;
        return QLatin1Char('<') + tag + QStringLiteral(" class=\"user-mention\" data-user-id=\"") + pieceAttribute(id)
            + QStringLiteral("\">@") + (name ? escapeText(*name) : pieceText(id)) + QStringLiteral("</") + tag
            + QLatin1Char('>');
    }
    if (has(match, kDateSeconds) && has(match, kDateFormat) && has(match, kDateFallback)) {
        const std::optional<QString> formatted
            = formattedSlackDate(match.captured(kDateSeconds), match.captured(kDateFormat));
        return QLatin1Char(' ') + (formatted ? escapeText(*formatted) : pieceText(match.captured(kDateFallback)))
            + QLatin1Char(' ');
    }
    if (has(match, kCodeLinkUrl))
        return QStringLiteral("<code>")
            + linkHtml(pieceAttribute(match.captured(kCodeLinkUrl)), pieceText(match.captured(kCodeLinkLabel)))
            + QStringLiteral("</code>");
    if (has(match, kEmoji)) {
        const QString name = match.captured(kEmoji);
        if (const std::optional<SlackFormatLookups::CustomEmoji> custom
            = lookups.customEmoji ? lookups.customEmoji(name) : std::nullopt) {
            const QString src = custom->url && isAllowedSrc(*custom->url) ? escapeAttribute(*custom->url) : QStringLiteral("null");
            return QStringLiteral("<emoji class=\"emoji\" src=\"") + src + QStringLiteral("\" name=\"")
                + escapeAttribute(custom->name) + QStringLiteral("\"></emoji>");
        }
        const std::optional<emoji::EmojiEntry> entry = emoji::findEmoji(name);
        return QStringLiteral("<emoji class=\"emoji\" src=\"null\" name=\"")
            + (entry ? escapeAttribute(entry->name().toLower()) : QStringLiteral("null")) + QStringLiteral("\" unicode=\"")
            + (entry ? entry->codePoints().toLower() : QStringLiteral("null")) + QStringLiteral("\"></emoji>");
    }
    if (has(match, kCode))
        return QStringLiteral("<code>") + pieceText(match.captured(kCode)) + QStringLiteral("</code>");
    const QString whole = match.captured(0);
    if (whole == QLatin1String("<!channel>") || whole == QLatin1String("<!here>")) {
        const QString range = whole.mid(2, whole.size() - 3);
        return QLatin1Char('<') + tag + QStringLiteral(" class=\"broadcast-mention\" data-range=\"") + range
            + QStringLiteral("\">@") + range + QStringLiteral("</") + tag + QLatin1Char('>');
    }
    const QStringList parts = whole.split(QLatin1Char('|'));
    QString address = parts.at(0);
    address.remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QChar(kMarkupOpen)).remove(QChar(kMarkupClose));
    QString label = parts.size() > 1 ? parts.at(1) : address;
    label.remove(QLatin1Char('>')).remove(QChar(kMarkupClose));
    return linkHtml(pieceAttribute(address), pieceText(label));
}

// A user mention as text: the member's name, else the user group's handle, else the id.
QString mentionText(const QString &id, const SlackFormatLookups &lookups)
{
    if (const std::optional<QString> name = lookups.memberName ? lookups.memberName(id) : std::nullopt)
        return QLatin1Char('@') + *name;
    if (const std::optional<QString> handle = lookups.groupHandle ? lookups.groupHandle(id) : std::nullopt)
        return QLatin1Char('@') + *handle;
    return QLatin1Char('@') + id;
}

// The token pass over a text whose only possible tokens are user mentions: no ":" (every
// address and emoji has one), no backquote, and every "<" opening "<@". A mention then
// runs from "<@" to the first ">" after at least one character, as the pattern's does.
// None for any other text, which the pattern reads.
std::optional<QString> mentionsOnlyToText(const QString &text, const SlackFormatLookups &lookups)
{
    if (text.contains(QLatin1Char(':')) || text.contains(QLatin1Char('`')))
        return std::nullopt;
    qsizetype open = text.indexOf(QLatin1Char('<'));
    if (open < 0)
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype last = 0;
    while (open >= 0) {
        if (open + 1 >= text.size() || text.at(open + 1) != QLatin1Char('@'))
            return std::nullopt;
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 2);
        if (close < 0)
            break; // nothing after can close a token either
        if (close == open + 2) {
            open = text.indexOf(QLatin1Char('<'), open + 1); // "<@>" is text
            continue;
        }
        out += QStringView(text).mid(last, open - last);
        out += mentionText(text.mid(open + 2, close - open - 2), lookups);
        last = close + 1;
        open = text.indexOf(QLatin1Char('<'), last);
    }
    out += QStringView(text).mid(last);
    return out;
}

QString tokenToText(const QRegularExpressionMatch &match, const SlackFormatLookups &lookups)
{
    if (has(match, kUser))
        return mentionText(match.captured(kUser), lookups);
    if (has(match, kDateSeconds) && has(match, kDateFormat) && has(match, kDateFallback))
        return QLatin1Char(' ') + dateText(match) + QLatin1Char(' ');
    const QString whole = match.captured(0);
    if (whole == QLatin1String("<!channel>"))
        return QStringLiteral("@channel");
    if (whole == QLatin1String("<!here>"))
        return QStringLiteral("@here");
    if (has(match, kCodeLinkUrl))
        return QLatin1Char('`') + match.captured(kCodeLinkLabel) + QLatin1Char('`');
    if (has(match, kEmoji)) {
        const QString name = match.captured(kEmoji);
        const std::optional<emoji::EmojiEntry> entry = emoji::findEmoji(name);
        return entry ? entry->character() : name;
    }
    if (has(match, kCode))
        return QLatin1Char('`') + match.captured(kCode) + QLatin1Char('`');
    const qsizetype bar = whole.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        QString address = whole;
        return address.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    }
    QString label = whole.mid(bar + 1).section(QLatin1Char('|'), 0, 0);
    return label.remove(QLatin1Char('>'));
}

QString wrapGroup(const QString &text, const QRegularExpression &pattern, QLatin1String element)
{
    const QString open = QChar(kMarkupOpen) + element + QChar(kMarkupClose);
    const QString close = QChar(kMarkupOpen) + QLatin1Char('/') + element + QChar(kMarkupClose);
    return replaceAll(text, pattern, [&](const QRegularExpressionMatch &match) -> QString {
        return open + match.captured(1) + close;
    });
}

// Text between tokens: Slack's brackets become entities, the formatting stage's stand-ins
// become the brackets of its elements.
void appendBetweenTokens(QString &out, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case kMarkupOpen:
            out += QLatin1Char('<');
            break;
        case kMarkupClose:
            out += QLatin1Char('>');
            break;
        default:
            out += c;
        }
    }
}

const QRegularExpression &keptStandInPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\x{E002}([0-9]+)\\x{E003}"));
    return pattern;
}

// A name the emoji token turns into a picture or a character.
bool isKnownEmoji(const QString &name, const SlackFormatLookups &lookups)
{
    return (lookups.customEmoji && lookups.customEmoji(name)) || emoji::findEmoji(name);
}

} // namespace

QString mrkdwnToHtml(const QString &text, const SlackFormatLookups &lookups, bool forEditing, bool unpadded)
{
    QString marked = text;
    for (const char16_t standIn : {kMarkupOpen, kMarkupClose, kDateOpen, kDateClose})
        if (marked.contains(QChar(standIn)))
            marked.replace(QChar(standIn), QChar::ReplacementCharacter);
    // Dates, bracketed addresses and known emoji sit out the formatting patterns: a date's
    // format name ("date_short_pretty"), an address or an emoji name with two underscores
    // ("slightly_smiling_face") would otherwise lose them to an emphasis and never be read.
    QStringList kept;
    const bool mayKeep = marked.contains(QLatin1String("<!date^")) || marked.contains(QLatin1String("<http"))
        || marked.contains(QLatin1String("<mailto:")) || marked.contains(QLatin1String("<slack://"))
        || marked.count(QLatin1Char(':')) >= 2;
    if (mayKeep)
        marked = replaceAll(marked, wholeTokenPattern(), [&](const QRegularExpressionMatch &match) -> QString {
            if (has(match, 3) && !isKnownEmoji(match.captured(3), lookups))
                return match.captured(0);
            kept.append(match.captured(0));
            return QChar(kDateOpen) + QString::number(kept.size() - 1) + QChar(kDateClose);
        });
    // Each pattern runs only where its first character occurs.
    if (marked.contains(QLatin1String("&gt;")))
        marked = wrapGroup(marked, quotePattern(), QLatin1String("blockquote"));
    if (marked.contains(QLatin1Char('~')))
        marked = wrapGroup(marked, strikePattern(), QLatin1String("del"));
    if (marked.contains(QLatin1Char('_')))
        marked = wrapGroup(marked, emphasisPattern(), QLatin1String("em"));
    if (marked.contains(QLatin1Char('*')))
        marked = wrapGroup(marked, strongPattern(), QLatin1String("strong"));
    if (!kept.isEmpty())
        marked = replaceAll(marked, keptStandInPattern(), [&kept](const QRegularExpressionMatch &match) -> QString {
            return kept.value(match.captured(1).toInt());
        });

    QString html;
    html.reserve(marked.size() + 64);
    qsizetype last = 0;
    // Every token begins with "<", ":", "`" or an address's "h" (or a bracket stand-in).
    const bool mayHaveTokens = marked.contains(QLatin1Char('<')) || marked.contains(QLatin1Char(':'))
        || marked.contains(QLatin1Char('`')) || marked.contains(QChar(kMarkupOpen));
    if (mayHaveTokens) {
        QRegularExpressionMatchIterator matches = markupTokenPattern().globalMatch(marked);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            appendBetweenTokens(html, QStringView(marked).mid(last, match.capturedStart() - last));
            html += tokenToHtml(match, lookups, forEditing);
            last = match.capturedEnd();
        }
    }
    appendBetweenTokens(html, QStringView(marked).mid(last));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    if (!unpadded)
        return QStringLiteral("<span style=\"padding-right: 18px;\">") + html + QStringLiteral("</span>");
    return html;
}

QString mrkdwnToMarkdown(const QString &text, const SlackFormatLookups &lookups)
{
    // Each pattern is matched only where it can: a quote begins with "&gt;"; a text whose
    // tokens can only be user mentions is read without the token pattern.
    const QString quoted = !text.contains(QLatin1Char('&')) || !text.contains(QLatin1String("&gt;"))
        ? text
        : replaceAll(text, quotePattern(), [](const QRegularExpressionMatch &match) -> QString {
              return QStringLiteral("> ") + match.captured(1);
          });
    if (std::optional<QString> mentioned = mentionsOnlyToText(quoted, lookups))
        return *std::move(mentioned);
    return replaceAll(quoted, tokenPattern(), [&](const QRegularExpressionMatch &match) -> QString {
        return tokenToText(match, lookups);
    });
}

QString ordinalSuffix(int day)
{
    if (day < 1 || day > 31)
        throw std::invalid_argument("Invalid day of the month");
    if (day >= 11 && day <= 13)
        return QStringLiteral("th");
    switch (day % 10) {
    case 1:
        return QStringLiteral("st");
    case 2:
        return QStringLiteral("nd");
    case 3:
        return QStringLiteral("rd");
    default:
        return QStringLiteral("th");
    }
}

} // namespace quorin
