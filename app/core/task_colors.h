#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace quorin {

// One of the twelve task colours: the 500 shade of a material swatch and the swatch's
// name as colorSwatchName gives it (callers put it through toSentenceCase).
struct TaskColor {
    QColor color;
    QString swatchName;
};

// The task palette in its fixed order; every palette of tasks is built from it.
const QList<TaskColor> &taskColorTable();
// The twelve colours alone, in the same order.
const QList<QColor> &taskColors();

// The name of the swatch whose 500 shade has the colour's red, green and blue (alpha
// plays no part), else the colour's hex text ("#rrggbb").
QString colorSwatchName(const QColor &color);

} // namespace quorin
