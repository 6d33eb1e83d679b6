#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace quorin::calendar_engine {

// The component's frames: a rebuild asked for during a frame and the steps that must see
// its result run together, once the event loop is back, in the order they were given.
// Steps given while a frame runs wait for the next one.
class FrameSteps : public QObject {
public:
    explicit FrameSteps(QObject *parent = nullptr);

    // Runs `step` once the next frame has been drawn.
    void afterFrame(std::function<void()> step);
    // Marks the component for a rebuild in the next frame.
    void requestRebuild();
    bool rebuildPending() const { return m_rebuildPending; }
    // Runs the frame now: the rebuild (when asked for), then the steps.
    void runFrame();

    std::function<void()> rebuild;
    std::function<void()> draw;

private:
    void schedule();

    bool m_scheduled = false;
    bool m_rebuildPending = false;
    std::vector<std::function<void()>> m_steps;
};

} // namespace quorin::calendar_engine
