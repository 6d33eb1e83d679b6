#pragma once

#include <QAccessible>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

namespace quorin::ui {

// Gives assistive tools (screen readers, the desktop's accessibility bus) what the
// controls that paint themselves show: a button's name, role and press action, a painted
// text's words, a keyed list's rows. Installed once; every call after the first does
// nothing.
void installAccessibility();

// Reads `widget` out in `role` (a text button that opens a page reads as a link).
void setAccessibleRole(QWidget *widget, QAccessible::Role role);
// The role set with setAccessibleRole, else `fallback`.
QAccessible::Role accessibleRoleOf(const QWidget *widget, QAccessible::Role fallback);

// The words that `paint` puts on a canvas of `size` (logical pixels), in drawing order:
// a run drawn on from where the last stopped, or a wrapped line under it, continues it;
// the other runs are joined with ", ". Icon-font glyphs (private-use characters) are left
// out.
QString paintedText(const std::function<void(QPainter &)> &paint, QSizeF size);

// A control of a feature that paints itself: what assistive tools read of it. Set once,
// as the widget is made (before it is first read).
struct AccessibleControl {
    QAccessible::Role role = QAccessible::Button;
    // Its name; none: its accessible name, else its tooltip's words before a "(shortcut)".
    std::function<QString()> name;
    // What a click does; none: no press action.
    std::function<void()> press;
    // A switch's state; none: not a switch.
    std::function<bool()> checked;
};
void setAccessibleControl(QWidget *widget, AccessibleControl control);

struct AccessibleRows;
// A list of a feature that paints its rows itself: read as a list of its rows (see
// AccessibleRows). Set once, as the list is made.
void setAccessibleRows(QWidget *list, AccessibleRows rows);

// What a button reads out as its name: its accessible name when set, else the texts its
// content shows, else its tooltip's title or action names.
QString accessibleButtonName(const QWidget *button);

} // namespace quorin::ui
