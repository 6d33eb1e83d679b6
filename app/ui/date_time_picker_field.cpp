#include "app/ui/date_time_picker_field.h"

#include "app/ui/date_picker_field.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

namespace quorin::ui {

namespace {

// One of the three time inputs. Focus empties it so that typing starts afresh, while the
// stored text stays behind as its placeholder; Qt hides the placeholder of a centred
// field that has the focus, so the field draws it itself then, and a person sees the
// value the arrow keys step.
class TimePartInput : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLineEdit::paintEvent(event);
        if (!hasFocus() || !text().isEmpty() || placeholderText().isEmpty())
            return;
        QPainter painter(this);
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect box = style()->subElementRect(QStyle::SE_LineEditContents, &option, this)
                              .marginsRemoved(textMargins());
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(box, int(alignment()), placeholderText());
    }
};

const QString kAm = QStringLiteral("AM");
const QString kPm = QStringLiteral("PM");

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString hourOf(const QDateTime &value)
{
    const int h = value.time().hour() % 12;
    return twoDigits(h == 0 ? 12 : h);
}

QString halfOf(const QDateTime &value)
{
    return value.time().hour() < 12 ? kAm : kPm;
}

// The validators keep letters out while typing; a text that still does not read as a
// number (an empty one, say) falls back to `fallback`.
int numberOr(const QString &text, int fallback)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : fallback;
}

QString flipped(const QString &half)
{
    return half == kAm ? kPm : kAm;
}

constexpr double kTimeRowHeight = 32;
constexpr int kVisibleTimeRows = 5;

} // namespace

DateTimePickerField::DateTimePickerField(QDateTime value, std::function<void(const QDateTime &)> onChanged,
                                         QWidget *parent)
    : QWidget(parent), m_value(std::move(value)), m_onChanged(std::move(onChanged))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    // The date: a button that opens the day picker in a popup against it.
    QuorinButtonStyle dateLook;
    dateLook.padding = QMarginsF(8, 0, 8, 0);
    dateLook.borderRadius = 6;
    dateLook.height = 44;
    dateLook.hoverColor = ThemeColor(&themeScrimColor, 0.5);
    dateLook.cursor = Qt::PointingHandCursor;
    m_dateLabel = new TextLabel(QString(), [] { return bodyLargeTextStyle(); }, ThemeColor(&themeOutlineVariantColor));
    m_dateButton = new PopupAnchor(m_dateLabel, PopupMenuLocation::bottom, dateLook, ContextMenuActionType::tap, this);
    m_dateButton->width = 296;
    m_dateButton->height = 300;
    m_dateButton->content = [this]() -> QWidget * {
        return new DatePickerField(m_value, std::nullopt, DateTimePickerMode::date,
                                   [this](const QDateTime &picked) { pickDate(picked.date()); });
    };
    m_dateButton->build();
    row->addWidget(m_dateButton);
    auto makeInput = [this](int maxLength) {
        auto *input = new TimePartInput(this);
        input->setMaxLength(maxLength);
        input->setAlignment(Qt::AlignCenter);
        input->installEventFilter(this);
        TextFieldLook look;
        look.horizontalPadding = 4;
        styleTextField(input, look);
        return input;
    };
    m_hour = makeInput(2);
    m_minute = makeInput(2);
    m_half = makeInput(2);
    const auto digits = QRegularExpression(QStringLiteral("[0-9]{0,2}"));
    m_hour->setValidator(new QRegularExpressionValidator(digits, m_hour));
    m_minute->setValidator(new QRegularExpressionValidator(digits, m_minute));
    row->addWidget(m_hour);
    row->addWidget(new TextLabel(QStringLiteral(":"), [] { return bodyLargeTextStyle(); },
                                 ThemeColor(&themeOutlineVariantColor), this));
    row->addWidget(m_minute);
    row->addWidget(m_half);
    row->addStretch(1);

    // Below the inputs: the times of the day in half-hour steps, the value's own at the top.
    m_times = new QScrollArea(this);
    m_times->setFrameShape(QFrame::NoFrame);
    m_times->setWidgetResizable(true);
    m_times->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleQtWidget(m_times->verticalScrollBar());
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int slot = 0; slot < 48; ++slot) {
        const QTime time(slot / 2, (slot % 2) * 30);
        QuorinButtonStyle look;
        look.padding = QMarginsF(10, 0, 10, 0);
        look.borderRadius = 6;
        look.height = kTimeRowHeight;
        look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        look.hoverColor = ThemeColor(&themeScrimColor, 0.5);
        look.selectedColor = ThemeColor(&themeScrimColor);
        auto *button = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity, list);
        button->setChild(new TextLabel(QLocale(QLocale::English, QLocale::UnitedStates).toString(time, QStringLiteral("h:mm AP")),
                                       [] { return bodyMediumTextStyle(); }, ThemeColor(&themeOutlineVariantColor)));
        button->onTap = [this, time] { pickTime(time); };
        rows->addWidget(button);
        m_timeButtons << button;
    }
    m_times->setWidget(list);
    list->setAutoFillBackground(false);
    m_times->viewport()->setAutoFillBackground(false);
    column->addWidget(m_times);
    onStyleChanged(this, [this, row] {
        for (QLineEdit *input : {m_hour, m_minute, m_half})
            styleFixedSize(input, 40, 44);
        styleSpacing(this, row, 2);
        m_times->setFixedHeight(ipx(kTimeRowHeight * kVisibleTimeRows));
        showValueInList();
    });
    connect(m_hour, &QLineEdit::textEdited, this, [this](const QString &text) { m_hourText = text; });
    connect(m_minute, &QLineEdit::textEdited, this, [this](const QString &text) { m_minuteText = text; });
    connect(m_half, &QLineEdit::textEdited, this, [this](const QString &text) { m_halfText = text; });
    setTextsFrom(m_value);
}

