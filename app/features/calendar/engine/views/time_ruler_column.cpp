#include "app/features/calendar/engine/views/time_ruler_column.h"

#include "app/core/time/calendar_dates.h"
#include "app/ui/app_icons.h"
#include "app/ui/quorin_button.h"
#include "app/ui/ui_metrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

double zoom() { return ui::UiMetrics::instance().zoom(); }

constexpr char32_t kExpanderGlyph = 59682;
constexpr double kExpanderWidth = 32;
constexpr double kExpanderPadding = 8;
constexpr double kExpanderGlyphSize = 12;

// The expander's glyph, turned about its centre.
class ExpanderGlyph : public QWidget {
public:
    explicit ExpanderGlyph(const double *rotation)
        : m_rotation(rotation)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const int side = ui::ipx(kExpanderGlyphSize);
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(*m_rotation);
        const QRectF box(-width() / 2.0, -height() / 2.0, width(), height());
        ui::paintIcon(painter, box, kExpanderGlyph, kExpanderGlyphSize, ui::secondaryTextColor());
    }

private:
    const double *m_rotation;
};

} // namespace

QString timeZoneLabelText(const QString &zoneId)
{
    const qsizetype slash = zoneId.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return zoneId;
    QString name = zoneId.mid(slash + 1);
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return name;
}

void paintPlainTimeRuler(QPainter &painter, const QRectF &area, double offset, const TimeRulerColumnInputs &inputs)
{
    if (inputs.slotExtent <= 0 || inputs.timeline)
        return;
    const ui::TextStyle style = inputs.theme.timeTextStyle.value_or(ui::TextStyle{});
    painter.setFont(style.font());
    painter.setPen(style.color.value_or(ui::secondaryTextColor()));
    const QFontMetricsF metrics(painter.font());
    const int minutesPerSlot = 1440 / std::max(1, inputs.slotsPerDay);
    const QDate day = inputs.visibleDates.isEmpty() ? QDate(2000, 1, 1) : inputs.visibleDates.first().date();
    // The label of a slot stands centred on its top line; the first one (midnight) has none.
    for (int slot = 1; slot < inputs.slotsPerDay; ++slot) {
        const double y = area.top() + slot * inputs.slotExtent - offset;
        if (y < area.top() - metrics.height() || y > area.bottom() + metrics.height())
            continue;
        const int minutes = slot * minutesPerSlot;
        const QDateTime time(day, QTime(minutes / 60, minutes % 60));
        const QString label = formatWithDatePattern(time, inputs.settings.timeFormat, inputs.locale);
        const QRectF box(area.left(), y - metrics.height() / 2, area.width() - 6, metrics.height());
        painter.drawText(box, (inputs.rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, label);
    }
}

TimeRulerColumn::TimeRulerColumn(LinkedScrollController *scroll, QWidget *parent)
    : QWidget(parent)
    , m_scroll(scroll)
    , m_painter(paintPlainTimeRuler)
{
    ui::QuorinButtonStyle style;
    style.width = kExpanderWidth;
    style.padding = QMarginsF(kExpanderPadding, kExpanderPadding, kExpanderPadding, kExpanderPadding);
    style.backgroundColor = ui::ThemeColor(QColor(0, 0, 0, 0));
    m_expander = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
    m_glyph = new ExpanderGlyph(&m_rotation);
    m_expander->setChild(m_glyph);
    m_expander->onTap = [this] {
        if (onToggleAllDay)
            onToggleAllDay();
    };
    m_expander->hide();
    m_turn = new QVariantAnimation(this);
    m_turn->setDuration(150);
    m_turn->setEasingCurve(QEasingCurve::Linear);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_rotation = value.toDouble();
        m_glyph->update();
    });
}

TimeRulerColumn::~TimeRulerColumn() = default;

void TimeRulerColumn::setRulerPainter(TimeRulerPainter painter)
{
    m_painter = painter ? std::move(painter) : TimeRulerPainter(paintPlainTimeRuler);
    update();
}

