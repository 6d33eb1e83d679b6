/*
 * Shows a month of days or a grid of years to pick a date from, with mouse, keyboard and screen
 * reader support. The state is the mode, the displayed month, the selected day and the day with
 * keyboard focus; handlers change it and then call rebuild, which replaces the whole body with new
 * widgets made from it. State must therefore be set before rebuild, and pointers to old buttons
 * are not to be kept across it. Only a slide between months and the turning header glyph are
 * animated outside that cycle. Picking a day reports to the callback; browsing months or years
 * does not.
 */
#include "app/ui/calendar_picker.h"

#include "app/ui/app_icons.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

namespace quorin::ui {

namespace {

// Lengths are in design units and go through px or ipx when geometry is set. The picker is 296
// wide, so the day grid starts at 8 with cells of 40, and the year grid at 16 with cells of 88.
constexpr double kBodyHeight = 300;
constexpr double kHeaderHeight = 46;
constexpr double kGridWidth = 280;
constexpr double kRowHeight = 34;
constexpr double kYearGridWidth = 264;
constexpr double kYearRowHeight = 52;
constexpr int kMinimumYearItems = 18;
constexpr char32_t kToggleGlyph = 0xE922;
constexpr char32_t kPreviousGlyph = 0xE8C1;
constexpr char32_t kNextGlyph = 0xE8C2;

QLocale calendarLocale()
{
    // Fixed, so month names, date texts and the first weekday do not follow the system's locale.
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QDate firstOfMonth(QDate date)
{
    // Months are compared as the dates of their first days, so the displayed month must go through
    // here before it is stored.
    return QDate(date.year(), date.month(), 1);
}

int yearCountOf(QDate first, QDate last)
{
    // Both ends count: a range within one year gives 1.
    return last.year() - first.year() + 1;
}

// Qt numbers weekdays Monday = 1 … Sunday = 7; the grid counts Sunday = 0.
int sundayBased(int qtDay)
{
    return qtDay % 7;
}

// The number of a day button, with the selected fill or the today frame.
class DayFace : public QWidget {
public:
    DayFace(int day, bool selected, bool today, QWidget *parent = nullptr)
        : QWidget(parent), m_day(day), m_selected(selected), m_today(today)
    {
        // Taps pass through the face to the button that holds it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // Public so that the grid's focus handling can change it in place; the face needs a repaint
    // afterwards.
    bool focused = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &scheme = currentTheme().colorScheme;
        const QRectF box(QPointF((width() - px(26)) / 2, (height() - px(24)) / 2), QSizeF(px(26), px(24)));
        QColor text = withAlpha(scheme.onSurface, 0.87);
        if (focused)
            painter.fillRect(rect(), withAlpha(scheme.onSurface, 0.12));
        // Selection wins over today: a selected today gets the fill and no frame.
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(scheme.secondary);
            painter.drawRoundedRect(box, px(4), px(4));
            text = scheme.onSecondary;
        } else if (m_today) {
            painter.setPen(QPen(scheme.primary, px(1)));
            painter.setBrush(Qt::NoBrush);
            // Moved in by half the pen width, so the frame stays inside the box that a selected
            // day would fill.
            painter.drawRoundedRect(box.adjusted(px(0.5), px(0.5), -px(0.5), -px(0.5)), px(4), px(4));
            if (isDarkMode())
                text = scheme.onPrimary;
        }
        painter.setFont(applyAppFont(labelLargeTextStyle()).font());
        painter.setPen(text);
        painter.drawText(box, Qt::AlignCenter, calendarLocale().toString(m_day));
    }

private:
    int m_day;
    bool m_selected;
    bool m_today;
};

// The header button's face: the month and year, then the turning drop-down glyph.
class ToggleFace : public QWidget {
public:
    // Title and turn are functions read at each paint, so an animation step needs only an update
    // of this widget, not a new face.
    ToggleFace(std::function<QString()> title, std::function<double()> turn, QWidget *parent = nullptr)
        : QWidget(parent), m_title(std::move(title)), m_turn(std::move(turn))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(style().font());
        return QSize(int(std::ceil(metrics.horizontalAdvance(m_title()) + px(8 + 16))), ipx(24));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = style().font();
        painter.setFont(font);
        painter.setPen(themeOutlineVariantColor());
        const double iconSide = px(16);
        // What remains after the gap and the glyph; a longer title is elided to it.
        const double textWidth = std::max(0.0, width() - px(8) - iconSide);
        const QString title = QFontMetricsF(font).elidedText(m_title(), Qt::ElideRight, textWidth);
        painter.drawText(QRectF(0, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        const QFontMetricsF metrics(font);
        // The glyph follows the end of the drawn text, not the right edge of the widget.
        const QPointF centre(std::min(textWidth, metrics.horizontalAdvance(title)) + px(8) + iconSide / 2, height() / 2.0);
        // With the origin moved to the glyph's centre first, the rotation turns it in place. A
        // turn of 0.5 is 180 degrees.
        painter.translate(centre);
        painter.rotate(m_turn() * 360);
        paintIcon(painter, QRectF(-iconSide / 2, -iconSide / 2, iconSide, iconSide), kToggleGlyph, 16,
                  secondaryTextColor());
    }

private:
    static TextStyle style()
    {
        TextStyle s = applyAppFont(titleSmallTextStyle());
        s.weight = 400;
        return s;
    }
    std::function<QString()> m_title;
    std::function<double()> m_turn;
};

QuorinButton *iconButton(char32_t glyph, QWidget *parent)
{
    QuorinButtonStyle style;
    style.borderRadius = 4;
    style.width = 35;
    style.height = 35;
    auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, parent);
    button->setChild(new IconView(glyph, 16, ThemeColor(&themeOutlineVariantColor)));
    // Tapping an arrow must not take the keyboard focus away from the day grid.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// A given today replaces the system date for the today marks and for the choice of the focused
// day.
CalendarPicker::CalendarPicker(QDate initialDate, QDate firstDate, QDate lastDate,
                               std::function<void(QDate)> onDateChanged, std::optional<QDate> today, QWidget *parent)
    : QWidget(parent), m_initialDate(initialDate), m_firstDate(firstDate), m_lastDate(lastDate),
      m_currentDate(today ? *today : QDate::currentDate()), m_onDateChanged(std::move(onDateChanged))
{
    m_displayedMonth = firstOfMonth(m_initialDate);
    m_selectedDate = m_initialDate;
    m_rotation = new QVariantAnimation(this);
    m_rotation->setDuration(200);
    // The toggle is looked up at each step because rebuild replaces it while the turn may still be
    // running.
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_turn = value.toDouble();
        if (m_toggle && m_toggle->child())
            m_toggle->child()->update();
    });
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideMs);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setEasingCurve(ease());
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { placeSlide(value.toDouble()); });
    // The final call puts the grid at its resting place and removes the picture of the old month.
    connect(m_slide, &QVariantAnimation::finished, this, [this] { placeSlide(1); });
    // Announcements go to assistive technology as the name of this live region.
    m_announcer = new QWidget(this);
    m_announcer->setObjectName(QStringLiteral("calendarAnnouncer"));
    m_announcer->setGeometry(0, 0, 0, 0);
    // Comes after the animations and the announcer have been created, as rebuild uses them.
    onStyleChanged(this, [this] {
        styleFixedSize(this, 296, kBodyHeight);
        rebuild();
    });
}

void CalendarPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show announces the date; hiding and showing again stays silent.
    if (m_announcedInitialDate)
        return;
    m_announcedInitialDate = true;
    announce(calendarLocale().toString(m_selectedDate, QLocale::LongFormat));
}

QString CalendarPicker::announcement() const
{
    return m_announcer->accessibleName();
}

void CalendarPicker::announce(const QString &text)
{
    // The same text twice is still news (the month left and came back).
    if (m_announcer->accessibleName() == text)
        m_announcer->setAccessibleName(QString());
    // The name must be in place before the alert goes out, since assistive technology reads it
    // from the widget.
    m_announcer->setAccessibleName(text);
    QAccessibleEvent event(m_announcer, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
    Q_EMIT announced(text);
}

bool CalendarPicker::isSliding() const
{
    return m_slide->state() == QAbstractAnimation::Running;
}

void CalendarPicker::placeSlide(double progress)
{
    if (!m_grid)
        return;
    // Positions here are in design units: the grid starts m_slideFrom away from its resting place
    // and the distance shrinks to 0. Going to the next month from rest, the grid runs from 304
    // over 156 to 8, and the picture of the old month, one picker width behind, from 8 over -140
    // to its removal.
    const double gridLeft = (296 - kGridWidth) / 2;
    const double x = gridLeft + m_slideFrom * (1 - progress);
    m_grid->move(qRound(px(x)), m_grid->y());
    if (!m_leaving)
        return;
    if (progress >= 1) {
        delete m_leaving;
        return;
    }
    m_leaving->move(qRound(px(x - m_slideDirection * 296.0)), m_leaving->y());
}

QString CalendarPicker::title() const
{
    return calendarLocale().toString(m_displayedMonth, QStringLiteral("MMMM yyyy"));
}

bool CalendarPicker::atFirstMonth() const
{
    // Also true when the displayed month lies before the range, so the arrow cannot lead further
    // away.
    return !(m_displayedMonth > firstOfMonth(m_firstDate));
}

bool CalendarPicker::atLastMonth() const
{
    return !(m_displayedMonth < firstOfMonth(m_lastDate));
}

QuorinButton *CalendarPicker::dayButton(int day) const
{
    // Days count from 1. In year mode the list is empty and the answer is null for each day.
    return day >= 1 && day <= m_dayButtons.size() ? m_dayButtons.at(day - 1) : nullptr;
}

int CalendarPicker::yearOf(QuorinButton *button) const
{
    // Reads the property that buildYearMode sets; a null button gives 0.
    return button ? button->property("year").toInt() : 0;
}

int CalendarPicker::yearScrollPosition(QDate date, QDate firstDate, int yearCount)
{
    if (yearCount <= 17)
        return 0;
    // Scrolls so that two rows stay visible above the date's year. From 1970, the year 2025 is in
    // row 18, so the offset is 16 * 52 = 832. Early years give a negative offset, which the scroll
    // bar limits to its minimum.
    return int(((date.year() - firstDate.year()) / 3 - 2) * kYearRowHeight);
}

void CalendarPicker::setInitialDate(QDate date)
{
    // Setting the same initial date again keeps the month and day the user has moved to since. A
    // new one resets both and the focused day, but keeps the mode and does not call the callback.
    if (date == m_initialDate)
        return;
    m_initialDate = date;
    m_displayedMonth = firstOfMonth(date);
    m_selectedDate = date;
    m_focusedDay.reset();
    rebuild();
}

void CalendarPicker::rebuild()
{
    // Read before the old grid goes, so that the new one can take the focus over at the end.
    const bool gridHadFocus = m_grid && m_grid->hasFocus();
    // A rebuild lays the grid out at rest; a slide that should run starts after it.
    m_slide->stop();
    delete m_leaving;
    // A tap on one of the old controls may be what rebuilds: they go once it returned.
    if (m_body) {
        // Deletion waits for the event loop, so the old body is hidden now to keep it from showing
        // beside the new one.
        m_body->hide();
        m_body->deleteLater();
    }
    // The old buttons still exist until their deferred deletion; clearing the lists and pointers
    // keeps the accessors from handing them out.
    m_dayButtons.clear();
    m_yearButtons.clear();
    m_grid = nullptr;
    m_previous = m_next = nullptr;
    m_yearScroll = nullptr;
    m_body = new QWidget(this);
    m_body->setGeometry(rect());
    m_body->stackUnder(m_announcer);
    if (m_mode == CalendarPickerMode::day)
        buildDayMode(m_body);
    else
        buildYearMode(m_body);

    // The header button lies on top; in day mode it leaves the arrows free.
    QuorinButtonStyle style;
    style.padding = QMarginsF(8, 0, 8, 0);
    style.borderRadius = 4;
    style.height = kHeaderHeight - 11;
    style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    m_toggle = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, m_body);
    m_toggle->setFocusPolicy(Qt::NoFocus);
    m_toggle->setChild(new ToggleFace([this] { return title(); }, [this] { return m_turn; }));
    m_toggle->onTap = [this] {
        setMode(m_mode == CalendarPickerMode::day ? CalendarPickerMode::year : CalendarPickerMode::day);
    };
    // Space kept free at the right. In day mode the button may be 296 - 16 - 112 = 168 wide and
    // ends at 184, clear of the arrows that start at 210; in year mode it may be 276 wide.
    const double right = m_mode == CalendarPickerMode::day ? 4 + 108 : 4;
    // The size hint is in pixels, so it is divided back into design units before the 8 of padding
    // on either side is added.
    const double wanted = m_toggle->child()->sizeHint().width() / px(1) + 16;
    const double width = std::min(wanted, 296 - 16 - right);
    m_toggle->setGeometry(QRectF(px(16), px(11), px(width), px(kHeaderHeight - 11)).toRect());
    // Children added to a visible parent stay hidden until shown. The focus comes after this,
    // because a hidden widget cannot take it at once.
    m_body->show();
    if (gridHadFocus && m_grid)
        m_grid->setFocus(Qt::OtherFocusReason);
}

