/*
 * Compares, moves and formats the calendar's date-times by their wall-clock reading. Arithmetic
 * that must not feel a change of UTC offset treats the reading as if it were UTC, where each day
 * has 24 hours, and formatting does the same with a GMT formatter. The formatting functions all
 * end in formatPattern, which keeps ICU formatters in a cache for each thread; formatWithSkeleton
 * first turns its skeleton into a pattern through a second cache.
 */
#include "app/core/time/calendar_dates.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <unordered_map>

namespace quorin {

using std::chrono::milliseconds;

milliseconds dstAwareDifference(const QDateTime &a, const QDateTime &b)
{
    const qint64 elapsed = a.msecsTo(b);
    // Noon to noon across a one-hour spring change: 23 hours elapsed plus 3600 seconds of offset
    // change gives 24 hours.
    return milliseconds(elapsed + qint64(b.offsetFromUtc() - a.offsetFromUtc()) * 1000);
}

QDateTime addWallClock(const QDateTime &from, milliseconds duration)
{
    const QDateTime local = from.toLocalTime();
    // The local reading is relabelled as UTC before the addition, so no offset change can stretch
    // or shorten it. Adding to the local value directly would move noon plus 24 hours to 13:00
    // across a spring change.
    const QDateTime reading = QDateTime(local.date(), local.time(), Qt::UTC).addMSecs(duration.count());
    return QDateTime(reading.date(), reading.time(), Qt::LocalTime);
}

qint64 wholeDays(milliseconds duration)
{
    // Minus 36 hours gives -1, not -2.
    return duration.count() / 86'400'000;
}

bool isSameDay(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (!a || !b)
        return !a && !b;
    // Equal instants count even when the two values carry different zones and so show different
    // dates.
    return *a == *b || a->date() == b->date();
}

bool isSameDateTimeToMinute(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (!a || !b)
        return !a && !b;
    if (*a == *b)
        return true;
    return a->date() == b->date() && a->time().hour() == b->time().hour() && a->time().minute() == b->time().minute();
}

QDateTime endOfDay(const QDateTime &d)
{
    // Milliseconds are zero, so a time of 23:59:59.500 lies after this end.
    return QDateTime(d.date(), QTime(23, 59, 59), Qt::LocalTime);
}

bool isSameOrBeforeDate(const QDateTime &limit, const QDateTime &d)
{
    return d.date() <= limit.date();
}

bool isSameOrAfterDate(const QDateTime &limit, const QDateTime &d)
{
    return d.date() >= limit.date();
}

bool isDateWithinRange(const QDateTime &a, const QDateTime &b, const std::optional<QDateTime> &d)
{
    if (!d)
        return false;
    // The bounds are ordered as instants first, so a view that runs backwards works too.
    const QDate first = qMin(a, b).date();
    const QDate last = qMax(a, b).date();
    return d->date() >= first && d->date() <= last;
}

int indexOfDateInView(const QList<QDateTime> &dates, const QDateTime &d)
{
    // Only the first and last entries are tested as bounds, so the list must be sorted by date. A
    // date inside them that the list skips falls through to the -1 below.
    if (dates.isEmpty() || !isDateWithinRange(dates.first(), dates.last(), d))
        return -1;
    for (int i = 0; i < dates.size(); ++i) {
        if (dates.at(i).date() == d.date())
            return i;
    }
    return -1;
}

int indexOfDateOnOrAfter(const QList<QDateTime> &dates, const QDateTime &d)
{
    // The upper limit is exclusive and one day past the last entry: with a last entry of 10 May
    // 00:00, 10 May 23:59 is still inside and 11 May 00:00 is not.
    if (dates.isEmpty() || d >= dates.last().addDays(1) || d < dates.first())
        return -1;
    for (int i = 0; i < dates.size(); ++i) {
        // The date test comes first because a midnight entry is not after a later time on its own
        // day.
        if (dates.at(i).date() == d.date() || dates.at(i) > d)
            return i;
    }
    return -1;
}

bool continuesFromBeforeRange(const QDateTime &start, const QDateTime &end, const QDateTime &rangeStart,
                              const QDateTime &rangeEnd)
{
    // The start is compared as an instant but the end by date, so an item ending later on the
    // range's last day still counts. Overlap is not checked here.
    return start < rangeStart && end.date() <= rangeEnd.date();
}

bool continuesPastRange(const QDateTime &start, const QDateTime &end, const QDateTime &rangeStart,
                        const QDateTime &rangeEnd)
{
    // The mirror case: the start goes by date and the end by instant. An item that overruns the
    // range by whole days on both sides satisfies neither test.
    return start.date() >= rangeStart.date() && end > rangeEnd;
}

QDateTime clampDate(const QDateTime &min, const QDateTime &max, const QDateTime &d)
{
    // The lower bound is tested first, so it wins if min lies after max. A bound is returned
    // whole, with its own time of day.
    if (d <= min)
        return min;
    if (d < max)
        return d;
    return max;
}

QDateTime previousMonthStart(const QDateTime &d)
{
    // Going to day 1 first keeps the month step exact, since addMonths shortens a day the target
    // month lacks, such as 31 to 28.
    const QDate first(d.date().year(), d.date().month(), 1);
    return QDateTime(first.addMonths(-1), QTime(0, 0), Qt::LocalTime);
}

QDateTime nextMonthStart(const QDateTime &d)
{
    const QDate first(d.date().year(), d.date().month(), 1);
    return QDateTime(first.addMonths(1), QTime(0, 0), Qt::LocalTime);
}

QDateTime lastDateOfMonth(const QDateTime &d)
{
    // The day before the next month's first is the last one, whatever the month's length or leap
    // year.
    return QDateTime(nextMonthStart(d).date().addDays(-1), QTime(0, 0), Qt::LocalTime);
}

namespace {

int isoWeeksInYear(int year)
{
    // 53 weeks when 1 January is a Thursday, or a Wednesday in a leap year.
    const int weekday = QDate(year, 1, 1).dayOfWeek();
    return weekday == 4 || (weekday == 3 && QDate::isLeapYear(year)) ? 53 : 52;
}

} // namespace

int weekNumberOf(const QDateTime &d)
{
    const int ordinal = d.date().dayOfYear();
    // ISO weeks belong to the year of their Thursday. Friday 1 January 2021 gives (1 - 5 + 10) / 7
    // = 0, so it falls in the last week of 2020, week 53. Tuesday 31 December 2024 gives 53 in a
    // year of 52 weeks, so it is week 1.
    const int week = (ordinal - d.date().dayOfWeek() + 10) / 7;
    if (week < 1)
        return isoWeeksInYear(d.date().year() - 1);
    if (week > isoWeeksInYear(d.date().year()))
        return 1;
    return week;
}

int minutesPerSlot(int intervalMinutes)
{
    constexpr int kDay = 1440;
    if (intervalMinutes > 0 && intervalMinutes <= kDay && kDay % intervalMinutes == 0)
        return intervalMinutes;
    if (intervalMinutes < 0 || intervalMinutes > kDay)
        return 60;
    // Rounds up to the next divisor of 1440, so the slots fill the day exactly: 25 becomes 30, 7
    // becomes 8, and 0 becomes 1.
    for (int m = intervalMinutes + 1; m <= kDay; ++m) {
        if (kDay % m == 0)
            return m;
    }
    return 60;
}

double timeToOffset(milliseconds timeOfDay, double minuteHeight)
{
    // Part minutes are dropped: 9:30:45 at a height of 2 per minute gives 570 * 2 = 1140. Negative
    // times stay at the top.
    const qint64 minutes = timeOfDay.count() / 60'000;
    return minutes <= 0 ? 0.0 : double(minutes) * minuteHeight;
}

namespace {

// The wall reading of `d`, formatted by a formatter whose zone is GMT: the text shows
// the reading whatever the machine's zone.
QString formatReading(const QDateTime &d, icu::DateFormat &format)
{
    // The formatter takes ownership of the zone, so it must not be deleted here.
    format.adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
    const QDateTime reading(d.date(), d.time(), Qt::UTC);
    icu::UnicodeString out;
    format.format(static_cast<UDate>(reading.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

// Making an ICU formatter or pattern generator costs far more than formatting with one
// (a list of many dated rows spent nearly all its time there), so each thread keeps those
// it made, by locale and pattern; the few patterns of the program keep the caches small.
constexpr qsizetype kMaxCachedFormats = 64;

QString cacheKey(const icu::Locale &locale, const QString &text)
{
    // The line break keeps locale and text apart, so two different pairs cannot run together into
    // one key.
    return QString::fromLatin1(locale.getName()) + QLatin1Char('\n') + text;
}

QString formatPattern(const QDateTime &d, const QString &pattern, const icu::Locale &locale)
{
    // One cache per thread needs no lock, and formatReading changes the formatter it is given, so
    // a formatter must not be shared between threads.
    thread_local std::unordered_map<QString, std::unique_ptr<icu::SimpleDateFormat>> formats;
    const QString key = cacheKey(locale, pattern);
    auto found = formats.find(key);
    if (found == formats.end()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString icuPattern(reinterpret_cast<const char16_t *>(pattern.utf16()), int32_t(pattern.size()));
        auto format = std::make_unique<icu::SimpleDateFormat>(icuPattern, locale, status);
        // A pattern ICU rejects gives an empty text and is not cached, so it is tried again on the
        // next call.
        if (U_FAILURE(status))
            return {};
        // A full cache is emptied before the insertion; clearing afterwards would leave found
        // pointing at a destroyed entry.
        if (qsizetype(formats.size()) >= kMaxCachedFormats)
            formats.clear();
        found = formats.emplace(key, std::move(format)).first;
    }
    return formatReading(d, *found->second);
}

} // namespace

QString formatShortTime(const QDateTime &t)
{
    // Only the minute decides, so 9:00:45 is shown as "9 AM".
    const QString pattern = t.time().minute() == 0 ? QStringLiteral("h a") : QStringLiteral("h:mm a");
    return formatPattern(t, pattern, icu::Locale::getDefault());
}

QString formatDatePattern(const QDateTime &d, const QString &pattern)
{
    return formatPattern(d, pattern, icu::Locale::getDefault());
}

QString formatWithDatePattern(const QDateTime &d, const QString &pattern, const QString &locale)
{
    if (pattern.isEmpty())
        return {};
    const QChar first = pattern.at(0);
    const bool letter = (first >= QLatin1Char('A') && first <= QLatin1Char('Z'))
        || (first >= QLatin1Char('a') && first <= QLatin1Char('z'));
    if (!letter)
        return pattern;
    static const QString kDefaultLocaleLetters = QStringLiteral("hHdDycmsSkK");
    // The first letter decides for the whole pattern, and case matters: "m" (minutes) is in the
    // list, while "M" needs the exact comparisons. So "d MMM" uses the default locale and "MMM"
    // the given one.
    if (kDefaultLocaleLetters.contains(first) || pattern == QLatin1String("MM") || pattern == QLatin1String("M"))
        return formatPattern(d, pattern, icu::Locale::getDefault());
    return formatPattern(d, pattern, icu::Locale(locale.toUtf8().constData()));
}

QString joinFormattedDateParts(const QDateTime &d, const QStringList &patterns, const QString &locale)
{
    QString out;
    // Nothing is put between the parts; separators are passed as patterns of their own. "MMM", "
    // ", "d" gives "Mar 5" in English, the blank passing through as a fixed label.
    for (const QString &pattern : patterns)
        out += formatWithDatePattern(d, pattern, locale);
    return out;
}

QString formatWithSkeleton(const QDateTime &d, const QString &skeleton)
{
    const icu::Locale locale = icu::Locale::getDefault();
    thread_local std::unordered_map<QString, QString> bestPatterns;
    // The locale is read on each call and is part of the key, so a changed default locale gets its
    // own pattern.
    const QString key = cacheKey(locale, skeleton);
    auto found = bestPatterns.find(key);
    if (found == bestPatterns.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status))
            return {};
        const icu::UnicodeString icuSkeleton(reinterpret_cast<const char16_t *>(skeleton.utf16()),
                                             int32_t(skeleton.size()));
        const icu::UnicodeString best = generator->getBestPattern(icuSkeleton, status);
        if (U_FAILURE(status))
            return {};
        if (qsizetype(bestPatterns.size()) >= kMaxCachedFormats)
            bestPatterns.clear();
        found = bestPatterns.emplace(key, QString(reinterpret_cast<const QChar *>(best.getBuffer()), best.length())).first;
    }
    return formatPattern(d, found->second, locale);
}

Qt::LayoutDirection textDirectionForLocale(const QString &languageCode)
{
    // The whole string is compared, so a code with a region, such as "ar_EG", gives left to right.
    return languageCode == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace quorin