QLineEdit *DateTimePickerField::input(Input which) const
{
    switch (which) {
    case Input::hour:
        return m_hour;
    case Input::minute:
        return m_minute;
    case Input::half:
        return m_half;
    }
    return m_hour;
}

DateTimePickerField::Input DateTimePickerField::inputOf(QObject *object) const
{
    return object == m_minute ? Input::minute : object == m_half ? Input::half : Input::hour;
}

QString DateTimePickerField::shownText(Input which) const
{
    const QLineEdit *field = input(which);
    return field->text().isEmpty() ? field->placeholderText() : field->text();
}

void DateTimePickerField::setValue(const QDateTime &value)
{
    if (value == m_value)
        return;
    m_value = value;
    setTextsFrom(value);
}

void DateTimePickerField::pickDate(QDate date)
{
    updateTimeValue(QDateTime(date, m_value.time()));
}

void DateTimePickerField::pickTime(QTime time)
{
    const QDateTime value(m_value.date(), time);
    setTextsFrom(value);
    updateTimeValue(value);
}

QString DateTimePickerField::dateText() const
{
    return m_dateLabel->text();
}

int DateTimePickerField::selectedTimeRow() const
{
    const QTime time = m_value.time();
    return time.minute() % 30 == 0 && time.second() == 0 ? time.hour() * 2 + time.minute() / 30 : -1;
}

void DateTimePickerField::showValueInList()
{
    const QTime time = m_value.time();
    const int slot = time.hour() * 2 + time.minute() / 30;
    const int selected = selectedTimeRow();
    for (qsizetype i = 0; i < m_timeButtons.size(); ++i)
        m_timeButtons[i]->setSelected(i == selected);
    m_times->verticalScrollBar()->setValue(ipx(slot * kTimeRowHeight));
}

void DateTimePickerField::setTextsFrom(const QDateTime &value)
{
    m_hourText = hourOf(value);
    m_minuteText = twoDigits(value.time().minute());
    m_halfText = halfOf(value);
    m_hour->setText(m_hourText);
    m_minute->setText(m_minuteText);
    m_half->setText(m_halfText);
    refresh();
}

// Inputs without focus show their stored text; the focused one keeps what is typed and
// shows the stored text behind it.
void DateTimePickerField::refresh()
{
    m_dateLabel->setText(QLocale(QLocale::English, QLocale::UnitedStates).toString(m_value.date(), QStringLiteral("ddd, MMM d")));
    showValueInList();
    const std::pair<QLineEdit *, const QString *> inputs[] = {
        {m_hour, &m_hourText}, {m_minute, &m_minuteText}, {m_half, &m_halfText}};
    for (const auto &[field, text] : inputs) {
        field->setPlaceholderText(*text);
        if (!field->hasFocus() && field->text() != *text)
            field->setText(*text);
    }
}

