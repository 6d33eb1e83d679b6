/*
 * Shows a calendar, a time spinner or both, and merges what they report into one local date-time.
 * DatePickerBody holds that working value: a pick or spin replaces one half of it and passes the
 * whole to the callback. DatePickerField wraps the body, forwards each report to its own callback
 * and, in date mode, then pops the root host. A new value from outside discards the controls and
 * builds them again.
 */
#include "app/ui/date_picker_field.h"

#include "app/ui/calendar_picker.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/time_spinner.h"
#include "app/ui/ui_globals.h"

#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace quorin::ui {

namespace {

QLocale pickerLocale()
{
    // A fixed locale keeps the AM and PM texts the same whatever the system language is.
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

RootHost *rootHolding(QWidget *widget)
{
    // The nearest enclosing root wins, starting with the widget itself; the global one is a
    // fallback, and the result is null when neither exists.
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *root = qobject_cast<RootHost *>(w))
            return root;
    return UiGlobals::hasRootHost() ? UiGlobals::rootHost() : nullptr;
}

} // namespace

DatePickerBody::DatePickerBody(std::optional<QDateTime> value, std::optional<int> minuteInterval,
                               DateTimePickerMode mode, std::function<void(const QDateTime &)> onChanged,
                               QWidget *parent)
    : QWidget(parent), m_value(std::move(value)), m_minuteInterval(minuteInterval), m_mode(mode),
      m_onChanged(std::move(onChanged))
{
    // The layout must exist before build(), which adds the content through layout().
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build();
}

void DatePickerBody::setValue(std::optional<QDateTime> value)
{
    m_value = std::move(value);
    build();
}

void DatePickerBody::build()
{
    // Without a value the working time starts at the present moment, while the controls below are
    // still told that there is none.
    m_working = m_value ? m_value->toLocalTime() : QDateTime::currentDateTime();
    if (m_content) {
        m_content->hide();
        // setValue may be called from a callback of a control inside this content, so deletion
        // waits for the event loop. Hiding it first keeps the old controls from showing beside the
        // new ones.
        m_content->deleteLater();
    }
    // Both point into the old content, and the mode may leave one of them unbuilt, so they are
    // cleared to null first.
    m_calendar = nullptr;
    m_spinner = nullptr;
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_mode != DateTimePickerMode::time) {
        m_calendar = new RangedCalendar(m_value ? std::optional<QDateTime>(m_value->toLocalTime()) : std::nullopt,
                                        [this](QDate day) { dayPicked(day); }, m_content);
        column->addWidget(m_calendar, 0, Qt::AlignHCenter);
    }
    if (m_mode != DateTimePickerMode::date) {
        const QLocale locale = pickerLocale();
        m_spinner = new TimeSpinner(m_value ? std::optional<QDateTime>(m_value->toLocalTime()) : std::nullopt,
                                    m_minuteInterval.value_or(1), [this](const QDateTime &time) { timeSpun(time); },
                                    locale.amText(), locale.pmText(), m_content);
        styleFixedSize(m_spinner, 248, 156);
        column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    }
    m_content->adjustSize();
    layout()->addWidget(m_content);
    // A child created under an already visible parent starts hidden, as when setValue builds
    // again.
    m_content->show();
    adjustSize();
}

void DatePickerBody::dayPicked(QDate day)
{
    // The working value's wall-clock time on the picked calendar day, in local time.
    m_working = QDateTime(day, QTime(m_working.time().hour(), m_working.time().minute()));
    if (m_onChanged)
        m_onChanged(m_working);
}

void DatePickerBody::timeSpun(const QDateTime &time)
{
    // Only the hour and minute are taken from `time`; its date is ignored and seconds become 0. A
    // spin to 14:35 with 9 May as the working date gives 9 May 14:35:00.
    m_working = QDateTime(m_working.date(), QTime(time.time().hour(), time.time().minute()));
    if (m_onChanged)
        m_onChanged(m_working);
}

DatePickerField::DatePickerField(std::optional<QDateTime> value, std::optional<int> minuteInterval,
                                 DateTimePickerMode mode, std::function<void(const QDateTime &)> onChanged,
                                 std::optional<ThemeColor> backgroundColor, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_onChanged(std::move(onChanged)), m_background(std::move(backgroundColor))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_body = new DatePickerBody(std::move(value), minuteInterval, mode,
                                [this](const QDateTime &picked) {
                                    // The callback may destroy this field. The guard lives on the
                                    // stack and is tested before m_mode or any other member is
                                    // read again.
                                    QPointer<DatePickerField> self(this);
                                    if (m_onChanged)
                                        m_onChanged(picked);
                                    if (!self || m_mode != DateTimePickerMode::date)
                                        return;
                                    // The pop comes after the report, so the receiver has the
                                    // picked value before the popup closes.
                                    if (RootHost *root = rootHolding(this))
                                        root->pop();
                                },
                                this);
    column->addWidget(m_body);
    onStyleChanged(this, [this] { update(); });
}

void DatePickerField::setValue(std::optional<QDateTime> value)
{
    m_body->setValue(std::move(value));
}

QSize DatePickerField::sizeHint() const
{
    return m_body->sizeHint();
}

void DatePickerField::paintEvent(QPaintEvent *)
{
    if (!m_background)
        return;
    QPainter painter(this);
    // The colour is resolved at each paint, so the update() on a style change is enough to refresh
    // it.
    painter.fillRect(rect(), m_background->resolve());
}

} // namespace quorin::ui
