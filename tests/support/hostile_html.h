#pragma once

// Outside HTML made to cost a parser the most, and the check that a reader of outside
// HTML stays within its bounds on it.

#include "app/core/html/bounded_html.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

namespace quorin::test {

// `levels` unclosed <div>, each with a word: the shape that made the parse quadratic in
// time and memory and a recursive walk overflow the stack.
inline QString unclosedDivs(int levels)
{
    QString html;
    html.reserve(levels * 8);
    for (int i = 0; i < levels; ++i)
        html += QStringLiteral("<div>w ");
    return html;
}

// A page of about `bytes` of plain, closed paragraphs: long, not deep.
inline QString longParagraphs(qsizetype bytes)
{
    QString html;
    html.reserve(bytes + 64);
    while (html.size() < bytes)
        html += QStringLiteral("<p>A line of an ordinary newsletter.</p>");
    return html;
}

struct HostileCase {
    const char *name;
    QString html;
};

inline QList<HostileCase> hostileHtmlCases()
{
    return {
        {"16,000 unclosed divs (80 KB)", unclosedDivs(16'000)},
        {"100,000 unclosed divs", unclosedDivs(100'000)},
        {"3 MB of paragraphs", longParagraphs(3 * 1024 * 1024)},
    };
}

// The time and memory one call may take on hostile HTML. The time is the calling thread's
// own processor time (every reader parses on it), so other work on a loaded machine does
// not count; the bound tells a linear parse from a quadratic one on the second case
// (minutes unbounded); the memory bound catches the first (gigabytes unbounded).
inline constexpr qint64 kHostileHtmlMillis = 10'000;
inline constexpr std::size_t kHostileHtmlBytes = 64 * 1024 * 1024;

inline qint64 threadCpuMillis()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

inline void expectBoundedOnHostileHtml(const char *reader, const std::function<void(const QString &)> &read)
{
    for (const HostileCase &hostile : hostileHtmlCases()) {
        html::resetLargestParseBytesOnThisThread();
        const qint64 started = threadCpuMillis();
        read(hostile.html);
        const qint64 took = threadCpuMillis() - started;
        EXPECT_LT(took, kHostileHtmlMillis) << reader << ": " << hostile.name;
        EXPECT_GT(html::largestParseBytesOnThisThread(), 0u) << reader << " parsed nothing: " << hostile.name;
        EXPECT_LT(html::largestParseBytesOnThisThread(), kHostileHtmlBytes) << reader << ": " << hostile.name;
    }
}

} // namespace quorin::test
