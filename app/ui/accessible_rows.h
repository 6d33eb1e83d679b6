#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace quorin::ui {

// A part of a widget that assistive tools read as a node of its own (a row it paints, a
// link in its text): no object and no children, pressed through its actions.
class WidgetPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit WidgetPartAccessible(QWidget *owner) : m_owner(owner) {}

    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_owner.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
    // The widget the part is of; null once it has gone.
    QWidget *owner() const { return m_owner.data(); }

private:
    QPointer<QWidget> m_owner;
};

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
