/*
 * Keeps the task palette in one static table, from which both the plain colour list and the name
 * lookup are derived. A new or moved row therefore reaches both without further edits.
 */
#include "app/core/task_colors.h"

#include "app/core/colors.h"

namespace quorin {

const QList<TaskColor> &taskColorTable()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<TaskColor> table = {
        {QColor(0xF4, 0x43, 0x36), QStringLiteral("Red")},
        {QColor(0xFF, 0x57, 0x22), QStringLiteral("Deep orange")},
        {QColor(0xFF, 0x98, 0x00), QStringLiteral("orange")},
        {QColor(0xFF, 0xEB, 0x3B), QStringLiteral("yellow")},
        {QColor(0x8B, 0xC3, 0x4A), QStringLiteral("lightGreen")},
        {QColor(0x4C, 0xAF, 0x50), QStringLiteral("green")},
        {QColor(0x00, 0x96, 0x88), QStringLiteral("teal")},
        {QColor(0x03, 0xA9, 0xF4), QStringLiteral("lightBlue")},
        {QColor(0x3F, 0x51, 0xB5), QStringLiteral("indigo")},
        {QColor(0x67, 0x3A, 0xB7), QStringLiteral("deepPurple")},
        {QColor(0x9C, 0x27, 0xB0), QStringLiteral("purple")},
        {QColor(0x79, 0x55, 0x48), QStringLiteral("brown")},
    };
    return table;
}

const QList<QColor> &taskColors()
{
    // The lambda runs once and copies the colours in table order, so an index here is also an
    // index into taskColorTable().
    static const QList<QColor> colors = [] {
        QList<QColor> list;
        for (const TaskColor &entry : taskColorTable())
            list << entry.color;
        return list;
    }();
    return colors;
}

QString colorSwatchName(const QColor &color)
{
    // Compared as hex text, so the alpha channel plays no part.
    const QString hex = colorToHex(color);
    for (const TaskColor &entry : taskColorTable())
        if (colorToHex(entry.color) == hex)
            return entry.swatchName;
    // A colour outside the palette is named by its hex text, so the result is not always a swatch
    // name.
    return hex;
}

} // namespace quorin
