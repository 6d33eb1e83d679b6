#pragma once

#include <QRectF>
#include <QString>

namespace quorin::calendar_engine {

// One node of a page's accessibility list: a rectangle in its band's coordinates and what
// is read out for it, left to right.
struct SemanticsEntry {
    QRectF rect;
    QString label;

    bool operator==(const SemanticsEntry &) const = default;
};

} // namespace quorin::calendar_engine
