#pragma once

#include "app/ui/app_theme.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QVariantAnimation;

namespace quorin::ui {

class QuorinButton;

// true deletes the row, false closes the cell.
using SwipeCompletionHandler = std::function<void(bool deleteRow)>;

struct SwipeAction {
    QString title;
    // A second line, shown only when the action is alone on its side.
    std::optional<QString> subtitle;
    std::function<TextStyle()> style = [] { return labelLargeTextStyle(); };
    ThemeColor color;
    std::function<void(SwipeCompletionHandler)> onTap;
};

struct SwipeIgnorePointerEvent {
    bool ignore = false;
};

// The one bus all cells share: a deleting cell blocks pointer input on every cell until
// its row has collapsed. Events arrive after the sender's current step.
class SwipeEventBus : public QObject {
    Q_OBJECT
public:
    static SwipeEventBus &instance();
    void fire(SwipeIgnorePointerEvent event);

Q_SIGNALS:
    void ignorePointer(SwipeIgnorePointerEvent event);

private:
    SwipeEventBus() = default;
};

// Wraps one row with actions revealed at the right edge (trailing) when the row is moved
// left, and at the left edge (leading) when it is moved right. A horizontal drag of the
// row opens it (a press that becomes a drag is no tap of the row); letting go opens the
// side fully past half its width and closes it otherwise; a tap on an open cell closes it.
class SwipeActionCell : public QWidget {
    Q_OBJECT
public:
    static constexpr double kActionWidth = 100;

    SwipeActionCell(QWidget *child, QList<SwipeAction> trailingActions, QList<SwipeAction> leadingActions,
                    ThemeColor backgroundColor, QWidget *parent = nullptr);

    void setActions(QList<SwipeAction> trailingActions, QList<SwipeAction> leadingActions);
    QWidget *child() const { return m_child; }
    double offset() const { return m_offset; }
    double trailingWidth() const { return m_trailingWidth; }
    double leadingWidth() const { return m_leadingWidth; }
    bool isClosing() const { return m_closing; }
    bool ignoresPointer() const { return m_ignorePointer; }
    // The row's height factor while it collapses after a delete (1 until then).
    double heightFactor() const { return m_heightFactor; }
    // The action buttons on screen, action 0 first.
    QList<QuorinButton *> actionButtons() const { return m_buttons; }

    void close();

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setOffset(double offset);
    void animateOffset(double to);
    void layoutContent();
    void rebuildButtons();
    void complete(int index, bool trailing, bool deleteRow);
    void watchScrollArea();

    QPointer<QWidget> m_child;
    QList<SwipeAction> m_trailing, m_leading;
    ThemeColor m_background;
    double m_offset = 0;
    double m_trailingWidth = 0, m_leadingWidth = 0;
    bool m_closing = false;
    bool m_ignorePointer = false;
    bool m_deleting = false;
    std::optional<int> m_coveringIndex;
    double m_coverOffset = 0;
    double m_heightFactor = 1;
    int m_naturalHeight = -1;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPos;
    double m_dragStartOffset = 0;
    QList<QuorinButton *> m_buttons;
    QWidget *m_blocker;
    QVariantAnimation *m_openClose;
    QVariantAnimation *m_delete;
    QVariantAnimation *m_cover;
    QPointer<QAbstractScrollArea> m_scrollArea;
    QMetaObject::Connection m_scrollConnection;
};

} // namespace quorin::ui
