/*
 * Builds the light or dark theme set from fixed colour pairs, and compares and hashes such sets.
 * Every set comes from buildEngineThemeSet, which fills the sections one after another from the
 * brightness alone. Equality leaves each section to its own rule, and some rules ignore stored
 * values. The hash has to skip those same values, or two equal sets could land in different
 * buckets.
 */
#include "app/features/calendar/engine/view/engine_theme_set.h"

#include <QHash>

#include <algorithm>

namespace quorin::calendar_engine {

namespace {

// fromRgba keeps the alpha byte, whereas constructing a QColor straight from a QRgb makes it
// opaque. Values such as 0x8A000000 depend on this.
QColor rgba(QRgb value) { return QColor::fromRgba(value); }

QColor pick(ui::Brightness brightness, QRgb light, QRgb dark)
{
    return rgba(brightness == ui::Brightness::light ? light : dark);
}

// Sub-style colours are told apart by position alone and list equality is ordered, so reordering a
// list changes the section.
PaletteThemeSection paletteSection(ui::Brightness b)
{
    PaletteThemeSection section;
    section.brightness = b;
    section.colour = pick(b, 0xFFD6D6D6, 0xFF303030);
    section.subStyles[0].colours = {pick(b, 0xFFFAFAFA, 0xFF424242)};
    // Alpha 0x8A is 138 of 255, about 54 percent: translucent black on light, translucent white on
    // dark.
    const QColor faint = pick(b, 0x8A000000, 0x8AFFFFFF);
    section.subStyles[1].colours = {pick(b, 0xFFFFFFFF, 0xFF212121), pick(b, 0xFFFAFAFA, 0xFF424242), faint, faint, faint,
                                    pick(b, 0x14000000, 0x1FFFFFFF), pick(b, 0x29000000, 0x29FFFFFF)};
    section.subStyles[2].colours = {pick(b, 0xFFFFFFFF, 0xFF424242)};
    section.subStyles[3].colours = {pick(b, 0xFFFFFFFF, 0xFF424242), pick(b, 0x99000000, 0x99FFFFFF)};
    const QColor muted = pick(b, 0x99000000, 0x99FFFFFF);
    section.subStyles[4].colours = {pick(b, 0xFFFFFFFF, 0xFF424242), muted, muted};
    return section;
}

// The append order is the index, so nothing may be inserted in between. Greys take 0 to 14, the
// three brightness pairs 15 to 17, the four fixed colours 18 to 21 and the transparent entries 22
// to 24; 25 to 36 stay unset.
ColourTableThemeSection colourTableSection(ui::Brightness b)
{
    // Fifteen greys from dark to light, read the other way round in the dark set.
    QList<QRgb> greys = {0xFF353535, 0xFF454545, 0xFF565656, 0xFF676767, 0xFF787878, 0xFF898989, 0xFF9A9A9A, 0xFFABABAB,
                         0xFFBCBCBC, 0xFFC8C8C8, 0xFFD3D3D3, 0xFFDCDCDC, 0xFFE5E5E5, 0xFFECECEC, 0xFFF2F2F2};
    // After the reversal index 0 holds 0xFFF2F2F2 and index 14 holds 0xFF353535.
    if (b == ui::Brightness::dark)
        std::reverse(greys.begin(), greys.end());
    ColourTableThemeSection section;
    for (QRgb grey : greys)
        section.values.append(rgba(grey));
    section.values.append(pick(b, 0xFF464A56, 0xFFF2F2F2));
    section.values.append(pick(b, 0xFF000000, 0xFFFFFFFF));
    section.values.append(pick(b, 0xFFFFFFFF, 0xFF000000));
    for (QRgb colour : {0xFF29ABE2u, 0x1A29ABE2u, 0x4CFFD939u, 0xBF000816u})
        section.values.append(rgba(colour));
    // Transparent is a set value and differs from the unset entries that follow, both in equality
    // and in the hash.
    for (int i = 0; i < 3; ++i)
        section.values.append(QColor(0, 0, 0, 0));
    while (section.values.size() < 37)
        section.values.append(std::nullopt);
    return section;
}

// Without ticks both tick sizes stay unset, which is what makes a plain track unequal to a tick
// track of the same brightness. The sizes list does not affect equality.
TrackThemeSection trackSection(ui::Brightness b, bool ticks)
{
    TrackThemeSection section;
    section.brightness = b;
    section.sizes = {6, 4, 24, 10};
    if (ticks) {
        section.majorTick = QSizeF(1, 8);
        section.minorTick = QSizeF(1, 5);
    }
    return section;
}

// The flag separates an unset entry from a transparent black one, since both contribute 0 as their
// colour.
size_t hashColours(const QList<std::optional<QColor>> &colours, size_t seed)
{
    for (const std::optional<QColor> &colour : colours)
        seed = qHashMulti(seed, colour.has_value(), colour ? colour->rgba64() : 0);
    return seed;
}

} // namespace

// Sections are listed by hand, so a new one is ignored until it is added here.
bool EngineThemeSet::operator==(const EngineThemeSet &o) const
{
    return brightness == o.brightness && palette == o.palette && colourTable == o.colourTable &&
           sectionC == o.sectionC && sectionB == o.sectionB && calendar == o.calendar &&
           threeColour == o.threeColour && sixColour == o.sixColour && tickTrack == o.tickTrack &&
           track == o.track && rangeTrack == o.rangeTrack && rounded == o.rounded && sectionA == o.sectionA &&
           empty == o.empty;
}

size_t qHash(const EngineThemeSet &set, size_t seed)
{
    seed = qHashMulti(seed, int(set.brightness), int(set.palette.brightness), set.palette.colour.rgba64());
    // The borders between sub-styles are not hashed. Sets that differ only in where one list ends
    // collide, and equality tells them apart.
    for (const PaletteSubStyle &sub : set.palette.subStyles) {
        for (const QColor &colour : sub.colours)
            seed = qHashMulti(seed, colour.rgba64());
    }
    seed = hashColours(set.colourTable.values, seed);
    // Where brightness is not compared, 0 replaces it: two such sections of different brightness
    // are equal and must hash alike.
    for (const BrightnessThemeSection *section : {&set.sectionC, &set.sectionB, &set.sectionA})
        seed = qHashMulti(seed, section->comparesBrightness, section->comparesBrightness ? int(section->brightness) : 0);
    seed = qHash(set.calendar, seed);
    seed = hashColours(set.threeColour.values, seed);
    seed = hashColours(set.sixColour.values, seed);
    // The track sizes are left out because track equality does not read them.
    for (const TrackThemeSection *track : {&set.tickTrack, &set.track, &set.rangeTrack}) {
        seed = qHashMulti(seed, int(track->brightness), track->majorTick.has_value(), track->minorTick.has_value());
        for (const std::optional<QSizeF> &tick : {track->majorTick, track->minorTick}) {
            if (tick)
                seed = qHashMulti(seed, tick->width(), tick->height());
        }
    }
    for (double value : set.rounded.values)
        seed = qHashMulti(seed, value);
    for (const QSizeF &radius : set.rounded.radii)
        seed = qHashMulti(seed, radius.width(), radius.height());
    return seed;
}

EngineThemeSet buildEngineThemeSet(ui::Brightness b)
{
    EngineThemeSet set;
    set.brightness = b;
    set.palette = paletteSection(b);
    set.colourTable = colourTableSection(b);
    set.sectionC = {b, true};
    set.sectionB = {b, false};
    set.calendar = calendarThemeSection(b);
    set.threeColour.values = {QColor(0, 0, 0, 0), pick(b, 0xFF212121, 0xFFE0E0E0), pick(b, 0xFF212121, 0xFFE0E0E0),
                              std::nullopt};
    // Twenty positions: 0 to 5 transparent, 6 to 19 unset.
    for (int i = 0; i < 20; ++i)
        set.sixColour.values.append(i < 6 ? std::optional<QColor>(QColor(0, 0, 0, 0)) : std::nullopt);
    set.tickTrack = trackSection(b, true);
    set.track = trackSection(b, false);
    set.rangeTrack = trackSection(b, false);
    set.rounded.values = {1, 1, 1, 0.5, 1};
    set.rounded.radii = {QSizeF(4, 4), QSizeF(4, 4), QSizeF(4, 4), QSizeF(4, 4)};
    set.sectionA = {b, true};
    return set;
}

EngineThemeSet lightEngineThemeSet() { return buildEngineThemeSet(ui::Brightness::light); }
EngineThemeSet darkEngineThemeSet() { return buildEngineThemeSet(ui::Brightness::dark); }

// Anything other than light is treated as dark. The calendar section is returned by value, so it
// outlives the temporary set, but each call builds all the sections to get it.
CalendarThemeData calendarThemeOf(ui::Brightness appBrightness)
{
    return buildEngineThemeSet(appBrightness == ui::Brightness::light ? ui::Brightness::light : ui::Brightness::dark)
        .calendar;
}

} // namespace quorin::calendar_engine