QDateTime DateTimePickerField::composed() const
{
    const int h = numberOr(m_hourText, hourOf(m_value).toInt());
    int hour = h;
    if (h == 12)
        hour = m_halfText == kAm ? 0 : 12;
    else if (m_halfText == kPm)
        hour = h + 12;
    const int minute = numberOr(m_minuteText, m_value.time().minute());
    return QDateTime(m_value.date(), QTime(hour % 24, minute % 60));
}

void DateTimePickerField::updateTimeValue(std::optional<QDateTime> value)
{
    m_value = value ? *value : composed();
    refresh();
    if (m_onChanged)
        m_onChanged(m_value);
}

void DateTimePickerField::stepTimeField(Input which, int direction)
{
    const int hourNow = numberOr(m_hourText, hourOf(m_value).toInt());
    auto wrapHour = [](int n) { return n < 1 ? QStringLiteral("12") : n > 12 ? QStringLiteral("01") : twoDigits(n); };
    switch (which) {
    case Input::hour:
        m_hourText = wrapHour(hourNow + direction);
        break;
    case Input::minute: {
        const int n = numberOr(m_minuteText, m_value.time().minute()) + direction;
        if (n < 0) {
            m_minuteText = QStringLiteral("59");
            if (hourNow == 12) {
                m_hourText = QStringLiteral("11");
                m_halfText = flipped(m_halfText);
                QDateTime value = composed();
                // Back over midnight: the day before, as a calendar day.
                if (m_halfText == kPm)
                    value = QDateTime(value.date().addDays(-1), value.time());
                updateTimeValue(value);
            } else {
                m_hourText = wrapHour(hourNow - 1);
            }
        } else if (n >= 60) {
            m_minuteText = QStringLiteral("00");
            if (hourNow == 11) {
                m_hourText = QStringLiteral("12");
                m_halfText = flipped(m_halfText);
                QDateTime value = composed();
                if (m_halfText == kAm)
                    value = QDateTime(value.date().addDays(1), value.time());
                updateTimeValue(value);
            } else {
                m_hourText = wrapHour(hourNow + 1);
            }
        } else {
            m_minuteText = twoDigits(n);
        }
        break;
    }
    case Input::half:
        if (m_halfText == kAm || m_halfText == kPm)
            m_halfText = flipped(m_halfText);
        break;
    }
    refresh();
}

void DateTimePickerField::focusGained(Input which)
{
    input(which)->clear();
    refresh();
}

void DateTimePickerField::focusLost(Input which)
{
    switch (which) {
    case Input::hour:
        if (m_hourText.isEmpty())
            m_hourText = QStringLiteral("12");
        else if (const int n = numberOr(m_hourText, -1); n < 0)
            m_hourText = hourOf(m_value);
        else if (n > 12)
            m_hourText = twoDigits(n % 12);
        else
            m_hourText = twoDigits(n);
        break;
    case Input::minute:
        if (m_minuteText.isEmpty())
            m_minuteText = QStringLiteral("00");
        else if (const int n = numberOr(m_minuteText, -1); n < 0)
            m_minuteText = twoDigits(m_value.time().minute());
        else
            m_minuteText = twoDigits(n % 60);
        break;
    case Input::half: {
        const QString upper = m_halfText.toUpper();
        m_halfText = upper == kAm || upper == kPm ? upper : halfOf(m_value);
        break;
    }
    }
    input(which)->setText(which == Input::hour ? m_hourText : which == Input::minute ? m_minuteText : m_halfText);
    updateTimeValue();
}

bool DateTimePickerField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_hour && watched != m_minute && watched != m_half)
        return QWidget::eventFilter(watched, event);
    const Input which = inputOf(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        focusGained(which);
        break;
    case QEvent::FocusOut:
        focusLost(which);
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        static const Input order[] = {Input::hour, Input::minute, Input::half};
        const int at = int(which);
        switch (key->key()) {
        case Qt::Key_Up:
            stepTimeField(which, +1);
            return true;
        case Qt::Key_Down:
            stepTimeField(which, -1);
            return true;
        case Qt::Key_Right:
            input(order[(at + 1) % 3])->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_Left:
            input(order[(at + 2) % 3])->setFocus(Qt::OtherFocusReason);
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorin::ui
