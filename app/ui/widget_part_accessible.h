#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>

namespace quorin::ui {

// A part of a widget that assistive tools read as a node of its own (a region it paints, a
// link in its text): no object and no children of its own.
class WidgetPartAccessible : public QAccessibleInterface {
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

protected:
    // The widget the part is of; null once it has gone.
    QWidget *owner() const { return m_owner.data(); }

private:
    QPointer<QWidget> m_owner;
};

// A part that a press acts on (a row, a link).
class PressableWidgetPart : public WidgetPartAccessible, public QAccessibleActionInterface {
public:
    using WidgetPartAccessible::WidgetPartAccessible;

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

} // namespace quorin::ui
