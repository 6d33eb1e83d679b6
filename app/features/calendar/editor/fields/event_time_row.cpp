/*
 * Shows an event's start and end as popup buttons and applies each edit made with them. A pick
 * goes through onEventStartChanged(), onEventEndChanged() or toggleAllDay(), which work out the
 * new times with the functions of event_times; changed() then rebuilds the row and tells the
 * owner. setTimes() and setEditable() rebuild as well but tell nobody, so an owner can call them
 * from its own onChanged without starting a loop. A rebuild replaces the buttons, so a pointer
 * from one of the getters is good only until the next one.
 */
#include "app/features/calendar/editor/fields/event_time_row.h"

#include "app/core/time/recurrence_options.h"
#include "app/features/calendar/editor/fields/event_time_picker.h"
#include "app/ui/app_icons.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorin::calendar_editor {

using namespace quorin::ui;

namespace {

constexpr char32_t kClockIcon = 59541;
// The anchor places its popup 8 below itself; these buttons want 6.
constexpr double kPopupGap = 6;

// The line starts 24 from the left, which is the clock icon's 16 plus the 8 between icon and
// texts, so it begins where the texts do.
class Separator : public QWidget {
public:
    // At least one pixel high, so that a small scale cannot round the line away.
    Separator() { onStyleChanged(this, [this] { setFixedHeight(std::max(1, ipx(1))); update(); }); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(ipx(24), 0, width() - ipx(24), height()), themeOutlineColor());
    }
};

} // namespace

QuorinButton *fieldChip(const QString &text, bool filled, std::function<void()> onTap)
{
    QuorinButtonStyle look;
    look.borderRadius = 6;
    look.cursor = Qt::PointingHandCursor;
    if (filled) {
        // One more each way than the outlined chip's 6 and 4, to make up for the border of 1 that
        // a filled chip lacks. Change both paddings together, or the chip jumps in size when it is
        // switched.
        look.padding = QMarginsF(7, 5, 7, 5);
        look.backgroundColor = ThemeColor(&currentPrimaryColor);
    } else {
        look.padding = QMarginsF(6, 4, 6, 4);
        look.borderTop = ButtonBorder{ThemeColor(&themeOutlineColor), 1};
        look.hoverColor = ThemeColor(&themeScrimColor, 0.5);
    }
    auto *chip = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
    chip->setChild(new TextLabel(text, [] { return bodyMediumTextStyle(); },
                                 filled ? ThemeColor(&themeOnPrimaryColor) : ThemeColor(&themeOutlineVariantColor)));
    chip->setSelected(filled);
    chip->onTap = std::move(onTap);
    return chip;
}

PopupAnchor *fieldPopupButton(const QString &text, double width, double height, std::function<QWidget *()> content,
                              bool enabled)
{
    QuorinButtonStyle look;
    look.padding = QMarginsF(6, 4, 6, 4);
    look.borderRadius = 6;
    look.hoverColor = ThemeColor(&themeScrimColor, 0.5);
    look.cursor = Qt::PointingHandCursor;
    auto *label = new TextLabel(text, [] { return bodyMediumTextStyle(); }, ThemeColor(&themeOutlineVariantColor));
    auto *anchor = new PopupAnchor(label, PopupMenuLocation::bottom, look, ContextMenuActionType::tap);
    anchor->width = width;
    anchor->height = height;
    // Comes to -2, which pulls the popup up from 8 to 6 below the button.
    anchor->offset = QPointF(0, kPopupGap - 8);
    anchor->enabled = enabled;
    anchor->content = std::move(content);
    anchor->build();
    return anchor;
}

EventTimeRow::EventTimeRow(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(0);
    onStyleChanged(this, [this] { styleMargins(this, m_column, QMarginsF(16, 11, 16, 0)); });
    // This already calls the owner's repeatChooser, so that callback must not count on having the
    // pointer to the new row yet.
    rebuild();
}