void CalendarPicker::buildDayMode(QWidget *body)
{
    m_previous = iconButton(kPreviousGlyph, body);
    m_next = iconButton(kNextGlyph, body);
    m_previous->setGeometry(QRectF(px(296 - 16 - 70), px(11), px(35), px(35)).toRect());
    m_next->setGeometry(QRectF(px(296 - 16 - 35), px(11), px(35), px(35)).toRect());
    m_previous->setAccessibleName(QStringLiteral("Previous month"));
    m_next->setAccessibleName(QStringLiteral("Next month"));
    // At an end of the range the arrow stays in place but is disabled and gets no action.
    if (!atFirstMonth())
        m_previous->onTap = [this] { showMonth(m_displayedMonth.addMonths(-1), true); };
    else
        m_previous->setButtonEnabled(false);
    if (!atLastMonth())
        m_next->onTap = [this] { showMonth(m_displayedMonth.addMonths(1), true); };
    else
        m_next->setButtonEnabled(false);

    m_grid = new QWidget(body);
    m_grid->setObjectName(QStringLiteral("Day Grid"));
    m_grid->setAccessibleName(QStringLiteral("Day Grid"));
    // The grid takes the focus as a whole and the day buttons take none, so the month is a single
    // tab stop; eventFilter turns its keys into moves between days.
    m_grid->setFocusPolicy(Qt::StrongFocus);
    m_grid->installEventFilter(this);
    const double gridLeft = (296 - kGridWidth) / 2;
    // One row for the weekday names and six for weeks, enough for the longest case: 6 blanks and
    // 31 days fill 37 of 42 cells.
    m_grid->setGeometry(QRectF(px(gridLeft), px(kHeaderHeight + 6), px(kGridWidth), px(7 * kRowHeight)).toRect());
    const QLocale locale = calendarLocale();
    const int firstDay = sundayBased(int(locale.firstDayOfWeek()));
    const double cell = kGridWidth / 7;
    for (int i = 0; i < 7; ++i) {
        const int weekday = (firstDay + i) % 7;
        // Back to Qt's numbering, where Sunday is 7 and not 0.
        auto *label = new TextLabel(locale.standaloneDayName(weekday == 0 ? 7 : weekday, QLocale::NarrowFormat),
                                    [] { return applyAppFont(labelMediumTextStyle()); }, ThemeColor(&secondaryTextColor),
                                    m_grid);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(QRectF(px(i * cell + 2), 0, px(cell - 4), px(kRowHeight)).toRect());
    }
    // Empty cells before day 1. With weeks starting on Sunday, a month starting on Wednesday has
    // 3, so day 1 is in column 3 and day 5 opens the second week. Adding 7 keeps the remainder
    // from going negative.
    const int blanks = (sundayBased(m_displayedMonth.dayOfWeek()) - firstDay + 7) % 7;
    for (int day = 1; day <= m_displayedMonth.daysInMonth(); ++day) {
        const QDate date(m_displayedMonth.year(), m_displayedMonth.month(), day);
        const int position = blanks + day - 1;
        QuorinButtonStyle style;
        style.margin = QMarginsF(1, 0, 1, 0);
        style.borderRadius = 4;
        auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, m_grid);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(locale.toString(date, QLocale::LongFormat));
        auto *face = new DayFace(day, date == m_selectedDate, date == m_currentDate);
        face->focused = m_focusedDay == date && m_grid->hasFocus();
        button->setChild(face);
        button->onTap = [this, date] {
            // Keyboard moves continue from the tapped day. It is set before pickDay, whose rebuild
            // replaces this button.
            m_focusedDay = date;
            pickDay(date);
        };
        // Row 0 holds the weekday names, so weeks start at row 1.
        button->setGeometry(QRectF(px((position % 7) * cell), px((position / 7 + 1) * kRowHeight), px(cell),
                                   px(kRowHeight)).toRect());
        m_dayButtons << button;
    }
}

