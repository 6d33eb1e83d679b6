/*
 * Builds the rows for a user's quick links, once as a sidebar column and once as the popup holding
 * the links that did not fit. The helper functions turn one link or marker into a PopupAnchor, and
 * QuickLinkList lays these out and tracks dragging without knowing what they stand for. It reports
 * plain row indexes, which QuickLinkArea and MoreQuickLinksMenu map to links. A reorder goes in a
 * circle: the owner stores the new order, the provider reports the change, and the listener
 * rebuilds the rows from the provider's list.
 */
#include "app/shell/quick_link_area.h"

#include "app/core/config/shell_links.h"
#include "app/core/state/provider.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/shell/quick_link_editor.h"
#include "app/shell/quick_links.h"
#include "app/shell/sidebar_layout.h"
#include "app/shell/text_graphemes.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/network_image_view.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quorin::shell {

namespace {

constexpr char32_t kMoreGlyph = 59514;
constexpr char32_t kAddGlyph = 59395;
constexpr double kButtonSize = 36;
// As long as kButtonSize, but negative: openEditorOnTheRight() uses it as the y part of the
// popup's offset.
constexpr double kEditorOffset = -36;

QString linkOf(const QuickLink &entry)
{
    return quickLinkText(entry, QStringLiteral("link"));
}

// An empty favicon counts as none, so callers test one condition to choose between the picture and
// the letter tile.
std::optional<QString> faviconOf(const QuickLink &entry)
{
    const std::optional<QString> favicon = entry.value(QStringLiteral("favicon"));
    if (!favicon || favicon->isEmpty())
        return std::nullopt;
    return favicon;
}

// Passes the entry's values on as they are, without the empty-favicon rule of faviconOf(). The
// index must count in the full list of links, not within the popup.
QuickLinkEditorFields editorFieldsOf(const QuickLink &entry, int index)
{
    return {entry.value(QStringLiteral("title")), entry.value(QStringLiteral("link")),
            entry.value(QStringLiteral("favicon")), index};
}

// Draws its widget with red, green and blue turned to 255 minus themselves, alpha kept.
class InvertedColors : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    // The offset from sourcePixmap() is already in device coordinates, so the world transform is
    // reset before drawing; otherwise it would be applied a second time.
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset);
        // A format with unpremultiplied alpha keeps colour apart from opacity: (10, 20, 30) at
        // alpha 128 becomes (245, 235, 225), still at alpha 128.
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
        image.invertPixels(QImage::InvertRgb);
        // Keeps the drawn size on dense screens: at ratio 2, an image 40 pixels wide has to cover
        // 20 units.
        image.setDevicePixelRatio(source.devicePixelRatio());
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, image);
        painter->restore();
    }
};

// A page icon, or the letter tile of `fallbackText` when it cannot be shown.
QWidget *faviconPicture(const QString &favicon, const QString &fallbackText, double size, bool upperCase,
                        bool invertWhenDark)
{
    const bool plainFill = !upperCase;
    auto *view = new ui::NetworkImageView(
        favicon, size, size, std::nullopt, [fallbackText, size, upperCase, plainFill](QWidget *parent, const QString &, const QString &) {
            return new LetterTile(fallbackText, size, upperCase, plainFill, parent);
        });
    // Just this one icon address gets the effect, and only where the caller asks for it. The
    // effect stays attached in both modes and is switched on and off with the style. The view owns
    // it once it is set.
    if (invertWhenDark && favicon == QLatin1String(kDarkGlyphFaviconUrl)) {
        auto *effect = new InvertedColors(view);
        view->setGraphicsEffect(effect);
        ui::onStyleChanged(view, [effect] { effect->setEnabled(ui::isDarkMode()); });
    }
    return view;
}

ui::QuorinButtonTooltip labelTooltip(const QString &label, bool keepCase)
{
    ui::QuorinButtonTooltip tooltip;
    tooltip.location = ui::QuorinButtonTooltipLocation::right;
    tooltip.keepCase = keepCase;
    tooltip.items = {ui::QuorinButtonTooltipItem({}, label)};
    return tooltip;
}

// Sets only the popup's look and content, so callers still have to run build() afterwards. The
// content function runs later than this call: it holds a copy of the fields, but just a pointer to
// the container, which must outlive the anchor.
void openEditorOnTheRight(ui::PopupAnchor *anchor, state::ProviderContainer &providers, QuickLinkEditorFields fields)
{
    anchor->color = ui::ThemeColor(QColor(Qt::transparent));
    anchor->flat = true;
    anchor->offset = QPointF(0, kEditorOffset);
    state::ProviderContainer *container = &providers;
    anchor->content = [container, fields] { return new QuickLinkEditor(*container, fields); };
}

