#pragma once

#include "app/ui/app_theme.h"
#include "app/ui/pointer_gestures.h"
#include "app/ui/quorin_button_style.h"

#include "app/core/state/value_notifier.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSplitter;
class QTouchEvent;
class QStackedWidget;
class QVariantAnimation;
class QVBoxLayout;

namespace quorin::ui {

class KeyedItemListView;

// What a row's content is painted with: the row is never a widget.
struct ListTileState {
    bool isSelected = false; // this entry is selected and both panes are shown
    bool hovered = false;
    double pressProgress = 0;
};

// One entry of the master list. Decorating entries (titles, margins) are entries too,
// without a details builder.
struct ListSection {
    QString key;
    // Logical height of the row; 0 takes the view's rowExtent.
    double extent = 0;
    // Paints the row's content inside the button shape the view paints around it.
    std::function<void(QPainter &, const QRectF &content, const ListTileState &)> paintTile;
    // The details page for this entry; `isPage` is true when it replaces the list.
    std::function<QWidget *(bool isPage)> detailsBuilder;
    // Replaces the default tap (open the entry).
    std::function<void()> onTap;
    // What assistive tools read for the row: the texts it shows, none of them shortened.
    // Absent: the words its painting shows.
    std::function<QString()> accessibleText;
};

enum class ListFocus { master, details };

// Shared between the master pane and its scrolling: the pointers pressed on the pane, and
// whether two or more of them stop the user from scrolling (as in a pinch).
struct ListScrollState {
    int pointerCount = 0;
    bool isDragging = false;
    bool isOverscrolling = false;
    bool scrollLockEnabled = true;
    bool isScrollLocked() const { return scrollLockEnabled && pointerCount > 1; }
};

class DividerSplitter;
class KeyedListAccessible;
class LoadMoreFooter;

// The master list: a scroll area that lays rows out from their extents and paints only
// the rows in the viewport, each through the button's row painter.
class KeyedListArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit KeyedListArea(KeyedItemListView *view);

    // Row geometry in logical pixels of the content, top gap included.
    double rowTop(int index) const;
    double rowHeight(int index) const;
    int rowAt(double contentY) const;
    // Rows intersecting the viewport (inclusive), or {-1, -1} when empty.
    std::pair<int, int> visibleRange() const;
    // Scrolls so that the row's top meets the viewport's top, or its bottom the bottom.
    void revealTop(int index);
    void revealBottom(int index);
    // Animates the row to `alignment` of the viewport (0 top, 1 bottom).
    void animateTo(int index, double alignment);
    bool isScrollAnimating() const;
    int hoveredRow() const { return m_hover; }
    int pressedRow() const { return m_pressed; }
    double pressProgressOf(const QString &key) const;

    void relayout();
    // Paints the viewport's rows into `painter` (the paint event and benchmarks use it).
    void paintRows(QPainter &painter, const QRect &viewportRect);
    // The row's top in the laid-out content (grown from the bottom when reversed).
    double displayTop(int index) const;
    // The load-more indicator at the list's end; null without load-more.
    LoadMoreFooter *loadMoreFooter() const { return m_footer; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    friend class KeyedItemListView;
    friend class KeyedListAccessible;
    void updateScrollRange();
    // Logical height of the content, the load-more footer included; at least the
    // viewport's when reversed, so a short list sits at the bottom.
    double contentExtent() const;
    double footerExtent() const;
    double viewportExtent() const;
    // Content y (top-down as laid out) of a viewport position, in forward list terms.
    double forwardY(double displayY) const;
    bool atFarEnd() const;
    void placeFooter();
    void setFooterShown(bool shown);
    void startLoadMore();
    bool holdsGesture(QEvent *event);
    void setHover(int row);
    void startPress(const QStringList &keys, bool forward);
    int rowAtViewport(QPointF pos) const;

    KeyedItemListView *m_view;
    std::vector<double> m_tops; // logical tops, one more than rows (the end)
    int m_hover = -1;
    int m_pressed = -1;
    QStringList m_pressKeys;
    double m_pressProgress = 0;
    QVariantAnimation *m_pressAnimation;
    QVariantAnimation *m_scrollAnimation;
    LoadMoreFooter *m_footer = nullptr;
    bool m_loading = false;
    bool m_noMore = false;
    bool m_gestureHeld = false;
};

// Master list with a details pane: side by side in a split when the width reaches the
// breakpoint, otherwise one pane at a time.
class KeyedItemListView : public QWidget {
    Q_OBJECT
public:
    explicit KeyedItemListView(QWidget *parent = nullptr);
    ~KeyedItemListView() override;