void CalendarPicker::buildYearMode(QWidget *body)
{
    m_yearScroll = new QScrollArea(body);
    m_yearScroll->setFrameShape(QFrame::NoFrame);
    m_yearScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_yearScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_yearScroll->setAttribute(Qt::WA_TranslucentBackground);
    m_yearScroll->viewport()->setAutoFillBackground(false);
    m_yearScroll->setGeometry(QRectF(0, px(30 + 16), px(296), px(kBodyHeight - 30 - 16)).toRect());
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it
    // and the buttons in it.
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    const int yearCount = yearCountOf(m_firstDate, m_lastDate);
    const int items = std::max(yearCount, kMinimumYearItems);
    // A short range is centred among at least 18 years. For 2020 to 2024 that is (18 - 5) / 2 = 6
    // years in front, so the grid shows 2014 to 2031.
    const int offset = yearCount < kMinimumYearItems ? (kMinimumYearItems - yearCount) / 2 : 0;
    // Rounds up, so a last row that is not full still gets its height: 67 years need 23 rows.
    const int rows = (items + 2) / 3;
    content->setFixedSize(ipx(296), ipx(rows * kYearRowHeight));
    const double left = (296 - kYearGridWidth) / 2;
    const double cell = kYearGridWidth / 3;
    const int marked = m_displayedMonth.year();
    for (int i = 0; i < items; ++i) {
        const int year = m_firstDate.year() + i - offset;
        const bool outOfRange = year < m_firstDate.year() || year > m_lastDate.year();
        QColor color;
        ThemeColor textColor;
        // The order decides when several cases apply: the displayed year comes first, and a
        // current year outside the range is dimmed like the others there.
        if (year == marked)
            textColor = ThemeColor(&themeOnPrimaryColor);
        else if (outOfRange)
            textColor = ThemeColor(&themeOutlineVariantColor, 0.38);
        else if (year == m_currentDate.year())
            textColor = ThemeColor(&themeOutlineVariantColor);
        else
            textColor = ThemeColor(&themeOutlineVariantColor, 0.87);
        QuorinButtonStyle style;
        style.borderRadius = 4;
        style.width = 56;
        style.height = 32;
        style.selectedColor = ThemeColor(&currentPrimaryColor);
        auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, content);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(QString::number(year));
        button->setProperty("year", year);
        auto *label = new TextLabel(QString::number(year), [] { return applyAppFont(themeTitleMediumStyle()); }, textColor);
        label->setAlignment(Qt::AlignCenter);
        button->setChild(label);
        button->setSelected(year == marked);
        // Years that only fill up the grid get no action. The others pass the first of the
        // displayed month, which pickYear brings into the range.
        if (!outOfRange)
            button->onTap = [this, year] { pickYear(QDate(year, m_displayedMonth.month(), 1)); };
        const double x = left + (i % 3) * cell + (cell - 56) / 2;
        const double y = (i / 3) * kYearRowHeight + (kYearRowHeight - 32) / 2;
        button->setGeometry(QRectF(px(x), px(y), px(56), px(32)).toRect());
        m_yearButtons << button;
    }
    m_yearScroll->setWidget(content);
    // Has to follow setWidget: without content the scroll bar has no range and would drop the
    // value.
    m_yearScroll->verticalScrollBar()->setValue(ipx(yearScrollPosition(m_selectedDate, m_firstDate, yearCount)));
}

