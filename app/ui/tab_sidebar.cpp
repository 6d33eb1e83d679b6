/*
 * Turns a tree of entries into a scrollable column of buttons with one selected leaf. Selection
 * and open groups live in m_selectedKey and m_expanded, and every change to them ends in
 * rebuild(), which discards the rows and makes new ones from m_settings.items. A tap on a leaf and
 * Alt with an arrow both go through select(), which tells the owner first and then marks the
 * entry. Button pointers taken from m_buttons therefore hold only until the next rebuild.
 */
#include "app/ui/tab_sidebar.h"

#include "app/ui/app_icons.h"
#include "app/ui/key_router.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quorin::ui {
namespace {

// Walks depth first and adds only entries without children, whether or not their group is open.
// For A, G[B, C], D the result is A, B, C, D, so the arrow keys can step into a closed group,
// which setSelectedKey() then opens.
void collectLeaves(const QList<SidebarItem> &items, QList<SidebarItem> &out)
{
    for (const SidebarItem &item : items) {
        if (item.children.isEmpty())
            out << item;
        else
            collectLeaves(item.children, out);
    }
}

// Matches the entry itself as well as its descendants. A caller that wants descendants only has to
// ask each child, as setSelectedKey() does.
bool containsKey(const SidebarItem &item, const QString &key)
{
    if (item.key == key)
        return true;
    for (const SidebarItem &child : item.children)
        if (containsKey(child, key))
            return true;
    return false;
}

bool isAltHeld(const QSet<LogicalKey> &keys)
{
    return keys.contains(LogicalKey::altLeft) || keys.contains(LogicalKey::altRight) || keys.contains(LogicalKey::alt);
}

// A filled box with an optional 1-pixel line along its bottom edge, drawn inside it.
class SidebarRowBox : public QWidget {
public:
    SidebarRowBox(std::optional<ThemeColor> divider, QWidget *parent = nullptr)
        : QWidget(parent), m_divider(std::move(divider))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Without a divider colour nothing is painted and the box is only a container.
        if (!m_divider)
            return;
        QPainter painter(this);
        painter.fillRect(QRectF(0, height() - px(1), width(), px(1)), m_divider->resolve());
    }

private:
    std::optional<ThemeColor> m_divider;
};

// The colour bar before a label.
class ColorBar : public QWidget {
public:
    explicit ColorBar(ThemeColor color, QWidget *parent = nullptr) : QWidget(parent), m_color(std::move(color))
    {
        styleFixedSize(this, 3, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An unset colour leaves the bar blank, but its fixed size still takes up room, so titles
        // line up with those of coloured entries.
        if (!m_color.isSet())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), m_color.resolve());
    }

private:
    ThemeColor m_color;
};

// The count in a pill of radius 6.
class Badge : public QWidget {
public:
    Badge(int count, bool compact, QWidget *parent = nullptr) : QWidget(parent), m_count(count), m_compact(compact)
    {
        onStyleChanged(this, [this] {
            const QFontMetricsF metrics(style().font());
            // Rounded up so that the digits are not cut: a text 13.4 wide with 12 of padding gives
            // 26.
            setFixedSize(qCeil(metrics.horizontalAdvance(QString::number(m_count)) + px(12)),
                         ipx(m_compact ? 18 : 22));
            update();
        });
    }

protected:
    TextStyle style() const { return m_compact ? labelSmallTextStyle() : labelMediumTextStyle(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(surfaceVariantColor());
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()), px(6), px(6));
        painter.setFont(style().font());
        painter.setPen(themeOnSurfaceVariantColor());
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_count));
    }

private:
    int m_count;
    bool m_compact;
};

} // namespace

