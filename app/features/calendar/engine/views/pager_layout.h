#pragma once

#include <QPointF>
#include <QSizeF>

#include <array>

namespace quorin::calendar_engine {

enum class CustomScrollDirection { horizontal, vertical };

// Which slot is shown and which are its neighbours for a page index: the shown page is
// slot[index], the right-hand (or lower) neighbour slot[(index + 1) % 3], the left-hand
// one slot[(index + 2) % 3].
struct PagerSlotRoles {
    int shown = 1;
    int leftNeighbour = 0;
    int rightNeighbour = 2;
};
PagerSlotRoles pagerSlotRoles(int pageIndex);

// The layout of the pager's three pages, each one third of the box, shifted together by
// the drag offset. When the offset reaches a whole page the neighbour that would lie two
// pages away moves across to the free side. Positions are kept per slot (0, 1, 2); the
// pages never change order, only the page index says which one is shown.
class PagerLayoutBox {
public:
    CustomScrollDirection direction() const { return m_direction; }
    double offset() const { return m_offset; }
    int pageIndex() const { return m_pageIndex; }

    // Each setter reports whether a new layout is needed. A new page index brings the
    // offset back to 0, so an update that sets both (offset first, as the pager does)
    // lays out at rest.
    bool setOffset(double offset);
    bool setDirection(CustomScrollDirection direction);
    bool setPageIndex(int pageIndex);

    // Lays the pages out in a box of `size` and returns each slot's position.
    const std::array<QPointF, 3> &layout(QSizeF size);
    const std::array<QPointF, 3> &positions() const { return m_positions; }
    // The extent of one page: a third of the box along the axis.
    QSizeF pageSize(QSizeF size) const;

private:
    CustomScrollDirection m_direction = CustomScrollDirection::horizontal;
    double m_offset = 0;
    int m_pageIndex = 1;
    std::array<QPointF, 3> m_positions{};
};

} // namespace quorin::calendar_engine
