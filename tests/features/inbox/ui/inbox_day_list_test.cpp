/*
 * Checks how a day of the inbox becomes text: the order of section headers and rows, section
 * names, time labels, suggested slots, highlighted runs and the header's day label. The functions
 * that depend on the present take now as an argument, so the tests fix a moment in March 2025
 * instead of reading the clock. Table tests loop over their cases with EXPECT, which lets later
 * rows run after a failure. shape() flattens a composed list into one string, and dayAt() builds
 * the dates.
 */
#include "app/features/inbox/ui/inbox_header.h"
#include "app/features/inbox/ui/inbox_sections.h"
#include "app/features/inbox/ui/inbox_tile_texts.h"

#include <gtest/gtest.h>

using namespace quorin::inbox_ui;

namespace {

using S = TimeSectionOfDay;

// The list as a compact text: "H3" a header of section 3, "I0" the item at index 0.
QString shape(const QList<DayListEntry> &entries)
{
    QStringList parts;
    // The section prints as its number, so the expected strings depend on the order of the enum:
    // midnight is 0, noon 4, sunset 6.
    for (const DayListEntry &entry : entries)
        parts << (entry.kind == DayListEntry::Kind::header ? QStringLiteral("H%1").arg(int(entry.section))
                                                           : QStringLiteral("I%1").arg(entry.item));
    return parts.join(QLatin1Char(' '));
}

QDateTime dayAt(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

} // namespace

// With rows, headers count down from the first row's section to 0, and later sections get none:
// noon rows at 16:30 start at H4 although section 5 began at 15:00. Without rows they count up
// from 0.
TEST(InboxDayList, HeadersStandAboveTheirRowsAndTheEmptySectionsBetweenThem)
{
    struct Case {
        const char *name;
        QList<S> items;
        bool today;
        // 10:15 is passed as 10, which keeps the sections starting at 0, 3, 6 and 9, so H0 to H3.
        // For a past day it has no effect: with 0 the empty day still lists H0 to H7.
        int hour;
        bool search;
        const char *expected;
    };
    const Case cases[] = {
        // Today at 16:30 with items between 12:00 and 15:00: no Afternoon, Sunset or Night.
        {"today, noon items", {S::noon, S::noon}, true, 16, false, "H4 I0 I1 H3 H2 H1 H0"},
        // A past day with items at 20:10 and 04:30.
        {"past day, evening and dawn", {S::sunset, S::dawn}, false, 0, false, "H6 I0 H5 H4 H3 H2 H1 I1 H0"},
        {"empty past day", {}, false, 0, false, "H0 H1 H2 H3 H4 H5 H6 H7"},
        {"empty today at 10:15", {}, true, 10, false, "H0 H1 H2 H3"},
        // Trailing sections today only when they began before the current hour.
        {"today, item at midnight", {S::midnight}, true, 1, false, "H0 I0"},
        {"search: no headers", {S::night, S::night}, false, 0, true, "I0 I1"},
        {"search without results", {}, false, 0, true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shape(composeDayList(c.items, c.today, c.hour, c.search)), QString::fromLatin1(c.expected)) << c.name;
}

TEST(InboxDayList, SectionLabelsAndTimeRanges)
{
    EXPECT_EQ(sectionLabel(S::midnight), QStringLiteral("🌙 Midnight"));
    // U+FE0F asks for the emoji form of a symbol, U+FE0E for its text form. Both are invisible, so
    // a label that lacks one looks right in an editor and still fails here.
    EXPECT_EQ(sectionLabel(S::morning), QString::fromUtf8("\u2600\uFE0F Morning"));
    EXPECT_EQ(sectionLabel(S::afternoon), QString::fromUtf8("\u2615\uFE0F Afternoon"));
    EXPECT_EQ(aiSuggestionsLabel(), QString::fromUtf8("\u26A1\uFE0E AI Suggestions"));
    EXPECT_EQ(sectionTimeRange(S::midnight), QStringLiteral("12 AM - 3 AM"));
    EXPECT_EQ(sectionTimeRange(S::noon), QStringLiteral("12 PM - 3 PM"));
    EXPECT_EQ(sectionTimeRange(S::night), QStringLiteral("9 PM - 12 AM"));
    EXPECT_EQ(sectionOfHour(0), S::midnight);
    EXPECT_EQ(sectionOfHour(14), S::noon);
    EXPECT_EQ(sectionOfHour(23), S::night);
}

// Days are counted by the calendar, not by elapsed hours: 23:00 on March 4 is 11 hours before now
// and reads Yesterday. March 10, five days ahead, still gets its weekday; the year appears when it
// differs from that of now.
TEST(InboxTileTexts, RelativeDayLabels)
{
    const QDateTime now = dayAt(2025, 3, 5, 10, 0); // a Wednesday
    struct Case {
        QDateTime date;
        bool todayAsWord;
        const char *expected;
    };
    const Case cases[] = {
        {dayAt(2025, 3, 5, 9, 5), false, "9:05 AM"},
        {dayAt(2025, 3, 5, 9, 5), true, "Today"},
        {dayAt(2025, 3, 4, 23, 0), false, "Yesterday"},
        {dayAt(2025, 3, 6, 8, 0), false, "Tomorrow"},
        {dayAt(2025, 3, 10, 8, 0), false, "Mon"},
        {dayAt(2025, 3, 12, 8, 0), false, "Mar 12"}, // a week ahead is past the weekday range
        {dayAt(2025, 1, 2, 8, 0), false, "Jan 2"},
        {dayAt(2024, 3, 3, 8, 0), false, "Mar 3, 2024"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(relativeDayLabel(c.date, c.todayAsWord, now), QString::fromLatin1(c.expected)) << qPrintable(c.date.toString());
}

TEST(InboxTileTexts, SourceTimeIsOneTimeOrARange)
{
    const QDateTime now = dayAt(2025, 3, 5, 12, 0);
    EXPECT_EQ(sourceTimeLabel(dayAt(2025, 3, 5, 9, 5), dayAt(2025, 3, 5, 9, 5), false, now), QStringLiteral("9:05 AM"));
    EXPECT_EQ(sourceTimeLabel(dayAt(2025, 3, 5, 9, 5), dayAt(2025, 3, 5, 9, 40), false, now),
              QString::fromUtf8("9:05 AM – 9:40 AM"));
    EXPECT_EQ(sourceTimeLabel(dayAt(2025, 3, 4, 9, 5), dayAt(2025, 3, 4, 9, 5), true, now), QStringLiteral("Yesterday"));
}

TEST(InboxTileTexts, DateChipAndSuggestedSlot)
{
    const QDateTime now = dayAt(2025, 3, 5, 10, 7);
    // Field order: date, ASAP flag, date-only flag, optional length in minutes. A full hour drops
    // its minutes, so 15:00 reads 3 PM.
    SuggestedDate timed{dayAt(2025, 3, 5, 15, 0), false, false, 30};
    EXPECT_EQ(dateChipText(timed, now), QStringLiteral("Today, 3 PM, 30 min slot"));
    SuggestedDate halfPast{dayAt(2025, 3, 5, 15, 30), false, false, std::nullopt};
    EXPECT_EQ(dateChipText(halfPast, now), QStringLiteral("Today, 3:30 PM"));
    // The ASAP flag wins over a date that is set, so the chip names neither day nor time.
    SuggestedDate asap{dayAt(2025, 3, 6, 9, 0), true, false, std::nullopt};
    EXPECT_EQ(dateChipText(asap, now), QStringLiteral("ASAP"));
    SuggestedDate dateOnly{dayAt(2025, 3, 6, 0, 0), false, true, std::nullopt};
    EXPECT_EQ(dateChipText(dateOnly, now), QStringLiteral("Tomorrow"));

    // A date-only slot starts and ends at once, all day.
    EXPECT_EQ(suggestedSlot(dateOnly, true, 45, now), (SuggestedSlot{dayAt(2025, 3, 6, 0, 0), dayAt(2025, 3, 6, 0, 0), true}));
    // The duration, else the user's default, else an hour.
    EXPECT_EQ(suggestedSlot(timed, true, 45, now).end, dayAt(2025, 3, 5, 15, 30));
    // No length of its own, so the default of 45 minutes gives 16:15; without a default, 60
    // minutes give 16:30.
    EXPECT_EQ(suggestedSlot(halfPast, true, 45, now).end, dayAt(2025, 3, 5, 16, 15));
    EXPECT_EQ(suggestedSlot(halfPast, true, std::nullopt, now).end, dayAt(2025, 3, 5, 16, 30));
    // ASAP without a date: the reason chip proposes the next quarter hour; on a boundary a full quarter on.
    SuggestedDate asapUndated{std::nullopt, true, false, std::nullopt};
    EXPECT_EQ(suggestedSlot(asapUndated, false, std::nullopt, now).start, dayAt(2025, 3, 5, 10, 15));
    EXPECT_EQ(nextQuarterHour(dayAt(2025, 3, 5, 10, 15)), dayAt(2025, 3, 5, 10, 30));
    EXPECT_EQ(nextQuarterHour(dayAt(2025, 3, 5, 23, 50)), dayAt(2025, 3, 6, 0, 0));
    // Neither a date nor ASAP: the start of today.
    EXPECT_EQ(suggestedSlot(SuggestedDate{}, false, std::nullopt, now).start, dayAt(2025, 3, 5, 0, 0));
}

// The dot matches a dot alone, so axb stays plain. The runs keep the text's own letters, A.B and
// not a.b, and no empty run stands beside a hit at either end.
TEST(InboxTileTexts, SearchHighlightIsLiteralAndIgnoresCase)
{
    const QList<TextRun> runs = highlightRuns(QStringLiteral("a.b axb A.B"), QStringLiteral("a.b"));
    const QList<TextRun> expected{{QStringLiteral("a.b"), true}, {QStringLiteral(" axb "), false}, {QStringLiteral("A.B"), true}};
    EXPECT_EQ(runs, expected);
    EXPECT_EQ(highlightRuns(QStringLiteral("Ann"), std::nullopt), (QList<TextRun>{{QStringLiteral("Ann"), false}}));
    EXPECT_EQ(highlightRuns(QStringLiteral("Ann"), QString()), (QList<TextRun>{{QStringLiteral("Ann"), false}}));
}

TEST(InboxTileTexts, TitlePreviewAndMarkedSnippet)
{
    // 120 characters is the longest title left whole; at 121 the first 120 stay and three dots
    // follow.
    const QString exact(120, QLatin1Char('x'));
    EXPECT_EQ(titlePreview(exact), exact);
    EXPECT_EQ(titlePreview(exact + QLatin1Char('y')), exact + QStringLiteral("..."));

    const QString before = QString(40, QLatin1Char('b'));
    const QString after = QString(40, QLatin1Char('a'));
    // The double spaces here meet a single space and a line break in the mark, so whitespace
    // matches by its presence, not its length. The marked run keeps the description's spacing.
    const QString description = before + QStringLiteral("pay  the  invoice") + after;
    const std::optional<QList<TextRun>> marked = markedSnippet(description, QStringLiteral("pay the\ninvoice"));
    ASSERT_TRUE(marked);
    // 30 of the 40 characters on each side stay, with dots where text was cut.
    EXPECT_EQ(marked->at(0).text, QStringLiteral("...") + QString(30, QLatin1Char('b')));
    EXPECT_EQ(marked->at(1), (TextRun{QStringLiteral("pay  the  invoice"), true}));
    EXPECT_EQ(marked->at(2).text, QString(30, QLatin1Char('a')) + QStringLiteral("..."));
    EXPECT_FALSE(markedSnippet(description, std::nullopt));
    EXPECT_FALSE(markedSnippet(description, QStringLiteral("   ")));
    EXPECT_FALSE(markedSnippet(description, QStringLiteral("not there")));
}

TEST(InboxHeader, DayLabelAndNextDayAvailability)
{
    const QDateTime now = dayAt(2025, 3, 5, 10, 0);
    EXPECT_EQ(headerDayLabel(dayAt(2025, 3, 5, 0, 0), now), QStringLiteral("Today"));
    EXPECT_EQ(headerDayLabel(dayAt(2025, 3, 4, 0, 0), now), QStringLiteral("Yest."));
    EXPECT_EQ(headerDayLabel(dayAt(2025, 3, 6, 0, 0), now), QStringLiteral("Tomorrow"));
    EXPECT_EQ(headerDayLabel(dayAt(2025, 3, 3, 0, 0), now), QStringLiteral("Mar 3"));
    EXPECT_EQ(headerDayLabel(dayAt(2024, 12, 30, 0, 0), now), QStringLiteral("Dec 30"));
    // Moving on must not pass today: from March 5 the next day would be the 6th, from the 4th it
    // is the 5th.
    EXPECT_FALSE(nextDayAvailable(dayAt(2025, 3, 5, 0, 0), now));
    EXPECT_FALSE(nextDayAvailable(dayAt(2025, 3, 6, 0, 0), now));
    EXPECT_TRUE(nextDayAvailable(dayAt(2025, 3, 4, 0, 0), now));
}