// m_settings is declared before m_selectedKey, so it is already filled when the key is read from
// it. Swapping the two members would read an unset string.
TabSidebar::TabSidebar(Settings settings, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings)), m_selectedKey(m_settings.selectedKey)
{
    onStyleChanged(this, [this] {
        updateGeometry();
        update();
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_settings.header)
        column->addWidget(m_settings.header());
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width, so rows stretch with the column and long titles must
    // shorten instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    styleQtWidget(scroll->verticalScrollBar());
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setSpacing(0);
    styleMargins(m_list, m_listLayout, QMarginsF(8, 2, 8, 2));
    // The scroll area takes ownership of m_list, which was created without a parent.
    scroll->setWidget(m_list);
    // The column's own fill shows through the list.
    for (QWidget *w : {static_cast<QWidget *>(scroll), scroll->viewport(), m_list}) {
        QPalette clear = w->palette();
        clear.setColor(QPalette::Window, Qt::transparent);
        w->setPalette(clear);
        w->setAutoFillBackground(false);
    }
    column->addWidget(scroll, 1);

    m_scope = new TabKeyEventScope(this);
    m_scope->tab = m_settings.tab;
    m_scope->onKeyDown = [this](const KeyEventInfo &info) { return handleKey(info); };
    // Repeats share the key-down handler, so holding the arrow keeps stepping through the leaves.
    m_scope->onKeyRepeat = [this](const KeyEventInfo &info) { return handleKey(info); };

    // The group holding the selected entry starts expanded.
    setSelectedKey(m_selectedKey);
    rebuild();
}

QList<SidebarItem> TabSidebar::leaves() const
{
    QList<SidebarItem> out;
    collectLeaves(m_settings.items, out);
    return out;
}

// Opens every group on the path to the key and closes none: for G > H > leaf both G and H open. A
// group whose own key is selected stays as it was, because only its children are searched. An
// unknown key opens nothing and leaves no row selected.
void TabSidebar::setSelectedKey(const QString &key)
{
    m_selectedKey = key;
    // A std::function because the lambda calls itself by name. Capturing by reference works since
    // it runs only within this call.
    std::function<void(const QList<SidebarItem> &)> open = [&](const QList<SidebarItem> &items) {
        for (const SidebarItem &item : items) {
            if (item.children.isEmpty())
                continue;
            bool inside = false;
            for (const SidebarItem &child : item.children)
                inside = inside || containsKey(child, key);
            if (inside)
                m_expanded[item.key] = true;
            open(item.children);
        }
    };
    open(m_settings.items);
    if (m_listLayout)
        rebuild();
}

void TabSidebar::setExpanded(const QString &key, bool expanded)
{
    m_expanded[key] = expanded;
    rebuild();
}

// Gives null for an unknown key and for an entry inside a closed group, whose row is not built.
QuorinButton *TabSidebar::buttonFor(const QString &key) const
{
    return m_buttons.value(key);
}

// Ends in a rebuild that discards the tapped button while its onTap may still be running; this
// relies on rebuild() using deleteLater().
void TabSidebar::select(const SidebarItem &item)
{
    if (m_settings.onSelected)
        m_settings.onSelected(item);
    setSelectedKey(item.key);
}

bool TabSidebar::handleKey(const KeyEventInfo &info)
{
    QSet<LogicalKey> held = KeyRouter::instance().pressedKeys();
    // Escape is left out of the count, so Alt+Down with Escape also held still passes as two keys,
    // while Alt+Shift+Down makes three and is refused.
    held.remove(LogicalKey::escape);
    if (held.size() != 2 || !isAltHeld(held))
        return false;
    const QList<SidebarItem> all = leaves();
    int at = -1;
    // Stays -1 when the selection is not a leaf; if several leaves share the key, the last one
    // counts.
    for (int i = 0; i < all.size(); ++i)
        if (all[i].key == m_selectedKey)
            at = i;
    if (info.key == LogicalKey::arrowDown) {
        const int next = at + 1; // the first leaf when the selection is not a leaf
        // No wrap-around: with four leaves and the last selected, next is 4 and the key is
        // reported as not handled.
        if (next >= all.size())
            return false;
        select(all[next]);
        return true;
    }
    if (info.key == LogicalKey::arrowUp) {
        // Covers both the first leaf and no selected leaf (-1), so Up does nothing where Down
        // would pick leaf 0.
        if (at <= 0)
            return false;
        select(all[at - 1]);
        return true;
    }
    return false;
}

void TabSidebar::rebuild()
{
    m_buttons.clear();
    // takeAt() hands over the layout item but not its widget, so both need disposing of. The
    // trailing stretch is an item with no widget.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop; without hiding, the old rows would remain visible
            // among the new ones until then.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Top-level rows are never passed as last children, so each of them gets a divider.
    for (const SidebarItem &item : std::as_const(m_settings.items))
        m_listLayout->addWidget(buildRow(item, 0, false));
    // Takes the spare height so that the rows stay together at the top.
    m_listLayout->addStretch(1);
}

QWidget *TabSidebar::buildLabel(const SidebarItem &item)
{
    auto *label = new QWidget;
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new ColorBar(item.color), 0, Qt::AlignVCenter);
    addStyledSpacing(label, row, 4);
    // A compact entry keeps its normal title even when open; others switch to expandedTitle if
    // they have one.
    const QString text = item.compact ? item.shownTitle()
                       : isExpanded(item.key) ? item.expandedTitle.value_or(item.shownTitle())
                                              : item.shownTitle();
    auto *title = new TextLabel(text, item.compact ? m_settings.compactLabelStyle : m_settings.labelStyle,
                                ThemeColor(&themeOutlineVariantColor));
    title->setObjectName(QStringLiteral("sidebarTitle"));
    title->setMaxLines(2);
    // The title's own width is ignored, so a long one is squeezed into the space left instead of
    // widening the row.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1, Qt::AlignVCenter);
    // Lets clicks on the label reach the button beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

// Builds the entry's box and, for an open group, calls itself for the children and nests their
// boxes inside. Each level adds 8 to the left margin, so depth 2 is indented by 16.
QWidget *TabSidebar::buildRow(const SidebarItem &item, int depth, bool lastChild)
{
    // A group's box encloses its children, so its line already falls below the last child. In an
    // open top-level G[B, C], B has its own line and C has none; otherwise two lines would meet
    // under C.
    const bool divided = !(depth > 0 && lastChild);
    auto *box = new SidebarRowBox(divided ? std::optional<ThemeColor>(m_settings.dividerColor) : std::nullopt);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // For a leaf this is simply whether its key is the selected one.
    const bool contains = containsKey(item, m_selectedKey);

    QuorinButtonStyle style;
    style.padding = QMarginsF(5, 0, 8, 0);
    style.borderRadius = 6;
    style.backgroundColor = m_settings.backgroundColor;
    style.hoverColor = m_settings.hoverColor;
    style.height = item.height;
    style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (item.children.isEmpty()) {
        style.margin = QMarginsF(depth * 8, 0, 0, 0);
        style.selectedColor = m_settings.selectedColor;
        auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, box);
        button->setObjectName(item.key);
        auto *content = new QWidget;
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(buildLabel(item), 1);
        // A missing, zero or negative count shows no badge.
        if (item.badgeCount && *item.badgeCount >= 1) {
            addStyledSpacing(content, row, 6);
            row->addWidget(new Badge(*item.badgeCount, item.compact), 0, Qt::AlignVCenter);
        }
        button->setChild(content);
        button->setSelected(contains);
        // The entry is captured by value, so the callback does not depend on the caller's
        // reference after this method returns.
        button->onTap = [this, item] { select(item); };
        if (contains) {
            QuorinButtonTooltip tip;
            tip.location = QuorinButtonTooltipLocation::right;
            tip.tab = m_settings.tab;
            // Hints only: the sidebar's own scope moves the selection.
            auto hint = [](KeyList keys, QString label) {
                QuorinButtonTooltipItem line(std::move(keys), std::move(label));
                line.ignoreWhen = [](const KeyEventInfo &) { return true; };
                return line;
            };
            tip.items = {hint({LogicalKey::arrowDown, LogicalKey::alt}, QStringLiteral("Select next")),
                         hint({LogicalKey::arrowUp, LogicalKey::alt}, QStringLiteral("Select previous"))};
            button->setOptions(tip);
        }
        column->addWidget(button);
        m_buttons.insert(item.key, button);
        return box;
    }

    // A group: its tile toggles the children below it.
    style.margin = QMarginsF(depth * 8, 0, 0, 0);
    auto *tile = new QuorinButton(style, QuorinButtonAnimationType::none, box);
    tile->setObjectName(item.key);
    auto *content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLabel(item), 1);
    const bool expanded = isExpanded(item.key);
    row->addWidget(new IconView(expanded ? kExpandedGlyph : kCollapsedGlyph, 12, ThemeColor(&themeOutlineVariantColor)),
                   0, Qt::AlignVCenter);
    tile->setChild(content);
    // Only the key is captured; the open state is read when the queued call runs, so two quick
    // taps toggle twice.
    const QString key = item.key;
    tile->onTap = [this, key] {
        // Rebuilding deletes the tile that is running this callback: do it after it returns.
        QMetaObject::invokeMethod(this, [this, key] { setExpanded(key, !isExpanded(key)); }, Qt::QueuedConnection);
    };
    column->addWidget(tile);
    m_buttons.insert(item.key, tile);
    // Children of a closed group are not created at all, which keeps them out of m_buttons.
    if (expanded) {
        addStyledSpacing(box, column, 4);
        for (int i = 0; i < item.children.size(); ++i)
            column->addWidget(buildRow(item.children[i], depth + 1, i == item.children.size() - 1));
    }
    return box;
}

QSize TabSidebar::sizeHint() const
{
    // A hint, not a fixed width: inside a side-panel split the divider decides.
    return QSize(ipx(m_settings.width), QWidget::sizeHint().height());
}

void TabSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_settings.backgroundColor.resolve());
}

} // namespace quorin::ui
