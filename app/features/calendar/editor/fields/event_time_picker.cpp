/*
 * Builds the panel that opens under a time button: a header with the time entry, plus a date
 * button for an end, over the list of times. An edit in the entry runs through committed() and a
 * picked day through pickEndDate(); both update the panel's own copies, redraw the label and the
 * list, and report the value last. The list is handed onChanged itself, so its picks do not pass
 * through these two methods.
 */
#include "app/features/calendar/editor/fields/event_time_picker.h"

#include "app/core/guarded_call.h"
#include "app/core/time/calendar_dates.h"
#include "app/core/time/recurrence_options.h"
#include "app/features/calendar/editor/fields/time_list.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/date_time_picker_field.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorin::calendar_editor {

using namespace quorin::ui;

// Converted first, so that a time kept in another zone shows as the device's local time.
QString formatShortLocalTime(const QDateTime &t)
{
    return formatShortTime(t.toLocalTime());
}

// m_inputs is declared before the three copies, so it is initialised first and they can read from
// it after the argument has been moved away.
DateTimePickerField::DateTimePickerField(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_value(m_inputs.value), m_start(m_inputs.start), m_end(m_inputs.end)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    auto *header = new QHBoxLayout;
    // The design system's time boxes take most of the panel's width: the end's date button
    // goes on a line of its own at the right, under them.
    auto *headerLines = new QVBoxLayout(m_header);
    headerLines->setContentsMargins(0, 0, 0, 0);
    headerLines->setSpacing(0);
    header->setContentsMargins(0, 0, 0, 0);
    headerLines->addLayout(header);
    // Becomes null when the panel is destroyed, so a callback that comes later does nothing.
    QPointer<DateTimePickerField> self(this);
    m_entry = new ui::DateTimePickerField(m_value, [self](const QDateTime &value) {
        if (self)
            self->committed(value);
    }, m_header);
    // The entry's own day button and half-hour list give way to this panel's.
    m_entry->dateButton()->hide();
    m_entry->timeList()->hide();
    header->addWidget(m_entry, 0, Qt::AlignLeft | Qt::AlignVCenter);
    header->addStretch(1);
    // A start panel skips this block and leaves m_dateLabel and m_dateButton null, which is why
    // redraw() and dateText() test the label.
    if (m_inputs.isEnd) {
        QuorinButtonStyle look;
        look.padding = QMarginsF(6, 0, 6, 0);
        look.borderRadius = 6;
        look.height = 28;
        look.hoverColor = ThemeColor(&themeScrimColor, 0.5);
        look.cursor = Qt::PointingHandCursor;
        m_dateLabel = new TextLabel(formatDayLabel(m_value), [] { return bodyMediumTextStyle(); },
                                    ThemeColor(&themeOutlineVariantColor));
        m_dateButton = new PopupAnchor(m_dateLabel, PopupMenuLocation::bottom, look, ContextMenuActionType::tap, m_header);
        m_dateButton->width = 296;
        m_dateButton->height = 300;
        // Reads m_value when the picker is made and not when the panel is, so the picker begins at
        // the day last set.
        m_dateButton->content = [self]() -> QWidget * {
            return new DatePickerField(self ? self->m_value : QDateTime::currentDateTime(), std::nullopt,
                                       DateTimePickerMode::date, [self](const QDateTime &picked) {
                                           if (self)
                                               self->pickEndDate(picked);
                                       });
        };
        m_dateButton->build();
        headerLines->addWidget(m_dateButton, 0, Qt::AlignRight);
    }
    column->addWidget(m_header);

    m_list = new TimeList(m_inputs.isEnd, m_value, m_start, m_end, m_inputs.onChanged, this);
    column->addWidget(m_list, 1);
    onStyleChanged(this, [this, headerLines] {
        styleMargins(m_header, headerLines, QMarginsF(12, 11, 8, 11));
        setFixedHeight(ipx(m_inputs.height));
        update();
    });
}

QString DateTimePickerField::dateText() const
{
    return m_dateLabel ? m_dateLabel->text() : QString();
}

// Leaves m_start and m_end alone. The owner is told last because its callback may replace the
// button this panel hangs from, as EventTimeRow does.
void DateTimePickerField::committed(const QDateTime &value)
{
    m_value = value;
    redraw();
    if (m_inputs.onChanged)
        m_inputs.onChanged(m_value);
}

void DateTimePickerField::pickEndDate(const QDateTime &picked)
{
    m_value = picked;
    m_end = picked;
    // With a start of Sep 17 10:00, a picked end of Sep 16 11:00 and no default length, the start
    // becomes Sep 16 10:00. Only the panel's copy moves: the owner receives just the end and has
    // to apply its own rule to its start.
    if (m_start > picked) {
        if (m_inputs.isAllDay) {
            m_start = picked;
        } else {
            const std::optional<int> minutes = m_inputs.defaultDurationMinutes ? m_inputs.defaultDurationMinutes()
                                                                               : std::nullopt;
            m_start = picked.addSecs(-qint64(minutes.value_or(60)) * 60);
        }
    }
    // The day came from the date button, so the entry has to be told; committed() needs no such
    // call because there the entry is the source.
    m_entry->setValue(m_value);
    redraw();
    if (m_inputs.onChanged)
        m_inputs.onChanged(m_value);
}

void DateTimePickerField::redraw()
{
    if (m_dateLabel)
        m_dateLabel->setText(formatDayLabel(m_value));
    m_list->setInputs(m_value, m_start, m_end);
    update();
}

QSize DateTimePickerField::sizeHint() const
{
    // The same widths that EventTimeRow gives the popups of its end and start time buttons.
    return QSize(ipx(m_inputs.isEnd ? 180 : 160), ipx(m_inputs.height));
}

void DateTimePickerField::paintEvent(QPaintEvent *)
{
    runGuarded("DateTimePickerField::paintEvent", [&] {
        QPainter painter(this);
        painter.fillRect(rect(), popupFillColor());
        // The hairline under the header.
        QColor line = themeOutlineColor();
        painter.setPen(QPen(line, std::max(0.5, px(0.5))));
        // bottom() is the header's last pixel row, so the half puts the line in the middle of it:
        // a header 50 high at the top gives 49.5.
        const double y = m_header->geometry().bottom() + 0.5;
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
    });
}

} // namespace quorin::calendar_editor
