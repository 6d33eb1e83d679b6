/*
 * Paints a rounded, filled card behind a column made of an optional header and a padded body, and
 * cuts the widget to the same outline. Painting and masking each build their path from the
 * widget's current rectangle, so both have to use the same radius.
 */
#include "app/ui/rounded_panel.h"

#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace quorin::ui {

RoundedPanel::RoundedPanel(QWidget *header, QWidget *body, double horizontalPadding,
                           std::optional<ThemeColor> backgroundColor, QWidget *parent)
    : QWidget(parent), m_background(std::move(backgroundColor))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (header)
        column->addWidget(header, 0, Qt::AlignHCenter);
    auto *bodyBox = new QWidget(this);
    auto *padded = new QHBoxLayout(bodyBox);
    padded->setSpacing(0);
    styleMargins(bodyBox, padded, QMarginsF(horizontalPadding, 0, horizontalPadding, 0));
    padded->addWidget(body);
    column->addWidget(bodyBox);
    onStyleChanged(this, [this] { update(); });
}

QColor RoundedPanel::fillColor() const
{
    // The colour is resolved at each paint, so the update() asked for on a style change is enough
    // to show a new theme.
    if (m_background)
        return m_background->resolve();
    return isDarkMode() ? themeScrimColor() : themeOutlineColor();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), px(kRadius), px(kRadius));
    painter.fillPath(path, fillColor());
}

void RoundedPanel::resizeEvent(QResizeEvent *)
{
    // Children are clipped to the rounded shape too; the fill itself is anti-aliased.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), px(kRadius), px(kRadius));
    // A mask works in whole pixels, hence the integer polygon. It does not follow the widget's
    // size by itself, so each resize builds it again.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace quorin::ui
