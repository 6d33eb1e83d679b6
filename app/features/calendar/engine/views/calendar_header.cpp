/*
 * Turns the view, its dates and the locale into a title and shows it in a button whose child label
 * paints the text. New inputs are stored first, then the title is made from them, and then the
 * button is placed, because its width is measured from the title; a resize repeats the placing
 * alone. Measures are kept in unzoomed pixels and multiplied by the zoom when they become widget
 * geometry.
 */
#include "app/features/calendar/engine/views/calendar_header.h"

#include "app/core/guarded_call.h"
#include "app/core/time/calendar_dates.h"
#include "app/ui/quorin_button.h"
#include "app/ui/ui_metrics.h"

#include <QPainter>
#include <QTextLayout>

namespace quorin::calendar_engine {

namespace {

double zoom() { return ui::UiMetrics::instance().zoom(); }

QString monthName(const QDateTime &d, const QString &pattern, const QString &locale)
{
    return formatWithDatePattern(d, pattern, locale);
}

// The title's text, painted in the header's style and direction.
class TitleLabel : public QWidget {
public:
    explicit TitleLabel(const CalendarHeaderWidget *header)
        : m_header(header)
    {
        // The label covers the button's content, so it lets presses through for the button to
        // receive them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const ui::TextStyle style = m_header->inputs().theme.headerTextStyle.value_or(ui::TextStyle{});
        painter.setFont(style.font());
        painter.setPen(style.color.value_or(ui::themeOnSurfaceColor()));
        painter.setLayoutDirection(m_header->titleDirection());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_header->title());
    }

private:
    const CalendarHeaderWidget *m_header;
};

} // namespace

QString calendarTitleText(CalendarView view, const QList<QDateTime> &visibleDates,
                          const std::optional<QDate> &scheduleDate, const QString &locale)
{
    const QString space = QStringLiteral(" ");
    switch (view) {
    case CalendarView::month:
    case CalendarView::timelineMonth:
        return {};
    case CalendarView::schedule: {
        if (!scheduleDate)
            return {};
        const QDateTime d(*scheduleDate, QTime(0, 0));
        return monthName(d, QStringLiteral("MMMM"), locale) + space + QString::number(d.date().year());
    }
    case CalendarView::timelineWeek:
    case CalendarView::timelineWorkWeek: {
        if (visibleDates.isEmpty())
            return {};
        const QDateTime &first = visibleDates.first();
        const QDateTime &last = visibleDates.last();
        // Just the end carries a year: from 29 December 2024 to 4 January 2025, 2024 does not
        // appear.
        return QString::number(first.date().day()) + space + monthName(first, QStringLiteral("MMM"), locale)
             + QStringLiteral(" - ") + QString::number(last.date().day()) + space
             + monthName(last, QStringLiteral("MMM"), locale) + space + QString::number(last.date().year());
    }
    default: {
        if (visibleDates.isEmpty())
            return {};
        // The first date alone names the month, so a week from 30 March to 5 April is titled
        // March.
        const QDateTime &first = visibleDates.first();
        return monthName(first, QStringLiteral("MMMM"), locale) + space + QString::number(first.date().year());
    }
    }
}

QSizeF measureTitleText(const QString &title, const ui::TextStyle &style, double width)
{
    // The text is laid out in zoomed pixels and the result divided back. At zoom 2 and width 100,
    // a text 150 wide fits the 200 available and gives 150 / 2 + 10 = 85.
    QTextLayout layout(title, style.font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(width * zoom());
    layout.endLayout();
    if (!line.isValid())
        return QSizeF(10, 10);
    // The boxes of the whole title: one line, clipped at the width.
    const double textWidth = std::min(line.naturalTextWidth(), width * zoom()) / zoom();
    return QSizeF(textWidth + 10, line.height() / zoom() + 10);
}

CalendarHeaderWidget::CalendarHeaderWidget(QWidget *parent)
    : QWidget(parent)
{
    ui::QuorinButtonStyle style;
    style.padding = QMarginsF(5, 0, 5, 0);
    style.clip = true;
    m_button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
    m_label = new TitleLabel(this);
    m_button->setChild(m_label);
    m_button->onTap = [this] {
        // Read at the moment of the tap, so new inputs turn taps on or off without touching the
        // button.
        if (m_inputs.enabled && onTap)
            onTap();
    };
    m_button->onLongPress = [this] {
        if (m_inputs.enabled && onLongPress)
            onLongPress();
    };
}

Qt::LayoutDirection CalendarHeaderWidget::titleDirection() const
{
    // The first two letters are the language, "en" of "en_US". The text's direction comes from it,
    // while the rightToLeft input decides the edge the button sits at.
    return textDirectionForLocale(m_inputs.locale.left(2));
}

void CalendarHeaderWidget::setInputs(const CalendarHeaderInputs &inputs)
{
    m_inputs = inputs;
    m_title = calendarTitleText(inputs.view, inputs.visibleDates, inputs.scheduleDate, inputs.locale);
    place();
    update();
    // The label reads the title while painting, so it needs a repaint even when the button keeps
    // its geometry.
    m_label->update();
}

void CalendarHeaderWidget::place()
{
    const double z = zoom();
    const double width = this->width() / z;
    const double height = this->height() / z;
    ui::QuorinButtonStyle style = m_button->style();
    style.height = height;
    const QColor background = m_inputs.theme.headerBackgroundColor.value_or(QColor(0, 0, 0, 0));
    // Here the button fills the strip and drops its own background, leaving the colour to the
    // strip's paintEvent.
    if (m_inputs.isMobilePlatform) {
        style.width = width;
        style.backgroundColor.reset();
        m_button->setStyle(style);
        m_button->setGeometry(QRect(0, 0, this->width(), this->height()));
        return;
    }
    const ui::TextStyle textStyle = m_inputs.theme.headerTextStyle.value_or(ui::TextStyle{});
    // The measure adds 10 to the text, so it can exceed the strip: at width 100 the text may take
    // 94, the measure gives 104, and the button is cut to 96.
    const QSizeF measured = measureTitleText(m_title, textStyle, std::max(0.0, width - 6));
    style.width = measured.width();
    style.backgroundColor = ui::ThemeColor(background);
    m_button->setStyle(style);
    // Padded by 2 inside the strip, at its leading edge and centred vertically.
    const double buttonWidth = std::min(measured.width(), std::max(0.0, width - 4));
    // In a strip 200 wide, a button of 90 starts at 2, or at 200 - 2 - 90 = 108 from right to
    // left.
    const double x = m_inputs.rightToLeft ? width - 2 - buttonWidth : 2;
    // A strip of height 0 would otherwise give a height of -4.
    const double buttonHeight = std::max(0.0, height - 4);
    m_button->setGeometry(QRectF(x * z, 2 * z, buttonWidth * z, buttonHeight * z).toRect());
}

void CalendarHeaderWidget::resizeEvent(QResizeEvent *)
{
    runGuarded("CalendarHeaderWidget::resizeEvent", [&] {
        place();
    });
}

void CalendarHeaderWidget::paintEvent(QPaintEvent *)
{
    runGuarded("CalendarHeaderWidget::paintEvent", [&] {
        if (height() == 0)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), m_inputs.theme.headerBackgroundColor.value_or(QColor(0, 0, 0, 0)));
    });
}

} // namespace quorin::calendar_engine
