#include "app/ui/accessible_rows.h"

#include "app/ui/widget_part_accessible.h"

#include <QAccessibleWidget>
#include <QHash>

namespace quorin::ui {

namespace {

constexpr qsizetype kKeptRows = 64;

class RowsAccessible : public QAccessibleWidget {
public:
    RowsAccessible(QWidget *list, AccessibleRows rows) : QAccessibleWidget(list, QAccessible::List), rows(std::move(rows)) {}
    ~RowsAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(shownKeys().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QStringList keys = shownKeys();
        return index >= 0 && index < keys.size() ? rowInterface(keys[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const QStringList keys = shownKeys();
        for (int i = 0; i < keys.size(); ++i) {
            if (rowInterface(keys[i]) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (const QString &key : shownKeys()) {
            QAccessibleInterface *face = rowInterface(key);
            if (face && face->rect().contains(x, y))
                return face;
        }
        return nullptr;
    }

    const AccessibleRows rows;

private:
    QStringList shownKeys() const { return widget()->isVisible() ? rows.shownKeys() : QStringList(); }
    QAccessibleInterface *rowInterface(const QString &key) const;

    mutable QHash<QString, QAccessible::Id> m_rows;
};

// One row of the list, found by its key.
class RowAccessible : public PressableWidgetPart {
public:
    RowAccessible(QWidget *list, QString key) : PressableWidgetPart(list), m_key(std::move(key)) {}

    bool isValid() const override { return rows() && rows()->listed(m_key); }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name && isValid() ? rows()->name(m_key) : QString();
    }
    QRect rect() const override { return isValid() ? rows()->rect(m_key) : QRect(); }
    QAccessible::Role role() const override
    {
        return isValid() && !rows()->pressable(m_key) ? QAccessible::Heading : QAccessible::ListItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid() || !owner()->isVisible()) {
            state.invisible = true;
            return state;
        }
        if (!rows()->shown(m_key))
            state.offscreen = true;
        if (rows()->pressable(m_key)) {
            state.selectable = true;
            state.selected = rows()->selected(m_key);
        }
        return state;
    }

    QStringList actionNames() const override
    {
        return isValid() && rows()->pressable(m_key) ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid() && owner()->isVisible() && rows()->pressable(m_key) && rows()->shown(m_key))
            rows()->press(m_key);
    }

private:
    const AccessibleRows *rows() const
    {
        auto *list = owner() ? static_cast<RowsAccessible *>(QAccessible::queryAccessibleInterface(owner())) : nullptr;
        return list ? &list->rows : nullptr;
    }

    QString m_key;
};

QAccessibleInterface *RowsAccessible::rowInterface(const QString &key) const
{
    auto found = m_rows.find(key);
    if (found == m_rows.end()) {
        // Rows scrolled away (or no longer listed) go once many were made; rows on screen
        // keep their ids.
        if (m_rows.size() >= kKeptRows) {
            for (auto it = m_rows.begin(); it != m_rows.end();) {
                if (!rows.listed(it.key()) || !rows.shown(it.key())) {
                    QAccessible::deleteAccessibleInterface(it.value());
                    it = m_rows.erase(it);
                } else {
                    ++it;
                }
            }
        }
        found = m_rows.insert(key, QAccessible::registerAccessibleInterface(new RowAccessible(widget(), key)));
    }
    return QAccessible::accessibleInterface(found.value());
}

} // namespace

QAccessibleInterface *createRowsAccessible(QWidget *list, AccessibleRows rows)
{
    return new RowsAccessible(list, std::move(rows));
}

} // namespace quorin::ui
