/*
 * Builds the controls that the calendar editor's dialogs share: a drop-down box, plus helpers for
 * row labels, dividers, headers, scrolling bodies and closing. The box is a label and an arrow
 * inside a PopupAnchor, which opens the popup; setOptions() is a shorthand for setPopup() that
 * supplies an option list. Popup content comes from a function holding copies of its data, so a
 * caller has to call setOptions() again when the value changes, and setText() as well, since
 * neither updates the other.
 */
#include "app/features/calendar/editor/choice_box.h"

#include "app/core/guarded_call.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/panel_header.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QPainter>

#include <algorithm>

namespace quorin::calendar_editor {

using namespace quorin::ui;

namespace {

constexpr char32_t kDropDownIcon = 59682;
constexpr double kBoxHeight = 32;
// The anchor places its popup 8 below itself; the boxes want 6.
constexpr double kPopupGap = 6;

} // namespace

ChoiceBox::ChoiceBox(QWidget *parent)
    : QWidget(parent)
{
    auto *content = new QWidget;
    // Fills the box, so the arrow sits at its right end.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new TextLabel(QString(), [] { return bodyMediumTextStyle(); }, ThemeColor(&themeOutlineVariantColor));
    row->addWidget(m_label, 1);
    row->addWidget(new IconView(kDropDownIcon, 16, ThemeColor(&secondaryTextColor)), 0, Qt::AlignVCenter);
    styleSpacing(content, row, 4);

    QuorinButtonStyle look;
    look.padding = QMarginsF(10, 0, 6, 0);
    look.height = kBoxHeight;
    look.borderRadius = 6;
    look.backgroundColor = ThemeColor(&surfaceVariantColor);
    look.hoverColor = ThemeColor(&themeScrimColor, 0.5);
    look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    look.cursor = Qt::PointingHandCursor;
    m_anchor = new PopupAnchor(content, PopupMenuLocation::bottom, look, ContextMenuActionType::tap, this);
    // The offset adds to the anchor's own gap: 6 - 8 = -2 moves the popup up by 2.
    m_anchor->offset = QPointF(0, kPopupGap - 8);
    m_anchor->radius = 8;
    m_anchor->build();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_anchor);
    onStyleChanged(this, [this] { setFixedHeight(ipx(kBoxHeight)); });
}

void ChoiceBox::setText(const QString &text)
{
    m_label->setText(text);
}

QString ChoiceBox::text() const
{
    return m_label->text();
}

// Takes the height before the width. Without a width the popup follows the box, so a call that
// omits it also undoes the width set by an earlier call. The direct resizeEvent() call hands the
// new width to the anchor at once, because changing the popup does not resize the box and no event
// would follow.
void ChoiceBox::setPopup(std::function<QWidget *()> content, std::optional<double> height, std::optional<double> width)
{
    m_anchor->content = std::move(content);
    m_anchor->height = height;
    m_popupWidth = width;
    resizeEvent(nullptr);
}

void ChoiceBox::setOptions(QList<QVariant> items, QVariant current, std::function<QString(const QVariant &)> labelOf,
                           std::function<void(const QVariant &)> onSelected, std::optional<double> height)
{
    // The lambda copies its data, so `current` stays the value of this call until setOptions()
    // runs again. No width is passed, which keeps the list as wide as the box.
    setPopup(
        [items, current, labelOf, onSelected]() -> QWidget * {
            auto *list = new OptionList(items, onSelected);
            list->current = current;
            list->labelOf = labelOf;
            list->rowHeight = 36;
            list->build();
            return list;
        },
        height);
}

void ChoiceBox::open()
{
    m_anchor->openAnchoredPopup(std::nullopt);
}

void ChoiceBox::resizeEvent(QResizeEvent *)
{
    // px(1) is the current scale: a box 250 wide at scale 1.25 gives 200. The floor of 0.01
    // prevents a division by zero. The event is not read, which lets setPopup() pass null.
    runGuarded("ChoiceBox::resizeEvent", [&] {
        // The anchor reads its width when it opens; it is logical, the box's is not.
        m_anchor->width = m_popupWidth.value_or(width() / std::max(0.01, px(1)));
    });
}

} // namespace quorin::calendar_editor

namespace quorin::calendar_editor {

QWidget *editorRowLabel(const QString &text)
{
    auto *label = new TextLabel(text, [] { return bodyMediumTextStyle(); }, ThemeColor(&secondaryTextColor));
    onStyleChanged(label, [label] { label->setFixedSize(ipx(60), ipx(24)); });
    return label;
}

namespace {

constexpr char32_t kCloseIcon = 59416;
constexpr char32_t kCheckIcon = 59414;

class Divider : public QWidget {
public:
    Divider()
    {
        onStyleChanged(this, [this] {
            // Held at one pixel or more, so a small scale cannot round the line away.
            setFixedHeight(std::max(1, ipx(1)));
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), themeOutlineColor());
    }
};

} // namespace

QWidget *editorDivider()
{
    return new Divider;
}

PanelHeader *editorDialogHeader(const QString &title, std::function<void()> onClose, std::function<void()> onConfirm)
{
    HeaderAction close;
    close.icon = kCloseIcon;
    QuorinButtonTooltip closeTip;
    closeTip.items = {QuorinButtonTooltipItem({LogicalKey::escape}, QStringLiteral("Close"))};
    close.options = closeTip;
    close.onTap = std::move(onClose);
    HeaderAction confirm;
    confirm.icon = kCheckIcon;
    confirm.onTap = std::move(onConfirm);
    return new PanelHeader(title, {close}, {confirm});
}

// `area` and `content` come back without a parent and not yet joined: the caller fills `rows`,
// passes `content` to area->setWidget() and places `area` in a layout. The content is resized with
// the viewport, so no horizontal bar is needed.
EditorDialogBody editorDialogBody(QWidget *owner)
{
    EditorDialogBody body;
    body.area = new QScrollArea;
    body.area->setFrameShape(QFrame::NoFrame);
    body.area->setWidgetResizable(true);
    body.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body.area->viewport()->setAutoFillBackground(false);
    styleQtWidget(body.area->verticalScrollBar());
    body.content = new QWidget;
    body.content->setAutoFillBackground(false);
    body.rows = new QVBoxLayout(body.content);
    styleMargins(owner, body.rows, QMarginsF(16, 16, 16, 16));
    styleSpacing(owner, body.rows, 12);
    return body;
}

// Does nothing when there is no root host, no content or no route around it, so a widget shown
// outside a dialog may call it too.
void closeDialogOf(QWidget *content)
{
    RootHost *root = UiGlobals::rootHost();
    if (!root || !content)
        return;
    if (Route *route = root->routeOf(content); route && !isFirstRoute(route))
        route->close();
}

} // namespace quorin::calendar_editor
