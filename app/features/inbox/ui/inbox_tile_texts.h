#pragma once

// The texts an inbox row shows and the slots its chips propose, from dates and texts
// alone: day labels, the source line's time, the date chip, the marked snippet and the
// search highlight.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorin::inbox_ui {

// "9:05 AM" (or "Today" with todayAsWord), "Yesterday", "Tomorrow", the weekday within
// the next week, "Mar 3" in this year, "Mar 3, 2025" otherwise. Yesterday and tomorrow
// are the days holding the instants 24 hours before and after now.
QString relativeDayLabel(const QDateTime &date, bool todayAsWord, const QDateTime &now);

// The time of a row's source lines: one time, or "first – second" when they differ.
QString sourceTimeLabel(const QDateTime &first, const QDateTime &second, bool searchMode, const QDateTime &now);

// "h:mm a" with the locale's narrow space replaced by a plain one.
QString clockTime(const QDateTime &date);

struct SuggestedDate {
    std::optional<QDateTime> targetDate;
    bool isAsap = false;
    bool isDateOnly = false;
    std::optional<qint64> durationMinutes;
};

// "ASAP", the day label, or "Tomorrow, 3 PM, 30 min slot".
QString dateChipText(const SuggestedDate &suggestion, const QDateTime &now);

struct SuggestedSlot {
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    bool operator==(const SuggestedSlot &) const = default;
};

// The slot a chip proposes: the reason chip starts at the target date, else at the next
// quarter hour for ASAP, else at the start of today; the date chip at the target date.
SuggestedSlot suggestedSlot(const SuggestedDate &suggestion, bool forDateChip, std::optional<qint64> userDefaultMinutes,
                            const QDateTime &now);

// The next multiple of 15 minutes since the epoch; a time on a boundary moves a full 15.
QDateTime nextQuarterHour(const QDateTime &now);

struct TextRun {
    QString text;
    bool highlighted = false;
    bool operator==(const TextRun &) const = default;
};

// The label cut at every case-insensitive literal match of `query`.
QList<TextRun> highlightRuns(const QString &label, const std::optional<QString> &query);

// The title, or its first 120 UTF-16 units followed by "...".
QString titlePreview(const QString &title);

// Every run of whitespace replaced by two spaces.
QString spacedWhitespace(const QString &text);

// The description around the passage the suggestion quoted, or none when the passage is
// empty or not in the description: "..." + 30 characters, the passage, 30 characters + "...".
std::optional<QList<TextRun>> markedSnippet(const QString &description, const std::optional<QString> &reasonedBody);

} // namespace quorin::inbox_ui