ui::QuorinButtonStyle squareStyle()
{
    ui::QuorinButtonStyle style;
    style.width = kButtonSize;
    style.height = kButtonSize;
    style.borderRadius = 8;
    style.cursor = Qt::PointingHandCursor;
    return style;
}

ui::PopupAnchor *sidebarLinkItem(state::ProviderContainer &providers, const QuickLink &entry, int position)
{
    const QString label = quickLinkLabel(entry);
    QWidget *picture = nullptr;
    // The letter has two sources: with a favicon that cannot be shown it comes from the shortened
    // link, and without any favicon it comes from the label.
    if (const std::optional<QString> favicon = faviconOf(entry))
        picture = faviconPicture(*favicon, shortQuickLink(linkOf(entry)), 20, true, true);
    else
        picture = new LetterTile(label, 20, true, false);
    // With secondaryTap the popup, here the editor, is tied to the secondary button, which leaves
    // the plain tap free for onTap to open the link. The marker items use tap instead, as the
    // popup is all they offer.
    auto *anchor = new ui::PopupAnchor(picture, ui::PopupMenuLocation::right, squareStyle(),
                                       ui::ContextMenuActionType::secondaryTap);
    anchor->setObjectName(quickLinkKey(entry, position));
    const QString link = linkOf(entry);
    anchor->onTap = [link] { openQuickLink(link); };
    anchor->options = labelTooltip(label, true);
    openEditorOnTheRight(anchor, providers, editorFieldsOf(entry, position));
    anchor->build();
    return anchor;
}

ui::PopupAnchor *sidebarMarkerItem(state::ProviderContainer &providers, QuickLinkMarker marker, int slots)
{
    const bool more = marker == QuickLinkMarker::more;
    auto *icon = new ui::IconView(more ? kMoreGlyph : kAddGlyph, 20, ui::ThemeColor(&ui::surfaceTintColor));
    auto *anchor = new ui::PopupAnchor(icon, ui::PopupMenuLocation::right, squareStyle(), ui::ContextMenuActionType::tap);
    anchor->setObjectName(more ? QStringLiteral("quick_link_key_more") : QStringLiteral("quick_link_key_add"));
    anchor->options = labelTooltip(more ? QStringLiteral("More quick links") : QStringLiteral("Add quick link"), false);
    if (more) {
        // Fits the menu's rows exactly: 208 for a row from menuRowStyle() plus the menu's margins
        // of 8 on the left and right.
        anchor->width = 224;
        anchor->radius = 12;
        anchor->color = ui::ThemeColor(&ui::themeScrimColor);
        state::ProviderContainer *container = &providers;
        // The slot count becomes the menu's start index, so the popup lists links from that
        // position in the full list onwards.
        anchor->content = [container, slots] { return new MoreQuickLinksMenu(*container, slots); };
    } else {
        openEditorOnTheRight(anchor, providers, {});
    }
    anchor->build();
    return anchor;
}

// A row of the "more" popup: picture, gap, one line of text.
QWidget *menuRowContent(QWidget *picture, const QString &text)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(picture, 0, Qt::AlignVCenter);
    ui::addStyledSpacing(row, layout, 8);
    layout->addWidget(new ui::TextLabel(text, [] { return ui::titleSmallTextStyle(); },
                                        ui::ThemeColor(&ui::themeOutlineVariantColor)),
                      1, Qt::AlignVCenter);
    // Lets presses, moves and releases go to the button around this content. The list filters
    // events on that button, so a picture or label that took the mouse itself would get in the way
    // of clicking and dragging.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

ui::QuorinButtonStyle menuRowStyle()
{
    ui::QuorinButtonStyle style;
    style.width = 208;
    style.height = 34;
    // Leaves 208 - 12 - 6 = 190 for the content; after a picture of 18 and a gap of 8, the text
    // has 164.
    style.padding = QMarginsF(12, 0, 6, 0);
    style.borderRadius = 4;
    style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    style.cursor = Qt::PointingHandCursor;
    return style;
}

