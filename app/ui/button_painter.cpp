/*
 * Draws a button's shadows, fill, outline and state overlays, then its content, onto a painter
 * owned by the caller. paintButton applies the press scale and opacity first, so that layers and
 * content change together, then has buttonShape derive the outer and inner rounded rectangles that
 * both share. paintButtonLayers takes that shape ready made. Style lengths go through px before
 * they reach the painter, while the shape and the rectangles are already in painter units.
 */
#include "app/ui/button_painter.h"

#include "app/ui/rounded_fill.h"
#include "app/ui/ui_metrics.h"

#include <QPainter>

namespace quorin::ui {

namespace {

constexpr double kPressedScale = 0.95;
constexpr double kPressedOpacity = 0.5;
constexpr double kPressedRadius = 6;

QMarginsF scaled(const QMarginsF &m)
{
    return QMarginsF(px(m.left()), px(m.top()), px(m.right()), px(m.bottom()));
}

// Whether a rectangle lies inside a rounded rectangle: only its corners can poke out.
bool insideRounded(const QRectF &r, const QRectF &shape, double radius)
{
    // Each corner is tested only when it lies in the square box cut off by its own arc; elsewhere
    // the containment test is enough. With radius 6, a rectangle inset by 1 has a corner 5 and 5
    // from the arc's centre: 50 > 36, so it pokes out. Inset by 2 it gives 32 and fits.
    if (!shape.contains(r))
        return false;
    if (radius <= 0)
        return true;
    const double cx[2] = {shape.left() + radius, shape.right() - radius};
    const double cy[2] = {shape.top() + radius, shape.bottom() - radius};
    const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
    for (int i = 0; i < 4; ++i) {
        const double x = corners[i].x(), y = corners[i].y();
        const double ccx = cx[i % 2], ccy = cy[i / 2];
        const bool inCornerBox = (i % 2 == 0 ? x < ccx : x > ccx) && (i / 2 == 0 ? y < ccy : y > ccy);
        if (inCornerBox && (x - ccx) * (x - ccx) + (y - ccy) * (y - ccy) > radius * radius)
            return false;
    }
    return true;
}

// The rectangle a rounded layer is laid over: widened past the square edges by the radius,
// so that clipped to the button their corners come out square.
QRectF roundedArea(const QRectF &rect, Qt::Edges square, double radius)
{
    // With radius 6 and a square left edge, a rectangle from x = 0 starts at -6. Its left arcs end
    // at x = 0, so a clip there leaves a straight edge.
    return rect.adjusted(square & Qt::LeftEdge ? -radius : 0, square & Qt::TopEdge ? -radius : 0,
                         square & Qt::RightEdge ? radius : 0, square & Qt::BottomEdge ? radius : 0);
}

} // namespace

bool buttonHasScale(QuorinButtonAnimationType t)
{
    return t == QuorinButtonAnimationType::scale || t == QuorinButtonAnimationType::scaleAndOpacity;
}

bool buttonHasFade(QuorinButtonAnimationType t)
{
    return t == QuorinButtonAnimationType::opacity || t == QuorinButtonAnimationType::scaleAndOpacity;
}

double buttonPressScale(QuorinButtonAnimationType type, double p)
{
    // Linear in p: the scale falls from 1 to 0.95, with 0.975 halfway. Types without scaling stay
    // at exactly 1.0, which lets paintButton skip the transform.
    return buttonHasScale(type) ? 1.0 - (1.0 - kPressedScale) * p : 1.0;
}

double buttonPressOpacity(QuorinButtonAnimationType type, double p)
{
    return buttonHasFade(type) ? 1.0 - (1.0 - kPressedOpacity) * p : 1.0;
}

double buttonRadius(const QuorinButtonStyle &style, double p)
{
    return style.borderRadius.value_or(kPressedRadius * p);
}

QPainterPath ButtonShape::contentClip() const
{
    QPainterPath path;
    path.addRoundedRect(inner, innerRadius, innerRadius);
    return path;
}

ButtonShape buttonShape(const QRectF &outer, const QuorinButtonStyle &style, double pressProgress)
{
    ButtonShape s;
    s.outer = outer;
    s.radius = px(buttonRadius(style, pressProgress));
    if (style.borderTop && style.borderTop->width > 0)
        s.outlineWidth = px(style.borderTop->width);
    const double w = s.outlineWidth;
    // The inner arc shares its centre with the outer one, so its radius shrinks by the outline:
    // radius 6 and outline 1 give 5. An outline wider than the radius gives square inner corners,
    // not a negative radius.
    s.inner = outer.adjusted(w, w, -w, -w);
    s.innerRadius = std::max(0.0, s.radius - w);
    return s;
}

void paintButtonLayers(QPainter &painter, const ButtonShape &shape, const QuorinButtonStyle &style,
                       QuorinButtonAnimationType type, const ButtonPaintState &state)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Shadows come before the clip for square edges, as they have to spill outside the outer
    // rectangle.
    for (const BoxShadow &shadow : style.shadows)
        paintBoxShadow(painter, shape.outer, shape.radius, shadow);
    std::optional<QColor> fill;
    if (state.selected && style.selectedColor)
        fill = style.selectedColor->resolve();
    else if (style.backgroundColor)
        fill = style.backgroundColor->resolve();
    const Qt::Edges square = style.squareEdges;
    if (square) {
        painter.save();
        painter.setClipRect(shape.outer, Qt::IntersectClip);
    }
    if (fill)
        fillRounded(painter, roundedArea(shape.outer, square, shape.radius), shape.radius, *fill);
    if (shape.outlineWidth > 0) {
        // An outline width above 0 comes from borderTop in buttonShape, so the shape must be built
        // from this same style for the dereference to hold.
        painter.setPen(QPen(style.borderTop->color.resolve(), shape.outlineWidth));
        painter.setBrush(Qt::NoBrush);
        // A pen strokes both sides of its path. Moving the path in by half the width keeps the
        // whole outline between the outer and inner rectangles.
        const double half = shape.outlineWidth / 2;
        const double r = std::max(0.0, shape.radius - half);
        painter.drawRoundedRect(shape.outer.adjusted(half, half, -half, -half), r, r);
        painter.setPen(Qt::NoPen);
    }
    // The overlays lie inside the content clip; a rounded fill of the larger radius is
    // that intersection, without a clip path. A selected colour of its own is the fill
    // already: laid on again it would show twice as dark.
    if (state.enabled && state.selected && !style.selectedColor) {
        const QColor overlay = withAlpha(themeOutlineVariantColor(), 0.12);
        // A radius below innerRadius would let the overlay's corners run onto the outline.
        const double r = std::max(px(style.selectedBorderRadius.value_or(0)), shape.innerRadius);
        fillRounded(painter, roundedArea(shape.inner, square, r), r, overlay);
    }
    if (state.enabled && !state.inert && state.highlighted && buttonHasScale(type)) {
        const QColor tint = style.hoverColor ? style.hoverColor->resolve() : withAlpha(themeOutlineVariantColor(), 0.05);
        fillRounded(painter, roundedArea(shape.inner, square, shape.innerRadius), shape.innerRadius, tint);
    }
    if (square)
        painter.restore();
}

