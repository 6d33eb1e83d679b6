/*
 * Builds the colours and text styles the calendar paints with, and compares and hashes the
 * finished records. resolveCalendarTheme takes app colours and text styles as defaults, lets the
 * section's values take their place, and merges component styles over some of the text styles.
 * mergeTextStyle does that last step property by property. Equality and hash cover the same
 * fields, and a change to one must be made in the other.
 */
#include "app/features/calendar/engine/view/calendar_theme.h"

#include <QHash>

namespace quorin::calendar_engine {

namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Size and colour are always replaced; without a weight, the style keeps the one it came with.
ui::TextStyle sized(ui::TextStyle style, double size, std::optional<int> weight, const QColor &color)
{
    style.size = size;
    if (weight)
        style.weight = weight;
    style.color = color;
    return style;
}

// An unset weight or line height is hashed as -1. An unset colour hashes like transparent black,
// which may cause a collision but does no harm, since equality decides.
size_t hashStyle(const std::optional<ui::TextStyle> &s, size_t seed)
{
    if (!s)
        return ::qHash(0, seed);
    seed = qHashMulti(seed, s->size, s->weight.value_or(-1), s->letterSpacing, s->family.value_or(QString()),
                      s->underline);
    return qHashMulti(seed, s->color ? s->color->rgba64() : 0, s->lineHeight.value_or(-1));
}

// The extra flag tells an unset colour from transparent black, whose value is also 0. Both occur:
// a section leaves colours unset, and a resolved theme has many transparent ones.
size_t hashColor(const std::optional<QColor> &c, size_t seed) { return qHashMulti(seed, c ? c->rgba64() : 0, bool(c)); }

} // namespace

ui::TextStyle mergeTextStyle(const ui::TextStyle &base, const std::optional<PartialTextStyle> &over)
{
    if (!over)
        return base;
    // When inheriting, whatever `over` leaves unset comes from the base: size 13 and weight 400
    // under a style that sets only size 15 gives 15 and 400. Line height has no counterpart in
    // PartialTextStyle, so it too stays the base's.
    ui::TextStyle merged = over->inherit ? base : ui::TextStyle();
    // Weight and colour are cleared so that a default of TextStyle does not pass for a chosen
    // value. Size, letter spacing and underline are not optional there and keep their defaults
    // unless set below.
    if (!over->inherit) {
        merged.weight.reset();
        merged.color.reset();
    }
    if (over->family)
        merged.family = over->family;
    if (over->size)
        merged.size = *over->size;
    if (over->weight)
        merged.weight = over->weight;
    if (over->color)
        merged.color = over->color;
    if (over->letterSpacing)
        merged.letterSpacing = *over->letterSpacing;
    if (over->underline)
        merged.underline = *over->underline;
    return merged;
}

// With nothing to merge, an unset base stays unset; otherwise the merge starts from a default
// TextStyle. The inner call passes a plain TextStyle and so picks the other overload, not this one
// again.
std::optional<ui::TextStyle> mergeTextStyle(const std::optional<ui::TextStyle> &base,
                                            const std::optional<PartialTextStyle> &over)
{
    if (!over)
        return base;
    return mergeTextStyle(base.value_or(ui::TextStyle()), over);
}

bool CalendarThemeData::operator==(const CalendarThemeData &o) const
{
    // A field added to the record must be listed here as well, or a change in it alone goes
    // unnoticed by whoever compares themes.
    return backgroundColor == o.backgroundColor && headerTextStyle == o.headerTextStyle &&
           cellBorderColor == o.cellBorderColor && headerBackgroundColor == o.headerBackgroundColor &&
           accentColor == o.accentColor && auxiliaryColorA == o.auxiliaryColorA &&
           auxiliaryColorB == o.auxiliaryColorB && viewHeaderDayTextStyle == o.viewHeaderDayTextStyle &&
           auxiliaryTextStyleA == o.auxiliaryTextStyleA && auxiliaryTextStyleB == o.auxiliaryTextStyleB &&
           currentMonthBackgroundColor == o.currentMonthBackgroundColor &&
           todayBackgroundColor == o.todayBackgroundColor &&
           previousMonthBackgroundColor == o.previousMonthBackgroundColor &&
           nextMonthBackgroundColor == o.nextMonthBackgroundColor && nextMonthTextStyle == o.nextMonthTextStyle &&
           auxiliaryTextStyleC == o.auxiliaryTextStyleC && todayTextStyle == o.todayTextStyle &&
           secondAccentColor == o.secondAccentColor && viewHeaderDateTextStyle == o.viewHeaderDateTextStyle &&
           timeTextStyle == o.timeTextStyle && currentMonthTextStyle == o.currentMonthTextStyle &&
           previousMonthTextStyle == o.previousMonthTextStyle &&
           weekNumberBackgroundColor == o.weekNumberBackgroundColor &&
           weekNumberTextStyle == o.weekNumberTextStyle && dragTimeTextStyle == o.dragTimeTextStyle &&
           allDayPanelColor == o.allDayPanelColor;
}

size_t qHash(const CalendarThemeData &t, size_t seed)
{
    // Pointers spare copying the optionals. Each result seeds the next, so the order counts, and
    // the same two colours swapped between fields normally give another hash. A field that
    // equality ignores must stay out of both lists, or equal themes could hash differently.
    for (const std::optional<QColor> *c :
         {&t.backgroundColor, &t.cellBorderColor, &t.headerBackgroundColor, &t.accentColor, &t.auxiliaryColorA,
          &t.auxiliaryColorB, &t.currentMonthBackgroundColor, &t.todayBackgroundColor,
          &t.previousMonthBackgroundColor, &t.nextMonthBackgroundColor, &t.secondAccentColor,
          &t.weekNumberBackgroundColor, &t.allDayPanelColor})
        seed = hashColor(*c, seed);
    for (const std::optional<ui::TextStyle> *s :
         {&t.headerTextStyle, &t.viewHeaderDayTextStyle, &t.auxiliaryTextStyleA, &t.auxiliaryTextStyleB,
          &t.nextMonthTextStyle, &t.auxiliaryTextStyleC, &t.todayTextStyle, &t.viewHeaderDateTextStyle,
          &t.timeTextStyle, &t.currentMonthTextStyle, &t.previousMonthTextStyle, &t.weekNumberTextStyle,
          &t.dragTimeTextStyle})
        seed = hashStyle(*s, seed);
    return seed;
}

