#include "app/ui/keyed_list_accessible.h"

#include "app/ui/accessibility.h"
#include "app/ui/accessible_rows.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/ui_metrics.h"

#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <memory>

namespace quorin::ui {

// Reaches the list's rows and its view's tap; a friend of both.
class KeyedListAccessible {
public:
    static AccessibleRows rowsOf(KeyedListArea *area)
    {
        const QPointer<KeyedListArea> list(area);
        // Where each key's row was last found: the rows seldom move.
        const auto hints = std::make_shared<QHash<QString, int>>();
        const auto indexOf = [list, hints](const QString &key) {
            if (!list)
                return -1;
            const QList<ListSection> &items = list->m_view->m_items;
            const int hint = hints->value(key, -1);
            if (hint >= 0 && hint < items.size() && items[hint].key == key)
                return hint;
            const int at = list->m_view->indexOf(key);
            if (at >= 0)
                hints->insert(key, at);
            else
                hints->remove(key);
            return at;
        };
        const auto shownIndex = [list](int index) {
            if (!list || index < 0)
                return false;
            const auto [first, last] = list->visibleRange();
            return first >= 0 && index >= first && index <= last;
        };
        AccessibleRows rows;
        rows.shownKeys = [list] {
            QStringList keys;
            if (!list)
                return keys;
            const auto [first, last] = list->visibleRange();
            if (first < 0)
                return keys;
            // The rows on screen that show something: the list builds only these.
            for (int i = first; i <= last; ++i) {
                const ListSection &section = list->m_view->m_items[i];
                if (section.paintTile && !rowText(list, i).isEmpty())
                    keys << section.key;
            }
            return keys;
        };
        rows.listed = [indexOf](const QString &key) { return indexOf(key) >= 0; };
        rows.shown = [indexOf, shownIndex](const QString &key) { return shownIndex(indexOf(key)); };
        rows.name = [list, indexOf](const QString &key) {
            const int at = indexOf(key);
            return at >= 0 ? rowText(list, at) : QString();
        };
        rows.rect = [list, indexOf](const QString &key) {
            const int at = indexOf(key);
            if (at < 0)
                return QRect();
            const QRect local(0, qRound(px(list->displayTop(at))) - list->verticalScrollBar()->value(),
                              list->viewport()->width(), qRound(px(list->rowHeight(at))));
            return QRect(list->viewport()->mapToGlobal(local.topLeft()), local.size());
        };
        rows.pressable = [list, indexOf](const QString &key) {
            const int at = indexOf(key);
            if (at < 0)
                return false;
            const ListSection &section = list->m_view->m_items[at];
            return bool(section.onTap) || (section.detailsBuilder && !list->m_view->m_disableTapToOpen);
        };
        rows.selected = [list](const QString &key) { return list && isSelected(list, key); };
        rows.press = [list, indexOf](const QString &key) {
            if (const int at = indexOf(key); at >= 0)
                list->m_view->tapRow(at);
        };
        return rows;
    }

private:
    static bool isSelected(const KeyedListArea *list, const QString &key)
    {
        const ListSection *selected = list->m_view->selectedSection();
        return selected && selected->key == key;
    }

    static QString rowText(KeyedListArea *list, int index)
    {
        const ListSection &section = list->m_view->m_items[index];
        if (section.accessibleText)
            return section.accessibleText();
        if (!section.paintTile)
            return {};
        const KeyedItemListView *view = list->m_view;
        const QSizeF size(list->viewport()->width(), px(list->rowHeight(index)));
        const QuorinButtonStyle &style = view->rowStyle();
        const QMarginsF margin(px(style.margin.left() + style.padding.left()), px(style.margin.top() + style.padding.top()),
                               px(style.margin.right() + style.padding.right()),
                               px(style.margin.bottom() + style.padding.bottom()));
        ListTileState tile;
        tile.isSelected = isSelected(list, section.key) && view->isWide();
        return paintedText([&](QPainter &painter) { section.paintTile(painter, QRectF(QPointF(), size).marginsRemoved(margin), tile); },
                           size);
    }
};

QAccessibleInterface *createKeyedListAccessible(KeyedListArea *list)
{
    return createRowsAccessible(list, KeyedListAccessible::rowsOf(list));
}

} // namespace quorin::ui
