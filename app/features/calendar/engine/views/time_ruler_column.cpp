#include "app/features/calendar/engine/views/time_ruler_column.h"

#include "app/core/guarded_call.h"
#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/features/calendar/engine/views/view_painters.h"
#include "app/ui/app_icons.h"
#include "app/ui/quorin_button.h"
#include "app/ui/ui_globals.h"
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
    if (inputs.slotExtent <= 0 || inputs.timeline || inputs.slotsPerDay <= 0)
        return;
    // The labels' texts, shared by every ruler and bounded.
    static TextLayoutCache texts(512);
    TimeRulerModel model;
    model.lineCount = inputs.slotsPerDay;
    model.slotExtent = inputs.slotExtent;
    model.minutesPerSlot = 1440 / inputs.slotsPerDay;
    model.rightToLeft = inputs.rightToLeft;
    model.firstDate = inputs.visibleDates.isEmpty() ? QDate::currentDate() : inputs.visibleDates.first().date();
    model.calendarTimeZone = inputs.timeZone;
    model.secondaryTimeZone = inputs.secondaryTimeZone;
    ViewPaintStyle style;
    style.app = ui::currentTheme();
    style.calendar = inputs.theme;
    style.locale = inputs.locale;
    style.textScale = ui::UiMetrics::instance().textScale();
    painter.save();
    painter.translate(area.left(), area.top() - offset);
    paintTimeRuler(painter, QSizeF(area.width(), inputs.slotsPerDay * inputs.slotExtent), model, style, texts);
    painter.restore();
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
    connect(m_turn, &QVariantAnimation::valueChanged, this, guarded("time ruler column valueChanged", [this](const QVariant &value) {
        m_rotation = value.toDouble();
        m_glyph->update();
    }));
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
    // Named as the all-day area's own expander entry reads.
    m_expander->setAccessibleName(inputs.expansion < 0.5 ? QStringLiteral("Expand all day section")
                                                         : QStringLiteral("Collapse all day section"));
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

void TimeRulerColumn::resizeEvent(QResizeEvent *)
{
    runGuarded("TimeRulerColumn::resizeEvent", [&] {
        placeExpander();
    });
}

void TimeRulerColumn::paintEvent(QPaintEvent *)
{
    runGuarded("TimeRulerColumn::paintEvent", [&] {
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
            // Logical sizes: the painter carries the zoom.
            const double scale = ui::UiMetrics::instance().textScale();
            const QFont firstFont = fontOf(first, scale);
            const QFont secondFont = fontOf(second, scale);
            const QFontMetricsF firstMetrics(firstFont);
            const QFontMetricsF secondMetrics(secondFont);
            const double width = size.width() - 1 - 24;
            const QRectF secondBox(12, bottom - secondMetrics.height(), width, secondMetrics.height());
            const QRectF firstBox(12, secondBox.top() - firstMetrics.height(), width, firstMetrics.height());
            painter.setFont(firstFont);
            painter.setPen(ui::secondaryTextColor());
            painter.drawText(firstBox, Qt::AlignRight | Qt::AlignVCenter,
                             firstMetrics.elidedText(labels.at(0), Qt::ElideRight, width));
            painter.setFont(secondFont);
            painter.setPen(ui::withAlpha(ui::secondaryTextColor(), 0.6));
            painter.drawText(secondBox, Qt::AlignRight | Qt::AlignVCenter,
                             secondMetrics.elidedText(labels.at(1), Qt::ElideRight, width));
        }
        painter.fillRect(QRectF(size.width() - 1, 0, 1, size.height()), ui::themeOutlineColor());
    });
}

void TimeRulerColumn::wheelEvent(QWheelEvent *event)
{
    runGuarded("TimeRulerColumn::wheelEvent", [&] {
        if (!m_scroll || event->modifiers() != Qt::NoModifier || m_inputs.timeline) {
            event->ignore();
            return;
        }
        const double delta = event->pixelDelta().isNull() ? event->angleDelta().y() / 2.0 : event->pixelDelta().y();
        m_scroll->jumpTo(std::clamp(m_scroll->offset() - delta / zoom(), 0.0, m_scroll->maxScrollExtent()));
        event->accept();
    });
}

} // namespace quorin::calendar_engine