    void setItems(QList<ListSection> items);
    const QList<ListSection> &items() const { return m_items; }
    void setBreakpoint(int breakpoint);
    int breakpoint() const { return m_breakpoint; }
    void setMasterWidth(std::optional<double> width);
    void setDetailsWidth(std::optional<double> width);
    void setPaneBounds(std::optional<double> minWidth, std::optional<double> maxWidth);
    void setTopGap(double gap);
    double topGap() const { return m_topGap; }
    void setRowExtent(double extent);
    double rowExtent() const { return m_rowExtent; }
    void setRowStyle(const QuorinButtonStyle &style);
    const QuorinButtonStyle &rowStyle() const { return m_rowStyle; }
    void setMasterColor(ThemeColor color);
    void setDetailsColor(ThemeColor color);
    void setShowPaneDivider(bool show);
    // Shown while no entry's page is: a new builder does not replace an entry's open page.
    void setEmptyDetails(std::function<QWidget *()> builder);
    // Builds the selected entry's page again, from the entry as it is now. New items with
    // the selected key keep the open page (its focus and what it holds) until this is called.
    void reloadDetails();
    // The master pane's header bar, 47 high in the master colour: the leading elements, the
    // header taking the remaining width, the trailing elements. Absent when all are absent.
    void setHeader(QWidget *header, QList<QWidget *> leading = {}, QList<QWidget *> trailing = {});
    QWidget *headerBar() const { return m_header; }
    // A 1-pixel line under the header bar (default colour: scrim).
    void setShowHeaderDivider(bool show);
    void setHeaderDividerColor(ThemeColor color);
    QWidget *headerDivider() const { return m_headerDivider; }
    void setPaneDividerColor(ThemeColor color);
    void setMasterFooter(QWidget *footer);
    // Receives the master list and returns what the pane shows in its place (the list
    // inside an overlay, say); nothing shows the list as it is.
    void setMasterWrapper(const std::function<QWidget *(QWidget *list)> &wrapper);
    // The entry at this index of the items opens after the view's first frame.
    void setInitialIndex(std::optional<int> index) { m_initialIndex = index; }
    void setDisableTapToOpen(bool disable) { m_disableTapToOpen = disable; }
    void setReselectByIndex(bool reselect) { m_reselectByIndex = reselect; }
    // The master list grows from the bottom: the first entry sits at the bottom and the
    // list opens scrolled to it.
    void setReverse(bool reverse);
    bool isReverse() const { return m_reverse; }
    // Files dropped from the desktop on the master pane go to onDrop; while the view is a
    // drop target the details pane stands beside the list only while an entry is selected.
    void setMasterIsDropTarget(bool target);
    void setDropEnabled(bool enabled) { m_dropEnabled = enabled; }
    bool isDropEnabled() const { return m_dropEnabled; }
    std::function<void(const QList<QUrl> &files)> onDrop;
    // Text in labels of the master pane (its header and footer) / of a details page can be
    // selected with the mouse. A selection ends when its label loses focus, so one begun in
    // the other pane or a press on the list (which takes focus) ends it.
    void setSelectableMaster(bool selectable);
    void setSelectableDetails(bool selectable);
    // The view lays its rows out and paints them again whenever `trigger` notifies, for as
    // long as both live.
    template<typename T> void addRebuildTrigger(ValueNotifier<T> &trigger)
    {
        QPointer<KeyedItemListView> self(this);
        m_rebuildTriggers.push_back(std::make_shared<typename ValueNotifier<T>::Subscription>(trigger.listen([self] {
            if (self)
                self->rebuild();
        })));
    }
    void rebuild();
    ListScrollState &scrollState() { return m_scrollState; }
    const ListScrollState &scrollState() const { return m_scrollState; }
    // Rows join these for press groups: pressing a row in `pressGroup` presses them all.
    void setGestureCallbacks(std::shared_ptr<PointerGestureCallbacks> callbacks);
    std::function<QStringList()> pressGroup;
    // The two-pointer drag of the callbacks entering and leaving painted rows, by key.
    std::function<void(const QString &)> onRowDragEnter;
    std::function<void(const QString &)> onRowDragLeave;

