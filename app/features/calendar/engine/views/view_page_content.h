#pragma once

#include "app/features/calendar/engine/views/calendar_page_content.h"
#include "app/features/calendar/engine/views/page_delegates.h"
#include "app/features/calendar/engine/views/page_layout.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/features/calendar/engine/views/view_painters.h"

#include <optional>
#include <utility>

namespace quorin::calendar_engine {

// What a page shows of its view: the page model laid out from the geometry (tiles, all-day
// bars, month rows, grid, current time) and painted by the view painters, the screens'
// delegates in place of the engine's own tiles and cells. The body is kept in small images
// drawn again only where the layout changed, so scrolling, hover and the clock's minute
// draw over them; the page lays out again only when what the model reads changes, and a
// new minute moves the current-time marker alone.
class ViewPageContent : public CalendarPageContent {
public:
    ViewPageContent();
    ~ViewPageContent() override;

    void layout(const CalendarPageGeometry &geometry) override;
    void paint(QPainter &painter, const QRect &exposed) override;
    std::optional<QRectF> moveClock(const CalendarPageGeometry &geometry) override;
    std::optional<CalendarPageHit> hitTest(const QPointF &position) const override;
    QList<SemanticsEntry> semantics() const override;

    const PageLayout &pageLayout() const { return m_layout; }
    const CalendarPageGeometry &geometry() const { return m_geometry; }
    const PageDelegates &delegates() const { return m_delegates; }
    // How often the page model was computed, and the body's images drawn.
    int layoutCount() const { return m_layouts; }
    int bodyRenderCount() const { return m_body.renderCount(); }

private:
    bool modelInputsChanged(const CalendarPageGeometry &g) const;
    void buildDelegates();
    ViewPaintStyle paintStyle() const;
    // A page point in the body's content (scrolled) coordinates.
    QPointF toBody(const QPointF &position) const;
    // What the current-time marker covers, in page coordinates (empty without one).
    QRectF currentTimeArea() const;
    QList<QVariant> publicObjects(const CalendarItem &item) const;

    CalendarPageGeometry m_geometry;
    bool m_laidOut = false;
    PageLayout m_layout;
    PageDelegates m_delegates;
    TextLayoutCache m_texts{2048};
    PageBodyTiles m_body;
    quint64 m_version = 0;
    int m_layouts = 0;
    // The last list read out, for the layout and scroll position it was made at.
    mutable std::optional<std::pair<quint64, double>> m_semanticsKey;
    mutable QList<SemanticsEntry> m_semantics;
};

} // namespace quorin::calendar_engine
