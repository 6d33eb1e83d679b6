/*
 * Keeps the scroll controllers of one group on the same offset: each enters itself in the group's
 * member list when built and leaves it when destroyed, and jumpTo hands the new offset to the
 * members through take.
 */
#include "app/features/calendar/engine/views/pager_scroll_group.h"

#include <algorithm>

namespace quorin::calendar_engine {

LinkedScrollController::LinkedScrollController(std::shared_ptr<LinkedScrollGroup> group)
    : m_group(std::move(group))
    , m_offset(m_group->m_offset)
{
    m_group->m_members.push_back(this);
}

LinkedScrollController::~LinkedScrollController()
{
    auto &members = m_group->m_members;
    members.erase(std::remove(members.begin(), members.end(), this), members.end());
}

void LinkedScrollController::jumpTo(double offset)
{
    if (offset == m_offset)
        return;
    // Set first, so that a controller created by a listener during the jump starts at the new
    // offset.
    m_group->m_offset = offset;
    // Over a copy: a member's scroll listener may add or remove members.
    const std::vector<LinkedScrollController *> members = m_group->m_members;
    for (LinkedScrollController *member : members) {
        if (member != this && std::find(m_group->m_members.begin(), m_group->m_members.end(), member)
                                  != m_group->m_members.end())
            member->take(offset);
    }
    take(offset);
}

void LinkedScrollController::take(double offset)
{
    if (offset == m_offset)
        return;
    // Stored before the callback, so that a listener reads the new offset.
    m_offset = offset;
    if (onScroll)
        onScroll();
}

} // namespace quorin::calendar_engine