void TimeRulerColumn::setInputs(const TimeRulerColumnInputs &inputs)
{
    m_inputs = inputs;
    const double target = 180 * inputs.expansion;
    if (target != m_turn->endValue().toDouble() || m_turn->state() != QAbstractAnimation::Running) {
        m_turn->stop();
        if (target != m_rotation) {
            m_turn->setStartValue(m_rotation);
            m_turn->setEndValue(target);
            m_turn->start();
        }
    }
    m_expander->setVisible(showsExpander());
    placeExpander();
    update();
}

double TimeRulerColumn::topBoxHeight() const
{
    return m_inputs.viewHeaderHeight + m_inputs.collapsedAllDayHeight + m_inputs.expansion * m_inputs.allDayOverflow;
}

bool TimeRulerColumn::showsExpander() const { return m_inputs.allDayOverflow > 0; }

QStringList TimeRulerColumn::zoneLabels() const
{
    if (!m_inputs.secondaryTimeZone || !m_inputs.timeZone)
        return {};
    return {timeZoneLabelText(*m_inputs.timeZone), timeZoneLabelText(*m_inputs.secondaryTimeZone)};
}

void TimeRulerColumn::placeExpander()
{
    if (!m_expander->isVisible())
        return;
    const double z = zoom();
    const QSize hint = m_expander->sizeHint();
    const double lineWidth = 1;
    const double right = (width() / z - lineWidth);
    const double x = right - hint.width() / z;
    const double y = topBoxHeight() - hint.height() / z;
    m_expander->setGeometry(QRect(QPoint(int(x * z), int(y * z)), hint));
}

void TimeRulerColumn::resizeEvent(QResizeEvent *) { placeExpander(); }

void TimeRulerColumn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double z = zoom();
    painter.scale(z, z);
    const QSizeF size(width() / z, height() / z);
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    painter.fillRect(QRectF(QPointF(0, 0), size), ui::schemeBackgroundColor());
    const double top = topBoxHeight();
    const QRectF ruler(0, top, size.width() - 1, std::max(0.0, size.height() - top));
    painter.save();
    painter.setClipRect(ruler);
    m_painter(painter, ruler, m_scroll ? m_scroll->offset() : 0, m_inputs);
    painter.restore();
    const QStringList labels = zoneLabels();
    if (!labels.isEmpty()) {
        // Bottom-aligned in the top box, above the expander when there is one.
        const double bottom = top - 4 - (showsExpander() ? m_expander->height() / z : 0);
        ui::TextStyle first = ui::bodyLargeTextStyle();
        first.size = 9;
        ui::TextStyle second = ui::bodySmallTextStyle();
        second.size = 9;
        const QFontMetricsF firstMetrics(first.font());
        const QFontMetricsF secondMetrics(second.font());
        const double width = size.width() - 1 - 24;
        const QRectF secondBox(12, bottom - secondMetrics.height(), width, secondMetrics.height());
        const QRectF firstBox(12, secondBox.top() - firstMetrics.height(), width, firstMetrics.height());
        painter.setFont(first.font());
        painter.setPen(ui::secondaryTextColor());
        painter.drawText(firstBox, Qt::AlignRight | Qt::AlignVCenter,
                         firstMetrics.elidedText(labels.at(0), Qt::ElideRight, width));
        painter.setFont(second.font());
        painter.setPen(ui::withAlpha(ui::secondaryTextColor(), 0.6));
        painter.drawText(secondBox, Qt::AlignRight | Qt::AlignVCenter,
                         secondMetrics.elidedText(labels.at(1), Qt::ElideRight, width));
    }
    painter.fillRect(QRectF(size.width() - 1, 0, 1, size.height()), ui::themeOutlineColor());
}

void TimeRulerColumn::wheelEvent(QWheelEvent *event)
{
    if (!m_scroll || event->modifiers() != Qt::NoModifier || m_inputs.timeline) {
        event->ignore();
        return;
    }
    const double delta = event->pixelDelta().isNull() ? event->angleDelta().y() / 2.0 : event->pixelDelta().y();
    m_scroll->jumpTo(std::clamp(m_scroll->offset() - delta / zoom(), 0.0, m_scroll->maxScrollExtent()));
    event->accept();
}

} // namespace quorin::calendar_engine
