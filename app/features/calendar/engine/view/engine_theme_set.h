#pragma once

#include "app/features/calendar/engine/view/calendar_theme.h"

#include <QColor>
#include <QList>
#include <QSizeF>

#include <array>
#include <optional>

namespace quorin::calendar_engine {

// The engine's theme set: the calendar section (all values empty, resolved from the app's
// theme by resolveCalendarTheme) and twelve further sections of fixed values that no view
// of this program reads. They are kept with the values and equality they are given.

// One sub-record of the palette section: only its listed colours take part in equality.
struct PaletteSubStyle {
    QList<QColor> colours;
    bool operator==(const PaletteSubStyle &) const = default;
};

struct PaletteThemeSection {
    ui::Brightness brightness = ui::Brightness::light;
    QColor colour;
    // A to E.
    std::array<PaletteSubStyle, 5> subStyles;
    bool operator==(const PaletteThemeSection &) const = default;
};

// Sections that hold fixed colours (or nothing) at positions.
struct ColourTableThemeSection {
    QList<std::optional<QColor>> values;
    bool operator==(const ColourTableThemeSection &) const = default;
};
using ThreeColourThemeSection = ColourTableThemeSection;
using SixColourThemeSection = ColourTableThemeSection;

// Sections of empty values compared by brightness only (A, C) or by kind only (B).
struct BrightnessThemeSection {
    ui::Brightness brightness = ui::Brightness::light;
    bool comparesBrightness = true;
    bool operator==(const BrightnessThemeSection &other) const
    {
        return comparesBrightness == other.comparesBrightness &&
               (!comparesBrightness || brightness == other.brightness);
    }
};

// The range-track, track and tick-track sections: their sizes; equality reads the
// brightness and the two tick sizes.
struct TrackThemeSection {
    ui::Brightness brightness = ui::Brightness::light;
    QList<double> sizes;
    std::optional<QSizeF> majorTick;
    std::optional<QSizeF> minorTick;
    bool operator==(const TrackThemeSection &other) const
    {
        return brightness == other.brightness && majorTick == other.majorTick && minorTick == other.minorTick;
    }
};

struct RoundedThemeSection {
    QList<double> values;
    // Top left, top right, bottom right, bottom left.
    std::array<QSizeF, 4> radii;
    bool operator==(const RoundedThemeSection &) const = default;
};

struct EmptyThemeSection {
    bool operator==(const EmptyThemeSection &) const = default;
};

struct EngineThemeSet {
    ui::Brightness brightness = ui::Brightness::light;
    PaletteThemeSection palette;
    ColourTableThemeSection colourTable;
    BrightnessThemeSection sectionC;
    BrightnessThemeSection sectionB;
    CalendarThemeData calendar;
    ThreeColourThemeSection threeColour;
    SixColourThemeSection sixColour;
    TrackThemeSection tickTrack;
    TrackThemeSection track;
    TrackThemeSection rangeTrack;
    RoundedThemeSection rounded;
    BrightnessThemeSection sectionA;
    EmptyThemeSection empty;

    // Same brightness and pairwise equal sections.
    bool operator==(const EngineThemeSet &other) const;
};

size_t qHash(const EngineThemeSet &set, size_t seed = 0);

// A new set for the brightness; every call builds a new one.
EngineThemeSet buildEngineThemeSet(ui::Brightness brightness);
EngineThemeSet lightEngineThemeSet();
EngineThemeSet darkEngineThemeSet();

// The calendar section of a new set for the app's brightness: a record holding only the
// brightness.
CalendarThemeData calendarThemeOf(ui::Brightness appBrightness);

} // namespace quorin::calendar_engine