// Takes two indexes: `position` counts within the popup and names the row, while `fullIndex`
// counts in the whole list and tells the editor which link it edits. With a start of 5, the
// popup's row 2 has full index 7.
ui::PopupAnchor *menuLinkRow(state::ProviderContainer &providers, const QuickLink &entry, int position,
                             int fullIndex)
{
    const QString label = quickLinkLabel(entry);
    QWidget *picture = nullptr;
    if (const std::optional<QString> favicon = faviconOf(entry))
        picture = faviconPicture(*favicon, shortQuickLink(linkOf(entry)), 18, false, false);
    else
        picture = new LetterTile(label, 18, false, false);
    auto *anchor = new ui::PopupAnchor(menuRowContent(picture, label), ui::PopupMenuLocation::right, menuRowStyle(),
                                       ui::ContextMenuActionType::secondaryTap);
    anchor->setObjectName(quickLinkKey(entry, position));
    const QString link = linkOf(entry);
    anchor->onTap = [link] { openQuickLink(link); };
    openEditorOnTheRight(anchor, providers, editorFieldsOf(entry, fullIndex));
    anchor->build();
    return anchor;
}

ui::PopupAnchor *menuAddRow(state::ProviderContainer &providers)
{
    auto *icon = new ui::IconView(kAddGlyph, 18, ui::ThemeColor(&ui::themeOutlineVariantColor));
    auto *anchor = new ui::PopupAnchor(menuRowContent(icon, QStringLiteral("Add quick link")),
                                       ui::PopupMenuLocation::right, menuRowStyle(), ui::ContextMenuActionType::tap);
    anchor->setObjectName(QStringLiteral("quick_link_key_add_link_in_popup"));
    openEditorOnTheRight(anchor, providers, {});
    anchor->build();
    return anchor;
}

// The caller must keep the returned handle, whose shared_ptr<void> type hides the subscription
// class but still destroys it correctly. The guard skips the callback once `context` is gone.
std::shared_ptr<void> listenToLinks(state::ProviderContainer &providers, QObject *context, std::function<void()> changed)
{
    QPointer<QObject> guard(context);
    return std::make_shared<state::ProviderSubscription>(providers.listen(
        quickLinksProvider, [guard, changed](const QList<QuickLink> *, const QList<QuickLink> &) {
            if (guard)
                changed();
        }));
}

} // namespace

LetterTile::LetterTile(const QString &text, double size, bool upperCase, bool plainFill, QWidget *parent)
    : QWidget(parent), m_letter(firstCharacters(text, 1)), m_size(size), m_plainFill(plainFill)
{
    if (upperCase)
        m_letter = m_letter.toUpper();
    ui::onStyleChanged(this, [this] {
        setFixedSize(ui::ipx(m_size), ui::ipx(m_size));
        update();
    });
}

QSize LetterTile::sizeHint() const
{
    return QSize(ui::ipx(m_size), ui::ipx(m_size));
}

void LetterTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The other fill appears only on tiles without plainFill in light mode, which are the
    // sidebar's; the popup's tiles look the same in both modes apart from the theme's own colours.
    const bool surfaceTint = m_plainFill || ui::isDarkMode();
    painter.setBrush(surfaceTint ? ui::surfaceTintColor() : ui::themeScrimColor());
    painter.drawRoundedRect(QRectF(rect()), ui::px(4), ui::px(4));
    painter.setFont(ui::applyAppFont(ui::boldTextStyle(ui::titleSmallTextStyle())).font());
    painter.setPen(ui::themeOutlineVariantColor());
    painter.drawText(rect(), Qt::AlignCenter, m_letter);
}

QuickLinkList::QuickLinkList(QWidget *parent) : QWidget(parent)
{
    ui::onStyleChanged(this, [this] { layoutRows(); });
}

void QuickLinkList::setRows(QList<ui::PopupAnchor *> rows, double rowGap)
{
    // A row may be the sender of what led here: it goes once the event is over.
    for (ui::PopupAnchor *old : std::as_const(m_rows)) {
        old->hide();
        old->deleteLater();
    }
    m_rows = std::move(rows);
    m_rowGap = rowGap;
    // The drag index refers to the rows just replaced, so a rebuild during a drag cancels it.
    m_dragStart.reset();
    for (int i = 0; i < m_rows.size(); ++i) {
        ui::PopupAnchor *row = m_rows[i];
        row->setParent(this);
        // setParent() hides a widget, so the row has to be shown again.
        row->show();
        // The last row (add or more) neither moves nor takes a drop.
        if (i == m_rows.size() - 1 || !row->button())
            continue;
        ui::QuorinButton *button = row->button();
        button->installEventFilter(this);
        // The index is fixed when the rows are set, which holds because any change of order
        // arrives as a new setRows() call.
        button->onDragStart = [this, i](const ui::TapDetails &press) { beginDrag(i, press.globalPosition); };
    }
    layoutRows();
    updateGeometry();
}

