#pragma once

// The sidebar's quick links as screens: the area under the tab entries, the "more" popup
// and the list both reorder by dragging.

#include "app/features/auth/data/user_entity.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class PopupAnchor;
class QuorinButton;
} // namespace quorin::ui

namespace quorin::shell {

class SidebarCollapse;

// The first character of `text` on a rounded tile, in place of a page icon.
class LetterTile : public QWidget {
    Q_OBJECT
public:
    LetterTile(const QString &text, double size, bool upperCase, bool plainFill, QWidget *parent = nullptr);
    QString letter() const { return m_letter; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_letter;
    double m_size;
    bool m_plainFill;
};

// A column of rows that do not scroll, reordered by dragging any row but the last. A drag
// starts as soon as the pointer moves with the button held; dropping a row where it
// started counts as a click on it.
class QuickLinkList : public QWidget {
    Q_OBJECT
public:
    explicit QuickLinkList(QWidget *parent = nullptr);

    // The rows, the last of which stays in place; the list owns them. `rowGap` is the
    // space under every row.
    void setRows(QList<ui::PopupAnchor *> rows, double rowGap);
    const QList<ui::PopupAnchor *> &rows() const { return m_rows; }
    std::optional<int> dragStartIndex() const { return m_dragStart; }

    std::function<void(int from, int to)> onMove;
    std::function<void(int index)> onDropInPlace;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void beginDrag(int index, QPointF globalPress);
    void followDrag(QPointF globalPosition);
    void endDrag();
    int dropIndex() const;
    double pitch() const;
    void layoutRows();

    QList<ui::PopupAnchor *> m_rows;
    double m_rowGap = 0;
    std::optional<int> m_dragStart;
    double m_grabOffset = 0;
    double m_dragY = 0;
};

// The quick links under the tab entries: as many as fit in the height, then "more" (the
// rest in a popup) or "add".
class QuickLinkArea : public QWidget {
    Q_OBJECT
public:
    QuickLinkArea(state::ProviderContainer &providers, QWidget *parent = nullptr);
    ~QuickLinkArea() override;

    int slots() const { return m_slots; }
    QuickLinkList *list() const { return m_list; }
    // The name of the list as built: it changes with the number of items or slots.
    QString listKey() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    state::ProviderContainer &m_providers;
    SidebarCollapse *m_collapse;
    QuickLinkList *m_list = nullptr;
    QList<QuickLink> m_links;
    int m_slots = -1;
    bool m_builtCollapsed = false;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

// The links beyond the sidebar's slots, with "Add quick link" at the end; closes itself
// once no link is left after its start.
class MoreQuickLinksMenu : public QWidget {
    Q_OBJECT
public:
    MoreQuickLinksMenu(state::ProviderContainer &providers, int startIndex, QWidget *parent = nullptr);
    ~MoreQuickLinksMenu() override;

    QuickLinkList *list() const { return m_list; }

private:
    void rebuild();

    state::ProviderContainer &m_providers;
    int m_start;
    QuickLinkList *m_list;
    QList<QuickLink> m_links;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

} // namespace quorin::shell
