#include "app/ui/popup_anchor.h"

#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/root_host.h"
#include "app/ui/size_reporter.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QPainter>
#include <QPainterPath>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace quorin::ui {

namespace {

// Last measured content heights, by content key, so a reopened popup starts at its size.
QHash<QString, double> &measuredHeights()
{
    static QHash<QString, double> heights;
    return heights;
}

class PopupBox : public QWidget {
public:
    PopupBox(double radius, ThemeColor color, bool flat, QWidget *parent)
        : QWidget(parent), m_radius(radius), m_color(color), m_flat(flat)
    {
    }
    void setInner(QWidget *inner) { m_inner = inner; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).marginsRemoved(shadowMargins());
        if (!m_flat)
            paintBoxShadow(painter, box, px(m_radius), popupShadow());
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color.resolve());
        painter.drawRoundedRect(box, m_flat ? 0 : px(m_radius), m_flat ? 0 : px(m_radius));
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (!m_inner)
            return;
        const QRect inner = QRectF(rect()).marginsRemoved(shadowMargins()).toRect();
        m_inner->setGeometry(inner);
        if (!m_flat) {
            QPainterPath path;
            path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(inner.size())), px(m_radius), px(m_radius));
            m_inner->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
    }
    // The box takes every press inside it, so only presses outside reach the barrier.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

public:
    QMarginsF shadowMargins() const
    {
        if (m_flat)
            return {};
        const double blur = px(12);
        return QMarginsF(blur, blur, blur, blur + px(4));
    }

private:
    double m_radius;
    ThemeColor m_color;
    bool m_flat;
    QPointer<QWidget> m_inner;
};

} // namespace

QString toString(PopupMenuLocation location)
{
    static const char *names[] = {"bottom", "right", "top", "point"};
    return QStringLiteral("PopupMenuLocation.") + QLatin1String(names[static_cast<int>(location)]);
}

QString toString(ContextMenuActionType type)
{
    static const char *names[] = {"none", "tap", "secondaryTap", "longPress"};
    return QStringLiteral("ContextMenuActionType.") + QLatin1String(names[static_cast<int>(type)]);
}

QMarginsF popupInsets(const PopupPlacement &p)
{
    const double m = px(12);
    const QMarginsF &V = p.viewPadding;
    double h = p.height ? *p.height : p.measuredHeight;
    const double A = p.window.height() - V.top() - V.bottom();
    if (h > A)
        h = A;
    if (qFuzzyCompare(h + 1, A + 1))
        h = (A - px(40)) - m;
    double left = p.anchor.x();
    double right = p.window.width() - left - p.width;
    if (left < m) {
        right -= m - left;
        left = m;
    }
    double top = p.anchor.y() - V.top();
    double bottom = A - top - h;
    if (top < m) {
        bottom -= m - top;
        top = m;
    }
    if (right < m) {
        left += right - m;
        right = m;
    }
    if (bottom < m) {
        if (p.location == PopupMenuLocation::bottom) {
            // Not enough room below: open above the anchor instead.
            const double Y = p.anchor.y() - (p.anchorSize.height() + px(8) + V.top());
            top = std::max(m, (Y - px(8)) - h);
            bottom = A - Y + px(8);
        } else {
            top += bottom - m;
            bottom = m;
        }
    }
    if (left < m)
        left = right = m;
    if (top < m)
        top = bottom = m;
    return QMarginsF(std::max(0.0, left), std::max(0.0, top + V.top()), std::max(0.0, right),
                     std::max(0.0, bottom + V.bottom()));
}