    std::function<void(const QString &)> onBeforeOpen;
    std::function<void(const QString &)> onOpened;
    std::function<void()> onClosed;
    std::function<void(double)> onPaneResized;
    // Loads further entries when the list's end is reached; absent means no load-more.
    // True: loaded (more may follow); false or none: there is no more; an exception: the
    // load failed. The footer at the list's end shows which.
    void setOnLoadMore(std::function<QCoro::Task<std::optional<bool>>()> load);

    bool openDetails(const QString &key, bool scrollToItem = false);
    void closeDetails();
    std::optional<QString> selectNext();
    std::optional<QString> selectPrevious();
    std::optional<QString> keyAfter(const QString &key);
    std::optional<QString> keyBefore(const QString &key);
    const ListSection *selectedSection() const;
    // Whether the details pane shows the selected entry's own page (not the empty one, as
    // after the entry left the list).
    bool showsSelectedPage() const { return m_selected && m_entryPage; }
    std::optional<int> selectedIndex() const { return m_selectedIndex; }
    ListFocus focus() const { return m_focus; }
    bool isWide() const { return m_wide; }
    int indexOf(const QString &key) const;

    KeyedListArea *listArea() const { return m_list; }
    QWidget *masterPane() const { return m_master; }
    QWidget *detailsPane() const { return m_details; }
    QWidget *currentDetailsPage() const { return m_page; }
    QSplitter *splitter() const;

Q_SIGNALS:
    void selectionChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class KeyedListArea;
    friend class KeyedListAccessible;
    void countTouches(const QTouchEvent &touch);
    void applySelectable(QWidget *area, bool selectable, bool contextMenu);

    void applyLayout();
    void showDetailsPage();
    void tapRow(int index);
    void reveal(int index, bool atBottom);
    void applySizes();
    void applyColors();
    void onGestureMove(QPointF position, std::optional<QPointF> delta);

    QList<ListSection> m_items;
    int m_breakpoint = 0;
    std::optional<double> m_masterWidth;
    std::optional<double> m_detailsWidth;
    std::optional<double> m_minPane;
    std::optional<double> m_maxPane;
    double m_topGap = 12;
    double m_rowExtent = 40;
    QuorinButtonStyle m_rowStyle;
    std::function<QWidget *()> m_emptyDetails;
    ThemeColor m_masterColor;
    ThemeColor m_detailsColor;
    ThemeColor m_headerDividerColor = ThemeColor(&themeScrimColor);
    ThemeColor m_paneDividerColor = ThemeColor(&themeOutlineColor);
    bool m_showHeaderDivider = false;
    std::optional<int> m_initialIndex;
    bool m_shownOnce = false;
    bool m_showDivider = true;
    bool m_disableTapToOpen = false;
    bool m_reselectByIndex = false;
    bool m_reverse = false;
    bool m_dropTarget = false;
    bool m_dropEnabled = true;
    bool m_selectableMaster = false;
    bool m_selectableDetails = false;
    ListScrollState m_scrollState;
    QHash<int, QPointF> m_touches; // touch points that came down on the master pane, where last seen
    int m_mice = 0; // mouse buttons held on the list
    std::vector<std::shared_ptr<void>> m_rebuildTriggers;
    bool m_wide = false;
    bool m_wideBuilt = false;
    bool m_singlePane = false;
    ListFocus m_focus = ListFocus::master;
    std::optional<int> m_selectedIndex;
    std::optional<ListSection> m_selected;
    std::function<QCoro::Task<std::optional<bool>>()> m_loadMore;
    std::shared_ptr<PointerGestureCallbacks> m_gestures;
    QList<int> m_gestureHandles;
    QHash<QString, DragCrossing> m_crossings;

    DividerSplitter *m_split;
    QWidget *m_master;
    QVBoxLayout *m_masterLayout;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_headerDivider;
    QPointer<QWidget> m_footer;
    QPointer<QWidget> m_listWrapper;
    KeyedListArea *m_list;
    QWidget *m_details;
    QVBoxLayout *m_detailsLayout;
    QPointer<QWidget> m_page;
    // The page shown is the selected entry's own, not the empty one.
    bool m_entryPage = false;
};

// What a details page learns of the view it stands in.
class KeyedItemListScope {
public:
    // The nearest view above `widget`, or none.
    static KeyedItemListScope of(const QWidget *widget);
    bool isValid() const { return m_view != nullptr; }
    bool isDetailsPage() const { return true; }
    bool isWide() const { return m_view && m_view->isWide(); }
    void closeDetails() const
    {
        if (m_view)
            m_view->closeDetails();
    }

private:
    QPointer<KeyedItemListView> m_view;
};

} // namespace quorin::ui
