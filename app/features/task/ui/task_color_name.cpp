/*
 * Names a task colour by finding its place in the shared palette and reading the same place in a
 * fixed list.
 */
#include "app/features/task/ui/task_color_name.h"

#include "app/core/task_colors.h"

#include <QList>

namespace quorin::task {

QString taskColorName(const QColor &color)
{
    // Palette order; the names are the ones shown to the user, not the swatch keys.
    static const QList<QString> names = {
        QStringLiteral("Red"),         QStringLiteral("Deep Orange"), QStringLiteral("Orange"),
        QStringLiteral("Yellow"),      QStringLiteral("Light Green"), QStringLiteral("Green"),
        QStringLiteral("Teal"),        QStringLiteral("Light Blue"),  QStringLiteral("Indigo"),
        QStringLiteral("Deep Purple"), QStringLiteral("Purple"),      QStringLiteral("Brown"),
    };
    if (!color.isValid())
        return {};
    const QList<QColor> &palette = taskColors();
    // Only the index ties names to colours, so both lists must keep the same order.
    for (qsizetype i = 0; i < palette.size() && i < names.size(); ++i) {
        // rgb() ignores alpha, so a translucent palette colour is still named.
        if (palette[i].rgb() == color.rgb())
            return names[i];
    }
    return {};
}

} // namespace quorin::task
