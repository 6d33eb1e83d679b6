#include "app/features/calendar/engine/core/recurrence_expansion.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"

#include <algorithm>

using std::chrono::milliseconds;

namespace quorin::calendar_engine {

namespace {

// Positions in the list of recurrenceRuleParts.
enum Part {
    kCountValue = 0,
    kDaily = 1,
    kWeekly = 2,
    kMonthly = 3,
    kYearly = 4,
    kBySetPos = 5,
    kBySetPosValue = 6,
    kInterval = 7,
    kIntervalValue = 8,
    kUntil = 9,
    kUntilValue = 10,
    kCount = 11,
    kByDay = 12,
    kByDayValue = 13,
    kByMonthDay = 14,
    kByMonthDayValue = 15,
    kByMonth = 16,
    kByMonthValue = 17,
    kByMonthDayPosition = 19,
    kByDayPosition = 20,
};

// Sunday first, as the expansion numbers weekdays.
// A step this long leaves the years 1 to 9999 from any start, so longer intervals give the
// same dates; held to it, year and month arithmetic stays far inside int.
constexpr int kLongestYearStep = 10'000;
constexpr int kLongestMonthStep = 12 * kLongestYearStep;
constexpr qint64 kLongestDaySpan = 366LL * kLongestYearStep;

constexpr const char *kWeekdayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

int sundayWeekday(const QDateTime &t) { return t.date().dayOfWeek() % 7; }

QDateTime atTime(QDate date, int h, int m, int s) { return localWallClock(date, QTime(h, m, s)); }

QDateTime addDaysAtTime(const QDateTime &date, qint64 n, int h, int m, int s)
{
    return atTime(date.date().addDays(n), h, m, s);
}

// A date from a year, a month that may run past December (or before January) and a day
// that may run past the month's end, rolled over the way calendar arithmetic does.
QDate rolledDate(int year, int month, int day)
{
    const int monthIndex = year * 12 + (month - 1);
    const int y = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    const int mo = monthIndex - y * 12 + 1;
    return QDate(y, mo, 1).addDays(day - 1);
}

int daysInMonth(int year, int month) { return rolledDate(year, month, 1).daysInMonth(); }

std::optional<int> number(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

int numberOr0(const QString &text) { return number(text).value_or(0); }

QString digitsOf(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

// Everything one expansion shares.
// Ends of occurrences are wall-clock additions everywhere (the overlap test, the UNTIL and
// COUNT tests, the step-back of the skip-ahead), so they agree across a change of offset.
struct Expansion {
    QString rule;
    QStringList tokens;
    std::array<QString, 21> parts;
    QDateTime S;
    milliseconds D{0};
    QDateTime R0;
    QDateTime R1;
    QDateTime E;
    int h = 0;
    int m = 0;
    int s = 0;
    int steps = 0;
    QList<QDateTime> starts;

    bool has(const char *word) const { return rule.contains(QLatin1String(word)); }
    bool exhausted() { return ++steps > kMaxRecurrenceCandidates; }

    // isDateWithinRange three times, on the dates alone.
    bool overlaps(const QDateTime &c) const
    {
        const QDate end = addWallClockDuration(c, D).date();
        auto within = [](QDate a, QDate b, QDate d) { return d >= std::min(a, b) && d <= std::max(a, b); };
        return within(R0.date(), E.date(), c.date()) || within(R0.date(), E.date(), end) ||
               within(c.date(), end, R0.date());
    }

    // False when the series ends before the range (the UNTIL test); sets `mark` to U.
    bool untilTest(std::optional<QDateTime> &mark) const
    {
        if (!has("UNTIL"))
            return true;
        const QDateTime U = parseUntilDate(parts[kUntilValue]);
        const QDateTime lastEnd = addWallClockDuration(atTime(U.date(), h, m, s), D);
        if (wallClockBefore(lastEnd, R0) && R0.date() != lastEnd.date())
            return false;
        mark = U;
        return true;
    }

    void capAtRangeEnd(std::optional<QDateTime> &mark) const
    {
        if (!mark || *mark > E)
            mark = E;
    }

    // Monthly and yearly interval: INTERVAL's value when the rule has more than four tokens.
    int monthlyInterval() const
    {
        if (tokens.size() > 4 && !parts[kIntervalValue].isEmpty())
            return numberOr0(parts[kIntervalValue]);
        return 1;
    }

    // The skip-ahead of MONTHLY and YEARLY aims this far before the range so that an
    // occurrence that began earlier and lasts into the range, or a fifth weekday placed
    // from the month before, is still seen (as DAILY and WEEKLY step back for them).
    QDate skipAheadDate() const { return R0.date().addDays(-(wholeDays(D) + 8)); }

    int setPosition() const
    {
        // A signed BYDAY ordinal (-1FR) counts from the month's end like a negative BYSETPOS.
        if (parts[kByDayValue].startsWith(QLatin1Char('-')))
            return -numberOr0(digitsOf(parts[kByDayValue]));
        return numberOr0(parts[kBySetPosValue]);
    }

    int ordinal() const
    {
        const QString digits = digitsOf(parts[kByDayValue]);
        return digits.isEmpty() ? numberOr0(parts[kBySetPosValue]) : numberOr0(digits);
    }
};

QDateTime weekdayFromMonthEnd(int setPosition, const QDateTime &F, int t)
{
    // Days are stepped on the calendar, not as 24 hours, so the series keeps its clock
    // time in a month where the UTC offset changes.
    const QDate last(F.date().year(), F.date().month(), F.date().daysInMonth());
    QDate base;
    if (setPosition == -1)
        base = last;
    else if (setPosition == -2)
        base = last.addDays(-7);
    else
        return F;
    const int b = base.dayOfWeek() % 7;
    const int back = t <= b ? b - t : b - t + 7;
    return localWallClock(base.addDays(-back), F.time());
}

// The k-th weekday t of F's month counted from the Sunday on or before the 1st; not held
// to the month.
QDateTime weekdayFromMonthStart(const QDateTime &F, int t, int k, const Expansion &x)
{
    const int f = sundayWeekday(F);
    const QDate sunday = F.date().addDays(-f);
    const int offset = t < f ? t + 7 * k : t + 7 * (k - 1);
    return atTime(sunday.addDays(offset), x.h, x.m, x.s);
}

QList<int> weeklyDaySet(const Expansion &x);

void dailyOccurrences(Expansion &x)
{
    const qint64 I = std::min<qint64>(x.has("INTERVAL") ? numberOr0(x.parts[kIntervalValue]) : 1, kLongestDaySpan);
    const int n = numberOr0(x.parts[kCountValue]);
    // A daily BYDAY keeps the named weekdays only; COUNT then counts those days alone, so the
    // walk starts at the series' start instead of leaping ahead by whole intervals.
    const QList<int> weekdays = x.has("BYDAY") ? weeklyDaySet(x) : QList<int>();
    const bool filtered = !weekdays.isEmpty();
    const bool countsFiltered = filtered && x.has("COUNT");
    std::optional<QDateTime> P;
    if (x.has("UNTIL")) {
        if (!x.untilTest(P))
            return;
    } else if (x.has("COUNT") && !countsFiltered && n - 1 <= kLongestDaySpan / I) {
        // (A last start further out than any calendar reaches sets no mark.)
        const QDateTime L = addDaysAtTime(x.S, qint64(I) * (n - 1), x.h, x.m, x.s);
        const QDateTime lastEnd = addWallClockDuration(L, x.D);
        if (wallClockBefore(lastEnd, x.R0) && x.R0.date() != lastEnd.date())
            return;
        P = endOfDay(L);
    }
    x.capAtRangeEnd(P);

    QDateTime candidate = x.S;
    qint64 count = 0;
    if (wallClockBefore(x.S, x.R0) && !countsFiltered) {
        const qint64 k = x.S.date().daysTo(x.R0.date());
        const qint64 r = k % I;
        qint64 q = k / I;
        QDateTime Y = atTime(x.R0.date().addDays(-r), x.h, x.m, x.s);
        const QDateTime Yend = addWallClockDuration(Y, x.D);
        if (q > 0 && Y.date() != Yend.date()) {
            qint64 back = wholeDays(x.D) + (Y.time().hour() < Yend.time().hour() ? 0 : 1);
            if (back % I != 0)
                back += I - back % I;
            Y = addDaysAtTime(Y, -back, x.h, x.m, x.s);
            q -= back / I;
        }
        if (wallClockBefore(Y, x.S))
            Y = x.S;
        candidate = Y;
        count = std::max<qint64>(q, 0);
    }
    while (!x.exhausted()) {
        if (countsFiltered ? count >= n : count >= n && wallClockBefore(*P, candidate))
            break;
        const bool onADay = !filtered || weekdays.contains(sundayWeekday(candidate));
        if (onADay && x.overlaps(candidate))
            x.starts.append(candidate);
        if (wallClockBefore(x.E, candidate))
            break;
        candidate = addDaysAtTime(candidate, I, x.h, x.m, x.s);
        if (onADay || !countsFiltered)
            ++count;
    }
}

// The weekday numbers named anywhere in the first ";" segment holding BYDAY (the start's own
// weekday when there is none).
QList<int> weeklyDaySet(const Expansion &x)
{
    QString segment;
    for (const QString &candidate : x.rule.split(QLatin1Char(';'))) {
        if (candidate.contains(QLatin1String("BYDAY"))) {
            segment = candidate;
            break;
        }
    }
    if (segment.isEmpty())
        segment = QStringLiteral("BYDAY=") + QLatin1String(kWeekdayCodes[sundayWeekday(x.S)]);
    QList<int> days;
    for (int d = 0; d < 7; ++d) {
        if (segment.contains(QLatin1String(kWeekdayCodes[d])))
            days.append(d);
    }
    return days;
}

void weeklyOccurrences(Expansion &x)
{
    const QList<int> W = weeklyDaySet(x);
    const int M = int(W.size());
    if (M == 0)
        return;
    const qint64 I = std::min<qint64>(x.tokens.size() > 4 && x.has("INTERVAL") ? numberOr0(x.parts[kIntervalValue]) : 1,
                                      kLongestDaySpan / 7);
    const qint64 L = 7 * I;
    const int n = numberOr0(x.parts[kCountValue]);
    const int H = sundayWeekday(x.S);

    std::optional<QDateTime> P;
    if (x.has("UNTIL")) {
        if (!x.untilTest(P))
            return;
    } else if (x.has("COUNT") && qint64(n) / M <= kLongestDaySpan / L) {
        // (A last start further out than any calendar reaches sets no mark.)
        const int c1 = int(std::count_if(W.begin(), W.end(), [H](int d) { return d >= H; }));
        const qint64 w = qint64(n) - c1;
        const qint64 a = w / M;
        const qint64 g = ((w % M) + M) % M;
        qint64 offset = 0;
        if (g != 0 && w > 0) {
            offset = a * L + L - H + W.at(int(g) - 1);
        } else if (g != 0 && w < 0) {
            QList<int> fromH;
            for (int d : W) {
                if (d >= H)
                    fromH.append(d);
            }
            offset = fromH.value(std::max(n - 1, 0), H) - H;
        } else {
            offset = a * L + W.last() - H;
        }
        const QDateTime Ln = addDaysAtTime(x.S, offset, x.h, x.m, x.s);
        const QDateTime lastEnd = addWallClockDuration(Ln, x.D);
        if (wallClockBefore(lastEnd, x.R0) && x.R0.date() != lastEnd.date())
            return;
        P = endOfDay(Ln);
    }
    x.capAtRangeEnd(P);

    QDateTime candidate = x.S;
    qint64 count = 0;
    if (wallClockBefore(x.S, x.R0)) {
        qint64 k = x.S.date().daysTo(x.R0.date());
        const QDateTime firstEnd = addWallClockDuration(x.S, x.D);
        if (x.S.date() != firstEnd.date())
            k -= wholeDays(x.D) + (x.S.time().hour() < firstEnd.time().hour() ? 0 : 1);
        k = std::max<qint64>(k, 0);
        const qint64 walked = std::min<qint64>(k, 7 - H);
        for (int d = H; d < H + walked; ++d) {
            if (W.contains(d))
                ++count;
        }
        if (k >= 7 - H) {
            const qint64 q = (k - walked - (L - 7)) / L;
            candidate = addDaysAtTime(x.S, q * L + L - H, x.h, x.m, x.s);
            count += M * q;
        } else {
            candidate = addDaysAtTime(x.S, k, x.h, x.m, x.s);
        }
    }
    while (!x.exhausted()) {
        if (count >= n && wallClockBefore(*P, candidate))
            break;
        const int weekday = sundayWeekday(candidate);
        const bool onDay = W.contains(weekday);
        if (onDay && x.overlaps(candidate))
            x.starts.append(candidate);
        if (wallClockBefore(x.E, candidate))
            break;
        if (onDay)
            ++count;
        candidate = addDaysAtTime(candidate, weekday == 6 ? L - 6 : 1, x.h, x.m, x.s);
    }
}

// The stop rule of the monthly and yearly loops: the j-th candidate is past its mark.
bool pastMark(qint64 j, int n, const std::optional<QDateTime> &P, const QDateTime &candidate)
{
    return j >= n && (!P || wallClockBefore(*P, candidate));
}

void monthlyOccurrences(Expansion &x)
{
    const int n = numberOr0(x.parts[kCountValue]);
    const int I = std::min(x.monthlyInterval(), kLongestMonthStep);
    QDateTime current = x.S;
    std::optional<QDateTime> P;
    if (!x.untilTest(P))
        return;
    if (!x.has("COUNT")) {
        x.capAtRangeEnd(P);
        const QDate s = x.S.date();
        const QDate r0 = x.skipAheadDate();
        if (r0.year() > s.year() || (r0.year() == s.year() && r0.month() >= s.month())) {
            const int months = (r0.year() - s.year()) * 12 + r0.month() - s.month();
            const int q = months / I;
            current = localWallClock(rolledDate(s.year(), s.month() + q * I, 1), QTime(0, 0));
            if (wallClockBefore(current, x.S))
                current = x.S;
        }
    }

    if (!x.parts[kByMonthDay].isEmpty()) {
        const int ruleDay = numberOr0(x.parts[kByMonthDayValue]);
        const bool lastDay = ruleDay == -1;
        int monthIndex = current.date().year() * 12 + current.date().month() - 1;
        auto dayFor = [&](int index) { return lastDay ? daysInMonth(index / 12, index % 12 + 1) : ruleDay; };
        auto candidateIn = [&](int index) {
            return atTime(rolledDate(index / 12, index % 12 + 1, dayFor(index)), x.h, x.m, x.s);
        };
        QDateTime candidate = candidateIn(monthIndex);
        if (candidate.date().day() != dayFor(monthIndex) || candidate.date() < x.S.date()) {
            monthIndex += I;
            const QDate first = rolledDate(monthIndex / 12, monthIndex % 12 + 1, 1);
            candidate = atTime(first, x.h, x.m, x.s);
            if (dayFor(monthIndex) <= first.daysInMonth())
                candidate = candidateIn(monthIndex);
        }
        qint64 j = 0;
        while (!x.exhausted()) {
            if (pastMark(j, n, P, candidate))
                break;
            if (candidate.date().day() == dayFor(monthIndex)) {
                if (x.overlaps(candidate))
                    x.starts.append(candidate);
                if (wallClockBefore(x.E, candidate))
                    break;
                ++j;
            } else if (wallClockBefore(x.E, candidate)) {
                // Nothing after the range's end is ever taken, so a day that no stepped
                // month has cannot keep a COUNT series going for ever.
                break;
            }
            monthIndex += I;
            candidate = candidateIn(monthIndex);
        }
        return;
    }

    if (!x.parts[kByDay].isEmpty()) {
        const int t = weekdayOfByDay(x.parts[kByDayValue]) % 7;
        const int k = x.ordinal();
        const int setPosition = x.setPosition();
        // Each placement is made from its own month and the next one from the month after
        // it, so an ordinal that runs into the next month does not shift the months that
        // follow; that keeps a range the same slice of a wider one after the skip-ahead.
        int monthIndex = current.date().year() * 12 + current.date().month() - 1;
        auto place = [&](int index) {
            const QDateTime F = atTime(rolledDate(index / 12, index % 12 + 1, 1), x.h, x.m, x.s);
            return setPosition < 0 ? weekdayFromMonthEnd(setPosition, F, t) : weekdayFromMonthStart(F, t, k, x);
        };
        current = place(monthIndex);
        if (wallClockBefore(current, x.S)) {
            monthIndex += I;
            current = place(monthIndex);
        }
        qint64 j = 0;
        while (!x.exhausted()) {
            if (pastMark(j, n, P, current))
                break;
            if (x.overlaps(current))
                x.starts.append(current);
            if (wallClockBefore(x.E, current))
                break;
            monthIndex += I;
            current = place(monthIndex);
            ++j;
        }
    }
}

void yearlyOccurrences(Expansion &x)
{
    const int n = numberOr0(x.parts[kCountValue]);
    const int I = std::min(x.monthlyInterval(), kLongestYearStep);
    QDateTime current = x.S;
    std::optional<QDateTime> P;
    if (!x.untilTest(P))
        return;
    if (!x.has("COUNT")) {
        x.capAtRangeEnd(P);
        const int sYear = x.S.date().year();
        const int r0Year = x.skipAheadDate().year();
        if (sYear < r0Year) {
            current = localWallClock(QDate(sYear + ((r0Year - sYear) / I) * I, 1, 1), QTime(0, 0));
            if (wallClockBefore(current, x.S))
                current = x.S;
        }
    }
    const int Mo = numberOr0(x.parts[kByMonthValue]);

    if (!x.parts[kByMonthDay].isEmpty()) {
        const int ruleDay = numberOr0(x.parts[kByMonthDayValue]);
        const int year = current.date().year();
        const int N = ruleDay == -1 ? daysInMonth(year, Mo) : ruleDay;
        // The day is held against month Mo itself (29 for February, which then rolls over
        // in common years), not against the month the skip-ahead happened to land in, so a
        // range gives the same dates as a wider one.
        if (Mo < 1 || Mo > 12 || N > QDate(2024, Mo, 1).daysInMonth())
            return;
        // A day that rolled over in an earlier year of the series stays rolled over (29
        // February becomes 1 March for good), so a skip-ahead takes the month and day the
        // series has reached by then, walking the years from its start.
        int month = Mo;
        int day = N;
        if (ruleDay != -1) {
            for (int y = x.S.date().year(); y < year; y += I) {
                const QDate reached = rolledDate(y, month, day);
                month = reached.month();
                day = reached.day();
            }
        }
        QDateTime candidate = atTime(rolledDate(year, month, day), x.h, x.m, x.s);
        if (wallClockBefore(candidate, x.S)) {
            // The last day is the last day of that later year's month (29 February in a
            // leap year), as every later step takes it.
            const int laterYear = candidate.date().year() + I;
            const int laterDay = ruleDay == -1 ? daysInMonth(laterYear, Mo) : candidate.date().day();
            candidate = atTime(rolledDate(laterYear, candidate.date().month(), laterDay), x.h, x.m, x.s);
        }
        qint64 j = 0;
        while (!x.exhausted()) {
            if (pastMark(j, n, P, candidate))
                break;
            if (x.overlaps(candidate))
                x.starts.append(candidate);
            if (wallClockBefore(x.E, candidate))
                break;
            const int nextYear = candidate.date().year() + I;
            const int day = ruleDay == -1 ? daysInMonth(nextYear, Mo) : candidate.date().day();
            candidate = atTime(rolledDate(nextYear, candidate.date().month(), day), x.h, x.m, x.s);
            ++j;
        }
        return;
    }

    if (!x.parts[kByDay].isEmpty()) {
        const int t = weekdayOfByDay(x.parts[kByDayValue]) % 7;
        const int k = x.ordinal();
        const int setPosition = x.setPosition();
        // Placement repeats I years on until the weekday falls in month Mo; every pattern
        // of weekdays over a month recurs within 400 years.
        auto place = [&](QDateTime from) -> std::optional<QDateTime> {
            for (int attempt = 0; attempt <= 400 && !x.exhausted(); ++attempt) {
                const QDateTime F = atTime(rolledDate(from.date().year(), Mo, 1), x.h, x.m, x.s);
                const QDateTime candidate =
                    setPosition < 0 ? weekdayFromMonthEnd(setPosition, F, t) : weekdayFromMonthStart(F, t, k, x);
                if (candidate.date().month() == Mo && !wallClockBefore(candidate, x.S))
                    return candidate;
                from = atTime(rolledDate(candidate.date().year() + I, candidate.date().month(), candidate.date().day()),
                              x.h, x.m, x.s);
            }
            return std::nullopt;
        };
        qint64 j = 0;
        while (!x.exhausted()) {
            const std::optional<QDateTime> placed = place(current);
            if (!placed)
                break;
            current = *placed;
            if (pastMark(j, n, P, current))
                break;
            if (x.overlaps(current))
                x.starts.append(current);
            if (wallClockBefore(x.E, current))
                break;
            current = atTime(rolledDate(current.date().year() + I, current.date().month(), current.date().day()), x.h,
                             x.m, x.s);
            ++j;
        }
    }
}

} // namespace

QStringList splitRecurrenceRule(const QString &rule)
{
    QStringList tokens;
    QString token;
    bool any = false;
    for (QChar c : rule) {
        if (c == QLatin1Char('=') || c == QLatin1Char(';') || c == QLatin1Char(',')) {
            tokens.append(token);
            token.clear();
            any = true;
        } else {
            token += c;
        }
    }
    if (!token.isEmpty() || !any)
        tokens.append(token);
    return tokens;
}

// 0 COUNT's value; 1-4 the frequency words; 5-6 BYSETPOS and its value ("1" when absent);
// 7-8 INTERVAL; 9-10 UNTIL; 11 COUNT; 12-13 BYDAY and its first day; 14-15 BYMONTHDAY;
// 16-17 BYMONTH; 18 always ""; 19 and 20 the token positions of BYMONTHDAY and BYDAY.
std::array<QString, 21> recurrenceRuleParts(const QStringList &tokens)
{
    std::array<QString, 21> parts;
    parts[kBySetPosValue] = QStringLiteral("1");
    parts[kByMonthDayPosition] = QStringLiteral("0");
    parts[kByDayPosition] = QStringLiteral("0");
    auto valueAfter = [&tokens](qsizetype i) { return i + 1 < tokens.size() ? tokens.at(i + 1) : QString(); };
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens.at(i);
        if (token == QLatin1String("COUNT")) {
            parts[kCount] = token;
            parts[kCountValue] = valueAfter(i);
        } else if (token == QLatin1String("DAILY")) {
            parts[kDaily] = token;
        } else if (token == QLatin1String("WEEKLY")) {
            parts[kWeekly] = token;
        } else if (token == QLatin1String("MONTHLY")) {
            parts[kMonthly] = token;
        } else if (token == QLatin1String("YEARLY")) {
            parts[kYearly] = token;
        } else if (token == QLatin1String("BYSETPOS")) {
            parts[kBySetPos] = token;
            parts[kBySetPosValue] = valueAfter(i);
        } else if (token == QLatin1String("INTERVAL")) {
            parts[kInterval] = token;
            parts[kIntervalValue] = valueAfter(i);
        } else if (token == QLatin1String("UNTIL")) {
            parts[kUntil] = token;
            parts[kUntilValue] = valueAfter(i);
        } else if (token == QLatin1String("BYDAY")) {
            parts[kByDay] = token;
            parts[kByDayValue] = valueAfter(i);
            parts[kByDayPosition] = QString::number(i);
        } else if (token == QLatin1String("BYMONTHDAY")) {
            parts[kByMonthDay] = token;
            parts[kByMonthDayValue] = valueAfter(i);
            parts[kByMonthDayPosition] = QString::number(i);
        } else if (token == QLatin1String("BYMONTH")) {
            parts[kByMonth] = token;
            parts[kByMonthValue] = valueAfter(i);
        }
    }
    return parts;
}

QDateTime parseUntilDate(const QString &value)
{
    if (value.contains(QLatin1Char('T'))) {
        const bool utc = value.contains(QLatin1Char('Z'));
        QString text = value;
        text.remove(QLatin1Char('Z'));
        // Read as UTC first: a local reading in a daylight-saving gap would not parse.
        QDateTime reading = QDateTime::fromString(text + QLatin1Char('Z'), QStringLiteral("yyyyMMdd'T'HHmmsst"));
        if (!reading.isValid())
            return {};
        if (utc)
            return QDateTime(reading.date(), reading.time(), Qt::UTC).toLocalTime();
        return localWallClock(reading.date(), reading.time());
    }
    const QDate date = QDate::fromString(value, QStringLiteral("yyyyMMdd"));
    if (!date.isValid())
        return {};
    return localWallClock(date, QTime(23, 59, 59));
}

int weekdayOfByDay(const QString &value)
{
    // Without digits and signs (built by hand: this runs for every recurring item).
    QString code;
    for (QChar c : value) {
        if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char('+') && c != QLatin1Char('-'))
            code += c;
    }
    code = code.toUpper();
    for (int d = 0; d < 7; ++d) {
        if (code == QLatin1String(kWeekdayCodes[d]))
            return d == 0 ? 7 : d;
    }
    return 0;
}

std::optional<QString> recurrenceRuleProblem(const QString &rule)
{
    const QStringList tokens = splitRecurrenceRule(rule);
    const std::array<QString, 21> parts = recurrenceRuleParts(tokens);
    auto numeric = [&](int position) { return parts[position].isEmpty() || number(parts[position]).has_value(); };
    if (rule.contains(QLatin1String("INTERVAL")) && numberOr0(parts[kIntervalValue]) < 1)
        return QStringLiteral("INTERVAL must be a number of at least 1");
    if (!numeric(kCountValue) || numberOr0(parts[kCountValue]) < 0)
        return QStringLiteral("COUNT is not a number");
    if (!numeric(kBySetPosValue) || !numeric(kByMonthValue) || !numeric(kByMonthDayValue))
        return QStringLiteral("a BYSETPOS, BYMONTH or BYMONTHDAY that is not a number");
    if (rule.contains(QLatin1String("UNTIL")) && !parseUntilDate(parts[kUntilValue]).isValid())
        return QStringLiteral("UNTIL is not a date");
    // Together the two marks disagree on where a series ends (and the loops would only
    // heed UNTIL once COUNT is reached), so a rule may hold one of them.
    if (rule.contains(QLatin1String("UNTIL")) && rule.contains(QLatin1String("COUNT")))
        return QStringLiteral("COUNT and UNTIL together");
    const bool daily = rule.contains(QLatin1String("DAILY"));
    const bool weekly = !daily && rule.contains(QLatin1String("WEEKLY"));
    const bool monthly = !daily && !weekly && rule.contains(QLatin1String("MONTHLY"));
    const bool yearly = !daily && !weekly && !monthly && rule.contains(QLatin1String("YEARLY"));
    if (weekly) {
        for (const QString &segment : rule.split(QLatin1Char(';'))) {
            if (!segment.contains(QLatin1String("BYDAY")))
                continue;
            const bool anyDay = std::any_of(std::begin(kWeekdayCodes), std::end(kWeekdayCodes),
                                            [&segment](const char *code) { return segment.contains(QLatin1String(code)); });
            if (!anyDay)
                return QStringLiteral("a weekly BYDAY without a weekday");
            break;
        }
    }
    if ((monthly || yearly) && parts[kByMonthDay].isEmpty() && !parts[kByDay].isEmpty()) {
        if (weekdayOfByDay(parts[kByDayValue]) == 0)
            return QStringLiteral("BYDAY names no weekday");
        // A weekday counted from the month's start must lie in its month or the next; one
        // counted from the end (-1FR, -2FR) is the last or second-last.
        const QString digits = digitsOf(parts[kByDayValue]);
        const bool signedOrdinal = parts[kByDayValue].startsWith(QLatin1Char('-'));
        const int ordinal = digits.isEmpty() ? numberOr0(parts[kBySetPosValue]) : numberOr0(digits);
        if (signedOrdinal && ordinal != 1 && ordinal != 2)
            return QStringLiteral("a weekday counted from the end must be -1 or -2");
        const bool fromEnd = signedOrdinal || (digits.isEmpty() && numberOr0(parts[kBySetPosValue]) < 0);
        if (!fromEnd && (ordinal < 1 || ordinal > 5))
            return QStringLiteral("a weekday ordinal must be 1 to 5");
    }
    if ((monthly || yearly) && !parts[kByMonthDay].isEmpty()) {
        const int day = numberOr0(parts[kByMonthDayValue]);
        if (day != -1 && (day < 1 || day > 31))
            return QStringLiteral("BYMONTHDAY must be -1 or 1 to 31");
    }
    if (yearly && (!parts[kByMonthDay].isEmpty() || !parts[kByDay].isEmpty())) {
        // Month 0 would roll back into December of the year before, ahead of the start.
        const int month = numberOr0(parts[kByMonthValue]);
        if (month < 1 || month > 12)
            return QStringLiteral("a yearly rule needs BYMONTH 1 to 12");
    }
    return std::nullopt;
}

namespace {

// recurrenceOccurrences for a rule already checked.
QList<QDateTime> checkedOccurrences(const QString &rule, const QDateTime &S, milliseconds D, const QDateTime &R1,
                                    const QDateTime &R0)
{
    if (rule.isEmpty())
        return {};
    Expansion x;
    x.rule = rule;
    x.S = S;
    x.D = D;
    x.R0 = R0;
    x.R1 = R1;
    x.E = endOfDay(R1);
    if (wallClockBefore(x.E, S))
        return {};
    x.tokens = splitRecurrenceRule(rule);
    if (x.tokens.isEmpty())
        return {};
    x.parts = recurrenceRuleParts(x.tokens);
    x.h = S.time().hour();
    x.m = S.time().minute();
    x.s = S.time().second();
    if (x.has("DAILY"))
        dailyOccurrences(x);
    else if (x.has("WEEKLY"))
        weeklyOccurrences(x);
    else if (x.has("MONTHLY"))
        monthlyOccurrences(x);
    else if (x.has("YEARLY"))
        yearlyOccurrences(x);
    return x.starts;
}

} // namespace

QList<QDateTime> recurrenceOccurrences(const QString &rule, const QDateTime &S, milliseconds D, const QDateTime &R1,
                                       const QDateTime &R0)
{
    // An invalid start (a local reading inside a gap, as Qt makes it) would sort before
    // every date and the series would run backwards from the range.
    if (!S.isValid() || !R0.isValid() || !R1.isValid() || recurrenceRuleProblem(rule))
        return {};
    return checkedOccurrences(rule, S, D, R1, R0);
}

CalendarItem makeOccurrence(const CalendarItem &item, const QDateTime &T, const std::optional<QString> &viewZone)
{
    CalendarItem occurrence = copyCalendarItem(item);
    occurrence.actualStartTime = T;
    occurrence.startTime = item.isAllDay ? T : convertTimeZone(T, viewZone, std::nullopt);
    const qint64 minutes = wallClockDifference(item.actualStartTime, item.actualEndTime).count() / 60'000;
    occurrence.actualEndTime = addWallClockDuration(T, milliseconds(minutes * 60'000));
    occurrence.endTime =
        item.isAllDay ? occurrence.actualEndTime : convertTimeZone(occurrence.actualEndTime, viewZone, std::nullopt);
    occurrence.isSpanned = isMultiDay(occurrence.actualStartTime, occurrence.actualEndTime) &&
                           wholeDays(wallClockDifference(occurrence.startTime, occurrence.endTime)) >= 1;
    occurrence.exactStartTime = occurrence.actualStartTime;
    occurrence.exactEndTime = occurrence.actualEndTime;
    return occurrence;
}

void expandItemRecurrence(const CalendarItem &item, QList<CalendarItem> &output, const QDateTime &rangeStart,
                          const QDateTime &rangeEnd, const std::optional<QString> &viewZone)
{
    if (wallClockBefore(rangeEnd, item.actualStartTime))
        return;
    QString rule = item.recurrenceRule.value_or(QString());
    if (recurrenceRuleProblem(rule)) {
        output.append(item);
        return;
    }
    if (!rule.contains(QLatin1String("COUNT")) && !rule.contains(QLatin1String("UNTIL")))
        rule += QStringLiteral(";UNTIL=") + rangeEnd.toString(QStringLiteral("yyyyMMdd"));
    const milliseconds D = wallClockDifference(item.exactStartTime, item.exactEndTime);
    const QList<QDateTime> starts = checkedOccurrences(rule, item.actualStartTime, D, rangeEnd, rangeStart);
    QList<QDate> exceptionDays;
    for (const QDateTime &exception : item.recurrenceExceptionDates.value_or(QList<QDateTime>()))
        exceptionDays.append(convertTimeZone(exception, std::nullopt, viewZone).date());
    for (const QDateTime &start : starts) {
        if (!exceptionDays.contains(start.date()))
            output.append(makeOccurrence(item, start, viewZone));
    }
}

} // namespace quorin::calendar_engine