void CalendarPicker::pickDay(QDate day)
{
    // The callback comes last, when the calendar already shows the new day, so it may call back
    // into the picker. Picking the selected day again reports it again.
    m_selectedDate = day;
    rebuild();
    if (m_onDateChanged)
        m_onDateChanged(day);
}

void CalendarPicker::showMonth(QDate month, bool slide)
{
    const QDate first = firstOfMonth(month);
    // The month already shown causes neither a rebuild nor an announcement.
    if (first == m_displayedMonth)
        return;
    const int direction = first > m_displayedMonth ? 1 : -1;
    // The page now in view (mid-slide: where it is now) leaves as a picture of itself.
    QPixmap leaving;
    double from = 0;
    QRect leavingGeometry;
    if (slide && m_grid) {
        // Must be taken before rebuild, which discards this grid.
        leaving = m_grid->grab();
        leavingGeometry = m_grid->geometry();
        // Start offset of the new grid, one picker width away from where the old one is now. From
        // rest, the next month starts at 296 and the previous at -296. If the old grid is at 156
        // in mid-slide, the offset is 444: the new grid starts at 452 and the picture at 156, so
        // nothing jumps.
        from = m_grid->x() / px(1) - (296 - kGridWidth) / 2 + direction * 296.0;
    }
    m_displayedMonth = first;
    // A focused day in another month moves to one of the new month.
    if (m_focusedDay && firstOfMonth(*m_focusedDay) != first) {
        // The current day is preferred when it lies in the new month, otherwise the first. If that
        // day is out of range, as when the range starts later in the month, no day keeps the
        // focus.
        QDate candidate = m_currentDate.year() == first.year() && m_currentDate.month() == first.month()
                            ? m_currentDate
                            : first;
        m_focusedDay = isFocusable(candidate) ? std::optional<QDate>(candidate) : std::nullopt;
    }
    rebuild();
    announce(title());
    // Without a picture there is nothing to slide, and the new grid stays where rebuild put it.
    if (leaving.isNull() || !m_grid)
        return;
    auto *picture = new QLabel(m_body);
    picture->setPixmap(leaving);
    picture->setGeometry(leavingGeometry);
    // Taps during the slide go through to what lies below the picture.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->show();
    m_leaving = picture;
    m_slideFrom = from;
    m_slideDirection = direction;
    // Rebuild left the grid at rest, so both are moved to their start positions before the
    // animation runs.
    placeSlide(0);
    m_slide->start();
}