// The distance from one row's top to the next, taken from the first row alone, so all rows must be
// equally high. At scale 1 a sidebar row of 36 with a gap of 4 gives 40.
double QuickLinkList::pitch() const
{
    return m_rows.isEmpty() ? 0 : m_rows.first()->sizeHint().height() + ui::px(m_rowGap);
}

QSize QuickLinkList::sizeHint() const
{
    int width = 0;
    for (const ui::PopupAnchor *row : m_rows)
        width = std::max(width, row->sizeHint().width());
    return QSize(width, qRound(pitch() * m_rows.size()));
}

void QuickLinkList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRows();
}

// Places the dragged row under the pointer and the others in order, leaving its target slot free.
// With four rows and row 0 held over slot 2, rows 1 and 2 move to slots 0 and 1, slot 2 is
// skipped, and the last row keeps slot 3.
void QuickLinkList::layoutRows()
{
    const double step = pitch();
    const int target = m_dragStart ? dropIndex() : -1;
    int slot = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        ui::PopupAnchor *row = m_rows[i];
        const QSize size = row->sizeHint();
        const int x = (width() - size.width()) / 2;
        if (m_dragStart && i == *m_dragStart) {
            row->setGeometry(x, qRound(m_dragY), size.width(), size.height());
            row->raise();
            continue;
        }
        if (slot == target)
            ++slot;
        row->setGeometry(x, qRound(slot * step), size.width(), size.height());
        ++slot;
    }
}

void QuickLinkList::beginDrag(int index, QPointF globalPress)
{
    m_dragStart = index;
    const double top = index * pitch();
    // Remembers where in the row it was gripped, so that it does not jump to the pointer: a press
    // at y 95 on row 2, whose top is 80 at a pitch of 40, gives 15.
    m_grabOffset = mapFromGlobal(globalPress).y() - top;
    m_dragY = top;
    layoutRows();
}

void QuickLinkList::followDrag(QPointF globalPosition)
{
    // The top of the last row that can move, two before the row count: 80 for four rows at a pitch
    // of 40. With a single row this is negative, and std::clamp needs its upper bound to be no
    // less than the lower, hence the std::max.
    const double lastTop = (m_rows.size() - 2) * pitch();
    m_dragY = std::clamp(mapFromGlobal(globalPosition).y() - m_grabOffset, 0.0, std::max(lastTop, 0.0));
    layoutRows();
}

// Rounds to the nearest slot, so a row changes place once it is more than halfway over: at a pitch
// of 40, a top of 65 gives slot 2. The result stops short of the fixed last row.
int QuickLinkList::dropIndex() const
{
    const double step = pitch();
    if (step <= 0)
        return 0;
    const int draggable = int(m_rows.size()) - 1;
    return std::clamp(int(std::lround(m_dragY / step)), 0, std::max(draggable - 1, 0));
}

void QuickLinkList::endDrag()
{
    if (!m_dragStart)
        return;
    const int start = *m_dragStart;
    const int end = dropIndex();
    // Has to be worked out before the reset below, as it needs the start index. The layout that
    // follows puts the dragged row back in its old slot until a new order arrives.
    const bool opens = dropOpensLink(m_dragStart, end, true);
    m_dragStart.reset();
    layoutRows();
    // The answer may rebuild the rows, one of which is delivering this very event.
    QPointer<QuickLinkList> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, start, end, opens] {
            if (!self)
                return;
            if (opens) {
                if (self->onDropInPlace)
                    self->onDropInPlace(start);
            } else if (self->onMove) {
                self->onMove(start, end);
            }
        },
        Qt::QueuedConnection);
}

// Watches the buttons' mouse events while a drag is on. The event is passed on rather than
// consumed, so the button still sees its own release.
bool QuickLinkList::eventFilter(QObject *watched, QEvent *event)
{
    if (m_dragStart) {
        if (event->type() == QEvent::MouseMove)
            followDrag(static_cast<QMouseEvent *>(event)->globalPosition());
        else if (event->type() == QEvent::MouseButtonRelease)
            endDrag();
    }
    return QWidget::eventFilter(watched, event);
}

