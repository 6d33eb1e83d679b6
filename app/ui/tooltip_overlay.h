#pragma once

#include "app/ui/text_span.h"

#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace quorin::ui {

enum class TooltipDirection { top, bottom, left, right, pointer };
enum class TooltipTriggerMode { tap, longPress, doubleTap, hover };
enum class TooltipDismissMode { tapAnyWhere, tapInside, tapOutside, hover };

// Whether a tooltip is shown.
class TooltipOverlayController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isShow() const { return m_show; }
    void show() { m_show = true; Q_EMIT changed(); }
    void hide() { m_show = false; Q_EMIT changed(); }
    void toggle() { m_show ? hide() : show(); }

Q_SIGNALS:
    void changed();

private:
    bool m_show = false;
};

struct TooltipPlacement {
    QRectF target;       // in window coordinates
    QSizeF box;
    QSizeF window;
    QMarginsF safeArea;
    TooltipDirection direction = TooltipDirection::bottom;
    Qt::Orientation axis = Qt::Vertical;
    QMarginsF edgeMargin;
    double gap = 6;
};

// The box's top-left corner in window coordinates, kept inside the window.
QPointF placeTooltip(const TooltipPlacement &placement);
// The box's top-left for the pointer direction.
QPointF placeAtPointer(QPointF pointer, QSizeF box);

// `message` laid out at `width` on `base`, cut to at most `maxLines` lines; a cut message
// ends in an ellipsis on its last line, the rest keeping their styles.
TextSpan elideSpanToLines(const TextSpan &message, const TextStyle &base, double width, int maxLines);

// The message box of a tooltip, an entry of the root's overlay layer.
class TooltipBox : public QWidget {
    Q_OBJECT
public:
    TooltipBox(const TextSpan &message, const TextStyle &base, QMarginsF padding, QColor fill, double radius,
               QWidget *parent = nullptr);
    QSize sizeHint() const override;
    void setFadeOpacity(double opacity);
    double fadeOpacity() const { return m_opacity; }
    QString plainText() const { return m_message.plainText(); }
    // The text the box shows: the message, cut to two lines with an ellipsis.
    QString shownText() const { return m_shown.plainText(); }
    // The box itself in its parent's coordinates (the widget also holds the shadow).
    QRect boxGeometry() const { return geometry().marginsRemoved(shadowMargins()); }
    QMargins shadowMargins() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextSpan m_message;
    TextSpan m_shown;
    TextStyle m_base;
    QMarginsF m_padding;
    QColor m_fill;
    double m_radius;
    double m_opacity = 0;
    QSizeF m_textSize;
    double m_maxTextHeight = 0;
};

// Shows a message box beside `target` (or at the pointer) in the root's overlay layer,
// fading in and out over 300 ms, while its controller says so.
class TooltipOverlay : public QObject {
    Q_OBJECT
public:
    TooltipOverlay(QWidget *target, TooltipOverlayController *controller = nullptr);
    ~TooltipOverlay() override;

    std::function<TextSpan()> message;
    QMarginsF padding{8, 6, 8, 6};
    std::function<QColor()> fill;
    double radius = 4;
    QMarginsF edgeMargin;
    Qt::Orientation axis = Qt::Vertical;
    TooltipDirection direction = TooltipDirection::bottom;

    TooltipOverlayController *controller() const { return m_controller; }
    TooltipBox *box() const { return m_box; }
    bool isAnimating() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onControllerChanged();
    void showBox();
    void hideBox();
    void removeBox();
    void placeBox();

    QPointer<QWidget> m_target;
    TooltipOverlayController *m_controller;
    bool m_ownController = false;
    QPointer<TooltipBox> m_box;
    QVariantAnimation *m_fade;
    QPointF m_pointer;
};

} // namespace quorin::ui
