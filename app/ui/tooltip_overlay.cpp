/*
 * Shows a styled text box for a target widget, beside it or at the pointer, with a fade in and
 * out. A controller's change signal leads to showBox or hideBox; showBox builds a box, hands it to
 * the root host as an overlay and starts the fade, and the end of the backward fade removes it.
 * The box measures its text, elided to two lines, once on construction and paints from those
 * sizes. Placement is worked out by free functions in the root's coordinates, and the result is
 * then widened by the shadow margins.
 */
#include "app/ui/tooltip_overlay.h"

#include "app/ui/ui_clock.h"

#include "app/ui/button_tooltip.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QAbstractTextDocumentLayout>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace quorin::ui {

namespace {

constexpr double kMaxBoxWidth = 200;
constexpr int kFadeMs = 300;

// The first `chars` characters of `span`, each keeping its style.
TextSpan truncatedSpan(const TextSpan &span, int &chars)
{
    // The caller's count goes down as text is taken, so siblings share one budget: with 3
    // characters, "ab" holding "cd" and "ef" becomes "ab" holding "c".
    TextSpan out = span;
    out.children.clear();
    out.text = span.text.left(chars);
    chars -= int(out.text.size());
    for (const TextSpan &child : span.children) {
        if (chars <= 0)
            break;
        out.children.append(truncatedSpan(child, chars));
    }
    return out;
}

// Appends `text` in the style of the span's last character.
void appendAtEnd(TextSpan &span, const QString &text)
{
    // Children come after the span's own text, so the last non-empty child holds the last
    // character; empty ones are passed over.
    for (auto it = span.children.rbegin(); it != span.children.rend(); ++it) {
        if (!it->plainText().isEmpty()) {
            appendAtEnd(*it, text);
            return;
        }
    }
    span.text += text;
}

int lineCount(QTextDocument &doc)
{
    doc.size(); // lays the document out
    int lines = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

// The document position just past the end of line `index` (counted over all blocks).
int endOfLine(QTextDocument &doc, int index)
{
    doc.size();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextLayout *layout = block.layout();
        if (index < layout->lineCount()) {
            const QTextLine line = layout->lineAt(index);
            return block.position() + line.textStart() + line.textLength();
        }
        index -= layout->lineCount();
    }
    return doc.characterCount();
}

} // namespace

TextSpan elideSpanToLines(const TextSpan &message, const TextStyle &base, double width, int maxLines)
{
    QTextDocument doc;
    layoutSpan(doc, message, base, width, true);
    if (lineCount(doc) <= maxLines)
        return message;
    const QString ellipsis = QString(QChar(0x2026));
    // Cut after the last line that may be shown, then take characters back until the
    // ellipsis fits on it too.
    for (int keep = endOfLine(doc, maxLines - 1); keep > 0; --keep) {
        int chars = keep;
        TextSpan cut = truncatedSpan(message, chars);
        // No space or line break left in front of the ellipsis.
        while (!cut.plainText().isEmpty() && cut.plainText().back().isSpace()) {
            int shorter = int(cut.plainText().size()) - 1;
            cut = truncatedSpan(message, shorter);
        }
        appendAtEnd(cut, ellipsis);
        // Each shorter candidate is laid out again, as style and word wrapping decide whether it
        // fits, not the character count alone.
        QTextDocument trial;
        layoutSpan(trial, cut, base, width, true);
        if (lineCount(trial) <= maxLines)
            return cut;
    }
    return TextSpan::plain(ellipsis);
}