void CalendarPicker::setMode(CalendarPickerMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_rotation->stop();
    // Starts from the present angle, so switching back in mid-turn reverses without a jump. The
    // target of 0.5 is half a turn.
    m_rotation->setStartValue(m_turn);
    m_rotation->setEndValue(mode == CalendarPickerMode::year ? 0.5 : 0.0);
    m_rotation->start();
    rebuild();
    const QLocale locale = calendarLocale();
    announce(mode == CalendarPickerMode::day ? locale.toString(m_selectedDate, QStringLiteral("MMMM yyyy"))
                                             : locale.toString(m_selectedDate, QStringLiteral("yyyy")));
}

void CalendarPicker::pickYear(QDate value)
{
    // The first of the chosen month can fall outside the range. If the range ends in March 2035,
    // choosing 2035 from a November gives a date past the end and lands on March.
    if (value < m_firstDate)
        value = m_firstDate;
    else if (value > m_lastDate)
        value = m_lastDate;
    // The mode changes first and rebuilds the day view; showMonth then does more only if the month
    // differs. The selected date stays as it was until a day is picked.
    setMode(CalendarPickerMode::day);
    showMonth(value);
}

// The focus rule: any day within the range may take keyboard focus.
bool CalendarPicker::isFocusable(QDate day) const
{
    return day >= m_firstDate && day <= m_lastDate;
}

