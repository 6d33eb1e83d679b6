#pragma once

// The inbox column of the home and inbox tabs: the header, the Sort & Filter row, the
// loading line and the painted day list (AI suggestions above the time-of-day sections),
// with the selection, the keyboard, the quick view, the right-click menu, search and the
// drag of a row onto the calendar pane beside it.

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/inbox/application/inbox_list_controller.h"
#include "app/features/inbox/ui/inbox_grouping.h"
#include "app/features/inbox/ui/inbox_item_tile.h"
#include "app/features/inbox/ui/inbox_tile_texts.h"
#include "app/ui/key_router.h"

#include <QDate>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVariantAnimation;

namespace quorin::ui {
class KeyedItemListView;
class LoadingSpinner;
class LoadStatusLine;
class PopupAnchor;
class QuorinButton;
class TextLabel;
class TutorialTip;
class TutorialTipHost;
}

namespace quorin::inbox_ui {

class InboxHeader;
class ScaledDraggable;

// What the host of the panel supplies: the calendar pane's side of a row drag, and the
// views a quick view shows (the other features' screens).
struct InboxPanelHost {
    // The item dragged over the calendar pane, at a global position divided by the zoom.
    std::function<void(const inbox::InboxEntity &, const QPointF &)> onDragMoved;
    // The drag ended there: the pane turns the item into a task or an event.
    std::function<void(const inbox::InboxEntity &, const QPointF &)> onDragEnded;
    struct QuickViewActions {
        std::function<bool(const ui::KeyEventInfo &)> keyProbe;
        std::function<void()> remove;
        std::function<void()> close;
    };
    // The mail thread of an item; null when it cannot be shown.
    std::function<QWidget *(TabType, const inbox::InboxEntity &, const QuickViewActions &)> mailQuickView;
    // The conversation of a chat item; null when it is not among the loaded ones.
    std::function<QWidget *(TabType, const inbox::InboxEntity &, const MessageChannelEntity &, const QuickViewActions &)>
        chatQuickView;
    // A reason or date chip of a row: the calendar pane shows the suggested slot and the
    // quick-create popup opens beside the chip (its rectangle in global coordinates).
    std::function<void(const inbox::InboxEntity &, const SuggestedSlot &, bool isEvent, const QRect &chip)>
        onSuggestedSlot;
    // The linked chip of a row: the tasks made from its item, beside the chip.
    std::function<void(const QList<TaskEntity> &, const QRect &chip)> onLinkedTasks;
    // The signed-in user's task length in minutes, when set.
    std::function<std::optional<qint64>()> defaultTaskMinutes;
    // Where the drag-and-drop tip reads and saves whether it was seen.
    std::shared_ptr<ui::TutorialTipHost> tipHost;
    // Whether any mail or chat account is connected (read once per build).
    std::function<bool()> hasAccounts;
    // The interface's zoom over the window's pixel ratio.
    std::function<double()> dragScale;
};

class InboxPanel : public QWidget {
    Q_OBJECT
public:
    InboxPanel(state::ProviderContainer &providers, TabType tab, InboxPanelHost host, QWidget *parent = nullptr);
    ~InboxPanel() override;

    TabType tab() const { return m_tab; }
    void setDragScale(std::function<double()> scale) { m_host.dragScale = std::move(scale); }
    void setLinkedTasksHandler(std::function<void(const QList<TaskEntity> &, const QRect &)> handler)
    {
        m_host.onLinkedTasks = std::move(handler);
    }

    // ---- what the panel shows ---------------------------------------------------------
    struct Row {
        enum class Kind { thinking, suggestionHeader, suggestion, header, item };
        Kind kind = Kind::item;
        TimeSectionOfDay section = TimeSectionOfDay::midnight;
        int navigationIndex = -1; // suggestion and item rows
        QString key;
        // What a suggestion or item row paints.
        std::shared_ptr<const InboxTileModel> tile;
    };
    const QList<Row> &rows() const { return m_rows; }
    const QList<inbox::InboxEntity> &navigationList() const { return m_navigation; }
    const QList<inbox::InboxEntity> &suggestionItems() const { return m_suggestions; }
    const GroupedInboxItems &groupedItems() const { return m_grouped; }
    const std::optional<inbox::InboxEntity> &selectedItem() const { return m_selectedItem; }
    const QStringList &selectedKeys() const { return m_selectedKeys; }
    int selectionCounter() const { return m_selectionCounter; }
    inbox::InboxFilterType itemFilter() const { return m_itemFilter; }
    QDate selectedDate() const { return m_selectedDate; }
    bool showingToday() const { return m_showingToday; }
    const std::optional<QString> &searchQuery() const { return m_searchQuery; }
    QWidget *quickView() const { return m_quickView; }
    QWidget *quickViewCard() const { return m_quickCard; }
    // Where a navigation entry stands in the list's rows, or -1.
    int rowOfNavigation(int navigationIndex) const;
    // The row's rectangle in the list's viewport (device-independent pixels), or empty.
    QRect rowRect(int row) const;
    // Where the row's chip of this kind stands in the list's viewport, or empty.
    QRect chipRect(int row, InboxChip::Kind kind) const;

    InboxHeader *header() const { return m_header; }
    ui::KeyedItemListView *list() const { return m_list; }
    QWidget *listViewport() const;
    ui::PopupAnchor *sortFilterButton() const { return m_sortFilter; }
    QList<ui::QuorinButton *> filterChips() const { return m_chips; }
    QMenu *rowMenu() const { return m_menu; }
    QWidget *integrationTip() const { return m_tip; }
    ui::TutorialTip *dragTip() const;
    ScaledDraggable *activeDrag() const { return m_drag.get(); }
    // The spinner of the "Quorin AI is thinking..." row, and the row's height now.
    ui::LoadingSpinner *thinkingSpinner() const { return m_thinkingSpinner; }
    double thinkingExtent() const { return m_thinkingExtent; }

