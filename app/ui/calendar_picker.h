#pragma once

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVariantAnimation;

namespace quorin::ui {

class QuorinButton;

enum class CalendarPickerMode { day, year };

// The month calendar from which one day is picked: a month grid paged by two arrows and
// a year grid behind the month-and-year header. Every picked day is reported at once.
class CalendarPicker : public QWidget {
    Q_OBJECT
public:
    // `today` is taken at construction (the current date when not given).
    CalendarPicker(QDate initialDate, QDate firstDate, QDate lastDate, std::function<void(QDate)> onDateChanged,
                   std::optional<QDate> today = std::nullopt, QWidget *parent = nullptr);

    CalendarPickerMode mode() const { return m_mode; }
    QDate displayedMonth() const { return m_displayedMonth; }
    QDate selectedDate() const { return m_selectedDate; }
    std::optional<QDate> focusedDay() const { return m_focusedDay; }
    QDate firstDate() const { return m_firstDate; }
    QDate lastDate() const { return m_lastDate; }
    QDate currentDate() const { return m_currentDate; }

    // The caller's new initial date: another calendar day shows its month and selects it.
    void setInitialDate(QDate date);

    // The controls, for tests and the gallery.
    QuorinButton *modeToggle() const { return m_toggle; }
    QuorinButton *previousButton() const { return m_previous; }
    QuorinButton *nextButton() const { return m_next; }
    QWidget *dayGrid() const { return m_grid; }
    QuorinButton *dayButton(int day) const;
    QList<QuorinButton *> yearButtons() const { return m_yearButtons; }
    int yearOf(QuorinButton *button) const;
    QScrollArea *yearScroll() const { return m_yearScroll; }
    double toggleTurn() const { return m_turn; }
    QString title() const;

    static int yearScrollPosition(QDate date, QDate firstDate, int yearCount);

    // The month arrows slide the grids a page sideways in this time.
    static constexpr int kSlideMs = 200;
    bool isSliding() const;
    // The page leaving while a slide runs, drawn from a picture of its grid; null otherwise.
    QWidget *leavingPage() const { return m_leaving; }
    // What assistive technology was last told (the month shown, the mode, the first date).
    QString announcement() const;

Q_SIGNALS:
    // Each announcement, as assistive technology is told it.
    void announced(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void buildDayMode(QWidget *body);
    void buildYearMode(QWidget *body);
    void pickDay(QDate day);
    void showMonth(QDate month, bool slide = false);
    void placeSlide(double progress);
    void announce(const QString &text);
    void setMode(CalendarPickerMode mode);
    void pickYear(QDate value);
    void moveFocus(int days);
    bool isFocusable(QDate day) const;
    bool atFirstMonth() const;
    bool atLastMonth() const;

    QDate m_initialDate, m_firstDate, m_lastDate, m_currentDate;
    std::function<void(QDate)> m_onDateChanged;
    CalendarPickerMode m_mode = CalendarPickerMode::day;
    QDate m_displayedMonth;
    QDate m_selectedDate;
    std::optional<QDate> m_focusedDay;

    QWidget *m_body = nullptr;
    QuorinButton *m_toggle = nullptr;
    QuorinButton *m_previous = nullptr;
    QuorinButton *m_next = nullptr;
    QWidget *m_grid = nullptr;
    QList<QuorinButton *> m_dayButtons;
    QList<QuorinButton *> m_yearButtons;
    QScrollArea *m_yearScroll = nullptr;
    QVariantAnimation *m_rotation;
    double m_turn = 0;
    QVariantAnimation *m_slide;
    // Where the new grid starts, relative to its resting place, and the page width apart
    // at which the leaving picture follows it (positive: the new page came from the right).
    double m_slideFrom = 0;
    int m_slideDirection = 0;
    QPointer<QWidget> m_leaving;
    QWidget *m_announcer;
    bool m_announcedInitialDate = false;
};

// The calendar as the app uses it: from the local date of the epoch's first instant to
// 3652 calendar days from now, with today as the current date.
class RangedCalendar : public CalendarPicker {
    Q_OBJECT
public:
    RangedCalendar(std::optional<QDateTime> initialDate, std::function<void(QDate)> onDateChanged,
                   QWidget *parent = nullptr);
    static QDate rangeFirstDate();
    static QDate rangeLastDate();
};

} // namespace quorin::ui
