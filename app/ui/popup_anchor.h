#pragma once

#include "app/ui/button_tooltip.h"
#include "app/ui/quorin_button.h"

#include <QHash>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace quorin::ui {

class DismissBarrierRoute;
class SizeReporter;

enum class PopupMenuLocation { bottom, right, top, point };
enum class ContextMenuActionType { none, tap, secondaryTap, longPress };
QString toString(PopupMenuLocation location);
QString toString(ContextMenuActionType type);

struct PopupPlacement {
    QPointF anchor;       // window coordinates
    QSizeF window;
    QMarginsF viewPadding;
    double width = 320;   // already in window pixels
    std::optional<double> height;
    double measuredHeight = 0;
    QSizeF anchorSize;
    PopupMenuLocation location = PopupMenuLocation::bottom;
};

// The popup box's insets from the window edges (window pixels). The zoom is already in
// every size through px(), so the placement works in window pixels with the zoom scale
// folded in; the margin to the window edges is px(12).
QMarginsF popupInsets(const PopupPlacement &placement);

// The page of an anchored popup: places, measures and draws the box; the rest of the
// route is the barrier.
class PopupOverlay : public QWidget {
    Q_OBJECT
public:
    PopupOverlay(QWidget *content, PopupPlacement placement, double radius, ThemeColor color, bool flat,
                 QWidget *parent = nullptr);
    QWidget *box() const { return m_box; }
    QRect boxGeometry() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    PopupPlacement m_placement;
    QWidget *m_box;
    QScrollArea *m_scroll;
    SizeReporter *m_reporter;
    QString m_key;
};

struct AnchoredPopupRequest {
    ThemeColor color;
    std::function<QWidget *()> content;
    bool flat = false;
    QPointF anchor;
    double radius = 12;
    double width = 320;
    std::optional<double> height;
    std::function<void()> onOpen;
    std::function<void()> onOpened;
    std::function<void()> onClose;
    QSizeF anchorSize;
    PopupMenuLocation location = PopupMenuLocation::bottom;
    bool barrierDismissible = true;
};

DismissBarrierRoute *showAnchoredPopup(const AnchoredPopupRequest &request);

// A control that opens a popup beside itself (or at the pointer) on a tap, a right click
// or a press. Without content but with tooltip items it opens a command menu of them.
class PopupAnchor : public QWidget {
    Q_OBJECT
public:
    PopupAnchor(QWidget *child, PopupMenuLocation location, QuorinButtonStyle style, ContextMenuActionType trigger,
                QWidget *parent = nullptr);

    std::function<QWidget *()> content;
    double width = 320;
    std::optional<double> height;
    double radius = 12;
    std::optional<ThemeColor> color;
    QPointF offset;
    bool flat = false;
    bool enabled = true;
    bool popOnTapWhenDisabled = false;
    bool barrierDismissible = true;
    std::optional<QuorinButtonTooltip> options;
    std::function<void()> onTap;
    std::function<void()> onOpen;
    std::function<void()> onOpened;
    std::function<void()> onClose;
    bool bare = false;

    // Applies the settings above (call after changing them).
    void build();
    void openAnchoredPopup(std::optional<QPointF> pointerGlobal);
    QuorinButton *button() const { return m_button; }
    DismissBarrierRoute *openRoute() const { return m_route; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeContent();

    QPointer<QWidget> m_childContent;
    PopupMenuLocation m_location;
    QuorinButtonStyle m_style;
    ContextMenuActionType m_trigger;
    QuorinButton *m_button = nullptr;
    QPointer<DismissBarrierRoute> m_route;
};

} // namespace quorin::ui