CalendarThemeData calendarThemeSection(ui::Brightness brightness)
{
    CalendarThemeData section;
    section.brightness = brightness;
    return section;
}

CalendarThemeData resolveCalendarTheme(const CalendarThemeData &section, const ui::ThemeData &app,
                                       const CalendarComponentStyles &component)
{
    const QColor onSurface = app.colorScheme.onSurface;
    const QColor primary = app.colorScheme.primary;
    const QColor onPrimary = app.colorScheme.onPrimary;
    const ui::TextTheme &text = app.textTheme;
    const QColor transparent(0, 0, 0, 0);
    // A colour the section gives wins even when it is fully transparent; only an unset one falls
    // back.
    auto colour = [&transparent](const std::optional<QColor> &given, const std::optional<QColor> &fallback) {
        return given ? given : fallback.value_or(transparent);
    };
    // The section's style takes the place of the default whole, not property by property: if it
    // sets a size but no colour, the default's colour is not filled in. Only the component's style
    // is merged by property, and it comes last, so it wins over both.
    auto style = [](const ui::TextStyle &fallback, const std::optional<ui::TextStyle> &given,
                    const std::optional<PartialTextStyle> &own = std::nullopt) {
        ui::TextStyle merged = fallback;
        if (given)
            merged = *given;
        return std::optional<ui::TextStyle>(mergeTextStyle(merged, own));
    };

    // The result starts empty and not as a copy of the section, so a field that is not assigned
    // below stays unset.
    CalendarThemeData r;
    r.brightness = section.brightness;
    // The views stand on the screen's surface: these are transparent whatever the base holds.
    r.backgroundColor = transparent;
    r.headerBackgroundColor = transparent;
    r.auxiliaryColorA = transparent;
    r.auxiliaryColorB = transparent;
    r.currentMonthBackgroundColor = transparent;
    r.todayBackgroundColor = transparent;
    r.previousMonthBackgroundColor = transparent;
    r.nextMonthBackgroundColor = transparent;
    r.allDayPanelColor = transparent;
    // These two defaults are faint tints of the text colour, so they follow the app's light or
    // dark scheme without a case for each.
    r.cellBorderColor = colour(section.cellBorderColor, withAlpha(onSurface, 0.16));
    r.weekNumberBackgroundColor = colour(section.weekNumberBackgroundColor, withAlpha(onSurface, 0.04));
    r.accentColor = colour(section.accentColor, primary);
    r.secondAccentColor = colour(section.secondAccentColor, primary);

    // The strong shade serves headers, the current month and week numbers; the faint one serves
    // the neighbouring months and the time labels.
    const QColor strong = withAlpha(onSurface, 0.87);
    const QColor faint = withAlpha(onSurface, 0.54);
    r.headerTextStyle = style(sized(text.bodyLarge, 18, 400, strong), section.headerTextStyle);
    // No weight is passed, so the app's text theme decides it. The component's style can still
    // change it, as it can for the header dates, today's date and the time labels; the other
    // styles take none.
    r.viewHeaderDayTextStyle = style(sized(text.bodySmall, 11, std::nullopt, strong), section.viewHeaderDayTextStyle,
                                     component.viewHeaderDayTextStyle);
    r.viewHeaderDateTextStyle = style(sized(text.bodyMedium, 15, std::nullopt, strong),
                                      section.viewHeaderDateTextStyle, component.viewHeaderDateTextStyle);
    r.currentMonthTextStyle = style(sized(text.bodyMedium, 13, std::nullopt, strong), section.currentMonthTextStyle);
    r.weekNumberTextStyle = style(sized(text.bodyMedium, 13, std::nullopt, strong), section.weekNumberTextStyle);
    r.previousMonthTextStyle = style(sized(text.bodyMedium, 13, std::nullopt, faint), section.previousMonthTextStyle);
    r.nextMonthTextStyle = style(sized(text.bodyMedium, 13, std::nullopt, faint), section.nextMonthTextStyle);
    // Today's number defaults to onPrimary, the colour meant to be read on top of the primary
    // colour.
    r.todayTextStyle =
        style(sized(text.bodyMedium, 13, std::nullopt, onPrimary), section.todayTextStyle, component.todayTextStyle);
    r.timeTextStyle =
        style(sized(text.bodySmall, 10, 500, faint), section.timeTextStyle, component.timeSlotTextStyle);
    // Uses onSurface with its own opacity, unlike the strong and faint shades.
    r.smallLabelTextStyle = style(sized(text.bodySmall, 10, 500, onSurface), section.smallLabelTextStyle);
    r.dragTimeTextStyle = style(sized(text.bodySmall, 10, 500, primary), section.dragTimeTextStyle);
    // These three have no default and are passed through, so they may still be empty after
    // resolving; check them before use.
    r.auxiliaryTextStyleA = section.auxiliaryTextStyleA;
    r.auxiliaryTextStyleB = section.auxiliaryTextStyleB;
    r.auxiliaryTextStyleC = section.auxiliaryTextStyleC;
    return r;
}

} // namespace quorin::calendar_engine
