#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QAccessibleInterface;
class QWidget;

namespace quorin::ui {

// A list that paints its rows itself, as assistive tools read it: a list of the rows on
// screen, in order. A row is known by a key that stays its own while it is listed, so a
// screen reader keeps its place when the list is built again.
struct AccessibleRows {
    // The rows on screen, in order.
    std::function<QStringList()> shownKeys;
    // Still listed (perhaps scrolled away).
    std::function<bool(const QString &key)> listed;
    // On screen now.
    std::function<bool(const QString &key)> shown;
    std::function<QString(const QString &key)> name;
    // In screen coordinates.
    std::function<QRect(const QString &key)> rect;
    // A press opens it; the others are the list's titles.
    std::function<bool(const QString &key)> pressable;
    std::function<bool(const QString &key)> selected;
    // As a click on the row does.
    std::function<void(const QString &key)> press;
};

QAccessibleInterface *createRowsAccessible(QWidget *list, AccessibleRows rows);

} // namespace quorin::ui