PopupOverlay::PopupOverlay(QWidget *content, PopupPlacement placement, double radius, ThemeColor color, bool flat,
                           QWidget *parent)
    : QWidget(parent), m_placement(placement)
{
    m_key = content ? QString::fromLatin1(content->metaObject()->className()) + QString::number(quintptr(content), 16)
                    : QStringLiteral("empty");
    if (content && !content->objectName().isEmpty())
        m_key = content->objectName();
    auto *box = new PopupBox(radius, color, flat, this);
    m_box = box;
    m_scroll = new QScrollArea(box);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    styleQtWidget(m_scroll->verticalScrollBar());
    QPointer<PopupOverlay> self(this);
    m_reporter = new SizeReporter(content ? content : new QWidget, [self](double height) {
        if (!self)
            return;
        // Store after the frame, then place again with the measured height.
        QTimer::singleShot(0, self, [self, height] {
            if (!self)
                return;
            measuredHeights()[self->m_key] = height;
            self->relayout();
        });
    });
    m_scroll->setWidget(m_reporter);
    // setWidget turns on the widget's background; the box paints the popup colour.
    m_reporter->setAutoFillBackground(false);
    box->setInner(m_scroll);
    if (m_placement.measuredHeight <= 0)
        m_placement.measuredHeight = measuredHeights().value(m_key, 0);
    connect(&UiMetrics::instance(), &UiMetrics::changed, this, [this] { relayout(); });
    if (m_placement.measuredHeight <= 0 && content)
        m_placement.measuredHeight = m_reporter->contentHeight(int(m_placement.width));
}

QRect PopupOverlay::boxGeometry() const
{
    auto *box = static_cast<PopupBox *>(m_box);
    return m_box->geometry().marginsRemoved(box->shadowMargins().toMargins());
}

void PopupOverlay::relayout()
{
    m_placement.window = QSizeF(size());
    m_placement.measuredHeight = measuredHeights().value(m_key, m_placement.measuredHeight);
    const QMarginsF insets = popupInsets(m_placement);
    const QRectF area = QRectF(rect()).marginsRemoved(insets);
    auto *box = static_cast<PopupBox *>(m_box);
    m_box->setGeometry(area.marginsAdded(box->shadowMargins()).toRect());
}

void PopupOverlay::resizeEvent(QResizeEvent *)
{
    relayout();
}

DismissBarrierRoute *showAnchoredPopup(const AnchoredPopupRequest &request)
{
    if (request.onOpen)
        request.onOpen();
    PopupPlacement placement;
    placement.anchor = request.anchor;
    placement.width = px(request.width);
    if (request.height)
        placement.height = px(*request.height);
    placement.anchorSize = request.anchorSize;
    placement.location = request.location;
    DismissBarrier barrier;
    barrier.dismissible = request.barrierDismissible;
    const AnchoredPopupRequest copy = request;
    DismissBarrierRoute *route = pushDismissBarrierRoute(barrier, [&copy, placement]() -> QWidget * {
        return new PopupOverlay(copy.content ? copy.content() : nullptr, placement, copy.radius, copy.color, copy.flat);
    });
    if (request.onClose) {
        auto onClose = request.onClose;
        QObject::connect(route, &Route::closed, route, [onClose] { onClose(); });
    }
    if (request.onOpened)
        request.onOpened();
    return route;
}

PopupAnchor::PopupAnchor(QWidget *child, PopupMenuLocation location, QuorinButtonStyle style,
                         ContextMenuActionType trigger, QWidget *parent)
    : QWidget(parent), m_childContent(child), m_location(location), m_style(std::move(style)), m_trigger(trigger)
{
    build();
}

QWidget *PopupAnchor::makeContent()
{
    if (content)
        return content();
    if (options && !options->items.isEmpty()) {
        const QList<QuorinButtonTooltipItem> items = options->items;
        QList<QVariant> indices;
        for (int i = 0; i < items.size(); ++i)
            indices << i;
        auto *list = new OptionList(indices, [items](const QVariant &v) {
            const auto &item = items[v.toInt()];
            if (item.action)
                item.action();
        });
        list->labelOf = [items](const QVariant &v) { return items[v.toInt()].menuLabel.value_or(QString()); };
        list->trailingTextOf = [items](const QVariant &v) -> std::optional<QString> {
            return shortcutLineText(items[v.toInt()]);
        };
        list->rowHeight = 36;
        list->options = [items](const QVariant &v) -> std::optional<QuorinButtonTooltip> {
            QuorinButtonTooltip tip;
            tip.items = {items[v.toInt()]};
            tip.location = QuorinButtonTooltipLocation::none;
            return tip;
        };
        list->build();
        return list;
    }
    auto *empty = new QWidget;
    empty->setFixedSize(0, 0);
    return empty;
}

