/*
 * Captures the call stack as text lines through the glibc backtrace functions, up to 48 addresses
 * deep. The frames are shared by copies of a trace.
 */
#include "app/core/stack_trace.h"

#include <QStringList>

#include <execinfo.h>

#include <cstdlib>

namespace quorin {

struct StackTrace::Frames {
    QStringList lines;
};

StackTrace StackTrace::current()
{
    constexpr int kMaxFrames = 48;
    void *addresses[kMaxFrames];
    const int count = backtrace(addresses, kMaxFrames);
    auto frames = std::make_shared<Frames>();
    // The result is one allocated block, so a single free() releases all the strings; null leaves
    // the trace without lines.
    if (char **symbols = backtrace_symbols(addresses, count)) {
        // Frame 0 is this function.
        for (int i = 1; i < count; ++i)
            frames->lines << QStringLiteral("#%1 %2").arg(i - 1).arg(QString::fromLocal8Bit(symbols[i]));
        std::free(symbols);
    }
    return StackTrace(std::move(frames));
}

StackTrace StackTrace::empty()
{
    return StackTrace(std::make_shared<Frames>());
}

QString StackTrace::toString() const
{
    return m_frames ? m_frames->lines.join(QLatin1Char('\n')) : QString();
}

} // namespace quorin
