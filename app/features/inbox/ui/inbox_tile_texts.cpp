/*
 * Turns dates, suggestions and texts into the strings, time slots and highlighted runs that an
 * inbox row shows. The current time comes in as a parameter, so results depend on the arguments
 * and the locale's formatting rather than on a clock read here. The day label is the shared base:
 * the search form of the source time and the date chip are both built on it. The snippet code
 * relies on the whitespace rule applied to the quoted passage, which the description has to follow
 * too.
 */
#include "app/features/inbox/ui/inbox_tile_texts.h"

#include "app/core/time/calendar_dates.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace quorin::inbox_ui {

namespace {

// Compares the calendar dates as each value reports them in its own time zone, so both should be
// in the same zone.
bool sameDay(const QDateTime &a, const QDateTime &b) { return a.date() == b.date(); }

// Formatted times can hold a narrow no-break space (U+202F) or a no-break space (U+00A0), for
// example before AM; both become an ordinary space.
QString plainSpaces(QString text)
{
    text.replace(QChar(0x202F), QLatin1Char(' '));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

} // namespace

QString clockTime(const QDateTime &date) { return plainSpaces(formatDatePattern(date, QStringLiteral("h:mm a"))); }

QString relativeDayLabel(const QDateTime &date, bool todayAsWord, const QDateTime &now)
{
    if (sameDay(date, now))
        return todayAsWord ? QStringLiteral("Today") : plainSpaces(formatWithSkeleton(date, QStringLiteral("jm")));
    if (sameDay(date, now.addSecs(-24 * 3600)))
        return QStringLiteral("Yesterday");
    if (sameDay(date, now.addSecs(24 * 3600)))
        return QStringLiteral("Tomorrow");
    // Midnight at the start of the day seven days ahead, so the weekday of today is not used for
    // next week. With now on March 4, March 10 still shows its weekday and March 11 shows as a
    // date.
    const QDateTime weekEnd(now.addSecs(7 * 24 * 3600).date().startOfDay());
    const QDateTime todayStart = now.date().startOfDay();
    // Today and tomorrow have returned above, and the lower bound keeps past days out, which
    // leaves the days two to six ahead.
    if (date < weekEnd && date > todayStart)
        return formatDatePattern(date, QStringLiteral("E"));
    if (date.date().year() == now.date().year())
        return plainSpaces(formatWithSkeleton(date, QStringLiteral("MMMd")));
    return plainSpaces(formatWithSkeleton(date, QStringLiteral("yMMMd")));
}

QString sourceTimeLabel(const QDateTime &first, const QDateTime &second, bool searchMode, const QDateTime &now)
{
    const auto text = [searchMode, &now](const QDateTime &date) {
        return searchMode ? relativeDayLabel(date, false, now) : clockTime(date);
    };
    const QString a = text(first);
    const QString b = text(second);
    // The texts are compared, not the instants: 9:05:10 and 9:05:50 show one time, and in search
    // mode two times of yesterday show one "Yesterday".
    return a == b ? a : a + QStringLiteral(" – ") + b;
}

QString dateChipText(const SuggestedDate &suggestion, const QDateTime &now)
{
    // ASAP wins even when a target date is set; without either the chip text is empty.
    if (suggestion.isAsap)
        return QStringLiteral("ASAP");
    if (!suggestion.targetDate)
        return {};
    const QDateTime &target = *suggestion.targetDate;
    const QString day = relativeDayLabel(target, true, now);
    if (suggestion.isDateOnly)
        return day;
    // The minutes are left out on the full hour: 15:00 gives "3 PM", 15:30 gives "3:30 PM".
    const QString time = plainSpaces(formatDatePattern(target, target.time().minute() != 0 ? QStringLiteral("h:mm a")
                                                                                          : QStringLiteral("h a")));
    QString text = day + QStringLiteral(", ") + time;
    if (suggestion.durationMinutes)
        text += QStringLiteral(", ") + QString::number(*suggestion.durationMinutes) + QStringLiteral(" min slot");
    return text;
}

QDateTime nextQuarterHour(const QDateTime &now)
{
    constexpr qint64 quarter = 15 * 60 * 1000;
    const qint64 ms = now.toMSecsSinceEpoch();
    // The division drops the part of the quarter already begun and the 1 moves past it: 10:07
    // gives 10:15.
    const qint64 next = (ms / quarter + 1) * quarter;
    return QDateTime::fromMSecsSinceEpoch(next, now.timeZone());
}

SuggestedSlot suggestedSlot(const SuggestedDate &suggestion, bool forDateChip, std::optional<qint64> userDefaultMinutes,
                            const QDateTime &now)
{
    SuggestedSlot slot;
    if (suggestion.targetDate)
        slot.start = *suggestion.targetDate;
    else if (!forDateChip && suggestion.isAsap)
        slot.start = nextQuarterHour(now);
    else
        slot.start = now.date().startOfDay();
    slot.isAllDay = suggestion.isDateOnly;
    // The suggestion's own length comes first, then the user's default, then 60 minutes. A 15:00
    // start with no length and a default of 30 ends at 15:30.
    const qint64 minutes = suggestion.durationMinutes.value_or(userDefaultMinutes.value_or(60));
    // An all-day slot has no length: its end equals its start.
    slot.end = suggestion.isDateOnly ? slot.start : slot.start.addSecs(minutes * 60);
    return slot;
}

QList<TextRun> highlightRuns(const QString &label, const std::optional<QString> &query)
{
    if (!query || query->isEmpty())
        return {{label, false}};
    // Escaping makes characters such as "." or "(" in the query match themselves instead of acting
    // as pattern syntax.
    const QRegularExpression pattern(QRegularExpression::escape(*query), QRegularExpression::CaseInsensitiveOption);
    QList<TextRun> runs;
    qsizetype at = 0;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(label);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Unmatched text before a match becomes a plain run, so the runs joined together give the
        // label back: "Tax form" with the query "tax" gives "Tax" highlighted and " form" plain.
        if (match.capturedStart() > at)
            runs.append({label.mid(at, match.capturedStart() - at), false});
        runs.append({match.captured(), true});
        at = match.capturedEnd();
    }
    if (at < label.size())
        runs.append({label.mid(at), false});
    return runs;
}

QString titlePreview(const QString &title)
{
    return title.size() <= 120 ? title : title.left(120) + QStringLiteral("...");
}

QString spacedWhitespace(const QString &text)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString out = text;
    out.replace(whitespace, QStringLiteral("  "));
    return out;
}

std::optional<QList<TextRun>> markedSnippet(const QString &description, const std::optional<QString> &reasonedBody)
{
    // A single space in the passage becomes two here, so "pay rent" is looked up as "pay  rent".
    // It is found only if the description went through the same spacing.
    const QString reasoned = spacedWhitespace(reasonedBody.value_or(QString())).trimmed();
    if (reasoned.isEmpty() || !description.contains(reasoned))
        return std::nullopt;
    QString before = description.left(description.indexOf(reasoned));
    QString after = description.mid(description.lastIndexOf(reasoned) + reasoned.size());
    if (before.size() > 30)
        before = QStringLiteral("...") + before.right(30);
    if (after.size() > 30)
        after = after.left(30) + QStringLiteral("...");
    // There are three runs in this order even when the text before or after the passage is empty.
    QList<TextRun> runs;
    runs.append({before, false});
    runs.append({reasoned, true});
    runs.append({after, false});
    return runs;
}

} // namespace quorin::inbox_ui
