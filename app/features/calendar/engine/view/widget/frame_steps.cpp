/*
 * Gathers rebuild requests and follow-up steps into one queued call on the event loop, so several
 * requests made before it share a single rebuild and draw.
 */
#include "app/features/calendar/engine/view/widget/frame_steps.h"

#include <QMetaObject>

namespace quorin::calendar_engine {

FrameSteps::FrameSteps(QObject *parent)
    : QObject(parent)
{
}

void FrameSteps::afterFrame(std::function<void()> step)
{
    m_steps.push_back(std::move(step));
    schedule();
}

void FrameSteps::requestRebuild()
{
    m_rebuildPending = true;
    schedule();
}

void FrameSteps::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] { runFrame(); }, Qt::QueuedConnection);
}

void FrameSteps::runFrame()
{
    m_scheduled = false;
    if (m_rebuildPending) {
        m_rebuildPending = false;
        if (rebuild)
            rebuild();
    }
    if (draw)
        draw();
    std::vector<std::function<void()>> steps;
    // Emptied before the loop, so a step may add another without disturbing the vector being
    // walked.
    steps.swap(m_steps);
    for (const auto &step : steps)
        step();
}

} // namespace quorin::calendar_engine
