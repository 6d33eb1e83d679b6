#pragma once

#include "app/ui/app_theme.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/pointer_gestures.h"
#include "app/ui/quorin_button_style.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QTimer;

namespace quorin::ui {

struct ButtonPaintState;
class TabKeyEventScope;
class TooltipOverlay;
class TooltipOverlayController;

enum class PointerKind { mouse, touch };

struct TapDetails {
    QPointF globalPosition;
    QPointF localPosition;
    PointerKind kind = PointerKind::mouse;
};

// The design system's drag-start rule: a press becomes a drag once the pointer has moved
// the platform's drag distance from where it went down; no tap follows a drag.
bool pressBecomesDrag(const QPointF &pressPosition, const QPointF &position);

struct PressStart {
    QPointF globalPosition;
    QPointF localPosition;
};

// The one clickable control: a tap target with a press animation (shrink and fade over
// 250 ms), a hover tint, selected and disabled looks, a shortcut tooltip and keyboard
// activation through its tooltip's shortcuts.
class QuorinButton : public QWidget {
    Q_OBJECT
public:
    QuorinButton(QuorinButtonStyle style, QuorinButtonAnimationType animationType, QWidget *parent = nullptr);
    ~QuorinButton() override;

    // The content; the button owns it.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    // Content rebuilt whenever the highlighted flag changes; wins over the child.
    void setBuilder(std::function<QWidget *(bool highlighted)> builder);

    void setStyle(const QuorinButtonStyle &style);
    const QuorinButtonStyle &style() const { return m_style; }
    QuorinButtonAnimationType animationType() const { return m_type; }

    // Only an explicit false disables. A disabled button still reports hover.
    void setButtonEnabled(bool enabled);
    bool isButtonEnabled() const { return m_enabled; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setOptions(std::optional<QuorinButtonTooltip> options);
    const std::optional<QuorinButtonTooltip> &options() const { return m_options; }

    std::function<void()> onTap;
    std::function<void(const TapDetails &)> onTapDown;
    std::function<void(const TapDetails &)> onTapUp;
    std::function<void()> onTapCancel;
    std::function<void()> onLongPress;
    std::function<void(const TapDetails &)> onSecondaryTap;
    std::function<void(const PressStart &)> onPressStart;
    std::function<void(QEnterEvent *)> onEnter;
    std::function<void(bool)> onHoverChanged;
    std::function<void(bool)> onFocusChange;
    // A press that moves past the drag distance becomes a drag: the tap is cancelled
    // (onTapCancel) and this is called with the press position instead of any tap.
    std::function<void(const TapDetails &)> onDragStart;
    // Called by the two-pointer drag tracking of the gesture callbacks.
    std::function<void()> onDragEnter;
    std::function<void()> onDragLeave;

    // The id a press group names this button by.
    std::optional<QString> pressGroupId;
    // Joins the rows of a list: press groups and two-pointer drag tracking. The button
    // leaves the callbacks when it is destroyed or given others.
    void setGestureCallbacks(const std::shared_ptr<PointerGestureCallbacks> &callbacks);

    // Runs the press animation forward (pressed) or back, as a press would, without a tap.
    void runPressAnimation(bool pressed);
    // The state the look is painted from (the row painter takes the same).
    ButtonPaintState paintState() const;
    // The global rectangle that takes presses: the button grown by the style's hitExtension.
    QRectF hitRect() const;

    bool isInert() const { return !onTap && !onTapUp && !onLongPress; }
    bool isHighlighted() const { return m_highlighted; }
    // 0 at rest, 1 fully pressed.
    double pressProgress() const { return m_progress; }
    double currentScale() const;
    double currentOpacity() const;
    double currentRadius() const;
    bool isPressAnimating() const;
    // Whether hovering shows a tooltip box.
    bool showsTooltip() const;
    TooltipOverlay *tooltip() const { return m_tooltip; }
    TabKeyEventScope *keyScope() const { return m_scope; }

    // The shortcut matcher, as the key scope calls it for key presses.
    bool handleShortcutKey(const KeyEventInfo &info);
    // The tap without a pointer, as a matched shortcut or an assistive tool runs it: onTap,
    // then onTapUp at the button's centre.
    void pressAsTap();
    // Shows the hover look as a pointer entering would (tests and row groups use it).
    void setHovered(bool hovered, QEnterEvent *event = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setHighlighted(bool highlighted);
    void runForward();
    void runBack();
    void onGestureMove(QPointF position, std::optional<QPointF> delta);
    void resetDragTracking();
    void leaveGestureCallbacks();
    void updateHitRegistration();
    void applyProgress(double progress);
    void updateCursor();
    void updateTooltip();
    void updateContentOpacity();
    void rebuildFromBuilder();
    void layoutChild();
    TapDetails centreDetails() const;
    QRectF shapeRect() const;

    QuorinButtonStyle m_style;
    QuorinButtonAnimationType m_type;
    QPointer<QWidget> m_child;
    std::function<QWidget *(bool)> m_builder;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_pressed = false;
    bool m_longPressed = false;
    bool m_mounted = false;
    std::optional<QuorinButtonTooltip> m_options;
    double m_progress = 0;
    QVariantAnimation *m_press;
    quint64 m_pressSerial = 0;
    TabKeyEventScope *m_scope = nullptr;
    TooltipOverlayController *m_tooltipController;
    TooltipOverlay *m_tooltip = nullptr;
    class PressEffect *m_effect = nullptr;
    std::weak_ptr<PointerGestureCallbacks> m_gestures;
    QList<int> m_gestureHandles;
    DragCrossing m_crossing;
    QPointF m_pressPos;
};

} // namespace quorin::ui
