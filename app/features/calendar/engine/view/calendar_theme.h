#pragma once

#include "app/ui/app_theme.h"

#include <QColor>
#include <QString>

#include <optional>

namespace quorin::calendar_engine {

// A text style that sets only some properties, merged over another. One that does not
// inherit replaces the style beneath it whole.
struct PartialTextStyle {
    bool inherit = true;
    std::optional<QString> family = {};
    std::optional<double> size = {};
    std::optional<int> weight = {};
    std::optional<QColor> color = {};
    std::optional<double> letterSpacing = {};
    std::optional<bool> underline = {};

    bool operator==(const PartialTextStyle &) const = default;
};

ui::TextStyle mergeTextStyle(const ui::TextStyle &base, const std::optional<PartialTextStyle> &over);
std::optional<ui::TextStyle> mergeTextStyle(const std::optional<ui::TextStyle> &base,
                                            const std::optional<PartialTextStyle> &over);

// The colours and text styles the calendar paints with. As the calendar section of the
// engine's theme set every value is empty; resolved, each has its value.
struct CalendarThemeData {
    ui::Brightness brightness = ui::Brightness::light;
    std::optional<QColor> backgroundColor;
    std::optional<ui::TextStyle> headerTextStyle;
    std::optional<QColor> cellBorderColor;
    std::optional<QColor> headerBackgroundColor;
    std::optional<QColor> accentColor;
    std::optional<QColor> auxiliaryColorA;
    std::optional<QColor> auxiliaryColorB;
    std::optional<ui::TextStyle> viewHeaderDayTextStyle;
    std::optional<ui::TextStyle> auxiliaryTextStyleA;
    std::optional<ui::TextStyle> auxiliaryTextStyleB;
    std::optional<QColor> currentMonthBackgroundColor;
    std::optional<QColor> todayBackgroundColor;
    std::optional<QColor> previousMonthBackgroundColor;
    std::optional<QColor> nextMonthBackgroundColor;
    std::optional<ui::TextStyle> nextMonthTextStyle;
    std::optional<ui::TextStyle> auxiliaryTextStyleC;
    std::optional<ui::TextStyle> smallLabelTextStyle;
    std::optional<ui::TextStyle> todayTextStyle;
    std::optional<QColor> secondAccentColor;
    std::optional<ui::TextStyle> viewHeaderDateTextStyle;
    std::optional<ui::TextStyle> timeTextStyle;
    std::optional<ui::TextStyle> currentMonthTextStyle;
    std::optional<ui::TextStyle> previousMonthTextStyle;
    std::optional<QColor> weekNumberBackgroundColor;
    std::optional<ui::TextStyle> weekNumberTextStyle;
    std::optional<ui::TextStyle> dragTimeTextStyle;
    std::optional<QColor> allDayPanelColor;

    // Every value but the brightness and the small label style: a view holding one record
    // repaints for another only when they differ here.
    bool operator==(const CalendarThemeData &other) const;
};

size_t qHash(const CalendarThemeData &theme, size_t seed = 0);

// The styles of the component that the resolved theme merges in.
struct CalendarComponentStyles {
    std::optional<PartialTextStyle> todayTextStyle;
    std::optional<PartialTextStyle> viewHeaderDayTextStyle;
    std::optional<PartialTextStyle> viewHeaderDateTextStyle;
    std::optional<PartialTextStyle> timeSlotTextStyle;
};

// The calendar section for a brightness: every value empty.
CalendarThemeData calendarThemeSection(ui::Brightness brightness);

// Every value of `section` resolved from the app's colours and text styles: a colour the
// section gives wins over the default; a text style is the default with the section's and
// then the component's style merged over it.
CalendarThemeData resolveCalendarTheme(const CalendarThemeData &section, const ui::ThemeData &app,
                                       const CalendarComponentStyles &component);

} // namespace quorin::calendar_engine