// Takes the times as they are, with no rule applied. The owner's timedStart and timedEnd count
// too: toggleAllDay() takes the times of day from them.
void EventTimeRow::setTimes(const EventTimes &times)
{
    m_inputs.times = times;
    rebuild();
}

void EventTimeRow::setEditable(bool editable)
{
    m_inputs.editable = editable;
    rebuild();
}

// A missing callback and a callback without a value both give 60. It is asked at each use, so a
// changed setting takes effect at the next edit.
int EventTimeRow::defaultMinutes() const
{
    const std::optional<int> minutes = m_inputs.defaultDurationMinutes ? m_inputs.defaultDurationMinutes() : std::nullopt;
    return minutes.value_or(60);
}

// The row is rebuilt before the owner is told, so the getters already give the new buttons inside
// onChanged. The times go out as a reference to m_inputs.times: a setTimes() call from within the
// callback changes the very object that was passed.
void EventTimeRow::changed(Change change)
{
    rebuild();
    if (m_inputs.onChanged)
        m_inputs.onChanged(m_inputs.times, change);
}

// Serves both the date picker and the time panel, so a new day and a new time of day follow the
// same rule.
void EventTimeRow::onEventStartChanged(const QDateTime &start)
{
    m_inputs.times = withNewStart(m_inputs.times, start);
    changed(Change::start);
}

void EventTimeRow::onEventEndChanged(const QDateTime &end)
{
    m_inputs.times = withNewEnd(m_inputs.times, end, defaultMinutes());
    changed(Change::end);
}

void EventTimeRow::toggleAllDay()
{
    // The true asks for an end that lands before the start to move on by a day, as for an event
    // that runs past midnight.
    m_inputs.times = withAllDayToggled(m_inputs.times, true);
    changed(Change::allDay);
}

PopupAnchor *EventTimeRow::startDateButton() const { return m_startDate; }
PopupAnchor *EventTimeRow::startTimeButton() const { return m_startTime; }
PopupAnchor *EventTimeRow::endDateButton() const { return m_endDate; }
PopupAnchor *EventTimeRow::endTimeButton() const { return m_endTime; }
QuorinButton *EventTimeRow::allDayChip() const { return m_allDay; }

QStringList EventTimeRow::lineTexts() const
{
    return m_texts;
}

