#pragma once

#include "app/features/calendar/engine/core/visible_dates.h"
#include "app/features/calendar/engine/view/calendar_theme.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quorin::calendar_engine {

// Lengths are logical pixels. Values marked "no reader" are carried and compared only.
// Doubles compare numerically, so a NaN makes two records unequal.

struct TimeSlotSettings {
    double startHour = 0;
    double endHour = 24;
    QList<int> nonWorkingDays{6, 7};
    std::chrono::minutes timeInterval{60};
    double timeIntervalHeight = 40;
    double timeIntervalWidth = -2;
    QString timeFormat = QStringLiteral("h a");
    double extraLength = -1; // no reader
    QString dateFormat = QStringLiteral("d");
    QString dayFormat = QStringLiteral("EE");
    // -1: the view's own ruler width (timeRulerWidth).
    double timeRulerSize = -1;
    std::optional<PartialTextStyle> timeTextStyle;
    int extraCount = -1; // no reader, left out of equality

    bool operator==(const TimeSlotSettings &other) const;
};
size_t qHash(const TimeSlotSettings &settings, size_t seed = 0);

// The width of the time ruler of `view`: the settings' size, or when that is -1 50 in
// the day to work-week views and 30 in the timeline day, week and work-week views; the
// month, timeline-month and schedule views have none.
double timeRulerWidth(const TimeSlotSettings &settings, CalendarView view);

struct DragDropSettings {
    bool allowNavigation = true;
    bool switchB = true;
    bool switchC = true;
    // The label beside an item while it is resized; empty gives an empty label.
    QString indicatorTimeFormat = QStringLiteral("h:mm a");
    std::chrono::milliseconds autoNavigationDelay{1000};

    bool operator==(const DragDropSettings &) const = default;
};

enum class MonthAppointmentDisplayMode { appointment, none };
enum class MonthNavigationDirection { horizontal };

// Seven values, all empty in this program.
struct MonthViewStylesA {
    bool operator==(const MonthViewStylesA &) const = default;
};

struct MonthViewStylesB {
    std::optional<PartialTextStyle> textStyle = PartialTextStyle{.size = 15, .color = QColor(0xFF9E9E9E)};
    bool operator==(const MonthViewStylesB &) const = default;
};

struct MonthViewSettings {
    QString dayFormat = QStringLiteral("E");
    double extraLengthA = -1; // no reader
    bool extraFlagA = true;   // no reader
    MonthViewStylesA cellStyles; // no reader
    MonthViewStylesB listStyles; // no reader
    int weeksShown = 6;
    int appointmentDisplayCount = 0;
    MonthAppointmentDisplayMode appointmentDisplayMode = MonthAppointmentDisplayMode::none;
    bool extraFlagB = false;  // no reader
    double extraLengthB = -1; // no reader
    MonthNavigationDirection navigationDirection = MonthNavigationDirection::horizontal;

    bool operator==(const MonthViewSettings &) const = default;
};

// The three header records of the schedule; onTap plays no part in equality.
struct ScheduleMonthHeaderSettings {
    std::function<void(QDate)> onTap;
    QString monthFormat = QStringLiteral("MMMM yyyy");
    double height = 0;
    Qt::AlignmentFlag textAlign = Qt::AlignLeading;
    QColor backgroundColor = QColor(0xFF11B2C7);
    std::optional<PartialTextStyle> textStyle;
    bool operator==(const ScheduleMonthHeaderSettings &other) const;
};

struct ScheduleWeekHeaderSettings {
    std::function<void(QDate)> onTap;
    double height = 20;
    Qt::AlignmentFlag textAlign = Qt::AlignLeading;
    QColor backgroundColor = QColor(0, 0, 0, 0);
    std::optional<PartialTextStyle> textStyle;
    bool operator==(const ScheduleWeekHeaderSettings &other) const;
};

struct ScheduleDayHeaderSettings {
    std::function<void(QDate)> onTap;
    QString dayFormat = QStringLiteral("E");
    // -1: the agenda's date column keeps its width of 44.
    double width = -1;
    std::optional<PartialTextStyle> dayTextStyle;
    std::optional<PartialTextStyle> dateTextStyle;
    bool operator==(const ScheduleDayHeaderSettings &other) const;
};

struct ScheduleViewSettings {
    ScheduleMonthHeaderSettings monthHeader;
    ScheduleWeekHeaderSettings weekHeader;
    ScheduleDayHeaderSettings dayHeader;
    std::optional<PartialTextStyle> appointmentTextStyle = PartialTextStyle{.size = 15, .color = QColor(0xFF9E9E9E)};
    double appointmentItemHeight = 46;
    bool extraFlag = false; // no reader
    bool operator==(const ScheduleViewSettings &) const = default;
};

struct ViewHeaderSettings {
    std::optional<PartialTextStyle> dateTextStyle;
    std::optional<PartialTextStyle> dayTextStyle;
    bool operator==(const ViewHeaderSettings &) const = default;
};

// Fixed by the component.
struct CalendarHeaderSettings {
    Qt::AlignmentFlag textAlign = Qt::AlignLeading;
    bool operator==(const CalendarHeaderSettings &) const = default;
};

// Two empty values the component hands to the header and the views unchanged.
struct ExtraStyleSettings {
    bool operator==(const ExtraStyleSettings &) const = default;
};

struct ResourcePanelSettings {
    int extraCount = -1;
    double panelWidth = 75;
    bool extraFlag = true;
    bool operator==(const ResourcePanelSettings &) const = default;
};

// Hashes of the same values as each record's equality.
size_t qHash(const PartialTextStyle &style, size_t seed = 0);
size_t qHash(const DragDropSettings &settings, size_t seed = 0);
size_t qHash(const MonthViewSettings &settings, size_t seed = 0);
size_t qHash(const ScheduleMonthHeaderSettings &settings, size_t seed = 0);
size_t qHash(const ScheduleWeekHeaderSettings &settings, size_t seed = 0);
size_t qHash(const ScheduleDayHeaderSettings &settings, size_t seed = 0);
size_t qHash(const ScheduleViewSettings &settings, size_t seed = 0);
size_t qHash(const ViewHeaderSettings &settings, size_t seed = 0);
size_t qHash(const CalendarHeaderSettings &settings, size_t seed = 0);
size_t qHash(const ResourcePanelSettings &settings, size_t seed = 0);

} // namespace quorin::calendar_engine
