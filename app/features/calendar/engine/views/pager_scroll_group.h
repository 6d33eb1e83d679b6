#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace quorin::calendar_engine {

class LinkedScrollGroup;

// One scroll position of a group whose members always show the same offset: the time
// axes of the pager's pages and of its time ruler. A jump moves every linked member to
// the new offset and then this one; a jump to the current offset does nothing.
class LinkedScrollController {
public:
    explicit LinkedScrollController(std::shared_ptr<LinkedScrollGroup> group);
    ~LinkedScrollController();
    LinkedScrollController(const LinkedScrollController &) = delete;
    LinkedScrollController &operator=(const LinkedScrollController &) = delete;

    double offset() const { return m_offset; }
    void jumpTo(double offset);

    // What the member can show, set by its owner at layout.
    double maxScrollExtent() const { return m_maxExtent; }
    void setMaxScrollExtent(double extent) { m_maxExtent = extent; }
    double viewportExtent() const { return m_viewport; }
    void setViewportExtent(double extent) { m_viewport = extent; }
    bool hasDimensions() const { return m_viewport > 0; }

    // Called after the offset changed, whoever moved it.
    std::function<void()> onScroll;

private:
    friend class LinkedScrollGroup;
    void take(double offset);

    std::shared_ptr<LinkedScrollGroup> m_group;
    double m_offset = 0;
    double m_maxExtent = 0;
    double m_viewport = 0;
};

class LinkedScrollGroup {
public:
    // The offset every member shows; a new member starts at it.
    double offset() const { return m_offset; }
    int memberCount() const { return int(m_members.size()); }

private:
    friend class LinkedScrollController;
    double m_offset = 0;
    std::vector<LinkedScrollController *> m_members;
};

} // namespace quorin::calendar_engine
