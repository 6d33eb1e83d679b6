#pragma once

#include <QColor>
#include <QString>

namespace quorin::task {

// The name shown beside a task colour: the palette entry whose colour has the same red,
// green and blue ("Red", "Deep Orange", ...), or empty text for any other colour.
QString taskColorName(const QColor &color);

} // namespace quorin::task
