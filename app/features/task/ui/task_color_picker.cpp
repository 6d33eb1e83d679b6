/*
 * Shows the task palette as a wrapping grid of swatch buttons on a rounded panel, and opens that
 * panel in a popup under an anchor widget. The grid has no Qt layout: the column count follows
 * from the width, and the height and swatch positions build on it, so a resize or a style change
 * must place the swatches again. A tap goes through pick(), which first reports the colour and
 * then closes the route around the picker.
 */
#include "app/features/task/ui/task_color_picker.h"

#include "app/core/colors.h"
#include "app/core/task_colors.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace quorin::task {

namespace {

constexpr double kPanelRadius = 6;
constexpr double kPaddingH = 13;
constexpr double kPaddingV = 12;
constexpr double kSwatch = 32;
constexpr double kGap = 8;
constexpr double kMarkWidth = 3;
constexpr double kPopupWidth = 180;

// The fill of the grey rounded boxes that group controls.
QColor roundedBoxFill()
{
    return ui::isDarkMode() ? ui::themeScrimColor() : ui::themeOutlineColor();
}

} // namespace

TaskColorPicker::TaskColorPicker(const QColor &current, std::function<void(const QColor &)> onChanged,
                                 QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    const QString currentHex = colorToHex(current);
    const QList<QColor> &palette = taskColors();
    for (int i = 0; i < palette.size(); ++i) {
        const QColor color = palette[i];
        ui::QuorinButtonStyle style;
        style.width = kSwatch;
        style.height = kSwatch;
        style.borderRadius = kPanelRadius;
        style.backgroundColor = ui::ThemeColor(color);
        style.hoverColor = ui::ThemeColor(color);
        style.cursor = Qt::PointingHandCursor;
        auto *swatch = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
        swatch->setObjectName(QStringLiteral("swatch_") + colorToHex(color).mid(1));
        swatch->onTap = [this, color] { pick(color); };
        m_swatches.append(swatch);
        // The first match is the one marked, and an invalid current colour marks nothing, whatever
        // its hex text is.
        if (current.isValid() && !m_marked && colorToHex(color) == currentHex)
            m_marked = i;
    }
    ui::onStyleChanged(this, [this] {
        updateGeometry();
        layoutSwatches();
        update();
    });
}

int TaskColorPicker::columnsFor(int width) const
{
    // A row of n swatches has n - 1 gaps, so one gap is added before dividing: at scale 1 a width
    // of 180 leaves 154, and (154 + 8) / 40 gives 4 columns. The lower bound of 1 keeps the
    // callers from dividing by zero.
    const double inner = width - 2 * ui::px(kPaddingH);
    const int columns = int((inner + ui::px(kGap)) / (ui::px(kSwatch) + ui::px(kGap)));
    return std::max(1, columns);
}

int TaskColorPicker::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    // Rounds up, so a part-filled row counts: 12 swatches in 4 columns make 3 rows, and at scale 1
    // a height of 24 + 96 + 16 = 136.
    const int rows = (int(m_swatches.size()) + columns - 1) / columns;
    return qRound(2 * ui::px(kPaddingV) + rows * ui::px(kSwatch) + std::max(0, rows - 1) * ui::px(kGap));
}

QSize TaskColorPicker::sizeHint() const
{
    const int width = ui::ipx(kPopupWidth);
    return QSize(width, heightForWidth(width));
}

void TaskColorPicker::layoutSwatches()
{
    const int columns = columnsFor(width());
    const int size = ui::ipx(kSwatch);
    for (int i = 0; i < m_swatches.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        // Each position is rounded from the exact sum, so rounding errors do not add up along a
        // row.
        const int x = qRound(ui::px(kPaddingH) + column * (ui::px(kSwatch) + ui::px(kGap)));
        const int y = qRound(ui::px(kPaddingV) + row * (ui::px(kSwatch) + ui::px(kGap)));
        m_swatches[i]->setGeometry(x, y, size, size);
    }
}

void TaskColorPicker::resizeEvent(QResizeEvent *)
{
    layoutSwatches();
}

void TaskColorPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), ui::px(kPanelRadius), ui::px(kPanelRadius));
    painter.fillPath(panel, roundedBoxFill());
    if (!m_marked)
        return;
    // The mark lies outside the swatch: a ring as wide as the mark around its edge.
    const double mark = ui::px(kMarkWidth);
    const QRectF swatch = QRectF(m_swatches[*m_marked]->geometry());
    // The pen is centred on its path, so moving out by half its width puts the ring's inner edge
    // on the swatch's edge. The corner radius grows by the same half, from 6 to 7.5 at scale 1.
    const QRectF ring = swatch.adjusted(-mark / 2, -mark / 2, mark / 2, mark / 2);
    painter.setPen(QPen(ui::currentPrimaryColor(), mark));
    painter.setBrush(Qt::NoBrush);
    const double radius = ui::px(kPanelRadius) + mark / 2;
    painter.drawRoundedRect(ring, radius, radius);
}

void TaskColorPicker::pick(const QColor &color)
{
    // The callback may delete the picker, so nothing of it is used afterwards until this guard has
    // been checked.
    QPointer<TaskColorPicker> self(this);
    if (m_onChanged)
        m_onChanged(color);
    if (!self)
        return;
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root)
        return;
    ui::Route *route = root->routeOf(this);
    // The picker may also stand outside a popup, and then the first route has to stay open.
    if (route && !ui::isFirstRoute(route))
        route->close();
}

void showTaskColorPicker(QWidget *anchor, const QColor &current, std::function<void(const QColor &)> onChanged)
{
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root || !anchor)
        return;
    const QPointF topLeft = QPointF(anchor->mapTo(root, QPoint(0, 0)));
    ui::AnchoredPopupRequest request;
    request.color = ui::ThemeColor(&ui::popupFillColor);
    request.content = [current, onChanged]() -> QWidget * { return new TaskColorPicker(current, onChanged); };
    request.anchor = QPointF(topLeft.x(), topLeft.y() + anchor->height() + ui::px(8));
    request.anchorSize = QSizeF(anchor->size());
    request.location = ui::PopupMenuLocation::bottom;
    request.radius = kPanelRadius;
    request.width = kPopupWidth;
    ui::showAnchoredPopup(request);
}

} // namespace quorin::task