void paintButton(QPainter &painter, const QRectF &rect, const QuorinButtonStyle &style, QuorinButtonAnimationType type,
                 const ButtonPaintState &state, const std::function<void(QPainter &, const QRectF &)> &content)
{
    painter.save();
    const double scale = buttonPressScale(type, state.pressProgress);
    if (scale != 1.0) {
        // Scaling about the centre keeps the button in place: at 0.95 a 100 wide button loses 2.5
        // on each side.
        const QPointF centre = rect.center();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    // Multiplied into the painter's opacity, so a fade set by the caller still counts.
    painter.setOpacity(painter.opacity() * buttonPressOpacity(type, state.pressProgress));
    const ButtonShape shape = buttonShape(rect.marginsRemoved(scaled(style.margin)), style, state.pressProgress);
    paintButtonLayers(painter, shape, style, type, state);
    if (content) {
        const QRectF contentRect = shape.outer.marginsRemoved(scaled(style.padding));
        // A path clip is costly; a rectangle does when the content keeps clear of the corners.
        if (insideRounded(contentRect, shape.inner, shape.innerRadius))
            painter.setClipRect(contentRect, Qt::IntersectClip);
        else
            painter.setClipPath(shape.contentClip(), Qt::IntersectClip);
        // Set after the layers, so being disabled dims the content but not the fill. Fully pressed
        // in a fading type, the two factors give 0.25.
        if (!state.enabled)
            painter.setOpacity(painter.opacity() * 0.5);
        content(painter, contentRect);
    }
    painter.restore();
}

} // namespace quorin::ui
