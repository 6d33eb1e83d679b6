/*
 * Paints the day cells of a month grid and the label that counts hidden items. monthCellPainter
 * wraps paintMonthCell for the engine and asks for the host's settings again at each paint, so a
 * change shows at the next one. After the shared grid line the full form draws its number and
 * returns, while the dot form goes on to a centred number and a strip of dots placed by
 * dotCentres. referenceMonthOf decides which days are faded. No state is kept between paints.
 */
#include "app/features/calendar/view/month_cells.h"

#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/features/calendar/view/tile_colors.h"
#include "app/ui/app_theme.h"

#include <QPainter>

#include <cmath>

namespace quorin::calendar_view {

using namespace calendar_engine;

namespace {

constexpr double kDotRadius = 2.5;
constexpr double kDotGap = 3;
constexpr double kStripHeight = 13;

QColor withAlphaF(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QDate referenceMonthOf(const QList<QDateTime> &visibleDates)
{
    if (visibleDates.isEmpty())
        return {};
    // The grid may begin and end with days of the neighbouring months, so the middle entry
    // decides: of 42 dates it is index 21, past any leading days.
    const QDate middle = visibleDates.at(visibleDates.size() / 2).date();
    return QDate(middle.year(), middle.month(), 1);
}

bool inReferenceMonth(QDate date, const QList<QDateTime> &visibleDates)
{
    const QDate month = referenceMonthOf(visibleDates);
    // Without visible dates there is no month to compare with, and every date counts as inside, so
    // nothing is faded.
    return !month.isValid() || (date.year() == month.year() && date.month() == month.month());
}

QString moreIndicatorText(int hiddenCount) { return QStringLiteral("+") + QString::number(hiddenCount); }

QList<QPointF> dotCentres(int count, double width)
{
    QList<QPointF> centres;
    const double step = 2 * kDotRadius + kDotGap;
    // A step is 2 * 2.5 + 3 = 8 px. The last dot needs no gap after it, hence the added gap: a
    // width of 50 gives floor(53 / 8) = 6 dots. At least one keeps a very narrow strip from
    // getting empty rows.
    const int perRow = std::max(1, int(std::floor((width + kDotGap) / step)));
    // floor((13 + 3) / 8) = 2 rows.
    const int rows = int(std::floor((kStripHeight + kDotGap) / step));
    for (int row = 0; row < rows && row * perRow < count; ++row) {
        // A short last row is centred by itself: 8 dots in 50 px make rows of 6 and 2, and the
        // second is 13 px wide and starts at 18.5.
        const int inRow = std::min(perRow, count - row * perRow);
        const double rowWidth = inRow * 2 * kDotRadius + (inRow - 1) * kDotGap;
        const double left = (width - rowWidth) / 2;
        for (int i = 0; i < inRow; ++i)
            centres.append(QPointF(left + kDotRadius + i * step, kDotRadius + row * step));
    }
    return centres;
}

void paintMonthCell(QPainter &painter, const QRectF &cell, const MonthCellInfo &info, const MonthCellHost &host)
{
    const QDate date = info.date.date();
    const QDate today = host.today ? host.today() : QDate::currentDate();
    const bool isToday = date == today;
    const bool weekend = date.dayOfWeek() >= 6;
    const double opacity = inReferenceMonth(date, info.visibleDates) ? 1.0 : 0.2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (host.form == MonthCellForm::full) {
        if (isToday)
            painter.fillRect(cell, withAlphaF(ui::currentPrimaryColor(), 0.07));
        else if (weekend)
            painter.fillRect(cell, withAlphaF(ui::tertiaryColor(), 0.1));
        if (isToday)
            painter.fillRect(QRectF(cell.left(), cell.top(), cell.width(), 3), ui::currentPrimaryColor());
    }
    // The grid line, centred on the cell's edge.
    painter.setPen(QPen(ui::themeOutlineColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cell);

    // Set after the backgrounds and the grid line, so a day outside the month keeps those at full
    // strength and fades just its number and dots.
    painter.setOpacity(opacity);
    const QString number = QString::number(date.day());
    if (host.form == MonthCellForm::full) {
        TextRequest text{number, ui::applyAppFont(ui::themeTitleMediumStyle()).withColor(ui::themeOutlineVariantColor())};
        const auto laid = layOutText(text);
        laid->draw(painter, QPointF(cell.left() + 8, cell.top() + (isToday ? 3 + 1 : 4)));
        painter.restore();
        return;
    }
    const QColor numberColor = isToday && host.pane ? ui::themeOnPrimaryColor() : ui::themeOutlineVariantColor();
    TextRequest text{number, ui::applyAppFont(ui::labelMediumTextStyle()).withColor(numberColor)};
    const auto laid = layOutText(text);
    const double insetX = isToday ? 4 : 6;
    const double insetY = isToday ? 3 : 4;
    const QSizeF size = laid->size;
    const double chipWidth = size.width() + (isToday ? 8 : 0);
    const double chipHeight = size.height() + (isToday ? 2 : 0);
    // Centres the chip between the insets; one wider than that room starts at the inset instead of
    // sliding out to the left.
    const double chipLeft = cell.left() + insetX + std::max(0.0, (cell.width() - 2 * insetX - chipWidth) / 2);
    const double chipTop = cell.top() + insetY;
    if (isToday) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::currentPrimaryColor());
        painter.drawRoundedRect(QRectF(chipLeft, chipTop, chipWidth, chipHeight), 4, 4);
    }
    laid->draw(painter, QPointF(chipLeft + (isToday ? 4 : 0), chipTop + (isToday ? 1 : 0)));
    // The strip starts at the same height in both cases: today 3 + (h + 2) + 3, otherwise 4 + h +
    // 4, both h + 8 for a number h high. Change the insets and the chip padding together or
    // today's dots leave the line.
    const QRectF strip(cell.left() + 3, chipTop + chipHeight + insetY, cell.width() - 6, kStripHeight);
    QList<QColor> colors;
    for (const QVariant &item : info.items) {
        const std::optional<QColor> base = host.dotColor ? host.dotColor(item) : std::nullopt;
        // Items without a colour are dropped before the dots are counted, so they leave no hole in
        // the row.
        if (base)
            colors.append(itemColorOf(*base, host.dark));
    }
    painter.setClipRect(strip);
    painter.setPen(Qt::NoPen);
    const QList<QPointF> centres = dotCentres(int(colors.size()), strip.width());
    // Runs over the centres, not the colours: dotCentres may return fewer than it was asked for
    // but not more, so the index stays inside the colours.
    for (qsizetype i = 0; i < centres.size(); ++i) {
        painter.setBrush(colors.at(i));
        painter.drawEllipse(strip.topLeft() + centres.at(i), kDotRadius, kDotRadius);
    }
    painter.restore();
}

void paintMoreIndicator(QPainter &painter, const QRectF &region, int hiddenCount)
{
    TextRequest text{moreIndicatorText(hiddenCount), ui::bodySmallTextStyle().withColor(ui::secondaryTextColor())};
    const auto laid = layOutText(text);
    // Taking 2 px off the bottom lifts the vertically centred label by 1 px.
    const QRectF inner = region.adjusted(6, 0, 0, -2);
    laid->draw(painter, QPointF(inner.left(), inner.center().y() - laid->size.height() / 2));
}

MonthCellPainter monthCellPainter(std::function<MonthCellHost()> host)
{
    return [host = std::move(host)](QPainter &painter, const QRectF &cell, const MonthCellInfo &info) {
        paintMonthCell(painter, cell, info, host ? host() : MonthCellHost());
    };
}

MoreItemsPainter moreIndicatorPainter()
{
    return [](QPainter &painter, const QRectF &region, const QList<AppointmentBuilderInfo> &, int hiddenCount,
              const QDateTime &) { paintMoreIndicator(painter, region, hiddenCount); };
}

} // namespace quorin::calendar_view