QPointF placeTooltip(const TooltipPlacement &p)
{
    const QRectF &t = p.target;
    const double W = p.window.width();
    const double H = p.window.height();
    const double bw = p.box.width();
    const double bh = p.box.height();
    const QPointF c = t.center();
    // Without a forced side the box goes toward the larger half: a target centred in the left half
    // gets it on the right, one in the lower half gets it above.
    const bool toRight = p.direction == TooltipDirection::right
                      || (p.direction != TooltipDirection::left && c.x() <= W / 2);
    const bool above = p.direction == TooltipDirection::top
                    || (p.direction != TooltipDirection::bottom && c.y() > H / 2);
    QPointF topLeft;
    if (p.axis == Qt::Vertical) {
        const double overhang = (bw - t.width()) / 2;
        // The smaller distance from a centred box to the window's side edges, negative when it
        // would stick out. With a window 800 wide, a target from 10 to 50, a box of 100 and a
        // margin of 10, room is 10 - 30 = -20, the shift 30 and x = 30 - 50 + 30 = 10, just the
        // margin.
        const double room = std::min(t.left() - overhang, W - (t.right() + overhang));
        const double margin = (p.edgeMargin.left() + p.edgeMargin.right()) / 2;
        double shift = 0;
        if (room < margin) {
            const bool leftHalf = c.x() <= W / 2 || p.direction == TooltipDirection::right;
            shift = leftHalf ? margin - room : -(margin - room);
        }
        const double x = c.x() - bw / 2 + shift;
        const double y = above ? t.top() - bh - p.gap : t.bottom() + p.gap;
        topLeft = QPointF(x, y);
    } else {
        const double overhang = (bh - t.height()) / 2;
        const double room = std::min(t.top() - overhang, H - (t.bottom() + overhang));
        const double margin = (p.edgeMargin.top() + p.edgeMargin.bottom()) / 2;
        double shift = 0;
        if (room < margin) {
            const bool upperHalf = c.y() <= H / 2 || p.direction == TooltipDirection::bottom;
            shift = upperHalf ? p.safeArea.top() + margin - room : p.safeArea.bottom() - margin + room;
        }
        const double x = toRight ? t.right() + p.gap : t.left() - bw - p.gap;
        const double y = c.y() - bh / 2 + shift;
        topLeft = QPointF(x, y);
    }
    // A box on a fixed side of a target at the window's edge would leave the window; keep
    // it inside whatever the side.
    topLeft.setX(std::clamp(topLeft.x(), 0.0, std::max(0.0, W - bw)));
    // std::clamp needs its upper bound not below the lower one, so the bound stops at 0 and a box
    // taller than the window starts at the top.
    topLeft.setY(std::clamp(topLeft.y(), 0.0, std::max(0.0, H - bh)));
    return topLeft;
}

// The box stands 6 above the pointer with its left edge at it, and no nearer than 6 to the top or
// left: for a height of 30, pointer y 50 gives 14 and y 20 gives 6.
QPointF placeAtPointer(QPointF pointer, QSizeF box)
{
    return QPointF(std::max(6.0, pointer.x()), std::max(6.0, pointer.y() - box.height() - 6));
}

TooltipBox::TooltipBox(const TextSpan &message, const TextStyle &base, QMarginsF padding, QColor fill, double radius,
                       QWidget *parent)
    : QWidget(parent), m_message(message), m_base(base), m_padding(padding), m_fill(fill), m_radius(radius)
{
    // The box may come under the pointer and must not take mouse events from the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    QTextDocument doc;
    layoutSpan(doc, m_message, m_base, -1, true);
    // The limit of 200 holds for the box with its padding, so the text gets what remains: 184 with
    // 8 on each side.
    const double maxText = px(kMaxBoxWidth) - px(m_padding.left() + m_padding.right());
    const double width = std::min(doc.idealWidth(), maxText);
    m_shown = elideSpanToLines(m_message, m_base, width, 2);
    layoutSpan(doc, m_shown, m_base, -1, true);
    doc.setTextWidth(width);
    // At most two lines.
    double height = 0;
    int lines = 0;
    for (QTextBlock block = doc.begin(); block.isValid() && lines < 2; block = block.next()) {
        QTextLayout *layout = block.layout();
        // Every pass overwrites height with the bottom of its line, so the last line counted gives
        // the text height.
        for (int i = 0; i < layout->lineCount() && lines < 2; ++i, ++lines)
            height = block.layout()->position().y() + layout->lineAt(i).y() + layout->lineAt(i).height();
    }
    m_maxTextHeight = height;
    m_textSize = QSizeF(doc.textWidth(), height);
    resize(sizeHint().grownBy(shadowMargins()));
}

QSize TooltipBox::sizeHint() const
{
    return QSize(qCeil(m_textSize.width() + px(m_padding.left() + m_padding.right())),
                 qCeil(m_textSize.height() + px(m_padding.top() + m_padding.bottom())));
}

QMargins TooltipBox::shadowMargins() const
{
    const int blur = qCeil(px(12));
    // The margins are added around the box in placeBox and taken off again in paintEvent, so both
    // must use this function.
    return QMargins(blur, blur, blur, blur + qCeil(px(4)));
}

void TooltipBox::setFadeOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void TooltipBox::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF box = QRectF(rect().marginsRemoved(shadowMargins()));
    paintBoxShadow(painter, box, px(m_radius), popupShadow());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(box, px(m_radius), px(m_radius));
    QTextDocument doc;
    // Laid out at the measured width, so the lines break as they did when the height was taken.
    layoutSpan(doc, m_shown, m_base, m_textSize.width(), true);
    painter.translate(box.left() + px(m_padding.left()), box.top() + px(m_padding.top()));
    painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(m_textSize.width(), m_maxTextHeight)));
    doc.drawContents(&painter);
}

