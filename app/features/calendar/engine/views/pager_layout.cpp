/*
 * Places the three slots of a cycling pager along one axis inside a box three pages long. The
 * setters store the offset, direction and page index and tell the caller whether to lay out again;
 * layout then turns that state into one position per slot. It also reads the positions of its
 * previous run and may clear the stored offset, so a call changes more than the positions.
 */
#include "app/features/calendar/engine/views/pager_layout.h"

#include <cmath>

namespace quorin::calendar_engine {

PagerSlotRoles pagerSlotRoles(int pageIndex)
{
    // The remainder of a negative number is negative in C++, hence the added 3: page -1 gives -1 +
    // 3 = 2, with neighbours 1 and 0.
    const int index = ((pageIndex % 3) + 3) % 3;
    return {index, (index + 2) % 3, (index + 1) % 3};
}

bool PagerLayoutBox::setOffset(double offset)
{
    // A NaN never equals anything, so it always counts as a change.
    if (offset == m_offset)
        return false;
    m_offset = offset;
    return true;
}

bool PagerLayoutBox::setDirection(CustomScrollDirection direction)
{
    if (direction == m_direction)
        return false;
    m_direction = direction;
    return true;
}

bool PagerLayoutBox::setPageIndex(int pageIndex)
{
    if (pageIndex == m_pageIndex)
        return false;
    m_pageIndex = pageIndex;
    m_offset = 0;
    return true;
}

QSizeF PagerLayoutBox::pageSize(QSizeF size) const
{
    return m_direction == CustomScrollDirection::horizontal ? QSizeF(size.width() / 3, size.height())
                                                            : QSizeF(size.width(), size.height() / 3);
}

const std::array<QPointF, 3> &PagerLayoutBox::layout(QSizeF size)
{
    const QSizeF page = pageSize(size);
    const bool horizontal = m_direction == CustomScrollDirection::horizontal;
    const PagerSlotRoles roles = pagerSlotRoles(m_pageIndex);
    // Copied before m_positions is overwritten below.
    const QPointF shownBefore = m_positions[roles.shown];
    // A page that already rests in the middle is not shifted again by a whole page.
    if (m_offset == page.width() || m_offset == -page.width()) {
        if (shownBefore.x() == page.width())
            m_offset = 0;
    } else if (m_offset == page.height() || m_offset == -page.height()) {
        if (shownBefore.y() == page.height())
            m_offset = 0;
    }
    const double e = horizontal ? page.width() : page.height();
    const double o = m_offset;
    double left = o;
    double shown = e + o;
    double right = o + 2 * e;
    // std::round rounds half away from zero.
    if (std::round(o) == -std::round(e)) {
        // With e = 100 and o = -100, shown lands at 0 and right at 100, so left takes the free
        // place at 200; at o = 100 right moves from 300 to 0.
        left = 2 * e;
    } else if (std::round(o + 2 * e) == std::round(3 * e)) {
        right = 0;
    }
    auto at = [horizontal](double along) { return horizontal ? QPointF(along, 0) : QPointF(0, along); };
    m_positions[roles.leftNeighbour] = at(left);
    m_positions[roles.shown] = at(shown);
    m_positions[roles.rightNeighbour] = at(right);
    return m_positions;
}

} // namespace quorin::calendar_engine
