/*
 * Gives the task popup and the detail screen their shared pieces, and keeps two of them in step
 * with values that change while they are shown. The text field recomputes its height from its
 * laid-out lines whenever the document, the style or its own width changes. The colour box holds
 * callbacks instead of values and asks them at each paint, so its owner changes the colour or the
 * done state and then only needs a repaint. The remaining functions are stateless helpers for
 * rows, tooltips and finding the enclosing route.
 */
#include "app/features/task/ui/task_detail_parts.h"

#include "app/core/text_case.h"
#include "app/features/task/ui/task_color_name.h"
#include "app/ui/app_icons.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>

namespace quorin::task {

ui::QuorinButtonTooltip taskControlTooltip(TabType tab, const QString &label, ui::KeyList keys,
                                           QList<ui::KeyList> alternatives)
{
    ui::QuorinButtonTooltipItem item(std::move(keys), label);
    item.alternatives = std::move(alternatives);
    ui::QuorinButtonTooltip tip;
    tip.items = {item};
    tip.tab = static_cast<int>(tab);
    return tip;
}

// A colour off the palette reads as "#rrggbb"; its alpha is not shown.
QString taskColorTooltipText(const QColor &color)
{
    const QString name = taskColorName(color);
    return name.isEmpty() ? color.name() : toSentenceCase(name);
}

GrowingTextField::GrowingTextField(const QString &placeholder, std::function<ui::TextStyle()> style,
                                   std::optional<int> maxLines, QWidget *parent)
    : QPlainTextEdit(parent), m_maxLines(maxLines)
{
    setPlaceholderText(placeholder);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    ui::QtWidgetLook look;
    look.text = std::move(style);
    ui::styleQtWidget(this, look);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    ui::onStyleChanged(this, [this] { fitHeight(); });
}

// A new width wraps the text anew, so the line count can change without an edit.
void GrowingTextField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void GrowingTextField::fitHeight()
{
    // The plain-text layout reports its height in lines, not pixels, and an empty document still
    // gets one line. With a limit of 5, seven wrapped lines at a line spacing of 20 and no margins
    // give 5 * 20 + 4 = 104.
    int lines = std::max(1, int(document()->documentLayout()->documentSize().height()));
    if (m_maxLines)
        lines = std::min(lines, *m_maxLines);
    // Setting the height causes another resize event and so another call here; the comparison ends
    // that loop.
    const int height = lines * fontMetrics().lineSpacing() + contentsMargins().top() + contentsMargins().bottom() + 4;
    if (height != this->height())
        setFixedHeight(height);
}

TaskColorBox::TaskColorBox(std::function<QColor()> color, std::function<bool()> filled)
    : m_color(std::move(color)), m_filled(std::move(filled))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::onStyleChanged(this, [this] {
        setFixedSize(ui::ipx(16), ui::ipx(16));
        updateGeometry();
        update();
    });
}

QSize TaskColorBox::sizeHint() const
{
    return QSize(ui::ipx(16), ui::ipx(16));
}

void TaskColorBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color();
    // An empty callback means a plain swatch; it has to be tested before the call below, as
    // calling an empty std::function throws.
    if (!m_filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(rect()), ui::px(4), ui::px(4));
        return;
    }
    // The inset keeps the 1.5 wide outline from being cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (!m_filled()) {
        painter.setPen(QPen(color, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, ui::px(4), ui::px(4));
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(box, ui::px(4), ui::px(4));
    QPen pen(ui::themeOnPrimaryColor(), 1.8);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The check mark scales with the box: at a width of 14 its corner lies 5.88 right and 10.08
    // down.
    const double w = box.width();
    painter.drawPolyline(QPolygonF{box.topLeft() + QPointF(w * 0.22, w * 0.52), box.topLeft() + QPointF(w * 0.42, w * 0.72),
                                   box.topLeft() + QPointF(w * 0.78, w * 0.3)});
}

// The search starts at the widget itself, so a route passed in is returned as it is.
ui::Route *routeAround(QWidget *widget)
{
    for (QWidget *parent = widget; parent; parent = parent->parentWidget()) {
        if (auto *route = qobject_cast<ui::Route *>(parent))
            return route;
    }
    return nullptr;
}

QWidget *taskIconRow(char32_t glyph, QWidget *content, QMarginsF margins, bool alignTop)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    ui::styleMargins(row, layout, margins);
    ui::styleSpacing(row, layout, 8);
    layout->addWidget(new ui::IconView(glyph, 16), 0, alignTop ? Qt::AlignTop : Qt::AlignVCenter);
    layout->addWidget(content, 1);
    return row;
}

} // namespace quorin::task