// The overlay is a child of the target and is destroyed with it; a controller made here is in turn
// a child of the overlay.
TooltipOverlay::TooltipOverlay(QWidget *target, TooltipOverlayController *controller)
    : QObject(target), m_target(target), m_controller(controller)
{
    if (!m_controller) {
        m_controller = new TooltipOverlayController(this);
        m_ownController = true;
    }
    connect(m_controller, &TooltipOverlayController::changed, this, [this] { onControllerChanged(); });
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setEasingCurve(easeInOut());
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // In pointer mode the box stays invisible until a mouse move has given a position to put
        // it at.
        if (m_box)
            m_box->setFadeOpacity(direction == TooltipDirection::pointer && m_pointer.isNull() ? 0.0 : v.toDouble());
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // A finished forward fade leaves the box in place.
        if (m_fade->direction() == QAbstractAnimation::Backward)
            removeBox();
    });
    target->installEventFilter(this);
}

TooltipOverlay::~TooltipOverlay()
{
    removeBox();
}

bool TooltipOverlay::isAnimating() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

bool TooltipOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && direction == TooltipDirection::pointer && event->type() == QEvent::MouseMove) {
        auto *move = static_cast<QMouseEvent *>(event);
        RootHost *root = UiGlobals::rootHost();
        m_pointer = root && root->isAncestorOf(m_target) ? QPointF(m_target->mapTo(root, move->position().toPoint()))
                                                         : move->position();
        placeBox();
        // The fade may have ended while the box was held invisible and then sends no more values,
        // so the current one is applied here.
        if (m_box)
            m_box->setFadeOpacity(m_fade->currentValue().toDouble());
    }
    // The box is an overlay of the root host, not a child of the target, so hiding the target
    // would leave it on screen.
    if (watched == m_target && (event->type() == QEvent::Hide || event->type() == QEvent::DeferredDelete))
        removeBox();
    return false;
}

void TooltipOverlay::onControllerChanged()
{
    if (m_controller->isShow())
        showBox();
    else
        hideBox();
}

void TooltipOverlay::showBox()
{
    if (isAnimating() || !m_target || !message)
        return;
    RootHost *root = UiGlobals::rootHost();
    if (!root || m_target->window() != root->window())
        return;
    removeBox();
    TextStyle base = bodyMediumTextStyle().withColor(themeOutlineVariantColor());
    m_box = new TooltipBox(message(), base, padding, fill ? fill() : popupFillColor(), radius);
    OverlayPlacement placement;
    placement.place = [this] { placeBox(); };
    // At the pointer the box goes where the pointer is, not where the target is.
    if (direction != TooltipDirection::pointer)
        placement.follow = m_target;
    root->addOverlay(m_box, placement);
    m_fade->setDirection(QAbstractAnimation::Forward);
    m_fade->start();
}

void TooltipOverlay::hideBox()
{
    if (!m_box)
        return;
    m_fade->stop();
    // Started backward, a stopped animation begins at its end value and runs down to the start,
    // where the finished handler removes the box.
    m_fade->setDirection(QAbstractAnimation::Backward);
    m_fade->start();
}

void TooltipOverlay::removeBox()
{
    if (m_box) {
        if (RootHost *root = UiGlobals::rootHost())
            root->removeOverlay(m_box);
        // Deletion is deferred, since this can run inside event and signal handlers; clearing
        // m_box at once turns further calls into no-ops.
        m_box->deleteLater();
        m_box = nullptr;
    }
}

void TooltipOverlay::placeBox()
{
    RootHost *root = UiGlobals::rootHost();
    if (!m_box || !root || !m_target)
        return;
    // A target no longer in the window (its own window closing) has no place there.
    if (!root->isAncestorOf(m_target)) {
        removeBox();
        return;
    }
    const QSizeF box = m_box->sizeHint();
    QPointF topLeft;
    if (direction == TooltipDirection::pointer) {
        topLeft = placeAtPointer(m_pointer, box);
    } else {
        TooltipPlacement p;
        p.target = QRectF(QPointF(m_target->mapTo(root, QPoint(0, 0))), QSizeF(m_target->size()));
        p.box = box;
        p.window = QSizeF(root->size());
        p.direction = direction;
        p.axis = axis;
        p.edgeMargin = QMarginsF(px(edgeMargin.left()), px(edgeMargin.top()), px(edgeMargin.right()), px(edgeMargin.bottom()));
        p.gap = px(6);
        topLeft = placeTooltip(p);
    }
    // The placement is for the visible box; the widget is larger by the shadow around it.
    m_box->setGeometry(QRect(topLeft.toPoint(), box.toSize()).marginsAdded(m_box->shadowMargins()));
}

} // namespace quorin::ui
