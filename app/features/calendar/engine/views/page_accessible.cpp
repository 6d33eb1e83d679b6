#include "app/features/calendar/engine/views/page_accessible.h"

#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/ui/ui_metrics.h"
#include "app/ui/widget_part_accessible.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace quorin::calendar_engine {

namespace {

// One labelled region of a page.
class PageNodeAccessible : public ui::WidgetPartAccessible {
public:
    PageNodeAccessible(CalendarPageWidget *page, SemanticsEntry entry)
        : ui::WidgetPartAccessible(page)
        , m_page(page)
        , m_entry(std::move(entry))
    {
    }

    bool isValid() const override { return !m_page.isNull(); }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? m_entry.label : QString();
    }
    QRect rect() const override
    {
        if (!m_page)
            return {};
        const double z = ui::UiMetrics::instance().zoom();
        const QRectF r(m_entry.rect.topLeft() * z, m_entry.rect.size() * z);
        return QRect(m_page->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!m_page || !m_page->isVisible())
            state.invisible = true;
        else if (!m_page->isCurrent())
            state.offscreen = true;
        return state;
    }

private:
    QPointer<CalendarPageWidget> m_page;
    SemanticsEntry m_entry;
};

// The page with its regions as children, made again whenever what it reads out changes.
class PageAccessible : public QAccessibleWidget {
public:
    explicit PageAccessible(CalendarPageWidget *page)
        : QAccessibleWidget(page, QAccessible::Table)
    {
    }
    ~PageAccessible() override { drop(); }

    int childCount() const override
    {
        refresh();
        return int(m_nodes.size());
    }
    QAccessibleInterface *child(int index) const override
    {
        refresh();
        return index >= 0 && index < m_nodes.size() ? QAccessible::accessibleInterface(m_nodes[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        refresh();
        for (int i = 0; i < m_nodes.size(); ++i)
            if (QAccessible::accessibleInterface(m_nodes[i]) == child)
                return i;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        refresh();
        for (int i = int(m_nodes.size()) - 1; i >= 0; --i) {
            QAccessibleInterface *node = QAccessible::accessibleInterface(m_nodes[i]);
            if (node && node->rect().contains(x, y))
                return node;
        }
        return nullptr;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (!isShown())
            state.offscreen = true;
        return state;
    }

private:
    CalendarPageWidget *page() const { return static_cast<CalendarPageWidget *>(widget()); }

    // The pager's neighbours wait beside the shown page, out of sight; a page of a hidden
    // tab is not shown either. Neither reads anything out.
    bool isShown() const { return page()->isVisible() && page()->isCurrent(); }

    void refresh() const
    {
        const QList<SemanticsEntry> entries = isShown() ? page()->content().semantics() : QList<SemanticsEntry>();
        if (entries == m_entries)
            return;
        drop();
        m_entries = entries;
        for (const SemanticsEntry &entry : entries)
            m_nodes.append(QAccessible::registerAccessibleInterface(new PageNodeAccessible(page(), entry)));
    }
    void drop() const
    {
        for (const QAccessible::Id id : std::as_const(m_nodes))
            QAccessible::deleteAccessibleInterface(id);
        m_nodes.clear();
        m_entries.clear();
    }

    mutable QList<SemanticsEntry> m_entries;
    mutable QList<QAccessible::Id> m_nodes;
};

QAccessibleInterface *pageAccessibleFactory(const QString &, QObject *object)
{
    // Asked for every object that takes the focus, the web engine's items among them:
    // only widgets can be pages.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto *page = dynamic_cast<CalendarPageWidget *>(object))
        return new PageAccessible(page);
    return nullptr;
}

} // namespace

void installPageAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(pageAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace quorin::calendar_engine
