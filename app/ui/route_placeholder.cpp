/*
 * Builds a centred label from a route's path and name, filling both in one pass so "%2" inside a
 * path stays literal.
 */
#include "app/ui/route_placeholder.h"

#include <QLabel>

namespace quorin::ui {

QWidget *makeRoutePlaceholder(const QString &path, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("Route \"%1\" (%2)").arg(path, name), parent);
    label->setObjectName(QStringLiteral("routePlaceholder"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace quorin::ui
