#pragma once

// The drag source of the inbox rows: a feedback view follows the pointer in the window's
// overlay while the pointer moves, with every position divided by the interface's zoom
// factor. Nothing is a drop target: the owner acts on the move and end callbacks.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorin::inbox_ui {

class ScaledDraggable : public QObject {
    Q_OBJECT
public:
    struct Settings {
        double scale = 1;
        // What follows the pointer; the draggable owns it while the drag lasts.
        std::function<QWidget *()> feedback;
        // Where inside the feedback the pointer holds it.
        std::function<QPointF(const QPointF &globalPosition)> dragAnchor;
        std::function<void()> onDragStarted;
        // The pointer's global position (unscaled) at each move that changed the position.
        std::function<void(const QPointF &globalPosition)> onDragUpdate;
        std::function<void()> onDragEnd;
    };
    explicit ScaledDraggable(Settings settings, QObject *parent = nullptr);
    ~ScaledDraggable() override;

    // Starts a drag at the pointer's global position, its feedback in `overlay`.
    void startDrag(const QPointF &globalPosition, QWidget *overlay);
    // The pointer moved to this global position.
    void moveTo(const QPointF &globalPosition);
    void endDrag();

    int activeDragCount() const { return m_active; }
    // The drag's position in the zoomed interface's coordinates.
    QPointF position() const { return m_position; }
    QWidget *feedback() const { return m_feedback; }

private:
    void placeFeedback();

    Settings m_settings;
    int m_active = 0;
    QPointF m_position;
    QPointF m_anchor;
    QPointF m_lastGlobal;
    QPointer<QWidget> m_overlay;
    QPointer<QWidget> m_feedback;
};

} // namespace quorin::inbox_ui