// Throws the body away and builds it anew from m_inputs, which keeps the lines, the buttons and
// m_texts in step without updating any of them in place.
void EventTimeRow::rebuild()
{
    // The call may come from a tap on the old body's own chip or from a popup one of its buttons
    // opened, so the body is only hidden here and deleted later from the event loop. Deleting it
    // at once would destroy a widget whose handler is still running.
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto *outer = new QHBoxLayout(m_body);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *icon = new IconView(kClockIcon, 16, ThemeColor(&secondaryTextColor));
    outer->addWidget(icon, 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(lines, 1);
    styleSpacing(m_body, outer, 8);
    styleSpacing(m_body, lines, 4);
    m_texts.clear();

    const EventTimes &t = m_inputs.times;
    const bool editable = m_inputs.editable;
    const bool multiDay = t.start.date() != t.end.date();
    QPointer<EventTimeRow> self(this);
    auto newLine = [&] {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        styleSpacing(m_body, line, 4);
        lines->addLayout(line);
        return line;
    };
    QHBoxLayout *line = newLine();
    m_dateLines = 1;
    // Holds `line` by reference: once `line` is set to a new layout further down, the widgets
    // added after that go to the second line.
    auto add = [&](QWidget *w, const QString &text) {
        line->addWidget(w);
        m_texts << text;
    };
    const QString startDay = formatDayLabel(t.start);
    m_startDate = fieldPopupButton(startDay, 296, 300, [self]() -> QWidget * {
        return new DatePickerField(self ? self->m_inputs.times.start : QDateTime(), std::nullopt, DateTimePickerMode::date,
                                   [self](const QDateTime &day) {
                                       if (self)
                                           self->onEventStartChanged(day);
                                   });
    }, editable);
    add(m_startDate, startDay);
    // Runs when a time button asks for its content and reads the row's times at that moment. The
    // panel works on copies, so its edits reach the row only through onChanged below.
    auto timePanel = [self](bool isEnd) -> QWidget * {
        if (!self)
            return nullptr;
        const EventTimes &now = self->m_inputs.times;
        DateTimePickerField::Inputs panel;
        panel.value = isEnd ? now.end : now.start;
        panel.isAllDay = now.isAllDay;
        panel.isEnd = isEnd;
        panel.start = now.start;
        panel.end = now.end;
        panel.defaultDurationMinutes = self->m_inputs.defaultDurationMinutes;
        panel.onChanged = [self, isEnd](const QDateTime &value) {
            if (!self)
                return;
            if (isEnd)
                self->onEventEndChanged(value);
            else
                self->onEventStartChanged(value);
        };
        return new DateTimePickerField(std::move(panel));
    };
    // An all-day event has no time buttons; their pointers are set to null so that the getters do
    // not return ones from the body being dropped.
    if (!t.isAllDay) {
        const QString startTime = formatShortLocalTime(t.start);
        m_startTime = fieldPopupButton(startTime, 160, 240, [timePanel] { return timePanel(false); }, editable);
        add(m_startTime, startTime);
    } else {
        m_startTime = nullptr;
    }
    auto *to = new TextLabel(QStringLiteral("to"), [] { return bodyMediumTextStyle(); }, ThemeColor(&secondaryTextColor));
    to->setObjectName(QStringLiteral("eventTimeTo"));
    // The chips give way in a narrow row, never the word between them.
    to->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    add(to, QStringLiteral("to"));
    m_endDate = nullptr;
    // A timed event within one day reads "Wed, Sep 17", "9 AM", "to", "10 AM" on one line. Over
    // several days the end's date and time move to a second line and "to" closes the first. An
    // all-day event shows both dates on one line, even when they are the same day.
    if (t.isAllDay || multiDay) {
        if (!t.isAllDay) {
            // Fills the rest of the first line, so its buttons stay at the left instead of
            // spreading out.
            line->addStretch(1);
            line = newLine();
            m_dateLines = 2;
        }
        const QString endDay = formatDayLabel(t.end);
        m_endDate = fieldPopupButton(endDay, 296, 300, [self]() -> QWidget * {
            return new DatePickerField(self ? self->m_inputs.times.end : QDateTime(), std::nullopt,
                                       DateTimePickerMode::date, [self](const QDateTime &day) {
                                           if (self)
                                               self->onEventEndChanged(day);
                                       });
        }, editable);
        add(m_endDate, endDay);
    }
    if (!t.isAllDay) {
        const QString endTime = formatShortLocalTime(t.end);
        m_endTime = fieldPopupButton(endTime, 180, 240, [timePanel] { return timePanel(true); }, editable);
        add(m_endTime, endTime);
    } else {
        m_endTime = nullptr;
    }
    line->addStretch(1);

    // The chips: "All day" while editable, and the owner's repeat chooser.
    QWidget *repeat = m_inputs.repeatChooser ? m_inputs.repeatChooser() : nullptr;
    m_allDay = nullptr;
    // A read-only row without a chooser gets no chip line at all. The chooser's widget becomes a
    // child of the body and is deleted with it, so the owner has to make a new one at each call.
    if (editable || repeat) {
        lines->addSpacing(ipx(4));
        auto *chips = newLine();
        if (editable) {
            m_allDay = fieldChip(QStringLiteral("All day"), t.isAllDay, [self] {
                if (self)
                    self->toggleAllDay();
            });
            m_allDay->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            chips->addWidget(m_allDay);
        }
        // The chooser takes the width the chip leaves over; without one a stretch does, which
        // keeps the chip at the left.
        if (repeat)
            chips->addWidget(repeat, 1);
        else
            chips->addStretch(1);
    }
    m_column->addWidget(m_body);
    if (m_inputs.isGlobalTab)
        m_column->addWidget(new Separator);
}

} // namespace quorin::calendar_editor