void PopupAnchor::build()
{
    if (m_button) {
        // The anchor keeps its child across rebuilds.
        if (m_childContent)
            m_childContent->setParent(this);
        m_button->deleteLater();
        m_button = nullptr;
    }
    if (m_trigger == ContextMenuActionType::none && enabled) {
        if (m_childContent) {
            m_childContent->setParent(this);
            m_childContent->show();
        }
        resizeEvent(nullptr);
        return;
    }
    const auto type = enabled ? QuorinButtonAnimationType::scaleAndOpacity : QuorinButtonAnimationType::none;
    m_button = new QuorinButton(m_style, type, this);
    // A name given to the anchor is its button's, whichever button a rebuild makes.
    m_button->setAccessibleName(accessibleName());
    if (m_childContent)
        m_button->setChild(m_childContent);
    m_button->setOptions(options);
    QPointer<PopupAnchor> self(this);
    if (!enabled) {
        m_button->onTap = [self] {
            if (self && self->popOnTapWhenDisabled) {
                if (RootHost *root = UiGlobals::rootHost())
                    root->pop();
            }
        };
    } else {
        switch (m_trigger) {
        case ContextMenuActionType::tap:
            m_button->onTapUp = [self](const TapDetails &d) {
                if (self)
                    self->openAnchoredPopup(d.globalPosition);
            };
            break;
        case ContextMenuActionType::secondaryTap:
            m_button->onSecondaryTap = [self](const TapDetails &d) {
                if (self)
                    self->openAnchoredPopup(d.globalPosition);
            };
            m_button->onTapUp = [self](const TapDetails &) {
                if (self && self->onTap)
                    self->onTap();
            };
            break;
        case ContextMenuActionType::longPress:
            m_button->onPressStart = [self](const PressStart &p) {
                if (self)
                    self->openAnchoredPopup(p.globalPosition);
            };
            m_button->onTapUp = [self](const TapDetails &) {
                if (self && self->onTap)
                    self->onTap();
            };
            break;
        case ContextMenuActionType::none: break;
        }
    }
    m_button->show();
    resizeEvent(nullptr);
    updateGeometry();
}

void PopupAnchor::openAnchoredPopup(std::optional<QPointF> pointerGlobal)
{
    RootHost *root = UiGlobals::rootHost();
    if (!root || !enabled)
        return;
    const QPointF topLeft = QPointF(mapTo(root, QPoint(0, 0)));
    const QSizeF anchorSize = QSizeF(size());
    QPointF anchor;
    switch (m_location) {
    case PopupMenuLocation::bottom:
        anchor = QPointF(topLeft.x() + px(offset.x()), topLeft.y() + anchorSize.height() + px(8) + px(offset.y()));
        break;
    case PopupMenuLocation::right:
        anchor = QPointF(topLeft.x() + anchorSize.width() + px(8) + px(offset.x()), topLeft.y() + px(offset.y()));
        break;
    case PopupMenuLocation::top:
    case PopupMenuLocation::point:
        anchor = pointerGlobal ? QPointF(root->mapFromGlobal(pointerGlobal->toPoint())) + QPointF(px(8), px(8))
                               : QPointF(0, 0);
        break;
    }
    AnchoredPopupRequest request;
    request.color = color ? *color : ThemeColor(&popupFillColor);
    QPointer<PopupAnchor> self(this);
    request.content = [self]() -> QWidget * { return self ? self->makeContent() : nullptr; };
    request.flat = flat;
    request.anchor = anchor;
    request.radius = radius;
    request.width = width;
    request.height = height;
    request.onOpen = onOpen;
    request.onOpened = onOpened;
    request.onClose = onClose;
    request.anchorSize = anchorSize;
    request.location = m_location;
    request.barrierDismissible = barrierDismissible;
    m_route = showAnchoredPopup(request);
}

QSize PopupAnchor::sizeHint() const
{
    if (m_button)
        return m_button->sizeHint();
    return m_childContent ? m_childContent->sizeHint() : QSize(0, 0);
}

void PopupAnchor::resizeEvent(QResizeEvent *)
{
    if (m_button)
        m_button->setGeometry(bare ? QRect(QPoint(0, 0), m_button->sizeHint()) : rect());
    else if (m_childContent)
        m_childContent->setGeometry(rect());
}

} // namespace quorin::ui