QuickLinkArea::QuickLinkArea(state::ProviderContainer &providers, QWidget *parent)
    : QWidget(parent), m_providers(providers)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_collapse = new SidebarCollapse(this, providers, [this](bool) { rebuild(); });
    m_links = providers.read(quickLinksProvider);
    m_subscriptions.push_back(listenToLinks(providers, this, [this] {
        m_links = m_providers.read(quickLinksProvider);
        // No longer matches the last slot count, which gets rebuild() past its early return;
        // changed links or a changed style need new rows even at the same height.
        m_slots = -1;
        rebuild();
    }));
    m_list = new QuickLinkList(this);
    m_list->onDropInPlace = [this](int index) {
        // The call comes through the event queue, so the links may have changed since the drop and
        // the index is checked again.
        if (index >= 0 && index < m_links.size())
            openQuickLink(linkOf(m_links[index]));
    };
    m_list->onMove = [this](int from, int to) {
        // m_links is left alone here; it is read anew when the provider reports the stored order.
        storeQuickLinks(m_providers, movedQuickLinks(m_links, from, to));
    };
    ui::onStyleChanged(this, [this] {
        m_slots = -1;
        rebuild();
    });
}

QuickLinkArea::~QuickLinkArea() = default;

QString QuickLinkArea::listKey() const
{
    return m_list->objectName();
}

QSize QuickLinkArea::sizeHint() const
{
    // Asks for no height of its own. The number of rows follows from the height the layout grants,
    // so a height based on the rows would keep the area from shrinking.
    return QSize(ui::ipx(kButtonSize), 0);
}

QSize QuickLinkArea::minimumSizeHint() const
{
    return QSize(ui::ipx(kButtonSize), 0);
}

void QuickLinkArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void QuickLinkArea::rebuild()
{
    const bool collapsed = m_collapse->collapsed();
    // Dividing by px(1) turns the height into unscaled units: 300 pixels at a scale of 1.5 count
    // as 200.
    const int slots = quickLinkSlots(height() / ui::px(1), collapsed);
    // Resizing calls this often, and new rows would end a running drag, so they are built only
    // when the slot count or the collapsed state differs.
    if (slots == m_slots && collapsed == m_builtCollapsed) {
        m_list->setGeometry(rect());
        return;
    }
    m_slots = slots;
    m_builtCollapsed = collapsed;
    const int shown = shownQuickLinkCount(int(m_links.size()), slots);
    QList<ui::PopupAnchor *> rows;
    for (int i = 0; i < shown; ++i)
        rows.append(sidebarLinkItem(m_providers, m_links[i], i));
    rows.append(sidebarMarkerItem(m_providers, quickLinkMarker(int(m_links.size()), slots), slots));
    m_list->setObjectName(quickLinkListKey(int(rows.size()), slots));
    m_list->setRows(rows, collapsed ? 8 : 4);
    m_list->setGeometry(rect());
}

MoreQuickLinksMenu::MoreQuickLinksMenu(state::ProviderContainer &providers, int startIndex, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_start(startIndex)
{
    auto *layout = new QVBoxLayout(this);
    m_list = new QuickLinkList(this);
    layout->addWidget(m_list);
    ui::onStyleChanged(this, [this, layout] { ui::styleMargins(this, layout, QMarginsF(8, 8, 8, 8)); });
    m_list->onDropInPlace = [this](int position) {
        const int index = m_start + position;
        if (index >= 0 && index < m_links.size())
            openQuickLink(linkOf(m_links[index]));
    };
    m_list->onMove = [this](int from, int to) {
        // Rows count from 0 within the popup, so both ends are shifted by the start: with a start
        // of 5, moving row 0 to 2 moves link 5 to 7.
        storeQuickLinks(m_providers, movedQuickLinks(m_links, m_start + from, m_start + to));
    };
    m_subscriptions.push_back(listenToLinks(providers, this, [this] { rebuild(); }));
    rebuild();
}

MoreQuickLinksMenu::~MoreQuickLinksMenu() = default;

void MoreQuickLinksMenu::rebuild()
{
    m_links = currentQuickLinks(m_providers);
    QList<ui::PopupAnchor *> rows;
    for (int i = m_start; i < m_links.size(); ++i)
        rows.append(menuLinkRow(m_providers, m_links[i], i - m_start, i));
    // Noted before the add row goes in, since after that the list is not empty.
    const bool nothingLeft = rows.isEmpty();
    rows.append(menuAddRow(m_providers));
    m_list->setObjectName(quickLinkListKey(int(rows.size())));
    m_list->setRows(rows, 0);
    if (nothingLeft) {
        // Nothing is left to show beyond the sidebar's own links: the popup goes.
        QPointer<MoreQuickLinksMenu> self(this);
        // Queued because rebuild() also runs in the constructor, before this widget can be part of
        // an open popup whose route could be found. The guard covers a menu destroyed in the
        // meantime.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (!self)
                    return;
                if (ui::RootHost *root = ui::UiGlobals::rootHost()) {
                    if (ui::Route *route = root->routeOf(self))
                        route->close();
                }
            },
            Qt::QueuedConnection);
    }
}

} // namespace quorin::shell