void CalendarPicker::moveFocus(int days)
{
    if (!m_focusedDay)
        return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In right-to-left layouts the left and right arrows swap; steps of a week keep their
    // direction.
    if (rtl && (days == 1 || days == -1))
        days = -days;
    // Continues in equal steps until a day may take the focus. Running out of the range leaves the
    // focus where it was: there is no wrapping and no stopping at the last day.
    for (QDate next = m_focusedDay->addDays(days); next >= m_firstDate && next <= m_lastDate; next = next.addDays(days)) {
        if (!isFocusable(next))
            continue;
        // Set before showMonth, which keeps a focused day that already lies in the new month. From
        // 30 March, a step of 7 opens April with the focus on the 6th.
        m_focusedDay = next;
        if (firstOfMonth(next) != m_displayedMonth)
            showMonth(next);
        else
            rebuild();
        return;
    }
}

bool CalendarPicker::eventFilter(QObject *watched, QEvent *event)
{
    // A replaced grid can still deliver events until it is deleted; they no longer count as the
    // calendar's.
    if (watched != m_grid)
        return QWidget::eventFilter(watched, event);
    // The first focus picks a starting day: the selected one if its month is shown, else today if
    // it is, else the first of the month, provided that day is in range.
    if (event->type() == QEvent::FocusIn && !m_focusedDay) {
        if (firstOfMonth(m_selectedDate) == m_displayedMonth)
            m_focusedDay = m_selectedDate;
        else {
            const QDate today = m_currentDate;
            const QDate candidate = firstOfMonth(today) == m_displayedMonth ? today : m_displayedMonth;
            if (isFocusable(candidate))
                m_focusedDay = candidate;
        }
        // The faces are changed in place, since a rebuild would replace the grid during its own
        // focus event. The cast relies on buildDayMode giving each day button a DayFace.
        for (int day = 1; day <= m_dayButtons.size(); ++day)
            static_cast<DayFace *>(dayButton(day)->child())->focused = m_focusedDay && m_focusedDay->day() == day;
        m_grid->update();
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Arrow and Enter keys can carry the keypad modifier, so it is ignored. Keys with other
        // modifiers are left unhandled.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Up:
            moveFocus(-7);
            return true;
        case Qt::Key_Down:
            moveFocus(7);
            return true;
        case Qt::Key_Left:
            moveFocus(-1);
            return true;
        case Qt::Key_Right:
            moveFocus(1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (m_focusedDay)
                pickDay(*m_focusedDay);
            // Consumed even without a focused day. After a pick the watched grid has been
            // replaced, so the event must go no further to it.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QDate RangedCalendar::rangeFirstDate()
{
    // Second 0 is midnight of 1 January 1970 in UTC, taken here as a local date.
    return QDateTime::fromSecsSinceEpoch(0).date();
}

QDate RangedCalendar::rangeLastDate()
{
    // 3652 calendar days, not 3652 × 24 hours.
    return QDateTime::currentDateTime().addDays(3652).date();
}

// Both ends of the range are worked out once, at construction, and do not move while the picker
// lives. With no today given, the base class uses the system date.
RangedCalendar::RangedCalendar(std::optional<QDateTime> initialDate, std::function<void(QDate)> onDateChanged,
                               QWidget *parent)
    : CalendarPicker((initialDate ? *initialDate : QDateTime::currentDateTime()).date(), rangeFirstDate(),
                     rangeLastDate(), std::move(onDateChanged), std::nullopt, parent)
{
}

} // namespace quorin::ui