    // ---- operations -------------------------------------------------------------------
    void setItemFilter(inbox::InboxFilterType filter);
    void moveToDate(const QDate &date);
    void selectAndOpen(const inbox::InboxEntity &item, bool openLater = false);
    void openSelectedItem();
    void closeQuickView();
    bool selectNextItem(bool probe, bool strict);
    bool selectPreviousItem(bool probe);
    bool selectNextThread(bool probe);
    bool selectPreviousThread(bool probe);
    bool toggleItemSelection(const inbox::InboxEntity &item, const QList<inbox::InboxEntity> &list, bool probe,
                             bool range = false, bool remove = false);
    bool deleteSelectedItems(bool probe);
    // A mouse drag across the list's rows: the rows from the one it began on to the one
    // under the pointer join the keys selected before it, in navigation order.
    void sweepSelectionTo(int navigationIndex);
    bool onInboxKeyDown(const ui::KeyEventInfo &info, bool probe);
    bool onInboxKeyRepeat(const ui::KeyEventInfo &info, bool probe);
    void enterInboxSearch();
    void submitInboxSearch(const QString &text);
    void exitInboxSearch();
    // Marks the subject read/unread or deleted/restored; false for an empty subject.
    bool applyInboxRowChange(const QList<inbox::InboxEntity> &subject, bool readChange, bool value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<inbox::InboxListController> controller() const;
    void regroup();
    void rebuild();
    void rebuildHeader();
    void rebuildChips();
    void rebuildLoadingLine();
    void tapRow(int navigationIndex);
    void openRowMenu(int navigationIndex, const QPoint &globalPos);
    void saveRows(QList<inbox::InboxConfigEntity> rows);
    void showQuickView(QWidget *view);
    void revealNavigation(int navigationIndex, bool alignBottom);
    int anchorIndex() const;
    std::optional<QString> anchorKey() const;
    QList<inbox::InboxEntity> subjectItems() const;
    void afterDeletion();
    void startRowDrag(int navigationIndex, const QPointF &global);
    // The list row under a viewport position, or -1.
    int rowAtViewport(const QPointF &position) const;
    // The chip of `row` under a viewport position, or -1.
    int chipAt(int row, const QPointF &position) const;
    QList<QRectF> chipRects(int row) const;
    void openChip(int row, int chip);
    // Ends the list's own press without a tap (the drag or a chip took the release).
    void endListPress();
    double dragScale() const;
    void showPendingQuickView();
    inbox::InboxSuggestionSortType currentSort() const;
    inbox::InboxSuggestionFilterType currentFilter() const;
    QList<MessageChannelEntity> conversations() const;
    // The thinking row grows to its height or shrinks away as the suggestions are asked
    // for and answered; the spinner stands in it while it shows.
    void followThinking(bool animate);
    void setThinkingExtent(double extent);
    void placeThinkingSpinner();
    // The drag-and-drop tip above the list while it has rows and the tip was not seen.
    void rebuildDragTip(bool listShown, bool hasRows);

    state::ProviderContainer &m_providers;
    TabType m_tab;
    InboxPanelHost m_host;

    bool m_showingToday = true;
    std::optional<QString> m_searchQuery;
    inbox::InboxFilterType m_itemFilter = inbox::InboxFilterType::all;
    std::optional<inbox::InboxEntity> m_selectedItem;
    int m_selectionCounter = 0;
    QStringList m_selectedKeys;
    QDate m_selectedDate = QDate::currentDate();
    std::optional<QStringList> m_unreadSnapshot;
    QPointF m_lastDragOffset;
    GroupedInboxItems m_grouped;
    // The folded search texts of m_grouped's items, in flatItems' order, made when a search
    // first runs over a grouping.
    QList<InboxSearchTexts> m_searchTexts;
    bool m_searchTextsCurrent = false;
    QList<inbox::InboxEntity> m_suggestions;
    QList<inbox::InboxEntity> m_navigation;
    QList<Row> m_rows;

    InboxHeader *m_header = nullptr;
    QWidget *m_controlRow = nullptr;
    QHBoxLayout *m_chipRow = nullptr;
    ui::PopupAnchor *m_sortFilter = nullptr;
    QList<ui::QuorinButton *> m_chips;
    ui::LoadStatusLine *m_loadingLine = nullptr;
    ui::KeyedItemListView *m_list = nullptr;
    QPointer<QWidget> m_tip;
    QPointer<QWidget> m_dragTip;
    ui::TabKeyEventScope *m_keys = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_quickBarrier;
    QPointer<QWidget> m_quickCard;
    // The list's width the rows were last built for.
    int m_builtWidth = -1;
    QPointer<QWidget> m_quickView;
    QTimer m_openDebounce;
    QTimer m_dayRollover;
    std::optional<inbox::InboxEntity> m_pendingOpen;

    // Row drag: where the press was, the row, and the drag under way.
    std::optional<QPointF> m_pressAt;
    int m_pressRow = -1;
    std::unique_ptr<ScaledDraggable> m_drag;
    std::optional<inbox::InboxEntity> m_dragged;
    bool m_swallowRelease = false;
    // The drag across rows that selects them: the key of the row it began on, the row
    // reached (-1 until the pointer left the first row) and the keys selected before it.
    QString m_sweepFrom;
    int m_sweepTo = -1;
    QStringList m_sweepBase;

    double m_thinkingExtent = 0;
    QVariantAnimation *m_thinkingAnimation = nullptr;
    ui::LoadingSpinner *m_thinkingSpinner = nullptr;

    std::vector<std::shared_ptr<void>> m_subscriptions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorin::inbox_ui
