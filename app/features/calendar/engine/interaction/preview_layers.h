#pragma once

#include "app/features/calendar/engine/core/listener_list.h"

#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorin::calendar_engine {

class PagerInteraction;
class PageInteraction;
class TextLayoutCache;

// The size a stack of layers takes: what it is offered, or its own width and height where
// the offer is unbounded (infinite). Every layer lies at the top-left corner.
QSizeF sizedStackSize(const QSizeF &offered, double width, double height);

// Layers painted one over the other, first to last, all from the top-left corner of a
// widget that fills its parent (the pager's overlay, or a page). Pointer events pass
// through to what lies below.
class SizedLayerStack : public QWidget {
public:
    using Layer = std::function<void(QPainter &, const QSizeF &size)>;
    SizedLayerStack(QWidget *parent, double width, double height);

    void addLayer(Layer layer) { m_layers.push_back(std::move(layer)); }
    int layerCount() const { return int(m_layers.size()); }
    // Paint requests and paints so far (a hover within one slot must cause none).
    int paintCount() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fit();

    std::vector<Layer> m_layers;
    double m_width;
    double m_height;
    int m_paints = 0;
};

// The three previews over the pages: the item being dragged (with the screens' tile of it
// at the drag position), the box of an item being created and the outline of an item
// dragged in from another pane. Each repaints when its record's position notifier changes.
class PreviewLayersWidget : public SizedLayerStack {
public:
    PreviewLayersWidget(PagerInteraction &interaction, QWidget *overlay);
    ~PreviewLayersWidget() override;

    // Times the item-drag layer took another dragged tile (not a moved one).
    int itemLayerRebuilds() const { return m_itemRebuilds; }
    // The box of the create preview and the outline, computed as the painters do.
    void refreshOutRects();

private:
    void paintCreate(QPainter &painter);
    void paintExternal(QPainter &painter);
    void paintItemDrag(QPainter &painter);
    void onItemDragChanged();

    PagerInteraction &m_interaction;
    std::unique_ptr<TextLayoutCache> m_texts;
    std::optional<QString> m_itemTileKey;
    int m_itemRebuilds = 0;
    ListenerList<>::Handle m_itemListener;
    ListenerList<>::Handle m_createListener;
    ListenerList<>::Handle m_externalListener;
};

// The layers a page gets over its own drawing: the selection, the hovered cell and the
// preview of an item being resized.
class PageLayerWidget : public SizedLayerStack {
public:
    PageLayerWidget(PageInteraction &interaction, QWidget *page);
    ~PageLayerWidget() override;

private:
    void paintSelection(QPainter &painter);
    void paintCellHover(QPainter &painter);
    void paintResize(QPainter &painter);

    PageInteraction &m_interaction;
    std::unique_ptr<TextLayoutCache> m_texts;
    ListenerList<>::Handle m_resizeListener;
};

} // namespace quorin::calendar_engine
